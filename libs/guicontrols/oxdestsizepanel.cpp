/*
 * Builds the panel where the user sets the new size of the selected images and handles its presets
 * button, crop adjustment and aspect choice. The constructor registers the fields and unit choices
 * with the view, and the destructor withdraws them before deleting the modifiers. Presets and crop
 * adjustment write to the documents directly: they switch automatic rendering off, make the
 * change, mark the selection modified, send one hint to the views and switch rendering on again.
 * The aspect choice goes through the view instead.
 */
#include "libs/guicontrols/oxdestsizepanel.h"

#include <cmath>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/jobs/filterdoc.h"
#include "common/jobs/oxfilterdocselection.h"
#include "common/jobs/oxupdateviewhint.h"
#include "common/oximage.h"
#include "common/oxsizesettings.h"
#include "libs/apputil/imagebytesize.h"
#include "libs/guicontrols/base/oxcollapsiblepane.h"
#include "libs/guicontrols/base/tceditdimension.h"
#include "libs/guicontrols/base/tcunitctrl.h"
#include "libs/guicontrols/cropwindow.h"
#include "libs/guicontrols/oxdestsizeview.h"
#include "libs/guicontrols/oxsizepresetsui.h"
#include "libs/guicontrols/sizevaluemodifier.h"
#include "libs/guicontrols/sizeviewshell.h"
#include "libs/i18n/translate.h"
#include "libs/units/numbertext.h"
#include "libs/units/units.h"
#include "zel/pixelformat.h"

// clang-format off
wxBEGIN_EVENT_TABLE(oxDestSizePanel, wxPanel)
    EVT_BUTTON(wxID_ANY, oxDestSizePanel::OnButton)
    EVT_CHOICE(wxID_ANY, oxDestSizePanel::OnAspectChoice)
    EVT_CHECKBOX(wxID_ANY, oxDestSizePanel::OnCheckBox)
wxEND_EVENT_TABLE()
    // clang-format on

    namespace
{

    // Puts an entry into the unset state, value -1.0 with unit kNone. ApplySizePreset clears the
    // print pair before it writes the plain pair and the other way round, so a document does not
    // keep two competing sizes.
    void ClearEntry(oxSizeSettings & settings, int index)
    {
        settings.SetValue(index, Units::kNone, -1.0);
        settings.SetUnit(index, Units::kNone);
    }

    // The sign of a - b, with 0 counted as positive.
    bool NotNegative(double difference)
    {
        return difference >= 0;
    }

    oxUpdateViewHint AllChanged()
    {
        return oxUpdateViewHint(6, 6, true);
    }

    wxStaticText* Label(wxWindow * parent, const wchar_t* text)
    {
        return new wxStaticText(parent, wxID_ANY, Translate(text), wxDefaultPosition, wxDefaultSize, 0,
                                wxS("staticText"));
    }

} // namespace

// Takes the source size once, so a later change of the image's size is not seen. The image is held
// by plain pointer and must outlive the provider.
MyImageProvider::MyImageProvider(oxImage* source) : image(source)
{
    const IntPoint size = image->GetSourceSize();
    width = size.x;
    height = size.y;
}

void MyImageProvider::GetImageSize(int32_t& w, int32_t& h)
{
    w = width;
    h = height;
}

void MyImageProvider::DrawImage(ZelImage& target, int x, int y, int w, int h)
{
    // The source rectangle covers the whole stored size, so the scale follows from the target
    // rectangle alone.
    image->DrawScaled(FloatRect(0, 0, float(width), float(height)), target, x, y, w, h, 0);
}

