/*
 * Keeps an image's size, format, resolution and owned palette in step. The format setters all end
 * in SetPixelFormat, which replaces the palette together with the format, and both ways of copying
 * end in Assign, which gives the target a palette of its own. Resolutions are stored as a value
 * with its unit and converted only when read.
 */
#include "formats/basicimageinfo.h"

#include "libs/units/units.h"

namespace tc
{

BasicImageInfo::BasicImageInfo() = default;

BasicImageInfo::BasicImageInfo(const BasicImageInfo& other)
{
    Assign(other);
}

BasicImageInfo& BasicImageInfo::operator=(const BasicImageInfo& other)
{
    if (this != &other) Assign(other);
    return *this;
}

BasicImageInfo::~BasicImageInfo()
{
    delete palette;
}

void BasicImageInfo::Assign(const BasicImageInfo& other)
{
    if (this == &other) return;
    // Copies the plain values alone; palette still points at this object's old one, which is then
    // deleted.
    static_cast<BasicImageValues&>(*this) = other;
    delete palette;
    palette = nullptr;
    // Only a paletted format takes the palette along, so a copy never carries one its format
    // does not use.
    if (other.pixelFormat.IsValid() && other.pixelFormat.IsPaletted() && other.palette)
        palette = new ImagePalette(*other.palette);
}

void BasicImageInfo::Set(int w, int h, const PixelFormat& format, double xres, double yres)
{
    width = w;
    height = h;
    SetPixelFormat(format);
    SetXResolution(Units::kPixelsPerInch, xres);
    SetYResolution(Units::kPixelsPerInch, yres);
}

void BasicImageInfo::SetPixelFormat(const PixelFormat& format)
{
    pixelFormat = format;
    // A pointer taken earlier from GetPalette() dangles from here on, even when the format stays
    // the same.
    delete palette;
    palette = nullptr;
    if (format.IsPaletted()) palette = new ImagePalette(1u << format.GetBitsPerPixel(), 4);
}

void BasicImageInfo::SetSizeAndFormat(int w, int h, const PixelFormat& format)
{
    width = w;
    height = h;
    SetPixelFormat(format);
}

int BasicImageInfo::GetBitsPerPixel() const
{
    return pixelFormat.GetBitsPerPixel();
}

uint64_t BasicImageInfo::GetRowBytes() const
{
    if (width <= 0) return 0;
    // A 1-bit row of 10 pixels gives (10 + 7) / 8 = 2 bytes.
    return (uint64_t(width) * uint64_t(GetBitsPerPixel()) + 7) / 8;
}

void BasicImageInfo::SetXResolution(int unit, double value)
{
    xResolution = value;
    if (unit != Units::kNone) xUnit = unit;
}

void BasicImageInfo::SetYResolution(int unit, double value)
{
    yResolution = value;
    if (unit != Units::kNone) yUnit = unit;
}

double BasicImageInfo::GetXResolution(int unit) const
{
    if (unit == Units::kNone) return xResolution;
    return Units::ConvertResolution(xUnit, unit, xResolution);
}

double BasicImageInfo::GetYResolution(int unit) const
{
    if (unit == Units::kNone) return yResolution;
    return Units::ConvertResolution(yUnit, unit, yResolution);
}

int BasicImageInfo::GetXResolutionRounded(int unit) const
{
    // Adding a half before truncating rounds values from 0 up to the nearest: 71.6 becomes 72.
    return static_cast<int>(GetXResolution(unit) + 0.5);
}

int BasicImageInfo::GetYResolutionRounded(int unit) const
{
    return static_cast<int>(GetYResolution(unit) + 0.5);
}

} // namespace tc
