#include "formats/metadata/tcexiv.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <exiv2/exiv2.hpp>

#include "formats/imageinfo.h"
#include "formats/metadata/zelfileio.h"

namespace
{

tcMetadata* CloneExiv(const tcMetadata* source)
{
    if (!source) return nullptr;
    try
    {
        return new tcExiv(*source);
    }
    catch (...)
    {
        return nullptr;
    }
}

// The XMP toolkit sets itself up on first use inside a parse, which is not safe when two
// threads read metadata at once; setting it up here, before an object exists, avoids that
// (it does nothing once it is up, also again after a shutdown). The copy hook is put back
// should anything have replaced it; it is written only when it differs, so decoders on
// several threads only ever read it.
void InitBridge()
{
    try
    {
        Exiv2::XmpParser::initialize();
    }
    catch (...)
    {
    }
    if (MetadataCloneHook != CloneExiv) MetadataCloneHook = CloneExiv;
}

// Installed as soon as the bridge is linked in, so that copies of image information made
// before the first decoder runs already carry their metadata.
const bool hookInstalled = []
{
    MetadataCloneHook = CloneExiv;
    return true;
}();

// 1234567 as "1,234,567", for sizes in messages.
std::string GroupedDigits(size_t n)
{
    std::string digits = std::to_string(n);
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

void Note(std::vector<std::string>* warnings, const char* block, size_t bytes)
{
    if (warnings)
        warnings->push_back(std::string("The ") + block + " (" + GroupedDigits(bytes) +
                            " bytes) does not fit a JPEG file and was left out.");
}

// The packet without the run of blanks before its closing processing instruction.
std::string WithoutPadding(const std::string& packet)
{
    const size_t end = packet.rfind("<?xpacket end=");
    if (end == std::string::npos) return packet;
    size_t start = end;
    while (start > 0 && std::isspace(static_cast<unsigned char>(packet[start - 1])))
        --start;
    return packet.substr(0, start) + packet.substr(end);
}

// A JPEG segment holds at most 65,533 bytes after its length field, and Exiv2 refuses the
// whole rewrite when the Exif block, the XMP packet or the comment needs more. Each is
// measured here as Exiv2 will encode it, and one that cannot fit is dropped on its own so
// that the rest still reaches the file. IPTC needs no such care: Exiv2 spreads it over as
// many segments as it takes.
void LeaveOutWhatJpegCannotHold(Exiv2::Image& image, std::vector<std::string>* warnings)
{
    constexpr size_t kSegmentPayload = 0xFFFF - 2;
    // After the "Exif\0\0" mark; Exiv2 already drops thumbnails and oversized tags from
    // what it encodes for a JPEG before it gives up. The target file is a fresh one without
    // Exif of its own, so the block is encoded whole.
    if (!image.exifData().empty())
    {
        Exiv2::ByteOrder order = image.byteOrder();
        if (order == Exiv2::invalidByteOrder) order = Exiv2::littleEndian;
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, nullptr, 0, order, image.exifData());
        if (blob.size() + 6 > kSegmentPayload)
        {
            Note(warnings, "Exif metadata", blob.size());
            image.clearExifData();
        }
    }
    // After the 29 bytes of the XMP namespace mark.
    std::string packet;
    if (image.writeXmpFromPacket())
        packet = image.xmpPacket();
    else if (!image.xmpData().empty())
        Exiv2::XmpParser::encode(packet, image.xmpData(),
                                 Exiv2::XmpParser::useCompactFormat | Exiv2::XmpParser::omitAllFormatting);
    if (packet.size() + 29 > kSegmentPayload)
    {
        // The blank padding that lets editors grow the packet in place is the first thing
        // to give up; only when the properties alone are too many is the block dropped.
        const std::string trimmed = WithoutPadding(packet);
        if (trimmed.size() + 29 <= kSegmentPayload)
        {
            image.setXmpPacket(trimmed);
            image.writeXmpFromPacket(true);
        }
        else
        {
            Note(warnings, "XMP metadata", trimmed.size());
            image.clearXmpData();
            image.clearXmpPacket();
        }
    }
    // With its closing zero byte.
    const size_t commentSize = image.comment().size();
    if (commentSize + 1 > kSegmentPayload)
    {
        Note(warnings, "comment", commentSize);
        image.clearComment();
    }
}

} // namespace

tcExiv::tcExiv() = default;

tcExiv::tcExiv(const tcMetadata& source)
{
    const tcExiv& other = dynamic_cast<const tcExiv&>(source);
    exifData = other.exifData;
    iptcData = other.iptcData;
    xmpData = other.xmpData;
    comment = other.comment;
}

tcExiv::~tcExiv() = default;

bool tcExiv::Read(ZelFile* file)
{
    if (!file) return false;
    try
    {
        Exiv2::BasicIo::AutoPtr io(new ZelFileIo(file));
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
        if (image.get())
        {
            image->readMetadata();
            exifData = image->exifData();
            iptcData = image->iptcData();
            xmpData = image->xmpData();
            // The image keeps the packet text and whether it is to be written as is beside
            // the parsed properties; both travel with the list.
            xmpData.setPacket(image->xmpPacket());
            xmpData.usePacket(image->writeXmpFromPacket());
            comment = image->comment();
        }
    }
    catch (...)
    {
        // What was taken before the failure stays.
    }
    return HasExif() || HasIptc() || HasXmp();
}

