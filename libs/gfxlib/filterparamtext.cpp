// The parameter definition grammar (declarations "type name" and their "key=value" lines,
// separated by ";"), the keys it gives each parameter, and the text forms of the values.
#include "libs/gfxlib/filterparams.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "libs/gfxlib/filterinfo.h"
#include "libs/gfxlib/int32clamp.h"

using gfxlib::ClampToInt32;

namespace
{
struct TypeKeyword
{
    const char* keyword;
    int32_t type;
};

// Keywords are written in lower case because ParseDefinition lowers the word before comparing it.
const TypeKeyword kTypeKeywords[] = {{"int", kParamInt},
                                     {"pct", kParamPct},
                                     {"bool", kParamBool},
                                     {"seed", kParamSeed},
                                     {"angle", kParamAngle},
                                     {"opt", kParamOpt},
                                     {"color", kParamColor},
                                     {"double", kParamDouble},
                                     {"pos", kParamPos},
                                     {"font", kParamFont},
                                     {"text", kParamText},
                                     {"aspectratio", kParamAspectRatio},
                                     {"histogram", kParamHistogram},
                                     {"gui_label", kParamGuiLabel}};

// Line breaks are not blanks here: segments end at ";" alone.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

char LowerChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

String Lowered(const char* s, int n)
{
    String r(s, n);
    for (char* p = r.data; *p; p++)
        *p = LowerChar(*p);
    return r;
}

const char* SkipBlanks(const char* s)
{
    while (IsBlank(*s))
        s++;
    return s;
}

// Items are compared whole, ignoring case, and are not trimmed, so a blank beside a bar counts as
// part of the name.
bool NameInList(const char* list, const char* name)
{
    Strings items;
    SplitAt(list, '|', items);
    for (uint64_t k = 0; k < items.Count(); k++)
        if (StrCompareNoCase(items[k].c_str(), name) == 0) return true;
    return false;
}

String HexColour(uint32_t v)
{
    String r("#");
    r += String::Hex(v, true);
    return r;
}
} // namespace

// Cuts the text at each ";" and sorts the segments by the first space or "=" in them. "int Size;
// min=1; def=20" gives one parameter with two keys. Results are appended to the lists, which is
// why Define clears them first.
void FilterParams::ParseDefinition(const char* text)
{
    if (!text) return;
    const char* p = text;
    while (*p)
    {
        const char* start = p;
        while (*p && *p != ';')
            p++;
        const char* end = p;
        // Stepping over the ";" here lets the continue below move on to the next segment.
        if (*p) p++;
        while (start < end && IsBlank(*start))
            start++;
        while (end > start && IsBlank(end[-1]))
            end--;
        // A space found first makes a declaration, an "=" makes a key. A key must therefore touch
        // its "=": "min =4" would be read as a declaration named "=4".
        const char* w = start;
        while (w < end && *w != ' ' && *w != '=')
            w++;
        if (w == end) continue; // an empty segment, or a lone word
        String rest(w + 1, static_cast<int>(end - w - 1));
        String restTrimmed(SkipBlanks(rest.c_str()));
        if (*w == ' ')
        {
            String keyword = Lowered(start, static_cast<int>(w - start));
            // An unknown keyword still declares a parameter, so it takes up an index, but it has
            // no bytes in the blob.
            int32_t type = kParamUnknown;
            for (const TypeKeyword& k : kTypeKeywords)
                if (keyword == k.keyword) type = k.type;
            // All four lists grow together; InRange checks the names alone and lets that index
            // into the others.
            types.Append(type);
            names.Add(restTrimmed.c_str());
            keys.Add(new Strings());
            keyValues.Add(new Strings());
        }
        else if (names.Count() > 0)
        {
            // A key before the first declaration has no parameter to belong to: dropped.
            keys[names.Count() - 1]->Add(Lowered(start, static_cast<int>(w - start)).c_str());
            // Keys belong to the latest declaration, and a key and its value share one index in
            // the two lists.
            keyValues[names.Count() - 1]->Add(restTrimmed.c_str());
        }
    }
}

// ---- keys ----

int FilterParams::GetKeyIndex(int i, const char* key) const
{
    if (!InRange(i) || !key) return -1;
    const Strings* k = keys[static_cast<uint64_t>(i)];
    // The first match wins: "min=1; min=5" reads as 1.
    for (uint64_t n = 0; n < k->Count(); n++)
        if (StrCompareNoCase((*k)[n].c_str(), key) == 0) return static_cast<int>(n);
    return -1;
}

// The default stands in for a missing key only. A key with nothing after its "=" gives an empty
// text, whereas the number and position getters below fall back to their default for that too.
String FilterParams::GetKeyText(int i, const char* key, const char* defaultText) const
{
    int k = GetKeyIndex(i, key);
    if (k < 0) return String(defaultText ? defaultText : "");
    return (*keyValues[static_cast<uint64_t>(i)])[static_cast<uint64_t>(k)];
}

