/*
 * Follows size settings from input to result: entries of value and unit are set directly or parsed
 * from option text, then converted by ComputeDestSize to the unit a caller asks for, or written
 * back as options. Entries 0 and 1 are width and height in pixels or percent, 2 and 3 the printed
 * width and height, 4 and 5 the resolution. A new entry holds -1 with unit 11, which means no
 * unit. The preset list and the pixel maximum live outside the settings object, so tests that
 * touch them must put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/oxsizesettings.h"
#include "common/sizepresets.h"

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the global namespace
// with wxString, not in the unnamed one below. Being inline, the same definition may appear in
// several sources of one program.
inline void PrintTo(const wxString& s, std::ostream* os)
{
    *os << '"' << s.utf8_str() << '"';
}

namespace
{

TEST(oxSizeSettings, NewClearedSetAndCopied)
{
    oxSizeSettings s;
    for (int i = 0; i < oxSizeSettings::kEntries; ++i)
    {
        EXPECT_EQ(s.GetValue(i), -1.0);
        EXPECT_EQ(s.GetUnit(i), 11);
    }
    double v = 123;
    // With nothing set the answer is unit 11 and the caller's variable keeps its old value.
    EXPECT_EQ(s.GetFirstSizeValue(v), 11);
    EXPECT_EQ(v, 123);

    s.SetValue(0, 1, 800);
    s.SetValue(0, 11, 640); // unit 11 keeps the unit
    EXPECT_EQ(s.GetUnit(0), 1);
    EXPECT_EQ(s.GetValue(0), 640);
    s.SetValue(9, 1, 5); // no such entry: nothing happens
    s.SetValue(-1, 1, 5);
    s.SetValue(3, 5, 10);
    s.SetValue(5, 9, 40);
    s.SetSizeMode(2);
    EXPECT_EQ(s.GetFirstSizeValue(v), 1);
    EXPECT_EQ(v, 640);
    // Entry 4 is unset here, so the resolution comes from entry 5.
    EXPECT_EQ(s.GetResolutionValue(v), 9);
    EXPECT_EQ(v, 40);

    // A set value with no unit yet is no size value.
    oxSizeSettings t;
    t.SetValue(0, 11, 5);
    t.SetValue(1, 1, 7);
    EXPECT_EQ(t.GetFirstSizeValue(v), 1);
    EXPECT_EQ(v, 7);

    s.CopyTo(&t);
    for (int i = 0; i < oxSizeSettings::kEntries; ++i)
    {
        EXPECT_EQ(t.GetValue(i), s.GetValue(i)) << i;
        EXPECT_EQ(t.GetUnit(i), s.GetUnit(i)) << i;
    }
    EXPECT_EQ(t.GetSizeMode(), 2);
    // A null target must be tolerated; the check is that the call returns.
    s.CopyTo(nullptr);

    s.Clear();
    EXPECT_EQ(s.GetFirstSizeValue(v), 11);
    EXPECT_EQ(s.GetSizeMode(), 2); // the mode stays

    // Width and height setters route print lengths to the print entries.
    s.SetWidthValue(4, 210);
    s.SetHeightValue(0, 50);
    EXPECT_EQ(s.GetValue(2), 210);
    EXPECT_EQ(s.GetUnit(2), 4);
    EXPECT_EQ(s.GetValue(1), 50);
    // The width given in millimetres went to entry 2 alone. Percent is no print length, so the
    // height landed in entry 1.
    EXPECT_FALSE(s.IsSet(0));
}

// The arguments of one SetValue call, in the same order.
struct Entry
{
    int index, unit;
    double value;
};

// One request to ComputeDestSize and its answer. The returned unit can differ from the requested
// one, because an unusable request falls back to a default: a width asked in unit 11 comes back in
// unit 1.
struct Want
{
    int entry; // 0-3 sizes, 4 resolution
    int unit;  // requested
    double value;
    int unitOut;
};

// The entries are set once per case, but each want is a separate call on them.
struct ComputeCase
{
    const char* what;
    oxSizeSource source;
    int mode;
    std::vector<Entry> entries;
    std::vector<Want> wants;
};

// The mode decides which side leads. In mode 2 the height follows from the width and the source's
// proportions, in mode 3 the width follows from the height, and in modes 0 and 5 a side that is
// not set keeps its source size.
TEST(oxSizeSettings, ComputeDestSize)
{
    // Units: 0 is percent, 1 pixels, 2 percent of the print size, 3 inches, 4 mm, 5 cm, 8 dpi, 9
    // dots per cm and 10 percent of the source resolution. An inch holds 6 of unit 6 and 72 of
    // unit 7.
    const oxSizeSource src{1000, 500, 72};
    // A printed width of 10 inches at 300 dpi gives 3000 pixels, and mode 2 halves that to 1500
    // for the 2:1 source. Pixels are clamped after conversion: 0.04 percent of 1000 is 0.4 and
    // becomes 1. A stored 0.4 pixels comes back unclamped when asked in pixels, yet in percent it
    // counts as 1 pixel, or 0.1. Without a source resolution 96 is the base, so 50 percent is 48
    // dpi and 2 inches are 96 pixels.
    const std::vector<ComputeCase> cases = {
        {"percent width, width-driven",
         src,
         2,
         {{0, 0, 200}},
         {{0, 1, 2000, 1}, {1, 1, 1000, 1}, {0, 0, 200, 0}, {1, 0, 200, 0}, {4, 8, 72, 8}}},
        {"print width at a resolution",
         src,
         2,
         {{2, 3, 10}, {4, 8, 300}},
         {{0, 1, 3000, 1},
          {1, 1, 1500, 1},
          {2, 5, 25.4, 5},
          {2, 3, 10, 3},
          {3, 4, 127, 4},
          {4, 9, 300 / 2.54, 9}}},
        {"nothing set",
         src,
         0,
         {},
         {{0, 1, 1000, 1}, {1, 1, 500, 1}, {2, 3, 1000 / 72.0, 3}, {4, 8, 72, 8}, {4, 10, 100, 10}}},
        {"clamped to one pixel and to the maximum",
         src,
         0,
         {{0, 0, 0.04}, {1, 0, 10000}},
         {{0, 1, 1, 1}, {1, 1, 30000, 1}}},
        {"a value asked in its own unit is returned as stored",
         src,
         0,
         {{0, 1, 0.4}},
         {{0, 1, 0.4, 1}, {0, 0, 0.1, 0}}},
        {"height-driven", src, 3, {{1, 1, 600}}, {{0, 1, 1200, 1}, {1, 1, 600, 1}, {0, 0, 120, 0}}},
        {"pixels and inches give the resolution",
         src,
         2,
         {{0, 1, 3000}, {2, 3, 10}},
         {{4, 8, 300, 8}, {0, 1, 3000, 1}, {1, 1, 1500, 1}}},
        {"print wins over pixels", src, 0, {{0, 1, 50}, {2, 3, 2}, {4, 8, 100}}, {{0, 0, 20, 0}}},
        {"resolution in dpcm", src, 0, {{4, 9, 100}}, {{4, 8, 254, 8}, {0, 1, 1000 * 254 / 72.0, 1}}},
        {"resolution in percent",
         src,
         0,
         {{4, 10, 200}},
         {{0, 1, 2000, 1}, {4, 10, 200, 10}, {4, 8, 144, 8}}},
        {"print percent", src, 0, {{2, 2, 50}}, {{0, 1, 500, 1}, {2, 3, 500 / 72.0, 3}, {2, 2, 50, 2}}},
        {"print sizes in other units",
         src,
         0,
         {{2, 3, 2}, {3, 3, 1}, {4, 8, 100}},
         {{2, 4, 50.8, 4}, {2, 7, 144, 7}, {3, 6, 6, 6}, {3, 2, 100 * 1 / (500 / 72.0), 2}}},
        {"units of another category give 0",
         src,
         0,
         {{0, 1, 640}},
         {{0, 3, 0, 3}, {2, 1, 0, 1}, {4, 1, 72, 8}}},
        {"an invalid request takes the default",
         src,
         0,
         {{0, 1, 640}},
         {{0, 11, 640, 1}, {2, -3, 640 / 72.0, 3}}},
        {"fit mode computes like mode 0", src, 5, {{0, 1, 640}}, {{0, 1, 640, 1}, {1, 1, 500, 1}}},
        {"a source without resolution counts as 96 ppi",
         {1000, 500, 0},
         0,
         {},
         {{0, 1, 1000, 1}, {2, 3, 1000 / 96.0, 3}, {4, 8, 96, 8}, {4, 10, 100, 10}}},
        {"resolution percent without source resolution",
         {1000, 500, 0},
         0,
         {{4, 10, 50}, {2, 3, 2}},
         {{0, 1, 96, 1}, {4, 8, 48, 8}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        oxSizeSettings s;
        s.SetSizeMode(c.mode);
        for (const auto& e : c.entries)
            s.SetValue(e.index, e.unit, e.value);
        for (const auto& w : c.wants)
        {
            // Only the wanted entry gets a pointer and the other four are null, so each result
            // must be reachable without asking for the rest.
            oxSizeValue out[5];
            out[w.entry].unit = w.unit;
            oxSizeValue* p[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
            p[w.entry] = &out[w.entry];
            s.ComputeDestSize(c.source, p[0], p[1], p[2], p[3], p[4]);
            // A source resolution of 0 must not end in a division by zero.
            EXPECT_TRUE(std::isfinite(out[w.entry].value)) << "entry " << w.entry;
            EXPECT_NEAR(out[w.entry].value, w.value, 1e-9) << "entry " << w.entry << " unit " << w.unit;
            EXPECT_EQ(out[w.entry].unit, w.unitOut) << "entry " << w.entry;
        }
    }
}

TEST(oxSizeSettings, MaxPixelSize)
{
    EXPECT_EQ(GetMaxPixelSize(), 30000.0);
    SetMaxPixelSize(1000000);
    oxSizeSettings s;
    s.SetSizeMode(0);
    s.SetValue(0, 1, 50000);
    oxSizeValue w{0, 0}; // asked in percent, so the computed width shows
    s.ComputeDestSize({100, 100, 72}, &w, nullptr, nullptr, nullptr, nullptr);
    // Of a 100 pixel source, 50000 pixels are 50000 percent. Asked in pixels, the stored value
    // would come back without passing the clamp.
    EXPECT_EQ(w.value, 50000 * 100 / 100);
    s.SetValue(0, 1, 2e6);
    s.ComputeDestSize({100, 100, 72}, &w, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(w.value, 1e6);
    // The maximum outlives this test, and the clamp case of ComputeDestSize expects 30000.
    SetMaxPixelSize(30000);
}

TEST(oxSizeSettings, ToCommandLine)
{
    struct Case
    {
        std::vector<Entry> entries;
        const char* text;
    };
    // Options come out in entry order, not in the order they were set. Pixels are rounded to whole
    // numbers, 800.4 to 800, while other values keep six significant digits, 12.345678 becoming
    // 12.3457. Each option ends with a blank, and unit 11 leaves the bare number.
    const std::vector<Case> cases = {
        {{}, ""},
        {{{0, 1, 800}, {4, 8, 300}}, "-w 800pixels -res 300dpi "},
        {{{4, 8, 300}, {0, 1, 800.4}}, "-w 800pixels -res 300dpi "},
        {{{1, 0, 50}, {2, 4, 25.4}}, "-h 50% -printw 25.4mm "},
        {{{3, 5, 12.345678}, {5, 9, 118.11}}, "-printh 12.3457cm -res 118.11dpcm "},
        {{{2, 3, 8.5}, {4, 10, 150}}, "-printw 8.5inch -res 150% "},
        {{{0, 11, 7}}, "-w 7 "},
    };
    for (const auto& c : cases)
    {
        oxSizeSettings s;
        for (const auto& e : c.entries)
            s.SetValue(e.index, e.unit, e.value);
        EXPECT_EQ(s.ToCommandLine(), c.text);
    }
}

// FromString accepts preset names such as "a4" as a size, so the built-in list has to exist while
// these tests run.
class SizeOptions : public ::testing::Test
{
protected:
    void SetUp() override { BuildSizePresetList(nullptr, 0); }
    void TearDown() override { FreeSizePresets(); }
};

TEST_F(SizeOptions, FromString)
{
    struct Case
    {
        const char* text;
        int rc;
        int mode;               // -1: unchanged
        std::vector<Entry> set; // every other entry stays unset
    };
    // Bare numbers count as pixels, as inches for print sizes and as dpi for the resolution. Two
    // sides give mode 0, a lone height mode 3, and otherwise the passed mode is taken. A bad value
    // stops the reading but keeps the entries before it. The mode is settled before the resolution
    // is read, so a bad resolution still changes it.
    const std::vector<Case> cases = {
        {"-w 50% -h 10cm", 0, 0, {{0, 0, 50}, {3, 5, 10}}},
        {"-h 600", 0, 3, {{1, 1, 600}}},
        {"-res 300", 0, 2, {{4, 8, 300}}},
        {"", 0, 2, {}},
        {"-w 800 -h 600 -printw abc", kSizeBadPrintWidth, -1, {{0, 1, 800}, {1, 1, 600}}},
        {"-w abc", kSizeBadWidth, -1, {}},
        {"-w 0", kSizeBadWidth, -1, {}},
        {"-w 10 -h -5", kSizeBadHeight, -1, {{0, 1, 10}}},
        {"-printh x", kSizeBadPrintHeight, -1, {}},
        {"-w 640 -res none", kSizeBadResolution, 2, {{0, 1, 640}}},
        {"-w a4", 0, 2, {{2, 4, 210}}},
        {"-printw 8.5 -printh 11", 0, 0, {{2, 3, 8.5}, {3, 3, 11}}},
        {"--width 1920 --resolution 120dpcm", 0, 2, {{0, 1, 1920}, {4, 9, 120}}},
        {"-w 800 -q 5", kSizeTextError, -1, {}}, // the parser refuses the text: nothing changes
        {"-w", kSizeTextError, -1, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        oxSizeSettings s;
        // No case expects mode 6, so a mode that was left alone can be told from one that was set.
        s.SetSizeMode(6);
        EXPECT_EQ(s.FromString(c.text, 2), c.rc);
        EXPECT_EQ(s.GetSizeMode(), c.mode < 0 ? 6 : c.mode);
        for (int i = 0; i < oxSizeSettings::kEntries; ++i)
        {
            double value = -1;
            int unit = 11;
            for (const auto& e : c.set)
                if (e.index == i) value = e.value, unit = e.unit;
            EXPECT_EQ(s.GetValue(i), value) << "entry " << i;
            EXPECT_EQ(s.GetUnit(i), unit) << "entry " << i;
        }
    }
}

TEST_F(SizeOptions, CommandLineRoundTrip)
{
    oxSizeSettings a;
    a.SetValue(0, 0, 150);
    a.SetValue(3, 4, 297);
    // These values fit into six significant digits, so the text loses nothing and the comparison
    // below can be exact.
    a.SetValue(4, 9, 118.11);
    oxSizeSettings b;
    ASSERT_EQ(b.FromString(a.ToCommandLine(), 2), 0);
    EXPECT_EQ(b.ToCommandLine(), a.ToCommandLine());
    for (int i = 0; i < oxSizeSettings::kEntries; ++i)
    {
        EXPECT_EQ(b.GetValue(i), a.GetValue(i)) << i;
        EXPECT_EQ(b.GetUnit(i), a.GetUnit(i)) << i;
    }
}

TEST(SizeHelpers, OptionNamesAndConversions)
{
    // Indexes 4 and 5 share "res", and every other index tried, including -1, falls back to "w".
    const char* names[] = {"w", "h", "printw", "printh", "res", "res", "w", "w"};
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(GetSizeOptionName(i), names[i]) << i;
    EXPECT_STREQ(GetSizeOptionName(-1), "w");

    // 250 of 1000 is 25 percent, and back again 25 percent of 1000 is 250. Unit 3 cannot be
    // reached this way and gives -1.
    EXPECT_DOUBLE_EQ(ConvertSizeValue(true, 0, 250, 1000), 25);
    EXPECT_DOUBLE_EQ(ConvertSizeValue(false, 1, 25, 1000), 250);
    EXPECT_DOUBLE_EQ(ConvertSizeValue(false, 2, 25, 1000), 25);
    EXPECT_DOUBLE_EQ(ConvertSizeValue(true, 3, 25, 1000), -1);
    EXPECT_DOUBLE_EQ(ConvertLength(4, 5, 25.4), 2.54);
    EXPECT_DOUBLE_EQ(PixelsToLength(5, 300, 300), 2.54);
    // 300 / 2.54 is 118.1102..., hence the wider tolerance.
    EXPECT_NEAR(ConvertResolution(8, 9, 300), 118.11, 0.005);
}

} // namespace
