/*
 * Puts the image navigator on screen with wxWidgets: preview windows in a grid, scroll bars, a
 * zoom choice, an optional navigation window and an optional tool window. User input goes to the
 * model through SetZoom and SetCenter, and model changes come back through methods such as
 * UpdateScrollBars, ShowNavigationImage and RefreshTiles. Tiles belong to the preview windows and
 * are also listed in m_tileSlots, whose index is the tile number. The current tile is a single
 * number shared by all navigators of the process. Render threads are created and deleted here, and
 * must be stopped before the navigator goes.
 */
#include "libs/guicontrols/wximagenavigator.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/fileconf.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "libs/guicontrols/base/pmessagedialog.h"
#include "libs/guicontrols/navclock.h"
#include "libs/guicontrols/previewwindow.h"
#include "libs/guicontrols/tcselectionrectview.h"
#include "libs/guicontrols/tctoolwindow.h"
#include "libs/guicontrols/base/tctogglebutton.h"
#include "libs/i18n/translate.h"
#include "libs/settings/settingsstore.h"

namespace
{

// Shared by all navigators, so it can exceed the tile count of the one at hand; check it before
// using it as an index.
int64_t s_currentTile = 0;
// Limits the zoom warning to one attempt per program run, whichever navigator raises it.
bool s_zoomWarningShown = false;

// The order is that of the items in the zoom choice, so an item's index is also the index here.
// Index 2 is 100%, a number the code below relies on.
const double kZoomFactors[9] = {0.25, 0.5, 1.0, 1.25, 1.5, 1.75, 2.0, 3.0, 4.0};

} // namespace

// ---------------------------------------------------------------------------------------------
// Thread, zoom choice, scroll bars

void wxImageNavigator::MyThread::Run()
{
    // Runs on the render thread and works on the navigator itself, so the navigator has to outlive
    // the thread.
    m_navigator->RenderThreadMain(m_navigator->m_bRefillOnChange);
}

double wxImageNavigator::ComboBoxPreviewZoom::Factor(int index)
{
    // An index outside the table, such as the -1 of a choice without a selection, counts as 100%.
    return index >= 0 && index < 9 ? kZoomFactors[index] : 1.0;
}

wxImageNavigator::ComboBoxPreviewZoom::ComboBoxPreviewZoom(wxImageNavigator* navigator, wxWindow* parent)
    : wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
               wxS("choice")),
      m_navigator(navigator)
{
    // The captions are made from the factors, so 1.25 becomes "125%" and the two can't drift
    // apart. The doubled percent signs print one.
    for (double f : kZoomFactors)
        Append(wxString::Format(wxS("%s%%"), wxString::Format(wxS("%.0f"), f * 100)));
    // Selecting from code sends no event, so neither the warning nor SetZoom is triggered during
    // construction.
    SetSelection(2);
    Bind(wxEVT_CHOICE, &ComboBoxPreviewZoom::OnChoice, this);
}

void wxImageNavigator::ComboBoxPreviewZoom::OnChoice(wxCommandEvent& event)
{
    (void)event;
    const int i = GetSelection();
    if (i < 0 || i > 8) return;
    if (i != 2 && !s_zoomWarningShown)
    {
        // Set before the box opens: it runs its own event loop, and another choice made meanwhile
        // must not open a second box.
        s_zoomWarningShown = true;
        MessageDialogOptions options;
        options.checkLabel = Translate(L"Don't display this message again");
        // The configuration is handed to the message box, so it stays open until the box has
        // returned.
        wxFileConfig* config = OpenSharedConfig();
        wxPMessageBox(
            wxS("PreviewZoomWarning"),
            Translate(L"Note that this option doesn't actually resize the image. It merely magnifies the "
                      L"preview temporarily."),
            wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(), wxOK | wxICON_WARNING,
            wxTheApp ? wxTheApp->GetTopWindow() : nullptr, config, &options);
        CloseSharedConfig();
    }
    // Applied whatever the user answered; the box informs and does not ask.
    m_navigator->SetZoom(kZoomFactors[i]);
}

