// What the generator, scaler and graph tests share: the tiny model archive this binary reads
// (written beside it at start-up), hosts that run one filter or a whole graph over in-memory
// images, and small image helpers.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/gfxfilter.h"
#include "libs/gfxlib/multithreadgfxfilterhost.h"
#include "libs/gfxlib/multithreadgfxfiltermanager.h"
#include "libs/gfxlib/renv/realesrgan.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelstring.h"
#include "zel/zelimage.h"

// The runs of the real runner take seconds in a release build and minutes under the
// sanitizers; there the stand-in runner covers the threads.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OV_SKIP_NETWORK_UNDER_SANITIZERS() GTEST_SKIP() << "network runs are left to the release build"
#else
#define OV_SKIP_NETWORK_UNDER_SANITIZERS() (void)0
#endif

namespace kovitest
{

// The models of the archive by index: 0 a random 3x3 convolution then a nearest 4x enlargement,
// 1 the same at 2x, 2 a plain nearest 4x enlargement.
constexpr int kModelConv4 = 0;
constexpr int kModelConv2 = 1;
constexpr int kModelNearest4 = 2;

inline std::unique_ptr<ZelImage> RandomImage(int w, int h, const PixelFormat& f, unsigned seed)
{
    std::unique_ptr<ZelImage> image(ZelImage::New(w, h, f));
    std::mt19937 rng(seed);
    const size_t rowBytes = size_t(w) * size_t(f.GetBytesPerPixel());
    for (int y = 0; y < h; y++)
        for (size_t i = 0; i < rowBytes; i++)
            image->Row(y)[i] = uint8_t(rng());
    return image;
}

inline std::unique_ptr<ZelImage> FilledImage(int w, int h, const PixelFormat& f, uint8_t value)
{
    std::unique_ptr<ZelImage> image(ZelImage::New(w, h, f));
    for (int y = 0; y < h; y++)
        std::memset(image->Row(y), value, size_t(w) * size_t(f.GetBytesPerPixel()));
    return image;
}

inline const uint8_t* Pixel(const ZelImage& image, int x, int y)
{
    return image.Row(y) + size_t(x) * size_t(image.format.GetBytesPerPixel());
}

// One filter on the calling thread, its source an accessor of the test's.
class FilterTestHost : public GfxFilterHost
{
public:
    ImageAccessor* source = nullptr;
    std::atomic<bool> abort{false};
    std::atomic<int> progressReports{0};
    std::atomic<float> lastFraction{-1};

    explicit FilterTestHost(const char* description) : GfxFilterHost(description) {}
    ImageAccessor* GetSourceAccessor(int input, int) override { return input == 0 ? source : nullptr; }
    bool IsAborted() override { return abort.load(); }
    void ReportProgress(int, int, float fraction) override
    {
        progressReports++;
        lastFraction = fraction;
    }
};

// A whole engine run of one filter class over N workers.
class GraphHost : public MultiThreadGfxFilterHost
{
public:
    ImageAccessor* source = nullptr;
    GraphHost(MultiThreadGfxFilterManager* m, const char* description) : MultiThreadGfxFilterHost(m, description) {}
    ImageAccessor* GetSourceAccessor(int input, int) override { return input == 0 ? source : nullptr; }
};

class GraphManager : public MultiThreadGfxFilterManager
{
public:
    GraphHost host;
    GfxFilterFactory factory;
    std::atomic<bool> cancel{false};
    std::atomic<int> progressCalls{0};
    GraphManager(const char* description, GfxFilterFactory f) : host(this, description), factory(f) {}
    MultiThreadGfxFilterHost* GetHost() override { return &host; }
    GfxFilter* CreateFilter(MultiThreadGfxFilterHost* h, int, int instance) override { return factory(h, instance); }
    FilterInfo* GetFilterInfo(int) override { return host.info; }
    void DestroyFilter(int, GfxFilter* f) override { delete f; }
    bool IsCancelled() override { return cancel.load(); }
    void SetProgress(int, double) override { progressCalls++; }
};

// A stand-in for the network run that lays its output out as the runner does: with the
// arguments "-t" tile + overlap, "-s" s and "-O" overlap (source pixels), input tile k starts at
// k * tile and lands at output k * s * (tile + overlap); each output pixel is the nearest input
// pixel. Its result does not depend on how requests were batched.
inline int ArgumentAfter(const Strings& args, const char* option, int fallback)
{
    for (uint64_t i = 0; i + 1 < args.Count(); i++)
        if (std::strcmp(args[i].c_str(), option) == 0) return std::atoi(args[i + 1].c_str());
    return fallback;
}

inline bool NearestRunner(const Strings& args, ZelImage* source, ZelImage* destination, void* target,
                          RealEsrganProgressCallback progress)
{
    const int s = ArgumentAfter(args, "-s", 4), o = ArgumentAfter(args, "-O", 0);
    const int tile = ArgumentAfter(args, "-t", 32) - o;
    if (s <= 0 || tile <= 0) return false;
    const int T = s * (tile + o);
    const int bpp = source->format.GetBytesPerPixel();
    for (uint32_t Y = 0; Y < destination->height; Y++)
    {
        if (progress && progress(target, float(Y) / float(destination->height))) return false;
        const int sy = int(Y) / T * tile + int(Y) % T / s;
        for (uint32_t X = 0; X < destination->width; X++)
        {
            const int sx = int(X) / T * tile + int(X) % T / s;
            uint8_t* out = destination->Row(Y) + size_t(X) * bpp;
            if (sx < int(source->width) && sy < int(source->height))
                std::memcpy(out, source->Row(sy) + size_t(sx) * bpp, size_t(bpp));
            else
                std::memset(out, 0, size_t(bpp));
        }
    }
    return true;
}

} // namespace kovitest
