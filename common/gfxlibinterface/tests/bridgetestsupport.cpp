/*
 * Supplies what the bridge tests run and compare against: a method that drives the engine through
 * oxFilterManager, filters that block or cannot be made, a generated picture, and plain engine
 * runs with no job around them. EngineMethod notes in its record what the manager gave it, for the
 * test to read afterwards. RunDirect and RunDirectArea use DirectHost and DirectManager, which
 * never cancel and drop progress, and CountDifferingRows compares two images row by row.
 */
#include "common/gfxlibinterface/tests/bridgetestsupport.h"

#include <cmath>
#include <cstring>

#include "common/gfxlibinterface/filterhost.h"
#include "common/gfxlibinterface/oxfiltermanager.h"
#include "libs/gfxlib/filterparams.h"
#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/imageaccessor.h"
#include "libs/gfxlib/multithreadgfxfilterhost.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelthread.h"

namespace bridgetest
{

void EngineMethod::ProcessGfx(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                              const IntRect& destRect, int32_t startRow, int32_t destHeight)
{
    oxFilterManager* manager = GetManager();
    record->calls.fetch_add(1);
    record->startRow = startRow;
    record->destHeight = destHeight;
    record->collectBytes = manager->collectBytes;
    record->rowProgress = manager->rowProgress;
    FilterHost host(manager, source);
    // This comes first because it gives the host the params that the next steps fill; extraParams
    // comes last so that a test can override an area parameter.
    SetHostFilterDescription(&host, index);
    GfxScalerFilter::SetAreaParamsFromRects(
        host.params, DoubleRect(sourceRect.x, sourceRect.y, sourceRect.width, sourceRect.height), destRect);
    if (extraParams) extraParams(host.params);
    // The parameters map the source onto the whole of destRect while the run covers only the rows
    // still to do: resuming at 37 of 100 gives an area of 63 rows, which must equal those rows of
    // a full run.
    manager->Run(index, dest, IntRect(0, startRow, dest->GetWidth(), destHeight - startRow));
    record->saving = host.IsSaving();
    record->ran = true;
}

ScopedTestFilter::ScopedTestFilter(GfxFilterFactory factory, const char* description)
{
    RegisterGfxFilter(factory, description);
    // The new filter is taken to be last in the list, so no other filter may be registered between
    // the two calls.
    index = GetRegisteredGfxFilterCount() - 1;
}

std::atomic<int32_t> GateFilterControl::gateRow{1 << 30};

namespace
{
class GateFilter : public GfxFilter
{
public:
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override
    {
        // The gate row is read once for each line, so a line already waiting is released only by
        // an abort, not by moving the gate. It then returns without asking for a buffer and writes
        // nothing.
        if (y >= GateFilterControl::gateRow.load())
        {
            while (!host->IsAborted())
                ZelThread::Sleep(1);
            return;
        }
        uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
        if (!out) return;
        const PixelFormat f = dest->GetPixelFormat();
        const int channels = f.GetChannelCount();
        const int bits = f.GetBitsPerChannel();
        for (int32_t i = 0; i < width; ++i)
            for (int c = 0; c < channels; ++c)
            {
                const uint8_t v = GateValue(x + i, y, c);
                if (bits == 16)
                {
                    // Times 257 puts the same byte in both halves, 0x5A becoming 0x5A5A, so a test
                    // may look at either byte whatever the byte order.
                    const uint16_t w = uint16_t(v * 257);
                    std::memcpy(out + (size_t(i) * channels + c) * 2, &w, 2);
                }
                else
                    out[size_t(i) * channels + c] = v;
            }
        dest->FlushWriteBuffer(this);
    }
};
} // namespace

GfxFilter* CreateGateFilter(GfxFilterHost* host, int instance)
{
    return CreateGfxFilter<GateFilter>(host, instance);
}

// The space after \x02 also ends the escape, which would otherwise take in the 0 of 0xD1F0 as
// another hex digit.
const char* const kGateDescription = "\x01id\x02 0xD1F0\x01name\x02 Gate test";

GfxFilter* CreateNothing(GfxFilterHost*, int)
{
    return nullptr;
}

const char* const kMissingDescription = "\x01id\x02 0xD1F1\x01name\x02 Missing test";

std::unique_ptr<ZelImage> MakePhoto(int width, int height, const PixelFormat& format)
{
    auto image = std::make_unique<ZelImage>(width, height, format);
    const int channels = format.GetChannelCount();
    uint32_t noise = 2463534242u;
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = image->Row(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
            {
                // Xorshift from a fixed non-zero seed, so each call repeats the same noise; a
                // state of 0 would stay 0.
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const double smooth = 128 + 90 * std::sin(x * 0.031 + c) * std::cos(y * 0.023 - c * 0.5);
                const double edge = ((x / 37 + y / 29) % 2) ? 25 : -25;
                // The sum stays between 128 - 90 - 25 - 8 = 5 and 128 + 90 + 25 + 8 = 251.
                const int v = int(smooth + edge + int(noise % 17) - 8);
                row[size_t(x) * channels + c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
    }
    return image;
}

namespace
{
class DirectHost : public MultiThreadGfxFilterHost
{
public:
    ImageAccessor* source;
    DirectHost(MultiThreadGfxFilterManager* m, ImageAccessor* s) : MultiThreadGfxFilterHost(m), source(s) {}
    ImageAccessor* GetSourceAccessor(int, int) override { return source; }
};

class DirectManager : public MultiThreadGfxFilterManager
{
public:
    MultiThreadGfxFilterHost* host = nullptr;
    MultiThreadGfxFilterHost* GetHost() override { return host; }
    GfxFilter* CreateFilter(MultiThreadGfxFilterHost* h, int index, int instance) override
    {
        return CreateRegisteredGfxFilter(h, index, instance);
    }
    FilterInfo* GetFilterInfo(int index) override { return GetRegisteredGfxFilterInfo(index); }
    void DestroyFilter(int, GfxFilter* filter) override { DestroyRegisteredGfxFilter(filter); }
    bool IsCancelled() override { return false; }
    void SetProgress(int, double) override {}
};
} // namespace

std::unique_ptr<ZelImage> RunDirect(int32_t index, ZelImage& source, const FloatRect& sourceRect, int destWidth,
                                    int destHeight, const PixelFormat& destFormat,
                                    const std::function<void(FilterParams*)>& extraParams)
{
    GfxFilterRegistry hold;
    auto out = std::make_unique<ZelImage>(destWidth, destHeight, destFormat);
    ZelImageAccessor in(&source, kAccessRead);
    ZelImageAccessor dest(out.get(), kAccessWrite);
    DirectManager manager;
    DirectHost host(&manager, &in);
    // The host's constructor needs the manager, so the manager can learn of its host only here,
    // ahead of Run.
    manager.host = &host;
    host.SetDescription(GetRegisteredGfxFilterDescription(index));
    GfxScalerFilter::SetAreaParamsFromRects(
        host.params, DoubleRect(sourceRect.x, sourceRect.y, sourceRect.width, sourceRect.height),
        IntRect(0, 0, destWidth, destHeight));
    if (extraParams) extraParams(host.params);
    const IntRect area(0, 0, destWidth, destHeight);
    if (!manager.Run(index, &dest, &area, true)) return nullptr;
    return out;
}

// Unlike RunDirect this sets no area parameters, so setParams has to supply those the filter
// needs; it must not be empty, as it is called without a test. Pixels outside area are not asked
// for.
std::unique_ptr<ZelImage> RunDirectArea(int32_t index, ZelImage& source, int destWidth, int destHeight,
                                        const IntRect& area, const PixelFormat& destFormat,
                                        const std::function<void(FilterParams*)>& setParams)
{
    GfxFilterRegistry hold;
    auto out = std::make_unique<ZelImage>(destWidth, destHeight, destFormat);
    ZelImageAccessor in(&source, kAccessRead);
    ZelImageAccessor dest(out.get(), kAccessWrite);
    DirectManager manager;
    DirectHost host(&manager, &in);
    manager.host = &host;
    host.SetDescription(GetRegisteredGfxFilterDescription(index));
    setParams(host.params);
    if (!manager.Run(index, &dest, &area, true)) return nullptr;
    return out;
}

int CountDifferingRows(const ZelImage& a, const ZelImage& b)
{
    // The -1 keeps images that cannot be compared from passing as equal, which is 0.
    if (a.width != b.width || a.height != b.height || a.format.GetBytesPerPixel() != b.format.GetBytesPerPixel())
        return -1;
    // Only pixel bytes are compared, since padding up to the stride may differ.
    const size_t bytes = size_t(a.width) * size_t(a.format.GetBytesPerPixel());
    int differing = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        differing += std::memcmp(a.Row(y), b.Row(y), bytes) != 0;
    return differing;
}

} // namespace bridgetest
