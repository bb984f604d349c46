// TIFF files for the codec tests, written by libtiff itself so that the decoder meets files it
// did not write, and small readers of a written file's first directory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <tiffio.h>

namespace tifftest
{

using Bytes = std::vector<uint8_t>;

struct TiffSpec
{
    uint32_t width = 4;
    uint32_t height = 3;
    uint16_t bits = 8;
    uint16_t samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    std::vector<uint16_t> extraSamples;
    uint32_t tile = 0; // tile side when tiled (a multiple of 16)
    bool bigEndian = false;
    // Raw file bytes of the whole image, rows top first (contiguous samples); for separate
    // planes plane after plane.
    Bytes pixels;
    // Further tags set before the pixels are written.
    std::function<void(TIFF*)> tags;
};

// The file's bytes; empty when libtiff refused the spec.
Bytes MakeTiff(const TiffSpec& spec);

// One entry of the first directory as stored.
struct Entry
{
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;     // the value or offset field, in the file's order
    size_t fieldOffset = 0; // file offset of the value or offset field
};

struct Directory
{
    bool big = false;
    uint32_t offset = 0;
    uint32_t next = 0;
    std::vector<Entry> entries;
    const Entry* Find(uint16_t tag) const;
};

// The directory at an offset (0: the first directory); entries empty when unreadable.
Directory ReadDirectory(const Bytes& file, uint32_t offset = 0);
uint32_t Get32(const Bytes& b, size_t at, bool big);
uint16_t Get16(const Bytes& b, size_t at, bool big);
void Put32(Bytes& b, size_t at, uint32_t v, bool big);
void Put16(Bytes& b, size_t at, uint16_t v, bool big);

// A Photoshop resource: signature, id, empty name, length and padded data.
Bytes PsResource(uint16_t id, const Bytes& data);

} // namespace tifftest
