/*
 * Turns a filter's description string into names, inputs, flags, parameter text and pixel formats.
 * Parse cuts the string into records at byte 0x01 and each record into key and value at 0x02, then
 * hands a lone key to ApplyFlag and a pair to ApplyRecord. Records are applied in the order they
 * stand, and some look up inputs added by earlier ones. When all are read, Parse fills in defaults
 * and pairs each colour model with each bit depth to make the format list.
 */
#include "libs/gfxlib/filterinfo.h"

#include "libs/gfxlib/filterparams.h"

const char* const FilterInfo::kTextureNames[kTextureCount] = {"Canvas 1",    "Canvas 2",    "Canvas 3",
                                                              "Cracks",      "Crosshatch",  "Sandstone 1",
                                                              "Sandstone 2", "Stitching 1", "Stitching 2"};

const char* const FilterInfo::kBlendModeNames[kBlendModeCount] = {
    "Normal",  "Darken",     "Lighten",      "Add",        "Subtract",    "Multiply",
    "Screen",  "Exclusion",  "Difference",   "Negative",   "Color Dodge", "Color Burn",
    "Overlay", "Soft Light", "Medium Light", "Hard Light", "Gamma"};

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Works on n characters without needing a terminator, so it can cut parts out of the middle of a
// description; all blanks give an empty string.
String TrimBlanks(const char* s, int n)
{
    int a = 0, b = n;
    while (a < b && IsBlank(s[a]))
        a++;
    while (b > a && IsBlank(s[b - 1]))
        b--;
    return String(s + a, b - a);
}

String LowerAscii(const char* s)
{
    String r(s);
    for (char* p = r.data; *p; p++)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
    return r;
}

String InputName(int n)
{
    String s("Input ");
    s += n;
    return s;
}

// The input named by a zero-based number (names count from 1).
String InputNameForNumber(int n)
{
    return n < 0x7fffffff ? InputName(n + 1) : String();
}
} // namespace

// Adds every piece in order, empty ones too: "a||b" split at the bar gives three, and empty text
// gives one empty piece. Null text adds nothing. Pieces are not trimmed, so blanks beside a
// separator stay in the names.
void SplitAt(const char* text, char separator, Strings& out)
{
    if (!text) return;
    const char* start = text;
    for (const char* p = text;; p++)
    {
        if (*p == separator || *p == 0)
        {
            out.Add(String(start, static_cast<int>(p - start)));
            if (*p == 0) break;
            start = p + 1;
        }
    }
}

FilterInfo::FilterInfo(const char* description)
{
    Parse(description);
}

String FilterInfo::TextureNames(bool withPrefix)
{
    String r;
    for (int i = 0; i < kTextureCount; i++)
    {
        if (i) r += '|';
        if (withPrefix) r += "textures\\";
        r += kTextureNames[i];
    }
    return r;
}

String FilterInfo::BlendModeNames()
{
    String r;
    for (int i = 0; i < kBlendModeCount; i++)
    {
        if (i) r += '|';
        r += kBlendModeNames[i];
    }
    return r;
}

// Only the depths "8" and "16" are known. A row with a nonzero word goes through FromCmsFormat,
// the others by their type number: RGB at 16 bits gives type 25, LAB at 8 bits the word 0xA0019.
PixelFormat FilterInfo::FormatFor(const char* colourModel, const char* depth)
{
    struct Row
    {
        const char* model;
        int type8;
        int type16;
        uint32_t word8;
        uint32_t word16;
    };
    // Lab has no standard type: it is named by its Little CMS words.
    static const Row rows[] = {{"GRAY", 10, 11, 0, 0},         {"AGRAY", 12, 13, 0, 0},
                               {"RGB", 20, 25, 0, 0},          {"BGR", 19, 24, 0, 0},
                               {"ARGB", 22, 27, 0, 0},         {"CMYK", 23, 28, 0, 0},
                               {"LAB", 0, 0, 0xA0019, 0xA001A}};
    int which = StrCompare(depth, "8") == 0 ? 0 : StrCompare(depth, "16") == 0 ? 1 : -1;
    if (which < 0) return PixelFormat();
    for (const Row& r : rows)
    {
        if (StrCompare(colourModel, r.model) != 0) continue;
        uint32_t word = which ? r.word16 : r.word8;
        if (word) return PixelFormat::FromCmsFormat(word);
        return PixelFormat(which ? r.type16 : r.type8);
    }
    // An unknown model gives the invalid format, which no image accepts.
    return PixelFormat();
}

int32_t FilterInfo::FindInput(const char* inputName) const
{
    for (uint64_t i = 0; i < inputNames.Count(); i++)
        if (StrCompare(inputNames[i].c_str(), inputName) == 0) return static_cast<int32_t>(i);
    return -1;
}

