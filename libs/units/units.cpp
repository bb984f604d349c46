/*
 * Classifies unit codes and converts sizes between them. Codes arrive as plain integers, and
 * out-of-range ones get a default answer instead of an error. Classification leans on the numeric
 * order of the codes, through range tests and array indexing, so a new or moved code affects
 * several functions at once. Length conversions meet in inches: LengthToInches leads in and
 * InchFactor leads out. The only state is the atomic size category; everything else depends on its
 * arguments alone.
 */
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
std::atomic<int> s_sizeCategory{kCategoryNone};

// What one inch is in a length unit; every other unit counts in inches.
double InchFactor(int unit)
{
    // These factors must match the divisors in LengthToInches, or a length converted there and
    // back would change.
    switch (unit)
    {
    case kMillimetre:
        return 25.4;
    case kCentimetre:
        return 2.54;
    case kPica:
        return 6.0;
    case kPoint:
        return 72.0;
    default:
        return 1.0;
    }
}

} // namespace

wxString GetName(int unit, bool shortForm)
{
    // Both arrays are indexed by the unit code, so their order and length must follow codes 0 to
    // 10.
    static const wchar_t* const longNames[] = {L"percent",     L"pixels",    L"percent", L"inch",
                                               L"mm",          L"cm",        L"pica",    L"point",
                                               L"pixels/inch", L"pixels/cm", L"percent"};
    static const wchar_t* const shortNames[] = {L"%",    L"pixels", L"%",   L"inch", L"mm", L"cm",
                                                L"pica", L"point",  L"dpi", L"dpcm", L"%"};
    // Has to come before the indexing; kNone and negative codes end here with an empty name.
    if (!IsValid(unit)) return wxString();
    if (shortForm) return wxString(shortNames[unit]);
    return wxString(Translate(longNames[unit]));
}

// The suffix brings its own leading blank where one belongs, so a caller appends it directly to
// the number.
wxString GetSuffix(int unit)
{
    switch (unit)
    {
    case kPixelPercent:
    case kPrintPercent:
    case kResolutionPercent:
        return wxString(L"%");
    case kPixels:
        return wxString(L" px");
    case kInch:
        return wxString(L"\u2033");
    case kMillimetre:
        return wxString(L" ") + Translate(L"mm");
    case kCentimetre:
        return wxString(L" ") + Translate(L"cm");
    case kPica:
        return wxString(L" ") + Translate(L"pica");
    case kPoint:
        return wxString(L" ") + Translate(L"point");
    case kPixelsPerInch:
        return wxString(L" ") + Translate(L"dpi");
    case kPixelsPerCentimetre:
        return wxString(L" ") + Translate(L"dpcm");
    default:
        return wxString(L" ");
    }
}

int GetCategory(int unit)
{
    if (unit == kPixelPercent || unit == kPixels) return kCategoryPixels;
    if (unit >= kPrintPercent && unit <= kPoint) return kCategoryPrint;
    if (unit >= kPixelsPerInch && unit <= kResolutionPercent) return kCategoryResolution;
    return kCategoryNone;
}

bool IsInCategory(int unit, int category)
{
    // GetCategory never answers "all sizes", so this category needs its own test on the code
    // order: pixel and print units all lie below kPixelsPerInch.
    if (category == kCategoryAllSizes) return unit < kPixelsPerInch;
    return GetCategory(unit) == category;
}

int GetDefault(int category)
{
    switch (category)
    {
    case kCategoryPixels:
        return kPixels;
    case kCategoryPrint:
        return kInch;
    case kCategoryResolution:
        return kPixelsPerInch;
    case kCategoryAllSizes:
        return kPrintPercent;
    default:
        return kPixels;
    }
}

bool IsValidCategory(int category)
{
    return category >= kCategoryPixels && category <= kCategoryAllSizes;
}

bool IsValid(int unit)
{
    return unit >= kPixelPercent && unit <= kResolutionPercent;
}

bool IsPercent(int unit)
{
    return unit == kPixelPercent || unit == kPrintPercent || unit == kResolutionPercent;
}

// kNone counts as absolute here; combine with IsValid where that matters.
bool IsAbsolute(int unit)
{
    return !IsPercent(unit);
}

bool IsResolution(int unit)
{
    return unit >= kPixelsPerInch && unit <= kResolutionPercent;
}

int GetSizeCategory()
{
    // Loaded once, so the comparison and the result use the same value even if another thread
    // stores in between.
    const int c = s_sizeCategory.load();
    return c == kCategoryNone ? kCategoryAllSizes : c;
}

void SetSizeCategory(int category)
{
    s_sizeCategory.store(category);
}

// Each category owns a pair of indexes, width first: centimetres on the vertical axis give 2 + 1 =
// 3. The even start of each pair is what IsWidthValue relies on.
int GetSizeValueIndex(int unit, bool horizontal)
{
    const int axis = horizontal ? 0 : 1;
    switch (GetCategory(unit))
    {
    case kCategoryPixels:
        return axis;
    case kCategoryPrint:
        return 2 + axis;
    case kCategoryResolution:
        return 4 + axis;
    default:
        return kNoSizeValue;
    }
}

int GetSizeValueGroup(int index)
{
    if (index == 2 || index == 3) return 1;
    if (index == 4 || index == 5) return 2;
    // Also the answer for kNoSizeValue, so group 0 alone does not prove a pixel size.
    return 0;
}

bool IsWidthValue(int index)
{
    return index % 2 == 0;
}

// Holds for indexes 0 to 5: 4 gives 5, 3 gives 2.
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
    case kInch:
        return length;
    case kMillimetre:
        return length / 25.4;
    case kCentimetre:
        return length / 2.54;
    case kPica:
        return length / 6.0;
    case kPoint:
        return length / 72.0;
    default:
        // Pixels and percentages have no length without a resolution or a reference, so they count
        // as zero.
        return 0.0;
    }
}

double PixelsToLength(int unit, double pixels, double resolution)
{
    // Pixels over resolution gives inches: 150 / 300 = 0.5, times 25.4 is 12.7 mm. The resolution
    // must not be zero.
    return pixels / resolution * InchFactor(unit);
}

double ConvertLength(int from, int to, double length)
{
    return LengthToInches(from, length) * InchFactor(to);
}

double ConvertResolution(int from, int to, double value)
{
    if (!IsResolution(from)) from = kPixelsPerInch;
    if (from == to) return value;
    // After the equality check only the source picks the direction: 300 per inch becomes 118.11
    // for any other target.
    return from == kPixelsPerInch ? value / 2.54 : value * 2.54;
}

double ToPercent(double reference, double value)
{
    // The reference must not be zero. FromPercent is the inverse: 100 of 400 is 25, and 25 percent
    // of 400 is 100 again.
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
    // Compared while still a double: for a very tall, narrow pair the height can exceed the int
    // range, and only a value within the box reaches the cast.
    if (h <= maxHeight)
    {
        width = maxWidth;
        height = int(h);
        return;
    }
    // The width needs the old height, so the height is overwritten last.
    width = int(std::floor(double(int64_t(width) * maxHeight) / height + 0.5));
    height = maxHeight;
}

void FitSize(double& width, double& height, double maxWidth, double maxHeight, bool shrinkOnly)
{
    if (shrinkOnly && maxWidth >= width && maxHeight >= height) return;
    // Written as negated comparisons so that NaN, for which every comparison is false, returns
    // here too.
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
