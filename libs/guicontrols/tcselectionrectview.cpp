/*
 * Lets the user draw, move and resize a selection rectangle over the preview and paints it with
 * moving dashes. The selection is kept in source pixels: OnMouse turns window positions into
 * source positions, works out the new rectangle and stores it through SetRectSourceCoords, which
 * clips it to the image. Draw converts it back to window pixels and paints it with
 * DashedLinePainter. The drag state links the parts: the dashes rest and the handles are hidden
 * while a drag runs, and OnMouseUp ends the drag and either drops the selection or restarts the
 * animation.
 */
#include "libs/guicontrols/tcselectionrectview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <wx/dc.h>
#include <wx/log.h>
#include <wx/timer.h>

#include "libs/guicontrols/navclock.h"
#include "libs/guicontrols/previewwindow.h"
#include "libs/guicontrols/wximagenavigator.h"
#include "libs/units/units.h"

namespace
{

// One text for all views; it is kept even when no log target displays it.
wxString s_lastStatus;

// Rounding of the aspect arithmetic: the value plus one half, rounded down.
int RoundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

// The handles in number order, as (dx, dy) from the centre.
const int kHandleDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
// Handles 0 to 2 run along the top, 3 and 4 are left and right, 5 to 7 run along the bottom, so 7
// - h lies opposite h. HitTest, HandleCursor and BeginHandleDrag rely on these numbers; 8 stands
// for the interior.
const int kHandleDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// GTK 3 draws through cairo, where the exclusive-or raster operation does not combine with the
// pixels below: a grey exclusive-or outline comes out black and vanishes on dark image areas.
// There the handles get the white-based dashes of the rectangle itself.
#ifdef __WXGTK3__
constexpr bool kRasterXor = false;
#else
// Draw reads this to choose between phase -1, the exclusive-or outline, and white-based dashes
// with phase 0.
constexpr bool kRasterXor = true;
#endif

} // namespace

// ---------------------------------------------------------------------------------------------
// Line painter

DashedLinePainter::DashedLinePainter(wxDC& dc, bool whiteBase, double lineWidth)
    : m_dc(dc), m_whiteBase(whiteBase), m_lineWidth(lineWidth), m_function(int(dc.GetLogicalFunction()))
{
}

DashedLinePainter::~DashedLinePainter()
{
    Restore();
}

// Only the first call acts, so the destructor does nothing after an explicit Restore. The raster
// operation goes back to the one found at construction.
void DashedLinePainter::Restore()
{
    if (m_restored) return;
    m_restored = true;
    m_dc.SetLogicalFunction(wxRasterOperationMode(m_function));
    m_dc.SetPen(wxNullPen);
    m_dc.SetBrush(wxNullBrush);
}

void DashedLinePainter::SetColour(uint32_t rgb)
{
    // The remembered colour covers only pens set through this painter. Two painters on one dc must
    // therefore not take turns; Draw finishes the outline before it paints the first handle.
    if (rgb == m_colour) return;
    m_colour = rgb;
    m_dc.SetPen(wxPen(wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255), 1, wxPENSTYLE_SOLID));
}

void DashedLinePainter::Segment(int x1, int y1, int x2, int y2)
{
    wxPen pen = m_dc.GetPen();
    pen.SetWidth(int(std::lround(m_lineWidth)));
    // Butt caps end the stroke exactly at its end points; other caps would let thick dashes grow
    // into the gaps.
    pen.SetCap(wxCAP_BUTT);
    m_dc.SetPen(pen);
    // The toolkit leaves the end point out, so the segment covers [x1, x2) or [y1, y2).
    m_dc.DrawLine(x1, y1, x2, y2);
}

