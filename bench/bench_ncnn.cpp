// The Real-ESRGAN networks on one runner tile (128 pixels plus 10 of margin per side, 148x148)
// beside a single oneDNN 3x3 64-to-64 convolution of the same size, in the same run. Each
// reports its rate in FLOP/s (two per multiply-add of its convolutions); the networks also
// report their rate as a share of the single convolution's ("of_conv") and the process's peak
// resident memory so far. The interleaved x4plus run alternates network and convolution runs,
// so a machine whose load changes during the run does not favour either.
#include <benchmark/benchmark.h>

#include "libs/gfxlib/renv/ncnn/net.h"
#include "libs/gfxlib/renv/ncnn/netgraph.h"

#include <oneapi/dnnl/dnnl.hpp>

#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int kTile = 148;
double g_convRate = 0;

double PeakRssMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// One oneDNN 3x3 64-to-64 convolution with bias at kTile x kTile, in the layouts it prefers.
struct Conv64
{
    Conv64()
    {
        using dnnl::memory;
        const memory::desc src({1, 64, kTile, kTile}, memory::data_type::f32, memory::format_tag::any);
        const memory::desc wts({64, 64, 3, 3}, memory::data_type::f32, memory::format_tag::any);
        const memory::desc bias({64}, memory::data_type::f32, memory::format_tag::x);
        dnnl::convolution_forward::desc d(dnnl::prop_kind::forward_inference,
                                          dnnl::algorithm::convolution_direct, src, wts, bias, src, {1, 1},
                                          {1, 1}, {1, 1});
        pd = dnnl::convolution_forward::primitive_desc(d, eng);
        s = memory(pd.src_desc(), eng);
        w = memory(pd.weights_desc(), eng);
        b = memory(pd.bias_desc(), eng);
        o = memory(pd.dst_desc(), eng);
        std::fill_n(static_cast<float*>(s.get_data_handle()), pd.src_desc().get_size() / 4, 0.5f);
        std::fill_n(static_cast<float*>(w.get_data_handle()), pd.weights_desc().get_size() / 4, 0.01f);
        std::fill_n(static_cast<float*>(b.get_data_handle()), 64, 0.1f);
        conv = dnnl::convolution_forward(pd);
    }
    void Run()
    {
        conv.execute(st, {{DNNL_ARG_SRC, s}, {DNNL_ARG_WEIGHTS, w}, {DNNL_ARG_BIAS, b}, {DNNL_ARG_DST, o}});
        st.wait();
    }
    static constexpr double kFlops = 2.0 * 64 * 64 * 9 * kTile * kTile;

    dnnl::engine eng{dnnl::engine::kind::cpu, 0};
    dnnl::stream st{eng};
    dnnl::convolution_forward::primitive_desc pd;
    dnnl::memory s, w, b, o;
    dnnl::convolution_forward conv;
};

void BM_OneDnnConv64(benchmark::State& state)
{
    Conv64 conv;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        conv.Run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_convRate = Conv64::kFlops * static_cast<double>(state.iterations()) / seconds;
    state.counters["GFLOP/s"] = g_convRate / 1e9;
    state.SetLabel(conv.pd.impl_info_str());
}

// Multiply-adds of the network's convolutions, times two, at an input of w x h.
double NetworkFlops(const ncnn::NetGraph& g, int w, int h)
{
    std::map<int, std::pair<int, int>> size; // blob -> w, h
    double flops = 0;
    for (const ncnn::GraphLayer& L : g.layers)
    {
        std::pair<int, int> s = L.bottoms.empty() ? std::make_pair(w, h) : size[L.bottoms[0]];
        if (L.kind == ncnn::LayerKind::Convolution) flops += 2.0 * L.weight_data_size * s.first * s.second;
        if (L.kind == ncnn::LayerKind::PixelShuffle) s = {s.first * L.upscale, s.second * L.upscale};
        if (L.kind == ncnn::LayerKind::Interp)
            s = {static_cast<int>(s.first * L.width_scale), static_cast<int>(s.second * L.height_scale)};
        for (int t : L.tops)
            size[t] = s;
    }
    return flops;
}

void BM_Network(benchmark::State& state, const char* model, bool interleaved)
{
    auto read = [](const std::string& f)
    {
        std::ifstream in(std::string(OV_MODEL_CACHE) + "/" + f, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>());
    };
    const std::vector<unsigned char> param = read(std::string(model) + ".param"),
                                     bin = read(std::string(model) + ".bin");
    ncnn::Net net;
    if (param.empty() || bin.empty() ||
        net.load_param_mem(reinterpret_cast<const char*>(param.data()), param.size()) != 0 ||
        net.load_model(bin.data(), bin.size()) != 0)
    {
        state.SkipWithError("model files missing (run scripts/setup)");
        return;
    }
    ncnn::Mat in(kTile, kTile, 3);
    std::mt19937 rng(3);
    for (int q = 0; q < 3; q++)
        for (int i = 0; i < kTile * kTile; i++)
            in.channel(q)[i] = std::uniform_real_distribution<float>(0.f, 1.f)(rng);
    ncnn::Mat out;
    {
        // The first run makes the plan and lays out the weights; it is not timed.
        ncnn::Extractor ex = net.create_extractor();
        ex.input("data", in);
        if (ex.extract("output", out) != 0)
        {
            state.SkipWithError(ex.last_error().c_str());
            return;
        }
    }
    // Interleaved: every network run is followed by convolution runs of about a tenth of its
    // work, each timed apart, so both rates see the same load of the machine.
    Conv64 conv;
    const double flops = NetworkFlops(net.graph(), kTile, kTile);
    const int convRuns = interleaved ? std::max(1, static_cast<int>(flops / Conv64::kFlops / 10)) : 0;
    double netSeconds = 0, convSeconds = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        ncnn::Extractor ex = net.create_extractor();
        ex.input("data", in);
        ex.extract("output", out);
        benchmark::DoNotOptimize(out.data);
        const auto t1 = std::chrono::steady_clock::now();
        for (int k = 0; k < convRuns; k++)
            conv.Run();
        const auto t2 = std::chrono::steady_clock::now();
        netSeconds += std::chrono::duration<double>(t1 - t0).count();
        convSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double rate = flops * static_cast<double>(state.iterations()) / netSeconds;
    const double convRate =
        interleaved ? Conv64::kFlops * convRuns * static_cast<double>(state.iterations()) / convSeconds
                    : g_convRate;
    state.counters["GFLOP"] = flops / 1e9;
    state.counters["GFLOP/s"] = rate / 1e9;
    if (interleaved) state.counters["conv_GFLOP/s"] = convRate / 1e9;
    if (convRate > 0) state.counters["of_conv"] = rate / convRate;
    state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_X4Plus(benchmark::State& state)
{
    BM_Network(state, "realesrgan-x4plus", false);
}
void BM_X4Fast(benchmark::State& state)
{
    BM_Network(state, "realesrgan-x4fast", false);
}
void BM_X4PlusInterleaved(benchmark::State& state)
{
    BM_Network(state, "realesrgan-x4plus", true);
}

} // namespace

BENCHMARK(BM_OneDnnConv64)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_X4Fast)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_X4Plus)->Unit(benchmark::kMillisecond)->MinTime(10.0);
BENCHMARK(BM_X4PlusInterleaved)->Unit(benchmark::kMillisecond)->MinTime(10.0);
BENCHMARK_MAIN();
