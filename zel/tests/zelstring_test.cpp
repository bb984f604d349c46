/*
 * Pins down the exact results of the string and list classes and of the comparison and UTF-8
 * functions, mostly through tables of cases. A table holds inputs next to expected values, one
 * loop runs it, and SCOPED_TRACE names the row in a failure message, so a new rule usually needs
 * just a new row. Bytes and Items turn results into standard types, so contents are compared and
 * not addresses. The tests share no changing state but the process-wide numeric locale, which one
 * of them switches and puts back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <functional>
#include <string>
#include <vector>

#include "zel/zelstring.h"

namespace
{

// Copies up to the first NUL only, so a difference behind an embedded NUL goes unnoticed here.
// Tests that care about such bytes index the String directly.
std::string Bytes(const String& s)
{
    return std::string(s.data);
}

TEST(ZelStrCompare, SignedBytesAndNull)
{
    struct Case
    {
        // Either side may be null, which both functions rank exactly like an empty text.
        const char* a;
        const char* b;
        int cs;   // StrCompare
        int nocs; // StrCompareNoCase
    };
    // The expected values are exactly -1, 0 or 1, not just a sign. Folding goes to lower case,
    // which the '[' rows prove: '[' is 0x5B and 'A' folds to 0x61, giving -1, whereas folding up
    // would compare 0x5B with 0x41 and give 1.
    const std::vector<Case> cases = {
        {nullptr, "", 0, 0},
        {nullptr, nullptr, 0, 0},
        {"a", nullptr, 1, 1},
        {nullptr, "a", -1, -1},
        {"a\xE9", "a", -1, -1}, // 0xE9 is negative and orders before the terminator
        {"a", "a\xE9", 1, 1},
        {"\xE9", "a", -1, -1},
        {"ABC", "abc", -1, 0},
        {"abd", "ABC", 1, 1},
        {"[", "a", -1, -1}, // '[' lies between 'Z' and 'a': folding only A-Z keeps it below 'a'
        {"[", "A", 1, -1},
        {"\xC9", "\xE9", -1, -1}, // no folding outside A-Z
    };
    for (const auto& c : cases)
    {
        // Building a std::string from a null pointer is undefined, so null sides are replaced
        // before the label is put together.
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " vs " + (c.b ? c.b : "(null)"));
        EXPECT_EQ(StrCompare(c.a, c.b), c.cs);
        EXPECT_EQ(StrCompareNoCase(c.a, c.b), c.nocs);
    }
    EXPECT_EQ(SafeStrLen(nullptr), 0u);
    // The last argument asks for case-sensitive matching. The count is explicit, so the run need
    // not end at a terminator.
    EXPECT_TRUE(MatchBytes("aBc", "AbC", 3, false));
    EXPECT_FALSE(MatchBytes("aBc", "AbC", 3, true));
    EXPECT_TRUE(MatchBytes("a\0x", "a\0x", 3, true)); // a NUL inside the run is just a byte
}

TEST(ZelString, CompareNoCaseEmptySides)
{
    // Emptiness decides before byte order, even against a first byte that is negative.
    EXPECT_EQ(String("\xE9").CompareNoCase(""), 1);
    // Null counts as empty here too, so any text with at least one byte is greater than it.
    EXPECT_EQ(String("\xE9").CompareNoCase(nullptr), 1);
    EXPECT_EQ(String().CompareNoCase("\xE9"), -1);
    EXPECT_EQ(String().CompareNoCase(nullptr), 0);
    EXPECT_EQ(String("Hello").CompareNoCase("hELLO"), 0);
    EXPECT_TRUE(String("Hello").EqualsNoCase("HELLO"));
    // Only folding gives -1: 'a' (0x61) is above 'B' (0x42) as a raw byte but below 'b' (0x62).
    EXPECT_EQ(String("a").CompareNoCase("B"), -1);
}

TEST(ZelString, SlicingOperations)
{
    struct Case
    {
        const char* name;
        // The operation is stored, not its result, so it runs inside the loop under the row's
        // trace.
        std::function<String()> op;
        const char* expect;
    };
    // Rows capture these two by reference and call them repeatedly. They are const, and the checks
    // after the loop confirm that no operation wrote into its operand.
    const String abc("abc");
    const String abcdef("abcdef");
    // Mid treats start and count as a window and cuts it to the text: -2,5 covers positions -2 to
    // 2, of which 0 to 2 exist, giving "abc", while -10,5 ends before the text begins. With
    // 2,INT_MAX, a plain start + count would overflow an int. Pad repeats its fill byte by byte:
    // "ab" to width 5 needs three bytes of "xy", hence "xyx". Replace works from the left without
    // overlap, so "aaa" becomes "b" plus the leftover "a".
    const std::vector<Case> cases = {
        {"Left 0", [&] { return abc.Left(0); }, ""},
        {"Left -1", [&] { return abc.Left(-1); }, ""},
        {"Left 2", [&] { return abc.Left(2); }, "ab"},
        {"Left 100", [&] { return abc.Left(100); }, "abc"},
        {"Right 2", [&] { return abc.Right(2); }, "bc"},
        {"Right 0", [&] { return abc.Right(0); }, ""},
        {"Right 100", [&] { return abc.Right(100); }, "abc"},
        {"Mid -2,5", [&] { return abcdef.Mid(-2, 5); }, "abc"},
        {"Mid 4,10", [&] { return abcdef.Mid(4, 10); }, "ef"},
        {"Mid -10,5", [&] { return abcdef.Mid(-10, 5); }, ""},
        {"Mid 6,1", [&] { return abcdef.Mid(6, 1); }, ""},
        {"Mid 1,2", [&] { return abcdef.Mid(1, 2); }, "bc"},
        {"Mid 2,INT_MAX", [&] { return abcdef.Mid(2, INT_MAX); }, "cdef"},
        {"Mid 2", [&] { return abcdef.Mid(2); }, "cdef"},
        {"Mid 7", [&] { return abcdef.Mid(7); }, ""},
        {"Mid -3", [&] { return abcdef.Mid(-3); }, "abcdef"},
        {"RemoveRight 2", [&] { return abcdef.RemoveRight(2); }, "abcd"},
        {"RemoveRight 9", [&] { return abcdef.RemoveRight(9); }, ""},
        {"Reverse", [&] { return abcdef.Reverse(); }, "fedcba"},
        {"Upper", [] { return String("aZ\xE9[z").Upper(); }, "AZ\xE9[Z"},
        {"Lower", [] { return String("Az\xC9@Z").Lower(); }, "az\xC9@z"},
        {"Pad xy 5", [] { return String("ab").Pad("xy", 5, false); }, "abxyx"},
        {"Pad null fill", [] { return String("ab").Pad(nullptr, 5, false); }, "ab"},
        {"Pad cut", [&] { return abcdef.Pad("x", 3, true); }, "abc"},
        {"Pad no cut", [&] { return abcdef.Pad("x", 3, false); }, "abcdef"},
        {"TrimLeft ab", [] { return String("abcab").TrimLeft("ab"); }, "cab"},
        {"TrimRight ab", [] { return String("abcab").TrimRight("ab"); }, "abc"},
        {"TrimLeft all", [] { return String("abab").TrimLeft("ab"); }, ""},
        {"Trim", [] { return String(" \t x y\t ").Trim(); }, "x y"},
        {"GetPath", [] { return String("a\\b\\c.txt").GetPath(); }, "a\\b\\"},
        {"GetFileName", [] { return String("a\\b\\c.txt").GetFileName(); }, "c.txt"},
        {"GetPath none", [] { return String("a/b.txt").GetPath(); }, ""},
        {"GetFileName none", [] { return String("a/b.txt").GetFileName(); }, "a/b.txt"},
        {"Replace aa", [] { return String("aaa").Replace("aa", "b"); }, "ba"},
        {"Replace nocase", [] { return String("xAbyab").Replace("ab", "-", false); }, "x-y-"},
        {"Replace case", [] { return String("xAbyab").Replace("ab", "-"); }, "xAby-"},
        {"Replace null new", [] { return String("a.b.c").Replace(".", nullptr); }, "abc"},
        {"Replace empty old", [] { return String("abc").Replace("", "x"); }, "abc"},
        {"Replace grows", [] { return String("a").Replace("a", "aaa"); }, "aaa"},
        {"Hex 255", [] { return String::Hex(255); }, "FF"},
        {"hex 255", [] { return String::Hex(255, false); }, "ff"},
        {"Hex 0", [] { return String::Hex(0); }, "0"},
        {"Hex max", [] { return String::Hex(~0ull); }, "FFFFFFFFFFFFFFFF"},
        {"Hex 0x10A", [] { return String::Hex(0x10A); }, "10A"},
        {"int min", [] { return String(INT_MIN); }, "-2147483648"},
        {"int max", [] { return String(INT_MAX); }, "2147483647"},
        {"int 0", [] { return String(0); }, "0"},
        {"+= int", [] { return String("x") += -120; }, "x-120"},
        {"concat", [] { return "<" + String("a") + String("b") + 7 + ">"; }, "<ab7>"},
        {"count ctor", [] { return String("abcdef", 3); }, "abc"},
        {"null ctor", [] { return String(nullptr); }, ""},
        {"null count ctor", [] { return String(nullptr, 4); }, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bytes(c.op()), c.expect);
    }
    EXPECT_EQ(abc, "abc"); // operands are left unchanged
    EXPECT_EQ(abcdef, "abcdef");
}

TEST(ZelString, SearchOperations)
{
    // GetCharFromEnd counts from 1, so 1 is the last byte and 3 the first. Anything outside 1 to
    // the length yields 0 instead of reading out of bounds.
    const String abc("abc");
    EXPECT_EQ(abc.GetCharFromEnd(1), 'c');
    EXPECT_EQ(abc.GetCharFromEnd(3), 'a');
    EXPECT_EQ(abc.GetCharFromEnd(0), 0);
    EXPECT_EQ(abc.GetCharFromEnd(4), 0);
    EXPECT_EQ(abc.GetCharFromEnd(-1), 0);

    struct FindCase
    {
        const char* hay;
        const char* needle;
        int start;
        bool cs;
        int expect;
    };
    // A negative start counts as 0, and a start at or past the end finds nothing. An empty or null
    // needle gives -1, unlike std::string::find, which would report a match at the start position.
    const std::vector<FindCase> finds = {
        {"abcabc", "bc", 0, true, 1},  {"abcabc", "bc", 2, true, 4},   {"abcabc", "bc", -5, true, 1},
        {"abcabc", "BC", 0, true, -1}, {"abcabc", "BC", 0, false, 1},  {"abc", "", 0, true, -1},
        {"abc", nullptr, 0, true, -1}, {"abc", "abcd", 0, true, -1},   {"abc", "c", 2, true, 2},
        {"abc", "c", 3, true, -1},     {"abc", "c", 100, true, -1},    {"", "a", 0, true, -1},
    };
    for (const auto& c : finds)
    {
        SCOPED_TRACE(std::string(c.hay) + " / " + (c.needle ? c.needle : "(null)"));
        EXPECT_EQ(String(c.hay).Find(c.needle, c.start, c.cs), c.expect);
    }

    struct CharCase
    {
        char c;
        int start;
        int expect;
    };
    // Searching for 0 finds the terminator, so on "abc" it returns 3, the length, for starts 0 to
    // 3. Start 4 lies behind the terminator and gives -1.
    const std::vector<CharCase> chars = {{0, 0, 3}, {0, 3, 3}, {0, 4, -1}, {'c', 3, -1}, {'c', 0, 2},
                                         {'a', -7, 0}, {'z', 0, -1}};
    for (const auto& c : chars)
    {
        // A char passed to std::to_string is widened to int, so the label shows the byte's number
        // and a 0 does not put a NUL into the message.
        SCOPED_TRACE(std::to_string(c.c) + " from " + std::to_string(c.start));
        EXPECT_EQ(abc.FindChar(c.c, c.start), c.expect);
    }
    // Differs from FindChar on purpose of the check: the terminator can be found by position but
    // does not count as contained.
    EXPECT_FALSE(abc.ContainsChar(0));
    EXPECT_TRUE(abc.ContainsChar('B', false));
    EXPECT_FALSE(abc.ContainsChar('B', true));

    EXPECT_EQ(String("  ab").SpanIncluding(" "), 2);
    // As in Find, a negative start means 0, and a start equal to the length leaves nothing to
    // span.
    EXPECT_EQ(String("aab").SpanIncluding("a", -3), 2);
    EXPECT_EQ(String("aab").SpanIncluding("a", 3), 0);
    EXPECT_EQ(String("aab").SpanIncluding(nullptr), 0);
    EXPECT_EQ(String("abb").SpanIncludingFromEnd("b"), 2);
    EXPECT_EQ(String("bbb").SpanIncludingFromEnd("b"), 3);
}

TEST(ZelString, ExtractToken)
{
    struct Case
    {
        const char* text;
        const char* delimiters;
        const char* quotes;
        int flags;
        const char* result;
        // What the String itself holds after the call, since extraction also cuts the token and
        // its delimiter out of the source.
        const char* rest;
    };
    const int first = String::kTokenReturnFirst;
    const int doubled = String::kTokenDoubledDelimiter;
    // Without the first flag the split is at the last delimiter outside quotes: "a(b,c),d" yields
    // "d" and keeps "a(b,c)". With the doubled flag a pair stands for one literal delimiter and is
    // no place to split, so "a,,b" yields no token, yet its text still shrinks to "a,b". An empty
    // token alone is ambiguous: "abc" has no delimiter and stays whole, while ",x" gives a truly
    // empty token and leaves "x". Telling them apart takes a look at the rest.
    const std::vector<Case> cases = {
        {"a(b,c),d", ",", "()", first, "a(b,c)", "d"},
        {"a(b,c),d", ",", "()", 0, "d", "a(b,c)"},
        {"a,,b", ",", "", doubled, "", "a,b"},
        {"a,,b,c", ",", "", doubled | first, "a,b", "c"},
        {"a,b", ",", "", doubled | first, "a", "b"},
        {"a(b(c,d),e),f", ",", "()", first, "a(b(c,d),e)", "f"}, // nesting counts
        {"\"x,y\",z", ",", "\"\"", first, "\"x,y\"", "z"},     // symmetric quote
        {"'a;b' c;d", " ;", "''", first, "'a;b'", "c;d"},
        {"(a,b", ",", "()", first, "", "(a,b"}, // never closed: no token
        {"abc", ",", "()", first, "", "abc"},
        {"", ",", "()", first, "", ""},
        {",x", ",", nullptr, first, "", "x"},
        {"x,", ",", nullptr, 0, "", "x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " flags " + std::to_string(c.flags));
        String s(c.text);
        // The call changes s, so the token must be taken before the rest is checked.
        const String token = s.ExtractToken(c.delimiters, c.quotes, c.flags);
        EXPECT_EQ(Bytes(token), c.result);
        EXPECT_EQ(Bytes(s), c.rest);
    }
}

TEST(ZelUtf8, DecodeCursorAndValue)
{
    struct Case
    {
        // A std::string rather than a pointer, because one row carries an embedded NUL that needs
        // an explicit length.
        std::string bytes;
        int32_t value;
        size_t advance;
    };
    // For C3 A9 the lead byte carries 3 and the next one 0x29, so the value is 3 * 64 + 41 = 233,
    // which is 0xE9. Failures return -1 but still move the cursor by at least one byte in these
    // rows, except that a NUL is never stepped over, so a loop over broken text ends at the
    // terminator.
    const std::vector<Case> cases = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {std::string("\xC3\0", 2), -1, 1}, // cursor stays on the NUL
        {"\x80", -1, 1},
        {"\xC3G", -1, 2}, // a bad continuation byte is consumed
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xFD\xBF\xBF\xBF\xBF\xBF", 0x7FFFFFFF, 6},
        {"\xFE", -1, 1},
        {"\xFF", -1, 1},
        {"\xC0\x80", 0, 2}, // over-long forms are accepted
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        // Decoding moves p itself, so the advance is measured afterwards against the start of the
        // same buffer. The row must outlive p.
        const char* p = c.bytes.c_str();
        EXPECT_EQ(Utf8Decode(&p), c.value);
        EXPECT_EQ(static_cast<size_t>(p - c.bytes.c_str()), c.advance);
    }
    EXPECT_TRUE(IsValidUtf8("caf\xC3\xA9"));
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8(nullptr));
    // A sequence cut off by the end of the text is invalid, just like the stray continuation byte
    // in the next check.
    EXPECT_FALSE(IsValidUtf8("caf\xC3"));
    EXPECT_FALSE(IsValidUtf8("a\x80z"));
}

TEST(ZelUtf8, AppendRoundTripsEveryLength)
{
    struct Case
    {
        uint32_t cp;
        std::string bytes;
    };
    // The rows sit on both sides of each length change: one to six bytes carry 7, 11, 16, 21, 26
    // and 31 bits. So 0x7FF still fits two bytes and 0x800 is the first to need three.
    const std::vector<Case> cases = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        {0x200000, "\xF8\x88\x80\x80\x80"},
        {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
        {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cp);
        // The leading "x" shows that the bytes are appended and not put in place of the text;
        // decoding below starts one byte later to skip it.
        String s("x");
        EXPECT_EQ(s.AppendUtf8(c.cp), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(Bytes(s), "x" + c.bytes);
        const char* p = s.data + 1;
        // The largest value, 0x7FFFFFFF, just fits int32_t, so no decoded code point can be
        // mistaken for the -1 of a failure.
        EXPECT_EQ(Utf8Decode(&p), static_cast<int32_t>(c.cp));
        EXPECT_EQ(*p, 0);
    }
    String s("x");
    EXPECT_EQ(s.AppendUtf8(0x80000000u), 0); // beyond what six bytes carry
    // A refused code point returns 0 and leaves the text as it was, with no partial sequence.
    EXPECT_EQ(s, "x");
}

// One row of the table that both formatter tests run, so they hold the formatter to the same
// texts.
struct FormatCase
{
    const char* pattern;
    double x;
    const char* expect;
};

const std::vector<FormatCase>& FormatCases()
{
    // The fields are least integer digits, then decimals. A single decimals field is the upper
    // limit, while two are minimum and maximum: "1.2.4" prints 1.5 as "1.50" and 1.23456 as
    // "1.2346". A minus sign is not counted as a digit, so "3.0" turns -4.6 into "-005".
    static const std::vector<FormatCase> cases = {
        {".0.7", 0.5, "0.5"},
        {".0.7", 2.0, "2"},
        {".0.7", 1e-12, "0"},
        {".0.7", -1e-12, "0"},
        {"1.0.3", 3.14159, "3.142"},
        {"1.0.3", -0.0004, "-0"},
        {"++3", 5.0, "+005"},
        {"3.0", -4.6, "-005"},
        {"", 1.25, "1.25"},             // defaults: up to five decimals
        {"", 1.0 / 3.0, "0.33333"},
        {"2", 3.5, "03.5"},
        {".2", 1.005, "1.01"},          // the nudge rounds the printed half up
        {"1.2.4", 1.5, "1.50"},         // minimum decimals kept
        {"1.2.4", 1.23456, "1.2346"},
        {"0.2", 0.5, ".5"},             // no integer digits wanted
        {"1.3.1", 2.0, "2.000"},        // Dmin above Dmax widens the print
        {"+.2", 0.0, "0"},              // plus mode 1: only above zero
        {"++.2", 0.0, "+0"},            // plus mode 2: zero too
        {"+.2", 1.5, "+1.5"},
        {"+.2", -1.5, "-1.5"},
        {"++.0", -0.2, "+0"},           // rounds to 0, which takes "+" in mode 2 only
        {"+.0", -0.2, "0"},
        {"+.0", 0.2, "0"},
        {"++.0", 0.2, "+0"},
        {".0", 2.5, "3"},
        {".0", -2.5, "-3"},
        {"4.0", 12.0, "0012"},
        {".0", 1e12, "2147483647"},     // saturates instead of overflowing the integer
        {".0", -1e12, "-2147483648"},
        {"1.2.3.9", 0.125, "0.125"},    // a third '.' ends the pattern
        {"x1y.z2", 3.14159, "3.14"},    // other bytes are skipped
        {"12", 3.14159, "3.14159"},     // a two-digit field is refused: defaults
        {"++12", 3.0, "+3"},
        {"1.2.3", 123456.0, "123456.00"},
    };
    return cases;
}

// Uses EXPECT checks, so a failing row does not stop the rest, and control returns to the caller,
// which may have a locale to restore.
void CheckFormatCases()
{
    for (const auto& c : FormatCases())
    {
        SCOPED_TRACE(std::string(c.pattern) + " of " + std::to_string(c.x));
        EXPECT_EQ(Bytes(String::FormatDouble(c.pattern, c.x)), c.expect);
    }
}

TEST(ZelString, FormatDouble)
{
    CheckFormatCases();
}

// The formatter serves files and settings texts, so a comma-decimal process locale must not leak in.
TEST(ZelString, FormatDoubleIgnoresProcessLocale)
{
    // The pointer from setlocale may be overwritten by the next call, so the name is copied before
    // the locale changes.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // A failed setlocale returns null and changes nothing, so skipping here leaves nothing to
    // restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    CheckFormatCases();
    // The locale belongs to the whole process; left switched, it would reach the tests that run
    // later in this binary.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ZelString, CapacityFollowsSteps)
{
    // Capacity counts the terminator and grows in steps of 256: 255 characters plus the NUL fill
    // 256 exactly, and one more character needs 257 bytes, hence 512.
    EXPECT_EQ(String().capacity, 256u);
    EXPECT_EQ(String(std::string(255, 'a').c_str()).capacity, 256u);
    EXPECT_EQ(String(std::string(256, 'a').c_str()).capacity, 512u);
    EXPECT_EQ(String(std::string(511, 'a').c_str()).capacity, 512u);

    String s;
    // Fills the first step one byte at a time, so the following append is the one that has to grow
    // the buffer.
    for (int i = 0; i < 255; ++i)
        s += 'x';
    EXPECT_EQ(s.capacity, 256u);
    s += 'y';
    EXPECT_EQ(s.capacity, 512u);
    EXPECT_EQ(s.Length(), 256);
    EXPECT_EQ(s.GetCharFromEnd(1), 'y');

    s = "short"; // capacity never shrinks
    EXPECT_EQ(s.capacity, 512u);
    s.Reserve(10);
    EXPECT_EQ(s.capacity, 512u);
    s.Reserve(1000);
    EXPECT_EQ(s.capacity, 1024u);
    EXPECT_EQ(s, "short"); // growing keeps the text
}

TEST(ZelString, AppendingOwnTextAcrossGrowth)
{
    // The source of each operation lies in the String being changed. With 200 bytes, doubling
    // needs 401 and outgrows the first 256, so the old buffer must stay readable until its bytes
    // are copied. The 10-byte row fits and covers the path without growth; "= tail" fits as well,
    // with source and target overlapping.
    struct Case
    {
        const char* name;
        size_t length;
        std::function<void(String&)> op;
        // Computes the expected text with std::string from an independent copy, so it cannot
        // suffer from the same overlap.
        std::function<std::string(const std::string&)> expect;
    };
    const std::vector<Case> cases = {
        {"+= data", 200, [](String& s) { s += s.data; }, [](const std::string& t) { return t + t; }},
        {"+= String", 200, [](String& s) { s += s; }, [](const std::string& t) { return t + t; }},
        {"+= tail", 200, [](String& s) { s += s.c_str() + 2; },
         [](const std::string& t) { return t + t.substr(2); }},
        {"+= small", 10, [](String& s) { s += s; }, [](const std::string& t) { return t + t; }},
        {"AppendBytes", 200, [](String& s) { s.AppendBytes(s.data + 1, 150); },
         [](const std::string& t) { return t + t.substr(1, 150); }},
        {"= tail", 200, [](String& s) { s = s.c_str() + 5; }, [](const std::string& t) { return t.substr(5); }},
        {"= self", 200, [](String& s) { s = s; }, [](const std::string& t) { return t; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text;
        // A run of 26 different letters makes a copy that is shifted by a few bytes show up, which
        // a single repeated letter would hide.
        for (size_t i = 0; i < c.length; ++i)
            text += static_cast<char>('a' + i % 26);
        String s(text.c_str());
        c.op(s);
        EXPECT_EQ(Bytes(s), c.expect(text));
    }
}

TEST(ZelString, CopyMoveAndAppendBytes)
{
    String a("hello");
    // The copy must own its buffer: the write through b[0], which yields a pointer to the
    // character, may not show in a.
    String b(a);
    *b[0] = 'j';
    EXPECT_EQ(a, "hello");
    EXPECT_EQ(b, "jello");

    String moved(std::move(b));
    EXPECT_EQ(moved, "jello");
    EXPECT_TRUE(b.IsEmpty()); // a moved-from String still reads as empty
    b += "again";             // and can be used again
    EXPECT_EQ(b, "again");

    a = std::move(moved);
    EXPECT_EQ(a, "jello");

    String raw;
    raw.AppendBytes("a\0b", 3);
    // Length stops at the first NUL and reports 1, although all three bytes were stored, as the
    // next check shows.
    EXPECT_EQ(raw.Length(), 1);
    EXPECT_EQ(*raw[2], 'b');
    String counted("x\0y", 3);
    EXPECT_EQ(*counted[2], 'y');
    // The terminator goes behind the counted bytes, at index 3, and not just at the embedded NUL.
    EXPECT_EQ(counted[3][0], 0);

    String n("v");
    // The cast gives the null pointer a text type. Null and empty both append nothing.
    n += static_cast<const char*>(nullptr);
    n += "";
    EXPECT_EQ(n, "v");
    // INT_MIN has no positive counterpart in int, so formatting by plain negation would overflow.
    // The number replaces the old "v".
    n.SetInt(INT_MIN);
    EXPECT_EQ(n, "-2147483648");
}

// Copies the entries into standard strings, so whole lists can be compared and printed at once.
std::vector<std::string> Items(const Strings& list)
{
    std::vector<std::string> out;
    for (uint64_t i = 0; i < list.Count(); ++i)
        out.emplace_back(list[i].data);
    return out;
}

TEST(ZelStrings, SplitAndJoin)
{
    struct Case
    {
        const char* text;
        const char* separator;
        std::vector<std::string> parts;
    };
    // Empty and null text give no parts at all, but a separator at either end does give an empty
    // part: "a," becomes "a" and "". An empty or null separator keeps the text in one piece.
    const std::vector<Case> cases = {
        {"", ",", {}},
        {nullptr, ",", {}},
        {"a,,b", ",", {"a", "", "b"}},
        {"a,", ",", {"a", ""}},
        {",a", ",", {"", "a"}},
        {"a::b::c", "::", {"a", "b", "c"}},
        {"a,b", "", {"a,b"}},
        {"a,b", nullptr, {"a,b"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        Strings list;
        // An entry that is already there proves that Split appends to the list, and that its
        // return value counts just the new parts.
        list.Add("keep");
        EXPECT_EQ(list.Split(c.text, c.separator), static_cast<int>(c.parts.size()));
        std::vector<std::string> expect = {"keep"};
        expect.insert(expect.end(), c.parts.begin(), c.parts.end());
        EXPECT_EQ(Items(list), expect);
    }

    Strings ab;
    ab.Add("a");
    ab.Append("b");
    EXPECT_EQ(ab.Join(","), "a,b");
    EXPECT_EQ(ab.Join(",", true), "a,b,");
    Strings none;
    EXPECT_EQ(none.Join(","), "");
    // The trailing separator is written even when there is no entry before it.
    EXPECT_EQ(none.Join(";", true), ";");

    Strings self;
    self.Add("x;y");
    self.Split(self[0].data, ";"); // the text may be one of the list's own entries
    EXPECT_EQ(Items(self), (std::vector<std::string>{"x;y", "x", "y"}));
}

TEST(ZelStrings, ReserveAndGrowth)
{
    struct Case
    {
        uint64_t n;
        uint64_t capacity;
    };
    // The array grows in steps of 256 entries, and reserving none leaves the capacity at 0.
    for (const auto& c : std::vector<Case>{{0, 0}, {1, 256}, {256, 256}, {257, 512}})
    {
        Strings list;
        list.Reserve(c.n);
        EXPECT_EQ(list.capacity, c.capacity) << c.n;
    }

    // Entries survive the array moving, and a text taken from an entry stays valid while it moves.
    Strings list;
    // Each text equals its index, so a lost or swapped entry would show after a move. The
    // temporary String ends with the statement, so the list needs its own copy.
    for (int i = 0; i < 256; ++i)
        list.Add(String(i).data);
    EXPECT_EQ(list.capacity, 256u);
    list.Add(list[3].data);
    EXPECT_EQ(list.capacity, 512u);
    EXPECT_EQ(list.Count(), 257u);
    EXPECT_EQ(list[255], "255");
    EXPECT_EQ(list[256], "3");

    // The source grows while it is read, so the copying must stop at the original 257 entries.
    // That makes 514, with entry 257 a copy of entry 0 and entry 513 a copy of entry 256.
    list.AddAll(list); // doubling itself
    EXPECT_EQ(list.Count(), 514u);
    EXPECT_EQ(list[257], "0");
    EXPECT_EQ(list[513], "3");

    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    // Clear drops the entries but keeps the array: 514 entries had needed three steps of 256.
    EXPECT_EQ(list.capacity, 768u);
    // The slots held "0", "1" and "2" before, so this also shows that reused slots do not bring
    // back old texts.
    list.AddEmpty(3);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"", "", ""}));
}

TEST(ZelStrings, EditingOperations)
{
    Strings list;
    list.Add("x");
    // Returns the index of the entry already there, or of the new one if it was added. Ignoring
    // case, "X" matches "x" at 0; with case it is new and lands at 1.
    EXPECT_EQ(list.AddUnique("X", false), 0);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.AddUnique("X", true), 1);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Find("X", 0, true), 1);
    EXPECT_EQ(list.Find("x", 1, false), 1);
    EXPECT_EQ(list.Find("x", 2, false), -1);
    EXPECT_EQ(list.Find("y"), -1);
    // A null text is stored as an empty entry. Here an empty or null search text finds that entry,
    // unlike String::Find, where an empty needle is never found.
    list.Add(nullptr);
    EXPECT_EQ(list.Find(""), 2);
    EXPECT_EQ(list.Find(nullptr, 0, false), 2);

    Strings edit;
    for (const char* t : {" a ", "", "\tb", "", "", "c\t", " "})
        edit.Add(t);
    // Trimming comes first because it turns the blank last entry into an empty one, which
    // RemoveEmpty then drops. The two neighbouring empty entries would expose a removal that skips
    // the entry moving up into the gap.
    edit.TrimAll();
    edit.RemoveEmpty();
    EXPECT_EQ(Items(edit), (std::vector<std::string>{"a", "b", "c"}));
    edit.RemoveAt(1);
    EXPECT_EQ(Items(edit), (std::vector<std::string>{"a", "c"}));
    edit.RemoveAt(5); // out of range leaves the list alone
    EXPECT_EQ(edit.Count(), 2u);

    Strings copy(edit);
    copy = copy; // self-assignment keeps the entries
    EXPECT_EQ(Items(copy), Items(edit));
    Strings other;
    other.Add("z");
    // Assignment replaces the contents, so the "z" is gone instead of staying in front.
    other = edit;
    EXPECT_EQ(Items(other), (std::vector<std::string>{"a", "c"}));
}

} // namespace