// Draws a horizontal or vertical line only, because the swaps order x and y independently of each
// other. Phase -1 gives a solid exclusive-or line, other phases a pattern of four pixels dash and
// four pixels gap.
void DashedLinePainter::DrawLine(int x1, int y1, int x2, int y2, int phase)
{
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (phase == -1)
    {
        // Exclusive-or with 0x80 flips the top bit of a channel, so 0x00 becomes 0x80 and 0xFF
        // becomes 0x7F. A pixel drawn twice returns to its old value.
        m_dc.SetLogicalFunction(wxXOR);
        SetColour(0x808080);
        Segment(x1, y1, x2, y2);
        m_dc.SetLogicalFunction(wxRasterOperationMode(m_function));
        return;
    }
    if (m_whiteBase)
    {
        SetColour(0xFFFFFF);
        Segment(x1, y1, x2, y2);
    }
    else
    {
        // Without the white base the dashes invert the image below them and the gaps leave it
        // visible.
        m_dc.SetLogicalFunction(wxINVERT);
    }
    SetColour(0x000000);
    const bool horizontal = y1 == y2;
    const int start = horizontal ? x1 : y1;
    const int end = horizontal ? x2 : y2;
    // Starts up to seven pixels early and cuts the dashes to the line. For start 10, end 30 and
    // phase 3, s runs 7, 15, 23 and the dashes are [10,11), [15,19) and [23,27). A growing phase
    // moves them towards the start; the double remainder keeps negative phases within 0 to 7.
    for (int s = start - (((phase % 8) + 8) % 8); s < end; s += 8)
    {
        const int a = std::max(s, start), b = std::min(s + 4, end);
        if (a >= b) continue;
        if (horizontal)
            Segment(a, y1, b, y1);
        else
            Segment(x1, a, x1, b);
    }
    if (!m_whiteBase) m_dc.SetLogicalFunction(wxRasterOperationMode(m_function));
}

// ---------------------------------------------------------------------------------------------
// Selection view

tcSelectionRectView::tcSelectionRectView(PreviewWindow* window, wxImageNavigator* navigator)
    : m_window(window), m_navigator(navigator)
{
    Bind(wxEVT_TIMER, &tcSelectionRectView::OnTimer, this);
}

tcSelectionRectView::~tcSelectionRectView()
{
    // The timer sends its events to this object, so it must not outlive it.
    StopAnimation();
}

const wxString& tcSelectionRectView::GetLastStatusText()
{
    return s_lastStatus;
}

bool tcSelectionRectView::HasSelection() const
{
    // The flag alone is not enough: clipping to the source can leave a valid selection with an
    // empty rectangle.
    return m_selection.valid && m_selection.rect.width > 0 && m_selection.rect.height > 0;
}

void tcSelectionRectView::ShowStatus(const wxString& text)
{
    s_lastStatus = text;
    // The text goes in as an argument, so a percent sign in it is not taken for a format.
    if (wxLog::IsEnabled() && wxLog::GetActiveTarget()) wxLogStatus(wxS("%s"), text);
}

// Stores a selection clipped to the image. A valid one is not repainted here directly: outside a
// drag the restarted animation does it, and during a drag the caller follows with
// RefreshSelectionRect.
void tcSelectionRectView::SetRectSourceCoords(const SourceRect& rect)
{
    StopAnimation();
    m_selection.rect = ClampToSource(rect.rect);
    m_selection.unit = rect.unit;
    m_selection.valid = rect.valid;
    if (rect.valid)
    {
        if (m_dragState == kNoDrag && !m_timer) StartAnimation();
        return;
    }
    m_window->Refresh(false);
    // Clears the status line only if this view wrote its coordinates there, and only once.
    if (m_bStatusShown)
    {
        ShowStatus(wxString());
        m_bStatusShown = false;
    }
}

void tcSelectionRectView::RefreshSelectionRect()
{
    const FloatRect& r = m_selection.rect;
    ShowStatus(wxString::Format(wxS("X:%d, Y:%d  (%dx%d)"), int(r.x), int(r.y), int(r.width), int(r.height)));
    m_bStatusShown = true;
    m_window->Refresh(false);
    m_navigator->UpdateToolWindow();
}

wxRect tcSelectionRectView::GetViewRect() const
{
    // Goes from source pixels (1) to window pixels (4), the reverse of ViewToSource.
    const FloatRect v = m_navigator->ConvertRect(m_selection.rect, 1, 4);
    return wxRect(int(v.x), int(v.y), int(v.width), int(v.height));
}

// Cuts off what lies outside the image, so the size may shrink: in a source 100 wide, x 90 with
// width 20 becomes width 10. A rectangle wholly outside ends up empty.
FloatRect tcSelectionRectView::ClampToSource(const FloatRect& rect) const
{
    uint32_t sw, sh;
    m_navigator->GetSourceSize(&sw, &sh);
    const IntRect r = ToIntRect(rect) & IntRect(0, 0, int32_t(sw), int32_t(sh));
    return FloatRect(float(r.x), float(r.y), float(r.width), float(r.height));
}

