/*
 * Paints a preview as side-by-side layers with movable dividers, and turns mouse, Space and Escape
 * into panning, divider moves or work on a selection rectangle. A second, smaller control paints
 * one whole image and pans through the same navigator. Mouse input first looks for a divider, then
 * goes either to the selection view or to a pan, which the navigator carries out. Layer positions
 * are fractions of the client width, so they keep their proportions when the window is resized.
 * The divider and drag-start values are shared by all preview windows, which works because there
 * is one mouse.
 */
#include "libs/guicontrols/previewwindow.h"

#include <cmath>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "libs/guicontrols/base/forcerelayout.h"
#include "libs/guicontrols/drawimage.h"
#include "libs/guicontrols/navicons.h"
#include "libs/guicontrols/tcselectionrectview.h"

namespace
{

// Runs on across windows, so a tile's number is unique until the numbering is restarted.
uint64_t s_tileCounter = 0;
// For a divider drag: the mouse's screen x and the divider's pixel position at the press.
int s_dragMouseStart = 0;
int s_dragDividerStart = 0;

// The space bar as the X server sees it: the toolkit reads other keys than the modifiers only
// on X11.
bool ToolkitSpaceDown()
{
    return wxGetKeyState(WXK_SPACE);
}

PreviewWindow::KeyStateFunction s_spaceState = ToolkitSpaceDown;

} // namespace

// The index of the tile to the right of the divider under the mouse, so 1 is the first divider; -1
// for none.
int PreviewWindow::s_divider = -1;

void RestartTileNumbering()
{
    s_tileCounter = 0;
}

void PreviewWindow::SetSpaceKeyState(KeyStateFunction f)
{
    s_spaceState = f ? f : ToolkitSpaceDown;
}

bool PreviewWindow::IsSpaceDown()
{
    return s_spaceState();
}

int PreviewWindow::GetHoveredDivider()
{
    return s_divider;
}

PreviewWindow::PreviewWindow(wxImageNavigator* navigator, wxWindow* parent, int32_t layers)
    : m_navigator(navigator)
{
    // OnPaint draws the content itself; together with the empty erase handler below this avoids a
    // background flash before each repaint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxControl::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                      wxBORDER_SUNKEN | wxCLIP_CHILDREN | wxTAB_TRAVERSAL, wxDefaultValidator,
                      wxS("control"));
    for (int32_t i = 0; i < layers; ++i)
    {
        auto* r = new NavigatorTile;
        r->number = s_tileCounter++;
        r->window = this;
        r->navigator = navigator;
        // Even spacing from the left needs the counter to stand at a multiple of the layer count
        // here: three layers numbered 3, 4 and 5 get 0, 1/3 and 2/3.
        r->position = float(r->number % uint64_t(layers)) / float(layers);
        m_tiles.push_back(r);
    }
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_PAINT, &PreviewWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &PreviewWindow::OnSize, this);
    for (const wxEventTypeTag<wxMouseEvent>& type :
         {wxEVT_LEFT_DOWN,     wxEVT_LEFT_UP,      wxEVT_LEFT_DCLICK,  wxEVT_MIDDLE_DOWN,  wxEVT_MIDDLE_UP,
          wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN,   wxEVT_RIGHT_UP,     wxEVT_RIGHT_DCLICK, wxEVT_AUX1_DOWN,
          wxEVT_AUX1_UP,       wxEVT_AUX1_DCLICK,  wxEVT_AUX2_DOWN,    wxEVT_AUX2_UP,      wxEVT_AUX2_DCLICK,
          wxEVT_MOTION,        wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL,   wxEVT_MAGNIFY})
        Bind(type, &PreviewWindow::OnMouse, this);
    // Pressing or releasing Space brings no mouse event, so idle time is used to follow it.
    Bind(wxEVT_IDLE, &PreviewWindow::OnIdle, this);
    Bind(wxEVT_CHAR, &PreviewWindow::OnChar, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &PreviewWindow::OnCaptureLost, this);
}

PreviewWindow::~PreviewWindow()
{
    // The toolkit does not allow a window to be destroyed while it holds the mouse capture.
    if (HasCapture()) ReleaseMouse();
    delete m_selection;
    for (NavigatorTile* r : m_tiles)
        delete r;
}

