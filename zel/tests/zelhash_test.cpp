/*
 * Checks the hash against the same steps written out in the test, Base64 decoding against known
 * byte strings, and the random generator by its ranges and by comparing generators with equal and
 * different seeds. Exact random values are not fixed here, but the hash results are, so changing
 * the hash steps breaks the test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zel/zelhash.h"

namespace
{

uint32_t Rotl(uint32_t v, uint32_t n)
{
    // A rotation by 0 has to return v directly, since shifting a 32-bit value by 32 is undefined
    // in C++.
    n &= 31;
    return n ? (v << n) | (v >> (32 - n)) : v;
}

TEST(HashData, WordsThenTrailingBytes)
{
    EXPECT_EQ(HashData("", 0), 0u);
    for (int b : {0, 1, 0x7f, 0xff})
    {
        const uint8_t byte = static_cast<uint8_t>(b);
        const uint32_t h = 1u ^ byte;
        EXPECT_EQ(HashData(&byte, 1), Rotl(h, (h + 19) & 31)) << b;
    }
    // Five bytes: one little-endian word, then one byte, carried by the running sum.
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    // The state starts as the length, 5. Each chunk is mixed in minus the sum of the chunks before
    // it, and the rotation count comes from the state just mixed. For the second chunk, 5 -
    // 0x04030201 wraps modulo 2^32, as unsigned arithmetic allows.
    uint32_t h = 5, s = 0;
    for (uint32_t c : {0x04030201u, 5u})
    {
        h ^= c - s;
        h = Rotl(h, (h + 19) & 31);
        s += c;
    }
    EXPECT_EQ(HashData(five, 5), h);
    const uint8_t other[5] = {5, 4, 3, 2, 1};
    EXPECT_NE(HashData(five, 5), HashData(other, 5));
}

// A lone T holds only 6 bits, too few for a byte, so it yields nothing.
TEST(Base64, GroupsPaddingAndStops)
{
    struct Case
    {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TWFuTWFu", "ManMan"},
        {"TWFu\nTWFu", "Man"}, // a line break ends the decoding
        {"TQ==TWFu", "M"},     // so does padding
        {"", ""},
        {"T", ""},
        {"////", "\xff\xff\xff"},
    };
    for (const auto& c : cases)
    {
        const String s = Base64Decode(c.text);
        uint8_t buf[64];
        const uint64_t n = Base64DecodeTo(c.text, buf);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), c.bytes) << c.text;
        EXPECT_EQ(std::memcmp(s.c_str(), c.bytes.data(), c.bytes.size()), 0) << c.text;
        EXPECT_EQ(s.c_str()[c.bytes.size()], 0) << c.text;
    }
}

TEST(Random, SeededSequencesAndRanges)
{
    Random a(1234), b(1234), c(1235);
    bool differs = false;
    for (int i = 0; i < 100; ++i)
    {
        const uint32_t x = a.Next();
        EXPECT_EQ(x, b.Next());
        differs |= x != c.Next();
    }
    EXPECT_TRUE(differs);

    // Zero draws nothing, and equal bounds return the bound without drawing.
    Random r1(7), r2(7);
    EXPECT_EQ(r1.Next(0u), 0u);
    EXPECT_EQ(r1.Range(5, 5), 5);
    // Both generators agree only if the two calls before left the state of r1 untouched.
    EXPECT_EQ(r1.Next(), r2.Next());

    Random r(99);
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 2000; ++i)
    {
        // The first bound is included and the second is not, also when they are reversed:
        // Range(10, 3) gives 4 to 10, while Range(-3, 3) gives -3 to 2.
        const int32_t v = r.Range(10, 3);
        ASSERT_GE(v, 4);
        ASSERT_LE(v, 10);
        sawLow |= v == 4;
        sawHigh |= v == 10;
        const int32_t w = r.Range(-3, 3);
        ASSERT_GE(w, -3);
        ASSERT_LT(w, 3);
        const double d = r.NextDouble(2.0, 3.0);
        ASSERT_GE(d, 2.0);
        ASSERT_LT(d, 3.0);
        ASSERT_LT(r.Next(6u), 6u);
    }
    EXPECT_TRUE(sawLow && sawHigh);

    Random p1, p2; // consecutive default seeds differ
    EXPECT_NE(p1.Next(), p2.Next());
}

} // namespace