wxImageNavigator::ScrollBar::ScrollBar(wxImageNavigator* navigator, wxWindow* parent, long style,
                                       const wxSize& size)
    : wxScrollBar(parent, wxID_ANY, wxDefaultPosition, size, style, wxDefaultValidator, wxS("scrollBar")),
      m_navigator(navigator)
{
    // One handler serves all kinds of scrolling, because it reads the position from the bar and
    // not from the event.
    for (const wxEventTypeTag<wxScrollEvent>& type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
          wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE,
          wxEVT_SCROLL_CHANGED})
        Bind(type, &ScrollBar::OnScroll, this);
    // The bars never take the focus from the preview.
    Bind(wxEVT_SET_FOCUS, [](wxFocusEvent&) {});
    Bind(wxEVT_KILL_FOCUS, [](wxFocusEvent&) {});
}

void wxImageNavigator::ScrollBar::OnScroll(wxScrollEvent& event)
{
    (void)event;
    const int range = GetRange();
    // A bar without a range would make the next line divide by zero.
    if (range <= 0) return;
    // The model wants the view's centre as a fraction, while the bar gives its start, so half the
    // thumb is added: position 150 with thumb 100 in a range of 400 gives 200 / 400 = 0.5. The -1
    // passed below stands for the direction this bar doesn't control.
    const double c = double(GetThumbPosition() + GetThumbSize() / 2) / range;
    if (IsVertical())
        m_navigator->SetCenter(-1, c);
    else
        m_navigator->SetCenter(c, -1);
}

// ---------------------------------------------------------------------------------------------
// Construction

wxImageNavigator::wxImageNavigator(wxWindow* parent, int navWidth, int navHeight, wxWindow* navParent,
                                   int flags, const wxString& zoomLabel)
    : m_parent(parent)
{
    // This setting is global to the process, so the newest navigator's content scale applies to
    // all checker backgrounds.
    SetCheckerCellSize(parent->GetContentScaleFactor());
    m_bRefillOnChange = true;
    // Optional, so the methods that use the navigation window test the pointer first. Without a
    // parent of its own it goes into the navigator's.
    if (flags & kWithNavigationWindow)
        m_navigationWindow = new NavigationWindow(this, navParent ? navParent : parent, wxID_ANY,
                                                  wxDefaultPosition, wxSize(navWidth, navHeight));
    m_panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL,
                          wxS("panel"));
    m_previewParent = m_panel;

    int vThickness = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X);
    int hThickness = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y);
    // A metric of 0 would give a bar without thickness; -1 lets the toolkit choose its default
    // size.
    if (vThickness == 0) vThickness = -1;
    if (hThickness == 0) hThickness = -1;

    // Label and choice are made together, which is why the layout below tests the label alone
    // before using both.
    if (flags & kWithZoomChoice)
    {
        m_zoomLabel = new wxStaticText(m_panel, wxID_ANY, zoomLabel, wxDefaultPosition, wxDefaultSize, 0,
                                       wxS("staticText"));
        m_zoomChoice = new ComboBoxPreviewZoom(this, m_panel);
    }
    m_hScroll = new ScrollBar(this, m_panel, wxSB_HORIZONTAL, wxSize(-1, hThickness));
    m_vScroll = new ScrollBar(this, m_panel, wxSB_VERTICAL, wxSize(vThickness, -1));

    auto* vertical = new wxBoxSizer(wxVERTICAL);
    m_previewRow = new wxBoxSizer(wxHORIZONTAL);
    vertical->Add(m_previewRow, 1, wxEXPAND);
    // The order matters: this adds the grid to m_previewRow, so the row must exist already, and
    // the vertical bar is added afterwards to stand to the right of the grid.
    CreatePreviewWindows();
    m_previewRow->Add(m_vScroll, 0, wxEXPAND);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    if (m_zoomLabel)
    {
        bottom->Add(m_zoomLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        m_zoomChoice->SetSize(m_zoomChoice->GetBestSize());
        bottom->Add(m_zoomChoice, 0, wxRIGHT, 4);
    }
    bottom->Add(m_hScroll, 1, wxALIGN_CENTER_VERTICAL);
    // Leaves the width of the vertical bar free, so the horizontal bar ends where the preview
    // does.
    bottom->AddSpacer(m_vScroll->GetBestSize().x);
    vertical->Add(bottom, 0, wxEXPAND);
    m_panel->SetSizerAndFit(vertical);

    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    m_mainSizer->Add(m_panel, 1, wxEXPAND);

    if (m_navigationWindow)
    {
        const wxSize s = m_navigationWindow->GetClientSize();
        // A negative size would turn into a huge number when made unsigned: -1 would become
        // 4294967295.
        SetNavigationSize(uint32_t(std::max(s.x, 0)), uint32_t(std::max(s.y, 0)));
    }
    // Comes last because it sets mode and cursor on preview windows that must exist by then.
    SetTool(0);
}

