/*
 * Checks which capacity ByteBuffer picks for a requested size, when it gives memory back, and that
 * its bytes survive each move to another block, including a move out of memory it does not own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "zel/bytebuffer.h"

namespace
{

TEST(ByteBuffer, GrowsInPowersOfTwoAndShrinksOnlyWhenAsked)
{
    ByteBuffer b;
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0u);
    ASSERT_TRUE(b.Resize(300));
    EXPECT_EQ(b.capacity, 512u);
    EXPECT_EQ(b.size, 300u);
    for (int i = 0; i < 300; ++i)
        b.data[i] = static_cast<uint8_t>(i);

    ASSERT_TRUE(b.Resize(10, 0));
    EXPECT_EQ(b.capacity, 512u);
    EXPECT_EQ(b.size, 10u);
    ASSERT_TRUE(b.Resize(200, 4)); // 200 >= 512 / 4: kept
    EXPECT_EQ(b.capacity, 512u);
    // Since 10 is below 512 / 4 = 128 the block shrinks, but to 256 and not to 16.
    ASSERT_TRUE(b.Resize(10, 4));
    EXPECT_EQ(b.capacity, 256u);
    EXPECT_EQ(b.size, 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(b.data[i], i);

    ASSERT_TRUE(b.Resize(256));
    EXPECT_EQ(b.capacity, 256u);
    ASSERT_TRUE(b.Resize(257));
    EXPECT_EQ(b.capacity, 512u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(b.data[i], i);
}

// A foreign block is read from but never freed or written when the buffer grows.
TEST(ByteBuffer, ForeignBlockIsReplacedNotFreed)
{
    uint8_t outside[16];
    for (int i = 0; i < 16; ++i)
        outside[i] = static_cast<uint8_t>(0xA0 + i);
    ByteBuffer b;
    b.data = outside;
    b.size = 16;
    b.capacity = 16;
    b.foreign = true;
    // Eight bytes fit the 16 available, so the buffer stays on the foreign block.
    ASSERT_TRUE(b.Resize(8));
    EXPECT_EQ(b.data, outside);
    EXPECT_TRUE(b.foreign);
    ASSERT_TRUE(b.Resize(100));
    EXPECT_NE(b.data, outside);
    EXPECT_FALSE(b.foreign);
    EXPECT_EQ(b.capacity, 256u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(b.data[i], 0xA0 + i);
    // Writing through the new block must not reach the old one.
    b.data[0] = 0;
    EXPECT_EQ(outside[0], 0xA0);
}

} // namespace
