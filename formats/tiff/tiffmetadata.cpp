/*
 * Copies Exiv2 metadata into an open libtiff file in two stages. Basic tags, IPTC and XMP go
 * through TIFFSetField; Exif, GPS and thumbnail entries are gathered in TiffIfdWriter objects,
 * whose bytes are appended behind a checkpointed directory through the file's own seek and write
 * procs. The resulting offsets go into the pointer tags and *nextDirectory, so the caller must
 * still write the directory afterwards. RetypeIptcEntry works apart from this, on the raw bytes of
 * a directory about to be written.
 */
#include "formats/tiff/tiffmetadata.h"

#include <cstring>
#include <string>
#include <vector>

#include <exiv2/exif.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/tags.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include "formats/tiff/tiffbyteorder.h"
#include "formats/tiff/tiffifdwriter.h"

namespace
{

// Names a tag that may be copied into IFD0 and the way its value is handed to the library.
struct BasicTag
{
    uint16_t tag;
    enum Kind
    {
        kText,
        kInteger,
        kFloat,
        kFloats
    } kind;
    long floats; // the exact component count for kFloats
};

const BasicTag kBasicTags[] = {
    {270, BasicTag::kText, 0},   {271, BasicTag::kText, 0},    {272, BasicTag::kText, 0},
    {305, BasicTag::kText, 0},   {306, BasicTag::kText, 0},    {315, BasicTag::kText, 0},
    {33432, BasicTag::kText, 0}, {274, BasicTag::kInteger, 0}, {296, BasicTag::kInteger, 0},
    {282, BasicTag::kFloat, 0},  {283, BasicTag::kFloat, 0},   {318, BasicTag::kFloats, 2},
    {319, BasicTag::kFloats, 6}, {529, BasicTag::kFloats, 3},  {532, BasicTag::kFloats, 6},
};

// Null means the tag is not in the table, and the caller then leaves it out.
const BasicTag* FindBasicTag(uint16_t tag)
{
    for (const BasicTag& b : kBasicTags)
        if (b.tag == tag) return &b;
    return nullptr;
}

// Sets one basic tag; false when the library refuses it.
bool SetBasicTag(TIFF* tif, const BasicTag& b, const Exiv2::Exifdatum& d)
{
    // TIFFSetField is variadic and cannot convert its arguments, so each case must pass the very
    // type the library reads for that tag.
    switch (b.kind)
    {
    case BasicTag::kText:
    {
        const std::string text = d.toString();
        return TIFFSetField(tif, b.tag, text.c_str()) != 0;
    }
    case BasicTag::kInteger:
        return TIFFSetField(tif, b.tag, uint16_t(d.toLong(0))) != 0;
    case BasicTag::kFloat:
        return TIFFSetField(tif, b.tag, double(d.toFloat(0))) != 0;
    case BasicTag::kFloats:
    {
        // The library reads a fixed number of floats through the pointer, so the array must be
        // full; the caller has already compared the count.
        std::vector<float> values;
        for (long i = 0; i < b.floats; ++i)
            values.push_back(d.toFloat(i));
        return TIFFSetField(tif, b.tag, values.data()) != 0;
    }
    }
    return false;
}

void BasicTagsIptcAndXmp(TIFF* tif, const Exiv2::ExifData& exif, const Exiv2::IptcData& iptc,
                         const Exiv2::XmpData& xmp)
{
    for (const Exiv2::Exifdatum& d : exif)
    {
        if (d.groupName() != "Image") continue;
        const BasicTag* b = FindBasicTag(d.tag());
        if (!b) continue;
        // A value stored under another type than Exiv2's default for the tag is skipped, so the
        // conversions in SetBasicTag only meet the expected type.
        if (d.typeId() != Exiv2::ExifKey(d.tag(), "Image").defaultTypeId()) continue;
        if (b->kind == BasicTag::kFloats && d.count() != b->floats) continue;
        if (!SetBasicTag(tif, *b, d)) return; // a refused tag ends the basic tags, IPTC and XMP
    }
    if (!iptc.empty())
    {
        // The encoded block is zero-padded to whole 32-bit units, 5 bytes becoming 8, so that
        // RetypeIptcEntry can later divide its length by four.
        Exiv2::DataBuf encoded = Exiv2::IptcParser::encode(iptc);
        if (encoded.size_ > 0)
        {
            // libtiff stores the tag as bytes; the encoder's directory hook gives the entry
            // its customary LONG type (RetypeIptcEntry), so the bytes go out as they are.
            std::vector<uint8_t> padded(size_t(encoded.size_ + 3) / 4 * 4, 0);
            std::memcpy(padded.data(), encoded.pData_, size_t(encoded.size_));
            if (!TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, uint32_t(padded.size()), padded.data())) return;
        }
    }
    if (!xmp.empty())
    {
        std::string packet;
        if (Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::useCompactFormat, 0) == 0)
            TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(packet.size()), packet.data());
    }
}

