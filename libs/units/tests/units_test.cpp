/*
 * Pins the unit codes, size-value indexes, conversion formulas and box fitting to literal numbers,
 * mostly through tables with one row per case. Names and suffixes are expected in English, so the
 * tests count on Translate handing back its key. The size category is state shared by the whole
 * process, and the check of its unset reading has to come before the first store.
 */
#include <gtest/gtest.h>

#include <vector>

#include "libs/units/units.h"

// Readable failure output for the toolkit's strings.
inline void PrintTo(const wxString& s, std::ostream* os)
{
    *os << '"' << s.utf8_str() << '"';
}

namespace
{

// The whole classification of every code, including the out-of-range ones.
TEST(Units, ClassifiesEveryCode)
{
    struct Case
    {
        int unit, category;
        bool valid, percent, resolution;
        const char* shortName;
        // Wide, because the inch suffix is a character outside ASCII.
        const wchar_t* suffix;
    };
    // The rows for -1, 11 and 12 lie outside the valid codes 0 to 10: category 4, an empty name
    // and a single blank as suffix.
    const std::vector<Case> cases = {
        {-1, 4, false, false, false, "", L" "},         {0, 0, true, true, false, "%", L"%"},
        {1, 0, true, false, false, "pixels", L" px"},   {2, 1, true, true, false, "%", L"%"},
        {3, 1, true, false, false, "inch", L"\u2033"},  {4, 1, true, false, false, "mm", L" mm"},
        {5, 1, true, false, false, "cm", L" cm"},       {6, 1, true, false, false, "pica", L" pica"},
        {7, 1, true, false, false, "point", L" point"}, {8, 2, true, false, true, "dpi", L" dpi"},
        {9, 2, true, false, true, "dpcm", L" dpcm"},    {10, 2, true, true, true, "%", L"%"},
        {11, 4, false, false, false, "", L" "},         {12, 4, false, false, false, "", L" "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(Units::GetCategory(c.unit), c.category);
        EXPECT_EQ(Units::IsValid(c.unit), c.valid);
        EXPECT_EQ(Units::IsPercent(c.unit), c.percent);
        // Absolute is the plain opposite of percent, so codes that are not valid units count as
        // absolute too.
        EXPECT_EQ(Units::IsAbsolute(c.unit), !c.percent);
        EXPECT_EQ(Units::IsResolution(c.unit), c.resolution);
        EXPECT_EQ(Units::GetName(c.unit, true), wxString(c.shortName));
        EXPECT_EQ(Units::GetSuffix(c.unit), wxString(c.suffix));
        EXPECT_EQ(Units::IsInCategory(c.unit, 3), c.unit < 8);
    }
    EXPECT_EQ(Units::GetName(0, false), "percent");
    EXPECT_EQ(Units::GetName(8, false), "pixels/inch");
    EXPECT_EQ(Units::GetName(9, false), "pixels/cm");
    EXPECT_TRUE(Units::GetName(11, false).empty());
}

TEST(Units, DefaultsCategoriesAndSizeValueIndexes)
{
    // Pairs of category and default unit. Categories 4, 7 and -1 have no unit of their own and
    // fall back to pixels.
    const int defaults[][2] = {{0, 1}, {1, 3}, {2, 8}, {3, 2}, {4, 1}, {7, 1}, {-1, 1}};
    for (const auto& d : defaults)
        EXPECT_EQ(Units::GetDefault(d[0]), d[1]) << d[0];
    EXPECT_TRUE(Units::IsValidCategory(3));
    EXPECT_FALSE(Units::IsValidCategory(4));

    // Unit, horizontal flag, expected index. Millimetres (4) on the vertical axis give 2 + 1 = 3;
    // units without a size value give 6 on either axis.
    const int indexes[][3] = {{0, 1, 0}, {1, 0, 1}, {4, 0, 3}, {7, 1, 2}, {10, 0, 5}, {11, 1, 6}, {-3, 0, 6}};
    for (const auto& i : indexes)
        EXPECT_EQ(Units::GetSizeValueIndex(i[0], i[1] != 0), i[2]) << i[0];

    // Pixel and print sizes swap on the same axis; resolution and "no value" have no partner and
    // map to themselves.
    const int counterparts[][2] = {{0, 2}, {1, 3}, {2, 0}, {3, 1}, {4, 4}, {6, 6}};
    for (const auto& c : counterparts)
        EXPECT_EQ(Units::GetCounterpartSizeValue(c[0]), c[1]);
    EXPECT_EQ(Units::GetOtherAxisValue(4), 5);
    EXPECT_EQ(Units::GetOtherAxisValue(3), 2);
    EXPECT_EQ(Units::GetSizeValueGroup(5), 2);
    EXPECT_EQ(Units::GetSizeValueGroup(6), 0);

    // A stored "none" reads as every size unit.
    EXPECT_EQ(Units::GetSizeCategory(), 3);
    Units::SetSizeCategory(1);
    EXPECT_EQ(Units::GetSizeCategory(), 1);
    // Storing 4 also puts the shared setting back to its starting value, so a repeated run in the
    // same process passes again.
    Units::SetSizeCategory(4);
    EXPECT_EQ(Units::GetSizeCategory(), 3);
}

TEST(Units, Conversions)
{
    struct Case
    {
        const char* what;
        double got, expect;
    };
    // Lengths go through inches: 25.4 mm is 1 inch, which is 2.54 cm, and 150 pixels at 300 per
    // inch are 0.5 inch, or 12.7 mm.
    const std::vector<Case> cases = {
        {"8->9 300", Units::ConvertResolution(8, 9, 300), 300 / 2.54},
        {"9->8", Units::ConvertResolution(9, 8, 118.11), 118.11 * 2.54},
        {"3 counts as 8", Units::ConvertResolution(3, 9, 300), 300 / 2.54},
        {"8->10 divides", Units::ConvertResolution(8, 10, 300), 300 / 2.54},
        {"same unit", Units::ConvertResolution(9, 9, 42), 42},
        {"pixels are no length", Units::LengthToInches(1, 100), 0},
        {"pica", Units::LengthToInches(6, 12), 2},
        {"point", Units::LengthToInches(7, 36), 0.5},
        {"pixels to inch", Units::PixelsToLength(1, 300, 300), 1},
        {"pixels to mm", Units::PixelsToLength(4, 150, 300), 12.7},
        {"mm to cm", Units::ConvertLength(4, 5, 25.4), 2.54},
        {"inch to point", Units::ConvertLength(3, 7, 2), 144},
        {"cm to unknown is inch", Units::ConvertLength(5, 11, 2.54), 1},
        {"to percent", Units::ToPercent(400, 100), 25},
        {"from percent", Units::FromPercent(400, 25), 100},
    };
    // The detour through inches can leave a tiny binary rounding error, so the results are
    // compared with a tolerance.
    for (const auto& c : cases)
        EXPECT_NEAR(c.got, c.expect, 1e-9) << c.what;
    EXPECT_NEAR(Units::ConvertResolution(8, 9, 300), 118.11, 0.005);
}

TEST(Units, FitSize)
{
    struct Case
    {
        int w, h, boxW, boxH;
        bool shrinkOnly;
        int expectW, expectH;
    };
    // For 4000x3000 in 1200x800, the full width would need a height of 900, more than 800. The
    // height therefore becomes 800 and the width 4000 * 800 / 3000 = 1066.67, rounded to 1067.
    const std::vector<Case> cases = {
        {4000, 3000, 1200, 800, false, 1067, 800}, // height-bound, rounded
        {3000, 1000, 1200, 800, false, 1200, 400}, // width-bound
        {100, 50, 1200, 800, true, 100, 50},       // fits already
        {100, 50, 1200, 800, false, 1200, 600},    // enlarged to touch the box
        {1000, 3, 100, 100, false, 100, 0},        // 0.3 rounds down
        {30000, 30000, 50000, 40000, false, 40000, 40000},
        {0, 50, 1200, 800, false, 0, 50}, // nothing to scale
    };
    for (const auto& c : cases)
    {
        // FitSize writes into its arguments, so it works on copies and the row stays intact for
        // the failure text.
        int w = c.w, h = c.h;
        Units::FitSize(w, h, c.boxW, c.boxH, c.shrinkOnly);
        EXPECT_EQ(w, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.expectH) << c.w << "x" << c.h;
    }

    // The floating-point overload does not round: the width stays 1066.67 where the integer one
    // gives 1067.
    double w = 4000, h = 3000;
    Units::FitSize(w, h, 1200.0, 800.0, false);
    EXPECT_DOUBLE_EQ(w, 4000.0 * 800 / 3000);
    EXPECT_DOUBLE_EQ(h, 800.0);
    w = 100, h = 50;
    Units::FitSize(w, h, 1200.0, 800.0, true);
    EXPECT_EQ(w, 100.0);
    Units::FitSize(w, h, 1200.0, 800.0, false);
    EXPECT_EQ(w, 1200.0);
    EXPECT_EQ(h, 600.0);
}

} // namespace
