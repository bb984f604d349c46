// Files written by Debian's ImageMagick, exiv2 and exiftool go through a resize-like
// conversion (read, change size and resolution, write) into JPEG and PNG; the same tools
// then check what the results carry.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "codectestfiles.h"
#include "formats/jpeg/jpgdecoder.h"
#include "formats/jpeg/jpgencoder.h"
#include "formats/png/pngdecoder.h"
#include "formats/png/pngencoder.h"
#include "zel/pixelformat.h"

using namespace codectest;

namespace
{

// The source image gets this profile in SetUp, and the last test compares the extracted profiles
// with the same file.
const char* const kAdobeProfile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

// `exiv2 -pa` as key -> interpreted value.
std::map<std::string, std::string> Exiv2Keys(const std::string& path)
{
    // The path goes into the command unquoted, so it must hold no spaces or shell characters.
    std::map<std::string, std::string> keys;
    std::istringstream in(Capture("exiv2 -pa " + path));
    std::string line;
    while (std::getline(in, line))
    {
        // The stream operators skip the padding between key, type and count. The rest of the line
        // is the value, so one with spaces, such as "A caption", stays whole.
        std::istringstream fields(line);
        std::string key, type, count;
        fields >> key >> type >> count;
        std::string value;
        std::getline(fields, value);
        size_t start = value.find_first_not_of(' ');
        // A value of blanks only is stored as "", since substr(npos) would throw. A key that
        // occurs twice keeps its last value.
        keys[key] = start == std::string::npos ? "" : value.substr(start);
    }
    return keys;
}

// Every test gets its own folder and a freshly made source JPEG, then calls Convert with the
// encoder under test.
class Conversion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so a machine without the tools
        // reports a skip and not a failure.
        if (!HaveTool("convert") || !HaveTool("exiv2") || !HaveTool("exiftool"))
            GTEST_SKIP() << "ImageMagick, exiv2 or exiftool missing";
        source = tmp / "source.jpg";
        const std::string thumb = tmp / "thumb.jpg";
        ASSERT_TRUE(RunTool("convert -size 16x12 xc:gray " + thumb));
        // 64 x 48 at 300 per inch differs from the 32 x 24 at 150 that Convert writes, so a field
        // left stale shows up.
        ASSERT_TRUE(
            RunTool("convert -size 64x48 gradient:red-blue -density 300 -units PixelsPerInch -profile " +
                    std::string(kAdobeProfile) + " " + source));
        // "<=" makes exiftool read the tag's value from the thumbnail file, which must exist by
        // now. The quotes keep the shell from taking "<" as a redirection.
        ASSERT_TRUE(
            RunTool("exiftool -q -overwrite_original -Make=Ornaxo -Model=Tester -Artist=Someone"
                    " -ExifIFD:ExifImageWidth=64 -ExifIFD:ExifImageHeight=48"
                    " '-IPTC:Caption-Abstract=A caption' -IPTC:Keywords=alpha"
                    " '-XMP-dc:Title=A title' -XMP-tiff:XResolution=300 -XMP-tiff:ResolutionUnit=inches"
                    " '-ThumbnailImage<=" +
                    thumb + "' " + source));
        ASSERT_TRUE(RunTool("exiv2 -c 'A comment' -M'set Xmp.exif.PixelXDimension 64'"
                            " -M'set Xmp.exif.PixelYDimension 48' " +
                            source));
        sourceKeys = Exiv2Keys(source);
        // Without a thumbnail here, the later check that none is left would pass without proving
        // anything.
        ASSERT_TRUE(sourceKeys.count("Exif.Thumbnail.Compression")) << "the source needs a thumbnail";
    }

    // Reads the source and writes it as a 32 x 24 image of 150 per inch.
    bool Convert(FormatEncoder* encoder, const std::string& out)
    {
        DecodedFile d = DecodeFile(new JpgDecoder(), source);
        if (!d.ok)
        {
            // EncodeFile deletes the encoder on the other path, so Convert takes ownership of it
            // whether it succeeds or not.
            delete encoder;
            return false;
        }
        // The encoder receives only this information and the rows, so metadata and profile can
        // reach the output only through this copy.
        tc::ImageInfo info(d.info);
        info.width = 32;
        info.height = 24;
        info.SetXResolution(8, 150);
        info.SetYResolution(8, 150);
        // The decoded pixels are replaced by a pattern of the new size; the tests look at what
        // accompanies the image, not at its picture.
        return EncodeFile(encoder, out, info, PatternRows(32, 24, info.GetPixelFormat(), 1));
    }

    TempFolder tmp;
    std::string source;
    std::map<std::string, std::string> sourceKeys;
};

