/*
 * Allocates, fills and frees the entries; copies are deep, and without a source the entries are
 * zeroed.
 */
#include "formats/imagepalette.h"

#include <cstring>

#include "zel/zelmem.h"

ImagePalette::ImagePalette(uint32_t n, uint32_t size, const uint8_t* copyFrom) : count(n), entrySize(size)
{
    // An empty palette still gets one byte, so null entries mean that the allocation failed.
    uint64_t bytes = uint64_t(n) * size;
    entries = static_cast<uint8_t*>(ZelMalloc(bytes ? bytes : 1));
    if (!entries)
    {
        count = 0;
        return;
    }
    if (copyFrom && bytes)
        std::memcpy(entries, copyFrom, bytes);
    else if (bytes)
        std::memset(entries, 0, bytes);
}

ImagePalette::ImagePalette(const ImagePalette& other)
    : ImagePalette(other.entries ? other.count : 0, other.entrySize, other.entries)
{
}

ImagePalette::~ImagePalette()
{
    ZelFree(entries);
}
