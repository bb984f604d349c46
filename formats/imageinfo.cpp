/*
 * Copies, replaces and frees the attachments an image owns through raw pointers. A full copy frees
 * the old attachments, assigns the raster description and then duplicates the other's attachments,
 * with the profile passing the colour-space check on the way.
 */
#include "formats/imageinfo.h"

#include <lcms2.h>

namespace tc
{

ImageInfo::ImageInfo() = default;

ImageInfo::ImageInfo(const ImageInfo& other) : BasicImageInfo()
{
    CopyFrom(other);
}

ImageInfo& ImageInfo::operator=(const ImageInfo& other)
{
    if (this != &other) CopyFrom(other);
    return *this;
}

ImageInfo::~ImageInfo()
{
    FreeAttachments();
}

void ImageInfo::CopyFrom(const ImageInfo& other)
{
    FreeAttachments();
    // The pixel format comes first, so the profile is checked against the new format.
    Assign(other);
    CopyAttachments(other);
}

void ImageInfo::FreeAttachments()
{
    delete iccProfile;
    iccProfile = nullptr;
    delete photoshopResources;
    photoshopResources = nullptr;
    delete metadata;
    metadata = nullptr;
}

void ImageInfo::CopyAttachments(const ImageInfo& other)
{
    // Without this test the metadata would be deleted below and then cloned from freed memory.
    if (this == &other) return;
    extraSampleType = other.extraSampleType;
    // A profile or Photoshop block the other lacks leaves the present one in place; the metadata
    // is replaced either way.
    if (other.iccProfile) SetIccProfile(other.iccProfile->data, other.iccProfile->size, "ICC Profile");
    if (other.photoshopResources)
    {
        delete photoshopResources;
        photoshopResources = new DataBlock(*other.photoshopResources);
    }
    delete metadata;
    metadata = CloneMetadata(other.metadata);
}

bool ImageInfo::SetIccProfile(const uint8_t* data, uint32_t size, const char* name)
{
    if (!data || !size) return true;
    // The old profile is dropped before the check, so a new one that does not fit leaves the image
    // with none.
    ClearIccProfile();
    if (!IsIccProfileCompatible(data, size)) return true;
    iccProfile = new IccProfile();
    // When the copy fails the empty object stays attached: a non-null profile does not prove that
    // there are bytes.
    return iccProfile->Set(data, size, name);
}

void ImageInfo::ClearIccProfile()
{
    delete iccProfile;
    iccProfile = nullptr;
}

String ImageInfo::GetIccProfileName() const
{
    return iccProfile ? iccProfile->name : String();
}

bool ImageInfo::IsIccProfileCompatible(const uint8_t* data, uint32_t size) const
{
    if (!data || !size) return false;
    cmsHPROFILE profile = cmsOpenProfileFromMem(data, size);
    if (!profile) return false;
    cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    cmsCloseProfile(profile);

    int model = pixelFormat.GetColourModel(true);
    switch (space)
    {
    case cmsSigLabData:
        return model == 8;
    case cmsSigRgbData:
        return model == 4 || model == 5 || model == 6;
    case cmsSigGrayData:
        return model == 2 || model == 3;
    case cmsSigCmykData:
    case cmsSigCmyData:
        return model == 7;
    default:
        return false;
    }
}

bool ImageInfo::SetPhotoshopResources(const uint8_t* data, uint32_t size)
{
    // Empty input keeps the block already held, so this call cannot be used to clear it.
    if (!data || !size) return true;
    delete photoshopResources;
    photoshopResources = new DataBlock(data, size);
    return true;
}

// Takes ownership of the object without copying it; the test keeps an object that is set again
// from being deleted.
void ImageInfo::SetMetadata(tcMetadata* m)
{
    if (m == metadata) return;
    delete metadata;
    metadata = m;
}

} // namespace tc