oxDestSizePanel::oxDestSizePanel(wxWindow* parent, oxDestSizeView* owner, bool crop)
    : view(owner), withCrop(crop)
{
    // The base class was default-constructed, so the window itself comes into being here. This has
    // to happen before a child window names the panel as its parent.
    wxPanel::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                    wxS("panel"));
    // Drops whatever the view still holds from an earlier panel before the new controls are
    // registered.
    view->ClearRegistrations();
    const int category = Units::GetSizeCategory();

    pane = new oxCollapsiblePane(this, wxID_ANY, Translate(L"New size"), wxS("NewSize"));
    pane->SetToolTip(Translate(L"Changes image size"));
    presetsButton = CreatePresetsButton(pane, 3);
    pane->AddHeaderWindow(presetsButton);

    wxWindow* content = pane->GetPane();
    wxStaticText* widthLabel = Label(content, L"Width:");
    widthModifier = new EditSizeValueModifier(content, category, uint32_t(GetMaxPixelSize()), true);
    widthModifier->GetControl()->SetToolTip(
        Translate(L"Specifies the new width of the image in selected pixel size or print size units"));
    wxStaticText* heightLabel = Label(content, L"Height:");
    heightModifier = new EditSizeValueModifier(content, category, uint32_t(GetMaxPixelSize()), false);
    heightModifier->GetControl()->SetToolTip(
        Translate(L"Specifies the new height of the image in selected pixel size or print size units"));
    widthUnitChoice = new tcUnitCtrl(content, category, true);
    widthUnitChoice->SetToolTip(Translate(L"Selects the pixel size or print size units"));
    // Width and height share one unit control. It is registered twice below, once for each
    // dimension.
    heightUnitChoice = widthUnitChoice;

    wxStaticText* resolutionLabel = nullptr;
    // With sizes in pixels only, there is no resolution row. The code below and the destructor
    // therefore have to accept a null resolutionModifier.
    if (category != Units::kCategoryPixels)
    {
        resolutionLabel = Label(content, L"Resolution:");
        resolutionModifier = new EditSizeValueModifier(content, Units::kCategoryResolution, 38400, true);
        resolutionModifier->GetControl()->SetToolTip(
            Translate(L"Specifies the resolution of the new image in print units"));
        resolutionUnitChoice = new tcUnitCtrl(content, Units::kCategoryResolution, true);
        resolutionUnitChoice->SetToolTip(Translate(L"Select the print resolution units"));
        verticalResolutionUnitChoice = resolutionUnitChoice;
    }

    wxStaticText* aspectLabel = Label(content, L"Aspect ratio:");
    aspectChoice = new wxChoice(content, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                wxDefaultValidator, wxS("choice"));
    // The row order is a contract with the modes table in OnAspectChoice. Crop comes last so that
    // leaving it out does not shift the other rows.
    aspectChoice->Append(Translate(L"Constrain proportions"));
    aspectChoice->Append(Translate(L"Stretch"));
    if (withCrop) aspectChoice->Append(Translate(L"Crop"));
    const wxString aspectTip = Translate(
        L"Selects if and how the width and height proportions of the original image are maintained");
    aspectLabel->SetToolTip(aspectTip);
    aspectChoice->SetToolTip(aspectTip);
    aspectChoice->SetSelection(0);
    adjustButton =
        new wxButton(content, wxID_ANY, Translate(L"Adjust..."), wxDefaultPosition,
                     wxSize(-1, aspectChoice->GetBestSize().y), 0, wxDefaultValidator, wxS("button"));
    adjustButton->SetToolTip(
        Translate(L"Adjusts the part of the image that is being cropped to retain the image proportions"));

    auto* grid = new wxGridBagSizer(8, 0);
    const int labelFlags = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    const int fieldFlags = wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT;
    grid->Add(widthLabel, wxGBPosition(0, 0), wxDefaultSpan, labelFlags);
    grid->Add(widthModifier->GetControl(), wxGBPosition(0, 1), wxDefaultSpan, fieldFlags, 10);
    grid->Add(heightLabel, wxGBPosition(1, 0), wxDefaultSpan, labelFlags);
    grid->Add(heightModifier->GetControl(), wxGBPosition(1, 1), wxDefaultSpan, fieldFlags, 10);
    // Spans rows 0 and 1 because the one unit control serves both width and height.
    grid->Add(widthUnitChoice, wxGBPosition(0, 2), wxGBSpan(2, 1),
              wxEXPAND | wxALIGN_CENTER_VERTICAL | wxLEFT, 1);
    int row = 2;
    if (resolutionModifier)
    {
        grid->Add(resolutionLabel, wxGBPosition(2, 0), wxDefaultSpan, labelFlags);
        grid->Add(resolutionModifier->GetControl(), wxGBPosition(2, 1), wxDefaultSpan, fieldFlags, 10);
        grid->Add(resolutionUnitChoice, wxGBPosition(2, 2), wxDefaultSpan,
                  wxEXPAND | wxALIGN_CENTER_VERTICAL | wxLEFT, 1);
        // The aspect row moves down by one when the resolution row takes row 2.
        row = 3;
    }
    grid->Add(aspectLabel, wxGBPosition(row, 0), wxDefaultSpan, labelFlags);
    auto* aspectRow = new wxBoxSizer(wxHORIZONTAL);
    aspectRow->Add(aspectChoice, 0, wxRIGHT, 4);
    // A hidden Adjust button keeps its place, so the panel does not jump when it comes and goes.
    aspectRow->Add(adjustButton, 0, wxBOTTOM | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 2);
    grid->Add(aspectRow, wxGBPosition(row, 1), wxGBSpan(1, 3), wxLEFT | wxRIGHT, 10);
    auto* contentSizer = new wxBoxSizer(wxVERTICAL);
    contentSizer->Add(grid, 0);
    contentSizer->AddSpacer(6);
    content->SetSizer(contentSizer);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(pane, 0, wxEXPAND);
    SetSizer(top);

    view->RegisterValueModifier(widthModifier);
    view->RegisterValueModifier(heightModifier);
    view->RegisterUnitChoice(widthUnitChoice);
    view->RegisterUnitChoice(heightUnitChoice);
    if (resolutionModifier)
    {
        view->RegisterValueModifier(resolutionModifier);
        view->RegisterUnitChoice(resolutionUnitChoice);
    }
    // Stays hidden until UpdateAdjustButton finds exactly one selected document in crop mode.
    adjustButton->Hide();
}