// Rounds and then shifts the rectangle back into the image with its size unchanged, as a move
// needs: in a source 100 wide, x 90 with width 20 becomes x 80. The rectangle must fit the source,
// or the position would turn negative.
FloatRect tcSelectionRectView::ClampInsideSource(const FloatRect& rect) const
{
    uint32_t sw, sh;
    m_navigator->GetSourceSize(&sw, &sh);
    double x = std::floor(double(rect.x) + 0.5), y = std::floor(double(rect.y) + 0.5);
    const double w = std::floor(double(rect.width) + 0.5), h = std::floor(double(rect.height) + 0.5);
    x = x < 0 ? 0 : std::min(x, double(sw) - w);
    y = y < 0 ? 0 : std::min(y, double(sh) - h);
    return FloatRect(float(x), float(y), float(w), float(h));
}

wxPoint tcSelectionRectView::ViewToSource(const wxPoint& position) const
{
    const wxSize c = m_window->GetClientSize();
    // A captured mouse reports positions outside the window, so they are pulled to its edge. The
    // inner max keeps the upper bound from falling below the lower one when the window has no
    // size.
    const int x = std::clamp(position.x, 0, std::max(c.x - 1, 0));
    const int y = std::clamp(position.y, 0, std::max(c.y - 1, 0));
    const DoublePoint p = m_navigator->ConvertPoint(DoublePoint(x, y), 4, 1);
    return wxPoint(int(p.x), int(p.y));
}

// Small sizes are for painting, large ones for grabbing. Corners are squares; a large edge handle
// fills the edge between the corners, so a selection 100 wide has a top handle of 86 x 14. A small
// edge handle gets size 0, and is not painted, when its edge is shorter than 21.
wxRect tcSelectionRectView::HandleSize(int dx, int dy, const wxRect& rect, bool small) const
{
    const int s = small ? 7 : 14;
    const int W = rect.width, H = rect.height;
    if (dx != 0 && dy != 0) return wxRect(0, 0, s, s);
    if (dx == 0) return small ? wxRect(0, 0, W - 7 < 14 ? 0 : 7, 7) : wxRect(0, 0, std::max(W - 14, 0), 14);
    return small ? wxRect(0, 0, 7, H - 7 < 14 ? 0 : 7)
                 : wxRect(0, 0, W < 14 ? 14 - W : 14, std::max(H - 14, 0));
}

wxRect tcSelectionRectView::HandleRect(int dx, int dy, const wxRect& rect, const wxSize& size) const
{
    // Integer division puts the centre on the first, middle or last pixel: for x 10 and width 100
    // that is 10, 59 or 109.
    const int cx = ((dx + 1) * rect.width - 1) / 2 + rect.x;
    const int cy = ((dy + 1) * rect.height - 1) / 2 + rect.y;
    return wxRect(cx - size.x / 2, cy - size.y / 2, size.x, size.y);
}

// Returns 0 to 7 for a handle, 8 for the interior and -1 for a miss or when there is no selection.
int tcSelectionRectView::HitTest(const wxPoint& position) const
{
    if (!HasSelection()) return -1;
    const wxRect r = GetViewRect();
    wxRect outer = r;
    // Seven is half the grab size of 14, as the handles are centred on the outline.
    outer.Inflate(7);
    if (!outer.Contains(position)) return -1;
    wxRect inner = r;
    inner.Deflate(7);
    // A selection 14 window pixels or less in either direction has no interior left, so it can be
    // resized but not moved.
    if (inner.width > 0 && inner.height > 0 && inner.Contains(position)) return 8;
    for (int h = 0; h < 8; ++h)
    {
        wxRect hr = HandleRect(kHandleDx[h], kHandleDy[h], r,
                               HandleSize(kHandleDx[h], kHandleDy[h], r, false).GetSize());
        // The extra pixel makes neighbouring handles overlap; where they do, the lower number
        // wins.
        hr.Inflate(1);
        if (hr.Contains(position)) return h;
    }
    return -1;
}

int tcSelectionRectView::HandleCursor(int handle)
{
    switch (handle)
    {
    case 0:
    case 7:
        return wxCURSOR_SIZENWSE;
    case 1:
    case 6:
        return wxCURSOR_SIZENS;
    case 2:
    case 5:
        return wxCURSOR_SIZENESW;
    case 3:
    case 4:
        return wxCURSOR_SIZEWE;
    case 8:
        return wxCURSOR_SIZING;
    default:
        return wxCURSOR_ARROW;
    }
}

