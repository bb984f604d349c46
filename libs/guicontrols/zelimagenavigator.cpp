#include "libs/guicontrols/zelimagenavigator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "common/jobs/oxfiltercommand.h"

namespace
{

uint8_t s_greys[2] = {184, 240};
int32_t s_cellShift = 3;

const PixelFormat kFormat24(kPixelBgr24);
const PixelFormat kFormatAlpha(kPixelArgb32);

std::unique_ptr<ZelImage> NewEmpty24()
{
    return std::make_unique<ZelImage>(kFormat24);
}

// Two images that own their pixels exchange them, with their shapes.
void SwapPixels(ZelImage& a, ZelImage& b)
{
    std::swap(a.width, b.width);
    std::swap(a.height, b.height);
    std::swap(a.stride, b.stride);
    std::swap(a.data, b.data);
    std::swap(a.format, b.format);
    std::swap(a.ownedBuffer, b.ownedBuffer);
}

} // namespace

void CopyZelImage(const ZelImage& from, ZelImage& to)
{
    if (to.width != from.width || to.height != from.height || to.format != from.format)
        to.Allocate(int(from.width), int(from.height), from.format);
    if (!from.HasPixels() || !to.HasPixels()) return;
    const size_t rowBytes = (size_t(from.width) * from.format.GetBitsPerPixel() + 7) / 8;
    for (uint32_t y = 0; y < from.height; ++y)
        std::memcpy(to.Row(y), from.Row(y), rowBytes);
}

// ---------------------------------------------------------------------------------------------
// Source adapter

tcNavSourceImage::~tcNavSourceImage() = default;

tcNavSourceImage* tcNavSourceImage::Clone()
{
    return new tcNavSourceImage(m_image);
}

bool tcNavSourceImage::IsValid()
{
    return m_image && m_image->width != 0;
}

uint32_t tcNavSourceImage::GetWidth()
{
    return m_image ? m_image->width : 0;
}

uint32_t tcNavSourceImage::GetHeight()
{
    return m_image ? m_image->height : 0;
}

PixelFormat tcNavSourceImage::GetFormat(const PixelFormat& hint)
{
    (void)hint;
    return m_image ? m_image->format : PixelFormat();
}

void tcNavSourceImage::Blit(const IntRect& sourceRect, ZelImage& target, int x, int y, uint32_t flags)
{
    if (m_image) ZelImage::Blit(*m_image, sourceRect, target, x, y, flags);
}

void tcNavSourceImage::Stretch(const FloatRect& sourceRect, ZelImage& target, int x, int y, int width,
                               int height, uint32_t flags)
{
    if (m_image) ZelImage::Stretch(*m_image, sourceRect, target, x, y, width, height, flags);
}

void tcNavSourceImage::ScaleTo(ZelImage& target, int x, int y, int width, int height, uint32_t flags)
{
    if (m_image) m_image->ScaleTo(target, x, y, width, height, flags);
}

bool tcNavSourceImage::Open()
{
    return true;
}

bool tcNavSourceImage::CanDraw(const PixelFormat& targetFormat)
{
    (void)targetFormat;
    return m_image && m_image->HasPixels();
}

// ---------------------------------------------------------------------------------------------
// Checker background

void SetCheckerCellSize(double scale)
{
    const float rounded = float(int32_t(scale + 0.5));
    s_cellShift = int32_t(std::log(rounded * 8.0f - 1.0f) / 0.6931472f) + 1;
}

int32_t GetCheckerCellShift()
{
    return s_cellShift;
}

void SetCheckerGreys(uint8_t first, uint8_t second)
{
    s_greys[0] = first;
    s_greys[1] = second;
}

void GetCheckerGreys(uint8_t* first, uint8_t* second)
{
    *first = s_greys[0];
    *second = s_greys[1];
}

void UseCheckerGreys(bool dark)
{
    if (dark)
        SetCheckerGreys(71, 15);
    else
        SetCheckerGreys(184, 240);
}