wxRect PreviewWindow::GetLayerRect(size_t k) const
{
    const wxSize c = GetClientSize();
    // Each divider takes six pixels, three on either side of its position. With a width of 300 and
    // a divider at 0.5, layer 0 covers x 0 to 146, the divider 147 to 152, and layer 1 starts at
    // 153. A divider pushed to an edge can give a negative width, which PaintTile rejects.
    const int left = k == 0 ? 0 : int(float(c.x) * m_tiles[k]->position) + 3;
    const int right = k + 1 == m_tiles.size() ? c.x : int(float(c.x) * m_tiles[k + 1]->position) - 3;
    return wxRect(left, 0, right - left, c.y);
}

uint64_t PreviewWindow::TileAt(int x, int y) const
{
    for (size_t k = 0; k < m_tiles.size(); ++k)
        if (GetLayerRect(k).Contains(x, y)) return m_tiles[k]->number;
    // A point on a divider lies in no layer and counts as the first one.
    return m_tiles.empty() ? 0 : m_tiles[0]->number;
}

void PreviewWindow::PaintTile(const NavigatorTile& record, wxDC& dc, const wxRect& rect)
{
    if (!record.image || rect.width <= 0 || rect.height <= 0) return;
    const ZelImage& image = *record.image;
    // Window and image share coordinates, so each layer shows the part of its image at its own
    // place. An image that does not cover the rectangle is not drawn at all; the 64-bit sums keep
    // the comparison free of overflow and sign trouble.
    if (rect.x >= 0 && rect.y >= 0 && int64_t(rect.x) + rect.width <= int64_t(image.width) &&
        int64_t(rect.y) + rect.height <= int64_t(image.height))
    {
        // Drawing a large part converts the whole image and draws all of it; the clip keeps it
        // inside this layer, or the last layer would cover its neighbours.
        wxDCClipper clip(dc, rect);
        DrawImageRectOnDC(image, dc, IntRect(rect.x, rect.y, rect.width, rect.height), 0, 0);
    }
    // The frame marks the current tile, so it is pointless with a single one, and it is left out
    // while a divider moves.
    if (int64_t(record.number) == wxImageNavigator::GetCurrentTile() && m_navigator->GetTileCount() >= 2 &&
        !m_navigator->m_bDraggingDivider)
    {
        wxRect focus = rect;
        focus.Deflate(2);
        wxRendererNative::Get().DrawFocusRect(this, dc, focus, wxCONTROL_SELECTED);
    }
}

void PreviewWindow::PaintLayers(wxDC* dc)
{
    std::unique_ptr<wxClientDC> own;
    // Callers outside a paint event pass null and draw straight to the window.
    if (!dc)
    {
        own = std::make_unique<wxClientDC>(this);
        dc = own.get();
    }
    for (size_t k = 0; k < m_tiles.size(); ++k)
        PaintTile(*m_tiles[k], *dc, GetLayerRect(k));
    // After the layers, which would cover it, and before the dividers, which stay on top.
    if (HasSelection()) m_selection->Draw(*dc, 8 - m_selection->GetAnimationCounter(), true);
    if (m_tiles.size() >= 2)
    {
        const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
        const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
        const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
        for (size_t k = 0; k + 1 < m_tiles.size(); ++k)
        {
            const wxRect r = GetLayerRect(k);
            // The first pixel right of the layer, 147 in the example at GetLayerRect; offsets 0 to
            // 5 then fill exactly the gap before the next layer, symmetrically from shadow at the
            // edges to highlight in the middle.
            const int c = r.GetRight() + 1;
            const int bottom = r.GetBottom() + 1;
            const struct
            {
                int offset;
                const wxColour* colour;
            } lines[] = {{0, &shadow}, {5, &shadow}, {1, &face}, {4, &face}, {2, &light}, {3, &light}};
            for (const auto& l : lines)
            {
                dc->SetPen(wxPen(*l.colour, 1, wxPENSTYLE_SOLID));
                dc->DrawLine(c + l.offset, 0, c + l.offset, bottom);
            }
        }
        dc->SetPen(wxNullPen);
    }
}