void tcSelectionRectView::UpdateCursor(const wxPoint& position)
{
    // While a divider is hovered the cursor is left as it is.
    if (PreviewWindow::GetHoveredDivider() != -1) return;
    m_window->SetPreviewCursor(wxCursor(wxStockCursor(HandleCursor(HitTest(position)))));
}

// Notes which axes the handle changes and the source pixel that stays put: the opposite corner, or
// the middle of the opposite edge. The selection must be set before this is called, since the
// anchor is taken from it.
void tcSelectionRectView::BeginHandleDrag(int h)
{
    if (h == 8) return;
    m_adjustX = h != 1 && h != 6;
    m_adjustY = h != 3 && h != 4;
    const FloatRect& s = m_selection.rect;
    int ax = int(s.x), ay = int(s.y);
    // The anchor is the last pixel inside, hence the -1: for x 10 and width 20 it is 29, and
    // dragging the left side to 15 gives 29 - 15 + 1 = 15 pixels.
    if (h == 0 || h == 3 || h == 5) ax += int(s.width) - 1;
    // The middle matters to ApplyAspect, which grows the other axis around it; without the lock
    // OnMouse keeps that axis from the old rectangle.
    if (h == 1 || h == 6) ax += int(s.width * 0.5);
    if (h == 0 || h == 1 || h == 2) ay += int(s.height) - 1;
    if (h == 3 || h == 4) ay += int(s.height * 0.5);
    m_anchor = wxPoint(ax, ay);
}

// Moves both points so that the rectangle between them, end pixels included, has the locked ratio
// up to rounding and stays in the source.
void tcSelectionRectView::ApplyAspect(wxPoint* anchor, wxPoint* point) const
{
    uint32_t sw, sh;
    m_navigator->GetSourceSize(&sw, &sh);
    const int W = int(sw), H = int(sh);
    const double r = m_aspect;
    const int ax = anchor->x, ay = anchor->y;
    const int px = std::clamp(point->x, 0, std::max(W - 1, 0));
    const int py = std::clamp(point->y, 0, std::max(H - 1, 0));
    const int wFromH = RoundHalfUp((std::abs(py - ay) + 1) * r);
    if (m_adjustX && m_adjustY)
    {
        int w = std::abs(px - ax) + 1;
        int h = RoundHalfUp(w / r);
        // The larger of the two candidates wins. With ratio 1.5, a pointer 29 across and 39 down
        // from the anchor offers 30 x 20 or 60 x 40, and 60 x 40 is taken.
        if (w < wFromH)
        {
            w = wFromH;
            h = std::abs(py - ay) + 1;
        }
        // Room on the pointer's side of the anchor, anchor pixel included. With W 100, the anchor
        // at 80 and the pointer to its right there are 20 pixels, so at ratio 1.5 the size is cut
        // to 20 x 13.
        const int rx = (px < ax ? ax : W - 1 - ax) + 1;
        const int ry = (py < ay ? ay : H - 1 - ay) + 1;
        if (w > rx)
        {
            h = RoundHalfUp(rx / r);
            w = rx;
        }
        // Tested after the width was cut, since that may already have lowered the height enough.
        // This step only makes the width smaller, so the first limit still holds.
        if (h > ry)
        {
            w = RoundHalfUp(r * ry);
            h = ry;
        }
        point->x = px < ax ? ax - (w - 1) : ax + (w - 1);
        point->y = py < ay ? ay - (h - 1) : ay + (h - 1);
        return;
    }
    // A left or right handle sets the width; the height follows from the ratio and is limited to
    // the source height, which in turn shortens the width.
    if (m_adjustX)
    {
        int h = RoundHalfUp((std::abs(px - ax) + 1) / r);
        int x = px;
        if (H < h)
        {
            const int w = RoundHalfUp(r * H);
            x = px < ax ? ax - (w - 1) : ax + (w - 1);
            h = H;
        }
        // Centres the height on the anchor, then shifts it into the image. With H 100, anchor 95
        // and height 20, top is first 86, which would end at 105, so it becomes 80.
        int top = std::max(ay - (h - 1) / 2, 0);
        if (top + h - 1 > H - 1) top = H - h;
        point->x = x;
        anchor->y = top;
        point->y = top + h - 1;
        return;
    }
    // The same with the axes exchanged, for the top and bottom handles.
    int w = wFromH;
    int y = py;
    if (W < w)
    {
        const int h = RoundHalfUp(W / r);
        y = py < ay ? ay - (h - 1) : ay + (h - 1);
        w = W;
    }
    int left = std::max(ax - (w - 1) / 2, 0);
    if (left + w - 1 > W - 1) left = W - w;
    point->y = y;
    anchor->x = left;
    point->x = left + w - 1;
}

