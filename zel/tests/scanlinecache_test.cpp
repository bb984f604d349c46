// The sliding window of rows: only rows it does not hold are filled, whichever way it moves.
#include <vector>

#include <gtest/gtest.h>

#include "zel/scanlinecache.h"

namespace
{

class CountingLines : public ScanLineCache
{
public:
    void FillLine(int32_t row, uint8_t* line) override
    {
        // The row number stored in the line shows later which row a returned pointer really holds.
        filled.push_back(row);
        line[0] = uint8_t(row);
    }
    std::vector<int> filled;
};

TEST(ScanLineCache, ReadsOnlyTheRowsItDoesNotHold)
{
    // The steps share one cache, so each expectation depends on the window before it: with 11 to
    // 14 held, asking for 13 to 16 fills 15 and 16. Going from 4 rows to 5 refills even those
    // already held.
    struct Step
    {
        int y, n;
        std::vector<int> filled;
    } const steps[] = {
        {10, 4, {10, 11, 12, 13}},
        {10, 4, {}},
        {11, 4, {14}},
        {13, 4, {15, 16}},
        {11, 4, {11, 12}}, // moved up
        {40, 4, {40, 41, 42, 43}},
        {40, 5, {40, 41, 42, 43, 44}},
    };
    CountingLines cache;
    for (const Step& s : steps)
    {
        cache.filled.clear();
        uint8_t** rows = cache.GetLines(s.y, 8, s.n);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(cache.filled, s.filled) << s.y;
        for (int i = 0; i < s.n; ++i)
            EXPECT_EQ(rows[i][0], uint8_t(s.y + i));
    }
    // Repeats the last window, which would otherwise need no filling.
    cache.Invalidate();
    cache.filled.clear();
    cache.GetLines(40, 8, 5);
    EXPECT_EQ(cache.filled.size(), 5u);
}
} // namespace