// Pointer entries hold offsets from the source file. Copying the Photo one would also replace the
// entry that owns the Iop sub-directory and leave DirectoryBlocks with a dangling interop pointer.
bool IsPointerTag(const Exiv2::Exifdatum& d)
{
    const std::string group = d.groupName();
    const uint16_t tag = d.tag();
    return (group == "Image" && (tag == 0x8769 || tag == 0x8825)) || (group == "Photo" && tag == 0xA005);
}

// A maker note points into itself with offsets counted from where its maker's file put it;
// moved into another file its bytes survive but every one of those offsets lands on junk,
// and its decoded entries cannot be rebuilt without the maker's layout. Both stay behind.
bool IsMakerNote(const Exiv2::Exifdatum& d)
{
    const std::string group = d.groupName();
    return (group == "Photo" && d.tag() == 0x927C) || group == "MakerNote" ||
           Exiv2::ExifTags::isMakerGroup(group);
}

void AddDatum(TiffIfdWriter& ifd, const Exiv2::Exifdatum& d, Exiv2::ByteOrder order)
{
    const Exiv2::TypeId type = d.typeId();
    // Exiv2's ids in this range equal the TIFF type codes and can be written as they are; its
    // other types have no TIFF code.
    if (type < Exiv2::unsignedByte || type > Exiv2::tiffIfd) return;
    const long size = d.size();
    if (size <= 0) return;
    std::vector<uint8_t> value(size_t(size), 0);
    d.copy(value.data(), order);
    const long typeSize = Exiv2::TypeInfo::typeSize(type);
    // The count is in values, not bytes: 24 bytes of an 8-byte rational give 3.
    const uint32_t count = uint32_t(typeSize > 0 ? size / typeSize : size);
    ifd.Add(d.tag(), uint16_t(type), count, value.data(), value.size());
}

// Writes a serialized block at the position and advances it; false on a short write.
bool WriteBlock(TIFF* tif, const std::vector<uint8_t>& bytes, uint64_t* position)
{
    // Serialize returns nothing when an offset would not fit 32 bits, so an empty block counts as
    // a failure.
    if (bytes.empty()) return false;
    thandle_t client = TIFFClientdata(tif);
    if (TIFFGetSeekProc(tif)(client, *position, SEEK_SET) != *position) return false;
    const tmsize_t size = tmsize_t(bytes.size());
    if (TIFFGetWriteProc(tif)(client, const_cast<uint8_t*>(bytes.data()), size) != size) return false;
    *position += bytes.size();
    return true;
}

