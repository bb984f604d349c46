#include "libs/units/units.h"

#include <atomic>
#include <cmath>
#include <cstdint>

#include "libs/i18n/translate.h"

namespace Units
{

namespace
{

// The category the size controls show; 4 until the application chooses one.
std::atomic<int> s_sizeCategory{4};

// What one inch is in a length unit; every other unit counts in inches.
double InchFactor(int unit)
{
    switch (unit)
    {
    case 4:
        return 25.4;
    case 5:
        return 2.54;
    case 6:
        return 6.0;
    case 7:
        return 72.0;
    default:
        return 1.0;
    }
}

} // namespace

wxString GetName(int unit, bool shortForm)
{
    static const wchar_t* const longNames[] = {L"percent",     L"pixels",    L"percent", L"inch",
                                               L"mm",          L"cm",        L"pica",    L"point",
                                               L"pixels/inch", L"pixels/cm", L"percent"};
    static const wchar_t* const shortNames[] = {L"%",    L"pixels", L"%",   L"inch", L"mm", L"cm",
                                                L"pica", L"point",  L"dpi", L"dpcm", L"%"};
    if (!IsValid(unit)) return wxString();
    if (shortForm) return wxString(shortNames[unit]);
    return wxString(Translate(longNames[unit]));
}

wxString GetSuffix(int unit)
{
    switch (unit)
    {
    case 0:
    case 2:
    case 10:
        return wxString(L"%");
    case 1:
        return wxString(L" px");
    case 3:
        return wxString(L"\u2033");
    case 4:
        return wxString(L" ") + Translate(L"mm");
    case 5:
        return wxString(L" ") + Translate(L"cm");
    case 6:
        return wxString(L" ") + Translate(L"pica");
    case 7:
        return wxString(L" ") + Translate(L"point");
    case 8:
        return wxString(L" ") + Translate(L"dpi");
    case 9:
        return wxString(L" ") + Translate(L"dpcm");
    default:
        return wxString(L" ");
    }
}

int GetCategory(int unit)
{
    if (unit == 0 || unit == 1) return 0;
    if (unit >= 2 && unit <= 7) return 1;
    if (unit >= 8 && unit <= 10) return 2;
    return 4;
}

bool IsInCategory(int unit, int category)
{
    if (category == 3) return unit < 8;
    return GetCategory(unit) == category;
}

int GetDefault(int category)
{
    switch (category)
    {
    case 0:
        return 1;
    case 1:
        return 3;
    case 2:
        return 8;
    case 3:
        return 2;
    default:
        return 1;
    }
}

bool IsValidCategory(int category)
{
    return category >= 0 && category <= 3;
}

bool IsValid(int unit)
{
    return unit >= 0 && unit <= 10;
}

bool IsPercent(int unit)
{
    return unit == 0 || unit == 2 || unit == 10;
}

bool IsAbsolute(int unit)
{
    return !IsPercent(unit);
}

bool IsResolution(int unit)
{
    return unit >= 8 && unit <= 10;
}

int GetSizeCategory()
{
    const int c = s_sizeCategory.load();
    return c == 4 ? 3 : c;
}

void SetSizeCategory(int category)
{
    s_sizeCategory.store(category);
}

int GetSizeValueIndex(int unit, bool horizontal)
{
    const int axis = horizontal ? 0 : 1;
    switch (GetCategory(unit))
    {
    case 0:
        return axis;
    case 1:
        return 2 + axis;
    case 2:
        return 4 + axis;
    default:
        return kNoSizeValue;
    }
}

int GetSizeValueGroup(int index)
{
    if (index == 2 || index == 3) return 1;
    if (index == 4 || index == 5) return 2;
    return 0;
}

bool IsWidthValue(int index)
{
    return index % 2 == 0;
}

int GetOtherAxisValue(int index)
{
    return IsWidthValue(index) ? index + 1 : index - 1;
}

int GetCounterpartSizeValue(int index)
{
    switch (index)
    {
    case 0:
        return 2;
    case 1:
        return 3;
    case 2:
        return 0;
    case 3:
        return 1;
    default:
        return index;
    }
}

double LengthToInches(int unit, double length)
{
    switch (unit)
    {
    case 3:
        return length;
    case 4:
        return length / 25.4;
    case 5:
        return length / 2.54;
    case 6:
        return length / 6.0;
    case 7:
        return length / 72.0;
    default:
        return 0.0;
    }
}

double PixelsToLength(int unit, double pixels, double resolution)
{
    return pixels / resolution * InchFactor(unit);
}

double ConvertLength(int from, int to, double length)
{
    return LengthToInches(from, length) * InchFactor(to);
}

double ConvertResolution(int from, int to, double value)
{
    if (!IsResolution(from)) from = 8;
    if (from == to) return value;
    return from == 8 ? value / 2.54 : value * 2.54;
}

double ToPercent(double reference, double value)
{
    return value * 100.0 / reference;
}

double FromPercent(double reference, double percent)
{
    return reference * percent / 100.0;
}

void FitSize(int& width, int& height, int maxWidth, int maxHeight, bool shrinkOnly)
{
    if (shrinkOnly && width <= maxWidth && height <= maxHeight) return;
    // An empty pair has no aspect ratio to keep.
    if (width <= 0 || height <= 0) return;
    // The products stay exact in 64 bits; in the 32-bit range they equal the plain ones.
    const double h = std::floor(double(int64_t(height) * maxWidth) / width + 0.5);
    if (h <= maxHeight)
    {
        width = maxWidth;
        height = int(h);
        return;
    }
    width = int(std::floor(double(int64_t(width) * maxHeight) / height + 0.5));
    height = maxHeight;
}

void FitSize(double& width, double& height, double maxWidth, double maxHeight, bool shrinkOnly)
{
    if (shrinkOnly && maxWidth >= width && maxHeight >= height) return;
    if (!(width > 0.0) || !(height > 0.0)) return;
    const double h = height * maxWidth / width;
    if (h <= maxHeight)
    {
        width = maxWidth;
        height = h;
        return;
    }
    width = width * maxHeight / height;
    height = maxHeight;
}

} // namespace Units
