// The palette of a paletted image or row. An entry is blue, green, red and a fourth byte,
// the byte order of an Argb32 value; the decoders store 0 in the fourth byte.
#pragma once

#include <cstdint>

#include "zel/pixelconv.h"

class ImagePalette
{
public:
    uint32_t count = 0;
    uint32_t entrySize = 4;
    uint8_t* entries = nullptr;

    // The storage is always allocated; without entries to copy its contents are unset.
    ImagePalette(uint32_t count, uint32_t entrySize, const uint8_t* copyFrom = nullptr);
    ImagePalette(const ImagePalette& other);
    ImagePalette& operator=(const ImagePalette&) = delete;
    ~ImagePalette();

    uint32_t GetByteCount() const { return entries ? count * entrySize : 0; }
    uint8_t* GetEntry(uint32_t i) const { return entries + uint64_t(i) * entrySize; }
    // The entries as Argb32 values (4-byte entries, blue first in memory).
    const Argb32* AsArgb32() const { return reinterpret_cast<const Argb32*>(entries); }
};