wxImageNavigator::~wxImageNavigator()
{
    // The render thread runs a method of this object, so it has to end before the windows and
    // tiles are taken away.
    CancelRender();
    SetFrame(nullptr);
    // The navigation window is a child of its wx parent and isn't destroyed here, so it must not
    // keep a pointer to an image of this navigator.
    if (m_navigationWindow) m_navigationWindow->SetImage(nullptr);
    DestroyPreviewWindows();
}

void wxImageNavigator::CreateToolWindow(bool withTools)
{
    // The tool window sits in the main sizer beside the panel, so it is the panel's sibling.
    m_toolWindow = new tcToolWindow(m_parent, this, withTools);
    // Position 0 of a vertical sizer places the tools above the preview panel.
    m_mainSizer->Insert(0, m_toolWindow, 0, wxTOP | wxBOTTOM, 4);
}

void wxImageNavigator::SetNavigationToolTip(const wxString& text)
{
    if (m_navigationWindow) m_navigationWindow->SetToolTip(text);
}

void wxImageNavigator::SetZoomToolTip(const wxString& text)
{
    if (m_zoomChoice) m_zoomChoice->SetToolTip(text);
}

// ---------------------------------------------------------------------------------------------
// Preview windows and tiles

void wxImageNavigator::DestroyPreviewWindows()
{
    for (PreviewWindow* w : m_previewWindows)
        w->Destroy();
    // Both lists hold plain pointers, the slots into tiles of the windows just destroyed, so they
    // are emptied together.
    m_previewWindows.clear();
    m_tileSlots.clear();
    // New tiles have to be numbered from the start again: RefreshTiles uses a tile's number as its
    // index, and that must agree with its place in m_tileSlots.
    RestartTileNumbering();
}

void wxImageNavigator::CreatePreviewWindows()
{
    auto* grid = new wxGridSizer(m_rows, m_columns, 0, 0);
    // Goes from the last item down, since removing one moves those after it. Detaching leaves the
    // windows alone; it lets the old grid forget them before they are destroyed.
    if (m_tileGrid)
        for (int i = int(m_tileGrid->GetItemCount()) - 1; i >= 0; --i)
            m_tileGrid->Detach(size_t(i));
    DestroyPreviewWindows();
    for (int32_t i = 0; i < m_rows * m_columns; ++i)
    {
        auto* w = new PreviewWindow(this, m_panel, m_layers);
        // The chosen tool outlives a change of layout, so new windows have to be told about it.
        if (m_tool != 0) w->SetSelectionMode(true);
        m_previewWindows.push_back(w);
        // The slots are filled window by window: with two windows of two tiles each, tiles 0 and 1
        // belong to the first and tiles 2 and 3 to the second.
        for (NavigatorTile* r : w->GetTiles())
            m_tileSlots.push_back(r);
        grid->Add(w, 1, wxEXPAND);
    }
    if (m_tileGrid)
    {
        // The row deletes the old grid.
        m_previewRow->Replace(m_tileGrid, grid);
    }
    else
    {
        m_previewRow->Add(grid, 1, wxEXPAND);
    }
    m_tileGrid = grid;
    grid->Layout();
    m_previewRow->Layout();
    m_panel->Layout();
    // The old number may lie past the new layout: going from four tiles to two with tile 3 current
    // falls back to tile 0.
    const int64_t current = s_currentTile;
    SetCurrentTile(current < GetTileCount() ? current : 0);
}

PreviewWindow* wxImageNavigator::GetTileWindow(int64_t tile) const
{
    // Returns null for a number outside the layout, so callers must test the result. Tiles in the
    // same window return the same pointer.
    if (tile < 0 || size_t(tile) >= m_tileSlots.size()) return nullptr;
    return m_tileSlots[size_t(tile)]->window;
}

int64_t wxImageNavigator::GetCurrentTile()
{
    return s_currentTile;
}

