/*
 * Checks FilterParams from its static text parsers up to the stored values. A definition string
 * declares typed parameters with their keys, "def" supplies the starting value, and setters and
 * getters then work by index or, for some reads, by name. Reads apply range and scale, so the
 * tests compare what was stored with what comes back. Text output, variable-length records,
 * hashing and redefinition are covered last.
 */
#include "libs/gfxlib/filterparams.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

TEST(FilterParamsText, ParseIntValue)
{
    // Hex needs a "0x" or "#" prefix, so "ff" is 0 and "#ff" is 255. Parsing stops at the first
    // character that does not fit, which makes "-12abc" -12, while a leading blank gives 0. Values
    // beyond 32 bits stop at INT_MAX or INT_MIN instead of wrapping.
    const struct
    {
        const char* text;
        int32_t value;
    } cases[] = {{"0x109", 265},
                 {"#A005", 40965},
                 {"0xA005", 40965},
                 {"-12abc", -12},
                 {" 12", 0},
                 {"12 ", 12},
                 {"true", 1},
                 {"YES", 1},
                 {"No", 0},
                 {"False", 0},
                 {"ff", 0},
                 {"#ff", 255},
                 {"--5", 0},
                 {"99999999999", INT_MAX},
                 {"-99999999999", INT_MIN},
                 {"0xFFFFFFFFFF", INT_MAX},
                 {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FilterParams::ParseIntValue(c.text), c.value) << (c.text ? c.text : "(null)");
}

TEST(FilterParamsText, ParseDoubleValue)
{
    // Unlike the integer parser, this one skips leading blanks and tabs. Comma and point both
    // serve as decimal mark, and a second mark ends the number, so "1.2.3" reads as 1.2.
    const struct
    {
        const char* text;
        double value;
    } cases[] = {{"  -1,5", -1.5}, {"5-", -5},      {"2.5", 2.5}, {"1.2.3", 1.2}, {"+-3", 0},
                 {"3 4", 3},       {"\t.25", 0.25}, {"", 0},      {"x1", 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(FilterParams::ParseDoubleValue(c.text), c.value) << c.text;
}

TEST(FilterParamsText, PosAndAspectText)
{
    IntPoint p = FilterParams::ParsePosText("100|200");
    EXPECT_EQ(p, IntPoint(100, 200));
    // A single number serves for both coordinates.
    EXPECT_EQ(FilterParams::ParsePosText("7"), IntPoint(7, 7));
    const struct
    {
        const char* text;
        int32_t mode;
        double ratio;
    } cases[] = {{"1.5|L", 2, 1.5}, {"2|p", 1, 2}, {"3|x", 0, 3}, {"", 0, 1.0}, {"0.75", 0, 0.75}};
    for (const auto& c : cases)
    {
        // Both outputs start at -1, a value no case expects, so a parse that left one unset would
        // fail. Empty text must still give mode 0 and ratio 1.0.
        int32_t mode = -1;
        double ratio = -1;
        FilterParams::ParseAspectText(c.text, mode, ratio);
        EXPECT_EQ(mode, c.mode) << c.text;
        EXPECT_DOUBLE_EQ(ratio, c.ratio) << c.text;
    }
    // The escape character is itself escaped, and a line break becomes a backslash and the letter
    // n, so the result stays on one line.
    EXPECT_STREQ(FilterParams::EscapeValue("a=b;c|d\\e\nf").c_str(), "a\\=b\\;c\\|d\\\\e\\nf");
}

TEST(FilterParamsDefinition, Grammar)
{
    // A key before the first declaration has nowhere to go; "max =5" is a declaration of
    // an unknown type; a lone word is ignored; tabs do not end the first word.
    FilterParams p("def=3; pct    Enhance detail; def=40;;  lonely ; double R; max =5; int\tX y; def=1;");
    // The four are "Enhance detail", "R", "=5" and the one whose keyword contains a tab. An
    // unknown keyword still creates a parameter, so it takes up an index.
    ASSERT_EQ(p.Count(), 4);
    EXPECT_STREQ(p.names[0].c_str(), "Enhance detail");
    EXPECT_EQ(p.GetType(0), kParamPct);
    EXPECT_EQ(p.GetInt(0), 40);
    EXPECT_EQ(p.GetType(1), kParamDouble);
    // The blank before '=' made "max" a keyword, so it never became a key of R.
    EXPECT_EQ(p.GetKeyIndex(1, "max"), -1);
    EXPECT_EQ(p.GetType(2), kParamUnknown);
    EXPECT_STREQ(p.names[2].c_str(), "=5");
    EXPECT_EQ(p.GetType(3), kParamUnknown); // keyword "int\tx"
    EXPECT_EQ(p.FindParam("ENHANCE DETAIL"), 0);
    EXPECT_EQ(p.FindParam("missing"), -1);
    EXPECT_EQ(p.GetInt("missing"), 0);
    // The second argument is a scale, not a fallback: a missing name gives 0 whatever is passed.
    EXPECT_EQ(p.GetDouble("missing", 5.0), 0.0);
    EXPECT_STREQ(p.GetText(-1).c_str(), "");
}

TEST(FilterParamsValues, IntegerAndDoubleReads)
{
    // A max below min, as in Xoffset, turns clamping off, so -5 is read back unchanged.
    FilterParams p("int Xoffset; min=0; max=-1; def=0;"
                   "pct Amount; def=150;"
                   "angle Turn; def=-90;"
                   "double Radius; min=0.1; max=100; def=2.5;"
                   "int Level; min=10; max=20; def=15;"
                   "opt Mode; items=A|B|C; def=300;"
                   "bool On; def=yes;"
                   "color Tint; def=#00FF00;"
                   "int Big; min=0; max=2000000000; def=2000000000;");
    p.SetInt(p.FindParam("xoffset"), -5);
    // Scale 0 asks for the plain value; another scale maps min..max onto 0..scale. Radius at 1000
    // gives (2.5 - 0.1) / 99.9 * 1000 = 24.02, cut to 24, and Level at 100 gives (15 - 10) / 10 *
    // 100 = 50. Angles wrap, so -90 reads as 270, and the option index 300 is held to 100 rather
    // than to its item count. Big needs a product wider than 32 bits.
    const struct
    {
        const char* name;
        int32_t scale;
        int32_t value;
    } ints[] = {{"Xoffset", 0, -5}, {"Amount", 0, 100},  {"Amount", 255, 255},
                {"Turn", 0, 270},   {"Radius", 0, 2},    {"Radius", 1000, 24},
                {"Level", 0, 15},   {"Level", 100, 50},  {"Mode", 0, 100},
                {"On", 0, 1},       {"Tint", 0, 0xFF00}, {"Big", 2000000000, 2000000000}};
    for (const auto& c : ints)
        EXPECT_EQ(p.GetInt(c.name, c.scale), c.value) << c.name << " scale " << c.scale;
    EXPECT_DOUBLE_EQ(p.GetDouble("Radius", 0), 2.5);
    EXPECT_DOUBLE_EQ(p.GetDouble("Radius", 1), (2.5 - 0.1) / 99.9);
    // 270 of 360 degrees is 0.75. A colour, checked next, ignores the scale.
    EXPECT_DOUBLE_EQ(p.GetDouble("Turn", 1), 0.75);
    EXPECT_DOUBLE_EQ(p.GetDouble("Tint", 1), 0xFF00);

    // Stored values are kept unclamped; reads clamp them.
    p.SetDouble(p.FindParam("Radius"), 500);
    EXPECT_DOUBLE_EQ(p.GetDouble("Radius"), 100);
    // 1e30 does not fit an int32_t, so storing it in an integer parameter must still leave
    // something that reads as the maximum, 20.
    p.SetDouble(p.FindParam("Level"), 1e30);
    EXPECT_EQ(p.GetInt("Level"), 20);
    // The setter need not match the declared type: an integer stored in a double parameter reads
    // back as 3.
    p.SetInt(p.FindParam("Radius"), 3);
    EXPECT_DOUBLE_EQ(p.GetDouble("Radius"), 3);
}

TEST(FilterParamsValues, ValueTextOfEveryType)
{
    // The value of a key runs to the semicolon, so "def=a=b" holds "a=b".
    FilterParams p("int I; def=-3; min=-10;"
                   "color C; def=0x00FF00;"
                   "color Black;"
                   "double D; max=10; def=2.5;"
                   "text T; def=a=b;"
                   "opt O; items=First|Se|cond; def=1;"
                   "opt Far; items=A|B; def=7;"
                   "pos P;"
                   "font F;"
                   "aspectratio R; def=1.5|L;"
                   "histogram H;"
                   "gui_label L; def=Label;"
                   "bool B; def=true;");
    // Bars inside font and aspect ratio text are escaped, while those of a position and a
    // histogram stay bare. Colours are upper-case hex without leading zeros. An option gives the
    // item's text, so index 1 of First|Se|cond is "Se", and index 7 of two items gives an empty
    // text.
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {{"I", "-3"},      {"C", "#FF00"},       {"Black", "#0"},
                 {"D", "2.5"},     {"T", "a\\=b"},       {"O", "Se"},
                 {"Far", ""},      {"P", "32768|32768"}, {"F", "FONTv1\\|Arial\\|25\\|#FFFFFF\\|#0\\|#0"},
                 {"R", "1.5\\|L"}, {"H", "1|0|128|255"}, {"L", ""},
                 {"B", "1"}};
    for (const auto& c : cases)
        EXPECT_STREQ(p.GetValueText(p.FindParam(c.name)).c_str(), c.text) << c.name;
    EXPECT_STREQ(p.GetValueText(99).c_str(), "");

    // The first list picks parameters by name in any case, and null means no restriction. The
    // second list names those to leave out.
    EXPECT_STREQ(p.ToString("i|c", nullptr).c_str(), "I=-3\nC=#FF00");
    String all = p.ToString(nullptr, "T|F|R|H|P|O|Far|D|Black");
    EXPECT_STREQ(all.c_str(), "I=-3\nC=#FF00\nB=1"); // the label is never written
}

TEST(FilterParamsValues, TypedRecordsAndSetText)
{
    FilterParams p("int A; def=7; text Caption; def=Hello; pos Where; def=16384|49152; font F; color=#123456;"
                   "aspectratio R; histogram H; double After; def=0.25;");
    // The new caption is longer than the old one, so the parameters declared after it are read
    // next to show that they survived the change, and A, declared before it, is read as well.
    p.SetText(p.FindParam("Caption"), "a much longer caption than before");
    EXPECT_STREQ(p.GetText(p.FindParam("Caption")).c_str(), "a much longer caption than before");
    // Sizes of 0 return the stored units, where 65536 is the full extent: 16384 of 65536 on a
    // width of 400 is 100, and 49152 on a height of 100 is 75.
    EXPECT_EQ(p.GetPos(p.FindParam("Where"), 0, 0), IntPoint(16384, 49152));
    EXPECT_EQ(p.GetPos(p.FindParam("Where"), 400, 100), IntPoint(100, 75));
    // A product of more than 32 bits still scales right.
    EXPECT_EQ(p.GetPos(p.FindParam("Where"), 200000, 0).x, 50000);
    FilterFont font;
    // The definition gives just a colour, so name and size come from the defaults.
    ASSERT_TRUE(p.GetFont(p.FindParam("F"), font));
    EXPECT_STREQ(font.name.c_str(), "Arial");
    EXPECT_EQ(font.size, 25);
    EXPECT_EQ(font.color, 0x123456u);
    int32_t mode = -1;
    double ratio = 0;
    p.GetAspectRatio(p.FindParam("R"), mode, ratio);
    EXPECT_EQ(mode, 0);
    EXPECT_DOUBLE_EQ(ratio, 1.0);
    int32_t levels[3] = {};
    ASSERT_TRUE(p.GetHistogram(p.FindParam("H"), levels));
    EXPECT_EQ(levels[1], 128);
    EXPECT_DOUBLE_EQ(p.GetDouble("After"), 0.25);
    EXPECT_EQ(p.GetInt("A"), 7);
    // Shrinking the text to nothing must leave the later value intact too.
    p.SetText(p.FindParam("Caption"), "");
    EXPECT_DOUBLE_EQ(p.GetDouble("After"), 0.25);
    EXPECT_STREQ(p.GetText(p.FindParam("A")).c_str(), "7"); // other types answer their "def"
    // The blob begins with the definition text.
    EXPECT_STREQ(reinterpret_cast<const char*>(p.values.data), p.definition.c_str());
}

TEST(FilterParamsValues, HashFollowsValuesAndDefineResets)
{
    FilterParams p("int A; def=1; seed S;");
    uint32_t h = p.GetValuesHash();
    // The hash has to change with a value alone, the definition text being the same.
    p.SetInt(0, 2);
    EXPECT_NE(p.GetValuesHash(), h);
    // Defining again discards stored values, so A returns to its "def" of 1 instead of keeping 2,
    // and S is gone.
    p.Define("int A; def=1;");
    EXPECT_EQ(p.GetInt(0), 1);
    EXPECT_EQ(p.Count(), 1);
    p.Clear();
    EXPECT_EQ(p.Count(), 0);
    // After Clear index 0 no longer exists, and reading it gives 0 instead of failing.
    EXPECT_EQ(p.GetInt(0), 0);
}
