// Row conversion from 8 to 16 bits per channel and area-averaged reduction of a 24-megapixel image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "zel/rowconvert.h"
#include "zel/zelimage.h"

namespace
{

// Times two pixel operations on generated data. ConvertRow takes one row from one format to
// another and Reduce shrinks a whole image; the BM_ functions only pick format codes and target
// sizes for them. Both helpers allocate and fill their buffers before the timed loop, so that cost
// stays out of the figures, and both count source pixels, which keeps rates comparable between
// target sizes.
constexpr int kRowWidth = 6000;

void ConvertRow(benchmark::State& state, int from, int to)
{
    PixelFormat s(from), d(to);
    // Each buffer is sized from its own format, so a wider target fits: a row takes 18000 bytes at
    // 3 bytes per pixel and 36000 at 6.
    std::vector<uint8_t> src(static_cast<size_t>(kRowWidth) * s.GetBytesPerPixel());
    std::vector<uint8_t> dst(static_cast<size_t>(kRowWidth) * d.GetBytesPerPixel());
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint8_t>(i * 7);
    for (auto _ : state)
    {
        ConvertPixelRow(s, src.data(), dst.data(), d, false, kRowWidth, true, false);
        // Passing the pointer out and then clobbering memory makes the compiler treat the row as
        // read, so it cannot drop the conversion.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRowWidth);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}

// 24-bit BGR to 48-bit BGR: both described by their colour-library words.
void BM_ConvertRowRgb24To48(benchmark::State& state)
{
    ConvertRow(state, 20, 25);
}
// 32-bit RGB to 64-bit RGB: table formats of the same model.
void BM_ConvertRowRgb32To64(benchmark::State& state)
{
    ConvertRow(state, 21, 26);
}
// 32-bit ARGB to 64-bit ARGB.
void BM_ConvertRowArgb32To64(benchmark::State& state)
{
    ConvertRow(state, 22, 27);
}

// Area-averaged reduction of a 6000 x 4000 image to w x h.
void Reduce(benchmark::State& state, int type, int w, int h)
{
    ZelImage src(6000, 4000, PixelFormat(type));
    for (uint32_t y = 0; y < src.height; ++y)
    {
        uint8_t* row = src.Row(y);
        // 13 is odd, so the low byte takes all 256 values before repeating; y * 5 shifts the
        // pattern per row, row 0 starting at 0 and row 1 at 5.
        for (int32_t i = 0; i < src.stride; ++i)
            row[i] = static_cast<uint8_t>(i * 13 + y * 5);
    }
    ZelImage dst(w, h, PixelFormat(type));
    for (auto _ : state)
    {
        src.ScaleTo(dst, 0, 0, w, h, 0);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 6000 * 4000);
}

// At a factor of exactly 2, each target pixel covers its own 2 x 2 source block.
void BM_StretchAreaHalve6000x4000Argb32(benchmark::State& state)
{
    Reduce(state, 22, 3000, 2000);
}
void BM_StretchAreaHalve6000x4000Rgb24(benchmark::State& state)
{
    Reduce(state, 20, 3000, 2000);
}
void BM_StretchAreaHalve6000x4000Bgr24(benchmark::State& state)
{
    Reduce(state, 19, 3000, 2000);
}
// A factor of 2.5: spans share their edge pixels and rows.
void BM_StretchAreaReduce6000x4000To2400x1600Rgb24(benchmark::State& state)
{
    // Target pixel 0 covers source columns 0 to 2.5 and pixel 1 covers 2.5 to 5, so column 2 is
    // split between them.
    Reduce(state, 20, 2400, 1600);
}
void BM_StretchAreaReduce6000x4000To2400x1600Argb32(benchmark::State& state)
{
    Reduce(state, 22, 2400, 1600);
}
void BM_StretchAreaReduce6000x4000To2400x1600Rgb48(benchmark::State& state)
{
    Reduce(state, 25, 2400, 1600);
}
void BM_StretchAreaHalve6000x4000Gray8(benchmark::State& state)
{
    Reduce(state, 10, 3000, 2000);
}
void BM_StretchAreaHalve6000x4000Gray16(benchmark::State& state)
{
    Reduce(state, 11, 3000, 2000);
}
void BM_StretchAreaHalve6000x4000Rgb48(benchmark::State& state)
{
    Reduce(state, 25, 3000, 2000);
}

} // namespace

BENCHMARK(BM_ConvertRowRgb24To48);
BENCHMARK(BM_ConvertRowRgb32To64);
BENCHMARK(BM_ConvertRowArgb32To64);
BENCHMARK(BM_StretchAreaHalve6000x4000Argb32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchAreaHalve6000x4000Rgb24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchAreaHalve6000x4000Bgr24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchAreaReduce6000x4000To2400x1600Rgb24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchAreaReduce6000x4000To2400x1600Argb32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchAreaReduce6000x4000To2400x1600Rgb48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchAreaHalve6000x4000Gray8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchAreaHalve6000x4000Gray16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchAreaHalve6000x4000Rgb48)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