void DirectoryBlocks(TIFF* tif, const Exiv2::ExifData& exif, uint32_t* nextDirectory)
{
    const bool big = TIFFIsBigEndian(tif) != 0;
    const Exiv2::ByteOrder order = big ? Exiv2::bigEndian : Exiv2::littleEndian;
    TiffIfdWriter exifIfd(big), gpsIfd(big), thumbIfd(big);
    TiffIfdWriter* interop = nullptr;
    for (const Exiv2::Exifdatum& d : exif)
    {
        if (IsPointerTag(d) || IsMakerNote(d)) continue;
        const std::string group = d.groupName();
        if (group == "Photo")
            AddDatum(exifIfd, d, order);
        else if (group == "Iop")
        {
            // Made on the first Iop entry only, since a second call would replace the directory
            // and lose its entries. It also makes exifIfd non-empty, so Iop entries alone still
            // get written.
            if (!interop) interop = &exifIfd.AddSubDirectory(0xA005);
            AddDatum(*interop, d, order);
        }
        else if (group == "GPSInfo")
            AddDatum(gpsIfd, d, order);
        else if (group == "Thumbnail" && nextDirectory)
        {
            // The stored value is an offset into the source file; the image bytes themselves are
            // taken instead, and Serialize works out the new offset.
            if (d.tag() == 0x0201)
            {
                const Exiv2::DataBuf image = d.dataArea();
                if (image.size_ > 0) thumbIfd.AddOffsetData(0x0201, image.pData_, size_t(image.size_));
            }
            else
                AddDatum(thumbIfd, d, order);
        }
    }
    // Zero stands in for the offsets, which are not known until the blocks have been placed.
    if (!exifIfd.IsEmpty()) TIFFSetField(tif, TIFFTAG_EXIFIFD, uint64_t(0));
    if (!gpsIfd.IsEmpty()) TIFFSetField(tif, TIFFTAG_GPSIFD, uint64_t(0));
    if (!TIFFCheckpointDirectory(tif)) return;
    if (exifIfd.IsEmpty() && gpsIfd.IsEmpty() && thumbIfd.IsEmpty()) return;

    // Asked for after the checkpoint, which itself writes to the file and can move its end.
    const toff_t end = TIFFGetSeekProc(tif)(TIFFClientdata(tif), 0, SEEK_END);
    if (end == toff_t(-1)) return;
    uint64_t position = end;
    // One pad byte serves all the blocks, because Serialize gives even sizes: an end at 1001
    // becomes 1002, and later positions stay even.
    if (position & 1)
    {
        // Directories begin on a word boundary.
        const std::vector<uint8_t> pad(1, 0);
        if (!WriteBlock(tif, pad, &position)) return;
    }
    if (!exifIfd.IsEmpty())
    {
        // Keeps the block's start, as WriteBlock moves position on to where the next block goes.
        const uint64_t at = position;
        if (!WriteBlock(tif, exifIfd.Serialize(at), &position) ||
            !TIFFSetField(tif, TIFFTAG_EXIFIFD, uint64_t(at)))
            return;
    }
    if (!gpsIfd.IsEmpty())
    {
        const uint64_t at = position;
        if (!WriteBlock(tif, gpsIfd.Serialize(at), &position) ||
            !TIFFSetField(tif, TIFFTAG_GPSIFD, uint64_t(at)))
            return;
    }
    // Entries exist here only if nextDirectory is not null. The cast below loses nothing, since
    // Serialize refuses a block that reaches past 32 bits.
    if (!thumbIfd.IsEmpty())
    {
        const uint64_t at = position;
        if (!WriteBlock(tif, thumbIfd.Serialize(at), &position)) return;
        *nextDirectory = uint32_t(at);
    }
}

} // namespace

void EmbedTiffMetadata(TIFF* tif, const Exiv2::ExifData& exif, const Exiv2::IptcData& iptc,
                       const Exiv2::XmpData& xmp, uint32_t* nextDirectory)
{
    if (!tif) return;
    try
    {
        BasicTagsIptcAndXmp(tif, exif, iptc, xmp);
    }
    catch (...)
    {
    }
    // A separate try, so that an exception from the basic tags, IPTC or XMP does not cost the file
    // its Exif, GPS and thumbnail directories.
    try
    {
        DirectoryBlocks(tif, exif, nextDirectory);
    }
    catch (...)
    {
    }
}

void RetypeIptcEntry(uint8_t* directory, size_t size, bool big)
{
    if (size < 6) return;
    const size_t count = TiffGet16(directory, big);
    // Only an exact directory is touched: three entries must come to 2 + 36 + 4 = 42 bytes.
    if (2 + count * 12 + 4 != size) return;
    TiffIfdWriter order(big);
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* e = directory + 2 + 12 * i;
        // With n over 4 the entry holds an offset, not the value. Changing 8 bytes to 2 LONGs
        // keeps the total length, so that offset stays valid.
        const uint32_t n = TiffGet32(e + 4, big);
        if (TiffGet16(e, big) == TIFFTAG_RICHTIFFIPTC && TiffGet16(e + 2, big) == TIFF_UNDEFINED &&
            n % 4 == 0 && n > 4)
        {
            order.Put16(e + 2, TIFF_LONG);
            order.Put32(e + 4, n / 4);
        }
    }
}