void FillPreviewBackground(ZelImage& image, const IntRect& rect)
{
    if (!image.HasPixels()) return;
    const int bytes = image.format.GetBitsPerPixel() / 8;
    if (image.format.GetBitsPerPixel() % 8 != 0 || (bytes != 3 && bytes != 4)) return;
    const int64_t x0 = std::max<int64_t>(rect.x, 0), y0 = std::max<int64_t>(rect.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(rect.x) + rect.width, image.width);
    const int64_t y1 = std::min<int64_t>(int64_t(rect.y) + rect.height, image.height);
    if (x0 >= x1 || y0 >= y1) return;
    const int32_t shift = s_cellShift;
    const int64_t bit = int64_t(1) << shift;
    for (int64_t y = y0; y < y1; ++y)
    {
        uint8_t* row = image.Row(y);
        // The darkening runs to 48 levels down the image; a dark grey stops at black.
        const int64_t m = y * 48 / image.height;
        for (int64_t x = x0; x < x1; ++x)
        {
            const uint8_t g = s_greys[((x & bit) ^ (y & bit)) >> shift];
            uint8_t* p = row + x * bytes;
            if (bytes == 4)
            {
                const uint32_t level = uint32_t(std::max<int64_t>(int64_t(g) - m, 0));
                const uint32_t v = level * 0x010101u;
                std::memcpy(p, &v, 4);
            }
            else
            {
                p[0] = p[1] = p[2] = g;
            }
        }
    }
}

void FillPreviewBackground(ZelImage& image)
{
    FillPreviewBackground(image, IntRect(0, 0, int32_t(image.width), int32_t(image.height)));
}

void FillPreviewBackgroundAround(ZelImage& image, const IntRect& rect)
{
    const int32_t w = int32_t(image.width), h = int32_t(image.height);
    const int32_t right = rect.x + rect.width, bottom = rect.y + rect.height;
    FillPreviewBackground(image, IntRect(0, 0, w, rect.y));
    FillPreviewBackground(image, IntRect(0, rect.y, rect.x, rect.height));
    FillPreviewBackground(image, IntRect(right, rect.y, w - right, rect.height));
    FillPreviewBackground(image, IntRect(0, bottom, w, h - bottom));
}

void DrawSourceRect(tcNavSourceImage* source, const FloatRect& sourceRect, ZelImage& target,
                    const IntRect& targetRect, bool alphaFlag)
{
    if (!source) return;
    const uint32_t flags =
        alphaFlag && source->GetFormat(target.format).HasAlpha() ? uint32_t(DrawUseSourceAlpha) : 0u;
    const double rx = std::round(double(sourceRect.x)), ry = std::round(double(sourceRect.y));
    if (std::fabs(double(sourceRect.width) - targetRect.width) < 1e-6 &&
        std::fabs(double(sourceRect.height) - targetRect.height) < 1e-6 &&
        std::fabs(sourceRect.x - rx) < 1e-6 && std::fabs(sourceRect.y - ry) < 1e-6)
    {
        source->Blit(IntRect(int32_t(rx), int32_t(ry), targetRect.width, targetRect.height), target,
                     targetRect.x, targetRect.y, flags);
        return;
    }
    source->Stretch(sourceRect, target, targetRect.x, targetRect.y, targetRect.width, targetRect.height,
                    flags);
}

// ---------------------------------------------------------------------------------------------
// The navigator

ZelImageNavigator::ZelImageNavigator()
    : m_navImage(NewEmpty24()), m_navDisplayImage(NewEmpty24()), m_renderView(std::make_unique<ZelImage>()),
      m_viewImage(NewEmpty24())
{
    // The layout's own UpdateView waits for a size; nothing is drawn yet.
    m_finishedTiles = 0;
    m_previousTileCount = GetTileCount();
    m_tileImages.push_back(NewEmpty24());
    SetRenderBufferFormat(kFormat24);
}

// The render thread must be gone by now: the window layer's destructor cancels the render
// while its thread operations still exist.
ZelImageNavigator::~ZelImageNavigator() = default;

ZelImage* ZelImageNavigator::GetTileImage(int64_t tile) const
{
    return tile >= 0 && size_t(tile) < m_tileImages.size() ? m_tileImages[size_t(tile)].get() : nullptr;
}

void ZelImageNavigator::ClearSource()
{
    tcNavSourceImage empty;
    SetSource(&empty, 0, 0, true, true);
}

