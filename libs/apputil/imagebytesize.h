// The memory size of an image, for the memory figures shown to the user.
#pragma once

#include <cstdint>

struct PixelFormat;

// Bytes of a width x height image in the pixel format, rounded to the nearest byte.
int64_t ImageByteSize(uint32_t width, uint32_t height, const PixelFormat& format);
