// The OpenCL network on the machine's OpenCL device (PoCL here) beside the processor network
// on one thread, in the same run: per-vector time of RunBatch at batch 4096 and of Run, and
// their ratio, the figure the speed check keeps. Before the timed runs, the first program build
// is timed with an empty PoCL cache and again with the cache it filled.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "libs/misc/neuralnetwork_opencl.h"
#include "zel/zelhash.h"

namespace
{
constexpr int32_t kBatch = 4096;

const int32_t* Blob()
{
    return reinterpret_cast<const int32_t*>(kBuiltinNetworkBlob);
}

std::vector<double> Inputs(int32_t count, int32_t width)
{
    Random random(5);
    std::vector<double> v(static_cast<size_t>(count) * width);
    for (double& x : v)
        x = random.NextDouble(0, 1);
    return v;
}

struct Device
{
    Device()
    {
        context.Open(-1, -1, true);
        net = std::make_unique<NeuralNetworkOCL>(kBatch, 16, 256, &context, nullptr);
        DeserializeNetwork(Blob(), net.get());
        // PoCL compiles each kernel for its group size at the first launch: not part of the
        // steady per-vector time.
        net->SetBatchCount(kBatch);
        net->RunBatch();
    }
    OpenCLContext context;
    std::unique_ptr<NeuralNetworkOCL> net;
};

Device& TheDevice()
{
    static Device d;
    return d;
}

void BM_RunBatchOpenCL(benchmark::State& state)
{
    NeuralNetworkOCL& net = *TheDevice().net;
    if (!net.ready)
    {
        state.SkipWithError(net.errorText.utf8_str().data());
        return;
    }
    const int32_t inputs = net.GetInputCount();
    const std::vector<double> in = Inputs(kBatch, inputs);
    float* buffer = net.GetInputBuffer();
    for (int32_t v = 0; v < kBatch; v++)
        for (int32_t i = 0; i < inputs; i++)
            buffer[static_cast<size_t>(v) * net.GetInputStride() + i] =
                static_cast<float>(in[v * inputs + i]);
    for (auto _ : state)
    {
        // The outputs overwrite the inputs' place; the kernels' time does not depend on the values.
        net.SetBatchCount(kBatch);
        if (!net.RunBatch()) state.SkipWithError("RunBatch failed");
        benchmark::DoNotOptimize(net.GetOutputBuffer()[0]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_RunBatchOpenCL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunProcessorOneThread(benchmark::State& state)
{
    std::unique_ptr<NeuralNetwork> net(DeserializeNetwork(Blob(), nullptr));
    const int32_t inputs = net->GetInputCount();
    const std::vector<double> in = Inputs(kBatch, inputs);
    for (auto _ : state)
    {
        double sum = 0;
        for (int32_t v = 0; v < kBatch; v++)
            sum += net->Run(in.data() + static_cast<size_t>(v) * inputs)[0];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_RunProcessorOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's real time per vector, to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                perVector[r.benchmark_name()] =
                    r.real_accumulated_time / static_cast<double>(r.iterations) / kBatch;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perVector;
};

// Seconds from nothing to a ready network, and for its first batch of kBatch vectors (where the
// kernels are compiled for their group sizes).
std::pair<double, double> SecondsToBuild()
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    OpenCLContext context;
    context.Open(-1, -1, true);
    NeuralNetworkOCL net(kBatch, 16, 256, &context, nullptr);
    DeserializeNetwork(Blob(), &net);
    const auto built = Clock::now();
    net.SetBatchCount(kBatch);
    if (!net.ready || !net.RunBatch()) std::printf("network not ready:%s\n", net.errorText.utf8_str().data());
    const auto ran = Clock::now();
    return {std::chrono::duration<double>(built - start).count(),
            std::chrono::duration<double>(ran - built).count()};
}
} // namespace

int main(int argc, char** argv)
{
    // A cache folder of this run's own: the first build finds it empty.
    const std::string cache =
        (std::filesystem::temp_directory_path() / ("ovpoclcache." + std::to_string(getpid()))).string();
    std::filesystem::remove_all(cache);
    setenv("POCL_CACHE_DIR", cache.c_str(), 1);
    const auto cold = SecondsToBuild();
    const auto warm = SecondsToBuild();
    std::printf(
        "network set-up (program build, buffers, weights) and first batch: cold cache %.3f s + %.3f s, "
        "warm cache %.3f s + %.3f s\n",
        cold.first, cold.second, warm.first, warm.second);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double device = reporter.perVector["BM_RunBatchOpenCL/real_time"];
    const double cpu = reporter.perVector["BM_RunProcessorOneThread/real_time"];
    if (device > 0 && cpu > 0)
        std::printf("per vector: RunBatch %.1f ns, Run on one thread %.1f ns, ratio %.2f (target >= 3)\n",
                    device * 1e9, cpu * 1e9, cpu / device);
    TheDevice().net.reset();
    std::filesystem::remove_all(cache);
    return 0;
}