void ZelImageNavigator::RenderImage(ZelImage* image, ZelImage* target, IntPoint* origin)
{
    tcNavSourceImage adapter(image);
    RenderTile(&adapter, target, origin);
}

void ZelImageNavigator::UpdateBackgroundColours()
{
    UseCheckerGreys(false);
}

PixelFormat ZelImageNavigator::GetTileFormat()
{
    if (!m_source) return kFormat24;
    const PixelFormat hint = m_renderBuffers.empty() ? kFormat24 : m_renderBuffers[0]->format;
    const PixelFormat f = m_source->GetFormat(hint);
    return f.HasAlpha() ? kFormatAlpha : f;
}

void ZelImageNavigator::SetRenderBufferFormat(const PixelFormat& format)
{
    const PixelFormat wanted = format.HasAlpha() ? format : kFormat24;
    if (int64_t(m_renderBuffers.size()) == GetTileCount() && !m_renderBuffers.empty() &&
        m_renderBuffers[0]->format == wanted)
        return;
    // A tile holding a render's pixels keeps them: they are what it shows, and the buffer
    // they stood for goes.
    m_tileHoldsRender.clear();
    m_renderBuffers.clear();
    for (int64_t i = 0; i < GetTileCount(); ++i)
        m_renderBuffers.push_back(std::make_unique<ZelImage>(wanted));
}

void ZelImageNavigator::ReturnRenderPixels(int64_t tile)
{
    for (size_t i = 0; i < m_tileHoldsRender.size(); ++i)
    {
        if ((tile >= 0 && int64_t(i) != tile) || !m_tileHoldsRender[i]) continue;
        m_tileHoldsRender[i] = 0;
        if (i < m_tileImages.size() && i < m_renderBuffers.size())
            SwapPixels(*m_tileImages[i], *m_renderBuffers[i]);
    }
}

void ZelImageNavigator::RestoreRenderBuffer(int64_t tile)
{
    if (!TileHoldsRender(tile)) return;
    m_tileHoldsRender[size_t(tile)] = 0;
    if (size_t(tile) >= m_tileImages.size() || size_t(tile) >= m_renderBuffers.size()) return;
    // Same shape and format: the two were exchanged whole, so nothing is reallocated.
    CopyZelImage(*m_tileImages[size_t(tile)], *m_renderBuffers[size_t(tile)]);
}

bool ZelImageNavigator::CanMoveRenderIntoTile(const FloatRect& area, const IntRect& tileRect) const
{
    const int64_t k = m_job.tile;
    if (k < 0 || size_t(k) >= m_tileImages.size() || size_t(k) >= m_renderBuffers.size()) return false;
    const ZelImage& tile = *m_tileImages[size_t(k)];
    const ZelImage& buffer = *m_renderBuffers[size_t(k)];
    const ZelImage& view = *m_renderView;
    // The copy it stands for is a plain blit of the whole view onto the whole tile: one
    // format without alpha, whole pixels from (0, 0), every row of both images.
    if (!tile.ownedBuffer || !buffer.ownedBuffer || !tile.HasPixels() || !view.HasPixels()) return false;
    if (tile.format != buffer.format || tile.format != kFormat24 || buffer.format.HasAlpha()) return false;
    if (view.data != buffer.data || view.width != buffer.width || view.height != buffer.height ||
        view.stride != buffer.stride || tile.width != buffer.width || tile.height != buffer.height ||
        tile.stride != buffer.stride)
        return false;
    if (tileRect.x != 0 || tileRect.y != 0 || int64_t(tileRect.width) != int64_t(tile.width) ||
        int64_t(tileRect.height) != int64_t(tile.height))
        return false;
    return std::fabs(double(area.width) - tileRect.width) < 1e-6 &&
           std::fabs(double(area.height) - tileRect.height) < 1e-6 && std::fabs(double(area.x)) < 1e-6 &&
           std::fabs(double(area.y)) < 1e-6;
}

