// The preview navigator's model: four sizes (source, destination, view, navigation window),
// the zoom and the centre of the view, conversions between the five coordinate spaces, the
// overview thumbnail and its frame, mouse drags and the scheduling of background renders. It
// draws, renders and runs threads only through virtual operations that the rendering and
// window layers implement, so it knows nothing of windows or images.
#pragma once

#include <cstdint>

#include "zel/zelgeometry.h"
#include "zel/zelthread.h"

// Each of x, y, width and height plus one half, truncated toward zero.
IntRect ToIntRect(const FloatRect& r);

class ImageNavigatorBase
{
public:
    // Coordinate spaces of the conversions.
    enum Space : int32_t
    {
        kNormalised = 0,
        kSourcePixels = 1,
        kDestinationPixels = 2,
        kNavigationPixels = 3,
        kViewPixels = 4,
    };

    ImageNavigatorBase();
    virtual ~ImageNavigatorBase();
    ImageNavigatorBase(const ImageNavigatorBase&) = delete;
    ImageNavigatorBase& operator=(const ImageNavigatorBase&) = delete;

    // -99: every row.
    virtual void ShowRenderedRows(int32_t rows) { (void)rows; }
    virtual void DrawNavigationThumbnail(const IntRect& thumbRect) { (void)thumbRect; }
    virtual void DrawNavigationFrame(const IntRect& frameRect) { (void)frameRect; }
    virtual void PrepareViewImage(const FloatRect& sourceRect, const IntRect& viewRect, bool quick)
    {
        (void)sourceRect, (void)viewRect, (void)quick;
    }
    virtual void UpdateScrollBars() {}
    virtual void BeginRender(const FloatRect& sourceRect, const FloatRect& destRect, const IntRect& viewRect)
    {
        (void)sourceRect, (void)destRect, (void)viewRect;
    }
    virtual void StopRender() {}
    virtual void EnableAutoRender(bool on) { m_bAutoRender = on; }
    virtual uint32_t GetTimeMs() = 0;
    virtual bool IsDragging() { return false; }
    virtual void UpdateRenderIndicator() {}
    virtual void DeleteRenderThread(ZelThread* thread) { (void)thread; }
    // Called by each periodic check that finds no finished tile: the rendering layer shows the
    // rows the running render has finished so far, on the GUI thread.
    virtual void TakeRenderedRows() {}

    void SetNavigationSize(uint32_t width, uint32_t height);
    void SetViewSize(uint32_t width, uint32_t height);
    void SetDestinationSize(uint32_t width, uint32_t height);
    void GetViewSize(uint32_t* width, uint32_t* height) const;
    void GetSourceSize(uint32_t* width, uint32_t* height) const;
    void GetDestinationSize(uint32_t* width, uint32_t* height) const;
    void GetNavigationSize(uint32_t* width, uint32_t* height) const;
    double GetZoom() const { return m_zoom; }
    void SetZoom(double zoom);
    // Normalised coordinates; one whose integer part is -1 leaves its axis as it is.
    void SetCenter(double x, double y);
    FloatPoint GetCenter(int32_t space) const;
    bool IsReady() const;
    FloatRect GetVisibleRect(int32_t space) const;
    IntRect GetThumbRect() const { return m_thumbRect; }

    DoublePoint ConvertPoint(const DoublePoint& point, int32_t from, int32_t to) const;
    FloatPoint ConvertPoint(const FloatPoint& point, int32_t from, int32_t to) const;
    DoubleRect ConvertRect(const DoubleRect& rect, int32_t from, int32_t to) const;
    FloatRect ConvertRect(const FloatRect& rect, int32_t from, int32_t to) const;

    void UpdateView(bool quick);
    void CancelRender();
    void MarkRenderPending();
    void StartRender();
    void CheckRenderStatus();

    void BeginDrag(int32_t x, int32_t y, bool inView);
    void DragTo(int32_t x, int32_t y);
    void EndDrag();

    int64_t GetTileCount() const { return int64_t(m_columns) * m_rows * m_layers; }
    int64_t GetFinishedTiles() const { return m_finishedTiles; }
    bool IsRenderPending() const { return m_bRenderPending; }
    bool IsDragActive() const { return m_bDragging; }

    bool m_bAutoPreview = true;
    bool m_bAutoRender = true;
    int32_t m_layers = 1;
    bool m_bDraggingDivider = false;

protected:
    void ClampCenter(double* x, double* y) const;

    ZelThread* m_renderThread = nullptr;
    bool m_bLayoutDirty = true;
    uint32_t m_sourceWidth = 0, m_sourceHeight = 0;
    uint32_t m_destWidth = 0, m_destHeight = 0;
    uint32_t m_navWidth = 0, m_navHeight = 0;
    uint32_t m_viewWidth = 0, m_viewHeight = 0;
    IntRect m_thumbRect;
    uint32_t m_placedSourceWidth = 0, m_placedSourceHeight = 0;
    uint32_t m_placedNavWidth = 0, m_placedNavHeight = 0;
    double m_centerX = 0.5, m_centerY = 0.5;
    double m_zoom = 1.0;
    bool m_bDragging = false, m_bDragMoved = false, m_bDragRelative = false, m_bDragInView = false;
    double m_dragStartCenterX = 0, m_dragStartCenterY = 0;
    int32_t m_dragStartX = 0, m_dragStartY = 0;
    uint32_t m_lastChangeMs = 0;
    bool m_bJustFinished = false;
    ZelThreadLock m_bJustFinishedLock{"ImageNavigatorbase::m_bJustFinishedLock"};
    bool m_bRenderPending = false;
    int32_t m_columns = 1, m_rows = 1;
    int64_t m_previousTileCount = 1;
    int64_t m_finishedTiles = 0;
    bool m_bInDrag = false;
    bool m_bTimerStarted = false;
    uint32_t m_renderDelayMs = 750;

private:
    DoublePoint ToNormalised(const DoublePoint& p, int32_t space) const;
    DoublePoint FromNormalised(const DoublePoint& p, int32_t space) const;
    void PlaceThumbnail();
    void DragStep(int32_t x, int32_t y);
};
