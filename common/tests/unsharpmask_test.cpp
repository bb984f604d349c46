// The unsharp-mask post process and the grain noise.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "common/grainnoise.h"
#include "common/unsharpmaskpostprocess.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelimage.h"

namespace
{
constexpr int kGray8 = 10;
constexpr int kRgb24 = 20;
constexpr int kRgb48 = 25;

// Notes the y of each row in the order of writing, then lets the base accessor store it, so a test
// can tell after which input row an output row came out.
class RowLog : public ZelImageAccessor
{
public:
    explicit RowLog(ZelImage* image) : ZelImageAccessor(image, kAccessReadWrite) {}
    void WriteRowData(int32_t x, int32_t y, int32_t count, const uint8_t* src, GfxFilter* writer) override
    {
        rows.push_back(y);
        ZelImageAccessor::WriteRowData(x, y, count, src, writer);
    }
    std::vector<int> rows;
};

// Sharpens a whole image given as rows of 8-bit samples; returns the output pixels.
std::vector<uint8_t> Sharpen(const std::vector<std::vector<uint8_t>>& rows, int type, double radius,
                             double amount, double grain = 0)
{
    // The first row sets the width, so there must be at least one row, and the others must be as
    // long.
    const int h = int(rows.size());
    const int bpp = PixelFormat(type).GetBytesPerPixel();
    const int w = int(rows[0].size()) / bpp;
    ZelImage out(w, h, PixelFormat(type));
    ZelImageAccessor acc(&out, kAccessWrite);
    UnsharpMaskPostProcess usm(&acc);
    // Begin turns these settings into the kernel and the grain amplitude, so they have to be set
    // before it.
    usm.SetRadius(radius);
    usm.SetAmount(amount);
    usm.SetGrain(grain);
    usm.Begin(IntRect(0, 0, w, h), PixelFormat(type));
    for (int y = 0; y < h; ++y)
        usm.AddRow(y, w, rows[size_t(y)].data());
    usm.Finish();
    std::vector<uint8_t> v;
    for (int y = 0; y < h; ++y)
        v.insert(v.end(), out.Row(y), out.Row(y) + w * bpp);
    return v;
}

TEST(UnsharpMask, KernelSizeFollowsTheRadius)
{
    // The half width e is int(0.99 + radius): 1.875 gives 2 and a 5 x 5 kernel, 7.5 gives 8 and 17
    // x 17, 0.75 gives 1 and 3 x 3. A size of 0 means that sharpening is off.
    struct Case
    {
        double radius, amount;
        int height, size;
    } const cases[] = {
        {1.875, 0.75, 10, 5}, {7.5, 0.75, 40, 17}, {0.75, 1, 10, 3}, {0.005, 1, 10, 0}, // radius too small
        {2, 0.005, 10, 0},                                                              // amount too small
        {1.875, 1, 2, 0},                                                               // no taller than e
    };
    for (const Case& c : cases)
    {
        ZelImage img(8, c.height, PixelFormat(kRgb48));
        ZelImageAccessor acc(&img, kAccessWrite);
        UnsharpMaskPostProcess usm(&acc);
        usm.SetRadius(c.radius);
        usm.SetAmount(c.amount);
        usm.Begin(IntRect(0, 0, 8, c.height), PixelFormat(kRgb48));
        EXPECT_EQ(usm.GetKernelSize(), c.size) << c.radius;
        if (c.size)
        {
            // (1 + amount) x identity minus amount x a normalised Gaussian.
            long sum = 0;
            // The exact weights add up to 1, which is 4096 in fixed point. Truncation moves a
            // weight by less than 1, so the sum is off by less than the number of weights, 25 for
            // a 5 x 5 kernel.
            for (int i = 0; i < c.size * c.size; ++i)
                sum += usm.GetKernel()[i];
            EXPECT_NEAR(sum, 4096, c.size * c.size);
        }
        usm.Finish();
    }
}

// The filter evaluated directly per sample, edges extended by repetition.
template <class S>
std::vector<S> ReferenceSharpen(const std::vector<S>& img, int w, int h, int spp, int channels, int bits,
                                const int32_t* K, int n)
{
    // The minimum and maximum come from the 5 x 5 samples around the centre, even under a larger
    // kernel: with n = 17 and e = 8 the band is 6 to 10. A 3 x 3 kernel is smaller than that, so
    // it uses its whole window.
    const int e = n / 2, maxv = (1 << bits) - 1;
    const int bandLo = e == 1 ? 0 : e - 2, bandHi = e == 1 ? n - 1 : e + 2;
    auto at = [&](int x, int y, int c)
    {
        x = x < 0 ? 0 : (x >= w ? w - 1 : x);
        y = y < 0 ? 0 : (y >= h ? h - 1 : y);
        return int32_t(img[size_t(y * w + x) * spp + c]);
    };
    // Starting from a copy leaves samples beyond the filtered channels as they were in the input.
    std::vector<S> out(img);
    for (int y = 0; y < h; ++y)
        for (int m = 0; m < w; ++m)
            for (int c = 0; c < channels; ++c)
            {
                int32_t sum = 0, lo = maxv, hi = 0;
                for (int u = 0; u < n; ++u)
                    for (int k = 0; k < n; ++k)
                    {
                        const int32_t v = at(m + k - e, y + u - e, c);
                        sum += K[u * n + k] * v;
                        if (u >= bandLo && u <= bandHi && k >= bandLo && k <= bandHi)
                            lo = v < lo ? v : lo, hi = v > hi ? v : hi;
                    }
                // 3276 and 820 are about 0.8 and 0.2 of 4096 and add up to exactly 4096. With hi
                // equal to maxv the upper limit is therefore maxv itself, and the result stays in
                // range.
                const int32_t v = sum >> 12, low = (3276 * lo) >> 12, high = (3276 * hi + 820 * maxv) >> 12;
                out[size_t(y * w + m) * spp + c] = S(v < low ? low : (v > high ? high : v));
            }
    return out;
}

// Compares the output bit for bit, so a change to rounding, edge padding or the order of the
// clamps in the filter shows up here.
TEST(UnsharpMask, MatchesThePlainEvaluation)
{
    // The 16-bit widths are not multiples of eight samples: 13 pixels of three channels make 39,
    // which is four vector groups and 7 left over. Where AVX2 is present, one row thus runs
    // through both the vector and the scalar code.
    struct Case
    {
        int type, w, h;
        double radius, amount;
    } const cases[] = {
        {kRgb48, 13, 9, 1.875, 0.75}, {kRgb48, 21, 12, 7.5, 3.75}, {kRgb48, 3, 5, 0.75, 2},
        {kRgb24, 11, 7, 1.875, 1.5},  {kGray8, 9, 6, 1.2, 0.9},
    };
    for (const Case& c : cases)
    {
        const PixelFormat f(c.type);
        const int spp = f.GetChannelCount(), bpp = f.GetBytesPerPixel();
        // The seed depends on the size alone, so a failing case repeats with the same pixels. The
        // top byte is taken because the low bits of such a generator repeat after a short period.
        uint32_t seed = uint32_t(c.w * 977 + c.h);
        std::vector<std::vector<uint8_t>> rows(size_t(c.h), std::vector<uint8_t>(size_t(c.w * bpp)));
        for (auto& r : rows)
            for (auto& b : r)
                b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);

        // This run gets no rows; it serves to read the kernel that Begin builds.
        ZelImage probe(c.w, c.h, f);
        ZelImageAccessor acc(&probe, kAccessWrite);
        UnsharpMaskPostProcess usm(&acc);
        usm.SetRadius(c.radius);
        usm.SetAmount(c.amount);
        usm.Begin(IntRect(0, 0, c.w, c.h), f);
        ASSERT_GT(usm.GetKernelSize(), 0);
        // Copied before Finish, which clears the kernel.
        const std::vector<int32_t> K(usm.GetKernel(),
                                     usm.GetKernel() + usm.GetKernelSize() * usm.GetKernelSize());
        const int n = usm.GetKernelSize();
        usm.Finish();

        const std::vector<uint8_t> got = Sharpen(rows, c.type, c.radius, c.amount);
        if (f.GetBitsPerChannel() == 16)
        {
            std::vector<uint16_t> img, out(got.size() / 2);
            for (auto& r : rows)
                img.insert(img.end(), reinterpret_cast<uint16_t*>(r.data()),
                           reinterpret_cast<uint16_t*>(r.data()) + c.w * spp);
            std::memcpy(out.data(), got.data(), got.size());
            EXPECT_EQ(out, ReferenceSharpen(img, c.w, c.h, spp, spp, 16, K.data(), n)) << c.w;
        }
        else
        {
            std::vector<uint8_t> img;
            for (auto& r : rows)
                img.insert(img.end(), r.begin(), r.end());
            EXPECT_EQ(got, ReferenceSharpen(img, c.w, c.h, spp, spp, 8, K.data(), n)) << c.w;
        }
    }
}

