// The navigator's images and its background render. The source sits behind a small adapter;
// the class draws the overview thumbnail and its frame, prepares a quick nearest-pixel preview
// of the visible area over a checker background, and renders the visible destination area of
// one tile at a time on a worker thread through the virtual RenderTile. The window layer
// supplies the thread, sleeping and the display of the images.
//
// Threads: everything here runs on the GUI thread except RenderThreadMain and the RenderTile it
// calls. The render thread works only from the job BeginRender hands it (tile, buffer, source
// clone, area) and writes only that buffer; rows it reports finished are copied into the tile
// image by the GUI thread at its next check.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "libs/guicontrols/imagenavigatorbase.h"
#include "zel/zelimage.h"

// An adapter over a ZelImage it does not own.
class tcNavSourceImage
{
public:
    explicit tcNavSourceImage(ZelImage* image = nullptr) : m_image(image) {}
    virtual ~tcNavSourceImage();
    virtual tcNavSourceImage* Clone();
    virtual bool IsValid();
    virtual uint32_t GetWidth();
    virtual uint32_t GetHeight();
    virtual PixelFormat GetFormat(const PixelFormat& hint);
    virtual void Blit(const IntRect& sourceRect, ZelImage& target, int x, int y, uint32_t flags);
    virtual void Stretch(const FloatRect& sourceRect, ZelImage& target, int x, int y, int width, int height,
                         uint32_t flags);
    virtual void ScaleTo(ZelImage& target, int x, int y, int width, int height, uint32_t flags);
    virtual bool Open();
    // Whether a drawing into a target of this format reads the source now: the drawings leave
    // a target untouched when they cannot.
    virtual bool CanDraw(const PixelFormat& targetFormat);

protected:
    ZelImage* m_image;
};

// The process-wide checker under transparent and uncovered areas.
void SetCheckerCellSize(double scale);
int32_t GetCheckerCellShift();
void SetCheckerGreys(uint8_t first, uint8_t second);
void GetCheckerGreys(uint8_t* first, uint8_t* second);
// Copies pixels and size of one image into another.
void CopyZelImage(const ZelImage& from, ZelImage& to);
// The greys of the light scheme (184, 240) or of the dark one (71, 15).
void UseCheckerGreys(bool dark);
void FillPreviewBackground(ZelImage& image, const IntRect& rect);
void FillPreviewBackground(ZelImage& image);
void FillPreviewBackgroundAround(ZelImage& image, const IntRect& rect);
void DrawSourceRect(tcNavSourceImage* source, const FloatRect& sourceRect, ZelImage& target,
                    const IntRect& targetRect, bool alphaFlag);

class ZelImageNavigator : public ImageNavigatorBase
{
public:
    enum RenderStatus : int32_t
    {
        kIdle = 0,
        kRendering = 1,
        kDone = 2,
    };

    ZelImageNavigator();
    ~ZelImageNavigator() override;

    // ImageNavigatorBase
    void ShowRenderedRows(int32_t rows) override;
    void DrawNavigationThumbnail(const IntRect& thumbRect) override;
    void DrawNavigationFrame(const IntRect& frameRect) override;
    void PrepareViewImage(const FloatRect& sourceRect, const IntRect& viewRect, bool quick) override;
    void BeginRender(const FloatRect& sourceRect, const FloatRect& destRect,
                     const IntRect& viewRect) override;
    void StopRender() override;
    void DeleteRenderThread(ZelThread* thread) override = 0;
    void TakeRenderedRows() override;

    virtual void OnTileLayoutChanged() {}
    virtual void ClearSource();
    virtual void ShowNavigationImage(ZelImage* image) { (void)image; }
    // -1: every tile.
    virtual void RefreshTiles(int64_t tile, bool showView) { (void)tile, (void)showView; }
    virtual void SleepMs(uint32_t ms) = 0;
    virtual ZelThread* CreateRenderThread() = 0;
    virtual bool IsRenderThreadRunning(ZelThread* thread) = 0;
    virtual void RenderImage(ZelImage* image, ZelImage* target, IntPoint* origin);
    virtual void UpdateBackgroundColours();
    virtual void LockSource() {}
    virtual void UnlockSource() {}
    // Fills the target with the destination pixels of its area, whose top-left corner is at the
    // origin; reports finished rows through ShowRenderedRows and gives up once IsRenderCancelled.
    virtual void RenderTile(tcNavSourceImage* source, ZelImage* target, IntPoint* origin)
    {
        (void)source, (void)target, (void)origin;
    }
    // True for a RenderTile that writes into its target only once GetRenderViewGate is set, so
    // that the GUI thread may still be drawing the first approximation into it when the
    // thread starts; otherwise the thread waits for that before RenderTile.
    virtual bool RenderTileWaitsForView() const { return false; }
    // Set (release) once the render view holds its first approximation; the render thread
    // writes into the view only after it reads it set (acquire).
    const std::atomic<bool>* GetRenderViewGate() const { return &m_renderViewOpen; }