void PreviewWindow::OnPaint(wxPaintEvent& event)
{
    (void)event;
    wxPaintDC dc(this);
    PaintLayers(&dc);
    if (HasSelection() && IsSelectionDragging())
    {
        // Keeps the rectangle repainting while the mouse moves it.
        Refresh(false);
        // Each paint asks for the next one during the drag; the pause keeps that cycle from
        // running flat out.
        wxMilliSleep(10);
    }
}

void PreviewWindow::OnSize(wxSizeEvent& event)
{
    const wxSize s = GetClientSize();
    // Empty sizes, sizes seen during a forced relayout and repeated sizes are not passed on, so
    // the navigator is not asked to change its view for nothing. The size is remembered in every
    // case.
    if (s.x > 0 && s.y > 0 && !IsForcedRelayoutRunning() && s != m_lastSize)
        m_navigator->SetViewSize(uint32_t(s.x), uint32_t(s.y));
    m_lastSize = s;
    event.Skip();
}

bool PreviewWindow::IsSelectionDragging() const
{
    return m_selection && m_selection->GetDragState() != tcSelectionRectView::kNoDrag;
}

void PreviewWindow::UpdateSelectionCursor(const wxPoint& p)
{
    GetSelectionRectView()->UpdateCursor(p);
}

void PreviewWindow::OnMouse(wxMouseEvent& event)
{
    // Skipped up front so that the toolkit's own handling, such as taking the focus on a click,
    // still happens.
    event.Skip();
    if (event.Entering() || event.Leaving()) return;
    if (!m_navigator->IsReady()) return;
    const wxPoint p = event.GetPosition();
    // 0 means Space plays no part, 1 that it is held and a press would pan, 2 that such a pan is
    // running. OnIdle leaves state 2 alone, so letting go of Space in mid-pan does not break it
    // off.
    if (m_spaceState == 0 && m_bSelectionMode && !IsSelectionDragging() && IsSpaceDown()) m_spaceState = 1;
    const bool selectionPath = m_spaceState == 0 && m_bSelectionMode;
    const int cw = GetClientSize().x;

    // The divider is looked up only while no button drags, so the one caught at the press stays
    // caught however far the mouse moves.
    if (!event.Dragging())
    {
        s_divider = -1;
        // A divider can be caught up to 9 pixels to either side: one at x 150 answers from 141 to
        // 159. Where two are that close, the left one wins.
        for (size_t k = 1; k < m_tiles.size(); ++k)
            if (std::abs(p.x - int(float(cw) * m_tiles[k]->position)) <= 9)
            {
                s_divider = int(k);
                break;
            }
        if (event.LeftDown()) m_navigator->m_bDraggingDivider = s_divider != -1;
        if (s_divider != -1)
            SetPreviewCursor(wxCursor(wxCURSOR_SIZEWE));
        else if (selectionPath)
            UpdateSelectionCursor(p);
        else
            SetPreviewCursor(GetOpenHandCursor());
    }

    // The selection view receives moves and releases as well as presses, so this path must return
    // before the panning code below.
    if (selectionPath && !m_navigator->m_bDraggingDivider)
    {
        if (event.LeftDown()) m_navigator->SetCurrentTile(int64_t(TileAt(p.x, p.y)));
        GetSelectionRectView()->OnMouse(event);
        return;
    }

    if (event.Dragging())
    {
        // A drag that began outside this window, without a press here, is ignored.
        if (!HasCapture()) return;
        if (m_navigator->m_bDraggingDivider)
        {
            // The shared index may be -1 or come from a window with more layers.
            if (s_divider < 1 || size_t(s_divider) >= m_tiles.size() || cw <= 0) return;
            const int screenX = ClientToScreen(p).x;
            // Moving by the distance since the press keeps the divider from jumping to the
            // pointer. Pressed at screen x 500 with the divider at 150 of 300, a mouse at 530
            // gives 180 / 300 = 0.6.
            float position = float(s_dragDividerStart + screenX - s_dragMouseStart) / float(cw);
            position = position < 0 ? 0 : (position > 1 ? 1 : position);
            m_tiles[size_t(s_divider)]->position = position;
            Refresh(true);
        }
        else
        {
            SetPreviewCursor(GetClosedHandCursor());
            m_navigator->DragTo(p.x, p.y);
        }
    }
    else if (event.LeftDown())
    {
        if (s_divider == -1 && m_spaceState == 1) m_spaceState = 2;
        // With the capture the drag goes on outside the window, and the release still arrives
        // here.
        if (!HasCapture()) CaptureMouse();
        if (s_divider != -1)
        {
            s_dragMouseStart = ClientToScreen(p).x;
            s_dragDividerStart = int(float(cw) * m_tiles[size_t(s_divider)]->position);
        }
        else
        {
            SetPreviewCursor(GetClosedHandCursor());
            // The tile under the mouse becomes the current one before the navigator starts the
            // drag.
            m_navigator->SetCurrentTile(int64_t(TileAt(p.x, p.y)));
            m_navigator->BeginDrag(p.x, p.y, true);
        }
    }
    else if (event.LeftUp())
    {
        if (m_navigator->m_bDraggingDivider)
        {
            // PaintTile leaves out the focus frame while this flag is set; clearing it lets the
            // repaint bring the frame back.
            m_navigator->m_bDraggingDivider = false;
            Refresh(true);
        }
        EndMouseDrag();
    }
}

