// Exif, IPTC, XMP and the comment of a source, carried to the output. The image information
// owns one and copies it through CloneMetadata; the metadata bridge supplies the real
// implementation and installs its clone function in MetadataCloneHook.
#pragma once

#include <string>
#include <vector>

namespace Exiv2
{
class ExifData;
class IptcData;
class XmpData;
} // namespace Exiv2
namespace tc
{
class ImageInfo;
}
class ZelFile;

// The defaults describe an object that holds nothing; the metadata bridge's implementation
// overrides them all.
class tcMetadata
{
public:
    virtual ~tcMetadata();

    virtual bool HasExif() const { return false; }
    virtual bool HasIptc() const { return false; }
    // At least one XMP property; a packet text alone does not count.
    virtual bool HasXmp() const { return false; }
    // Takes whatever metadata the file holds; true when any Exif, IPTC or XMP was found (a
    // comment alone gives false). The file position is left unchanged.
    virtual bool Read(ZelFile*) { return false; }
    // The first component of the first Exif entry with this tag number, in any IFD.
    virtual bool GetExifFloat(int, float*) const { return false; }
    virtual bool GetExifShort(int, short*) const { return false; }
    // Replaces the metadata of the finished file at path by this one; false when the file
    // could not be opened or rewritten. A block that the file's format cannot hold is left
    // out and the rest written; each such loss, and a rewrite that failed, adds a sentence
    // for the user to warnings when it is given.
    virtual bool WriteToFile(const char*, std::vector<std::string>* /* warnings */ = nullptr)
    {
        return false;
    }
    // Makes resolution and pixel dimensions describe the output and drops the thumbnail.
    virtual void UpdateForOutput(const tc::ImageInfo&) {}
    // The held lists, for reading and changing in place; null where nothing is held.
    virtual void GetMetadata(Exiv2::ExifData** exif, Exiv2::IptcData** iptc, Exiv2::XmpData** xmp)
    {
        if (exif) *exif = nullptr;
        if (iptc) *iptc = nullptr;
        if (xmp) *xmp = nullptr;
    }
};

using MetadataCloneFunc = tcMetadata* (*)(const tcMetadata* source);
extern MetadataCloneFunc MetadataCloneHook;

// A new copy owned by the caller; null for null, and null while no bridge is installed.
tcMetadata* CloneMetadata(const tcMetadata* source);
