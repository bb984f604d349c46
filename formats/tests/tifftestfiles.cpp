/*
 * Makes small TIFF files through libtiff and takes finished ones apart without it, so that tests
 * can compare the codec with an independent reading of the bytes. MakeTiff goes through a
 * temporary file and returns its content, or nothing if a write failed. ReadDirectory is built on
 * Get16 and Get32, which return 0 outside the buffer, and it records where each value field lies
 * so that a test can alter it with Put16 or Put32.
 */
#include "tifftestfiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "testimages.h"
#include "testsupport/tempfolder.h"

namespace tifftest
{

Bytes MakeTiff(const TiffSpec& given)
{
    // Missing pixel bytes are zero.
    TiffSpec spec = given;
    // Only ever lengthens the given pixels. Rows are rounded up to whole bytes: 10 pixels of one
    // bit take (10 + 7) / 8 = 2 bytes, so 4 rows need 8, plus 64 spare bytes.
    spec.pixels.resize(std::max(spec.pixels.size(),
                                (size_t(spec.width) * spec.samples * spec.bits + 7) / 8 * spec.height + 64));
    const testsupport::TempFolder folder("ovtiff");
    const std::string path = folder / "made.tif";
    Bytes out;
    // The codec's handlers stay installed for the tests that follow.
    const TIFFErrorHandler oldError = TIFFSetErrorHandler(nullptr);
    // With no handlers libtiff stays silent, so odd files made on purpose do not add messages to a
    // test.
    const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(nullptr);
    // In libtiff's modes the second letter selects the byte order of the file, big or little,
    // whatever the machine uses.
    TIFF* tif = TIFFOpen(path.c_str(), spec.bigEndian ? "wb" : "wl");
    if (tif)
    {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, spec.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, spec.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, spec.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spec.samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spec.photometric);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, spec.sampleFormat);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, spec.compression);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, spec.planar);
        if (!spec.extraSamples.empty())
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(spec.extraSamples.size()),
                         spec.extraSamples.data());
        // Runs after the basic tags and before the tile or strip layout, so it can override the
        // former but not the latter.
        if (spec.tags) spec.tags(tif);
        bool ok = true;
        const size_t planes = spec.planar == PLANARCONFIG_SEPARATE ? spec.samples : 1;
        // With separate planes a row holds one sample per pixel, and the pixels are expected plane
        // after plane. Five RGB pixels of 8 bits are one row of 15 bytes, or three planes with
        // rows of 5.
        const size_t samplesPerRow = size_t(spec.width) * (planes > 1 ? 1 : spec.samples);
        const size_t rowBytes = (samplesPerRow * spec.bits + 7) / 8;
        if (spec.tile)
        {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, spec.tile);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, spec.tile);
            // Tiles are filled byte by byte, so a pixel must take a whole number of bytes, and its
            // samples lie together.
            const size_t pixelBytes = size_t(spec.samples) * spec.bits / 8;
            Bytes tile(size_t(spec.tile) * spec.tile * pixelBytes, 0);
            for (uint32_t ty = 0; ty < spec.height; ty += spec.tile)
                for (uint32_t tx = 0; tx < spec.width; tx += spec.tile)
                {
                    // The buffer is reused. At the right and bottom edges only part of it is
                    // filled, as with 20 pixels in tiles of 16, where the second tile gets 4
                    // columns; the rest must be zero and not left over from the previous tile.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t y = 0; y < spec.tile && ty + y < spec.height; ++y)
                        for (uint32_t x = 0; x < spec.tile && tx + x < spec.width; ++x)
                            for (size_t b = 0; b < pixelBytes; ++b)
                                tile[(size_t(y) * spec.tile + x) * pixelBytes + b] =
                                    spec.pixels[((size_t(ty + y) * spec.width) + tx + x) * pixelBytes + b];
                    ok = ok && TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) >= 0;
                }
        }
        else
        {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(2));
            for (size_t p = 0; p < planes; ++p)
                for (uint32_t y = 0; y < spec.height; ++y)
                {
                    // A copy, because libtiff may swap the bytes of the caller's buffer in place
                    // when the file's byte order differs from the machine's.
                    Bytes row(spec.pixels.begin() + long((p * spec.height + y) * rowBytes),
                              spec.pixels.begin() + long((p * spec.height + y + 1) * rowBytes));
                    ok = ok && TIFFWriteScanline(tif, row.data(), y, uint16_t(p)) >= 0;
                }
        }
        // Closing writes the directory, so the file can be read only after this.
        TIFFClose(tif);
        if (ok)
        {
            std::ifstream in(path, std::ios::binary);
            out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    TIFFSetErrorHandler(oldError);
    TIFFSetWarningHandler(oldWarning);
    return out;
}

