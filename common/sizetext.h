// Size and resolution texts such as "1920", "50%", "12.5 cm", "300 dpi" or a preset name, read
// into a number and a unit code.
#pragma once

#include <wx/string.h>

// Kinds of value a text is read as.
enum SizeValueKind
{
    kSizeKindPixel = 0,
    kSizeKindPrint = 1,
    kSizeKindResolution = 2,
    kSizeKindOther = 3
};

// Flag bits of ParseSizeValue and ParseSizeText.
enum SizeParseFlags
{
    kSizeAllowZero = 1,
    kSizeAllowPresets = 2,
    // The whole text must be a number with at most one known unit word after it (or a preset
    // name): a command line must not read "100x50" as 10050 pixels.
    kSizeWholeText = 4
};

// Answer of ParseSizeText for a text that is no size.
constexpr int kSizeTextError = -65535;

// The number of a size text and its unit word ("%" for a percentage, else what follows the
// number). Fails for an empty, negative or (unless allowed) zero value.
bool ParseSizeValue(const wxString& text, double& value, wxString& unitText, int flags);
// 0 with the value and its unit code, or kSizeTextError.
int ParseSizeText(const wxString& text, double& value, int& unit, int kind, int flags);
int ParseResolutionText(const wxString& text, double& value, int& unit, int flags);
// The unit code of a unit word for a kind of value; an unknown word is pixels. Always true.
bool ParseUnitName(const wxString& unitText, int& unit, int kind);
