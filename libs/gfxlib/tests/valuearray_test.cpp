/*
 * Pins down how ValueArray grows its block, keeps its values while growing and is emptied by Free.
 */
#include <gtest/gtest.h>

#include "libs/gfxlib/valuearray.h"
#include "zel/zelgeometry.h"

TEST(ValueArray, CapacityStartsAt64AndDoubles)
{
    struct Case
    {
        uint64_t reserve, capacity;
    };
    // 64 still fits the first block, 65 needs one doubling to 128, and 1000 needs four to reach
    // 1024.
    for (const Case c : {Case{1, 64}, Case{64, 64}, Case{65, 128}, Case{1000, 1024}})
    {
        ValueArray<int32_t> a;
        a.Reserve(c.reserve);
        EXPECT_EQ(a.capacity, c.capacity) << c.reserve;
        a.Reserve(1); // never shrinks
        EXPECT_EQ(a.capacity, c.capacity);
    }
    ValueArray<double> d;
    d.Append(1.5);
    EXPECT_EQ(d.capacity, 64u);
    EXPECT_EQ(d.count, 1u);
}

TEST(ValueArray, GrowthKeepsValuesAndAppendOfOwnElementIsSafe)
{
    ValueArray<IntRect> a;
    for (int i = 0; i < 63; ++i)
        a.Append(IntRect(i, i, 1, 1));
    // Appending an element of the array itself while the block grows.
    a.Append(a[0]);
    // The 64th element has just filled the block, so this append must grow it while its argument
    // still refers into the old one.
    a.Append(a[5]);
    ASSERT_EQ(a.count, 65u);
    EXPECT_EQ(a.capacity, 128u);
    EXPECT_EQ(a[63], IntRect(0, 0, 1, 1));
    EXPECT_EQ(a[64], IntRect(5, 5, 1, 1));
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(a[i].x, i);
    a.Free();
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0u);
}
