// Number text: numbers shown to the user (FormatNumber, the locale's decimal separator), numbers
// written into stored or command-line text (FormatNumberC, always "."), and numbers read from
// any text (ParseDouble).
#pragma once

#include <cstdint>

#include <wx/string.h>

// The value with maxDecimals decimals, trailing zeros dropped down to minDecimals, "0" in front
// up to minIntegerDigits. Halves round away from zero; a value that rounds to zero prints as "0".
wxString FormatNumber(int minIntegerDigits, int minDecimals, int maxDecimals, double value);
wxString FormatNumberC(int minIntegerDigits, int minDecimals, int maxDecimals, double value);

// True when the whole text is a decimal number, read in the C format first and then in the
// current locale's. A leading number followed by other text is stored but answers false; a text
// without a leading number, or out of range, leaves the value untouched. "nan", "inf" and
// hexadecimal texts are not numbers.
bool ParseDouble(const wxString& text, double& value);

// One reading alone, in the C format or in the current locale's: true when the whole text is a
// decimal number (leading white space allowed), with the same refusals as ParseDouble. The
// value is written only then.
bool ParseWholeDoubleC(const wxString& text, double& value);
bool ParseWholeDoubleLocale(const wxString& text, double& value);

// A byte count as "1.5 KB", "1023 bytes".
wxString FormatByteSize(int64_t bytes);
