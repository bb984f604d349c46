/*
 * Offers four pixel formats from a static table, whose length must match GetFormatCount.
 */
#include "formats/zelimagecodec.h"

const PixelFormat* ZelImageEncoder::GetFormats()
{
    static const PixelFormat formats[4] = {PixelFormat(kPixelBgr24), PixelFormat(kPixelRgb24),
                                           PixelFormat(kPixelRgb32), PixelFormat(kPixelArgb32)};
    return formats;
}
