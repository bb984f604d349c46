// What the engine benchmarks share: a manager that runs one filter of the engine on its own
// threads over one source image, never cancelled and reporting no progress, and the
// 3000 x 2000 16-bit photograph the enlargement benchmarks time.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "libs/gfxlib/gfxfilter.h"
#include "libs/gfxlib/multithreadgfxfilterhost.h"
#include "libs/gfxlib/multithreadgfxfiltermanager.h"
#include "zel/zelimage.h"

class BenchHost : public MultiThreadGfxFilterHost
{
public:
    ImageAccessor* source = nullptr;
    BenchHost(MultiThreadGfxFilterManager* m, const char* description) : MultiThreadGfxFilterHost(m, description)
    {
    }
    ImageAccessor* GetSourceAccessor(int input, int) override { return input == 0 ? source : nullptr; }
};

class BenchManager : public MultiThreadGfxFilterManager
{
public:
    BenchHost host;
    GfxFilterFactory factory;
    BenchManager(const char* description, GfxFilterFactory f) : host(this, description), factory(f) {}
    MultiThreadGfxFilterHost* GetHost() override { return &host; }
    GfxFilter* CreateFilter(MultiThreadGfxFilterHost* h, int, int instance) override
    {
        return factory(h, instance);
    }
    FilterInfo* GetFilterInfo(int) override { return host.info; }
    void DestroyFilter(int, GfxFilter* f) override { delete f; }
    bool IsCancelled() override { return false; }
    void SetProgress(int, double) override {}
};

// The photograph as 16-bit RGB: the raw file named by OV_BENCH_PHOTO (red first, big-endian,
// as ImageMagick writes it; bench/compare_neural.sh makes one), else a synthetic image of
// smooth areas, edges and noise.
inline ZelImage* LoadBenchPhoto(int w, int h)
{
    ZelImage* s = new ZelImage(w, h, PixelFormat(kPixelBgr48), 0);
    const char* path = std::getenv("OV_BENCH_PHOTO");
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (f)
    {
        std::vector<uint8_t> row(static_cast<size_t>(w) * 6);
        for (int y = 0; y < h; y++)
        {
            if (std::fread(row.data(), 1, row.size(), f) != row.size()) break;
            uint16_t* out = reinterpret_cast<uint16_t*>(s->data + static_cast<int64_t>(y) * s->stride);
            for (int i = 0; i < w * 3; i++)
                out[i] = static_cast<uint16_t>(row[2 * static_cast<size_t>(i)] << 8 | row[2 * static_cast<size_t>(i) + 1]);
        }
        std::fclose(f);
        return s;
    }
    uint32_t v = 1;
    for (int y = 0; y < h; y++)
    {
        uint16_t* out = reinterpret_cast<uint16_t*>(s->data + static_cast<int64_t>(y) * s->stride);
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++)
            {
                v = v * 1664525u + 1013904223u;
                const double smooth = 32768 + 16000 * std::sin(x * 0.013 + c) * std::cos(y * 0.017);
                const double edge = ((x / 37 + y / 53) & 1) ? 9000 : -9000;
                out[x * 3 + c] = static_cast<uint16_t>(smooth + edge + static_cast<double>(v >> 22) - 512);
            }
    }
    return s;
}
