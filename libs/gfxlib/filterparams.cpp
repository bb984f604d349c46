#include "libs/gfxlib/filterparams.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "libs/gfxlib/filterinfo.h"
#include "zel/zelhash.h"

namespace
{
struct TypeKeyword
{
    const char* keyword;
    int32_t type;
};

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

int32_t ClampToInt32(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t ClampToInt32(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

void Put(std::vector<uint8_t>& blob, const void* bytes, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    blob.insert(blob.end(), b, b + n);
}

void PutInt32(std::vector<uint8_t>& blob, int32_t v)
{
    Put(blob, &v, 4);
}

void PutDouble(std::vector<uint8_t>& blob, double v)
{
    Put(blob, &v, 8);
}

void PutCString(std::vector<uint8_t>& blob, const char* s)
{
    Put(blob, s, std::strlen(s) + 1);
}

void StoreBlob(ByteBuffer& buffer, const std::vector<uint8_t>& blob)
{
    buffer.Resize(static_cast<uint32_t>(blob.size()), 0);
    if (!blob.empty() && buffer.data) std::memcpy(buffer.data, blob.data(), blob.size());
}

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

FilterParams::FilterParams() = default;

FilterParams::FilterParams(const char* definitionText)
{
    Define(definitionText);
}

FilterParams::~FilterParams()
{
    keys.DeleteAll();
    keyValues.DeleteAll();
}

void FilterParams::Clear()
{
    names.Clear();
    types.Clear();
    keys.DeleteAll();
    keyValues.DeleteAll();
    values.Resize(0, 0);
}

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
        if (*p) p++;
        while (start < end && IsBlank(*start))
            start++;
        while (end > start && IsBlank(end[-1]))
            end--;
        const char* w = start;
        while (w < end && *w != ' ' && *w != '=')
            w++;
        if (w == end) continue; // an empty segment, or a lone word
        String rest(w + 1, static_cast<int>(end - w - 1));
        String restTrimmed(SkipBlanks(rest.c_str()));
        if (*w == ' ')
        {
            String keyword = Lowered(start, static_cast<int>(w - start));
            int32_t type = kParamUnknown;
            for (const TypeKeyword& k : kTypeKeywords)
                if (keyword == k.keyword) type = k.type;
            types.Append(type);
            names.Add(restTrimmed.c_str());
            keys.Add(new Strings());
            keyValues.Add(new Strings());
        }
        else if (names.Count() > 0)
        {
            // A key before the first declaration has no parameter to belong to: dropped.
            keys[names.Count() - 1]->Add(Lowered(start, static_cast<int>(w - start)).c_str());
            keyValues[names.Count() - 1]->Add(restTrimmed.c_str());
        }
    }
}

void FilterParams::Define(const char* definitionText)
{
    Clear();
    definition = definitionText ? definitionText : "";
    ParseDefinition(definitionText);

    std::vector<uint8_t> blob;
    PutCString(blob, definition.c_str());
    Random generator;
    for (int i = 0; i < Count(); i++)
    {
        switch (types[static_cast<uint64_t>(i)])
        {
        case kParamSeed:
            PutInt32(blob, static_cast<int32_t>(generator.Next()));
            break;
        case kParamDouble:
            PutDouble(blob, GetKeyDouble(i, "def", 0));
            break;
        case kParamPos:
        {
            IntPoint p = GetKeyPos(i, "def", 0x8000, 0x8000);
            PutInt32(blob, p.x);
            PutInt32(blob, p.y);
            break;
        }
        case kParamFont:
        {
            FilterFont f;
            f.color = static_cast<uint32_t>(GetKeyInt(i, "color", 0xFFFFFF));
            PutInt32(blob, 1);
            PutCString(blob, f.name.c_str());
            PutInt32(blob, f.size);
            PutInt32(blob, static_cast<int32_t>(f.color));
            PutInt32(blob, static_cast<int32_t>(f.color2));
            PutInt32(blob, static_cast<int32_t>(f.color3));
            break;
        }
        case kParamText:
            PutCString(blob, GetKeyText(i, "def", "Text").c_str());
            break;
        case kParamAspectRatio:
        {
            int32_t mode = 0;
            double ratio = 1.0;
            ParseAspectText(GetKeyText(i, "def", "1.0|A").c_str(), mode, ratio);
            PutDouble(blob, ratio);
            PutInt32(blob, mode);
            break;
        }
        case kParamHistogram:
            PutInt32(blob, 1);
            PutInt32(blob, 0);
            PutInt32(blob, 128);
            PutInt32(blob, 255);
            break;
        case kParamInt:
        case kParamPct:
        case kParamBool:
        case kParamAngle:
        case kParamOpt:
        case kParamColor:
            PutInt32(blob, GetKeyInt(i, "def", 0));
            break;
        default:
            break;
        }
    }
    StoreBlob(values, blob);
}

int FilterParams::FindParam(const char* name) const
{
    if (!name) return -1;
    for (uint64_t i = 0; i < names.Count(); i++)
        if (StrCompareNoCase(names[i].c_str(), name) == 0) return static_cast<int>(i);
    return -1;
}

// ---- the value blob ----

int32_t FilterParams::ReadInt32At(uint64_t offset) const
{
    int32_t v = 0;
    if (values.data && offset + 4 <= values.size) std::memcpy(&v, values.data + offset, 4);
    return v;
}

double FilterParams::ReadDoubleAt(uint64_t offset) const
{
    double v = 0;
    if (values.data && offset + 8 <= values.size) std::memcpy(&v, values.data + offset, 8);
    return v;
}

uint64_t FilterParams::ValueSize(int i, uint64_t offset) const
{
    uint64_t size = values.size;
    auto textSize = [&](uint64_t at) -> uint64_t
    {
        uint64_t n = 0;
        while (at + n < size && values.data[at + n])
            n++;
        return at + n < size ? n + 1 : n;
    };
    switch (types[static_cast<uint64_t>(i)])
    {
    case kParamDouble:
    case kParamPos:
        return 8;
    case kParamFont:
        if (ReadInt32At(offset) != 1) return 4;
        return 4 + textSize(offset + 4) + 16;
    case kParamText:
        return textSize(offset);
    case kParamAspectRatio:
        return 12;
    case kParamHistogram:
        return 16;
    case kParamInt:
    case kParamPct:
    case kParamBool:
    case kParamSeed:
    case kParamAngle:
    case kParamOpt:
    case kParamColor:
        return 4;
    default:
        return 0;
    }
}

int64_t FilterParams::ValueOffset(int i) const
{
    if (!InRange(i) || !values.data) return -1;
    uint64_t offset = 0;
    while (offset < values.size && values.data[offset])
        offset++;
    offset++;
    for (int k = 0; k < i; k++)
        offset += ValueSize(k, offset);
    return static_cast<int64_t>(offset);
}

bool FilterParams::WriteAt(int i, const void* bytes, uint64_t count)
{
    int64_t at = ValueOffset(i);
    if (at < 0) return false;
    std::vector<uint8_t> blob(values.data, values.data + values.size);
    uint64_t end = static_cast<uint64_t>(at) + count;
    if (blob.size() < end) blob.resize(end, 0);
    std::memcpy(blob.data() + at, bytes, count);
    StoreBlob(values, blob);
    return true;
}

int32_t FilterParams::StoredInt(int i) const
{
    int64_t at = ValueOffset(i);
    return at < 0 ? 0 : ReadInt32At(static_cast<uint64_t>(at));
}

double FilterParams::StoredDouble(int i) const
{
    int64_t at = ValueOffset(i);
    return at < 0 ? 0 : ReadDoubleAt(static_cast<uint64_t>(at));
}

// ---- typed getters and setters ----

int32_t FilterParams::GetInt(int i, int32_t scale) const
{
    int type = GetType(i);
    if (type == kParamDouble) return ClampToInt32(std::trunc(GetDouble(i, scale)));
    if (type < 0 || type > kParamColor) return 0;
    int32_t v = StoredInt(i);
    switch (type)
    {
    case kParamInt:
    case kParamOpt:
    {
        int32_t lo = GetKeyInt(i, "min", 0);
        int32_t hi = GetKeyInt(i, "max", 100);
        if (hi >= lo) v = v < lo ? lo : v > hi ? hi : v;
        if (type == kParamInt && scale != 0 && hi > lo)
            v = ClampToInt32((static_cast<int64_t>(v) - lo) * scale / (static_cast<int64_t>(hi) - lo));
        return v;
    }
    case kParamPct:
        v = v < 0 ? 0 : v > 100 ? 100 : v;
        if (scale != 0) v = ClampToInt32(static_cast<int64_t>(v) * scale / 100);
        return v;
    case kParamBool:
        return v != 0 ? 1 : 0;
    case kParamAngle:
    {
        int32_t a = v % 360;
        return a < 0 ? a + 360 : a;
    }
    default:
        return v;
    }
}

double FilterParams::GetDouble(int i, double scale) const
{
    int type = GetType(i);
    double v = 0, lo = 0, hi = 0;
    if (type >= kParamInt && type <= kParamColor)
    {
        v = GetInt(i, 0);
        switch (type)
        {
        case kParamBool:
        case kParamSeed:
        case kParamOpt:
        case kParamColor:
            return v;
        case kParamInt:
            lo = GetKeyInt(i, "min", 0);
            hi = GetKeyInt(i, "max", 100);
            if (hi >= lo) v = v < lo ? lo : v > hi ? hi : v;
            break;
        default:
            lo = 0;
            hi = type == kParamAngle ? 360 : 100;
            v = v < 0 ? 0 : v > hi ? hi : v;
            break;
        }
    }
    else if (type == kParamDouble)
    {
        v = StoredDouble(i);
        lo = GetKeyDouble(i, "min", 0);
        hi = GetKeyDouble(i, "max", 1);
        if (hi >= lo) v = v < lo ? lo : v > hi ? hi : v;
    }
    else
        return 0;
    if (std::fabs(scale) > 1e-8 && hi > lo) return (v - lo) * scale / (hi - lo);
    return v;
}

void FilterParams::SetInt(int i, int32_t value)
{
    int type = GetType(i);
    if (type == kParamDouble)
    {
        double d = value;
        WriteAt(i, &d, 8);
    }
    else if (type >= kParamInt && type <= kParamColor)
        WriteAt(i, &value, 4);
}

void FilterParams::SetDouble(int i, double value)
{
    int type = GetType(i);
    if (type == kParamDouble)
        WriteAt(i, &value, 8);
    else if (type >= kParamInt && type <= kParamColor)
    {
        int32_t v = ClampToInt32(std::trunc(value));
        WriteAt(i, &v, 4);
    }
}

IntPoint FilterParams::GetPos(int i, int32_t width, int32_t height) const
{
    if (!InRange(i)) return IntPoint(0, 0);
    IntPoint p = GetKeyPos(i, "def", 0x8000, 0x8000);
    if (GetType(i) == kParamPos)
    {
        int64_t at = ValueOffset(i);
        p.x = ReadInt32At(static_cast<uint64_t>(at));
        p.y = ReadInt32At(static_cast<uint64_t>(at) + 4);
    }
    // A 64-bit product: positions in images wider than 32767 pixels stay right.
    if (width != 0) p.x = static_cast<int32_t>((static_cast<int64_t>(width) * p.x) >> 16);
    if (height != 0) p.y = static_cast<int32_t>((static_cast<int64_t>(height) * p.y) >> 16);
    return p;
}

void FilterParams::SetPos(int i, int32_t x, int32_t y)
{
    if (GetType(i) != kParamPos) return;
    int32_t xy[2] = {x, y};
    WriteAt(i, xy, 8);
}

String FilterParams::GetText(int i) const
{
    if (!InRange(i)) return String();
    if (GetType(i) == kParamText)
    {
        int64_t at = ValueOffset(i);
        uint64_t n = ValueSize(i, static_cast<uint64_t>(at));
        if (n == 0) return String();
        uint64_t len = values.data[at + n - 1] == 0 ? n - 1 : n;
        return String(reinterpret_cast<const char*>(values.data + at), static_cast<int>(len));
    }
    return GetKeyText(i, "def", "Text");
}

void FilterParams::SetText(int i, const char* text)
{
    if (GetType(i) != kParamText) return;
    int64_t at = ValueOffset(i);
    if (at < 0) return;
    uint64_t oldSize = ValueSize(i, static_cast<uint64_t>(at));
    std::vector<uint8_t> blob(values.data, values.data + at);
    PutCString(blob, text ? text : "");
    blob.insert(blob.end(), values.data + at + oldSize, values.data + values.size);
    StoreBlob(values, blob);
}

bool FilterParams::GetFont(int i, FilterFont& font) const
{
    if (GetType(i) != kParamFont) return false;
    uint64_t at = static_cast<uint64_t>(ValueOffset(i));
    if (ReadInt32At(at) != 1) return false;
    uint64_t n = ValueSize(i, at) - 4 - 16;
    uint64_t nameLen = n > 0 && values.data[at + 4 + n - 1] == 0 ? n - 1 : n;
    font.name = String(reinterpret_cast<const char*>(values.data + at + 4), static_cast<int>(nameLen));
    uint64_t p = at + 4 + n;
    font.size = ReadInt32At(p);
    font.color = static_cast<uint32_t>(ReadInt32At(p + 4));
    font.color2 = static_cast<uint32_t>(ReadInt32At(p + 8));
    font.color3 = static_cast<uint32_t>(ReadInt32At(p + 12));
    return true;
}

void FilterParams::GetAspectRatio(int i, int32_t& mode, double& ratio) const
{
    mode = 0;
    ratio = 1.0;
    if (GetType(i) != kParamAspectRatio) return;
    uint64_t at = static_cast<uint64_t>(ValueOffset(i));
    ratio = ReadDoubleAt(at);
    mode = ReadInt32At(at + 8);
}

bool FilterParams::GetHistogram(int i, int32_t levels[3]) const
{
    if (GetType(i) != kParamHistogram) return false;
    uint64_t at = static_cast<uint64_t>(ValueOffset(i));
    if (ReadInt32At(at) != 1) return false;
    for (int k = 0; k < 3; k++)
        levels[k] = ReadInt32At(at + 4 + 4 * static_cast<uint64_t>(k));
    return true;
}

// ---- keys ----

int FilterParams::GetKeyIndex(int i, const char* key) const
{
    if (!InRange(i) || !key) return -1;
    const Strings* k = keys[static_cast<uint64_t>(i)];
    for (uint64_t n = 0; n < k->Count(); n++)
        if (StrCompareNoCase((*k)[n].c_str(), key) == 0) return static_cast<int>(n);
    return -1;
}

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
        if (!first) r += "\n";
        first = false;
        r += EscapeValue(name);
        r += "=";
        r += GetValueText(i);
    }
    return r;
}

uint32_t FilterParams::GetValuesHash() const
{
    return HashData(values.data, values.size);
}

int32_t FilterParams::ParseIntValue(const char* text)
{
    if (!text || StrCompareNoCase(text, "false") == 0 || StrCompareNoCase(text, "no") == 0) return 0;
    if (StrCompareNoCase(text, "true") == 0 || StrCompareNoCase(text, "yes") == 0) return 1;
    // Accumulated in 64 bits and held at the int32 limits, so long digit runs saturate
    // instead of wrapping round.
    const int64_t limit = int64_t(1) << 31;
    int64_t v = 0;
    int base = 10;
    bool negative = false;
    for (const char* p = text; *p; p++)
    {
        char c = LowerChar(*p);
        int digit;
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
        char c = LowerChar(parts[1].c_str()[0]);
        mode = c == 'l' ? 2 : c == 'p' ? 1 : 0;
    }
}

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
