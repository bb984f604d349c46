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

#include "bench/benchengine.h"
#include "libs/gfxlib/gfxscalerfilter.h"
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

ZelImage* Photo() { return LoadBenchPhoto(kSrcW, kSrcH); }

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
    BenchManager manager(TesselMax::kDescription, TesselMax::Create);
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
