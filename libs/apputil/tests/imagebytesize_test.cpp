#include <gtest/gtest.h>

#include "libs/apputil/imagebytesize.h"
#include "zel/pixelformat.h"

namespace
{
TEST(ImageByteSize, BitsRoundedToTheNearestByte)
{
    struct Case
    {
        uint32_t width, height;
        int type;
        int bitsPerPixel;
        int64_t bytes;
    };
    const Case cases[] = {
        {3, 3, 7, 1, 1}, // 9 bits, 1.125 bytes
        {1, 1, 7, 1, 0}, // 0.125 bytes rounds down
        {2, 2, 7, 1, 1}, // exactly half a byte rounds up
        {5, 1, 4, 4, 3}, // 2.5 bytes
        {4000, 3000, 20, 24, 36000000},
        {100000, 100000, 27, 64, 80000000000LL}, // past 32 bits
        {0, 500, 20, 24, 0},
        {10, 10, 0, 0, 0}, // the empty format has no bits
    };
    for (const Case& c : cases)
    {
        PixelFormat format(c.type);
        ASSERT_EQ(format.GetBitsPerPixel(), c.bitsPerPixel) << c.type;
        EXPECT_EQ(ImageByteSize(c.width, c.height, format), c.bytes) << c.width << "x" << c.height;
    }
}
} // namespace