// Returns 0 when the four bytes are not all inside the buffer. The casts come before the shifts,
// since a byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t Get32(const Bytes& b, size_t at, bool big)
{
    if (at + 4 > b.size()) return 0;
    return big ? uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]
               : uint32_t(b[at + 3]) << 24 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 1]) << 8 | b[at];
}

uint16_t Get16(const Bytes& b, size_t at, bool big)
{
    if (at + 2 > b.size()) return 0;
    return big ? uint16_t(b[at] << 8 | b[at + 1]) : uint16_t(b[at + 1] << 8 | b[at]);
}

void Put32(Bytes& b, size_t at, uint32_t v, bool big)
{
    PutField(b, at, v, 4, big);
}

void Put16(Bytes& b, size_t at, uint16_t v, bool big)
{
    // A write that would pass the end is ignored; the buffer never grows.
    if (at + 2 > b.size()) return;
    b[at] = uint8_t(big ? v >> 8 : v);
    b[at + 1] = uint8_t(big ? v : v >> 8);
}

// Returns the first entry if a tag occurs twice, and null if it is absent. The pointer leads into
// entries, so the Directory has to outlive it.
const Entry* Directory::Find(uint16_t tag) const
{
    for (const Entry& e : entries)
        if (e.tag == tag) return &e;
    return nullptr;
}

Directory ReadDirectory(const Bytes& file, uint32_t offset)
{
    Directory d;
    if (file.size() < 8) return d;
    d.big = file[0] == 'M';
    // An offset of 0 means the first directory, whose position is stored in bytes 4 to 7 of the
    // header.
    d.offset = offset ? offset : Get32(file, 4, d.big);
    const uint16_t count = Get16(file, d.offset, d.big);
    // The count, all entries and the link must lie inside the file, or no entry is read at all.
    // Two entries at offset 8 need 8 + 2 + 24 + 4 = 38 bytes.
    if (size_t(d.offset) + 2 + size_t(count) * 12 + 4 > file.size()) return d;
    for (uint16_t i = 0; i < count; ++i)
    {
        const size_t at = size_t(d.offset) + 2 + size_t(i) * 12;
        Entry e;
        e.tag = Get16(file, at, d.big);
        e.type = Get16(file, at + 2, d.big);
        e.count = Get32(file, at + 4, d.big);
        // The field is read as a 32-bit number whatever the type. It is an offset for values over
        // 4 bytes; a shorter value stands at the start of the field, which is the upper half for a
        // SHORT in a big-endian file.
        e.value = Get32(file, at + 8, d.big);
        e.fieldOffset = at + 8;
        d.entries.push_back(e);
    }
    d.next = Get32(file, size_t(d.offset) + 2 + size_t(count) * 12, d.big);
    return d;
}

// Builds one 8BIM resource with an empty name, the two zero bytes after the id. The numbers are
// big-endian whatever the byte order of the TIFF around them.
Bytes PsResource(uint16_t id, const Bytes& data)
{
    const uint32_t n = uint32_t(data.size());
    Bytes r = {'8',
               'B',
               'I',
               'M',
               uint8_t(id >> 8),
               uint8_t(id),
               0,
               0,
               uint8_t(n >> 24),
               uint8_t(n >> 16),
               uint8_t(n >> 8),
               uint8_t(n)};
    for (uint8_t b : data)
        r.push_back(b);
    // The data is padded to an even length, but the stored length leaves the pad out: 5 bytes give
    // a length of 5 and a block of 12 + 5 + 1 = 18 bytes.
    if (n & 1) r.push_back(0);
    return r;
}

} // namespace tifftest
