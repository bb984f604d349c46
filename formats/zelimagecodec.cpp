#include "formats/zelimagecodec.h"

const PixelFormat* ZelImageEncoder::GetFormats()
{
    static const PixelFormat formats[4] = {PixelFormat(19), PixelFormat(20), PixelFormat(21),
                                           PixelFormat(22)};
    return formats;
}