// Shifts the centre by as much as the point lies beyond the visible part, and does nothing for a
// point inside it. An axis without overshoot passes -1.
void tcSelectionRectView::AutoScroll(wxWindow* window, int x, int y)
{
    const DoublePoint p = m_navigator->ConvertPoint(DoublePoint(x, y), 4, 0);
    const wxSize c = window->GetClientSize();
    const DoubleRect v = m_navigator->ConvertRect(DoubleRect(0, 0, c.x, c.y), 4, 0);
    const double left = v.x, right = v.x + v.width, top = v.y, bottom = v.y + v.height;
    if (p.x >= left && p.x <= right && p.y >= top && p.y <= bottom) return;
    const FloatPoint centre = m_navigator->GetCenter(0);
    double cx = -1, cy = -1;
    if (p.x < left) cx = centre.x - (left - p.x);
    if (p.x > right) cx = centre.x + (p.x - right);
    if (p.y < top) cy = centre.y - (top - p.y);
    if (p.y > bottom) cy = centre.y + (p.y - bottom);
    m_navigator->SetCenter(cx, cy);
}

void tcSelectionRectView::OnMouse(wxMouseEvent& event)
{
    const int x = event.GetX(), y = event.GetY();
    // A move is left out because its own branch scrolls earlier, before the pointer reaches the
    // edge.
    if (event.LeftIsDown() && m_dragState != kMoving) AutoScroll(m_window, x, y);
    if (event.LeftDown())
    {
        if (!m_window->HasCapture()) m_window->CaptureMouse();
        const int h = HitTest(wxPoint(x, y));
        m_pressPosition = m_lastMouse = wxPoint(x, y);
        if (h == -1)
        {
            const wxPoint p = ViewToSource(wxPoint(x, y));
            // A press outside the selection starts a new one of a single pixel, which is then
            // dragged by its bottom right handle. It must be stored before BeginHandleDrag, which
            // reads the anchor from it.
            SetRectSourceCoords(SourceRect(FloatRect(float(p.x), float(p.y), 1, 1)));
            m_dragState = kDrawing;
            StopAnimation();
            BeginHandleDrag(7);
        }
        else if (h == 8)
        {
            m_dragState = kMoving;
            StopAnimation();
            // The move is always worked out from this starting state and not from the previous
            // step, so rounding does not add up.
            m_moveStartSelection = m_selection;
            m_moveStartCenter = m_navigator->GetCenter(1);
        }
        else
        {
            m_dragState = kResizing;
            StopAnimation();
            BeginHandleDrag(h);
        }
        m_window->Refresh(true);
        return;
    }
    if (event.Dragging() && m_dragState != kNoDrag)
    {
        if (!m_window->HasCapture()) return;
        if (m_dragState == kDrawing || m_dragState == kResizing)
        {
            wxPoint p = ViewToSource(wxPoint(x, y));
            // A copy, because ApplyAspect may shift the anchor; changing m_anchor itself would
            // make the fixed point drift with each mouse event.
            wxPoint a = m_anchor;
            if (m_bAspectLocked) ApplyAspect(&a, &p);
            FloatRect n(float(std::min(a.x, p.x)), float(std::min(a.y, p.y)), float(std::abs(p.x - a.x) + 1),
                        float(std::abs(p.y - a.y) + 1));
            n = ClampToSource(n);
            const FloatRect& old = m_selection.rect;
            // An edge handle changes one axis, so the pointer's position along the other is
            // discarded. With the lock on, both axes come from ApplyAspect and must be kept.
            if (!m_bAspectLocked)
            {
                if (!m_adjustX)
                {
                    n.x = old.x;
                    n.width = old.width;
                }
                if (!m_adjustY)
                {
                    n.y = old.y;
                    n.height = old.height;
                }
            }
            // Pointer steps that change no whole source pixel cause no repaint.
            if (ToIntRect(n) == ToIntRect(old)) return;
            SetRectSourceCoords(SourceRect(n, m_selection.unit));
            RefreshSelectionRect();
        }
        else
        {
            const wxPoint total = wxPoint(x, y) - m_pressPosition;
            const int sx = std::clamp(x - m_lastMouse.x, -1, 1), sy = std::clamp(y - m_lastMouse.y, -1, 1);
            m_lastMouse = wxPoint(x, y);
            // Looks 20 pixels ahead in the direction of the last step, so scrolling begins before
            // the edge is reached. It has to run before the centre is read below, or this event's
            // scrolling would be missing from the offset.
            AutoScroll(m_window, x + 20 * sx, y + 20 * sy);
            const FloatPoint c = m_navigator->GetCenter(1) - m_moveStartCenter;
            uint32_t sw, sh, dw, dh;
            m_navigator->GetSourceSize(&sw, &sh);
            m_navigator->GetDestinationSize(&dw, &dh);
            // View pixels per source pixel.
            const double scaleX = m_navigator->GetZoom() * dw / sw, scaleY = m_navigator->GetZoom() * dh / sh;
            const FloatRect& s = m_moveStartSelection.rect;
            // Adds the scrolled distance and the pointer's path in source pixels: at a scale of
            // 0.5, 10 window pixels are 20 source pixels, and with 30 scrolled the selection moves
            // by 50.
            FloatRect n(float(s.x + c.x + total.x / scaleX), float(s.y + c.y + total.y / scaleY), s.width,
                        s.height);
            SetRectSourceCoords(SourceRect(ClampInsideSource(n), m_selection.unit));
            RefreshSelectionRect();
        }
        return;
    }
    if (event.LeftUp())
    {
        OnMouseUp(wxPoint(x, y));
        return;
    }
    if (HasSelection() && m_dragState == kNoDrag) UpdateCursor(wxPoint(x, y));
}

