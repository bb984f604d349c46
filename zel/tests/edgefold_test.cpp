#include <gtest/gtest.h>

#include <cstdint>

#include "zel/edgefold.h"

namespace
{
// Walks from pixel 0 to position one step at a time, doing at each edge what the mode says.
int64_t Walk(int64_t position, int64_t size, int32_t mode)
{
    int64_t at = 0, dir = position < 0 ? -1 : 1;
    for (int64_t step = 0; step < (position < 0 ? -position : position); ++step)
    {
        const int64_t next = at + dir;
        if (next >= 0 && next < size)
            at = next;
        else if (mode == kFoldWrap)
            at = next < 0 ? size - 1 : 0;
        else if (mode == kFoldMirror && size > 1)
        {
            dir = -dir;
            at += dir;
        }
        // Clamping, and mirroring a single pixel, stay put.
    }
    return at;
}

TEST(FoldIntoRange, EveryModeMatchesWalkingPastTheEdges)
{
    for (int32_t mode : {kFoldMirror, kFoldClamp, kFoldWrap})
        for (int64_t size = 1; size <= 5; ++size)
            for (int64_t p = -23; p <= 23; ++p)
                EXPECT_EQ(FoldIntoRange(p, size, mode), Walk(p, size, mode))
                    << "mode " << mode << " size " << size << " at " << p;
}

TEST(FoldIntoRange, DegenerateInputsGiveAPixelIndex)
{
    struct Case
    {
        int64_t position, size;
        int32_t mode;
        int64_t expected;
    } cases[] = {
        {5, 0, kFoldClamp, 0},
        {-5, -3, kFoldWrap, 0},
        {7, 4, 9, 0}, // empty range, unknown mode
        {INT32_MIN, 3, kFoldMirror, 0},
        {INT32_MAX, 3, kFoldMirror, 1},
        {INT32_MIN, INT32_MAX, kFoldMirror, 2147483644}, // the period 2 size - 2 would overflow 32 bits
        {INT64_MIN + 1, 10, kFoldClamp, 0},
        {INT64_MAX, 10, kFoldWrap, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FoldIntoRange(c.position, c.size, c.mode), c.expected)
            << c.position << " over " << c.size << " mode " << c.mode;
}
} // namespace