TEST_F(Conversion, JpegToJpegCarriesAndUpdatesTheMetadata)
{
    const std::string out = tmp / "out.jpg";
    ASSERT_TRUE(Convert(new JpgEncoder(), out));
    std::map<std::string, std::string> keys = Exiv2Keys(out);

    // Carried as they were.
    for (const char* key : {"Exif.Image.Make", "Exif.Image.Model", "Exif.Image.Artist",
                            "Iptc.Application2.Caption", "Iptc.Application2.Keywords", "Xmp.dc.title"})
    {
        // A key missing on both sides would compare as "" with "" and pass, so its presence in the
        // source is checked first.
        ASSERT_TRUE(sourceKeys.count(key)) << key;
        EXPECT_EQ(keys[key], sourceKeys[key]) << key;
    }
    EXPECT_EQ(Capture("exiv2 -pc " + out), "A comment\n");

    // Describing the new image.
    const std::map<std::string, std::string> updated = {
        {"Exif.Image.XResolution", "150"},     {"Exif.Image.YResolution", "150"},
        {"Exif.Image.ResolutionUnit", "inch"}, {"Exif.Photo.PixelXDimension", "32"},
        {"Exif.Photo.PixelYDimension", "24"},  {"Xmp.exif.PixelXDimension", "32"},
        {"Xmp.exif.PixelYDimension", "24"},    {"Xmp.tiff.XResolution", "150"},
    };
    for (const auto& [key, value] : updated)
        EXPECT_EQ(keys[key], value) << key;
    // rfind with position 0 matches only at the start, so 0 would mean a thumbnail key. The old
    // thumbnail would show the image before conversion.
    for (const auto& [key, value] : keys)
        EXPECT_NE(key.rfind("Exif.Thumbnail.", 0), 0u) << key;
    // The key listing shows the interpreted 150; the raw packet shows the stored fraction, 1500000
    // / 10000 = 150.
    EXPECT_NE(Capture("exiv2 -pX " + out).find("tiff:XResolution=\"1500000/10000\""), std::string::npos);

    DecodedFile back = DecodeFile(new JpgDecoder(), out);
    ASSERT_TRUE(back.ok);
    EXPECT_DOUBLE_EQ(back.info.GetXDpi(), 150);
    EXPECT_EQ(back.info.GetWidth(), 32);
}

TEST_F(Conversion, JpegToPngKeepsResolutionButNoMetadata)
{
    const std::string out = tmp / "out.png";
    ASSERT_TRUE(Convert(new PngEncoder(), out));
    for (const auto& [key, value] : Exiv2Keys(out))
        EXPECT_TRUE(key.empty()) << key;
    DecodedFile back = DecodeFile(new PngDecoder(), out);
    ASSERT_TRUE(back.ok);
    // PNG stores whole pixels per metre, and 150 per inch is about 5905.5 of them. Getting exactly
    // 150 back needs that rounding undone.
    EXPECT_DOUBLE_EQ(back.info.GetXDpi(), 150);
    EXPECT_DOUBLE_EQ(back.info.GetYDpi(), 150);
    EXPECT_EQ(back.info.metadata, nullptr);
}

TEST_F(Conversion, AdobeRgbProfileSurvivesByteForByte)
{
    const Bytes profile = ReadBytes(kAdobeProfile);
    // Two failed reads could both give empty bytes and compare equal.
    ASSERT_FALSE(profile.empty());
    for (const char* name : {"out.jpg", "out.png"})
    {
        const std::string out = tmp / name;
        // The cast gives both arms of the conditional a common type.
        FormatEncoder* encoder = std::string(name).ends_with(".jpg")
                                     ? static_cast<FormatEncoder*>(new JpgEncoder())
                                     : new PngEncoder();
        ASSERT_TRUE(Convert(encoder, out)) << name;
        const std::string extracted = tmp / (std::string(name) + ".icc");
        // ImageMagick picks the profile output from the .icc ending, so the check does not depend
        // on the project's own decoders.
        ASSERT_TRUE(RunTool("convert " + out + " " + extracted)) << name;
        EXPECT_EQ(ReadBytes(extracted), profile) << name;
    }
}

} // namespace
