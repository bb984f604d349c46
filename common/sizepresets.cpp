/*
 * Turns constant rows of paper, photo, screen and video sizes into one process-wide list and finds
 * entries in it by index or by name. BuildSizePresetList has to run first: until then the count is
 * 0 and both lookups answer null. Group headers, ends and separators are entries of the same list,
 * so an index counts them too, while the name search leaves them out. The list keeps the objects;
 * callers get plain pointers to read, not to delete. No lock is taken here, so building or freeing
 * must not overlap with a lookup.
 */
#include "common/sizepresets.h"

#include <cwctype>
#include <vector>

#include "libs/i18n/translate.h"
#include "zel/ptrlist.h"

namespace
{

// Group rows: a header carries the group's title and unit, an end row closes the group.
#define OV_HEADER(title, tr, unit)                                                                           \
    {                                                                                                        \
        "+" title, tr, 0, 0, unit                                                                            \
    }
// A group end and a separator carry the same unit 11 and the same 0 x 0 size; the "-" in the name
// is all that tells them apart.
#define OV_END                                                                                               \
    {                                                                                                        \
        "-", 0, 0, 0, 11                                                                                     \
    }
// The unit marks a separator, not the missing name: {"", 0, 8192, 8192, 1} has no name either and
// is a real size.
#define OV_SEPARATOR                                                                                         \
    {                                                                                                        \
        "", 0, 0, 0, 11                                                                                      \
    }

// Width and height are in the row's own unit, so two rows compare only when their units agree: US
// Letter is 8.5 x 11 in unit 3, A4 is 210 x 297 in unit 4. Row order is list order, and it also
// decides which row a name finds when several share it. A size name must not begin with "+" or
// "-", because BuildSizePresetList takes that character for a group marker.
const SizePresetRow kSizePresets[] = {
    {"Original Size", 1, 100, 100, 0},

    OV_HEADER("High-Definition (16:9)", 1, 1),
    {"16K UHD", 0, 15360, 8640, 1},
    {"8K UHD", 0, 7680, 4320, 1},
    {"5K", 0, 5120, 2880, 1},
    {"4K UHD", 0, 3840, 2160, 1},
    {"QHD+", 0, 3200, 1800, 1},
    {"(W)QHD", 0, 2560, 1440, 1},
    {"Full HD", 0, 1920, 1080, 1},
    {"HD+", 0, 1600, 900, 1},
    {"HD", 0, 1280, 720, 1},
    {"qHD", 0, 960, 540, 1},
    {"nHD", 0, 640, 360, 1},
    OV_END,

    OV_HEADER("8K", 0, 1),
    {"", 0, 8192, 8192, 1},
    {"", 0, 8192, 5120, 1},
    {"", 0, 8192, 4320, 1},
    {"8K UHD", 0, 7680, 4320, 1},
    {"", 0, 7680, 3240, 1},
    {"", 0, 7680, 3200, 1},
    {"", 0, 7680, 2160, 1},
    OV_END,

    OV_HEADER("4K", 0, 1),
    {"", 0, 4096, 3072, 1},
    {"", 0, 4096, 2560, 1},
    {"", 0, 4096, 2304, 1},
    {"DCI 4K", 0, 4096, 2160, 1},
    {"DCI 4K (Flat)", 0, 3996, 2160, 1},
    {"DCI 4K (Scope)", 0, 4096, 1716, 1},
    {"WQUXGA", 0, 3840, 2400, 1},
    {"4K UHD", 0, 3840, 2160, 1},
    {"UW4K", 0, 3840, 1600, 1},
    {"Dual Full HD", 0, 3840, 1080, 1},
    OV_END,

    OV_HEADER("2K", 0, 1),
    {"DCI 2K", 0, 2048, 1080, 1},
    {"DCI 2K (Flat)", 0, 1998, 1080, 1},
    {"DCI 2K (Scope)", 0, 2048, 858, 1},
    OV_END,

    OV_HEADER("1K", 0, 1),
    {"UltraWide HD", 0, 2560, 1080, 1},
    {"Full HD+", 0, 2160, 1080, 1},
    {"Full HD", 0, 1920, 1080, 1},
    {"", 0, 1440, 1080, 1},
    OV_END,

    OV_HEADER("HXGA", 0, 1),
    {"WHUXGA", 0, 7680, 4800, 1},
    {"HUXGA", 0, 6400, 4800, 1},
    {"WHSXGA", 0, 6400, 4096, 1},
    {"HSXGA", 0, 5120, 4096, 1},
    {"WHXGA", 0, 5120, 3200, 1},
    {"HXGA", 0, 4096, 3072, 1},
    OV_END,

    OV_HEADER("QXGA", 0, 1),
    {"WQUXGA", 0, 3840, 2400, 1},
    {"QUXGA", 0, 3200, 2400, 1},
    {"WQSXGA", 0, 3200, 2048, 1},
    {"QSXGA", 0, 2560, 2048, 1},
    {"WQXGA", 0, 2560, 1600, 1},
    {"QXGA", 0, 2048, 1536, 1},
    {"QWXGA", 0, 2048, 1152, 1},
    OV_END,

    OV_HEADER("XGA", 0, 1),
    {"WUXGA", 0, 1920, 1200, 1},
    {"UXGA", 0, 1600, 1200, 1},
    {"WSXGA+", 0, 1680, 1050, 1},
    {"SXGA+", 0, 1400, 1050, 1},
    {"SXGA", 0, 1280, 1024, 1},
    {"WXGA+", 0, 1440, 900, 1},
    {"XGA+", 0, 1152, 864, 1},
    {"WXGA", 0, 1366, 768, 1},
    {"WXGA", 0, 1360, 768, 1},
    {"WXGA", 0, 1280, 800, 1},
    {"WXGA", 0, 1280, 768, 1},
    {"WXGA", 0, 1280, 720, 1},
    {"XGA", 0, 1024, 768, 1},
    OV_END,

    OV_HEADER("VGA", 0, 1),
    {"WSVGA", 0, 1024, 600, 1},
    {"WSVGA", 0, 1024, 576, 1},
    {"DVGA", 0, 960, 640, 1},
    {"SVGA", 0, 800, 600, 1},
    {"FWVGA", 0, 854, 480, 1},
    {"WVGA", 0, 800, 480, 1},
    {"VGA", 0, 640, 480, 1},
    {"HVGA", 0, 480, 320, 1},
    {"WQVGA", 0, 400, 240, 1},
    {"QVGA", 0, 320, 240, 1},
    {"HQVGA", 0, 240, 160, 1},
    {"QQVGA", 0, 160, 120, 1},
    OV_END,

    OV_HEADER("Desktop", 1, 1),
    {"QSXGA", 0, 2560, 2048, 1},
    {"WQXGA", 0, 2560, 1600, 1},
    {"WQHD", 0, 2560, 1440, 1},
    {"QXGA", 0, 2048, 1536, 1},
    {"QWXGA", 0, 2048, 1152, 1},
    {"WUXGA", 0, 1920, 1200, 1},
    {"Full HD", 0, 1920, 1080, 1},
    {"WSXGA+", 0, 1680, 1050, 1},
    {"UXGA (4:3)", 0, 1600, 1200, 1},
    {"HD+", 0, 1600, 900, 1},
    {"WXGA+", 0, 1440, 900, 1},
    {"SXGA+", 0, 1400, 1050, 1},
    {"HD", 0, 1366, 768, 1},
    {"SXGA", 0, 1280, 1024, 1},
    {"UVGA", 0, 1280, 960, 1},
    {"WXGA", 0, 1280, 800, 1},
    {"WXGA", 0, 1280, 768, 1},
    {"WXGA", 0, 1280, 720, 1},
    {"XGA+", 0, 1152, 864, 1},
    {"XGA", 0, 1024, 768, 1},
    {"WSVGA", 0, 1024, 600, 1},
    {"SVGA", 0, 800, 600, 1},
    {"VGA", 0, 640, 480, 1},
    OV_END,

    OV_HEADER("NTSC/PAL", 1, 1),
    {"NTSC", 1, 352, 240, 1},
    {"PAL", 1, 352, 288, 1},
    {"NTSC DV", 1, 720, 480, 1},
    {"NTSC D1", 1, 720, 486, 1},
    {"NTSC D1 Square Pix", 1, 720, 540, 1},
    {"PAL D1/DV", 1, 720, 576, 1},
    {"PAL D1/DV Square Pix", 1, 768, 576, 1},
    OV_END,

    OV_HEADER("Sheets", 1, 4),
    {"US Letter", 1, 8.5, 11, 3},
    {"Legal", 1, 8.5, 14, 3},
    {"Tabloid", 1, 11, 17, 3},
    {"Super B", 1, 13, 19, 3},
    {"Ledger", 1, 17, 11, 3},
    {"Statement", 1, 5.5, 8.5, 3},
    {"Executive", 1, 7.25, 10.5, 3},
    {"Folio", 1, 8.5, 13, 3},
    OV_SEPARATOR,
    {"ANSI A", 0, 8.5, 11, 3},
    {"ANSI B", 0, 11, 17, 3},
    {"ANSI C", 0, 17, 22, 3},
    {"ANSI D", 0, 22, 34, 3},
    {"ANSI E", 0, 34, 44, 3},
    OV_SEPARATOR,
    {"ARCH A", 0, 9, 12, 3},
    {"ARCH B", 0, 12, 18, 3},
    {"ARCH C", 0, 18, 24, 3},
    {"ARCH D", 0, 24, 36, 3},
    {"ARCH E", 0, 36, 48, 3},
    {"ARCH E1", 0, 30, 42, 3},
    OV_SEPARATOR,
    {"A0", 0, 841, 1189, 4},
    {"A1", 0, 594, 841, 4},
    {"A2", 0, 420, 594, 4},
    {"A3", 0, 297, 420, 4},
    {"A3 Extension", 1, 483, 329, 4},
    {"A4", 0, 210, 297, 4},
    {"A5", 0, 148, 210, 4},
    {"B1", 0, 707, 1000, 4},
    {"B3", 0, 353, 500, 4},
    {"B4", 0, 250, 353, 4},
    {"B5", 0, 176, 250, 4},
    OV_END,

    OV_HEADER("Photos", 1, 4),
    {"Digital Photo (3:4)", 1, 11, 15, 5},
    {"Digital Photo (3:4)", 1, 13, 17, 5},
    {"Digital Photo (3:4)", 1, 15, 20, 5},
    {"Digital Photo (3:4)", 1, 20, 27, 5},
    OV_SEPARATOR,
    {"Analog Photo", 1, 10, 15, 5},
    {"Analog Photo", 1, 13, 19, 5},
    {"Analog Photo", 1, 20, 30, 5},
    {"Poster Photo", 1, 30, 45, 5},
    {"Poster Photo", 1, 40, 60, 5},
    {"Poster Photo", 1, 50, 70, 5},
    {"Panorama Photo", 1, 25, 75, 5},
    OV_END,

    OV_HEADER("Envelopes", 1, 4),
    {"#9", 0, 3.875, 8.875, 3},
    {"#10", 0, 4.125, 9.5, 3},
    {"#11", 0, 4.5, 10.375, 3},
    {"#12", 0, 4.75, 11, 3},
    {"#14", 0, 5, 11.5, 3},
    {"DL ", 0, 110, 220, 4},
    {"C5", 0, 162, 229, 4},
    {"C3", 0, 324, 458, 4},
    {"C4", 0, 229, 324, 4},
    {"C6", 0, 114, 162, 4},
    {"C65", 0, 114, 229, 4},
    {"B4", 0, 250, 353, 4},
    {"B5", 0, 176, 250, 4},
    {"B6", 0, 176, 125, 4},
    {"Italy Envelope", 1, 110, 230, 4},
    {"Monarch Envelope", 1, 3.875, 7.5, 3},
    {"6 3/4 Envelope", 1, 3.625, 6.5, 3},
    {"US Std Fanfold", 1, 14.875, 11, 3},
    {"German Std Fanfold", 1, 8.5, 12, 3},
    {"German Legal Fanfold", 1, 8.5, 13, 3},
    OV_END,
};

#undef OV_HEADER
#undef OV_END
#undef OV_SEPARATOR

// The constant is the loop bound when the built-in rows are loaded. Too large a value would read
// past the array and too small a one would drop the last rows, so adding or removing a row means
// changing the constant as well.
static_assert(sizeof(kSizePresets) / sizeof(kSizePresets[0]) == kBuiltInSizePresetCount);

// Built once at start-up, read by the size panel and the size text, freed at exit.
DynList<Dimension> s_presets;

// Only A-Z are folded: preset names are compared the way every user-given name is.
wchar_t FoldAscii(wchar_t c)
{
    // Other letters come back unchanged whatever the locale, so an accented capital matches only
    // the same capital.
    return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c;
}

// Compares all of a with the first bLength characters of b, so that FindSizePreset can try
// shortened names without building them. bLength must not exceed the length of b.
bool EqualsNoCase(const wxString& a, const wxString& b, size_t bLength)
{
    // Besides being part of the answer, this keeps a[i] within range in the loop below.
    if (a.length() != bLength) return false;
    for (size_t i = 0; i < bLength; ++i)
        if (FoldAscii(wchar_t(a[i])) != FoldAscii(wchar_t(b[i]))) return false;
    return true;
}

} // namespace