oxDestSizePanel::~oxDestSizePanel()
{
    if (view)
    {
        // Must come before the deletes below, or the view would be left with pointers to deleted
        // modifiers.
        view->ClearRegistrations();
        view->ForgetPanel();
    }
    delete widthModifier;
    delete heightModifier;
    // Null in a panel without a resolution row, where delete does nothing.
    delete resolutionModifier;
    delete verticalResolutionModifier;
}

// Shows the expected byte size in the title when one document is selected, and the plain title for
// several. With an empty selection it disables the panel and empties the fields.
void oxDestSizePanel::UpdateHeader()
{
    if (!view) return;
    oxFilterDocSelection* selection = view->GetSizeDocument();
    if (!selection) return;
    const int64_t count = selection->GetDocCount();
    const wxString title = Translate(L"New size");
    if (count > 0)
    {
        if (!IsEnabled()) Enable();
        wxString label = title;
        if (count == 1)
            if (FilterDoc* doc = selection->GetDoc(0))
            {
                int32_t w = 0, h = 0;
                doc->GetDestPixelSize(w, h);
                PixelFormat format = doc->GetPixelFormat();
                // The new image is never written with fewer than 24 bits per pixel.
                if (format.GetBitsPerPixel() < 24) format = PixelFormat(kPixelRgb24);
                label = title + wxS(" (") + FormatByteSize(ImageByteSize(uint32_t(w), uint32_t(h), format)) +
                        wxS(")");
            }
        // Sets the label only when the text differs, since this may run on updates that do not
        // change the size.
        if (pane->GetLabel() != label) pane->SetLabel(label);
        return;
    }
    // The disabled state doubles as a marker that the fields were already emptied, so repeated
    // updates with no selection do nothing more.
    if (!IsEnabled()) return;
    Disable();
    for (SizeValueModifier* m : view->GetValueModifiers())
        m->SetText(wxString());
    pane->SetLabel(title);
}

