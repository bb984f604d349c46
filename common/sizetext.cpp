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
    {L"pixel", 1},
    {L"pr%", 2},
    {L"print%", 2},
    {L"pr-percentage", 2},
    {L"prpercentage", 2},
    {L"print-percentage", 2},
    {L"printpercentage", 2},
    {L"%", 0},
    {L"percentage", 0},
    {L"mm", 4},
    {L"millimeter", 4},
    {L"milimeter", 4},
    {L"cm", 5},
    {L"centimeter", 5},
    {L"inch", 3},
    {L"pica", 6},
    {L"point", 7},
    {L"dotsperinch", 8},
    {L"dpinch", 8},
    {L"dotspercentimeter", 9},
    {L"dpcm", 9},
    {L"dotspercm", 9},
    {L"%", 10},
    {L"percentage", 10},
};

bool IsNumberChar(wxUniChar c)
{
    const wint_t w = wint_t(c.GetValue());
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
        t.Replace(L"%", L"");
        unitText = L"%";
    }
    t.Trim(true).Trim(false);

    double number = 0.0;
    if (ParseDouble(t, number))
    {
        if (number < 0.0) return false;
        if (number == 0.0 && !(flags & kSizeAllowZero)) return false;
        value = number;
        return true;
    }

    if (flags & kSizeAllowPresets)
    {
        if (const Dimension* preset = FindSizePreset(t))
        {
            value = preset->GetWidth();
            unitText = Units::GetName(preset->GetUnit(), false);
            return true;
        }
    }

    // Split "12.5cm" and "12.5 cm" into the number and the unit word.
    wxString word, digits;
    for (wxUniChar c : t)
    {
        const bool numeric = IsNumberChar(c);
        word += numeric ? wxUniChar(L' ') : c;
        if (numeric) digits += c;
    }
    word.Trim(true).Trim(false);
    unitText = word;
    if (!ParseDouble(digits, number) || !(number > 0.0)) return false;
    value = number;
    return true;
}

int ParseSizeText(const wxString& text, double& value, int& unit, int kind, int flags)
{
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
    unit = 1;
    for (const UnitKeyword& k : kUnitKeywords)
        if (word == k.word)
        {
            unit = k.unit;
            break;
        }
    switch (kind)
    {
    case kSizeKindPrint:
        if (unit == 0)
            unit = 2;
        else if (unit == 1)
            unit = 3;
        break;
    case kSizeKindResolution:
        if (Units::IsPercent(unit))
            unit = 10;
        else if (!Units::IsResolution(unit))
            unit = 8;
        break;
    case kSizeKindOther:
        if (unit == 0) unit = 2;
        break;
    default:
        break;
    }
    return true;
}
