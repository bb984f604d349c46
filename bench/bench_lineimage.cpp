// Peak memory and time of reading a 10000 x 10000 RGB source through the line image, the
// transform and the line cache. The pixels are 300 MB; the line cache may add up to 64 MiB.
// Usage: bench_lineimage [--keep] [google benchmark flags]; the BMP is written to $TMPDIR.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <wx/init.h>

#include "common/oximage.h"
#include "formats/standardcodecs.h"
#include "src/cache/memcache.h"

namespace
{

constexpr int kSide = 10000;
std::string g_path;
long g_baselineKb = 0;

// Linux gives ru_maxrss in KB as a high-water mark that never falls within the process. The turned
// run, registered second, therefore cannot report a lower peak than the upright one before it.
long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Put32(uint8_t* p, uint32_t v)
{
    // Lowest byte first, as BMP stores its numbers: 54 becomes 54, 0, 0, 0.
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Streams a 24-bit bottom-up BMP row by row, so that writing it costs no memory.
bool WriteLargeBmp(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // BMP rows are padded to a multiple of 4 bytes; 30000 already is one, so no padding is
    // written. Another kSide may need it.
    const uint32_t rowBytes = kSide * 3;
    uint8_t header[54] = {'B', 'M'};
    Put32(header + 2, 54 + rowBytes * kSide);
    Put32(header + 10, 54);
    Put32(header + 14, 40);
    Put32(header + 18, kSide);
    Put32(header + 22, kSide);
    // One plane and 24 bits per pixel; both are 16-bit fields whose high bytes stay zero from the
    // initialisation.
    header[26] = 1;
    header[28] = 24;
    Put32(header + 34, rowBytes * kSide);
    std::fwrite(header, 1, sizeof(header), f);
    std::vector<uint8_t> row(rowBytes);
    // A positive height means the bottom row comes first, so y runs downwards and remains the row
    // number counted from the top.
    for (int y = kSide - 1; y >= 0; --y)
    {
        for (int x = 0; x < kSide; ++x)
        {
            row[x * 3] = uint8_t(x);
            row[x * 3 + 1] = uint8_t(y);
            row[x * 3 + 2] = uint8_t(x ^ y);
        }
        std::fwrite(row.data(), 1, rowBytes, f);
    }
    return std::fclose(f) == 0;
}

// Opens the source, prepares it turned by the given quarter turns and reads every region row.
void ReadAll(benchmark::State& state, int turns)
{
    uint64_t checksum = 0;
    for (auto _ : state)
    {
        ResetImageCaches();
        oxImage image = oxImage::Create(g_path, "");
        // An image served by another cache would give figures for a different read path, so the
        // run stops with an error instead.
        if (!image.IsValid() || image.GetImageCache() != &GetLineImageCache())
        {
            state.SkipWithError("the source did not open as a line image");
            return;
        }
        image.GetTransform().Rotate(turns, false);
        if (!image.PrepareRead(PixelFormat(kPixelRgb24), false))
        {
            state.SkipWithError("PrepareRead failed");
            return;
        }
        // Asked for after the rotation and PrepareRead, so that the loop follows the prepared
        // region and not the file's own layout.
        const IntPoint size = image.GetRegionSize();
        for (int y = 0; y < size.y; ++y)
        {
            const uint8_t* line = image.GetLine(0, y, size.x);
            // One byte per row goes into the sum, at a column that moves with y: row 5 adds byte
            // 5. A null line adds 0.
            checksum += line ? line[y % (size.x * 3)] : 0;
        }
    }
    benchmark::DoNotOptimize(checksum);
    const long peak = PeakRssKb();
    state.counters["peak_rss_MiB"] = double(peak) / 1024.0;
    state.counters["above_start_MiB"] = double(peak - g_baselineKb) / 1024.0;
    // 300000000 bytes are about 286.1 MiB, the yardstick for above_start_MiB.
    state.counters["pixels_MiB"] = double(kSide) * kSide * 3 / 1048576.0;
}

void BM_ReadLineImageUpright(benchmark::State& state)
{
    ReadAll(state, 0);
}
void BM_ReadLineImageTurned(benchmark::State& state)
{
    ReadAll(state, 1);
}

BENCHMARK(BM_ReadLineImageUpright)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadLineImageTurned)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    bool keep = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
    {
        // Taken out here because the benchmark library should only see its own flags.
        if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps simultaneous runs from sharing a file; an unset or empty TMPDIR falls
    // back to /tmp.
    g_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/ov_lineimage_" + std::to_string(getpid()) + ".bmp";
    wxInitialize();
    RegisterStandardCodecs();
    if (!WriteLargeBmp(g_path))
    {
        std::fprintf(stderr, "cannot write %s\n", g_path.c_str());
        return 1;
    }
    // Measured after the toolkit, the codecs and the BMP writing, so their memory is not counted
    // as a cost of reading.
    g_baselineKb = PeakRssKb();
    std::printf("peak RSS before reading: %.1f MiB\n", g_baselineKb / 1024.0);
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ResetImageCaches();
    UnregisterAllCodecs();
    wxUninitialize();
    if (!keep) std::remove(g_path.c_str());
    return 0;
}
