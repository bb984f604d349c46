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

#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/multithreadgfxfilterhost.h"
#include "libs/gfxlib/multithreadgfxfiltermanager.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "libs/misc/neuralenlarge.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

namespace
{
constexpr int kSrcW = 3000, kSrcH = 2000, kDstW = 6000, kDstH = 4000;

class BenchHost : public MultiThreadGfxFilterHost
{
public:
    ImageAccessor* source = nullptr;
    explicit BenchHost(MultiThreadGfxFilterManager* m) : MultiThreadGfxFilterHost(m, NeuralEnlarge::kDescription) {}
    ImageAccessor* GetSourceAccessor(int input, int) override { return input == 0 ? source : nullptr; }
};

class BenchManager : public MultiThreadGfxFilterManager
{
public:
    BenchHost host;
    BenchManager() : host(this) {}
    MultiThreadGfxFilterHost* GetHost() override { return &host; }
    GfxFilter* CreateFilter(MultiThreadGfxFilterHost* h, int, int instance) override
    {
        return NeuralEnlarge::Create(h, instance);
    }
    FilterInfo* GetFilterInfo(int) override { return host.info; }
    void DestroyFilter(int, GfxFilter* f) override { delete f; }
    bool IsCancelled() override { return false; }
    void SetProgress(int, double) override {}
};

ZelImage* Photo()
{
    // Raw RGB, red first, 16-bit big-endian as ImageMagick writes it.
    ZelImage* s = new ZelImage(kSrcW, kSrcH, PixelFormat(kPixelBgr48), 0);
    const char* path = std::getenv("OV_BENCH_PHOTO");
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (f)
    {
        std::vector<uint8_t> row(static_cast<size_t>(kSrcW) * 6);
        for (int y = 0; y < kSrcH; y++)
        {
            if (std::fread(row.data(), 1, row.size(), f) != row.size()) break;
            uint16_t* out = reinterpret_cast<uint16_t*>(s->data + static_cast<int64_t>(y) * s->stride);
            for (int i = 0; i < kSrcW * 3; i++)
                out[i] = static_cast<uint16_t>(row[2 * static_cast<size_t>(i)] << 8 | row[2 * static_cast<size_t>(i) + 1]);
        }
        std::fclose(f);
        return s;
    }
    uint32_t v = 1;
    for (int y = 0; y < kSrcH; y++)
    {
        uint16_t* out = reinterpret_cast<uint16_t*>(s->data + static_cast<int64_t>(y) * s->stride);
        for (int x = 0; x < kSrcW; x++)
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

void BM_NeuralEnlarge2x(benchmark::State& state)
{
    static ZelImage* src = Photo();
    ZelImageAccessor source(src, kAccessRead);
    BenchManager manager;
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
