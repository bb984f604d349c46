// Small filters and a hand-wired graph for testing combined filters and the tile cache.
#pragma once

#include <cstring>
#include <functional>

#include "libs/gfxlib/combinedgfxfilter.h"
#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/imageaccessor.h"
#include "libs/gfxlib/tests/filtertesthost.h"

// Copies its input, reading a margin around what it writes, and counts what it is asked.
class ProbeFilter : public GfxFilter
{
public:
    static constexpr const char* kDescription = "\x01id\x02 0x7001\x01name\x02 Probe";
    static constexpr const char* kTwoInputs = "\x01id\x02 0x7002\x01name\x02 Probe2\x01input_num\x02 2";

    int32_t margin = 0;
    int starts = 0, stops = 0, rows = 0;
    IntRect startedArea;

    void GetSourceArea(IntRect& r, int) override { r.Inflate(margin, margin, margin, margin); }
    void Prepare() override
    {
        starts++;
        startedArea = area;
    }
    void Finish() override { stops++; }
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override
    {
        rows++;
        // With two inputs the row is the sum of both, so each consumer's share shows.
        ImageAccessor* a = Source(0);
        ImageAccessor* b = host->info->inputNames.Count() > 1 ? Source(1) : nullptr;
        IntRect r(x, y, width, 1);
        uint8_t** ra = a ? a->GetRows(&r, this) : nullptr;
        if (!ra) return;
        const int bpp = dest->GetPixelFormat().GetBytesPerPixel();
        uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
        std::memcpy(out, ra[0], static_cast<size_t>(width) * bpp);
        if (uint8_t** rb = b ? b->GetRows(&r, this) : nullptr)
            for (int i = 0; i < width * bpp; i++)
                out[i] = static_cast<uint8_t>(out[i] + rb[0][i]);
        dest->FlushWriteBuffer(this);
    }

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<ProbeFilter>(host, instance);
    }
};

// A graph whose edges a test supplies; they are rebuilt at every run like any graph's.
class TestGraph : public CombinedGfxFilter
{
public:
    std::function<void(TestGraph&)> wire;
    int configureCalls = 0;

    TestGraph(GfxFilterHost* h, int index)
    {
        host = h;
        instance = index;
    }
    void ConfigureGraph() override
    {
        configureCalls++;
        ClearConnections();
        if (wire) wire(*this);
    }
    template <class T> T* Add(const char* description, GfxFilterFactory factory)
    {
        return static_cast<T*>(AddSubFilter(description, factory, 1));
    }
    void Run(ImageAccessor* dest, IntRect a)
    {
        const PixelFormat f = dest->GetPixelFormat();
        Start(&a, dest->GetWidth(), dest->GetHeight(), &f);
        ProcessLines(dest);
        Stop();
    }
};

inline void FillPattern(ZelImage& image, uint32_t seed)
{
    const int bpp = image.format.GetBytesPerPixel();
    for (uint32_t y = 0; y < image.height; y++)
        for (uint32_t x = 0; x < image.width * static_cast<uint32_t>(bpp); x++)
            image.Row(y)[x] = static_cast<uint8_t>((x * 7 + y * 13 + seed * 29) & 0xFF);
}

inline bool SamePixels(ZelImage& a, ZelImage& b, IntRect r)
{
    const int bpp = a.format.GetBytesPerPixel();
    for (int32_t y = r.y; y < r.Bottom(); y++)
        if (std::memcmp(a.Row(y) + r.x * bpp, b.Row(y) + r.x * bpp, static_cast<size_t>(r.width) * bpp) != 0)
            return false;
    return true;
}
