// Unit codes, their categories, names and conversions. Every size, print size and resolution in
// the system carries one of these codes:
//   0 percent of the pixel size, 1 pixels, 2 percent of the print size, 3 inch, 4 mm, 5 cm,
//   6 pica, 7 point, 8 pixels per inch, 9 pixels per cm, 10 percent of the resolution, 11 none.
// Categories: 0 pixel size, 1 print length, 2 resolution, 3 every size unit (0-7, only used to
// select units), 4 none. Size-value indexes: 0 width, 1 height, 2 print width, 3 print height,
// 4 and 5 resolution, 6 no value.
#pragma once

#include <wx/string.h>

namespace Units
{

// The stored unit codes; settings files and command lines carry these numbers.
enum Unit : int
{
    kPixelPercent = 0,
    kPixels = 1,
    kPrintPercent = 2,
    kInch = 3,
    kMillimetre = 4,
    kCentimetre = 5,
    kPica = 6,
    kPoint = 7,
    kPixelsPerInch = 8,
    kPixelsPerCentimetre = 9,
    kResolutionPercent = 10,
    kNone = 11,
};

enum Category : int
{
    kCategoryPixels = 0,
    kCategoryPrint = 1,
    kCategoryResolution = 2,
    kCategoryAllSizes = 3,
    kCategoryNone = 4,
};

constexpr int kNoSizeValue = 6;

// Long names are translated, short names never.
wxString GetName(int unit, bool shortForm);
// Text written right after a value: " px", the inch sign, " mm", ..., "%".
wxString GetSuffix(int unit);

// 0, 1, 2 or 4; never 3.
int GetCategory(int unit);
bool IsInCategory(int unit, int category);
int GetDefault(int category);
bool IsValidCategory(int category);

inline int Pixels()
{
    return kPixels;
}
inline int Inch()
{
    return kInch;
}
inline int PixelsPerInch()
{
    return kPixelsPerInch;
}

bool IsValid(int unit);
bool IsAbsolute(int unit);
bool IsPercent(int unit);
bool IsResolution(int unit);

// The unit category the size controls offer.
int GetSizeCategory();
void SetSizeCategory(int category);

int GetSizeValueIndex(int unit, bool horizontal);
int GetSizeValueGroup(int index);
bool IsWidthValue(int index);
int GetOtherAxisValue(int index);
int GetCounterpartSizeValue(int index);

double LengthToInches(int unit, double length);
// The resolution is in pixels per inch; a unit that is no length gives inches.
double PixelsToLength(int unit, double pixels, double resolution);
double ConvertLength(int from, int to, double length);
double ConvertResolution(int from, int to, double value);
double ToPercent(double reference, double value);
double FromPercent(double reference, double percent);

// Scales the pair in place to the largest size inside the box with the same aspect ratio.
// With shrinkOnly a pair that already fits stays as it is.
void FitSize(int& width, int& height, int maxWidth, int maxHeight, bool shrinkOnly);
void FitSize(double& width, double& height, double maxWidth, double maxHeight, bool shrinkOnly);

} // namespace Units