TEST(UnsharpMask, RowsAreWrittenBehindAndFlushedAtTheEnd)
{
    // The lists are cumulative. With e = 2, rows 0 and 1 still lack lines below them, and row 2,
    // being the last, releases all three at once. With e = 3 the height of 3 is not greater than
    // e, so rows pass straight through.
    struct Case
    {
        double radius;
        std::vector<std::vector<int>> writtenAfterEachRow;
    } const cases[] = {
        {1.875, {{}, {}, {0, 1, 2}}},    // e = 2: everything waits for the last row
        {2.5, {{0}, {0, 1}, {0, 1, 2}}}, // e = 3 is off for three rows
    };
    for (const Case& c : cases)
    {
        ZelImage img(4, 3, PixelFormat(kRgb48));
        RowLog log(&img);
        UnsharpMaskPostProcess usm(&log);
        usm.SetRadius(c.radius);
        usm.SetAmount(1);
        usm.Begin(IntRect(0, 0, 4, 3), PixelFormat(kRgb48));
        std::vector<uint16_t> row(12, 1000);
        for (int y = 0; y < 3; ++y)
        {
            usm.AddRow(y, 4, reinterpret_cast<const uint8_t*>(row.data()));
            EXPECT_EQ(log.rows, c.writtenAfterEachRow[size_t(y)]) << c.radius << " row " << y;
        }
        usm.Finish();
    }
}

