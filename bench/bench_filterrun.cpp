// Time of one threaded filter run through the multi-threaded manager on 1, 2, 4 and 8 workers
// and on every processor: the simple scaler enlarges a 3000 x 2000 16-bit RGB image to
// 6000 x 4000 (144 MB of destination), and the Gaussian blur of radius 10 runs over a
// 6000 x 4000 16-bit RGB image. The figures show how the engine scales; "cores" is the
// processor count of the machine. One worker is the calling-thread run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench/benchengine.h"
#include "libs/gfxlib/dru_gaussblur.h"
#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/simplescaler.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

namespace
{
constexpr int kSrcW = 3000, kSrcH = 2000, kDstW = 6000, kDstH = 4000;

ZelImage* Noise(int w, int h)
{
    ZelImage* s = new ZelImage(w, h, PixelFormat(kPixelRgb48), 0);
    uint32_t v = 1;
    for (int y = 0; y < h; y++)
        for (int64_t i = 0; i < s->stride; i++)
        {
            v = v * 1664525u + 1013904223u;
            s->data[y * s->stride + i] = static_cast<uint8_t>(v >> 24);
        }
    return s;
}

// Runs the manager over the whole of a dw x dh destination for every iteration.
void TimeRuns(benchmark::State& state, BenchManager& manager, ImageAccessor* source, int dw, int dh)
{
    ZelImage dest(dw, dh, PixelFormat(kPixelRgb48), 0);
    std::memset(dest.data, 0, static_cast<size_t>(dest.stride) * dh);
    ZelImageAccessor destAccessor(&dest, kAccessWrite);
    manager.host.source = source;
    manager.SetThreadCount(static_cast<int>(state.range(0)));
    const IntRect area(0, 0, dw, dh);
    for (auto _ : state)
        if (!manager.Run(0, &destAccessor, &area, true)) state.SkipWithError("run failed");
    state.counters["workers"] = static_cast<double>(manager.threadCount);
    state.counters["cores"] = ZelThread::GetCPUCount();
    state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(dw) * dh * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
}

void BM_SimpleScalerRun(benchmark::State& state)
{
    static ZelImage* src = Noise(kSrcW, kSrcH);
    ZelImageAccessor source(src, kAccessRead);
    BenchManager manager(SimpleScaler::kDescription, SimpleScaler::Create);
    GfxScalerFilter::SetAreaParams(manager.host.params, 0, 0, kDstW, kDstH, 0, 0, kSrcW, kSrcH);
    TimeRuns(state, manager, &source, kDstW, kDstH);
}

void BM_GaussBlurRun(benchmark::State& state)
{
    static ZelImage* src = Noise(kDstW, kDstH);
    ZelImageAccessor source(src, kAccessRead);
    BenchManager manager(Dru_GaussBlur::kDescription, Dru_GaussBlur::Create);
    manager.host.params->SetDouble(manager.host.params->FindParam("Radius"), 10.0);
    TimeRuns(state, manager, &source, kDstW, kDstH);
}

void Workers(benchmark::internal::Benchmark* b)
{
    for (int n : {1, 2, 4, 8})
        b->Arg(n);
    b->Arg(ZelThread::GetCPUCount());
}
} // namespace

BENCHMARK(BM_SimpleScalerRun)->Apply(Workers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_GaussBlurRun)->Apply(Workers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

BENCHMARK_MAIN();
