// The image information that travels from a source file to a result: the raster description
// plus the extra-sample type, ICC profile, Photoshop resources and metadata.
#pragma once

#include <cstdint>

#include "formats/basicimageinfo.h"
#include "formats/iccprofile.h"
#include "formats/metadata/tcmetadata.h"

namespace tc
{

class ImageInfo : public BasicImageInfo
{
public:
    // 255 unset; otherwise the TIFF ExtraSamples value of the alpha channel.
    int32_t extraSampleType = 255;
    // Owned; decoders store a new object here (freeing any previous one), encoders read it.
    tcMetadata* metadata = nullptr;
    IccProfile* iccProfile = nullptr;
    DataBlock* photoshopResources = nullptr;

    ImageInfo();
    ImageInfo(const ImageInfo& other);
    ImageInfo& operator=(const ImageInfo& other);
    ~ImageInfo() override;

    void CopyFrom(const ImageInfo& other);
    void FreeAttachments();
    void CopyAttachments(const ImageInfo& other);

    // Null data or size 0 does nothing. A profile that does not fit the pixel format is
    // dropped and the answer is still true; false only when the copy cannot be allocated.
    bool SetIccProfile(const uint8_t* data, uint32_t size, const char* name);
    void ClearIccProfile();
    IccProfile* GetIccProfile() const { return iccProfile; }
    const uint8_t* GetIccProfileData() const { return iccProfile->data; }
    uint32_t GetIccProfileSize() const { return iccProfile->size; }
    String GetIccProfileName() const;
    // Whether a profile's colour space fits this information's pixel format.
    bool IsIccProfileCompatible(const uint8_t* data, uint32_t size) const;

    bool SetPhotoshopResources(const uint8_t* data, uint32_t size);
    DataBlock* GetPhotoshopResources() const { return photoshopResources; }

    void SetMetadata(tcMetadata* m);
};

} // namespace tc
