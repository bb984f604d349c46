// Time of one threaded filter run through the multi-threaded manager: the simple scaler
// enlarges a 3000 x 2000 16-bit RGB image to 6000 x 4000 (144 MB of destination) on 1, 2, 4
// and 8 workers and on every processor. The figures show how the engine scales; "cores" is
// the processor count of the machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/multithreadgfxfilterhost.h"
#include "libs/gfxlib/multithreadgfxfiltermanager.h"
#include "libs/gfxlib/simplescaler.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

namespace
{
constexpr int kSrcW = 3000, kSrcH = 2000, kDstW = 6000, kDstH = 4000;

class BenchHost : public MultiThreadGfxFilterHost
{
public:
    ImageAccessor* source = nullptr;
    BenchHost(MultiThreadGfxFilterManager* m) : MultiThreadGfxFilterHost(m, SimpleScaler::kDescription) {}
    ImageAccessor* GetSourceAccessor(int input, int) override { return input == 0 ? source : nullptr; }
};

class BenchManager : public MultiThreadGfxFilterManager
{
public:
    BenchHost host{this};
    MultiThreadGfxFilterHost* GetHost() override { return &host; }
    GfxFilter* CreateFilter(MultiThreadGfxFilterHost* h, int, int instance) override
    {
        return SimpleScaler::Create(h, instance);
    }
    FilterInfo* GetFilterInfo(int) override { return host.info; }
    void DestroyFilter(int, GfxFilter* f) override { delete f; }
    bool IsCancelled() override { return false; }
    void SetProgress(int, double) override {}
};

ZelImage& Source()
{
    static ZelImage* image = []
    {
        ZelImage* s = new ZelImage(kSrcW, kSrcH, PixelFormat(kPixelRgb48), 0);
        uint32_t v = 1;
        for (int y = 0; y < kSrcH; y++)
            for (int64_t i = 0; i < s->stride; i++)
            {
                v = v * 1664525u + 1013904223u;
                s->data[y * s->stride + i] = static_cast<uint8_t>(v >> 24);
            }
        return s;
    }();
    return *image;
}

void BM_SimpleScalerRun(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    ZelImage& src = Source();
    ZelImage dest(kDstW, kDstH, PixelFormat(kPixelRgb48), 0);
    std::memset(dest.data, 0, static_cast<size_t>(dest.stride) * kDstH);
    ZelImageAccessor source(&src, kAccessRead);
    ZelImageAccessor destAccessor(&dest, kAccessWrite);
    BenchManager manager;
    manager.host.source = &source;
    GfxScalerFilter::SetAreaParams(manager.host.params, 0, 0, kDstW, kDstH, 0, 0, kSrcW, kSrcH);
    manager.SetThreadCount(threads);
    const IntRect area(0, 0, kDstW, kDstH);
    for (auto _ : state)
        if (!manager.Run(0, &destAccessor, &area, true)) state.SkipWithError("run failed");
    state.counters["workers"] = static_cast<double>(manager.threadCount);
    state.counters["cores"] = ZelThread::GetCPUCount();
    state.counters["Mpix/s"] = benchmark::Counter(
        static_cast<double>(kDstW) * kDstH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void Workers(benchmark::internal::Benchmark* b)
{
    for (int n : {1, 2, 4, 8})
        b->Arg(n);
    b->Arg(ZelThread::GetCPUCount());
}
} // namespace

BENCHMARK(BM_SimpleScalerRun)->Apply(Workers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

BENCHMARK_MAIN();
