#include "libs/units/numbertext.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <locale.h>
#include <string>
#include <vector>

#include "libs/i18n/translate.h"

namespace
{

// Keeps exact halves rounding away from zero and lets values next to zero print as 0.
constexpr double kRoundingOffset = 1e-12;

// Longer runs of leading zeros than this are nothing a caller asks for.
constexpr int kMaxIntegerDigits = 100;

double OffsetForRounding(double x)
{
    if (x < -kRoundingOffset) return x - kRoundingOffset;
    if (x > kRoundingOffset) return x + kRoundingOffset;
    return 0.0; // also NaN
}

// Leading zeros, trailing zeros and the sign of a printed number.
wxString TidyNumber(wxString text, int minIntegerDigits, int minDecimals)
{
    bool negative = false;
    if (text.StartsWith(L"-"))
    {
        negative = true;
        text.Remove(0, 1);
    }
    size_t sep = 0;
    while (sep < text.length() && text[sep] != L'.' && text[sep] != L',')
        ++sep;
    if (minIntegerDigits > kMaxIntegerDigits) minIntegerDigits = kMaxIntegerDigits;
    if (int(sep) < minIntegerDigits)
    {
        const size_t pad = size_t(minIntegerDigits) - sep;
        text.insert(0, wxString(L'0', pad));
        sep += pad;
    }
    if (sep < text.length())
    {
        size_t end = text.length();
        const size_t keep = minDecimals > 0 ? size_t(minDecimals) : 0;
        while (end - sep - 1 > keep && text[end - 1] == L'0')
            --end;
        if (end - sep - 1 == 0) end = sep;
        text.Truncate(end);
    }
    // A value that rounded to zero carries no sign.
    bool allZero = true;
    for (size_t i = 0; i < text.length() && allZero; ++i)
        allZero = text[i] == L'0' || text[i] == L'.' || text[i] == L',';
    if (negative && !allZero) text.insert(0, L"-");
    return text;
}

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// Formatted printing in the number locale in effect for this thread.
wxString PrintLocale(double x, int decimals)
{
    std::vector<char> buf(64);
    int n = std::snprintf(buf.data(), buf.size(), "%.*f", decimals, x);
    if (n < 0) return wxString();
    if (size_t(n) >= buf.size())
    {
        buf.resize(size_t(n) + 1);
        std::snprintf(buf.data(), buf.size(), "%.*f", decimals, x);
    }
    wxString text(buf.data(), wxConvLibc);
    if (text.empty()) text = wxString::FromUTF8(buf.data());
    return text;
}

// The C library's formatting in the current number locale, or in the C locale.
wxString Print(double x, int decimals, bool cFormat)
{
    // The toolkit's own "C" formatting follows the process locale here, so the C locale is
    // switched in for this thread alone.
    const locale_t c = cFormat ? CLocale() : locale_t(nullptr);
    const locale_t previous = c ? uselocale(c) : locale_t(nullptr);
    const wxString text = PrintLocale(x, decimals);
    if (c) uselocale(previous);
    return text;
}

bool IsAsciiLetter(wchar_t c)
{
    const wchar_t l = c | 0x20;
    return l >= L'a' && l <= L'z';
}

// One reading of the text; loc null means the current locale.
bool ParseIn(const std::wstring& text, locale_t loc, double& value)
{
    const size_t n = text.size();
    size_t q = 0;
    while (q < n && std::iswspace(text[q]))
        ++q;
    if (q < n && (text[q] == L'+' || text[q] == L'-')) ++q;
    // The library would also read "nan", "inf" and "infinity"; none of them is a size.
    if (q >= n || IsAsciiLetter(text[q])) return false;
    std::wstring work = text;
    // Nor is a hexadecimal number: only its leading "0" is decimal.
    if (text[q] == L'0' && q + 1 < n && (text[q + 1] == L'x' || text[q + 1] == L'X')) work.resize(q + 1);
    wchar_t* end = nullptr;
    errno = 0;
    const double v = loc ? wcstod_l(work.c_str(), &end, loc) : std::wcstod(work.c_str(), &end);
    if (end == work.c_str() || errno == ERANGE) return false;
    value = v;
    return size_t(end - work.c_str()) == n;
}

} // namespace

wxString FormatNumber(int minIntegerDigits, int minDecimals, int maxDecimals, double value)
{
    if (maxDecimals < 0) maxDecimals = 0;
    return TidyNumber(Print(OffsetForRounding(value), maxDecimals, false), minIntegerDigits, minDecimals);
}

wxString FormatNumberC(int minIntegerDigits, int minDecimals, int maxDecimals, double value)
{
    if (maxDecimals < 0) maxDecimals = 0;
    return TidyNumber(Print(OffsetForRounding(value), maxDecimals, true), minIntegerDigits, minDecimals);
}

bool ParseDouble(const wxString& text, double& value)
{
    const std::wstring w = text.ToStdWstring();
    const locale_t c = CLocale();
    if (c && ParseIn(w, c, value)) return true;
    return ParseIn(w, nullptr, value);
}

bool ParseWholeDoubleC(const wxString& text, double& value)
{
    const locale_t c = CLocale();
    double v = 0;
    if (!c || !ParseIn(text.ToStdWstring(), c, v)) return false;
    value = v;
    return true;
}

bool ParseWholeDoubleLocale(const wxString& text, double& value)
{
    double v = 0;
    if (!ParseIn(text.ToStdWstring(), nullptr, v)) return false;
    value = v;
    return true;
}

wxString FormatByteSize(int64_t bytes)
{
    static const wchar_t* const names[] = {L"bytes", L"KB", L"MB", L"GB", L"TB"};
    double unit = 1.0;
    int i = 0;
    while (i < 4 && !(unit * 1024.0 > double(bytes)))
    {
        unit *= 1024.0;
        ++i;
    }
    return FormatNumber(0, 0, 2, double(bytes) / unit) + L" " + Translate(names[i]);
}