    void SetTileLayout(int32_t columns, int32_t rows, int32_t layers);
    void SetSourceImage(ZelImage* image, bool reset);
    void SetSource(tcNavSourceImage* source, int32_t destWidth, int32_t destHeight, bool reset, bool quick);
    PixelFormat GetTileFormat();
    void SetRenderBufferFormat(const PixelFormat& format);
    bool IsRendering() const { return m_renderStatus.load() == kRendering; }
    int32_t GetRenderStatus() const { return m_renderStatus.load(); }
    bool IsRenderCancelled() const { return m_cancel.load() != 0; }
    // The render thread's body. A new area, or a new render buffer, has its first approximation
    // drawn by BeginRender; refill asks for it on this thread also when nothing changed.
    void RenderThreadMain(bool refill);
    void CopyRenderedRows(const IntRect& rows);

    ZelImage* GetTileImage(int64_t tile) const;
    ZelImage* GetViewImage() const { return m_viewImage.get(); }
    // The last render's view into its buffer and its position in destination pixels.
    const ZelImage* GetRenderView() const { return m_renderView.get(); }
    IntPoint GetRenderOrigin() const { return m_renderOrigin; }
    ZelImage* GetNavigationImage() const { return m_navImage.get(); }
    ZelImage* GetNavigationDisplayImage() const { return m_navDisplayImage.get(); }
    tcNavSourceImage* GetSource() const { return m_source.get(); }
    int64_t GetPreviousTileCount() const { return m_previousTileCount; }

protected:
    void EnsureTileSizes();
    // Before a tile image (-1: every one) is drawn over whole, reallocated or dropped. A tile
    // that took over its render buffer's pixels at the end of a render hands them back, so the
    // buffer holds the render again, and keeps the buffer's old pixels to be drawn over.
    void ReturnRenderPixels(int64_t tile);
    // For OnRenderThreadStart-style hooks of the window layer, on the GUI thread before the
    // render thread starts: the source the thread reads (its first approximation and the
    // RenderTile it calls) becomes this one, so it can be a copy of its own.
    void SetRenderJobSource(std::unique_ptr<tcNavSourceImage> source) { m_job.source = std::move(source); }

    std::unique_ptr<tcNavSourceImage> m_source;
    std::unique_ptr<ZelImage> m_navImage;
    std::unique_ptr<ZelImage> m_navDisplayImage;
    std::vector<std::unique_ptr<ZelImage>> m_renderBuffers;
    std::unique_ptr<ZelImage> m_renderView;
    IntPoint m_renderOrigin;
    // Both threads read it without a lock; the thread publishes its end under the lock.
    std::atomic<int32_t> m_renderStatus{kIdle};
    ZelThreadLock m_renderStatusLock{"ZelImageNavigator::m_renderStatusLock"};
    std::unique_ptr<ZelImage> m_viewImage;
    std::vector<std::unique_ptr<ZelImage>> m_tileImages;
    FloatRect m_lastRenderedArea;
    std::atomic<int32_t> m_cancel{0};

private:
    // What the render thread works from, set up on the GUI thread before it starts.
    struct RenderJob
    {
        int64_t tile = 0;
        ZelImage* buffer = nullptr;
        std::unique_ptr<tcNavSourceImage> source;
        FloatRect area;
        IntRect pixels;
        // The first approximation is in the render view already.
        bool refilled = false;
    };
    RenderJob m_job;
    std::atomic<bool> m_renderViewOpen{true};
    // Rows of the running render that are finished, and those already in the tile image.
    std::atomic<int32_t> m_rowsReady{0};
    int32_t m_rowsShown = 0;
    // This navigator is waiting for its thread in StopRender.
    bool m_bInStopRender = false;
    // Per tile: the finished render's pixels were moved into the tile image instead of being
    // copied there, and the render buffer holds the tile's old pixels meanwhile.
    std::vector<uint8_t> m_tileHoldsRender;

    // Whether the quick view holds exactly the first approximation of that area, so that a copy
    // of it is the approximation.
    bool QuickViewIsApproximation(const FloatRect& sourceRect, int32_t width, int32_t height) const;

    bool TileHoldsRender(int64_t tile) const
    {
        return tile >= 0 && size_t(tile) < m_tileHoldsRender.size() && m_tileHoldsRender[size_t(tile)] != 0;
    }
    // The whole render view is the whole tile: the finished render can move into the tile.
    bool CanMoveRenderIntoTile(const FloatRect& area, const IntRect& tileRect) const;
    // The tile keeps showing the render and its buffer gets a copy of it back.
    void RestoreRenderBuffer(int64_t tile);

    // What the last quick view drew into the whole view image: the nearest-pixel drawing of
    // this source area, from the present source, without alpha. A first approximation of the
    // same area drawn into a target of the same size and format is the same picture.
    struct QuickView
    {
        bool valid = false;
        FloatRect source;
        IntRect view;
    };
    QuickView m_quickView;
    // Draws the first approximation of the render view's area from the source.
    void DrawFirstApproximation(const FloatRect& sourceRect, int32_t width, int32_t height);
};
