// The Tessel method's 2x enlargement of a 3000 x 2000 16-bit RGB photograph-like image held in
// memory, beside the classic Lanczos method on the same image in the same run: the resize step
// alone (no decoding or encoding), with each method's first preset and with sharpening off.
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "common/methodregistry.h"
#include "common/resamplers/classickernels.h"
#include "common/resamplers/filtertessel.h"
#include "common/resamplers/tesselengine.h"
#include "common/resizerinterface.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelimage.h"

namespace
{
constexpr int kSrcW = 3000, kSrcH = 2000;
constexpr int kRgb48 = 25;

class NoAbort : public ResizerInterface
{
public:
    bool CheckAbort() override { return false; }
    bool IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&) override
    {
        return false;
    }
    uint32_t GetPreviewCacheKey(const Filter*, const FloatRect&, const IntRect&) override { return 0; }
};

ZelImage* Source()
{
    static std::unique_ptr<ZelImage> img = []
    {
        auto i = std::make_unique<ZelImage>(kSrcW, kSrcH, PixelFormat(kRgb48));
        std::mt19937 rng(1);
        // Soft shapes and gradients, hard-edged blocks and grain: a photograph's mix of flat,
        // edged and busy areas.
        for (int y = 0; y < kSrcH; ++y)
        {
            auto* row = reinterpret_cast<uint16_t*>(i->Row(y));
            for (int x = 0; x < kSrcW; ++x)
                for (int c = 0; c < 3; ++c)
                {
                    double v = 30000 + 18000 * std::sin(x * 0.013 + c) * std::cos(y * 0.011 - c) +
                               9000 * std::sin((x + 2 * y) * 0.003);
                    if (((x / 97) + (y / 61)) % 5 == 0) v = 52000 - c * 9000;
                    v += double(rng() % 2049) - 1024;
                    row[x * 3 + c] = uint16_t(v < 0 ? 0 : (v > 65535 ? 65535 : v));
                }
        }
        return i;
    }();
    return img.get();
}

void EnsureMethods()
{
    if (GetMethodCount() != 0) return;
    RegisterMethod(new FilterTessel, nullptr);
    RegisterMethod(new FilterLanczos, nullptr);
}

void Run(benchmark::State& state, int64_t methodIndex, const wchar_t* settings, int threads = 0)
{
    ZelImage* src = Source();
    ZelImage dst(kSrcW * 2, kSrcH * 2, PixelFormat(kRgb48));
    // Every page of the destination touched once, so that no timed run pays for fresh pages.
    for (uint32_t y = 0; y < dst.height; ++y)
        std::memset(dst.Row(y), 0, size_t(dst.width) * 6);
    ZelImageAccessor in(src, kAccessRead), out(&dst, kAccessWrite);
    EnsureMethods();
    std::unique_ptr<Filter> method(CreateMethod(methodIndex));
    if (settings) method->FromCommandLine(settings);
    NoAbort resizer;
    TesselEngine::SetMaxThreads(threads);
    for (auto _ : state)
        method->RunProcess(&in, FloatRect(0, 0, kSrcW, kSrcH), &out, IntRect(0, 0, kSrcW * 2, kSrcH * 2),
                           &resizer);
    state.counters["Mpx_out/s"] = benchmark::Counter(double(kSrcW) * kSrcH * 4 * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
    TesselEngine::SetMaxThreads(0);
}
} // namespace

// "Generic", the first preset: unsharp mask and artificial detail on.
static void BM_Tessel2x_Generic(benchmark::State& s)
{
    Run(s, 0, nullptr);
}
// The same on the calling thread alone: what the helper threads add.
static void BM_Tessel2x_Generic_OneThread(benchmark::State& s)
{
    Run(s, 0, nullptr, 1);
}
static void BM_Tessel2x_NoSharpening(benchmark::State& s)
{
    Run(s, 0, L"-nousm -de 5 -st 50 -se 40 -aa 0");
}
// "Text": anti-aliasing, the engine's most expensive stage.
static void BM_Tessel2x_Text(benchmark::State& s)
{
    Run(s, 0, L"-in 3 -ra 3.5 -de 0 -st 100 -se 100 -aa 1");
}
// The classic Lanczos method, its first preset (unsharp mask on) and without sharpening.
static void BM_Lanczos2x_WithUnsharpMask(benchmark::State& s)
{
    Run(s, 1, nullptr);
}
static void BM_Lanczos2x_NoSharpening(benchmark::State& s)
{
    Run(s, 1, L"-nousm");
}
BENCHMARK(BM_Tessel2x_Generic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Tessel2x_Generic_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Tessel2x_NoSharpening)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Tessel2x_Text)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Lanczos2x_WithUnsharpMask)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Lanczos2x_NoSharpening)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
