/*
 * Reads a typed size in three stages: an optional check of the whole text, the split into a number
 * and a unit word, and the mapping of that word to a unit code. ParseSizeText runs them in this
 * order; the first two can refuse a text, the last cannot. Preset names match only after the
 * preset list has been built. Comparisons are made on lower-cased text, so the words in the tables
 * have to be lower case too.
 */
#include "common/sizetext.h"

#include <cwctype>

#include "common/sizepresets.h"
#include "libs/units/numbertext.h"
#include "libs/units/units.h"

namespace
{

struct UnitKeyword
{
    const wchar_t* word;
    int unit;
};

// The first matching row wins, so the last two rows never match; they name the resolution
// percentage for completeness, which the kind adjustment reaches anyway.
const UnitKeyword kUnitKeywords[] = {
    {L"pixel", Units::kPixels},
    {L"pr%", Units::kPrintPercent},
    {L"print%", Units::kPrintPercent},
    {L"pr-percentage", Units::kPrintPercent},
    {L"prpercentage", Units::kPrintPercent},
    {L"print-percentage", Units::kPrintPercent},
    {L"printpercentage", Units::kPrintPercent},
    {L"%", Units::kPixelPercent},
    {L"percentage", Units::kPixelPercent},
    {L"mm", Units::kMillimetre},
    {L"millimeter", Units::kMillimetre},
    {L"milimeter", Units::kMillimetre},
    {L"cm", Units::kCentimetre},
    {L"centimeter", Units::kCentimetre},
    {L"inch", Units::kInch},
    {L"pica", Units::kPica},
    {L"point", Units::kPoint},
    {L"dotsperinch", Units::kPixelsPerInch},
    {L"dpinch", Units::kPixelsPerInch},
    {L"dotspercentimeter", Units::kPixelsPerCentimetre},
    {L"dpcm", Units::kPixelsPerCentimetre},
    {L"dotspercm", Units::kPixelsPerCentimetre},
    {L"%", Units::kResolutionPercent},
    {L"percentage", Units::kResolutionPercent},
};

// Words that mean the default unit of a kind of value; the parser reads any unknown word as
// that default, but a whole-text check must tell them from stray letters.
bool IsDefaultUnitWord(const wxString& word, int kind)
{
    // None of these words is in kUnitKeywords; they get their unit from the fallback in
    // ParseUnitName. "in" matches no row there, counts as pixels, and the print kind turns that
    // into inches.
    static const wchar_t* const pixelWords[] = {L"px", L"pixels"};
    static const wchar_t* const printWords[] = {L"in", L"inches", L"\""};
    static const wchar_t* const resolutionWords[] = {L"dpi", L"ppi"};
    auto any = [&word](const auto& words)
    {
        for (const wchar_t* w : words)
            if (word == w) return true;
        return false;
    };
    switch (kind)
    {
    case kSizeKindPixel:
        return any(pixelWords);
    case kSizeKindPrint:
        return any(printWords);
    case kSizeKindResolution:
        return any(resolutionWords);
    default:
        return false;
    }
}

// True when text is one number, blanks, and nothing else or a unit word.
bool IsWholeSizeText(const wxString& text, int kind)
{
    // Expects lower-case text without outer blanks, as ParseSizeText passes it. A leading sign is
    // no digit, so "-5" fails.
    size_t i = 0;
    const size_t n = text.length();
    bool digits = false;
    while (i < n && std::iswdigit(wint_t(text[i].GetValue())))
        ++i, digits = true;
    if (i < n && (text[i] == L'.' || text[i] == L','))
    {
        ++i;
        while (i < n && std::iswdigit(wint_t(text[i].GetValue())))
            ++i, digits = true;
    }
    // ".5" and "5." pass, a lone "." does not.
    if (!digits) return false;
    if (i < n && (text[i] == L'e') && i + 1 < n)
    {
        size_t j = i + 1;
        if (text[j] == L'+' || text[j] == L'-') ++j;
        const size_t k = j;
        while (j < n && std::iswdigit(wint_t(text[j].GetValue())))
            ++j;
        // The exponent is consumed only when a digit follows, as in "1e-3". In "1e" the letter
        // stays behind as the unit word and fails the text.
        if (j > k) i = j;
    }
    // "100x50" leaves "x50" here and "100 50" leaves "50"; neither is a unit word, so both are
    // refused.
    wxString word = text.Mid(i);
    word.Trim(true).Trim(false);
    if (word.empty() || IsDefaultUnitWord(word, kind)) return true;
    for (const UnitKeyword& k : kUnitKeywords)
        if (word == k.word) return true;
    return false;
}

bool IsNumberChar(wxUniChar c)
{
    const wint_t w = wint_t(c.GetValue());
    // Punctuation goes with the number so that a decimal point or comma stays between its digits.
    return std::iswdigit(w) || std::iswpunct(w);
}

} // namespace

