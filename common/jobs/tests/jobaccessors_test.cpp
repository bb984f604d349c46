/*
 * Checks the row conversions between 8 and 16 bits per channel: widening, reading beyond the ends
 * of a line, and narrowing. Widen wraps ConvertRowClamped for the first two. The last test feeds
 * the same repeatable noise to ConvertPixelsFrom16 and to the general ConvertPixelRow and expects
 * equal bytes.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "common/jobs/jobaccessors.h"
#include "zel/pixelformat.h"
#include "zel/rowconvert.h"

namespace
{

std::vector<uint16_t> Widen(const std::vector<uint8_t>& line, const PixelFormat& from, int32_t x,
                            int32_t count)
{
    const PixelFormat to = from.WithBitsPerChannel(16);
    // The filler makes samples that the conversion failed to write show up in the comparison.
    std::vector<uint16_t> out(size_t(count) * to.GetChannelCount(), 0xBEEF);
    const int32_t width = int32_t(line.size() / size_t(from.GetBytesPerPixel()));
    EXPECT_TRUE(ConvertRowClamped(x, count, line.data(), from, width, reinterpret_cast<uint8_t*>(out.data()),
                                  to, nullptr));
    return out;
}

TEST(JobAccessors, EightBitChannelsWidenByRepetition)
{
    const PixelFormat gray8(10);
    ASSERT_EQ(gray8.GetBitsPerChannel(), 8);
    // Repeating the byte is the same as multiplying by 257: 128 becomes 128 * 257 = 32896, and 255
    // reaches the full 65535.
    EXPECT_EQ(Widen({0, 128, 255}, gray8, 0, 3), (std::vector<uint16_t>{0, 32896, 65535}));
}

TEST(JobAccessors, ReadsOutsideTheLineTakeTheEdgePixels)
{
    const PixelFormat gray8(10);
    const std::vector<uint8_t> line = {10, 20, 30, 40};
    // Start -3 and count 5 cover positions -3 to 1: four times the first pixel, 10 * 257 = 2570,
    // then 20 * 257 = 5140. A range wholly outside the line repeats the nearest edge pixel.
    const struct
    {
        int32_t x, count;
        std::vector<uint16_t> expected;
    } cases[] = {
        {-3, 5, {2570, 2570, 2570, 2570, 5140}},
        {2, 4, {7710, 10280, 10280, 10280}},
        {-1, 6, {2570, 2570, 5140, 7710, 10280, 10280}},
        {6, 2, {10280, 10280}},
        {-9, 2, {2570, 2570}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Widen(line, gray8, c.x, c.count), c.expected) << c.x << " " << c.count;
}

TEST(JobAccessors, SixteenBitRowsNarrowToTheHighByte)
{
    const PixelFormat rgb8(20);
    const PixelFormat rgb16 = rgb8.WithBitsPerChannel(16);
    ASSERT_EQ(rgb16.GetBitsPerChannel(), 16);
    // Two RGB pixels. The low byte is cut off without rounding, so 255 gives 0 and 511 gives 1.
    const uint16_t in[6] = {0, 255, 256, 65535, 32896, 511};
    uint8_t out[6] = {};
    ASSERT_TRUE(ConvertPixelsFrom16(reinterpret_cast<const uint8_t*>(in), rgb16, out, rgb8, 2));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0, 0, 1, 255, 128, 1}));

    // Sixteen-bit data passes unchanged both ways.
    uint16_t back[6] = {};
    ASSERT_TRUE(ConvertPixelsTo16(reinterpret_cast<const uint8_t*>(in), rgb16,
                                  reinterpret_cast<uint8_t*>(back), rgb16, 2, nullptr));
    EXPECT_EQ(std::memcmp(in, back, sizeof in), 0);
}

TEST(JobAccessors, NarrowingTo8BitsMatchesTheRowConverter)
{
    // The formats the encoders take at 8 bits and the CMYK word, from their 16-bit forms; odd
    // widths leave a tail after any whole vector of samples.
    const PixelFormat narrow[] = {PixelFormat(10), PixelFormat(12), PixelFormat(19), PixelFormat(20),
                                  PixelFormat(22), PixelFormat(23), PixelFormatCmyk8};
    for (const PixelFormat& to : narrow)
        for (int32_t count : {1, 7, 33, 1001})
        {
            const PixelFormat wide = to.WithBitsPerChannel(16);
            // A format without a valid form at 16 bits has nothing to narrow from.
            if (!wide.IsValid()) continue;
            std::vector<uint8_t> in(size_t(count) * size_t(wide.GetBytesPerPixel()));
            // The seed depends only on width and format, so a failing case gives the same bytes on
            // every run.
            uint32_t s = uint32_t(count) * 7919u + to.cmsFormat;
            for (uint8_t& b : in)
            {
                s = s * 1103515245u + 12345u;
                b = uint8_t(s >> 16);
            }
            // The two buffers start with different fillers, so a byte that neither conversion
            // writes counts as a difference.
            std::vector<uint8_t> ours(size_t(count) * size_t(to.GetBytesPerPixel()), 0xAB);
            std::vector<uint8_t> converter(ours.size(), 0xCD);
            ASSERT_TRUE(ConvertPixelsFrom16(in.data(), wide, ours.data(), to, count));
            ASSERT_TRUE(ConvertPixelRow(wide, in.data(), converter.data(), to, false, count, false, false));
            EXPECT_EQ(ours, converter) << to.GetDescription().c_str() << " x" << count;
        }
}

} // namespace
