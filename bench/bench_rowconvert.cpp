// Row conversions of the decode and encode paths: channel-order swaps of RGB words (the JPEG
// decoder's BGR rows to RGB lines) by hand and through the colour library, and narrowing of
// 16-bit rows to 8 bits for the encoders.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "zel/rowconvert.h"

namespace
{

constexpr int kRowWidth = 6000;

struct Rows
{
    PixelFormat from, to;
    std::vector<uint8_t> src, dst;

    Rows(const PixelFormat& s, const PixelFormat& d)
        : from(s), to(d), src(size_t(kRowWidth) * s.GetBytesPerPixel()),
          dst(size_t(kRowWidth) * d.GetBytesPerPixel())
    {
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
};

void Count(benchmark::State& state, const Rows& rows)
{
    state.SetItemsProcessed(state.iterations() * kRowWidth);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rows.src.size()));
}

void Convert(benchmark::State& state, const PixelFormat& from, const PixelFormat& to)
{
    Rows rows(from, to);
    for (auto _ : state)
    {
        ConvertPixelRow(rows.from, rows.src.data(), rows.dst.data(), rows.to, false, kRowWidth, true, false);
        benchmark::DoNotOptimize(rows.dst.data());
        benchmark::ClobberMemory();
    }
    Count(state, rows);
}

// The same pair the way rows without a hand-written path go: through the library, locked.
void ConvertThroughLibrary(benchmark::State& state, const PixelFormat& from, const PixelFormat& to)
{
    Rows rows(from, to);
    for (auto _ : state)
    {
        ConvertPixelRowThroughLibrary(rows.from, rows.src.data(), rows.dst.data(), rows.to, false, kRowWidth);
        benchmark::DoNotOptimize(rows.dst.data());
        benchmark::ClobberMemory();
    }
    Count(state, rows);
}

const PixelFormat kBgr8(kPixelRgb24), kRgb8(kPixelBgr24), kBgra8(kPixelArgb32), kRgb16(kPixelBgr48);
const PixelFormat kRgba16 = PixelFormat::FromCmsFormat(0x4009a), kRgba8 = PixelFormat::FromCmsFormat(0x40099);

void BM_SwapBgr8ToRgb8(benchmark::State& state)
{
    Convert(state, kBgr8, kRgb8);
}
void BM_SwapBgr8ToRgb8ThroughLibrary(benchmark::State& state)
{
    ConvertThroughLibrary(state, kBgr8, kRgb8);
}
void BM_SwapRgb16ToBgra8(benchmark::State& state)
{
    Convert(state, kRgb16, kBgra8);
}
void BM_SwapRgb16ToBgra8ThroughLibrary(benchmark::State& state)
{
    ConvertThroughLibrary(state, kRgb16, kBgra8);
}
// Word formats of one layout: the 16-bit line of a run to an 8-bit RGB destination.
void BM_NarrowWordRgb16To8(benchmark::State& state)
{
    Convert(state, kRgb16, kRgb8);
}
void BM_NarrowWordRgba16To8(benchmark::State& state)
{
    Convert(state, kRgba16, kRgba8);
}
// Table formats of one model.
void BM_NarrowTableArgb64To32(benchmark::State& state)
{
    Convert(state, PixelFormat(kPixelArgb64), PixelFormat(kPixelArgb32));
}
void BM_NarrowTableGray16To8(benchmark::State& state)
{
    Convert(state, PixelFormat(kPixelGray16), PixelFormat(kPixelGray8));
}

} // namespace

BENCHMARK(BM_SwapBgr8ToRgb8);
BENCHMARK(BM_SwapBgr8ToRgb8ThroughLibrary);
BENCHMARK(BM_SwapRgb16ToBgra8);
BENCHMARK(BM_SwapRgb16ToBgra8ThroughLibrary);
BENCHMARK(BM_NarrowWordRgb16To8);
BENCHMARK(BM_NarrowWordRgba16To8);
BENCHMARK(BM_NarrowTableArgb64To32);
BENCHMARK(BM_NarrowTableGray16To8);

BENCHMARK_MAIN();
