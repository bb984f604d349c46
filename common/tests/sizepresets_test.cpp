/*
 * Checks the list of size presets, from building it out of table rows to labels and lookup by
 * name. The list is shared by the whole program, so the fixture builds it before each of its tests
 * and frees it afterwards. Rows are sizes, group headers starting with "+", group ends or
 * separators, and only sizes can be found by name. Pointers to presets belong to the list and are
 * used only while it stands.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/sizepresets.h"

inline void PrintTo(const wxString& s, std::ostream* os)
{
    *os << '"' << s.utf8_str() << '"';
}

namespace
{

// The built-in list, as the application builds it at start-up.
class SizePresets : public ::testing::Test
{
protected:
    void SetUp() override { BuildSizePresetList(nullptr, 0); }
    void TearDown() override { FreeSizePresets(); }

    // Finds a row by its exact name and size. The size is needed because names repeat, as with the
    // three "Full HD" rows, and FindSizePreset would return just the first of them.
    static const Dimension* Row(const char* name, double width, double height)
    {
        for (uint64_t i = 0; i < GetSizePresetCount(); ++i)
        {
            const Dimension* d = GetSizePreset(i);
            if (d->GetName() == wxString::FromUTF8(name) && d->GetWidth() == width &&
                d->GetHeight() == height)
                return d;
        }
        return nullptr;
    }
};

TEST_F(SizePresets, TableHasItsRowKindsAndBalancedGroups)
{
    ASSERT_EQ(GetSizePresetCount(), 197u);
    int named = 0, unnamed = 0, headers = 0, ends = 0, separators = 0, depth = 0;
    for (uint64_t i = 0; i < GetSizePresetCount(); ++i)
    {
        const Dimension* d = GetSizePreset(i);
        if (d->IsGroupHeader())
        {
            ++headers;
            // The depth is compared before it is raised, so a header inside an open group fails
            // here. At a group end it is lowered first and must be back at 0.
            EXPECT_EQ(depth++, 0) << "groups do not nest, row " << i;
            EXPECT_EQ(d->GetWidth() + d->GetHeight(), 0.0);
        }
        else if (d->IsGroupEnd())
        {
            ++ends;
            EXPECT_EQ(--depth, 0) << "end without header, row " << i;
            EXPECT_EQ(d->GetUnit(), 11);
        }
        else if (d->IsSeparator())
            ++separators;
        else
        {
            d->GetName().empty() ? ++unnamed : ++named;
            EXPECT_GT(d->GetWidth(), 0.0) << i;
            EXPECT_GT(d->GetHeight(), 0.0) << i;
            EXPECT_TRUE(d->GetUnit() == 0 || d->GetUnit() == 1 || d->GetUnit() == 3 || d->GetUnit() == 4 ||
                        d->GetUnit() == 5)
                << i;
        }
    }
    // Together the five kinds account for all 197 rows: 155 + 10 + 14 + 14 + 4.
    EXPECT_EQ(named, 155);
    EXPECT_EQ(unnamed, 10);
    EXPECT_EQ(headers, 14);
    EXPECT_EQ(ends, 14);
    EXPECT_EQ(separators, 4);
    EXPECT_EQ(depth, 0);

    EXPECT_EQ(GetSizePreset(0)->GetName(), "Original Size");
    EXPECT_EQ(GetSizePreset(1)->GetName(), "+High-Definition (16:9)");
    EXPECT_EQ(GetSizePreset(196)->GetName(), "-");
    // One past the last index gives null, so callers may probe the end.
    EXPECT_EQ(GetSizePreset(197), nullptr);
    EXPECT_NE(Row("DL ", 110, 220), nullptr);
    EXPECT_NE(Row("German Legal Fanfold", 8.5, 13), nullptr);
    EXPECT_EQ(Row("A3 Extension", 483, 329)->GetUnit(), 4);
    EXPECT_EQ(Row("Panorama Photo", 25, 75)->GetUnit(), 5);
}

TEST_F(SizePresets, BuildFromOwnTable)
{
    // The fixture has already built the standard list, which has to go before the count can show
    // what the own table adds.
    FreeSizePresets();
    EXPECT_EQ(GetSizePresetCount(), 0u);
    const SizePresetRow rows[] = {{"+Mine", 1, 0, 0, 1}, {"Box", 0, 10, 20, 1}, {"-", 0, 0, 0, 11}};
    BuildSizePresetList(rows, 0);
    // A table with a count of 0 gives an empty list. The built-in rows come only with a null
    // table.
    EXPECT_EQ(GetSizePresetCount(), 0u);
    BuildSizePresetList(rows, 3);
    ASSERT_EQ(GetSizePresetCount(), 3u);
    EXPECT_EQ(GetSizePreset(0)->GetName(), "+Mine");
    EXPECT_EQ(FindSizePreset("box")->GetHeight(), 20.0);
    // The "+Mine" row is a group header, so its name finds nothing.
    EXPECT_EQ(FindSizePreset("mine"), nullptr);
}

TEST_F(SizePresets, Labels)
{
    struct Case
    {
        const char* name;
        double w, h;
        const char* label;
    };
    const std::vector<Case> cases = {
        {"Full HD", 1920, 1080, "Full HD, 1920 x 1080 pixels (16:9)"},
        {"WXGA", 1366, 768, "WXGA, 1366 x 768 pixels ( \u224816:9)"},
        {"WSVGA", 1024, 600, "WSVGA, 1024 x 600 pixels ( \u224817:10)"},
        {"DCI 2K", 2048, 1080, "DCI 2K, 2048 x 1080 pixels (256:135)"},
        {"", 7680, 3200, "7680 x 3200 pixels (24:10)"},
        {"WQXGA", 2560, 1600, "WQXGA, 2560 x 1600 pixels (16:10)"},
        {"", 8192, 8192, "8192 x 8192 pixels (1:1)"},
        {"US Letter", 8.5, 11, "US Letter, 8 1/2 x 11 inch"},
        {"#9", 3.875, 8.875, "#9, 3 7/8 x 8 7/8 inch"},
        {"A4", 210, 297, "A4, 210 x 297 mm"},
        {"Analog Photo", 13, 19, "Analog Photo, 13 x 19 cm"},
        {"Original Size", 100, 100, "Original Size, 100%"},
    };
    for (const auto& c : cases)
    {
        const Dimension* d = Row(c.name, c.w, c.h);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->GetLabel(), wxString::FromUTF8(c.label));
    }
    // A header has no size; its label must still be harmless.
    EXPECT_EQ(Dimension("+Group", 0, 0, 1).GetLabel(), "+Group, 0 x 0 pixels (0:0)");
}

TEST(FormatDimensionValue, FractionsAndDecimals)
{
    // Halves, thirds, quarters and eighths become fractions, with a leading 0 when there is no
    // whole part. Other values such as 12.7 stay decimal, with at most three places.
    const std::vector<std::pair<double, const char*>> cases = {
        {3.875, "3 7/8"},     {7.25, "7 1/4"}, {8.5, "8 1/2"}, {0.5, "0 1/2"},    {10.375, "10 3/8"},
        {1.0 / 3.0, "0 1/3"}, {2.0, "2"},      {12.7, "12.7"}, {1.2345, "1.235"}, {1920, "1920"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDimensionValue(c.first), wxString(c.second)) << c.first;
}

TEST_F(SizePresets, FindByName)
{
    struct Case
    {
        const char* text;
        double width, height; // 0: no preset
    };
    // Case, hyphens and a trailing "+" or blank do not count, so "dl" finds "DL ". Among equal
    // names the first row wins. A shortened name works only if a single row fits: "panorama" does,
    // while "4k" fits two rows and finds none.
    const std::vector<Case> cases = {
        {"vga", 640, 480},       // the row, not the "VGA" group header
        {"full hd", 1920, 1080}, // the first of three
        {"FULL-HD", 1920, 1080},
        {"wxga", 1440, 900}, // "WXGA+" normalises to "WXGA" and comes first
        {"a4", 210, 297},
        {"dl", 110, 220},
        {"ntsc d1 square", 720, 540}, // a unique shortened name
        {"panorama", 25, 75},
        {"4k", 0, 0}, // only the group header is named so; "4K UHD" twice
        {"high-definition (16:9)", 0, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {"+", 0, 0},
        {"nothing like it", 0, 0},
    };
    for (const auto& c : cases)
    {
        const Dimension* d = FindSizePreset(wxString::FromUTF8(c.text));
        if (c.width == 0)
        {
            EXPECT_EQ(d, nullptr) << c.text;
            // Nothing was expected here, so the row has no size to compare.
            continue;
        }
        ASSERT_NE(d, nullptr) << c.text;
        EXPECT_EQ(d->GetWidth(), c.width) << c.text;
        EXPECT_EQ(d->GetHeight(), c.height) << c.text;
    }
}

} // namespace
