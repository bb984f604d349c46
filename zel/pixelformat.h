// Pixel layout descriptor. A format is either one of the standard types 0-28, described by
// the type table, or a custom format (type 29) described by a Little CMS pixel-type word.
// Six standard types also carry the word of their layout so that the row converter can hand
// them to the colour library directly; those six are treated as word formats throughout.
#pragma once

#include <cstdint>

#include "zel/zelstring.h"

enum ColourModel
{
    ColourModelNone = 0,
    ColourModelPaletted = 1,
    ColourModelGray = 2,
    ColourModelGrayAlpha = 3,
    ColourModelRgb = 4,
    ColourModelBgr = 5,
    ColourModelRgbAlpha = 6,
    ColourModelCmyk = 7,
    ColourModelLab = 8,
};

struct PixelFormatTypeInfo
{
    int32_t bitsPerPixel;
    int32_t bitsPerChannel;
    int32_t channels;
    int32_t colourChannels;
    int32_t alpha;
    int32_t model;
    const char* longName;
    const char* shortName;
};

// The standard types by their stored code. Names read the channels from the most significant
// end of the packed pixel, so kPixelRgb24 holds blue in its first byte and kPixelBgr24 red.
// Codes 0, 1 and 6 describe no pixels and are never valid.
enum PixelType : int
{
    kPixelNone = 0,
    kPixelReserved1 = 1,
    kPixelPaletted1 = 2,
    kPixelPaletted2 = 3,
    kPixelPaletted4 = 4,
    kPixelPaletted8 = 5,
    kPixelReserved6 = 6,
    kPixelGray1 = 7,
    kPixelGray2 = 8,
    kPixelGray4 = 9,
    kPixelGray8 = 10,
    kPixelGray16 = 11,
    kPixelGrayAlpha8 = 12,
    kPixelGrayAlpha16 = 13,
    kPixelRgb444 = 14,
    kPixelArgb4444 = 15,
    kPixelRgb555 = 16,
    kPixelArgb1555 = 17,
    kPixelRgb565 = 18,
    kPixelBgr24 = 19,
    kPixelRgb24 = 20,
    kPixelRgb32 = 21,
    kPixelArgb32 = 22,
    kPixelCmyk32 = 23,
    kPixelBgr48 = 24,
    kPixelRgb48 = 25,
    kPixelRgb64 = 26,
    kPixelArgb64 = 27,
    kPixelCmyk64 = 28,
};

constexpr int kPixelFormatTypeCount = 29;
constexpr int kPixelFormatCustomType = 29;

extern const PixelFormatTypeInfo PixelFormatTypes[kPixelFormatTypeCount];
// Little CMS word of each type, 0 for the types the table alone describes.
extern const uint32_t PixelTypeCmsFormats[kPixelFormatTypeCount + 1];

// Field access of a Little CMS pixel-type word.
inline uint32_t CmsWordBytes(uint32_t w)
{
    return w & 7;
}
inline uint32_t CmsWordChannels(uint32_t w)
{
    return (w >> 3) & 15;
}
inline uint32_t CmsWordExtra(uint32_t w)
{
    return (w >> 7) & 7;
}
inline bool CmsWordDoSwap(uint32_t w)
{
    return ((w >> 10) & 1) != 0;
}
inline bool CmsWordEndian16(uint32_t w)
{
    return ((w >> 11) & 1) != 0;
}
inline bool CmsWordFlavor(uint32_t w)
{
    return ((w >> 13) & 1) != 0;
}
inline bool CmsWordSwapFirst(uint32_t w)
{
    return ((w >> 14) & 1) != 0;
}
inline uint32_t CmsWordColourSpace(uint32_t w)
{
    return (w >> 16) & 31;
}
inline bool CmsWordFloat(uint32_t w)
{
    return ((w >> 22) & 1) != 0;
}

struct PixelFormat
{
    int32_t usesTypeTable = 1;
    uint32_t cmsFormat = 0;
    int32_t type = 0;

    constexpr PixelFormat() = default;
    constexpr PixelFormat(int32_t table, uint32_t word, int32_t t)
        : usesTypeTable(table), cmsFormat(word), type(t)
    {
    }
    // 0-28: a standard type; 30 and above: a custom format with that word. 29 and negative
    // values give the empty format.
    PixelFormat(int value);

    static PixelFormat FromCmsFormat(uint32_t word);
    static PixelFormat FromBitsPerPixel(int bitsPerPixel, bool alpha);
    PixelFormat WithBitsPerChannel(int bits) const;

    bool IsWordFormat() const { return usesTypeTable == 0; }
    bool IsCustom() const { return type == kPixelFormatCustomType; }

    int GetTypeCode() const;
    int GetBitsPerPixel() const;
    int GetBytesPerPixel() const;
    int GetChannelCount() const;
    int GetColourChannelCount() const;
    int GetBitsPerChannel() const;
    bool IsPaletted() const;
    bool HasAlpha() const;
    bool IsValid() const;
    ColourModel GetColourModel(bool countAlpha = true) const;
    String GetDescription(bool detailed = false) const;

    bool operator==(const PixelFormat& other) const;
    bool operator!=(const PixelFormat& other) const { return !(*this == other); }
    bool operator==(int otherType) const { return !IsCustom() && type == otherType; }
    bool operator!=(int otherType) const { return !(*this == otherType); }

    bool EqualsIgnoringAlpha(const PixelFormat& other) const;
    int GetModelFit(ColourModel m) const;
    int GetCompatibility(const PixelFormat& other) const;

private:
    const PixelFormatTypeInfo& Info() const;
};

// 8-bit and 16-bit CMYK as the JPEG and TIFF codecs hand them over.
extern const PixelFormat PixelFormatCmyk8;
extern const PixelFormat PixelFormatCmyk16;

static_assert(sizeof(PixelFormat) == 12, "PixelFormat is passed around as a 12-byte value");