void ZelImageNavigator::SetTileLayout(int32_t columns, int32_t rows, int32_t layers)
{
    StopRender();
    m_finishedTiles = 0;
    m_previousTileCount = GetTileCount();
    m_columns = columns;
    m_rows = rows;
    m_layers = layers;
    ReturnRenderPixels(-1);
    m_tileHoldsRender.clear();
    m_tileImages.clear();
    for (int64_t i = 0; i < GetTileCount(); ++i)
        m_tileImages.push_back(NewEmpty24());
    SetRenderBufferFormat(m_renderBuffers.empty() ? kFormat24 : m_renderBuffers[0]->format);
    OnTileLayoutChanged();
    // The new tile images are empty: without this a layout of the same window size would show
    // blank tiles until the next change.
    UpdateView(true);
}

void ZelImageNavigator::SetSourceImage(ZelImage* image, bool reset)
{
    StopRender();
    m_finishedTiles = 0;
    m_source.reset(image ? new tcNavSourceImage(image) : nullptr);
    m_quickView.valid = false;
    LockSource();
    m_bLayoutDirty = true;
    m_lastRenderedArea.width = 0;
    StopRender();
    m_sourceWidth = image ? image->width : 0;
    m_sourceHeight = image ? image->height : 0;
    // The zoom and centre go back before the view is drawn, so that the first picture of the
    // new source is already at the reset zoom.
    if (reset)
    {
        m_zoom = 1.0;
        m_centerX = m_centerY = 0.5;
    }
    UpdateView(false);
    UnlockSource();
}

void ZelImageNavigator::SetSource(tcNavSourceImage* source, int32_t destWidth, int32_t destHeight, bool reset,
                                  bool quick)
{
    StopRender();
    m_finishedTiles = 0;
    if (!source) return;
    if (destWidth == -1) destWidth = int32_t(source->GetWidth());
    if (destHeight == -1) destHeight = int32_t(source->GetHeight());
    m_destWidth = uint32_t(destWidth);
    m_destHeight = uint32_t(destHeight);
    m_bLayoutDirty = true;
    m_source.reset(source->Clone());
    m_quickView.valid = false;
    LockSource();
    m_lastRenderedArea.width = 0;
    if (m_source->IsValid())
    {
        if (!m_source->Open())
        {
            UnlockSource();
            SetSourceImage(nullptr, true);
            return;
        }
        m_sourceWidth = m_source->GetWidth();
        m_sourceHeight = m_source->GetHeight();
    }
    else
    {
        m_sourceWidth = m_destWidth;
        m_sourceHeight = m_destHeight;
    }
    if (reset)
    {
        m_zoom = 1.0;
        SetCenter(0.5, 0.5);
    }
    UpdateView(quick);
    UnlockSource();
}

void ZelImageNavigator::DrawNavigationThumbnail(const IntRect& thumb)
{
    m_navImage->Allocate(int(m_navWidth), int(m_navHeight), kFormat24);
    m_navDisplayImage->Allocate(int(m_navWidth), int(m_navHeight), kFormat24);
    FillPreviewBackground(*m_navImage);
    LockSource();
    if (m_navWidth != 0 && m_navHeight != 0 && thumb.width > 0 && thumb.height > 0 && m_source &&
        m_source->IsValid() && m_source->GetWidth() != 0 && m_source->GetHeight() != 0)
    {
        const uint32_t sw = m_source->GetWidth(), sh = m_source->GetHeight();
        if (uint32_t(thumb.width) == sw && uint32_t(thumb.height) == sh)
            m_source->Blit(IntRect(0, 0, int32_t(sw), int32_t(sh)), *m_navImage, thumb.x, thumb.y,
                           DrawUseSourceAlpha);
        else
            m_source->ScaleTo(*m_navImage, thumb.x, thumb.y, thumb.width, thumb.height, DrawUseSourceAlpha);
    }
    UnlockSource();
}

void ZelImageNavigator::DrawNavigationFrame(const IntRect& frame)
{
    if (!m_source || !m_source->IsValid())
    {
        ShowNavigationImage(m_navImage.get());
        return;
    }
    CopyZelImage(*m_navImage, *m_navDisplayImage);
    const int32_t w = std::max(frame.width, 5), h = std::max(frame.height, 5);
    m_navDisplayImage->FillRect(frame.x - 1, frame.y - 1, w + 2, h + 2, 0xFF000000u, 0);
    m_navDisplayImage->FillRect(frame.x, frame.y, w, h, 0xFFFFFFFFu, 0);
    ShowNavigationImage(m_navDisplayImage.get());
}