// Appends to what the list already holds, so a second call adds its rows after the first ones. The
// translated text is stored in the entry, which means names are later searched as they were
// translated at this moment.
void BuildSizePresetList(const SizePresetRow* table, uint64_t count)
{
    if (!table)
    {
        // With no table, the count the caller passed is replaced too.
        table = kSizePresets;
        count = kBuiltInSizePresetCount;
    }
    for (uint64_t i = 0; i < count; ++i)
    {
        const SizePresetRow& row = table[i];
        wxString name = wxString::FromUTF8(row.name ? row.name : "");
        if (!name.empty())
        {
            // Reading the first character needs the test for an empty name above, since separators
            // and unnamed sizes have none.
            const wchar_t first = wchar_t(name[0]);
            if (first == L'+' || first == L'-')
            {
                // The marker is taken off for the lookup and put back afterwards: "+Sheets" is
                // translated by the key "Sheets" and still starts with "+", so it remains a
                // header.
                if (row.translate == 1) name = wxString(first) + Translate(name.Mid(1).wc_str());
            }
            else if (row.translate == 1)
            {
                name = Translate(name.wc_str());
            }
        }
        s_presets.Add(new Dimension(name, row.width, row.height, row.unit));
    }
}

uint64_t GetSizePresetCount()
{
    return s_presets.Count();
}