void wxImageNavigator::SetCurrentTile(int64_t index)
{
    if (index == s_currentTile) return;
    // With a single tile there is no other window to mark as current, so the number is just
    // stored.
    if (GetTileCount() < 2)
    {
        s_currentTile = index;
        return;
    }
    PreviewWindow* before = s_currentTile < GetTileCount() ? GetTileWindow(s_currentTile) : nullptr;
    PreviewWindow* after = GetTileWindow(index);
    // Refresh merely queues a paint, so both windows are drawn after s_currentTile has changed
    // below. Two tiles of one window need just one repaint.
    if (before) before->Refresh(false);
    if (after && after != before) after->Refresh(false);
    s_currentTile = index;
    ApplyTileSettings();
}

// A negative tile means all windows. A tile number refreshes its whole window, including the other
// tiles in it. With showView the tiles point at the shared view image, otherwise at their own
// image.
void wxImageNavigator::RefreshTiles(int64_t tile, bool showView)
{
    auto apply = [&](PreviewWindow* w)
    {
        for (NavigatorTile* r : w->GetTiles())
        {
            ZelImage* own = GetTileImage(int64_t(r->number));
            if (showView)
            {
                // While a render is pending the tile's own image takes over the view image's
                // pixels too. ReturnRenderPixels has to come before the copy that writes into it.
                if (IsRenderPending() && own && m_viewImage->HasPixels())
                {
                    ReturnRenderPixels(int64_t(r->number));
                    CopyZelImage(*m_viewImage, *own);
                }
                r->image = m_viewImage.get();
            }
            else
            {
                r->image = own;
            }
        }
        // A window that isn't visible gets its new image pointer all the same and paints it when
        // it is shown.
        if (w->IsShownOnScreen()) w->Refresh(false);
    };
    if (tile < 0)
    {
        for (PreviewWindow* w : m_previewWindows)
            apply(w);
    }
    else if (PreviewWindow* w = GetTileWindow(tile))
    {
        apply(w);
    }
}

// ---------------------------------------------------------------------------------------------
// Model operations on screen

void wxImageNavigator::UpdateScrollBars()
{
    // The constructor creates other windows before the bars, so both pointers are tested.
    if (!m_hScroll || !m_vScroll) return;
    const FloatRect v = GetVisibleRect(kNormalised);
    const float z = float(m_zoom);
    // Everything is in zoomed destination pixels: width 400 at zoom 2 with a view of 100 starting
    // at 0.375 gives position 300, thumb 100 and range 800. OnScroll does the reverse, turning
    // this into the centre (300 + 50) / 800 = 0.4375.
    m_hScroll->SetScrollbar(int(float(m_destWidth) * v.x * z), int(m_viewWidth), int(z * float(m_destWidth)),
                            int(m_viewWidth));
    m_vScroll->SetScrollbar(int(float(m_destHeight) * v.y * z), int(m_viewHeight),
                            int(z * float(m_destHeight)), int(m_viewHeight));
}

void wxImageNavigator::ShowNavigationImage(ZelImage* image)
{
    if (!m_navigationWindow) return;
    m_navigationWindow->SetImage(image);
    // Draws at once so the frame follows without waiting for the next paint event; the Refresh
    // after it queues a normal paint without erasing the background.
    if (m_navigationWindow->IsShownOnScreen())
    {
        wxClientDC dc(m_navigationWindow);
        m_navigationWindow->Draw(&dc);
    }
    m_navigationWindow->Refresh(false);
}

void wxImageNavigator::UpdateRenderIndicator()
{
    if (PreviewWindow* w = GetCurrentWindow()) w->SetPreviewCursor(wxNullCursor);
}

void wxImageNavigator::UpdateBackgroundColours()
{
    // The greys are global, so this switches the checker of all navigators to the dark or light
    // scheme.
    UseCheckerGreys(wxSystemSettings::GetAppearance().IsDark());
}

uint32_t wxImageNavigator::GetTimeMs()
{
    // 32 bits hold about 49.7 days of milliseconds, so compare two times by their unsigned
    // difference, which stays right across the wrap.
    return NavigatorClockMs();
}

void wxImageNavigator::SleepMs(uint32_t ms)
{
    // A zero sleep only lets other ready threads run: a yield, since a zero-length sleep would
    // wait out the timer slack (about 50 microseconds) on the GUI thread and the render thread.
    if (ms == 0)
    {
        ZelThread::Yield();
        return;
    }
    // On the GUI thread this blocks without handling events: nothing may reach the navigator
    // while it waits for its thread.
    if (ZelThread::IsMainThread())
        wxMilliSleep(ms);
    else
        ZelThread::Sleep(ms);
}