void ZelImageNavigator::EnsureTileSizes()
{
    if (!m_tileImages.empty() && m_tileImages[0]->width == m_viewWidth &&
        m_tileImages[0]->height == m_viewHeight)
        return;
    m_viewImage->Allocate(int(m_viewWidth), int(m_viewHeight), kFormat24);
    m_quickView.valid = false;
    ReturnRenderPixels(-1);
    for (auto& tile : m_tileImages)
        tile->Allocate(int(m_viewWidth), int(m_viewHeight), kFormat24);
    m_lastRenderedArea = FloatRect(0, 0, 0, 0);
}

void ZelImageNavigator::PrepareViewImage(const FloatRect& sourceRect, const IntRect& viewRect, bool quick)
{
    EnsureTileSizes();
    LockSource();
    UpdateBackgroundColours();
    m_quickView.valid = false;
    if (viewRect.width > 0 && viewRect.height > 0 && m_source && m_source->IsValid())
    {
        const bool alpha = GetTileFormat().HasAlpha();
        if (alpha)
            FillPreviewBackground(*m_viewImage);
        else
            FillPreviewBackgroundAround(*m_viewImage, viewRect);
        if (quick)
        {
            const bool drawn = m_source->CanDraw(m_viewImage->format);
            DrawSourceRect(m_source.get(), sourceRect, *m_viewImage, viewRect, true);
            if (drawn && !alpha && !m_source->GetFormat(m_viewImage->format).HasAlpha())
                m_quickView = QuickView{true, sourceRect, viewRect};
        }
    }
    else
    {
        FillPreviewBackground(*m_viewImage);
    }
    UnlockSource();
    if (m_viewImage->HasPixels())
    {
        ReturnRenderPixels(-1);
        for (auto& tile : m_tileImages)
            CopyZelImage(*m_viewImage, *tile);
    }
    RefreshTiles(-1, !IsDragging());
}

void ZelImageNavigator::BeginRender(const FloatRect& sourceRect, const FloatRect& destRect,
                                    const IntRect& viewRect)
{
    (void)sourceRect, (void)destRect, (void)viewRect;
    if (!IsReady()) return;
    StopRender();
    if (m_finishedTiles < 0 || m_finishedTiles >= int64_t(m_renderBuffers.size())) return;

    // Everything the thread needs is settled here, on the GUI thread: the images it touches
    // are sized and the area fixed before it starts.
    EnsureTileSizes();
    bool refill = false;
    const FloatRect d = GetVisibleRect(kDestinationPixels);
    if (!(d == m_lastRenderedArea)) refill = true;
    m_lastRenderedArea = d;
    int64_t x0 = int64_t(std::floor(d.x)), y0 = int64_t(std::floor(d.y));
    int64_t x1 = int64_t(std::ceil(double(d.x) + d.width)), y1 = int64_t(std::ceil(double(d.y) + d.height));
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, m_destWidth);
    y1 = std::min<int64_t>(y1, m_destHeight);
    const int32_t w = int32_t(std::max<int64_t>(x1 - x0, 0)), h = int32_t(std::max<int64_t>(y1 - y0, 0));

    // A render of the same area starts from what the buffer held after the last one.
    RestoreRenderBuffer(m_finishedTiles);
    ZelImage* buffer = m_renderBuffers[size_t(m_finishedTiles)].get();
    if (int64_t(buffer->width) < w || int64_t(buffer->height) < h ||
        int64_t(buffer->width) > int64_t(w) * 8 || int64_t(buffer->height) > int64_t(h) * 8)
    {
        buffer->Allocate(w, h, buffer->format);
        refill = true;
    }
    if (int64_t(m_renderView->width) != w || int64_t(m_renderView->height) != h) refill = true;
    m_renderView->AttachSubImage(*buffer, 0, 0, w, h);
    m_renderOrigin = IntPoint(int32_t(x0), int32_t(y0));

    m_job.tile = m_finishedTiles;
    m_job.buffer = buffer;
    m_job.source.reset(m_source ? m_source->Clone() : nullptr);
    m_job.area = d;
    m_job.pixels = IntRect(int32_t(x0), int32_t(y0), w, h);
    // The first approximation of a new area is drawn here: the quick view has just read the
    // same source rows on this thread, whose line cache still holds them, while a new render
    // thread would read and convert every one of them again before the method could start.
    m_job.refilled = false;
    bool copyWhileStarting = false;
    if (refill && m_source && w > 0 && h > 0)
    {
        const FloatRect src = ConvertRect(FloatRect(float(x0), float(y0), float(w), float(h)),
                                          kDestinationPixels, kSourcePixels);
        copyWhileStarting = QuickViewIsApproximation(src, w, h);
        if (!copyWhileStarting) DrawFirstApproximation(src, w, h);
        m_job.refilled = true;
    }
    m_rowsReady.store(0);
    m_rowsShown = 0;

    m_cancel.exchange(0);
    m_renderStatus.store(kRendering);
    // The copy of the quick view goes on while the thread sets its job up (a method starts its
    // workers before any row is ready): the thread writes into the render view only once the
    // gate is open. Drawing from the source instead would need the source lock, which the
    // thread holds, so that happens before it starts.
    m_renderViewOpen.store(!copyWhileStarting, std::memory_order_relaxed);
    m_renderThread = CreateRenderThread();
    if (copyWhileStarting)
    {
        // Where the new thread is woken on this processor, it would wait for the copy to end;
        // letting it run first gets its job going, and the copy follows while it waits.
        std::this_thread::yield();
        CopyZelImage(*m_viewImage, *m_renderView); // same size and format: the view stays where it is
        m_renderViewOpen.store(true, std::memory_order_release);
    }
}

