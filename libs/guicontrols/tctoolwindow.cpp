/*
 * Lays out the preview's buttons in one horizontal row and sends their clicks through a single
 * handler that recognises the sender by its stored pointer. The constructor always creates the
 * four split toggles but creates the tool, crop, flip and rotate buttons only when asked. Without
 * them those pointers stay null, so the methods test them before use. Split toggles are switched
 * here on a click, while the two tool toggles change only through SetTool, which keeps them in
 * step with m_tool.
 */
#include "libs/guicontrols/tctoolwindow.h"

#include <wx/bmpbuttn.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include "libs/guicontrols/base/tctogglebutton.h"
#include "libs/guicontrols/navicons.h"
#include "libs/guicontrols/wximagenavigator.h"
#include "libs/i18n/translate.h"
#include "libs/wxapp/platformhelpers.h"

namespace
{

// A picture whose magenta pixels are transparent.
wxBitmap MaskedIcon(const char* const* xpm)
{
    wxBitmap bitmap(xpm);
    // The bitmap takes ownership of the mask and deletes it, so nothing is freed here.
    bitmap.SetMask(new wxMask(bitmap, wxColour(255, 0, 255)));
    return bitmap;
}

wxBitmap SplitIcon(const unsigned char* blob)
{
    // Depth -1 leaves the colour depth to wxWidgets.
    return wxBitmap(LoadEmbeddedImage(blob, wxBITMAP_TYPE_PNG), -1, 1.0);
}

} // namespace

// All buttons are created with wxID_ANY, so the identifier cannot tell them apart and OnButton
// compares event objects instead.
wxBEGIN_EVENT_TABLE(tcToolWindow, wxPanel) EVT_BUTTON(wxID_ANY, tcToolWindow::OnButton)
    EVT_TOGGLEBUTTON(wxID_ANY, tcToolWindow::OnButton) wxEND_EVENT_TABLE()

        tcToolWindow::tcToolWindow(wxWindow* parent, wxImageNavigator* navigator, bool withTools)
    : m_navigator(navigator)
{
    // The base was default-constructed, so the native window exists only after Create; the
    // children below need it as their parent.
    wxPanel::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                    wxS("panel"));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    const wxSizerFlags r3 = wxSizerFlags(0).Border(wxRIGHT, 3);
    const wxSizerFlags r8 = wxSizerFlags(0).Border(wxRIGHT, 8);
    const wxSizerFlags lr10 = wxSizerFlags(0).Expand().Border(wxLEFT | wxRIGHT, 10);
    const wxSizerFlags plain = wxSizerFlags(0);
    auto verticalLine = [this]
    {
        return new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL,
                                wxS("staticLine"));
    };
    auto button = [this](const char* const* xpm, const wchar_t* tip)
    {
        // 28 x 28 where the button's frame leaves room for it; GTK's frame needs more around a
        // 16-pixel icon, so the button never gets less than its best size.
        wxSize size(28, 28);
        auto* b = new wxBitmapButton(this, wxID_ANY, MaskedIcon(xpm), wxDefaultPosition, size, 0,
                                     wxDefaultValidator, wxS("button"));
        // IncTo takes the larger value in each direction: a best size of 34 x 26 gives 34 x 28.
        size.IncTo(b->GetBestSize());
        // The sizer lays out by the minimum size, so setting the current size alone would not
        // hold.
        b->SetMinSize(size);
        b->SetSize(size);
        b->SetToolTip(Translate(tip));
        return b;
    };

    if (withTools)
    {
        m_navigationToggle = new tcToggleButton(this, wxID_ANY, MaskedIcon(navicons::kNavigationXpm));
        // Matches tool 0, which the constructor selects at its end.
        m_navigationToggle->SetValue(true);
        m_navigationToggle->SetToolTip(Translate(L"Navigation Tool"));
        sizer->Add(m_navigationToggle, r3);
        m_selectionToggle = new tcToggleButton(this, wxID_ANY, MaskedIcon(navicons::kSelectionXpm));
        m_selectionToggle->SetToolTip(Translate(L"Selection Tool"));
        sizer->Add(m_selectionToggle, plain);
        sizer->Add(verticalLine(), lr10);

        // The -2 top border lifts the buttons by two pixels.
        m_crop = button(navicons::kCropXpm, L"Crops the image to the current selection");
        sizer->Add(m_crop, 0, wxTOP, -2);
        // The group has its own sizer so that one negative border lifts its buttons and its
        // leading line together.
        auto* images = new wxBoxSizer(wxHORIZONTAL);
        images->Add(verticalLine(), lr10);
        m_flipHorizontal = button(navicons::kFlipHorizontalXpm, L"Flips the image horizontally");
        images->Add(m_flipHorizontal, r3);
        m_flipVertical = button(navicons::kFlipVerticalXpm, L"Flips the image vertically");
        images->Add(m_flipVertical, r8);
        m_rotateLeft = button(navicons::kRotateLeftXpm, L"Rotates the image 90 degrees counterclockwise");
        images->Add(m_rotateLeft, r3);
        m_rotateRight = button(navicons::kRotateRightXpm, L"Rotates the image 90 degrees clockwise");
        images->Add(m_rotateRight, plain);
        sizer->Add(images, 0, wxTOP, -2);
        sizer->Add(verticalLine(), lr10);
    }

    // The order is shared by the pictures, the tips, m_split and the layouts table in OnButton; a
    // change to one must be made in all four.
    const unsigned char* blobs[4] = {navicons::kSplitSinglePng, navicons::kSplitHalfPng,
                                     navicons::kSplitVerticalPng, navicons::kSplitHorizontalPng};
    const wchar_t* tips[4] = {
        L"Selects single screen previewing and turns off split screen previewing",
        L"Splits the previewed image into two halves, while the split line in the middle can be moved.",
        L"Splits the preview window into two vertical parts, each providing a preview of the same image "
        L"area.",
        L"Splits the preview window into two horizontal parts, each providing a preview of the same image "
        L"area."};
    for (int i = 0; i < 4; ++i)
    {
        m_split[i] = new tcToggleButton(this, wxID_ANY, SplitIcon(blobs[i]));
        wxString tip = Translate(tips[i]);
        // The single view keeps its short tip; the three split modes add the comparison hint after
        // a blank line.
        if (i > 0)
            tip += wxS("\n\n") +
                   wxString(Translate(L"To make a live comparison between different resize methods, you "
                                      L"can select each window and change its resize method settings "
                                      L"to your liking."));
        m_split[i]->SetToolTip(tip);
        sizer->Add(m_split[i], plain);
    }
    m_split[0]->SetValue(true);
    SetSizer(sizer);
    // m_tool starts as 0, so SetTool(0) would return at once. The value -1 equals no tool and
    // forces the toggles to be set.
    m_tool = -1;
    SetTool(0);
}