TEST(UnsharpMask, FlatAreasStayAndEdgesStayInTheirBand)
{
    // Left half 50, right half 200, 8-bit gray, 24 x 12.
    std::vector<std::vector<uint8_t>> rows(12, std::vector<uint8_t>(24));
    for (auto& r : rows)
        for (int x = 0; x < 24; ++x)
            r[size_t(x)] = x < 12 ? 50 : 200;
    // With e = 2 the step at x = 12 reaches columns 10 to 13 only. The tolerance of 2 in the flat
    // parts allows for truncated weights, which need not add up to exactly 4096.
    const std::vector<uint8_t> out = Sharpen(rows, kGray8, 1.875, 3.75);
    int lowest = 255, highest = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x)
        {
            const int v = out[size_t(y * 24 + x)];
            lowest = v < lowest ? v : lowest;
            highest = v > highest ? v : highest;
            if (x < 8)
            {
                EXPECT_NEAR(v, 50, 2) << x;
            }
            if (x >= 16)
            {
                EXPECT_NEAR(v, 200, 2) << x;
            }
        }
    // Held within 0.8 x the local minimum and 0.8 x the maximum + 0.2 x 255.
    EXPECT_EQ(lowest, (3276 * 50) >> 12);
    EXPECT_EQ(highest, (3276 * 200 + 820 * 255) >> 12);

    // A step from 0 to the maximum cannot leave the sample range.
    for (auto& r : rows)
        for (int x = 0; x < 24; ++x)
            r[size_t(x)] = x < 12 ? 0 : 255;
    // With e = 8 the window of column 0 ends at column 8 and that of column 23 starts at column
    // 15, so neither sees the step. Padding repeats the edge pixel and brings in no other value.
    const std::vector<uint8_t> step = Sharpen(rows, kGray8, 7.5, 3.75);
    EXPECT_EQ(step[0], 0);
    EXPECT_EQ(step[23], 255);
}

TEST(UnsharpMask, WithoutSharpeningRowsGetGrainOrPassUnchanged)
{
    std::vector<std::vector<uint8_t>> rows(4, std::vector<uint8_t>(3 * 16, 128));
    // A radius below 0.01 switches sharpening off, which leaves grain as the one thing that can
    // change a pixel.
    const std::vector<uint8_t> plain = Sharpen(rows, kRgb24, 0.001, 1, 0);
    EXPECT_EQ(plain, std::vector<uint8_t>(4 * 48, 128));
    const std::vector<uint8_t> grainy = Sharpen(rows, kRgb24, 0.001, 1, 0.5);
    EXPECT_NE(grainy, plain);
    // The grain of a pixel is a function of its position: the same again.
    EXPECT_EQ(Sharpen(rows, kRgb24, 0.001, 1, 0.5), grainy);
}

TEST(GrainNoise, OffsetsAreClampedToTheSampleRange)
{
    const int32_t* table = GrainNoise::GetTable();
    int32_t index = 0;
    // A positive entry is needed, since the amount below is found by dividing by it.
    while (table[index] <= 0)
        ++index;
    const int32_t t = table[index];
    // An amount that makes the first pixel's offset exactly +10, and one for -10.
    const int32_t plus10 = (10 * 65536 + t - 1) / t;
    // The cases expect the first pixel to take the table entry one after the seed.
    const int32_t seed = index - 1;
    ASSERT_EQ((plus10 * t) >> 16, 10);
    const int32_t minus10 = -plus10;
    // The shift rounds towards minus infinity, so the negative offset is -11 unless the product
    // divides evenly. Both -10 and -11 take an input of 5 down to 0.
    ASSERT_EQ((minus10 * t) >> 16, -11 + ((minus10 * t) % 65536 == 0));

    struct Case
    {
        int bits;
        int32_t amount;
        uint16_t in, out;
    } const cases[] = {
        {8, plus10, 250, 255},    {8, plus10, 100, 110}, {8, minus10, 5, 0}, {16, plus10, 65530, 65535},
        {16, plus10, 1000, 1010}, {16, minus10, 5, 0},   {8, 0, 77, 77},     {16, 0, 60000, 60000},
    };
    for (const Case& c : cases)
    {
        // Two bytes hold one sample of either depth.
        uint8_t src[2], dst[2] = {0, 0};
        if (c.bits == 8)
            src[0] = uint8_t(c.in);
        else
            *reinterpret_cast<uint16_t*>(src) = c.in;
        GrainNoise::Apply(1, c.bits, 1, c.bits / 8, src, dst, c.amount, seed);
        const uint16_t got = c.bits == 8 ? dst[0] : *reinterpret_cast<uint16_t*>(dst);
        EXPECT_EQ(got, c.out) << c.bits << " " << c.in;
    }
}
} // namespace