void oxDestSizePanel::UpdateAdjustButton()
{
    oxFilterDocSelection* selection = view ? view->GetSizeDocument() : nullptr;
    // The button is offered for a single document only, the same condition AdjustCrop checks
    // before it opens the dialog.
    FilterDoc* doc = selection && selection->GetDocCount() == 1 ? selection->GetDoc(0) : nullptr;
    const bool show = doc && doc->GetSizeMode() == kSizeModeCrop;
    if (adjustButton->IsShown() != show)
    {
        adjustButton->Show(show);
        pane->GetPane()->Layout();
    }
}

// The event table accepts buttons of every id, so the source is compared by pointer and clicks
// from other buttons are passed on with Skip.
void oxDestSizePanel::OnButton(wxCommandEvent& event)
{
    if (!view)
        event.Skip();
    else if (event.GetEventObject() == presetsButton)
    {
        const Dimension preset = ShowSizePresetsMenu(this, true, Units::kCategoryAllSizes);
        // A result without a valid unit means there is no preset to apply, and the documents stay
        // untouched.
        if (Units::IsValid(preset.GetUnit())) ApplySizePreset(preset);
    }
    else if (event.GetEventObject() == adjustButton)
        AdjustCrop();
    else
        event.Skip();
}

// Writes the preset to each selected document, then informs the views once for the whole batch
// instead of once per document.
void oxDestSizePanel::ApplySizePreset(const Dimension& preset)
{
    oxFilterDocSelection* selection = view ? view->GetSizeDocument() : nullptr;
    if (!selection || selection->GetDocCount() <= 0) return;
    // From here to the end there is no early return; one added later would have to switch
    // rendering on again first.
    SizeViewShell::EnableAutoRender(false);
    SizeViewShell::CancelPreview();
    // Equal percentages keep the proportions, so 50 by 50 percent leaves the size mode alone,
    // while 50 by 25 percent goes on to set the crop mode.
    const bool squarePercentage =
        Units::IsPercent(preset.GetUnit()) && preset.GetWidth() == preset.GetHeight();
    const int64_t count = selection->GetDocCount();
    for (int64_t n = 0; n < count; ++n)
    {
        FilterDoc* doc = selection->GetDoc(n);
        if (!doc) continue;
        int unit = preset.GetUnit();
        if (!squarePercentage)
            // The source is cropped to the preset's proportions.
            doc->SetSizeMode(kSizeModeCrop);
        else if (Units::GetSizeCategory() != Units::kCategoryPixels)
        {
            ClearEntry(*doc, oxSizeSettings::kResolution);
            ClearEntry(*doc, oxSizeSettings::kSecondResolution);
            // The unit is replaced before the category test below, because that test decides which
            // pair of entries is written.
            unit = Units::kPrintPercent;
        }
        if (Units::GetCategory(unit) == Units::kCategoryPrint)
        {
            ClearEntry(*doc, oxSizeSettings::kWidth);
            ClearEntry(*doc, oxSizeSettings::kHeight);
            double w = preset.GetWidth(), h = preset.GetHeight();
            const IntPoint region = doc->GetImage().GetRegionSize();
            const bool presetLandscape = NotNegative(double(int64_t(w)) - double(int64_t(h)));
            const bool regionLandscape = NotNegative(double(region.x) - double(region.y));
            // Turns the preset to match the picture. A 4 by 6 preset on a region of 3000 by 2000
            // pixels is portrait against landscape, so it is applied as 6 by 4. A square counts as
            // landscape.
            if (presetLandscape != regionLandscape) std::swap(w, h);
            doc->SetPrintWidth(unit, w);
            doc->SetPrintHeight(unit, h);
        }
        else
        {
            ClearEntry(*doc, oxSizeSettings::kPrintWidth);
            ClearEntry(*doc, oxSizeSettings::kPrintHeight);
            doc->SetValue(oxSizeSettings::kWidth, unit, preset.GetWidth());
            doc->SetValue(oxSizeSettings::kHeight, unit, preset.GetHeight());
        }
        // Comes after the mode and both dimensions are written, so it works from the new size.
        doc->UpdateCropAspect();
    }
    UpdateAdjustButton();
    selection->Modify(true);
    oxUpdateViewHint hint = AllChanged();
    // With a null sender no view is left out, so this panel's own view is refreshed too.
    selection->UpdateAllViews(nullptr, &hint);
    SizeViewShell::EnableAutoRender(true);
}

