// The Gaussian blur through its two-pass graph on the calling thread, over 8- and 16-bit
// images and a small and a large radius.
#include <benchmark/benchmark.h>

#include <memory>

#include "libs/gfxlib/dru_gaussblur.h"
#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelimage.h"

namespace
{
// Serves the blur's source reads: input 0 gets the accessor, any other input null. The accessor
// stays the caller's and must outlive the run.
class BenchHost : public GfxFilterHost
{
public:
    ImageAccessor* source = nullptr;
    BenchHost() : GfxFilterHost(Dru_GaussBlur::kDescription) {}
    ImageAccessor* GetSourceAccessor(int input, int) override { return input == 0 ? source : nullptr; }
};

void GaussBlur(benchmark::State& state, int type)
{
    const int size = 1024;
    ZelImage src(size, size, PixelFormat(type), 0), dest(size, size, PixelFormat(type), 0);
    // x counts bytes, not pixels, so the 16-bit format gets both bytes of each channel filled. The
    // cast wraps at 256: byte 40 of row 0 is 280 - 256 = 24.
    for (uint32_t y = 0; y < src.height; y++)
        for (int x = 0; x < size * src.format.GetBytesPerPixel(); x++)
            src.Row(y)[x] = static_cast<uint8_t>(x * 7 + y * 3);
    BenchHost host;
    ZelImageAccessor in(&src, kAccessRead), out(&dest, kAccessWrite);
    host.source = &in;
    host.params->SetDouble(host.params->FindParam("Radius"), static_cast<double>(state.range(0)));
    std::unique_ptr<GfxFilter> blur(Dru_GaussBlur::Create(&host, -1));
    const IntRect area(0, 0, size, size);
    for (auto _ : state)
    {
        // The full cycle is timed, so whatever Start and Stop cost counts in each iteration.
        blur->Start(&area, size, size, &dest.format);
        blur->ProcessLines(&out);
        blur->Stop();
        benchmark::ClobberMemory();
    }
    // Items are pixels, 1024 x 1024 = 1048576 per iteration, which makes the rates of both formats
    // comparable.
    state.SetItemsProcessed(state.iterations() * size * size);
}
} // namespace

BENCHMARK_CAPTURE(GaussBlur, argb32, 22)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GaussBlur, argb64, 27)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