bool ParseSizeValue(const wxString& text, double& value, wxString& unitText, int flags)
{
    if (text.empty())
    {
        value = 0.0;
        return false;
    }
    wxString t = text.Lower();
    if (t.Find(L'%') != wxNOT_FOUND)
    {
        // Cut out so that "50%" reaches ParseDouble as "50"; unitText remembers the percentage.
        t.Replace(L"%", L"");
        unitText = L"%";
    }
    t.Trim(true).Trim(false);

    double number = 0.0;
    if (ParseDouble(t, number))
    {
        if (number < 0.0) return false;
        if (number == 0.0 && !(flags & kSizeAllowZero)) return false;
        // For a bare number unitText stays as the caller passed it, so it should come in empty.
        value = number;
        return true;
    }

    if (flags & kSizeAllowPresets)
    {
        // Tried after the plain number, so "10" is the number and not the envelope "#10", whose
        // normalised name is also "10". Just the width is handed back: "a4" gives 210.
        if (const Dimension* preset = FindSizePreset(t))
        {
            value = preset->GetWidth();
            unitText = Units::GetName(preset->GetUnit(), false);
            return true;
        }
    }

    // Split "12.5cm" and "12.5 cm" into the number and the unit word.
    wxString word, digits;
    // "12.5cm" becomes four blanks and "cm" in word, "12.5" in digits.
    for (wxUniChar c : t)
    {
        const bool numeric = IsNumberChar(c);
        word += numeric ? wxUniChar(L' ') : c;
        if (numeric) digits += c;
    }
    word.Trim(true).Trim(false);
    unitText = word;
    // The negated comparison refuses NaN along with zero and negative numbers.
    if (!ParseDouble(digits, number) || !(number > 0.0)) return false;
    value = number;
    return true;
}

int ParseSizeText(const wxString& text, double& value, int& unit, int kind, int flags)
{
    if (flags & kSizeWholeText)
    {
        wxString whole = text.Lower();
        whole.Trim(true).Trim(false);
        const bool preset = (flags & kSizeAllowPresets) && FindSizePreset(whole);
        if (!preset && !IsWholeSizeText(whole, kind)) return kSizeTextError;
    }
    wxString unitText;
    if (!ParseSizeValue(text, value, unitText, flags)) return kSizeTextError;
    ParseUnitName(unitText, unit, kind);
    return 0;
}

int ParseResolutionText(const wxString& text, double& value, int& unit, int flags)
{
    return ParseSizeText(text, value, unit, kSizeKindResolution, flags);
}

bool ParseUnitName(const wxString& unitText, int& unit, int kind)
{
    const wxString word = unitText.Lower();
    // An empty or unknown word stays at pixels until the kind below puts its own default in: "300"
    // read as a resolution ends as pixels per inch.
    unit = Units::kPixels;
    for (const UnitKeyword& k : kUnitKeywords)
        if (word == k.word)
        {
            unit = k.unit;
            break;
        }
    switch (kind)
    {
    case kSizeKindPrint:
        if (unit == Units::kPixelPercent)
            unit = Units::kPrintPercent;
        else if (unit == Units::kPixels)
            unit = Units::kInch;
        break;
    case kSizeKindResolution:
        // "%" found the pixel percentage in the table, and any percentage becomes the resolution
        // one here. A length unit is replaced without converting the number.
        if (Units::IsPercent(unit))
            unit = Units::kResolutionPercent;
        else if (!Units::IsResolution(unit))
            unit = Units::kPixelsPerInch;
        break;
    case kSizeKindOther:
        if (unit == Units::kPixelPercent) unit = Units::kPrintPercent;
        break;
    default:
        break;
    }
    return true;
}