int32_t FilterParams::GetKeyInt(int i, const char* key, int32_t defaultValue) const
{
    int k = GetKeyIndex(i, key);
    if (k < 0) return defaultValue;
    const String& v = (*keyValues[static_cast<uint64_t>(i)])[static_cast<uint64_t>(k)];
    return v.IsEmpty() ? defaultValue : ParseIntValue(v.c_str());
}

double FilterParams::GetKeyDouble(int i, const char* key, double defaultValue) const
{
    int k = GetKeyIndex(i, key);
    if (k < 0) return defaultValue;
    const String& v = (*keyValues[static_cast<uint64_t>(i)])[static_cast<uint64_t>(k)];
    return v.IsEmpty() ? defaultValue : ParseDoubleValue(v.c_str());
}

IntPoint FilterParams::GetKeyPos(int i, const char* key, int32_t defaultX, int32_t defaultY) const
{
    int k = GetKeyIndex(i, key);
    if (k < 0) return IntPoint(defaultX, defaultY);
    const String& v = (*keyValues[static_cast<uint64_t>(i)])[static_cast<uint64_t>(k)];
    return v.IsEmpty() ? IntPoint(defaultX, defaultY) : ParsePosText(v.c_str());
}

// ---- text forms ----

String FilterParams::GetValueText(int i) const
{
    switch (GetType(i))
    {
    case kParamInt:
    case kParamPct:
    case kParamBool:
    case kParamSeed:
    case kParamAngle:
        return String(GetInt(i, 0));
    case kParamOpt:
    {
        // An opt prints the name of its item, not its number: with items=Low|Mid|High a value of 1
        // gives "Mid". GetInt has already held the value within min and max, which need not agree
        // with the number of items.
        Strings items;
        SplitAt(GetKeyText(i, "items", "").c_str(), '|', items);
        int32_t v = GetInt(i, 0);
        // An index without an item has no name to print: the text stays empty.
        if (v < 0 || static_cast<uint64_t>(v) >= items.Count()) return String();
        return EscapeValue(items[static_cast<uint64_t>(v)].c_str());
    }
    case kParamColor:
        return HexColour(static_cast<uint32_t>(GetInt(i, 0)));
    case kParamDouble:
        return String::FormatDouble(".0.7", GetDouble(i, 0));
    case kParamPos:
    {
        // Prints the stored fractions, not pixels, so the text does not depend on an image size:
        // the middle is "32768|32768". The bar is left unescaped, unlike those in the font and
        // aspect texts.
        uint64_t at = static_cast<uint64_t>(ValueOffset(i));
        return PosToText(ReadInt32At(at), ReadInt32At(at + 4));
    }
    case kParamFont:
    {
        FilterFont f;
        if (!GetFont(i, f)) return String();
        return EscapeValue(FontToText(f).c_str());
    }
    case kParamText:
        return EscapeValue(GetText(i).c_str());
    case kParamAspectRatio:
    {
        int32_t mode;
        double ratio;
        GetAspectRatio(i, mode, ratio);
        return EscapeValue(AspectToText(ratio, mode).c_str());
    }
    case kParamHistogram:
    {
        // The leading marker is printed along with the three levels, so the default reads
        // "1|0|128|255".
        uint64_t at = static_cast<uint64_t>(ValueOffset(i));
        int32_t v[4];
        for (int k = 0; k < 4; k++)
            v[k] = ReadInt32At(at + 4 * static_cast<uint64_t>(k));
        return IntsToText(v, 4);
    }
    default:
        return String();
    }
}

// Writes one "name=value" line per parameter, leaving out labels. A null include admits every
// name, and a name in both lists is excluded.
String FilterParams::ToString(const char* include, const char* exclude) const
{
    String r;
    bool first = true;
    for (int i = 0; i < Count(); i++)
    {
        if (GetType(i) == kParamGuiLabel) continue;
        const char* name = names[static_cast<uint64_t>(i)].c_str();
        if (include && !NameInList(include, name)) continue;
        if (exclude && NameInList(exclude, name)) continue;
        // The break goes between lines, with none after the last. The flag is needed because
        // parameters may be skipped before the first one printed.
        if (!first) r += "\n";
        first = false;
        r += EscapeValue(name);
        r += "=";
        r += GetValueText(i);
    }
    return r;
}