void tcToolWindow::SetTool(int32_t tool)
{
    if (tool == m_tool) return;
    m_tool = tool;
    // Tool 1 presses the selection toggle and tool 0 the navigation toggle; another number would
    // release both.
    if (m_selectionToggle) m_selectionToggle->SetValue(tool == 1);
    if (m_navigationToggle) m_navigationToggle->SetValue(tool == 0);
}

void tcToolWindow::EnableCrop(bool enable)
{
    // Does nothing when the window was built without tools.
    if (m_crop) m_crop->Enable(enable);
}

void tcToolWindow::OnButton(wxCommandEvent& event)
{
    wxObject* source = event.GetEventObject();
    // The null test keeps an event without a source object from matching a button that was never
    // created.
    if (m_crop && source == m_crop)
    {
        m_navigator->CropToSelection(true);
        // Skip lets the event travel on to other handlers after the navigator has acted; the two
        // tool branches at the end consume it instead.
        event.Skip();
        return;
    }
    // Built anew on each call because it holds this window's button pointers, which may be null.
    const struct
    {
        wxBitmapButton* button;
        void (wxImageNavigator::*call)();
    } imageButtons[] = {{m_flipHorizontal, &wxImageNavigator::FlipHorizontal},
                        {m_flipVertical, &wxImageNavigator::FlipVertical},
                        {m_rotateLeft, &wxImageNavigator::RotateLeft},
                        {m_rotateRight, &wxImageNavigator::RotateRight}};
    for (const auto& b : imageButtons)
        if (b.button && source == b.button)
        {
            (m_navigator->*b.call)();
            event.Skip();
            return;
        }
    // Row i holds the three arguments for split toggle i: the third toggle, for example, calls
    // SetTileLayout(2, 1, 1).
    static const int32_t layouts[4][3] = {{1, 1, 1}, {1, 1, 2}, {2, 1, 1}, {1, 2, 1}};
    for (int i = 0; i < 4; ++i)
        if (source == m_split[i])
        {
            // The toggles are separate controls, so the other three are released by hand to leave
            // one choice.
            for (int j = 0; j < 4; ++j)
                if (j != i) m_split[j]->SetValue(false);
            m_navigator->SetTileLayout(layouts[i][0], layouts[i][1], layouts[i][2]);
            event.Skip();
            return;
        }
    if (m_selectionToggle && source == m_selectionToggle)
    {
        // The toggles are not touched here; they follow when SetTool is called with the new tool.
        m_navigator->UseSelectionTool(0);
        m_navigator->SetSelectionAspect(0);
        return;
    }
    if (m_navigationToggle && source == m_navigationToggle)
    {
        m_navigator->UseNavigationTool();
        return;
    }
}