// Hands the first datum of a tag to take; false when the tag is missing, holds no value or
// cannot be read.
template <typename Take> static bool TakeFirstExif(const Exiv2::ExifData& data, int tag, Take take)
{
    try
    {
        for (const Exiv2::Exifdatum& d : data)
        {
            if (d.tag() != tag) continue;
            if (d.count() == 0) return false;
            take(d);
            return true;
        }
    }
    catch (...)
    {
    }
    return false;
}

bool tcExiv::GetExifFloat(int tag, float* value) const
{
    return TakeFirstExif(exifData, tag,
                         [value](const Exiv2::Exifdatum& d)
                         {
                             if (value) *value = d.toFloat(0);
                         });
}

bool tcExiv::GetExifShort(int tag, short* value) const
{
    return TakeFirstExif(exifData, tag,
                         [value](const Exiv2::Exifdatum& d)
                         {
                             if (value) *value = static_cast<short>(static_cast<uint16_t>(d.toLong(0)));
                         });
}

bool tcExiv::WriteToFile(const char* path, std::vector<std::string>* warnings)
{
    if (!path || !*path) return false;
    try
    {
        // A plain file: opened by name, Exiv2 would take names such as "-", "data:" or
        // "http://" as standard input, inline data or a download.
        Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(std::string(path)));
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
        if (!image.get()) return false;
        image->readMetadata();
        image->setExifData(exifData);
        image->setIptcData(iptcData);
        image->setXmpData(xmpData);
        if (xmpData.usePacket())
        {
            image->setXmpPacket(xmpData.xmpPacket());
            image->writeXmpFromPacket(true);
        }
        image->setComment(comment);
        if (image->imageType() == Exiv2::ImageType::jpeg) LeaveOutWhatJpegCannotHold(*image, warnings);
        image->writeMetadata();
        return true;
    }
    catch (...)
    {
        if (warnings) warnings->push_back("The metadata could not be written and was left out.");
        return false;
    }
}

void tcExiv::UpdateForOutput(const tc::ImageInfo& output)
{
    try
    {
        UpdateForOutputUnguarded(output);
    }
    catch (...)
    {
    }
}

void tcExiv::UpdateForOutputUnguarded(const tc::ImageInfo& output)
{
    const int unit = output.GetXResolutionUnit() == Units::kPixelsPerCentimetre ? Units::kPixelsPerCentimetre
                                                                                : Units::kPixelsPerInch;
    auto toRational = [](double r)
    {
        double scaled = std::floor(r * 10000.0);
        if (!(scaled >= 0)) scaled = 0;
        if (scaled > 4294967295.0) scaled = 4294967295.0;
        return Exiv2::URational(static_cast<uint32_t>(scaled), 10000);
    };
    const Exiv2::URational xr = toRational(output.GetXResolution(unit));
    const Exiv2::URational yr = toRational(output.GetYResolution(unit));
    const uint16_t exifUnit = unit == Units::kPixelsPerCentimetre ? 3 : 2;
    const uint32_t width = static_cast<uint32_t>(std::max(0, output.GetWidth()));
    const uint32_t height = static_cast<uint32_t>(std::max(0, output.GetHeight()));

    exifData["Exif.Image.XResolution"] = xr;
    exifData["Exif.Image.YResolution"] = yr;
    // Exif defines these as unsigned types; readers that check the type reject signed ones.
    exifData["Exif.Image.ResolutionUnit"] = exifUnit;
    auto setIfPresentExif = [this](const char* key, uint32_t v)
    {
        auto it = exifData.findKey(Exiv2::ExifKey(key));
        if (it != exifData.end()) *it = v;
    };
    setIfPresentExif("Exif.Photo.PixelXDimension", width);
    setIfPresentExif("Exif.Photo.PixelYDimension", height);

    // A TIFF source brings the tags that describe how its own pixels were stored: its size,
    // samples, compression, strips or tiles. They are wrong for the result; an encoder that
    // stores pixels this way writes its own.
    static const uint16_t kStorageTags[] = {254, 255, 256, 257, 258, 259, 262, 266, 273, 277,
                                            278, 279, 284, 317, 322, 323, 324, 325, 338, 339};
    for (auto it = exifData.begin(); it != exifData.end();)
    {
        bool storage = false;
        if (it->groupName() == "Image")
            for (uint16_t tag : kStorageTags)
                storage = storage || it->tag() == tag;
        if (storage)
            it = exifData.erase(it);
        else
            ++it;
    }

    auto setIfPresentXmp = [this](const char* key, const std::string& text)
    {
        auto it = xmpData.findKey(Exiv2::XmpKey(key));
        if (it != xmpData.end()) it->setValue(text);
    };
    setIfPresentXmp("Xmp.tiff.XResolution", Exiv2::toString(xr));
    setIfPresentXmp("Xmp.tiff.YResolution", Exiv2::toString(yr));
    setIfPresentXmp("Xmp.tiff.ResolutionUnit", Exiv2::toString(exifUnit));
    setIfPresentXmp("Xmp.exif.PixelXDimension", Exiv2::toString(width));
    setIfPresentXmp("Xmp.exif.PixelYDimension", Exiv2::toString(height));

    Exiv2::ExifThumb thumb(exifData);
    thumb.erase();
}

void tcExiv::GetMetadata(Exiv2::ExifData** exif, Exiv2::IptcData** iptc, Exiv2::XmpData** xmp)
{
    if (exif) *exif = &exifData;
    if (iptc) *iptc = &iptcData;
    if (xmp) *xmp = &xmpData;
}

tcMetadata* CreateMetadata()
{
    InitBridge();
    return new tcExiv();
}

void ShutdownMetadataBridge()
{
    try
    {
        Exiv2::XmpParser::terminate();
    }
    catch (...)
    {
    }
}