bool ZelImageNavigator::QuickViewIsApproximation(const FloatRect& sourceRect, int32_t width,
                                                 int32_t height) const
{
    const ZelImage& target = *m_renderView;
    const ZelImage& view = *m_viewImage;
    // The quick view drew the same source area the same way (nearest pixels, no alpha to
    // blend, one format) into an image of this size at its origin: its pixels are the ones
    // the approximation would have, and copying them is cheaper than sampling the source again.
    return m_quickView.valid && m_source && m_quickView.source == sourceRect &&
           m_quickView.view == IntRect(0, 0, width, height) && int64_t(view.width) == width &&
           int64_t(view.height) == height && int64_t(target.width) == width &&
           int64_t(target.height) == height && view.format == target.format && !target.format.HasAlpha() &&
           view.HasPixels() && target.HasPixels() && !m_source->GetFormat(target.format).HasAlpha() &&
           m_source->CanDraw(target.format);
}

void ZelImageNavigator::DrawFirstApproximation(const FloatRect& sourceRect, int32_t width, int32_t height)
{
    ZelImage& target = *m_renderView;
    LockSource();
    DrawSourceRect(m_source.get(), sourceRect, target, IntRect(0, 0, width, height), false);
    UnlockSource();
}

void ZelImageNavigator::RenderThreadMain(bool refill)
{
    LockSource();
    const IntRect& px = m_job.pixels;
    if (refill && !m_job.refilled && m_job.source && px.width > 0 && px.height > 0)
    {
        // A first approximation, so the tile shows something sensible while rows arrive.
        const FloatRect src =
            ConvertRect(FloatRect(float(px.x), float(px.y), float(px.width), float(px.height)),
                        kDestinationPixels, kSourcePixels);
        DrawSourceRect(m_job.source.get(), src, *m_renderView, IntRect(0, 0, px.width, px.height), false);
    }
    IntPoint origin = m_renderOrigin;
    if (!RenderTileWaitsForView())
        while (!m_renderViewOpen.load(std::memory_order_acquire))
            std::this_thread::yield();
    RenderTile(m_job.source.get(), m_renderView.get(), &origin);
    UnlockSource();
    ZEL_LOCK_SCOPE(m_renderStatusLock);
    const bool cancelled = m_cancel.load() != 0;
    m_renderStatus.store(cancelled ? kIdle : kDone);
    if (!cancelled)
    {
        ZEL_LOCK_SCOPE(m_bJustFinishedLock);
        m_bJustFinished = true;
    }
}

