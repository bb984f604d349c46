// Copy rules, the ICC colour-space fit, palettes and resolution units of the image information.
#include <gtest/gtest.h>

#include <lcms2.h>

#include "formats/formatencoder.h"
#include "formats/imageinfo.h"
#include "formats/resolution.h"
#include "testimages.h"

namespace
{

// Asks for the size with a null buffer first, then saves into a vector of that length. It also
// closes the profile, so callers pass a handle they have just created and must not use it
// afterwards.
Bytes SaveProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

Bytes SrgbProfile()
{
    return SaveProfile(cmsCreate_sRGBProfile());
}

// The tone curve stays the caller's property in lcms, so it is freed here separately, after the
// profile has been saved and closed.
Bytes GrayProfile()
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    Bytes bytes = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return bytes;
}

// The colour-space field sits at bytes 16-19 of every profile header.
Bytes WithColourSpace(Bytes profile, const char* signature)
{
    // Exactly four characters are read, so a shorter name has to be padded with a blank, as in
    // "CMY " and "Lab ". The profile arrives by value, which leaves the caller's bytes as they
    // were.
    for (int i = 0; i < 4; ++i)
        profile[16 + i] = uint8_t(signature[i]);
    return profile;
}

// An encoder that can only write 8-bit gray.
class GrayOnlyEncoder : public FormatEncoder
{
public:
    uint32_t GetFormatCount() override { return 1; }
    const PixelFormat* GetFormats() override
    {
        // Static, because the caller receives a pointer that must stay valid after the method
        // returns.
        static const PixelFormat formats[1] = {PixelFormat(10)};
        return formats;
    }
    bool BeginWrite() override { return true; }
    bool WriteRow(const ImageRow&) override { return true; }
};

class CountedMetadata : public tcMetadata
{
public:
    explicit CountedMetadata(int v) : value(v) {}
    int value;
};

// Adding 1 makes a copy tell itself apart from its source: a value of 1 that passes through this
// hook once arrives as 2. The cast holds only while the metadata in play is CountedMetadata.
tcMetadata* CloneCounted(const tcMetadata* m)
{
    return new CountedMetadata(static_cast<const CountedMetadata*>(m)->value + 1);
}

} // namespace

TEST(IccProfileFit, ColourSpaceAgainstPixelFormat)
{
    const Bytes rgb = SrgbProfile();
    const Bytes gray = GrayProfile();
    struct Case
    {
        const char* what;
        Bytes profile;
        PixelFormat format;
        // Whether the profile is still there after it was set, which is a different question from
        // whether setting it succeeded.
        bool kept;
    } cases[] = {
        {"RGB on 24 bit RGB", rgb, PixelFormat(20), true},
        {"RGB on 24 bit BGR", rgb, PixelFormat(19), true},
        {"RGB on 32 bit ARGB", rgb, PixelFormat(22), true},
        {"RGB on 256 colours", rgb, PixelFormat(5), false},
        {"RGB on 8 bit gray", rgb, PixelFormat(10), false},
        {"gray on 8 bit gray", gray, PixelFormat(10), true},
        {"gray on gray + alpha", gray, PixelFormat(12), true},
        {"gray on RGB", gray, PixelFormat(20), false},
        {"CMY on CMYK", WithColourSpace(rgb, "CMY "), PixelFormat(23), true},
        {"CMYK on custom CMYK", WithColourSpace(rgb, "CMYK"), PixelFormat::FromCmsFormat(0x60021), true},
        {"Lab on RGB", WithColourSpace(rgb, "Lab "), PixelFormat(20), false},
        {"garbage", Bytes(200, 0x55), PixelFormat(20), false},
    };
    for (const Case& c : cases)
    {
        tc::ImageInfo info;
        info.SetPixelFormat(c.format);
        // Setting returns true for a profile that does not fit, even for 200 bytes of garbage. The
        // caller learns that it was dropped from GetIccProfile, which then gives null.
        EXPECT_TRUE(info.SetIccProfile(c.profile.data(), uint32_t(c.profile.size()), "mine")) << c.what;
        EXPECT_EQ(info.GetIccProfile() != nullptr, c.kept) << c.what;
        if (c.kept)
        {
            EXPECT_EQ(info.GetIccProfileSize(), c.profile.size());
            EXPECT_EQ(info.GetIccProfileName(), "mine");
        }
    }
}

