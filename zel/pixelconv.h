// Single-pixel conversions between pixel formats and the ARGB values the drawing code works in.
// A raw value is a pixel's bytes read as a little-endian integer.
#pragma once

#include <cstdint>

#include "zel/pixelformat.h"

// 0xAARRGGBB, blue in the low byte: the memory layout of type 22.
typedef uint32_t Argb32;
// 16-bit channels, alpha in bits 48-63, red 32-47, green 16-31, blue 0-15: the layout of type 27.
typedef uint64_t Argb64;

Argb32 PixelToArgb32(uint32_t raw, const PixelFormat& format);
uint32_t Argb32ToPixel(Argb32 colour, const PixelFormat& format);
uint32_t Argb32ToCmyk32(Argb32 colour);
uint64_t ConvertPixel(uint64_t raw, const PixelFormat& from, const PixelFormat& to);

Argb32 LerpArgb32(Argb32 a, Argb32 b, uint32_t w);
Argb64 LerpArgb64(Argb64 a, Argb64 b, uint32_t w);

// HSV as 64 bits: alpha 48-63, hue 32-47 (65536 is a full turn), saturation 16-31, value 0-15.
uint64_t Argb64ToHsv64(Argb64 colour);
Argb64 Hsv64ToArgb64(uint64_t hsv);