void tcSelectionRectView::OnMouseUp(const wxPoint& position)
{
    if (m_window->HasCapture()) m_window->ReleaseMouse();
    bool cleared = false;
    // A new selection counts as a mere click, and is dropped, if the pointer ended within 3 pixels
    // of the press on both axes; 2 across and 10 down is kept. Resizing and moving have no such
    // threshold.
    if (m_dragState == kDrawing &&
        ((std::abs(position.x - m_pressPosition.x) <= 3 && std::abs(position.y - m_pressPosition.y) <= 3) ||
         m_selection.rect.width == 0 || m_selection.rect.height == 0))
    {
        // Reset before ClearSelection, so code running inside that call already sees no drag.
        m_dragState = kNoDrag;
        m_navigator->ClearSelection();
        cleared = true;
    }
    m_dragState = kNoDrag;
    if (cleared) return;
    StartAnimation();
    m_navigator->UpdateToolWindow();
    UpdateCursor(position);
}

// Mode 0 frees the ratio, mode 1 locks it to the destination's, and other values change nothing.
// Locking also reshapes an existing selection around its centre.
void tcSelectionRectView::SetAspectMode(int32_t mode)
{
    if (mode == 0)
    {
        m_bAspectLocked = false;
        return;
    }
    if (mode != 1) return;
    uint32_t dw, dh;
    m_navigator->GetDestinationSize(&dw, &dh);
    // Without a destination size there is no ratio to divide out, so the lock is released.
    if (dw == 0 || dh == 0)
    {
        m_bAspectLocked = false;
        return;
    }
    m_aspect = double(dw) / double(dh);
    m_bAspectLocked = true;
    if (!HasSelection()) return;
    const double w = m_selection.rect.width, h = m_selection.rect.height;
    const double r = m_aspect;
    if (std::fabs(w / h - r) <= 1e-7) return;
    uint32_t sw, sh;
    m_navigator->GetSourceSize(&sw, &sh);
    const double W = sw, H = sh;
    double nw, nh;
    // A selection spanning the full width but not the full height keeps the full width; the next
    // branch does the same for the height.
    if (w >= W && H > h)
    {
        nw = W;
        nh = W / r;
    }
    else if (W > w && h >= H)
    {
        nh = H;
        nw = r * H;
    }
    else
    {
        // Otherwise the area is kept: 100 x 100 at ratio 4 gives t = 200 and thus 200 x 50. The
        // shorter side is rounded first and the longer one derived from it.
        const double t = std::sqrt(w * h * r);
        if (r >= 1)
        {
            nh = std::floor(t / r + 0.5);
            nw = r * nh;
        }
        else
        {
            nw = t;
            nh = std::floor(t + 0.5) / r;
        }
    }
    Units::FitSize(nw, nh, W, H, true);
    // A very flat or narrow result still keeps one pixel.
    nw = std::max(std::floor(nw + 0.5), 1.0);
    nh = std::max(std::floor(nh + 0.5), 1.0);
    const double cx = m_selection.rect.x + w / 2, cy = m_selection.rect.y + h / 2;
    double x = std::max(0.0, cx - nw / 2), y = std::max(0.0, cy - nh / 2);
    // Keeping the centre may push the rectangle over the edge: with W 300, centre 250 and width
    // 200, x goes from 150 to 100.
    if (x + nw >= W) x = W - nw;
    if (y + nh >= H) y = H - nh;
    x = std::floor(x + 0.5);
    y = std::floor(y + 0.5);
    SetRectSourceCoords(SourceRect(FloatRect(float(x), float(y), float(nw), float(nh)), m_selection.unit));
    RefreshSelectionRect();
}