TEST(ImageInfoCopy, FormatBeforeProfileRenamedProfileAndDeepAttachments)
{
    const Bytes rgb = SrgbProfile();
    tc::ImageInfo source;
    source.Set(4, 3, PixelFormat(20), 300, 300);
    ASSERT_TRUE(source.SetIccProfile(rgb.data(), uint32_t(rgb.size()), "Display"));
    const uint8_t resources[] = {'8', 'B', 'I', 'M'};
    source.SetPhotoshopResources(resources, 4);
    source.extraSampleType = 2;
    const MetadataCloneFunc oldHook = MetadataCloneHook;
    MetadataCloneHook = &CloneCounted;
    source.SetMetadata(new CountedMetadata(1));

    tc::ImageInfo dest;
    dest.SetPixelFormat(PixelFormat(10)); // a gray destination must not veto the RGB profile
    dest = source;
    ASSERT_NE(dest.GetIccProfile(), nullptr);
    EXPECT_EQ(dest.GetIccProfileName(), "ICC Profile");
    // Different addresses show that each object holds its own bytes, so changing or destroying one
    // leaves the other's profile intact.
    EXPECT_NE(dest.GetIccProfileData(), source.GetIccProfileData());
    ASSERT_NE(dest.GetPhotoshopResources(), nullptr);
    EXPECT_NE(dest.GetPhotoshopResources()->data, source.GetPhotoshopResources()->data);
    EXPECT_EQ(dest.GetPhotoshopResources()->size, 4u);
    EXPECT_EQ(dest.extraSampleType, 2);
    ASSERT_NE(dest.metadata, nullptr);
    EXPECT_EQ(static_cast<CountedMetadata*>(dest.metadata)->value, 2);
    EXPECT_EQ(dest.GetXResolution(11), 300);
    // The metadata bridge's own hook serves the tests that follow.
    MetadataCloneHook = oldHook;

    // An encoder that chooses gray finds the copied RGB profile no longer fits.
    GrayOnlyEncoder encoder;
    // No file is needed, since BeginWrite and WriteRow of this encoder just return true. The
    // source still carries its RGB profile here, and the encoder's single format is what makes it
    // unfit.
    ASSERT_TRUE(encoder.Open(nullptr, source, 1, 1));
    EXPECT_TRUE(encoder.GetImageInfo()->GetPixelFormat() == 10);
    EXPECT_FALSE(encoder.HasCompatibleIccProfile());
    encoder.Close(false);
}

TEST(ImageInfoPalette, FollowsThePixelFormat)
{
    tc::BasicImageInfo info;
    info.SetPixelFormat(PixelFormat(5));
    ASSERT_NE(info.GetPalette(), nullptr);
    EXPECT_EQ(info.GetPalette()->count, 256u);
    EXPECT_EQ(info.GetPalette()->entrySize, 4u);
    // Marks one byte of the last of the 256 entries, so that the 9 found in the copy below proves
    // the palette's contents were copied and not set up afresh.
    info.GetPalette()->GetEntry(255)[2] = 9;
    tc::BasicImageInfo copy(info);
    ASSERT_NE(copy.GetPalette(), nullptr);
    EXPECT_EQ(copy.GetPalette()->GetEntry(255)[2], 9);
    // Moving to a format without a palette removes the old one, and the next change creates a new
    // one with 2 entries.
    info.SetPixelFormat(PixelFormat(20));
    EXPECT_EQ(info.GetPalette(), nullptr);
    info.SetPixelFormat(PixelFormat(2));
    EXPECT_EQ(info.GetPalette()->count, 2u);
}

TEST(Resolution, NormalizeCompletesMissingValues)
{
    // The first four fields go in and the last four are expected back. A missing value comes from
    // the other axis but is converted to the unit of its own: 37.8 in unit 9 gives 37.8 * 2.54 =
    // 96.012 in unit 8, and 300 in unit 8 gives 300 / 2.54 = 118.110236 in unit 9.
    struct Case
    {
        double x;
        int xu;
        double y;
        int yu;
        double ex;
        int exu;
        double ey;
        int eyu;
    } cases[] = {
        {0, 11, 0, 11, 96, 8, 96, 8},          {0, 8, 37.8, 9, 96.012, 8, 37.8, 9},
        {0.5, 8, 0, 8, 96, 8, 96, 8}, // a value below 1 counts as missing
        {300, 8, 0, 9, 300, 8, 118.110236, 9}, {72, 11, 72, 11, 72, 8, 72, 8},
    };
    for (const Case& c : cases)
    {
        double x = c.x, y = c.y;
        int xu = c.xu, yu = c.yu;
        // The function changes its arguments in place, hence the local copies of the constant
        // case.
        NormalizeResolution(&x, &xu, &y, &yu);
        EXPECT_NEAR(x, c.ex, 1e-5) << c.x << "," << c.y;
        EXPECT_EQ(xu, c.exu);
        EXPECT_NEAR(y, c.ey, 1e-5) << c.x << "," << c.y;
        EXPECT_EQ(yu, c.eyu);
    }
}

TEST(Resolution, UnitsOfInformationAndFormats)
{
    tc::BasicImageInfo info;
    info.Set(1, 1, PixelFormat(20), 300, 300);
    // 300 / 2.54 is 118.11, which rounds to 118.
    EXPECT_EQ(info.GetXResolutionRounded(9), 118);
    EXPECT_EQ(info.GetYResolutionRounded(8), 300);
    info.SetXResolution(9, 37.8);
    EXPECT_NEAR(info.GetXDpi(), 96.012, 1e-9);
    // Unit 11 does not replace the unit already stored, so the 9 from the call above remains.
    info.SetXResolution(11, 40);
    EXPECT_EQ(info.GetXResolutionUnit(), 9);
    // The two numberings differ by one: units 8 and 9 are 2 and 3 for TIFF, but 1 and 2 as density
    // units.
    EXPECT_EQ(TiffResolutionUnitFromUnit(9), 3);
    EXPECT_EQ(TiffResolutionUnitFromUnit(8), 2);
    EXPECT_EQ(UnitFromDensityUnit(2), 9);
    EXPECT_EQ(UnitFromDensityUnit(1), 8);
    EXPECT_EQ(DensityUnitFromUnit(9), 2);
    EXPECT_EQ(DensityUnitFromUnit(8), 1);
}