void PreviewWindow::EndMouseDrag()
{
    // When the capture was lost it is already gone, and releasing it again would be an error.
    if (HasCapture()) ReleaseMouse();
    m_navigator->EndDrag();
    // Back to held rather than 0: if Space is up by now, the next idle event notices and restores
    // the selection cursor.
    if (m_spaceState != 0) m_spaceState = 1;
    SetPreviewCursor(GetOpenHandCursor());
}

void PreviewWindow::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (!m_selection || !m_bSelectionMode || IsSelectionDragging()) return;
    const bool down = IsSpaceDown();
    if (down && m_spaceState == 0)
    {
        SetPreviewCursor(GetOpenHandCursor());
        m_spaceState = 1;
    }
    else if (!down && m_spaceState == 1)
    {
        // No mouse event is at hand here, so the pointer's position is asked for.
        UpdateSelectionCursor(ScreenToClient(wxGetMousePosition()));
        m_spaceState = 0;
    }
}

void PreviewWindow::OnChar(wxKeyEvent& event)
{
    // Escape is used up only if there is a selection to clear; otherwise it passes on to other
    // handlers.
    if (event.GetKeyCode() == WXK_ESCAPE && HasSelection())
    {
        m_navigator->ClearSelection();
        return;
    }
    event.Skip();
}

void PreviewWindow::OnCaptureLost(wxMouseCaptureLostEvent& event)
{
    (void)event;
    // A pan is ended here; otherwise the selection view is told of a release at the pointer's
    // present place, since the real one will not arrive.
    if (m_spaceState != 0 || !m_bSelectionMode)
        EndMouseDrag();
    else
        GetSelectionRectView()->OnMouseUp(ScreenToClient(wxGetMousePosition()));
}

void PreviewWindow::SetSelectionMode(bool on)
{
    m_bSelectionMode = on;
    if (on) UpdateSelectionCursor(ScreenToClient(wxGetMousePosition()));
    Refresh(false);
}

tcSelectionRectView* PreviewWindow::GetSelectionRectView()
{
    // Created on first use and owned by this window; until then the other methods treat the null
    // pointer as no selection.
    if (!m_selection) m_selection = new tcSelectionRectView(this, m_navigator);
    return m_selection;
}

bool PreviewWindow::HasSelection() const
{
    return m_selection && m_navigator->IsReady() && m_selection->HasSelection();
}

void PreviewWindow::HideSelection()
{
    if (HasSelection()) m_selection->StopAnimation();
}

void PreviewWindow::LoadCursor(wxCursor& cursor, const char* const* xpm)
{
    // Each cursor is built once and kept, which also lets SetPreviewCursor recognise the hands by
    // identity.
    if (cursor.IsOk()) return;
    wxBitmap bitmap(xpm);
    // Magenta pixels of the picture become transparent.
    bitmap.SetMask(new wxMask(bitmap, wxColour(255, 0, 255)));
    wxImage image = bitmap.ConvertToImage();
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 8);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 8);
    cursor = wxCursor(image);
}

