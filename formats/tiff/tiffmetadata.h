// Metadata inside a TIFF result: basic IFD0 tags, IPTC (tag 33723) and XMP (tag 700) through
// the library's fields, and the Exif, GPS and thumbnail directories appended as ready-made
// blocks linked from IFD0. Nothing is reported and nothing makes the save fail.
#pragma once

#include <cstddef>
#include <cstdint>

#include <tiffio.h>

namespace Exiv2
{
class ExifData;
class IptcData;
class XmpData;
} // namespace Exiv2

// Sets the tags and writes the directory once as a checkpoint. A thumbnail directory is
// linked as the next directory through *nextDirectory (its file offset), which the caller's
// final directory write must use; null leaves thumbnails out.
void EmbedTiffMetadata(TIFF* tif, const Exiv2::ExifData& exif, const Exiv2::IptcData& iptc,
                       const Exiv2::XmpData& xmp, uint32_t* nextDirectory = nullptr);

// In a directory about to be written (count, entries, next offset), gives a tag 33723 stored
// as bytes the LONG type its readers expect, with the count in 32-bit values.
void RetypeIptcEntry(uint8_t* directory, size_t size, bool big);