// Adds to the lists without clearing them first, so it expects a fresh object. Characters before
// the first 0x01 are skipped, and a null description still gets the defaults.
void FilterInfo::Parse(const char* description)
{
    bool sawInputs = false;
    if (description)
    {
        const char* p = description;
        while (*p)
        {
            if (*p != 0x01)
            {
                p++;
                continue;
            }
            const char* start = ++p;
            while (*p && *p != 0x01)
                p++;
            // One record: split at 0x02, trim, drop empty parts.
            String parts[3];
            int count = 0;
            const char* a = start;
            bool overflow = false;
            for (const char* q = start;; q++)
            {
                // Here p stands at the end of the record, so the last part is closed there without
                // a 0x02 after it. The record "id\x02 0x9300" gives the parts id and 0x9300.
                if (q == p || *q == 0x02)
                {
                    String part = TrimBlanks(a, static_cast<int>(q - a));
                    if (!part.IsEmpty())
                    {
                        if (count < 2)
                            parts[count] = part;
                        else
                            overflow = true;
                        count++;
                    }
                    if (q == p) break;
                    a = q + 1;
                }
            }
            // A record with more than two non-empty parts is dropped whole.
            if (overflow) continue;
            if (count == 1)
                ApplyFlag(LowerAscii(parts[0].c_str()));
            else if (count == 2)
                ApplyRecord(LowerAscii(parts[0].c_str()), parts[1], sawInputs);
        }
    }
    // The flag decides this rather than an empty list, so an input_num of 0 leaves a filter with
    // no inputs.
    if (!sawInputs) inputNames.Add(InputName(1).c_str());
    outputNames.Add("Output 1");
    if (bitsPerChannel.Count() == 0) bitsPerChannel.Add("8");
    if (colorModels.Count() == 0) colorModels.Add("ARGB");
    // Depth varies fastest: GRAY|RGB with 8|16 gives GRAY 8, GRAY 16, RGB 8, RGB 16. An unknown
    // pair still takes a place, as the invalid format.
    for (uint64_t m = 0; m < colorModels.Count(); m++)
        for (uint64_t b = 0; b < bitsPerChannel.Count(); b++)
            formats.push_back(FormatFor(colorModels[m].c_str(), bitsPerChannel[b].c_str()));
    PixelFormat end;
    // Type 29 closes the list, which is thus one longer than the number of pairs.
    end.type = 29;
    formats.push_back(end);
}

// Flags add up over several records, and an unknown key changes nothing.
void FilterInfo::ApplyFlag(const String& key)
{
    static const struct
    {
        const char* key;
        uint8_t bit;
    } bits[] = {{"animated", kFilterAnimated},
                {"masking", kFilterMasking},
                {"colors_only", kFilterColorsOnly},
                {"nothreading", kFilterNoThreading},
                {"noblockpartition", kFilterNoBlockPartition},
                {"overpartition", kFilterOverPartition},
                {"custompartition", kFilterCustomPartition},
                {"guidependsonparams", kFilterGuiDependsOnParams}};
    if (key == "allunique")
    {
        uniqueInputs = 0xFFFFFFFFu;
        return;
    }
    if (key == "useres_textures")
    {
        for (const char* t : kTextureNames)
            resourceImages.Add((String("textures\\") + t).c_str());
        return;
    }
    for (const auto& b : bits)
        if (key == b.key) flags |= b.bit;
}

// The key arrives in lower case, the value as written. The precopy and unique records search
// inputNames as filled so far, so they must follow input_num or input_names; the default input is
// added only after all records.
void FilterInfo::ApplyRecord(const String& key, const String& value, bool& sawInputs)
{
    if (key == "id")
        id = static_cast<uint32_t>(FilterParams::ParseIntValue(value.c_str()));
    else if (key == "name")
        name = value;
    else if (key == "params")
        params = value.Replace("%TEXTURES", TextureNames(false).c_str())
                     .Replace("%BLENDMODES", BlendModeNames().c_str());
    else if (key == "input_num")
    {
        sawInputs = true;
        int n = FilterParams::ParseIntValue(value.c_str());
        for (int i = 1; i <= n; i++)
            inputNames.Add(InputName(i).c_str());
    }
    else if (key == "input_names")
    {
        sawInputs = true;
        SplitAt(value.c_str(), '|', inputNames);
    }
    else if (key == "precopy_nr")
        precopyInput = FindInput(InputNameForNumber(FilterParams::ParseIntValue(value.c_str())).c_str());
    else if (key == "precopy_name")
        precopyInput = FindInput(value.c_str());
    else if (key == "unique_nrs" || key == "unique_names")
    {
        Strings items;
        SplitAt(value.c_str(), '|', items);
        // Numbers count from 0 and find inputs by their generated names: with input_num 3, the
        // value 0|2 finds Input 1 and Input 3 and sets bits 0 and 2.
        bool byNumber = key == "unique_nrs";
        for (uint64_t k = 0; k < items.Count(); k++)
        {
            int32_t i =
                byNumber
                    ? FindInput(InputNameForNumber(FilterParams::ParseIntValue(items[k].c_str())).c_str())
                    : FindInput(items[k].c_str());
            // The remainder keeps the shift below 32, as a wider shift of a 32-bit value is
            // undefined; names not found set no bit.
            if (i >= 0) uniqueInputs |= 1u << (i % 32);
        }
    }
    else if (key == "useresimg")
        SplitAt(value.c_str(), '|', resourceImages);
    else if (key == "colormodels")
        SplitAt(value.c_str(), '|', colorModels);
    else if (key == "bitsperchannel")
        SplitAt(value.c_str(), '|', bitsPerChannel);
}