const wxCursor& PreviewWindow::GetOpenHandCursor()
{
    LoadCursor(m_openHand, navicons::kOpenHandCursorXpm);
    return m_openHand;
}

const wxCursor& PreviewWindow::GetClosedHandCursor()
{
    LoadCursor(m_closedHand, navicons::kClosedHandCursorXpm);
    return m_closedHand;
}

void PreviewWindow::SetPreviewCursor(const wxCursor& cursor)
{
    // An invalid cursor leaves the current one in place, so such a call only decides again whether
    // the hourglass is due.
    if (cursor.IsOk()) m_cursor = cursor;
    const bool hand = m_cursor.IsOk() && (m_cursor.IsSameAs(m_openHand) || m_cursor.IsSameAs(m_closedHand));
    // Rendering replaces only the two hands by the hourglass; divider and selection cursors stay
    // visible.
    m_shownCursor = m_navigator->IsRendering() && hand ? *wxHOURGLASS_CURSOR : m_cursor;
    SetCursor(m_shownCursor);
}

// ---------------------------------------------------------------------------------------------
// Navigation window

wxImageNavigator::NavigationWindow::NavigationWindow(ZelImageNavigator* navigator, wxWindow* parent, int id,
                                                     const wxPoint& position, const wxSize& size)
    : m_navigator(navigator)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxControl::Create(parent, id, position, size, wxBORDER_SUNKEN | wxCLIP_CHILDREN | wxTAB_TRAVERSAL,
                      wxDefaultValidator, wxS("control"));
    SetMinSize(size);
    SetCursor(wxCursor(wxCURSOR_SIZING));
    Bind(wxEVT_PAINT, &NavigationWindow::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    for (const wxEventTypeTag<wxMouseEvent>& type :
         {wxEVT_LEFT_DOWN,     wxEVT_LEFT_UP,      wxEVT_LEFT_DCLICK,  wxEVT_MIDDLE_DOWN,  wxEVT_MIDDLE_UP,
          wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN,   wxEVT_RIGHT_UP,     wxEVT_RIGHT_DCLICK, wxEVT_AUX1_DOWN,
          wxEVT_AUX1_UP,       wxEVT_AUX1_DCLICK,  wxEVT_AUX2_DOWN,    wxEVT_AUX2_UP,      wxEVT_AUX2_DCLICK,
          wxEVT_MOTION,        wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL,   wxEVT_MAGNIFY})
        Bind(type, &NavigationWindow::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &NavigationWindow::OnCaptureLost, this);
}

void wxImageNavigator::NavigationWindow::Draw(wxDC* dc)
{
    if (!m_image) return;
    std::unique_ptr<wxClientDC> own;
    if (!dc)
    {
        own = std::make_unique<wxClientDC>(this);
        dc = own.get();
    }
    DrawImageRectOnDC(*m_image, *dc, IntRect(0, 0, int32_t(m_image->width), int32_t(m_image->height)), 0, 0);
}

void wxImageNavigator::NavigationWindow::OnPaint(wxPaintEvent& event)
{
    (void)event;
    wxPaintDC dc(this);
    Draw(&dc);
}

void wxImageNavigator::NavigationWindow::OnMouse(wxMouseEvent& event)
{
    // Without an image there is nothing to pan over, so mouse events end here.
    if (!m_image) return;
    const wxPoint p = event.GetPosition();
    if (event.LeftDown())
    {
        if (!HasCapture()) CaptureMouse();
        // The last argument tells the navigator where the drag began: false from this control,
        // true from a preview window.
        m_navigator->BeginDrag(p.x, p.y, false);
    }
    else if (event.LeftUp())
    {
        if (HasCapture()) ReleaseMouse();
        m_navigator->EndDrag();
    }
    else if (event.Dragging())
    {
        // Only a drag that began with a press in this control moves the view.
        if (HasCapture()) m_navigator->DragTo(p.x, p.y);
    }
    else
    {
        event.Skip();
    }
}

void wxImageNavigator::NavigationWindow::OnCaptureLost(wxMouseCaptureLostEvent& event)
{
    (void)event;
    // The capture is already gone, so only the navigator's drag is left to end.
    m_navigator->EndDrag();
}
