/*
 * Runs number formatting and parsing through tables of inputs and expected results, once in the C
 * locale and once under a comma-decimal German locale. Both locale runs share one format table:
 * under the German locale the expected text for FormatNumber has its point swapped for a comma,
 * while the text for FormatNumberC stays as it is. Parse cases start from a marker value, which
 * tells a stored partial number from a variable left alone. Tests built on the fixture are skipped
 * where the German locale is missing.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "libs/units/numbertext.h"

// Readable failure output for the toolkit's strings.
inline void PrintTo(const wxString& s, std::ostream* os)
{
    *os << '"' << s.utf8_str() << '"';
}

namespace
{

// Switches the process to a comma-decimal locale for one test and back afterwards.
class CommaLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* old = std::setlocale(LC_ALL, nullptr);
        // The text returned by setlocale may be overwritten by the next call, so it is copied
        // before the locale changes.
        m_old = old ? old : "C";
        // Systems spell the locale name either way. A failed setlocale changes nothing, and
        // TearDown still runs after a skip.
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
            GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (run scripts/setup)";
    }
    void TearDown() override { std::setlocale(LC_ALL, m_old.c_str()); }

private:
    std::string m_old;
};

struct FormatCase
{
    // In FormatNumber's argument order: least integer digits, least decimals, most decimals.
    int n, a, b;
    double x;
    const char* expect;
};

// For {3, 0, 1, -4.0} the print is "-4.0"; the sign comes off, padding gives "004.0", the zero
// decimal is dropped and the sign returns: "-004". 0.125 is an exact binary half, which plain
// printf would round to the even "0.12"; the small offset added first makes it "0.13".
const std::vector<FormatCase> kFormatCases = {
    {0, 0, 2, 12.5, "12.5"},
    {0, 0, 2, 12.0, "12"},
    {0, 1, 2, 12.0, "12.0"},
    {2, 0, 0, 5, "05"},
    {3, 0, 1, -4.0, "-004"},
    {0, 0, 3, -0.0000000000001, "0"},
    {0, 0, 2, -3.456, "-3.46"},
    {0, 0, 2, 0.125, "0.13"}, // halves away from zero
    {0, 0, 0, 2.5, "3"},
    {0, 0, 0, -2.5, "-3"},
    {0, 0, 2, -0.001, "0"}, // rounds to zero: no sign
    {0, 2, 2, -0.001, "0.00"},
    {0, 0, 4, 2.54, "2.54"},
    {0, 0, 4, 300, "300"},
    {0, 3, 1, 1.5, "1.5"}, // more decimals asked than printed
    {4, 0, 2, 1234567.891, "1234567.89"},
    {0, 0, 2, std::numeric_limits<double>::quiet_NaN(), "0"},
};

TEST(FormatNumber, CasesInTheCLocale)
{
    for (const auto& c : kFormatCases)
    {
        EXPECT_EQ(FormatNumber(c.n, c.a, c.b, c.x), wxString(c.expect)) << c.n << c.a << c.b << " " << c.x;
        EXPECT_EQ(FormatNumberC(c.n, c.a, c.b, c.x), wxString(c.expect)) << c.n << c.a << c.b << " " << c.x;
    }
}

TEST_F(CommaLocale, FormatNumberUsesTheLocaleSeparatorAndFormatNumberCNever)
{
    // 1.25 is an exact half at one decimal, so this checks the rounding as well as the separator.
    EXPECT_EQ(FormatNumber(0, 0, 1, 1.25), "1,3");
    EXPECT_EQ(FormatNumberC(0, 0, 1, 1.25), "1.3");
    for (const auto& c : kFormatCases)
    {
        wxString comma(c.expect);
        comma.Replace(".", ",");
        EXPECT_EQ(FormatNumber(c.n, c.a, c.b, c.x), comma) << c.expect;
        EXPECT_EQ(FormatNumberC(c.n, c.a, c.b, c.x), wxString(c.expect)) << c.expect;
    }
}

struct ParseCase
{
    const char* text;
    bool ok;
    double stored; // NaN: the value stays untouched
};

// NaN equals nothing, itself included, so CheckParse has to recognise this marker with isnan.
const double kUntouched = std::numeric_limits<double>::quiet_NaN();

void CheckParse(const std::vector<ParseCase>& cases)
{
    for (const auto& c : cases)
    {
        double v = -777;
        EXPECT_EQ(ParseDouble(wxString::FromUTF8(c.text), v), c.ok) << '"' << c.text << '"';
        if (std::isnan(c.stored))
            EXPECT_EQ(v, -777) << '"' << c.text << '"';
        else
            EXPECT_DOUBLE_EQ(v, c.stored) << '"' << c.text << '"';
    }
}

TEST(ParseDouble, CLocale)
{
    // "0x10" is cut to "0" before conversion, so 0 is stored, but the length no longer matches and
    // the answer is false. "1,5" stops at the comma in both readings and leaves 1 behind.
    CheckParse({
        {" 2.5", true, 2.5},
        {"2.5x", false, 2.5},
        {"", false, kUntouched},
        {"-12", true, -12},
        {"+.5", true, 0.5},
        {"1e3", true, 1000},
        {"1,5", false, 1},
        {"cm", false, kUntouched},
        {"nan", false, kUntouched},
        {"-inf", false, kUntouched},
        {"Infinity", false, kUntouched},
        {"0x10", false, 0},
        {"-0X1p3", false, -0.0},
        {"1e999", false, kUntouched},
        {"2.5 ", false, 2.5},
    });
}

TEST_F(CommaLocale, ParseDoubleReadsBothSeparators)
{
    // For "1,5" the C reading stores 1 and fails; the locale reading then overwrites it with 1.5.
    CheckParse({
        {"1.5", true, 1.5},
        {"1,5", true, 1.5},
        {"-0,25", true, -0.25},
        {"nan", false, kUntouched},
        {"0x1A", false, 0},
    });
}

TEST(FormatByteSize, Units)
{
    // The unit is picked from the raw count and moves up at exactly 1024. TB is the last one, so
    // larger counts just grow in number.
    const std::vector<std::pair<int64_t, const char*>> cases = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024 KB"}, // 1023.999 KB rounds up in the text
        {5 * 1048576 + 1048576 / 4, "5.25 MB"},
        {1099511627776LL, "1 TB"},
        {1099511627776LL * 2048, "2048 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatByteSize(c.first), wxString(c.second)) << c.first;
}

} // namespace

TEST_F(CommaLocale, SingleReadingsTakeOnlyWholeNumbers)
{
    struct Case
    {
        const char* text;
        bool c, local;
    };
    // "1.5" fails the German reading because it stops at the point, just as "1,5" stops the C
    // reading at the comma.
    const Case cases[] = {
        {"1.5", true, false}, {"1,5", false, true}, {" -2", true, true}, {"2.5x", false, false},
        {"nan", false, false}, {"inf", false, false}, {"0x10", false, false}, {"", false, false},
    };
    for (const Case& t : cases)
    {
        double c = -777, local = -777;
        EXPECT_EQ(ParseWholeDoubleC(t.text, c), t.c) << t.text;
        EXPECT_EQ(ParseWholeDoubleLocale(t.text, local), t.local) << t.text;
        // Nothing is stored unless the whole text was the number.
        if (!t.c)
        {
            EXPECT_EQ(c, -777) << t.text;
        }
        if (!t.local)
        {
            EXPECT_EQ(local, -777) << t.text;
        }
    }
}
