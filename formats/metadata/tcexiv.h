// The metadata of a source over Exiv2: Exif, IPTC and XMP lists and the comment, read from a
// file, adjusted for the output and written into a finished file.
#pragma once

#include <string>

#include <exiv2/exif.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include "formats/metadata/tcmetadata.h"

class tcExiv : public tcMetadata
{
public:
    tcExiv();
    // The source must be a tcExiv.
    explicit tcExiv(const tcMetadata& source);
    ~tcExiv() override;

    bool HasExif() const override { return !exifData.empty(); }
    bool HasIptc() const override { return !iptcData.empty(); }
    bool HasXmp() const override { return !xmpData.empty(); }
    bool Read(ZelFile* file) override;
    bool GetExifFloat(int tag, float* value) const override;
    bool GetExifShort(int tag, short* value) const override;
    bool WriteToFile(const char* path, std::vector<std::string>* warnings = nullptr) override;
    void UpdateForOutput(const tc::ImageInfo& output) override;
    void GetMetadata(Exiv2::ExifData** exif, Exiv2::IptcData** iptc, Exiv2::XmpData** xmp) override;

    const std::string& GetComment() const { return comment; }

private:
    void UpdateForOutputUnguarded(const tc::ImageInfo& output);

    Exiv2::ExifData exifData;
    Exiv2::IptcData iptcData;
    Exiv2::XmpData xmpData;
    std::string comment;
};

// A new, empty object owned by the caller. The first call also installs the bridge's copy
// function for the image information.
tcMetadata* CreateMetadata();
// Shuts the XMP toolkit down; called once at exit after the last codec is gone.
void ShutdownMetadataBridge();
