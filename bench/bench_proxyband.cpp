// One 48 MiB band through the proxy commands, each way: the sender in this process, vantry in the
// test host's filter process. Run from the build folder (it finds ov9-host and the plug-ins there).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "host/proxycommand.h"
#include "host/suites/hostsuiteholder.h"
#include "tools/ov9-host/testhost.h"
#include "zel/zelmem.h"

namespace
{
// Measures moving one full-document band to and from the filter process. The first call of Shared
// starts the host, loads the plug-ins and sizes the document, before any timed loop; both
// benchmarks then fill the global ProxySenderState and send one command per iteration. If loading
// failed, ok is false and both skip.
constexpr int kWidth = 4096, kHeight = 6144; // 16-bit gray: 0x3000000 bytes

struct Setup
{
    TestHost host;
    std::vector<uint16_t> band = std::vector<uint16_t>(size_t(kWidth) * kHeight);
    bool ok = false;

    Setup()
    {
        namespace fs = std::filesystem;
        // Two parents up from the executable is the build folder, so the binary must sit exactly
        // one folder below it.
        const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
        HostBasicSuite = host.Basic();
        host.filterProgram = (build / "tools/ov9-host/ov9-host").string();
        std::string error;
        ok = host.LoadPlugins((build / "plugins").string(), error);
        HostDocument& d = host.document;
        d.mode = kHostModeGray16;
        d.width = kWidth, d.height = kHeight;
        d.backgroundLayer.width = kWidth, d.backgroundLayer.height = kHeight;
        d.backgroundLayer.planes.assign(1, std::vector<float>(size_t(kWidth) * kHeight, 0.0f));
        d.target = 0;
        // Keeps bits 17 to 31 of the product, a repeatable scatter within 0 to 32767: i = 1 gives
        // 20251, i = 2 gives 7735.
        for (size_t i = 0; i < band.size(); ++i)
            band[i] = uint16_t(((i * 2654435761u) >> 17) & 0x7FFF);
    }
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

void BM_WriteBand(benchmark::State& state)
{
    Setup& s = Shared();
    if (!s.ok) return state.SkipWithError("no plug-ins next to the benchmark");
    ProxyWriteBlock& w = ProxySenderState.write;
    w.top = 0, w.left = 0, w.bottom = kHeight, w.right = kWidth;
    w.sourceRowBytes = 2 * kWidth;
    // The command carries the address as an integer; the band lives in the static Setup, so it
    // outlasts every send.
    w.source = uintptr_t(s.band.data());
    for (auto _ : state)
        if (SendProxyCommand(kProxyWriteImage, nullptr) != 0) return state.SkipWithError("write failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.band.size() * 2));
}

void BM_ReadBand(benchmark::State& state)
{
    Setup& s = Shared();
    if (!s.ok) return state.SkipWithError("no plug-ins next to the benchmark");
    ProxySenderState.wholeDocument = false;
    ProxySenderState.request = {0, 0, kHeight, kWidth, 0, 0};
    for (auto _ : state)
    {
        // A zero result without a buffer also counts as failure.
        if (SendProxyCommand(kProxyReadImage, nullptr) != 0 || !ProxySenderState.reply.buffer)
            return state.SkipWithError("read failed");
        // The reply's buffer is released here in each iteration, or every pass would leave another
        // band allocated. Clearing the field keeps a stale address from passing the next check and
        // being freed twice.
        ZelFree(reinterpret_cast<void*>(uintptr_t(ProxySenderState.reply.buffer)));
        ProxySenderState.reply.buffer = 0;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.band.size() * 2));
}
} // namespace

BENCHMARK(BM_WriteBand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadBand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