void tcSelectionRectView::Draw(wxDC& dc, int phase, bool whiteBase)
{
    const wxRect r = GetViewRect();
    const double scale = m_window->GetContentScaleFactor();
    DashedLinePainter painter(dc, whiteBase, scale);
    DashedLinePainter handlePainter(dc, kRasterXor ? whiteBase : true, scale);
    const int lw = int(std::lround(scale));
    const int half = lw / 2;
    const int lw1 = int(std::lround(lw + 0.5));
    const int m = int((lw - 0.5) * 0.5);
    // The top and bottom lines own the corners and the sides stop short of them, because a corner
    // drawn twice in exclusive-or mode would vanish. At scale 1 the sides cover rows y + 1 to y +
    // height - 2. Adding the width to the right side's phase carries the top line's pattern round
    // the corner.
    auto outline = [&](DashedLinePainter& p, const wxRect& b, int ph, bool dashed)
    {
        p.DrawLine(b.x - half, b.y, b.x + b.width + m, b.y, ph);
        p.DrawLine(b.x + b.width - 1, b.y + lw1 / 2, b.x + b.width - 1, b.y + b.height - half - 1,
                   dashed ? ph + b.width : ph);
        p.DrawLine(b.x - half, b.y + b.height - 1, b.x + b.width + m, b.y + b.height - 1,
                   dashed ? ph + 1 : ph);
        p.DrawLine(b.x, b.y + lw1 / 2, b.x, b.y + b.height - half - 1, dashed ? ph + 2 : ph);
    };
    outline(painter, r, phase, true);
    if (m_window->IsSelectionMode() && m_dragState == kNoDrag)
    {
        for (int h = 0; h < 8; ++h)
        {
            const wxRect size = HandleSize(kHandleDx[h], kHandleDy[h], r, true);
            if (size.width == 0 || size.height == 0) continue;
            outline(handlePainter, HandleRect(kHandleDx[h], kHandleDy[h], r, size.GetSize()),
                    kRasterXor ? -1 : 0, !kRasterXor);
        }
    }
    handlePainter.Restore();
    painter.Restore();
}

void tcSelectionRectView::StartAnimation()
{
    // Zero marks that no step was made yet, so the call to Animate below need not wait out the
    // interval.
    m_lastStep = 0;
    if (!m_timer) m_timer = new wxTimer(this);
    m_timer->Start(50);
    Animate();
}

void tcSelectionRectView::StopAnimation()
{
    if (!m_timer) return;
    m_timer->Stop();
    delete m_timer;
    m_timer = nullptr;
}

void tcSelectionRectView::OnTimer(wxTimerEvent& event)
{
    (void)event;
    Animate();
}

void tcSelectionRectView::Animate()
{
    if (m_dragState != kNoDrag)
    {
        // Stopped but not deleted, since this may be running inside the timer's own event.
        if (m_timer) m_timer->Stop();
        return;
    }
    // The step is skipped without touching m_lastStep, so the next tick tries again.
    if (m_navigator->IsRendering()) return;
    const uint32_t now = NavigatorClockMs();
    // Ticks come every 50 ms, so the dashes advance on about every fifth; 245 instead of 250 lets
    // a slightly early tick count.
    if (m_lastStep != 0 && now - m_lastStep < 245) return;
    m_lastStep = now;
    // Eight steps make up one dash and gap, after which the pattern repeats.
    m_counter = (m_counter + 1) % 8;
    m_window->Refresh(false);
}
