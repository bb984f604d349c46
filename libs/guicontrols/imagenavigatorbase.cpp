/*
 * Keeps the geometry of a zoomable preview and decides when its picture is rendered again. Setters
 * and drags change a size, the zoom or the centre and normally end in UpdateView, which stops the
 * running render, clamps the centre, has thumbnail, frame and view drawn through virtual calls and
 * leaves a render pending. CheckRenderStatus, called periodically, starts that render once changes
 * have paused and moves on from tile to tile. Conversions between two spaces go through normalised
 * coordinates, in which 0 to 1 spans the image.
 */
#include "libs/guicontrols/imagenavigatorbase.h"

#include <algorithm>
#include <cmath>

namespace
{

// A coordinate in (-2, -1] stands for "leave this axis alone".
bool IsUnchanged(double v)
{
    return static_cast<int64_t>(v) == -1;
}

double ClampUnit(double v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

} // namespace

IntRect ToIntRect(const FloatRect& r)
{
    // Position and size are rounded separately, so the right edge can differ from the rounded sum:
    // x 0.5 with width 1.5 gives 1 and 2, an edge at 3, though the sum is 2.0.
    return IntRect(static_cast<int32_t>(double(r.x) + 0.5), static_cast<int32_t>(double(r.y) + 0.5),
                   static_cast<int32_t>(double(r.width) + 0.5), static_cast<int32_t>(double(r.height) + 0.5));
}

ImageNavigatorBase::ImageNavigatorBase() = default;

ImageNavigatorBase::~ImageNavigatorBase() = default;

// Every setter stops a running render before it touches anything the render works from;
// the tile index included, since a render in flight belongs to the tile it was started for.

void ImageNavigatorBase::SetNavigationSize(uint32_t width, uint32_t height)
{
    StopRender();
    m_finishedTiles = 0;
    m_navWidth = width;
    m_navHeight = height;
    UpdateView(false);
}

void ImageNavigatorBase::SetViewSize(uint32_t width, uint32_t height)
{
    // Unlike in SetNavigationSize and SetDestinationSize, a repeated size returns here, so a
    // running render survives it.
    if (width == m_viewWidth && height == m_viewHeight) return;
    StopRender();
    m_finishedTiles = 0;
    m_viewWidth = width;
    m_viewHeight = height;
    // A view without area is only recorded. IsReady is false from then on, and drawing waits for
    // the next size that is not zero.
    if (width != 0 && height != 0) UpdateView(true);
}

void ImageNavigatorBase::SetDestinationSize(uint32_t width, uint32_t height)
{
    // Compared before the sizes are overwritten. The same size still leads to a redraw and a new
    // render, only with quick false.
    const bool changed = width != m_destWidth || height != m_destHeight;
    StopRender();
    m_finishedTiles = 0;
    m_destWidth = width;
    m_destHeight = height;
    UpdateView(changed);
}

void ImageNavigatorBase::GetViewSize(uint32_t* width, uint32_t* height) const
{
    *width = m_viewWidth;
    *height = m_viewHeight;
}

void ImageNavigatorBase::GetSourceSize(uint32_t* width, uint32_t* height) const
{
    *width = m_sourceWidth;
    *height = m_sourceHeight;
}

void ImageNavigatorBase::GetDestinationSize(uint32_t* width, uint32_t* height) const
{
    *width = m_destWidth;
    *height = m_destHeight;
}

void ImageNavigatorBase::GetNavigationSize(uint32_t* width, uint32_t* height) const
{
    *width = m_navWidth;
    *height = m_navHeight;
}

void ImageNavigatorBase::SetZoom(double zoom)
{
    StopRender();
    m_finishedTiles = 0;
    // The zoom is a divisor in the view conversions and in ClampCenter, so it must stay above
    // zero; a request for 0 becomes 0.00001.
    m_zoom = std::clamp(zoom, 1e-5, 100000.0);
    UpdateView(true);
}

void ImageNavigatorBase::SetCenter(double x, double y)
{
    // Clamping comes before the comparison, so a request beyond the edge equals a centre already
    // resting there and does not restart the render.
    ClampCenter(&x, &y);
    const bool sameX = IsUnchanged(x) || x == m_centerX;
    const bool sameY = IsUnchanged(y) || y == m_centerY;
    if (sameX && sameY) return;
    StopRender();
    m_finishedTiles = 0;
    if (!IsUnchanged(x)) m_centerX = x;
    if (!IsUnchanged(y)) m_centerY = y;
    UpdateView(true);
}

FloatPoint ImageNavigatorBase::GetCenter(int32_t space) const
{
    return ConvertPoint(FloatPoint(m_centerX, m_centerY), kNormalised, space);
}

bool ImageNavigatorBase::IsReady() const
{
    return m_sourceWidth != 0 && m_sourceHeight != 0 && m_destWidth != 0 && m_destHeight != 0 &&
           m_viewWidth != 0 && m_viewHeight != 0;
}

DoublePoint ImageNavigatorBase::ToNormalised(const DoublePoint& p, int32_t space) const
{
    switch (space)
    {
    case kSourcePixels:
        return DoublePoint(p.x / m_sourceWidth, p.y / m_sourceHeight);
    case kDestinationPixels:
        return DoublePoint(p.x / m_destWidth, p.y / m_destHeight);
    case kNavigationPixels:
        return DoublePoint((p.x - m_thumbRect.x) / m_thumbRect.width,
                           (p.y - m_thumbRect.y) / m_thumbRect.height);
    case kViewPixels:
        // The view's middle pixel shows the centre. With view width 401, destination width 1000,
        // zoom 2 and centre 0.5, pixel 200 gives 0.5 and pixel 300 gives 100 / 2000 + 0.5 = 0.55.
        return DoublePoint((p.x - double(m_viewWidth / 2)) / (double(m_destWidth) * m_zoom) + m_centerX,
                           (p.y - double(m_viewHeight / 2)) / (double(m_destHeight) * m_zoom) + m_centerY);
    default:
        return p;
    }
}

DoublePoint ImageNavigatorBase::FromNormalised(const DoublePoint& p, int32_t space) const
{
    switch (space)
    {
    case kSourcePixels:
        return DoublePoint(p.x * m_sourceWidth, p.y * m_sourceHeight);
    case kDestinationPixels:
        return DoublePoint(p.x * m_destWidth, p.y * m_destHeight);
    case kNavigationPixels:
        return DoublePoint(m_thumbRect.x + p.x * m_thumbRect.width, m_thumbRect.y + p.y * m_thumbRect.height);
    case kViewPixels:
        // Exact inverse of the case in ToNormalised: both must halve the view size in whole
        // numbers, or a round trip would shift by half a pixel for odd sizes.
        return DoublePoint(double(m_viewWidth / 2) + double(m_destWidth) * (p.x - m_centerX) * m_zoom,
                           double(m_viewHeight / 2) + double(m_destHeight) * (p.y - m_centerY) * m_zoom);
    default:
        return p;
    }
}

DoublePoint ImageNavigatorBase::ConvertPoint(const DoublePoint& point, int32_t from, int32_t to) const
{
    if (from == to) return point;
    // SetCenter reads -1 as "unchanged", so a point converted too early and passed on to it moves
    // nothing.
    if (!IsReady()) return DoublePoint(-1, -1);
    return FromNormalised(ToNormalised(point, from), to);
}

FloatPoint ImageNavigatorBase::ConvertPoint(const FloatPoint& point, int32_t from, int32_t to) const
{
    return FloatPoint(ConvertPoint(DoublePoint(point.x, point.y), from, to));
}

DoubleRect ImageNavigatorBase::ConvertRect(const DoubleRect& rect, int32_t from, int32_t to) const
{
    // Both corners are converted rather than the size, because a space may have an offset as well
    // as a scale. Before the model is ready both become (-1, -1), which gives an empty rectangle
    // there.
    const DoublePoint a = ConvertPoint(DoublePoint(rect.x, rect.y), from, to);
    const DoublePoint b = ConvertPoint(DoublePoint(rect.x + rect.width, rect.y + rect.height), from, to);
    return DoubleRect(a.x, a.y, b.x - a.x, b.y - a.y);
}

FloatRect ImageNavigatorBase::ConvertRect(const FloatRect& rect, int32_t from, int32_t to) const
{
    return FloatRect(ConvertRect(DoubleRect(rect), from, to));
}

FloatRect ImageNavigatorBase::GetVisibleRect(int32_t space) const
{
    if (!IsReady()) return FloatRect(0, 0, 0, 0);
    DoubleRect r = ConvertRect(DoubleRect(0, 0, m_viewWidth, m_viewHeight), kViewPixels, kNormalised);
    // The width is left alone when x is raised to 0. This works because a clamped centre lets the
    // view pass the left edge only where it also reaches or passes the right one: x -0.2 with
    // width 1.4 becomes 0 and then 1.
    if (r.x < 0) r.x = 0;
    if (r.y < 0) r.y = 0;
    if (r.x + r.width > 1) r.width = 1 - r.x;
    if (r.y + r.height > 1) r.height = 1 - r.y;
    return FloatRect(ConvertRect(r, kNormalised, space));
}

void ImageNavigatorBase::ClampCenter(double* x, double* y) const
{
    auto clampAxis = [this](double* c, uint32_t dest, uint32_t view)
    {
        // The marker has to pass through untouched, or SetCenter could no longer tell that this
        // axis should stay.
        if (IsUnchanged(*c)) return;
        const double z = double(dest) * m_zoom;
        // The whole axis fits into the view, so there is nothing to scroll and the image is
        // centred.
        if (double(view) >= z)
        {
            *c = 0.5;
            return;
        }
        // Keeps the view's edges on the image. With 1000 scaled pixels and a view of 400 the
        // centre stays within 0.2 to 0.8; for a view of 401 the larger half, 201, lies on the
        // right and the upper limit is 0.799.
        const double half = double(view / 2);
        *c = std::max(*c, half / z);
        *c = std::min(*c, 1 - (double(view) - half) / z);
    };
    clampAxis(x, m_destWidth, m_viewWidth);
    clampAxis(y, m_destHeight, m_viewHeight);
}

void ImageNavigatorBase::PlaceThumbnail()
{
    // Recorded even when the placement comes out empty, so UpdateView does not place the thumbnail
    // again until one of these sizes changes.
    m_placedSourceWidth = m_sourceWidth;
    m_placedSourceHeight = m_sourceHeight;
    m_placedNavWidth = m_navWidth;
    m_placedNavHeight = m_navHeight;
    if (m_sourceWidth == 0 || m_sourceHeight == 0 || m_navWidth == 0 || m_navHeight == 0)
    {
        m_thumbRect = IntRect(0, 0, 0, 0);
        return;
    }
    uint32_t w = m_sourceWidth, h = m_sourceHeight;
    // A source that fits is shown at its own size: the overview never enlarges.
    if (m_sourceWidth > m_navWidth || m_sourceHeight > m_navHeight)
    {
        // Fits the width first and falls back to the height. A 4000 x 3000 source in a 200 x 100
        // window would need height 150, so it becomes 133 x 100 at (33, 0). The products are
        // formed in 64 bits because they can exceed 32.
        const uint32_t fromWidth = uint32_t(uint64_t(m_navWidth) * m_sourceHeight / m_sourceWidth);
        if (fromWidth > m_navHeight)
        {
            w = uint32_t(uint64_t(m_sourceWidth) * m_navHeight / m_sourceHeight);
            h = m_navHeight;
        }
        else
        {
            w = m_navWidth;
            h = fromWidth;
        }
    }
    m_thumbRect =
        IntRect(int32_t((m_navWidth - w) / 2), int32_t((m_navHeight - h) / 2), int32_t(w), int32_t(h));
}

void ImageNavigatorBase::UpdateView(bool quick)
{
    StopRender();
    m_finishedTiles = 0;
    if (m_bLayoutDirty || m_sourceWidth != m_placedSourceWidth || m_sourceHeight != m_placedSourceHeight ||
        m_navWidth != m_placedNavWidth || m_navHeight != m_placedNavHeight)
    {
        // Must precede the frame below, whose navigation coordinates are computed from
        // m_thumbRect.
        PlaceThumbnail();
        DrawNavigationThumbnail(m_thumbRect);
        m_bLayoutDirty = false;
    }
    if (IsReady())
    {
        // A new size or zoom may have put the old centre out of range; the visible rectangles
        // below rely on a clamped one.
        ClampCenter(&m_centerX, &m_centerY);
        DrawNavigationFrame(ToIntRect(GetVisibleRect(kNavigationPixels)));
        PrepareViewImage(GetVisibleRect(kSourcePixels), ToIntRect(GetVisibleRect(kViewPixels)), quick);
        UpdateScrollBars();
        m_bRenderPending = true;
        // Makes the next check take a fresh time stamp, so each further change restarts the delay
        // and a burst of changes leads to one render.
        m_bTimerStarted = false;
    }
    else
    {
        DrawNavigationFrame(IntRect(0, 0, 0, 0));
        PrepareViewImage(FloatRect(0, 0, 0, 0), IntRect(0, 0, 0, 0), quick);
        UpdateScrollBars();
    }
}

void ImageNavigatorBase::CancelRender()
{
    StopRender();
    m_finishedTiles = 0;
}

void ImageNavigatorBase::MarkRenderPending()
{
    if (!IsReady()) return;
    m_bRenderPending = true;
    m_bTimerStarted = false;
}

void ImageNavigatorBase::StartRender()
{
    // Cleared before BeginRender, so a request made while it runs is not lost.
    m_bTimerStarted = false;
    m_bRenderPending = false;
    BeginRender(GetVisibleRect(kSourcePixels), GetVisibleRect(kDestinationPixels),
                ToIntRect(GetVisibleRect(kViewPixels)));
    UpdateRenderIndicator();
}

void ImageNavigatorBase::CheckRenderStatus()
{
    if (!IsReady()) return;
    bool finished;
    {
        // Read and reset under one lock, so a finish signalled in between cannot be wiped out. No
        // virtual call runs while it is held.
        ZEL_LOCK_SCOPE(m_bJustFinishedLock);
        finished = m_bJustFinished;
        m_bJustFinished = false;
    }
    if (finished)
    {
        // The finished tile is shown before StopRender ends the render that produced it.
        ShowRenderedRows(-99);
        StopRender();
        if (m_finishedTiles + 1 == GetTileCount())
        {
            UpdateRenderIndicator();
            m_finishedTiles = 0;
            return;
        }
        m_finishedTiles += 1;
        m_bRenderPending = true;
        m_bTimerStarted = true;
        // With the stamp at 0 the delay normally counts as over, so the next tile starts further
        // down in this same call instead of waiting.
        m_lastChangeMs = 0;
    }
    else
    {
        TakeRenderedRows();
        if (!m_bAutoPreview) return;
        // First check since the change: the delay is counted from here.
        if (m_bRenderPending && !m_bTimerStarted)
        {
            m_lastChangeMs = GetTimeMs();
            m_bTimerStarted = true;
        }
    }
    if (!m_bRenderPending)
    {
        m_bTimerStarted = false;
        return;
    }
    if (!m_bAutoRender) return;
    // The unsigned difference survives a wrap of the clock: from 4294967000 to 704 it is 1000.
    if (uint32_t(GetTimeMs() - m_lastChangeMs) > m_renderDelayMs)
    {
        m_bTimerStarted = false;
        m_bRenderPending = false;
        StopRender();
        StartRender();
    }
}

void ImageNavigatorBase::BeginDrag(int32_t x, int32_t y, bool inView)
{
    if (!IsReady()) return;
    m_bDragging = true;
    m_bDragMoved = false;
    m_bDragRelative = true;
    m_dragStartX = x;
    m_dragStartY = y;
    // Relative drags are measured from this centre and the press position, not from the previous
    // step, so rounding does not add up.
    m_dragStartCenterX = m_centerX;
    m_dragStartCenterY = m_centerY;
    m_bDragInView = inView;
    if (inView) return;
    const IntRect f = ToIntRect(GetVisibleRect(kNavigationPixels));
    const bool inside = x >= f.x && x < f.x + f.width && y >= f.y && y < f.y + f.height;
    if (inside) return;
    // A press beside the frame moves the view there at once and drags it from there.
    m_bDragRelative = false;
    DragTo(x, y);
}

void ImageNavigatorBase::DragTo(int32_t x, int32_t y)
{
    // SetCenter draws through virtual calls; if one of them leads back here, the nested move is
    // dropped instead of running inside the first.
    if (m_bInDrag) return;
    m_bInDrag = true;
    DragStep(x, y);
    m_bInDrag = false;
}

void ImageNavigatorBase::DragStep(int32_t x, int32_t y)
{
    if (!m_bDragging) return;
    double cx, cy;
    if (!m_bDragRelative)
    {
        cx = double(x - m_thumbRect.x) / m_thumbRect.width;
        cy = double(y - m_thumbRect.y) / m_thumbRect.height;
    }
    else
    {
        // A press without movement must not restart the render. Once the drag has moved, coming
        // back to the start does count and restores the first centre.
        if (!m_bDragMoved && x == m_dragStartX && y == m_dragStartY) return;
        const double dx = x - m_dragStartX, dy = y - m_dragStartY;
        double divX, divY;
        if (m_bDragInView)
        {
            // Negative because the image follows the mouse: with 1000 destination pixels at zoom
            // 2, dragging 100 to the right moves the centre by -0.05. The navigation frame moves
            // with the mouse instead.
            divX = -double(m_destWidth) * m_zoom;
            divY = -double(m_destHeight) * m_zoom;
        }
        else
        {
            divX = m_thumbRect.width;
            divY = m_thumbRect.height;
        }
        cx = dx / divX + m_dragStartCenterX;
        cy = dy / divY + m_dragStartCenterY;
    }
    m_bDragMoved = true;
    // A target far beyond the left or top edge would land in (-2, -1], which SetCenter takes
    // for "leave this axis alone": the drag would stick instead of reaching the edge.
    SetCenter(ClampUnit(cx), ClampUnit(cy));
}

void ImageNavigatorBase::EndDrag()
{
    m_bDragging = false;
    m_bDraggingDivider = false;
}