// Reads the words for true and false, decimal numbers, and hex after "#" or "0x". It stops at the
// first character that does not fit, so "12px" gives 12, and a text with no leading number gives
// 0. Leading blanks are not skipped.
int32_t FilterParams::ParseIntValue(const char* text)
{
    if (!text || StrCompareNoCase(text, "false") == 0 || StrCompareNoCase(text, "no") == 0) return 0;
    if (StrCompareNoCase(text, "true") == 0 || StrCompareNoCase(text, "yes") == 0) return 1;
    // Accumulated in 64 bits and held at the int32 limits, so long digit runs saturate
    // instead of wrapping round.
    const int64_t limit = int64_t(1) << 31;
    // The limit is one above the largest int32 so that -2147483648 can be reached; without the
    // minus sign ClampToInt32 brings it down to 2147483647.
    int64_t v = 0;
    int base = 10;
    bool negative = false;
    for (const char* p = text; *p; p++)
    {
        char c = LowerChar(*p);
        int digit;
        // A minus counts only as the very first character and may precede a hex mark: "-#10" gives
        // -16.
        if (c == '-' && p == text)
        {
            negative = true;
            continue;
        }
        if (c == '#' && base != 16)
        {
            base = 16;
            continue;
        }
        if (c == '0' && LowerChar(p[1]) == 'x')
        {
            base = 16;
            p++;
            continue;
        }
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f' && base == 16)
            digit = c - 'a' + 10;
        else
            break;
        v = v * base + digit;
        if (v > limit) v = limit;
    }
    return ClampToInt32(negative ? -v : v);
}

// Collects all digits as one whole number and counts those after the separator: "3.25" becomes 325
// / 10^2. Point and comma both serve as separator. There is no exponent form, so "1e3" gives 1,
// and a second separator ends the number.
double FilterParams::ParseDoubleValue(const char* text)
{
    if (!text) return 0;
    const char* p = SkipBlanks(text);
    double digits = 0;
    int decimals = 0;
    bool negative = false, sawSign = false, sawSeparator = false;
    for (; *p; p++)
    {
        char c = *p;
        if ((c == '+' || c == '-') && !sawSign)
        {
            sawSign = true;
            negative = c == '-';
        }
        else if ((c == '.' || c == ',') && !sawSeparator)
            sawSeparator = true;
        else if (c >= '0' && c <= '9')
        {
            digits = digits * 10 + (c - '0');
            if (sawSeparator) decimals++;
        }
        else
            break;
    }
    double v = digits / std::pow(10.0, decimals);
    return negative ? -v : v;
}

// ParseIntValue stops at the bar, so it can be given the whole text for x. A single number serves
// both axes: "16384" gives (16384, 16384).
IntPoint FilterParams::ParsePosText(const char* text)
{
    int32_t x = ParseIntValue(text);
    const char* bar = text ? std::strchr(text, '|') : nullptr;
    return IntPoint(x, bar ? ParseIntValue(bar + 1) : x);
}

void FilterParams::ParseAspectText(const char* text, int32_t& mode, double& ratio)
{
    Strings parts;
    SplitAt(text, '|', parts);
    ratio = (!text || !*text) ? 1.0 : ParseDoubleValue(parts[0].c_str());
    mode = 0;
    if (parts.Count() > 1)
    {
        // Only the first letter after the bar counts, in either case: "1.5|L" gives ratio 1.5 and
        // mode 2. Other letters, or none, give 0, in step with AspectToText.
        char c = LowerChar(parts[1].c_str()[0]);
        mode = c == 'l' ? 2 : c == 'p' ? 1 : 0;
    }
}

// Puts a backslash before the characters that separate records and fields, so "a=b" becomes
// "a\=b". A line break turns into a backslash and an n, since ToString gives each parameter a
// single line; doubling real backslashes keeps the two apart.
String FilterParams::EscapeValue(const char* text)
{
    String r;
    if (!text) return r;
    for (const char* p = text; *p; p++)
    {
        if (*p == '\n')
            r += "\\n";
        else
        {
            if (*p == '=' || *p == ';' || *p == '|' || *p == '\\') r += '\\';
            r += *p;
        }
    }
    return r;
}

String FilterParams::PosToText(int32_t x, int32_t y)
{
    String r(x);
    r += "|";
    r += y;
    return r;
}

// The name goes in unescaped; GetValueText escapes the finished text as a whole.
String FilterParams::FontToText(const FilterFont& font)
{
    String r("FONTv1|");
    r += font.name;
    r += "|";
    r += font.size;
    for (uint32_t c : {font.color, font.color2, font.color3})
    {
        r += "|";
        r += HexColour(c);
    }
    return r;
}

String FilterParams::IntsToText(const int32_t* v, int count)
{
    String r;
    for (int k = 0; k < count; k++)
    {
        if (k) r += "|";
        r += v[k];
    }
    return r;
}

String FilterParams::AspectToText(double ratio, int32_t mode)
{
    String r = String::FormatDouble(".0.7", ratio);
    r += "|";
    r += mode == 1 ? "P" : mode == 2 ? "L" : "A";
    return r;
}
