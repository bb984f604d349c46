// The value blob: the definition text with its terminator, then the current value of every
// parameter in declaration order, each as many bytes as its type takes.
#include "libs/gfxlib/filterparams.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "libs/gfxlib/filterinfo.h"
#include "libs/gfxlib/int32clamp.h"
#include "zel/zelhash.h"

using gfxlib::ClampToInt32;

namespace
{
// The appended bytes keep the machine's own order and get no padding, so a value can start at an
// odd offset. ReadInt32At and ReadDoubleAt copy the bytes back out for that reason.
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
    // The terminator is stored as well: ValueOffset and ValueSize find the end of a text by
    // scanning for it.
    Put(blob, s, std::strlen(s) + 1);
}

void StoreBlob(ByteBuffer& buffer, const std::vector<uint8_t>& blob)
{
    buffer.Resize(static_cast<uint32_t>(blob.size()), 0);
    if (!blob.empty() && buffer.data) std::memcpy(buffer.data, blob.data(), blob.size());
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

// The four lists run parallel, one entry per parameter, so they are emptied together. The text in
// definition stays as it was.
void FilterParams::Clear()
{
    names.Clear();
    types.Clear();
    keys.DeleteAll();
    keyValues.DeleteAll();
    values.Resize(0, 0);
}

// Rebuilds everything from the text: lists first, then a blob of default values. Each case below
// must append exactly the bytes that ValueSize reports for its type, or every later parameter is
// read from the wrong offset.
void FilterParams::Define(const char* definitionText)
{
    // ParseDefinition only appends, so without this a second call would add to the old parameters.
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
            // A seed starts from the generator; a "def" key has no effect on it.
            PutInt32(blob, static_cast<int32_t>(generator.Next()));
            break;
        case kParamDouble:
            PutDouble(blob, GetKeyDouble(i, "def", 0));
            break;
        case kParamPos:
        {
            // Positions are fractions of the image size in 65536ths, so the default 0x8000 is the
            // middle: GetPos with a width of 640 gives 640 * 32768 >> 16 = 320.
            IntPoint p = GetKeyPos(i, "def", 0x8000, 0x8000);
            PutInt32(blob, p.x);
            PutInt32(blob, p.y);
            break;
        }
        case kParamFont:
        {
            // The "color" key is the only one consulted; the other fields keep the FilterFont
            // defaults. With "Arial" the record takes 4 + 6 + 16 = 26 bytes, the leading 1 being
            // what GetFont and ValueSize test for.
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
            // The ratio goes before the mode, the order in which GetAspectRatio reads them: 8 + 4
            // = 12 bytes.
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
            // The default is stored unclamped. With max=100 and def=500 the blob holds 500, and
            // GetInt answers 100.
            PutInt32(blob, GetKeyInt(i, "def", 0));
            break;
        default:
            // Labels and unknown types take no bytes, matching the 0 from ValueSize.
            break;
        }
    }
    StoreBlob(values, blob);
}

// With duplicate names the first declaration wins. The -1 for an unknown name can go straight into
// the index accessors, which then answer their neutral value.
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
    // A value that would run past the end of the blob reads as 0, so a short blob gives zeros
    // rather than stray bytes.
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

