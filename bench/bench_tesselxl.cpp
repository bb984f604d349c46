// Time of a Tessel XL 2x enlargement of a 3000 x 2000 16-bit RGB image to 6000 x 4000 through
// the multi-threaded filter manager, on one worker and on every processor. Two pictures: a
// photograph-like scene (smooth shading, hard-edged shapes, a textured region, mild noise),
// where most pixels take the flat path, and pure noise, where every pixel takes the
// edge-adaptive path (the worst case). "cores" is the processor count of the machine.
//
//   bench_tesselxl --write-image <file.ppm>   writes the scene as a 16-bit PPM and exits, so
//                                             that bench/compare_tesselxl.sh can time a peer
//                                             on the same pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bench/benchengine.h"
#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/lnvview2.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

namespace
{
constexpr int kSrcW = 3000, kSrcH = 2000, kDstW = 6000, kDstH = 4000;

uint32_t Hash(uint32_t x, uint32_t y, uint32_t k)
{
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ k * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Red, green and blue of a scene pixel.
void ScenePixel(int x, int y, int v[3])
{
    for (int c = 0; c < 3; c++)
    {
        double s = 22000 + 11000 * std::sin(x / 310.0 + c) * std::cos(y / 270.0) +
                   7000 * std::sin((x + y) / 900.0 + 2 * c);
        // Hard-edged shapes.
        const double dx = x - 900, dy = y - 700;
        if (dx * dx + dy * dy < 380.0 * 380.0) s = 52000 - 9000 * c;
        if (x > 1700 && x < 2300 && y > 1200 && y < 1750) s = 6000 + 3000 * c;
        if (std::fabs((x - 400) * 0.6 - (y - 1500)) < 30) s = 60000;
        // Foliage-like texture in one region, fabric-like stripes in another.
        if (x > 2300 && y < 1000) s += static_cast<double>(Hash(x / 3, y / 3, c) % 9000) - 4500;
        if (x < 700 && y < 600) s += 5000 * std::sin(x * 0.9) * std::sin(y * 0.7);
        s += static_cast<double>(Hash(x, y, c) % 1200) - 600;
        v[c] = s < 0 ? 0 : (s > 65535 ? 65535 : static_cast<int>(s));
    }
}

// 16-bit RGB in the system's layout: blue, green, red in memory.
ZelImage* Scene()
{
    ZelImage* s = new ZelImage(kSrcW, kSrcH, PixelFormat(kPixelRgb48), 0);
    for (int y = 0; y < kSrcH; y++)
        for (int x = 0; x < kSrcW; x++)
        {
            int v[3];
            ScenePixel(x, y, v);
            uint16_t* p = reinterpret_cast<uint16_t*>(s->Row(y)) + 3 * x;
            p[0] = static_cast<uint16_t>(v[2]);
            p[1] = static_cast<uint16_t>(v[1]);
            p[2] = static_cast<uint16_t>(v[0]);
        }
    return s;
}

ZelImage* Noise()
{
    ZelImage* s = new ZelImage(kSrcW, kSrcH, PixelFormat(kPixelRgb48), 0);
    for (int y = 0; y < kSrcH; y++)
        for (int x = 0; x < 3 * kSrcW; x++)
            reinterpret_cast<uint16_t*>(s->Row(y))[x] = static_cast<uint16_t>(Hash(x, y, 7));
    return s;
}

bool WritePpm(const char* path)
{
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n65535\n", kSrcW, kSrcH);
    std::unique_ptr<uint8_t[]> row(new uint8_t[6 * kSrcW]);
    for (int y = 0; y < kSrcH; y++)
    {
        for (int x = 0; x < kSrcW; x++)
        {
            int v[3];
            ScenePixel(x, y, v);
            for (int c = 0; c < 3; c++)
            {
                row[6 * x + 2 * c] = static_cast<uint8_t>(v[c] >> 8);
                row[6 * x + 2 * c + 1] = static_cast<uint8_t>(v[c]);
            }
        }
        std::fwrite(row.get(), 1, 6 * kSrcW, f);
    }
    return std::fclose(f) == 0;
}

void TesselXL2x(benchmark::State& state, ZelImage* src)
{
    ZelImageAccessor source(src, kAccessRead);
    BenchManager manager(LnvView2::kDescription, LnvView2::Create);
    manager.host.source = &source;
    FilterParams* p = manager.host.params;
    GfxScalerFilter::SetAreaParams(p, 0, 0, kDstW, kDstH, 0, 0, kSrcW, kSrcH);
    p->SetDouble(p->FindParam("sharpness"), 1.0);
    p->SetDouble(p->FindParam("edgeBoost"), 0.5);
    p->SetDouble(p->FindParam("detailBoost"), 0.5);
    p->SetInt(p->FindParam("skinFilter"), 1);
    ZelImage dest(kDstW, kDstH, PixelFormat(kPixelRgb48), 0);
    std::memset(dest.data, 0, static_cast<size_t>(dest.stride) * kDstH);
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

void BM_TesselXL2x_Scene(benchmark::State& state)
{
    static ZelImage* src = Scene();
    TesselXL2x(state, src);
}

void BM_TesselXL2x_Noise(benchmark::State& state)
{
    static ZelImage* src = Noise();
    TesselXL2x(state, src);
}

void Workers(benchmark::internal::Benchmark* b)
{
    b->Arg(1);
    b->Arg(ZelThread::GetCPUCount());
}
} // namespace

BENCHMARK(BM_TesselXL2x_Scene)->Apply(Workers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_TesselXL2x_Noise)->Apply(Workers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-image") == 0) return WritePpm(argv[2]) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
