// Lanczos 2x enlargement of a 4000 x 3000 16-bit RGB image held in memory, the resize step
// alone (no decoding or encoding). compare_classic.sh runs it beside ImageMagick and Pillow.
#include <cstring>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "common/methodregistry.h"
#include "common/resamplers/classickernels.h"
#include "bench/benchresizer.h"
#include "common/resizerinterface.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelimage.h"

namespace
{
constexpr int kSrcW = 4000, kSrcH = 3000;
constexpr int kRgb48 = 25;

ZelImage* Source()
{
    static std::unique_ptr<ZelImage> img = []
    {
        auto i = std::make_unique<ZelImage>(kSrcW, kSrcH, PixelFormat(kRgb48));
        std::mt19937 rng(1);
        // A smooth gradient with noise, like a photograph's mix of flat and busy areas.
        for (int y = 0; y < kSrcH; ++y)
        {
            auto* row = reinterpret_cast<uint16_t*>(i->Row(y));
            for (int x = 0; x < kSrcW; ++x)
                for (int c = 0; c < 3; ++c)
                    row[x * 3 + c] = uint16_t((x * 13 + y * 7 + c * 9000) % 50000 + (rng() & 0x3FFF));
        }
        return i;
    }();
    return img.get();
}

void Run(benchmark::State& state, const wchar_t* settings, int threads)
{
    ZelImage* src = Source();
    ZelImage dst(kSrcW * 2, kSrcH * 2, PixelFormat(kRgb48));
    // Touch every page of the destination once, so that no run pays for the kernel zeroing a
    // fresh 288 MB on the thread that writes the rows; that cost belongs to the allocation, not
    // to the resize, and it would fall on the first timed run only.
    for (uint32_t y = 0; y < dst.height; ++y)
        std::memset(dst.Row(y), 0, size_t(dst.width) * 6);
    ZelImageAccessor in(src, kAccessRead), out(&dst, kAccessWrite);
    if (GetMethodCount() == 0) RegisterMethod(new FilterLanczos, nullptr);
    std::unique_ptr<Filter> lanczos(CreateMethod(0));
    lanczos->FromCommandLine(settings);
    FilterGeneralInterpolation::SetMaxThreads(threads);
    NoAbort resizer;
    for (auto _ : state)
        lanczos->RunProcess(&in, FloatRect(0, 0, kSrcW, kSrcH), &out, IntRect(0, 0, kSrcW * 2, kSrcH * 2),
                            &resizer);
    state.counters["Mpx_out/s"] = benchmark::Counter(double(kSrcW) * kSrcH * 4 * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
    FilterGeneralInterpolation::SetMaxThreads(0);
}
} // namespace

static void BM_Lanczos2x_AllCores(benchmark::State& s)
{
    Run(s, L"-nousm", 0);
}
static void BM_Lanczos2x_OneThread(benchmark::State& s)
{
    Run(s, L"-nousm", 1);
}
// Scaling: the same run on 1, 8 and 15 workers; efficiency is t1 / (n x tn).
static void BM_Lanczos2x_Threads(benchmark::State& s)
{
    Run(s, L"-nousm", int(s.range(0)));
}
static void BM_Lanczos2x_Threads_UnsharpMask(benchmark::State& s)
{
    Run(s, L"-in 1 -ra 2.5", int(s.range(0)));
}
static void BM_Lanczos2x_AllCores_UnsharpMask(benchmark::State& s)
{
    Run(s, L"-in 1 -ra 2.5", 0);
}
BENCHMARK(BM_Lanczos2x_AllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Lanczos2x_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Lanczos2x_Threads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Arg(1)
    ->Arg(8)
    ->Arg(15)
    ->MinTime(1);
BENCHMARK(BM_Lanczos2x_Threads_UnsharpMask)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Arg(1)
    ->Arg(8)
    ->Arg(15)
    ->MinTime(1);
BENCHMARK(BM_Lanczos2x_AllCores_UnsharpMask)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