// Gives the number of bytes parameter i takes when its value starts at offset. Only fonts and
// texts need the blob for this; the other sizes follow from the type. The index is not checked
// here.
uint64_t FilterParams::ValueSize(int i, uint64_t offset) const
{
    uint64_t size = values.size;
    auto textSize = [&](uint64_t at) -> uint64_t
    {
        uint64_t n = 0;
        while (at + n < size && values.data[at + n])
            n++;
        // A text cut off by the end of the blob has no terminator to count: "Text" takes 5 bytes
        // when complete and 4 when it ends with the blob.
        return at + n < size ? n + 1 : n;
    };
    switch (types[static_cast<uint64_t>(i)])
    {
    case kParamDouble:
    case kParamPos:
        return 8;
    case kParamFont:
        // Without the leading 1 only that number itself is counted, and no name or colours are
        // looked for.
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

// Nothing caches the offsets, since a text of another length moves all that follows. The walk
// skips the definition and then each earlier value: after a 12-character definition, an int, a
// double and a third parameter start at 13, 17 and 25. The result may lie beyond a short blob.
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

// Overwrites in place without moving later values, so count must equal the size of the parameter's
// type. Texts, whose length varies, go through SetText instead.
bool FilterParams::WriteAt(int i, const void* bytes, uint64_t count)
{
    int64_t at = ValueOffset(i);
    if (at < 0) return false;
    std::vector<uint8_t> blob(values.data, values.data + values.size);
    uint64_t end = static_cast<uint64_t>(at) + count;
    // A blob that ends too early is extended with zeros up to the end of this value.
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
    // Doubles take their range and scaling from GetDouble; the fraction is then dropped toward
    // zero.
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
        // Limits apply on reading, 0 to 100 when the keys are absent. If max is below min, the
        // stored value passes unclamped.
        if (hi >= lo) v = v < lo ? lo : v > hi ? hi : v;
        // Scaling maps min..max onto 0..scale: with min=50, max=150 and scale 256, a value of 75
        // gives 25 * 256 / 100 = 64. An opt is an index and is never scaled.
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
        // The remainder keeps the sign of v, so -90 needs the added 360 to become 270; 360 itself
        // becomes 0.
        int32_t a = v % 360;
        return a < 0 ? a + 360 : a;
    }
    default:
        return v;
    }
}

// GetInt and GetDouble call each other, but for separate types: this one defers to GetInt for the
// integer types, GetInt comes here only for doubles.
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
            // These have no range to scale over, so scale is ignored.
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
    // Returns the place within the range: 15 in 10..20 with scale 1 gives 0.5. A scale near zero,
    // or an empty range, returns the clamped value itself.
    if (std::fabs(scale) > 1e-8 && hi > lo) return (v - lo) * scale / (hi - lo);
    return v;
}

// The value is stored without clamping, as the getters apply the limits. Types other than the
// integer ones and double are left alone.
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

// A parameter of another type answers its "def" key, or the middle. A width or height of 0 leaves
// that coordinate as the raw fraction.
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
        // Must come before the look at byte n - 1; a stored empty text still has n = 1 for its
        // terminator.
        if (n == 0) return String();
        uint64_t len = values.data[at + n - 1] == 0 ? n - 1 : n;
        return String(reinterpret_cast<const char*>(values.data + at), static_cast<int>(len));
    }
    return GetKeyText(i, "def", "Text");
}

// Rebuilds the blob as head, new text and tail, because the length may change: "Hi" in place of
// "Text" moves every later value down by 2 bytes. The tail has to be copied before StoreBlob
// replaces the old contents.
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
    // This test also protects the subtraction below: for any other marker ValueSize is 4, and
    // taking 20 from it would wrap round.
    if (ReadInt32At(at) != 1) return false;
    // What remains is the name with its terminator: 26 - 20 = 6 bytes for "Arial", hence a length
    // of 5.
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

// Skips the leading 1 and returns the three numbers after it; levels is untouched when the answer
// is false.
bool FilterParams::GetHistogram(int i, int32_t levels[3]) const
{
    if (GetType(i) != kParamHistogram) return false;
    uint64_t at = static_cast<uint64_t>(ValueOffset(i));
    if (ReadInt32At(at) != 1) return false;
    for (int k = 0; k < 3; k++)
        levels[k] = ReadInt32At(at + 4 + 4 * static_cast<uint64_t>(k));
    return true;
}

// The blob begins with the definition text, so the hash depends on the definition as well as on
// the values.
uint32_t FilterParams::GetValuesHash() const
{
    return HashData(values.data, values.size);
}
