/*
 * Runs tables of input texts through ParseSizeText, ParseSizeValue and ParseUnitName and compares
 * the return code, number and unit. The first two can match names from the size preset list, so
 * their tests share a fixture that builds the list before each test and frees it afterwards;
 * ParseUnitName is tested without it. Check serves the ParseSizeText tables: a row holds the text,
 * kind and flags, then the expected code, value and unit number.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "common/sizepresets.h"
#include "common/sizetext.h"

namespace
{

class SizeText : public ::testing::Test
{
protected:
    void SetUp() override { BuildSizePresetList(nullptr, 0); }
    void TearDown() override { FreeSizePresets(); }
};

struct Case
{
    const char* text;
    int kind, flags;
    int rc;
    double value;
    int unit;
};

void Check(const std::vector<Case>& cases)
{
    for (const auto& c : cases)
    {
        // No row expects these start values, so a parse that returns 0 without setting its outputs
        // fails the comparisons below. After an error neither output is compared; the zeros in the
        // failing rows are fillers.
        double value = -1;
        int unit = -1;
        const int rc = ParseSizeText(wxString::FromUTF8(c.text), value, unit, c.kind, c.flags);
        EXPECT_EQ(rc, c.rc) << '"' << c.text << "\" kind " << c.kind << " flags " << c.flags;
        if (rc == 0 && c.rc == 0)
        {
            EXPECT_DOUBLE_EQ(value, c.value) << '"' << c.text << '"';
            EXPECT_EQ(unit, c.unit) << '"' << c.text << "\" kind " << c.kind;
        }
    }
}

TEST_F(SizeText, NumbersUnitsAndPresets)
{
    const int E = kSizeTextError;
    // The kind picks the unit of a bare number: "100" gives unit 1 for kind 0 and unit 3 for kind
    // 1, and "300" gives unit 8 for kind 2. Flag bit 1 lets a plain zero through, and bit 2 lets
    // preset names match: "a4" is 210 with flags 2 but 4 with flags 0.
    Check({
        {"50%", 0, 2, 0, 50, 0},
        {"50%", 1, 2, 0, 50, 2},
        {"50%", 2, 2, 0, 50, 10},
        {"50%", 3, 2, 0, 50, 2},
        {" 50 % ", 0, 2, 0, 50, 0},
        {"12.5cm", 0, 2, 0, 12.5, 5},
        {"12.5 cm", 0, 2, 0, 12.5, 5},
        {"12.5 CM", 1, 2, 0, 12.5, 5},
        {"300 dpi", 2, 2, 0, 300, 8}, // no keyword: pixels, then a resolution
        {"118 dpcm", 2, 2, 0, 118, 9},
        {"300", 2, 2, 0, 300, 8},
        {"8.5 inch", 1, 2, 0, 8.5, 3},
        {"100", 1, 2, 0, 100, 3}, // pixels become inches for a print length
        {"100", 0, 2, 0, 100, 1},
        {"10 pica", 1, 2, 0, 10, 6},
        {"72point", 1, 2, 0, 72, 7},
        {"25 millimeter", 0, 2, 0, 25, 4},
        {"0", 0, 2, E, 0, 0},
        {"0", 0, 1, 0, 0, 1},
        {"0 cm", 0, 1, E, 0, 0}, // zero after a unit word is refused whatever the flags
        {"-5", 0, 1, E, 0, 0},
        {"-5", 0, 3, E, 0, 0},
        {"-5 cm", 1, 3, E, 0, 0},
        {"", 0, 3, E, 0, 0},
        {"cm", 1, 2, E, 0, 0},
        {"a4", 0, 2, 0, 210, 4}, // the preset's width in its unit
        {"a4", 0, 0, 0, 4, 1},   // without preset names: the number 4 and the word "a"
        {"full hd", 0, 2, 0, 1920, 1},
        {"vga", 0, 2, 0, 640, 1},
        {"wxga", 0, 2, 0, 1440, 1},
        {"4k", 0, 2, 0, 4, 1}, // no single preset: a number and an unknown word
        {"us letter", 1, 2, 0, 8.5, 3},
        {"nan", 0, 3, E, 0, 0},
        {"inf", 0, 3, E, 0, 0},
        {"0x20", 0, 1, 0, 20, 1}, // not hexadecimal 32: the digits 020 and the word "x"
    });
}

TEST_F(SizeText, CommaNumbersFollowTheLocale)
{
    Check({{"1,5 cm", 1, 2, kSizeTextError, 0, 0}, {"1.5 cm", 1, 2, 0, 1.5, 5}});
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale changes. Check uses EXPECT macros, which do not leave the test, so
    // the restoring call below is reached even after a mismatch.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (run scripts/setup)";
    Check({{"1,5 cm", 1, 2, 0, 1.5, 5}, {"1.5 cm", 1, 2, 0, 1.5, 5}, {"2,5%", 0, 2, 0, 2.5, 0}});
    std::setlocale(LC_ALL, old.c_str());
}

// The unit word handed on: "%" for percentages, the preset's unit name, the word after the
// number, or what the caller passed in for a plain number.
TEST_F(SizeText, ParseSizeValueUnitWords)
{
    struct V
    {
        const char* text;
        int flags;
        bool ok;
        double value;
        const char* unitText;
    };
    const std::vector<V> cases = {
        {"a4", 2, true, 210, "mm"},     {"US Letter", 2, true, 8.5, "inch"}, {"50 %", 2, true, 50, "%"},
        {"300", 2, true, 300, "given"}, {"12.5 Cm", 2, true, 12.5, "cm"},    {"", 2, false, 0, "given"},
        {"-5", 2, false, 7, "given"},
    };
    for (const auto& c : cases)
    {
        // These start values show what a failed parse leaves behind: "-5" keeps both, while the
        // empty text sets the number to 0 and keeps the unit word.
        double value = 7;
        wxString unitText = "given";
        EXPECT_EQ(ParseSizeValue(wxString::FromUTF8(c.text), value, unitText, c.flags), c.ok) << c.text;
        EXPECT_EQ(unitText, wxString(c.unitText)) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
}

TEST(ParseUnitName, KeywordsAndKinds)
{
    struct U
    {
        const char* word;
        int kind, unit;
    };
    // A word that does not suit the kind is not refused: the call still returns true and falls
    // back to a default unit, so "dpi" gives 1 for kind 0 and "mm" gives 8 for kind 2.
    const std::vector<U> cases = {
        {"pixel", 0, 1},
        {"", 0, 1},
        {"dpi", 0, 1},
        {"PR%", 0, 2},
        {"print-percentage", 0, 2},
        {"%", 0, 0},
        {"Percentage", 0, 0},
        {"milimeter", 0, 4},
        {"centimeter", 0, 5},
        {"inch", 0, 3},
        {"pica", 0, 6},
        {"point", 0, 7},
        {"dpinch", 0, 8},
        {"dotspercm", 0, 9},
        {"dotspercentimeter", 0, 9},
        {"pixel", 1, 3},
        {"%", 1, 2},
        {"mm", 1, 4},
        {"print%", 1, 2},
        {"%", 2, 10},
        {"print%", 2, 10},
        {"mm", 2, 8},
        {"pixel", 2, 8},
        {"dpcm", 2, 9},
        {"%", 3, 2},
        {"pixel", 3, 1},
        {"mm", 3, 4},
    };
    for (const auto& c : cases)
    {
        int unit = -1;
        EXPECT_TRUE(ParseUnitName(c.word, unit, c.kind));
        EXPECT_EQ(unit, c.unit) << '"' << c.word << "\" kind " << c.kind;
    }
}

} // namespace
