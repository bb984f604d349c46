// The raster description of an image: size, pixel format, resolution and palette.
#pragma once

#include <cstdint>

#include "formats/imagepalette.h"
#include "libs/units/units.h"
#include "zel/pixelformat.h"

namespace tc
{

// The plain values of an image description, copied as they are. A new value added here is
// copied by BasicImageInfo without anyone having to remember it.
struct BasicImageValues
{
    int32_t width = 0;
    int32_t height = 0;
    PixelFormat pixelFormat;
    double xResolution = 0;
    int32_t xUnit = Units::kPixelsPerInch;
    double yResolution = 0;
    int32_t yUnit = Units::kPixelsPerInch;
};

class BasicImageInfo : public BasicImageValues
{
public:
    // Present exactly when the pixel format is paletted. Owned, so it is not one of the plain
    // values: a copy gets a palette of its own.
    ImagePalette* palette = nullptr;

    BasicImageInfo();
    BasicImageInfo(const BasicImageInfo& other);
    BasicImageInfo& operator=(const BasicImageInfo& other);
    virtual ~BasicImageInfo();

    void Assign(const BasicImageInfo& other);
    void Set(int w, int h, const PixelFormat& format, double xres, double yres);
    // Drops the palette; a paletted format gets a new one of 2^bits entries, contents unset.
    void SetPixelFormat(const PixelFormat& format);
    void SetSizeAndFormat(int w, int h, const PixelFormat& format);

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    const PixelFormat& GetPixelFormat() const { return pixelFormat; }
    int GetBitsPerPixel() const;
    // (width * bits per pixel + 7) / 8, in 64 bits so that huge headers cannot wrap.
    uint64_t GetRowBytes() const;
    ImagePalette* GetPalette() const { return palette; }

    // Unit 11 keeps the stored unit.
    void SetXResolution(int unit, double value);
    void SetYResolution(int unit, double value);
    // The value converted to the requested unit (11: the stored one).
    double GetXResolution(int unit = Units::kNone) const;
    double GetYResolution(int unit = Units::kNone) const;
    int GetXResolutionRounded(int unit = Units::kNone) const;
    int GetYResolutionRounded(int unit = Units::kNone) const;
    int GetXResolutionUnit() const { return xUnit; }
    int GetYResolutionUnit() const { return yUnit; }
    double GetXDpi() const { return GetXResolution(8); }
    double GetYDpi() const { return GetYResolution(8); }
};

} // namespace tc
