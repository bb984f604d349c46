/*
 * Works in double, so large dimensions do not wrap at 32 bits; the cast truncates.
 */
#include "libs/apputil/imagebytesize.h"

#include "zel/pixelformat.h"

int64_t ImageByteSize(uint32_t width, uint32_t height, const PixelFormat& format)
{
    return static_cast<int64_t>(double(height) * double(width) * double(format.GetBitsPerPixel()) * 0.125 +
                                0.5);
}