const Dimension* GetSizePreset(uint64_t index)
{
    // The index is unsigned, so a negative number converted by a caller becomes a huge one and
    // gets null as well.
    return index < s_presets.Count() ? s_presets[index] : nullptr;
}

void FreeSizePresets()
{
    // Pointers obtained from GetSizePreset or FindSizePreset must no longer be used after this
    // call.
    s_presets.DeleteAll();
}

// "DCI 4K (Flat)" becomes "DCI4KFlat" and "#10" becomes "10". Letter case is kept; EqualsNoCase
// deals with it. For characters outside ASCII, iswalnum goes by the C locale in force.
wxString NormalizePresetName(const wxString& name)
{
    wxString out;
    for (wxUniChar c : name)
        if (std::iswalnum(wint_t(c.GetValue()))) out += c;
    return out;
}

const Dimension* FindSizePreset(const wxString& text)
{
    const wxString t = NormalizePresetName(text);
    // Nothing to look for: an empty name would otherwise match whichever name is alone in
    // its length.
    if (t.empty()) return nullptr;

    // Headers, group ends and separators are no sizes: a name that matched one of them would
    // turn into a 0 x 0 preset.
    std::vector<const Dimension*> sizes;
    // Runs parallel to sizes: names[i] is the normalised name of sizes[i], computed once because
    // the rounds below read it again and again.
    std::vector<wxString> names;
    for (uint64_t i = 0; i < s_presets.Count(); ++i)
        if (s_presets[i]->IsSize())
        {
            sizes.push_back(s_presets[i]);
            names.push_back(NormalizePresetName(s_presets[i]->GetName()));
        }

    // A full match wins over every shortened one, and the first in list order wins among equal
    // names: "qsxga" stands in two groups and finds the earlier row.
    for (size_t i = 0; i < sizes.size(); ++i)
        if (EqualsNoCase(t, names[i], names[i].length())) return sizes[i];

    // Round j drops the last j characters of each name. "tablo" meets "Tabloid" at j = 2, where
    // the first 5 of its 7 letters are compared. Round 0 repeats the full comparison and finds
    // nothing new.
    for (size_t j = 0;; ++j)
    {
        const Dimension* match = nullptr;
        int matches = 0;
        bool longer = false;
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            // Keeps the length passed to EqualsNoCase at 1 or more; the unsigned subtraction would
            // otherwise wrap around.
            if (names[i].length() <= j) continue;
            longer = true;
            if (EqualsNoCase(t, names[i], names[i].length() - j))
            {
                match = sizes[i];
                ++matches;
            }
        }
        // Ends the search once j has reached the longest name, and at once when the list holds no
        // sizes.
        if (!longer) return nullptr;
        // Matches are counted per round. "ansi" meets five names at j = 1, ANSI A to ANSI E, so
        // none is taken; later rounds find no further name and the answer is null.
        if (matches == 1) return match;
    }
}