void ZelImageNavigator::ShowRenderedRows(int32_t rows)
{
    if (!ZelThread::IsMainThread())
    {
        // The render thread only says how far it is; the GUI thread copies the rows.
        if (rows >= 0) m_rowsReady.store(rows, std::memory_order_release);
        SleepMs(0);
        return;
    }
    CopyRenderedRows(IntRect(0, 0, int32_t(m_renderView->width), rows));
    if (rows >= 0) m_rowsShown = std::max(m_rowsShown, rows);
}

void ZelImageNavigator::TakeRenderedRows()
{
    if (m_renderStatus.load() != kRendering || !m_renderThread) return;
    const int32_t ready =
        std::min(m_rowsReady.load(std::memory_order_acquire), int32_t(m_renderView->height));
    if (ready <= m_rowsShown) return;
    CopyRenderedRows(IntRect(0, m_rowsShown, int32_t(m_renderView->width), ready - m_rowsShown));
    m_rowsShown = ready;
}

void ZelImageNavigator::CopyRenderedRows(const IntRect& rows)
{
    if (m_cancel.load() == 0 && rows.width > 0 && (rows.height > 0 || rows.height == -99))
    {
        ZelImage* tile = GetTileImage(m_job.tile);
        // Rows copied again (only a second takeover does that) start from the buffer's own
        // pixels as well.
        RestoreRenderBuffer(m_job.tile);
        if (tile && tile->HasPixels())
        {
            FloatRect v = m_job.area;
            if (rows.height != -99)
                v.Intersect(FloatRect(float(m_renderOrigin.x + rows.x), float(m_renderOrigin.y + rows.y),
                                      float(rows.width), float(rows.height)));
            const IntRect t = ToIntRect(ConvertRect(v, kDestinationPixels, kViewPixels));
            v.x -= float(m_renderOrigin.x);
            v.y -= float(m_renderOrigin.y);
            if (v.width > 0 && v.height > 0 && t.width > 0 && t.height > 0)
            {
                const bool alpha = GetTileFormat().HasAlpha();
                if (rows.height == -99 && !alpha && CanMoveRenderIntoTile(v, t))
                {
                    // The finished render moves into the tile instead of being copied: the
                    // tile shows the same pixels, and the buffer gets them back before
                    // anything else reads it or draws over the tile.
                    SwapPixels(*tile, *m_renderBuffers[size_t(m_job.tile)]);
                    if (m_tileHoldsRender.size() < m_tileImages.size())
                        m_tileHoldsRender.resize(m_tileImages.size(), 0);
                    m_tileHoldsRender[size_t(m_job.tile)] = 1;
                }
                else
                {
                    if (alpha) FillPreviewBackground(*tile, t);
                    tcNavSourceImage rendered(m_renderView.get());
                    DrawSourceRect(&rendered, v, *tile, t, true);
                }
                RefreshTiles(m_job.tile, false);
            }
        }
    }
    SleepMs(0);
}

void ZelImageNavigator::StopRender()
{
    m_bRenderPending = false;
    if (!m_renderThread || m_bInStopRender) return;
    m_bInStopRender = true;
    SetNavigatorStopping(true);
    ZelThread* thread = m_renderThread;
    // The thread itself is asked to stop too, so that a job of it waiting on the GUI thread
    // (which is busy here) gives up instead of waiting for ever.
    thread->Stop(false);
    m_cancel.fetch_add(1);
    for (;;)
    {
        m_cancel.fetch_add(1);
        int32_t done = kDone;
        m_renderStatus.compare_exchange_strong(done, kIdle);
        if (m_renderStatus.load() == kIdle) break;
        // A thread asked to stop before it got going never runs its body, so nobody else
        // will end the status.
        if (thread->WasStarted() && !IsRenderThreadRunning(thread))
        {
            m_renderStatus.store(kIdle);
            break;
        }
        SleepMs(50);
    }
    while (IsRenderThreadRunning(thread))
        SleepMs(50);
    m_renderThread = nullptr;
    DeleteRenderThread(thread);
    {
        // A result published after the last check above is stale now.
        ZEL_LOCK_SCOPE(m_bJustFinishedLock);
        m_bJustFinished = false;
    }
    m_job.source.reset();
    SetNavigatorStopping(false);
    m_bInStopRender = false;
}
