/*
 * Checks the pixel fills, the row copies and the rectangle and point arithmetic. Fills and large
 * copies write into buffers preset to 0xEE, so a byte written outside the intended area shows as
 * well as a wrong one inside it. The geometry tests fix the edge rules that other code can come to
 * depend on, such as touching, empty and unset rectangles and the direction of rounding.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "zel/zelgeometry.h"
#include "zel/zelmem.h"

namespace
{

// One fill call with its expected bytes. The member is a plain function pointer, so the lambdas
// given for it must not capture anything.
struct FillCase
{
    const char* name;
    void (*fill)(uint8_t* d, uint64_t count);
    uint64_t count;
    std::vector<uint8_t> expect;
};

// Every fill at every alignment writes exactly its pixels' bytes and no byte around them.
TEST(ZelFill, WritesExactlyItsBytesAtEveryAlignment)
{
    // Values are stored with the lowest byte first, and a fill uses only the low bits that fit its
    // pixel: fill16 drops the ABCD of 0xABCD1234, fill48 the 99AA on top. A count of 0 must leave
    // the buffer as it was.
    const std::vector<FillCase> cases = {
        {"fill32",
         [](uint8_t* d, uint64_t n) { ZelFill32(d, 0x11223344u, n); },
         2,
         {0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11}},
        {"fill32x5",
         [](uint8_t* d, uint64_t n) { ZelFill32(d, 0xA1B2C3D4u, n); },
         5,
         {0xD4, 0xC3, 0xB2, 0xA1, 0xD4, 0xC3, 0xB2, 0xA1, 0xD4, 0xC3,
          0xB2, 0xA1, 0xD4, 0xC3, 0xB2, 0xA1, 0xD4, 0xC3, 0xB2, 0xA1}},
        {"fill24",
         [](uint8_t* d, uint64_t n) { ZelFill24(d, 0x112233u, n); },
         2,
         {0x33, 0x22, 0x11, 0x33, 0x22, 0x11}},
        {"fill16",
         [](uint8_t* d, uint64_t n) { ZelFill16(d, 0xABCD1234u, n); },
         3,
         {0x34, 0x12, 0x34, 0x12, 0x34, 0x12}},
        {"fill48",
         [](uint8_t* d, uint64_t n) { ZelFill48(d, 0x99AA112233445566ull, n); },
         2,
         {0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
        {"fill64",
         [](uint8_t* d, uint64_t n) { ZelFill64(d, 0x0102030405060708ull, n); },
         1,
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"fill32 zero", [](uint8_t* d, uint64_t n) { ZelFill32(d, 0xFFFFFFFFu, n); }, 0, {}},
        {"fill24 zero", [](uint8_t* d, uint64_t n) { ZelFill24(d, 0xFFFFFFu, n); }, 0, {}},
        {"fill48 zero", [](uint8_t* d, uint64_t n) { ZelFill48(d, ~0ull, n); }, 0, {}},
    };
    for (const auto& c : cases)
    {
        for (int offset = 0; offset < 8; ++offset)
        {
            alignas(16) std::array<uint8_t, 64> buf;
            buf.fill(0xEE);
            // Starts at least 8 bytes into the buffer. The longest fill is 20 bytes, so even at
            // offset 7 it ends at 35 of 64 and leaves marked bytes on both sides.
            c.fill(buf.data() + 8 + offset, c.count);
            for (size_t i = 0; i < buf.size(); ++i)
            {
                // Wraps to a huge value for bytes in front of the fill. The test of i in the next
                // line keeps those out, and expect is only indexed when inside is true.
                const size_t rel = i - 8 - offset;
                const bool inside = i >= size_t(8 + offset) && rel < c.expect.size();
                EXPECT_EQ(buf[i], inside ? c.expect[rel] : 0xEE)
                    << c.name << " offset " << offset << " byte " << i;
            }
        }
    }
}

TEST(ZelCopyRows, ContiguousAndStridedAndBottomUp)
{
    const uint8_t src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t dst[12] = {};
    ZelCopyRows(dst, src, 4, 3, 4, 4);
    EXPECT_TRUE(ZelMemEqual(dst, src, 12));

    // Negative source stride: rows come in the order the source pointer walks.
    uint8_t flipped[6] = {};
    // Starts at the last source row, which holds 9 to 12, and steps back by 4, taking 2 bytes each
    // time: 9 10, then 5 6, then 1 2.
    ZelCopyRows(flipped, src + 8, 2, 3, 2, -4);
    const uint8_t expect[6] = {9, 10, 5, 6, 1, 2};
    EXPECT_TRUE(ZelMemEqual(flipped, expect, 6));
    // With a length of 0, null pointers must be accepted and count as equal.
    EXPECT_TRUE(ZelMemEqual(nullptr, nullptr, 0));
    ZelFree(nullptr);
}

TEST(Geometry, RectangleRules)
{
    struct Case
    {
        IntRect a, b, intersect, unite;
    };
    // Each row holds a, b, their intersection and their union. Rectangles that only touch, such as
    // x from 0 to 10 and from 10 to 15, have no intersection, and the result is all zero. A
    // rectangle of width 0 is ignored by the union, whichever side it stands on, so its origin
    // does not stretch the result.
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {0, 0, 0, 0}, {0, 0, 15, 10}},
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, {0, 0, 15, 15}},
        {{0, 0, 0, 5}, {3, 4, 2, 2}, {0, 0, 0, 0}, {3, 4, 2, 2}},
        {{3, 4, 2, 2}, {0, 0, 0, 5}, {0, 0, 0, 0}, {3, 4, 2, 2}},
        // The unset default takes part in the arithmetic: a width of -1 is not zero.
        {IntRect(), {10, 10, 5, 5}, {0, 0, 0, 0}, {0, 0, 15, 15}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.a & c.b, c.intersect);
        EXPECT_EQ(c.a | c.b, c.unite);
        IntRect inPlace = c.a;
        inPlace.Union(c.b);
        EXPECT_EQ(inPlace, c.unite);
    }
    EXPECT_EQ(IntRect(), IntRect(0, 0, -1, -1));
    EXPECT_EQ(FloatRect(), FloatRect(0, 0, -1, -1));
    EXPECT_EQ(DoubleRect(), DoubleRect(0, 0, -1, -1));
    // The amounts apply to left, top, right and bottom: x is 10 - 1, y is 10 - 2, the width 5 + 1
    // + 3 = 9 and the height 5 + 2 + 4 = 11.
    EXPECT_EQ(IntRect(10, 10, 5, 5).Inflate(1, 2, 3, 4), IntRect(9, 8, 9, 11));
    EXPECT_EQ(DoubleRect(0.5, 0.5, 1.0, 1.0).GetEnclosingIntRect(), IntRect(0, 0, 2, 2));
    // The left edge is rounded down, not toward zero: -0.5 gives -1, and the right edge 0.5 gives
    // 1, so the width is 2.
    EXPECT_EQ(DoubleRect(-0.5, 2.0, 1.0, 1.0).GetEnclosingIntRect(), IntRect(-1, 2, 2, 1));
    FloatRect fr(0, 0, 10, 10);
    fr.Intersect(FloatRect(5, 5, 10, 10));
    EXPECT_EQ(fr, FloatRect(5, 5, 5, 5));
}

TEST(Geometry, PointConversions)
{
    // Unlike the enclosing rectangle, this conversion and the integer division cut toward zero:
    // -1.7 becomes -1, and -3 / 2 becomes -1.
    EXPECT_EQ(IntPoint(FloatPoint(-1.7f, 2.7f)), IntPoint(-1, 2));
    EXPECT_EQ(IntPoint(-3, 7) / 2, IntPoint(-1, 3));
    EXPECT_TRUE(IntPoint(1, 2) != IntPoint(1, 3));
    const FloatPoint p = FloatPoint(1.0f, 2.0f) * 0.1;
    // Compared exactly, without tolerance, against products taken in float.
    EXPECT_EQ(p.x, 1.0f * 0.1f);
    EXPECT_EQ(p.y, 2.0f * 0.1f);
    EXPECT_EQ(FloatPoint(3.0f, 4.0f) - FloatPoint(1.0f, 1.0f), FloatPoint(2.0f, 3.0f));
}

} // namespace

// Bands of tens of megabytes are copied by several threads: every row must land at its own
// stride, whole blocks and strided rows alike, and nothing past a row's bytes may be touched.
TEST(ZelMem, LargeRowCopiesLandRowByRow)
{
    struct Case
    {
        const char* name;
        uint64_t rowBytes, rows;
        int64_t dstStride, srcStride;
    };
    // Row bytes, row count, destination stride and source stride. In the third case each
    // destination row is followed by 16 bytes that must stay untouched; the last has just two rows
    // of 9 MiB to share out.
    const Case cases[] = {
        {"one small block", 1000, 3, 1000, 1000},
        {"one large block", 36000, 1000, 36000, 36000},
        {"large rows into wider rows", 36000, 700, 36016, 36000},
        {"large rows out of wider rows", 30000, 900, 30000, 30100},
        {"fewer rows than threads", 9u << 20, 2, (9 << 20) + 8, 9 << 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> src(size_t(c.srcStride) * c.rows), dst(size_t(c.dstStride) * c.rows, 0xEE);
        // The i / 977 term shifts the sequence every 977 bytes, so that a row copied from a wrong
        // place is unlikely to match.
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i * 131 + i / 977);
        ZelCopyRowsLarge(dst.data(), src.data(), c.rowBytes, c.rows, c.dstStride, c.srcStride);
        for (uint64_t r = 0; r < c.rows; ++r)
        {
            const uint8_t* d = dst.data() + r * uint64_t(c.dstStride);
            const uint8_t* s = src.data() + r * uint64_t(c.srcStride);
            ASSERT_EQ(std::memcmp(d, s, size_t(c.rowBytes)), 0) << "row " << r;
            // Runs only where the destination stride is larger than the row, and covers the gap
            // after the last row too.
            for (int64_t x = int64_t(c.rowBytes); x < c.dstStride; ++x)
                ASSERT_EQ(d[x], 0xEE) << "row " << r << " byte " << x;
        }
    }
}