ZelThread* wxImageNavigator::CreateRenderThread()
{
    auto* thread = new MyThread(this);
    // Called before the thread starts, so its work is done by the time Run begins.
    // DeleteRenderThread makes the matching end call and deletes the object returned here.
    OnRenderThreadStart();
    thread->Start(1);
    return thread;
}

bool wxImageNavigator::IsRenderThreadRunning(ZelThread* thread)
{
    return thread && thread->IsRunning();
}

void wxImageNavigator::DeleteRenderThread(ZelThread* thread)
{
    // Without a thread the end call is skipped too, which keeps start and end calls paired.
    if (!thread) return;
    // Run executes on this object, so it is stopped before it is deleted.
    thread->Stop(true);
    delete thread;
    OnRenderThreadEnd();
}

// ---------------------------------------------------------------------------------------------
// Tools and selection

void wxImageNavigator::SetTool(int32_t tool)
{
    // Tool 0 means no tool: dragging with the open hand. Any other number puts the windows into
    // selection mode. The number is kept so that CreatePreviewWindows can apply it to new windows.
    m_tool = tool;
    for (PreviewWindow* w : m_previewWindows)
    {
        if (tool != 0)
        {
            w->SetSelectionMode(true);
        }
        else
        {
            w->SetSelectionMode(false);
            w->Refresh();
            w->SetPreviewCursor(w->GetOpenHandCursor());
        }
    }
    if (m_toolWindow) m_toolWindow->SetTool(tool);
}

void wxImageNavigator::SetSelection(const SourceRect& rect)
{
    PreviewWindow* w = GetCurrentWindow();
    if (!w) return;
    // An invalid rectangle, meaning no selection, is passed on just when a selection view already
    // exists, so clearing doesn't ask for a new one.
    if (w->FindSelectionRectView() || rect.valid) w->GetSelectionRectView()->SetRectSourceCoords(rect);
}

void wxImageNavigator::ClearSelection()
{
    SetSelection(SourceRect());
    // Without a selection there is nothing to crop, so the crop button has to follow.
    UpdateToolWindow();
}

SourceRect wxImageNavigator::GetSelection()
{
    PreviewWindow* w = GetCurrentWindow();
    return w ? w->GetSelectionRectView()->GetRect() : SourceRect();
}

void wxImageNavigator::SetSelectionAspect(int32_t mode)
{
    PreviewWindow* w = GetCurrentWindow();
    // Changes an existing selection view and nothing else; without one the mode isn't remembered
    // here.
    if (w && w->FindSelectionRectView()) w->FindSelectionRectView()->SetAspectMode(mode);
}

void wxImageNavigator::HideAllSelections()
{
    m_sourceHash = 0;
    // Covers all preview windows, whereas ClearSelection touches the current one alone.
    for (PreviewWindow* w : m_previewWindows)
        w->HideSelection();
}

void wxImageNavigator::UpdateToolWindow()
{
    if (!m_toolWindow) return;
    PreviewWindow* w = GetCurrentWindow();
    m_toolWindow->EnableCrop(w && w->HasSelection());
}

void wxImageNavigator::OnUpdate(wxView* sender, wxObject* hint)
{
    // The document is taken over first, so that IsReady below describes the new state and not the
    // previous one.
    UpdateFromDocument(sender, hint);
    if (!m_toolWindow) return;
    const bool ready = IsReady();
    if (m_toolWindow->HasImageButtons())
    {
        PreviewWindow* w = GetCurrentWindow();
        m_toolWindow->EnableCrop(w && w->HasSelection());
        // The casts give the list a single element type, as the buttons are not all declared as
        // plain windows.
        for (wxWindow* b :
             {(wxWindow*)m_toolWindow->m_flipHorizontal, (wxWindow*)m_toolWindow->m_flipVertical,
              (wxWindow*)m_toolWindow->m_rotateLeft, (wxWindow*)m_toolWindow->m_rotateRight})
            b->Enable(ready);
    }
    // The split buttons are handled outside the test above, since a tool window without image
    // buttons can have them. Entries may be null.
    for (tcToggleButton* t : m_toolWindow->m_split)
        if (t) t->Enable(ready);
}
