/*
 * Turns a host image mode, depth and channel count into a PixelFormat. HostPixelFormatFor scans a
 * fixed table for the row with both the mode and the depth, and takes one of that row's two
 * formats when the channel count allows it. Otherwise it packs a format word from the mode's
 * colour space and the channels left over after the colours.
 */
#include "host/suites/hostpixelformats.h"

#include "host/sdk/hostsdk.h"

namespace
{
struct FormatRow
{
    int16_t mode;
    int32_t depth;
    PixelFormat primary;
    PixelFormat alternate;
};

PixelFormat T(int type)
{
    return PixelFormat(type);
}
PixelFormat W(uint32_t word)
{
    return PixelFormat::FromCmsFormat(word);
}

// Each pair of mode and depth stands in one row, so when a matching row yields nothing the scan
// finds no second one.
const FormatRow* Table(size_t* count)
{
    static const FormatRow rows[] = {
        {kHostModeGray, 8, T(10), W(0x30089)},
        {kHostModeGray, 16, T(11), T(13)},
        {kHostModeGray16, 16, T(11), W(0x3008A)},
        {kHostModeGray32, 32, T(11), T(13)},
        {kHostModeRGB, 8, T(19), W(0x40099)},
        {kHostModeRGB, 16, T(24), W(0x4009A)},
        {kHostModeRGB48, 16, T(24), W(0x4009A)},
        {kHostModeRGB96, 32, T(24), T(27)},
        {kHostModeLab, 8, W(0xA0019), W(0xA4099)},
        {kHostModeLab, 16, W(0xA001A), W(0xA009A)},
        {kHostModeLab48, 16, W(0xA001A), W(0xA009A)},
        {kHostModeCMYK, 8, T(23), W(0x600A1)},
        {kHostModeCMYK, 16, T(28), T(28)},
        {kHostModeCMYK64, 16, T(28), W(0x600A2)},
    };
    *count = sizeof(rows) / sizeof(rows[0]);
    return rows;
}

bool ColourSpaceOfMode(int mode, uint32_t* space, int* colours)
{
    switch (mode)
    {
    case kHostModeGray:
    case kHostModeGray16:
    case kHostModeGray32:
        *space = 3, *colours = 1;
        return true;
    case kHostModeRGB:
    case kHostModeRGB48:
    case kHostModeRGB96:
        *space = 4, *colours = 3;
        return true;
    case kHostModeCMYK:
    case kHostModeCMYK64:
        *space = 6, *colours = 4;
        return true;
    case kHostModeLab:
    case kHostModeLab48:
        *space = 10, *colours = 3;
        return true;
    default:
        return false;
    }
}
} // namespace

PixelFormat HostPixelFormatFor(int mode, int32_t depth, int count, bool anyAlternate)
{
    size_t n = 0;
    const FormatRow* rows = Table(&n);
    for (size_t i = 0; i < n; ++i)
    {
        const FormatRow& row = rows[i];
        if (row.mode != mode || row.depth != depth) continue;
        if (count == -1 || count == row.primary.GetChannelCount()) return row.primary;
        if (anyAlternate) return row.alternate;
        if (count == row.alternate.GetChannelCount()) return row.alternate;
        // Depth 32 is packed with 2-byte samples, just as depth 16 is.
        const int bits = depth == 32 ? 16 : depth;
        if (bits != 8 && bits != 16) continue;
        uint32_t space = 0;
        int colours = 0;
        if (!ColourSpaceOfMode(mode, &space, &colours)) continue;
        const int extra = count - colours;
        // The extra count must fit three bits of the word, hence the limit of 7; a count below the
        // mode's colours also ends in the default format.
        if (extra < 0 || extra > 7) continue;
        // 8-bit RGB with 5 channels has 2 extra, so the word is 4 << 16 | 2 << 7 | 3 << 3 | 1 =
        // 0x40119. With 1 extra the same sum gives 0x40099, the alternate that row already holds.
        return W(space << 16 | uint32_t(extra) << 7 | uint32_t(colours) << 3 | uint32_t(bits / 8));
    }
    return PixelFormat();
}
