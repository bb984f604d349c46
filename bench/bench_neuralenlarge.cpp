// NeuralEnlarge 2x of a 3000 x 2000 16-bit RGB photograph in memory, on one worker and on
// every processor, through the multi-threaded manager as a job runs it. The photograph is the
// raw 16-bit RGB file named by OV_BENCH_PHOTO (bench/compare_neural.sh makes it and times
// ImageMagick's Lanczos resize step on the same pixels); without it, a synthetic image of
// smooth areas, edges and noise stands in. "cores" is the processor count of the machine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench/benchengine.h"
#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "libs/misc/neuralenlarge.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

namespace
{
constexpr int kSrcW = 3000, kSrcH = 2000, kDstW = 6000, kDstH = 4000;

ZelImage* Photo() { return LoadBenchPhoto(kSrcW, kSrcH); }

void BM_NeuralEnlarge2x(benchmark::State& state)
{
    static ZelImage* src = Photo();
    ZelImageAccessor source(src, kAccessRead);
    BenchManager manager(NeuralEnlarge::kDescription, NeuralEnlarge::Create);
    manager.host.source = &source;
    GfxScalerFilter::SetAreaParams(manager.host.params, 0, 0, kDstW, kDstH, 0, 0, kSrcW, kSrcH);
    ZelImage dest(kDstW, kDstH, PixelFormat(kPixelBgr48), 0);
    ZelImageAccessor destAccessor(&dest, kAccessWrite);
    manager.SetThreadCount(static_cast<int>(state.range(0)));
    const IntRect area(0, 0, kDstW, kDstH);
    for (auto _ : state)
        if (!manager.Run(0, &destAccessor, &area, true)) state.SkipWithError("run failed");
    state.counters["workers"] = static_cast<double>(manager.threadCount);
    state.counters["cores"] = ZelThread::GetCPUCount();
    state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(kDstW) * kDstH * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(BM_NeuralEnlarge2x)
    ->Arg(1)
    ->Arg(ZelThread::GetCPUCount())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