// Opens the crop dialog on the whole image of the one selected document and stores the rectangle
// it returns. The rectangle travels as fractions of the image, so it does not depend on pixel
// size.
void oxDestSizePanel::AdjustCrop()
{
    oxFilterDocSelection* selection = view ? view->GetSizeDocument() : nullptr;
    if (!selection || selection->GetDocCount() != 1) return;
    FilterDoc* doc = selection->GetDoc(0);
    if (!doc) return;
    SizeViewShell::EnableAutoRender(false);
    SizeViewShell::CancelPreview();
    oxImage& image = doc->GetImage();
    oxImageTransform& transform = image.GetTransform();
    const IntRect region = transform.GetRegionRect();
    const IntRect whole = transform.pixelRect;
    // For a whole of 4000 by 3000 at the origin and a region of 2000 by 1500 at (1000, 750), this
    // gives position 0.25, 0.25 and size 0.5, 0.5. An empty whole takes the full rectangle, which
    // avoids dividing by zero.
    DoubleRect rect;
    if (whole.width > 0 && whole.height > 0)
        rect = DoubleRect(double(region.x - whole.x) / whole.width, double(region.y - whole.y) / whole.height,
                          double(region.width) / whole.width, double(region.height) / whole.height);
    else
        rect = DoubleRect(0, 0, 1, 1);
    // The dialog shows the image as the user sees it.
    rect = transform.MapCropRect(rect, false);
    const double aspect = transform.cropAspect;
    // While the dialog is open the provider shows the whole image, not the current crop.
    transform.cropAspect = -1;
    int result = wxID_CANCEL;
    {
        auto* provider = new MyImageProvider(&image);
        wxWindow* mainWindow = SizeViewShell::GetMainWindow();
        CropWindow dialog(mainWindow, Translate(L"Adjust Crop"), provider, &rect, false);
        if (mainWindow)
        {
            const wxSize size = mainWindow->GetSize();
            // Three quarters of the main window, rounded to the nearest pixel: 1025 becomes 768.75
            // and then 769.
            dialog.SetSize(int(std::floor(size.x * 0.75 + 0.5)), int(std::floor(size.y * 0.75 + 0.5)));
        }
        dialog.Centre(wxBOTH);
        result = dialog.ShowModal();
        dialog.Destroy();
        // Deleted only after ShowModal has returned, since the dialog draws through the provider
        // while it is open.
        delete provider;
    }
    // Restored whatever the result, and before the rectangle is mapped back, so the document's own
    // crop proportions are in force again.
    transform.cropAspect = aspect;
    // The dialog edits rect through the pointer it was given, so only OK copies it into the
    // document. The true argument reverses the mapping made before the dialog opened.
    if (result == wxID_OK) transform.window = transform.MapCropRect(rect, true);
    selection->Modify(true);
    oxUpdateViewHint hint = AllChanged();
    selection->UpdateAllViews(nullptr, &hint);
    SizeViewShell::EnableAutoRender(true);
}

void oxDestSizePanel::OnAspectChoice(wxCommandEvent& event)
{
    if (!view || event.GetEventObject() != aspectChoice)
    {
        event.Skip();
        return;
    }
    // Indexed by the row of the aspect choice, so its order must follow the rows added in the
    // constructor: row 1, Stretch, gives kSizeModeAsSet and row 2, Crop, gives kSizeModeCrop.
    static const int modes[] = {1, kSizeModeAsSet, kSizeModeCrop, kSizeModeFit};
    const int item = aspectChoice->GetSelection();
    // GetSelection gives -1 when no row is selected; the range test catches that and uses
    // kSizeModeAsSet.
    view->ChangeSizeMode(item >= 0 && item <= 3 ? modes[item] : kSizeModeAsSet);
}
