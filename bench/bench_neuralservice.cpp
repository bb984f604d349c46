// Tessel Max 2x of a 3000 x 2000 16-bit RGB photograph in memory on every processor: the
// neural stage through the network service on a PoCL network (Type 1, "CPU+GPU") beside the
// direct processor stage (Type 0), in the same run. The pool's PoCL network comes from a
// stored device record (optimal batch 4096, minimal 256) in a temporary configuration folder,
// so the run measures the evaluation, not the device measurement. The photograph is the raw
// 16-bit RGB file named by OV_BENCH_PHOTO (as for bench_neuralenlarge); without it a synthetic
// image stands in.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <wx/init.h>

#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/multithreadgfxfilterhost.h"
#include "libs/gfxlib/multithreadgfxfiltermanager.h"
#include "libs/gfxlib/neuralstages.h"
#include "libs/gfxlib/tesselmax.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "libs/misc/neuralenlarge.h"
#include "libs/misc/neuralnetwork.h"
#include "libs/misc/oclnetworkpool.h"
#include "libs/settings/appinfo.h"
#include "libs/wxfuncs/openclloader.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

namespace
{
constexpr int kSrcW = 3000, kSrcH = 2000, kDstW = 6000, kDstH = 4000;

class BenchHost : public MultiThreadGfxFilterHost
{
public:
    ImageAccessor* source = nullptr;
    explicit BenchHost(MultiThreadGfxFilterManager* m) : MultiThreadGfxFilterHost(m, TesselMax::kDescription) {}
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
        return TesselMax::Create(h, instance);
    }
    FilterInfo* GetFilterInfo(int) override { return host.info; }
    void DestroyFilter(int, GfxFilter* f) override { delete f; }
    bool IsCancelled() override { return false; }
    void SetProgress(int, double) override {}
};

ZelImage* Photo()
{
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

void BM_TesselMax2x(benchmark::State& state)
{
    static ZelImage* src = Photo();
    const int type = static_cast<int>(state.range(0));
    if (type == 1 && GetOCLNetworkPoolCount() < 1)
    {
        state.SkipWithError("no PoCL network in the pool");
        return;
    }
    ZelImageAccessor source(src, kAccessRead);
    BenchManager manager;
    manager.host.source = &source;
    GfxScalerFilter::SetAreaParams(manager.host.params, 0, 0, kDstW, kDstH, 0, 0, kSrcW, kSrcH);
    manager.host.params->SetDouble(manager.host.params->FindParam("Type"), type);
    ZelImage dest(kDstW, kDstH, PixelFormat(kPixelBgr48), 0);
    ZelImageAccessor destAccessor(&dest, kAccessWrite);
    manager.SetThreadCount(ZelThread::GetCPUCount());
    const IntRect area(0, 0, kDstW, kDstH);
    for (auto _ : state)
        if (!manager.Run(0, &destAccessor, &area, true)) state.SkipWithError("run failed");
    state.counters["type"] = type;
    state.counters["workers"] = static_cast<double>(manager.threadCount);
    state.counters["cores"] = ZelThread::GetCPUCount();
}
} // namespace

BENCHMARK(BM_TesselMax2x)->ArgName("type")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    char folder[] = "/tmp/ovbenchpoolXXXXXX";
    if (!toolkit.IsOk() || !mkdtemp(folder)) return 1;
    setenv("XDG_CONFIG_HOME", folder, 1);
    DefaultAppInfo app;
    SetAppInfo(&app);
    RegisterNeuralFilters();
    {
        OpenCLManager manager(true);
        if (manager.devices.Count() > 0)
        {
            OCLBenchmarkConfig record(manager.devices[0]->idText);
            record.SetSupported(2);
            record.SetOptimalParallelism(4096);
            record.SetMinimalParallelism(256);
            record.SetSpeedRatio(2.0);
            record.Save();
        }
        CreateOCLNetworkPool(&manager, reinterpret_cast<const int32_t*>(kBuiltinNetworkBlob));
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        DestroyOCLNetworkPool();
    }
    SetAppInfo(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
