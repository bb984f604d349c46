/*
 * Checks tcMetadata against real Exiv2 containers and real files: finding metadata in a JPEG,
 * adapting it to an output image, travelling with copies of an ImageInfo, and being written into a
 * file. The tests fill or inspect the containers through the pointers that GetMetadata hands out,
 * so changes made by UpdateForOutput are visible without fetching them again. Input files come
 * from the project's own JPEG encoder, with tags added by the exiv2 and exiftool programs where a
 * case needs them.
 */
#include <gtest/gtest.h>

#include <memory>

#include <exiv2/exiv2.hpp>

#include "codectestfiles.h"
#include "formats/jpeg/jpgencoder.h"
#include "formats/metadata/tcexiv.h"
#include "zel/memfile.h"
#include "zel/pixelformat.h"

using namespace codectest;

namespace
{

// The tool field has three states: a command that adds metadata, null for an untouched JPEG, and
// an empty text for bytes that are no image.
struct ReadCase
{
    const char* name;
    const char* tool; // applied to a plain JPEG; null: the plain file; "" : no image at all
    bool found;
};

TEST(TcExiv, ReadFindsMetadataAndLeavesThePositionAlone)
{
    // The tagged files are made by these programs, so without them there is nothing to read.
    if (!HaveTool("exiv2") || !HaveTool("exiftool")) GTEST_SKIP() << "exiv2 or exiftool missing";
    // A JPEG comment alone does not count as metadata; any one of Exif, IPTC or XMP is enough.
    const ReadCase cases[] = {
        {"Exif", "exiftool -q -overwrite_original -Make=Ornaxo", true},
        {"IPTC", "exiv2 -M'set Iptc.Application2.Caption A caption'", true},
        {"XMP", "exiv2 -M'set Xmp.dc.title A title'", true},
        {"comment only", "exiv2 -c 'Only a comment'", false},
        {"plain JPEG", nullptr, false},
        {"not an image", "", false},
    };
    TempFolder tmp;
    for (const ReadCase& c : cases)
    {
        const std::string path = tmp / "m.jpg";
        // The file is encoded anew for each row, so tags added for one case cannot make the next
        // one succeed.
        ASSERT_TRUE(EncodeFile(new JpgEncoder(), path, MakeInfo(16, 16, PixelFormat(19)),
                               PatternRows(16, 16, 19, 1)));
        // The null test must come first, because the second one reads the text. Both the null and
        // the empty case skip the tool.
        if (c.tool && *c.tool)
        {
            ASSERT_TRUE(RunTool(std::string(c.tool) + " " + path)) << c.name;
        }
        Bytes bytes = ReadBytes(path);
        // Replaces the JPEG just read with 500 equal bytes, which lack the JPEG start marker. 500
        // is also more than the seek position used below.
        if (c.tool && !*c.tool) bytes.assign(500, 0x5A);
        MemFile* file = MemFile::CreateReadOnly(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Starting at a position other than 0 tests two things: Read must find the metadata
        // wherever the file stands, and must put the position back afterwards, also when it finds
        // nothing.
        file->Seek(123, 0);
        std::unique_ptr<tcMetadata> m(CreateMetadata());
        EXPECT_EQ(m->Read(file), c.found) << c.name;
        EXPECT_EQ(file->Tell(), 123) << c.name;
        file->Close();
    }
}

// One output resolution and the Exif values it must become. Resolutions are stored as rationals
// over 10000, so 118.11 becomes 1181100/10000. Unit code 8 maps to Exif unit 2 (inch) and 9 to 3
// (centimetre).
struct UpdateCase
{
    const char* name;
    int unit;
    double xres, yres;
    Exiv2::URational expectX, expectY;
    uint16_t expectUnit;
};

TEST(TcExiv, UpdateForOutputDescribesTheOutput)
{
    // Two rows have different x and y resolutions, so swapped axes would be noticed.
    const UpdateCase cases[] = {
        {"per inch", 8, 300, 300, {3000000, 10000}, {3000000, 10000}, 2},
        {"per cm", 9, 118.11, 59.5, {1181100, 10000}, {595000, 10000}, 3},
        {"unequal per inch", 8, 72, 144, {720000, 10000}, {1440000, 10000}, 2},
    };
    for (const UpdateCase& c : cases)
    {
        // Runs each case twice: with size and resolution tags in the source, which must be
        // overwritten, and without them, when they must stay absent.
        for (bool withDimensions : {false, true})
        {
            std::unique_ptr<tcMetadata> m(CreateMetadata());
            Exiv2::ExifData* exif = nullptr;
            Exiv2::XmpData* xmp = nullptr;
            // The containers stay owned by m; null is passed for a kind that is not wanted.
            m->GetMetadata(&exif, nullptr, &xmp);
            (*exif)["Exif.Image.Make"] = std::string("Ornaxo");
            (*exif)["Exif.Thumbnail.Compression"] = uint16_t(6);
            (*exif)["Exif.Thumbnail.JPEGInterchangeFormat"] = uint32_t(0);
            (*xmp)["Xmp.dc.title"] = "A title";
            if (withDimensions)
            {
                (*exif)["Exif.Photo.PixelXDimension"] = uint32_t(9999);
                (*exif)["Exif.Photo.PixelYDimension"] = uint32_t(9999);
                (*xmp)["Xmp.tiff.XResolution"] = "1/1";
                (*xmp)["Xmp.exif.PixelXDimension"] = "9999";
            }
            // 640 x 480 differs from the 9999 put into the source tags, so a value left over from
            // the source cannot pass.
            tc::ImageInfo out = MakeInfo(640, 480, PixelFormat(20));
            out.SetXResolution(c.unit, c.xres);
            out.SetYResolution(c.unit, c.yres);
            m->UpdateForOutput(out);

            auto find = [&](const char* key) { return exif->findKey(Exiv2::ExifKey(key)); };
            // ASSERT rather than EXPECT, because the next check dereferences the iterator, which
            // must not be done with end().
            ASSERT_NE(find("Exif.Image.XResolution"), exif->end()) << c.name;
            // toRational returns a signed pair while the table holds unsigned ones, hence the
            // conversion. Pairs compare by numerator and denominator, so 300/1 would not equal
            // 3000000/10000.
            EXPECT_EQ(find("Exif.Image.XResolution")->toRational(0),
                      Exiv2::Rational(c.expectX.first, c.expectX.second))
                << c.name;
            EXPECT_EQ(find("Exif.Image.YResolution")->toRational(0),
                      Exiv2::Rational(c.expectY.first, c.expectY.second))
                << c.name;
            ASSERT_NE(find("Exif.Image.ResolutionUnit"), exif->end()) << c.name;
            EXPECT_EQ(find("Exif.Image.ResolutionUnit")->toLong(0), c.expectUnit) << c.name;
            // toLong gives the same number for other integer types, so the stored type needs a
            // check of its own.
            EXPECT_EQ(find("Exif.Image.ResolutionUnit")->typeId(), Exiv2::unsignedShort) << c.name;
            EXPECT_NE(find("Exif.Image.Make"), exif->end()) << c.name;
            // Looks at the group instead of single keys, so any thumbnail tag left behind fails,
            // not just the two added above.
            for (const Exiv2::Exifdatum& d : *exif)
                EXPECT_NE(d.groupName(), "Thumbnail") << c.name << " " << d.key();

            if (withDimensions)
            {
                EXPECT_EQ(find("Exif.Photo.PixelXDimension")->toLong(0), 640) << c.name;
                EXPECT_EQ(find("Exif.Photo.PixelYDimension")->toLong(0), 480) << c.name;
                // The XMP value is text, in the form "3000000/10000" for 300 per inch, and
                // replaces the "1/1" set above.
                EXPECT_EQ(xmp->findKey(Exiv2::XmpKey("Xmp.tiff.XResolution"))->toString(),
                          Exiv2::toString(c.expectX))
                    << c.name;
                EXPECT_EQ(xmp->findKey(Exiv2::XmpKey("Xmp.exif.PixelXDimension"))->toString(), "640")
                    << c.name;
            }
            else
            {
                // Keys the source did not have are not invented.
                EXPECT_EQ(find("Exif.Photo.PixelXDimension"), exif->end()) << c.name;
                EXPECT_EQ(xmp->findKey(Exiv2::XmpKey("Xmp.tiff.XResolution")), xmp->end()) << c.name;
                EXPECT_EQ(xmp->findKey(Exiv2::XmpKey("Xmp.exif.PixelYDimension")), xmp->end()) << c.name;
            }
        }
    }
}

// The output is the source enlarged by 1.5: 210 x 138 becomes 315 x 207.
TEST(TcExiv, UpdateForOutputDropsTheSourcesStorageTags)
{
    // What a TIFF source says about its own pixels (210 x 138, four deflated samples) is wrong
    // for a result written as JPEG; what it says about the picture stays.
    std::unique_ptr<tcMetadata> m(CreateMetadata());
    Exiv2::ExifData* exif = nullptr;
    m->GetMetadata(&exif, nullptr, nullptr);
    (*exif)["Exif.Image.ImageWidth"] = uint16_t(210);
    (*exif)["Exif.Image.ImageLength"] = uint16_t(138);
    (*exif)["Exif.Image.Compression"] = uint16_t(8);
    (*exif)["Exif.Image.SamplesPerPixel"] = uint16_t(4);
    (*exif)["Exif.Image.StripOffsets"] = uint32_t(8);
    (*exif)["Exif.Image.ExtraSamples"] = uint16_t(2);
    (*exif)["Exif.Image.Make"] = std::string("Ornaxo");
    (*exif)["Exif.Image.Orientation"] = uint16_t(6);
    (*exif)["Exif.Photo.PixelXDimension"] = uint32_t(210);
    m->UpdateForOutput(MakeInfo(315, 207, PixelFormat(20)));
    // Joins the remaining keys in container order, leaving out the resolution tags and the Exif
    // pointer, which the update may add itself. One comparison then shows both a storage tag that
    // survived and a picture tag that was lost.
    std::string keys;
    for (const Exiv2::Exifdatum& d : *exif)
        if (d.key() != "Exif.Image.XResolution" && d.key() != "Exif.Image.YResolution" &&
            d.key() != "Exif.Image.ResolutionUnit" && d.key() != "Exif.Image.ExifTag")
            keys += d.key() + " ";
    // The six storage tags are gone and three tags remain; the loop puts a space after every key,
    // hence the one at the end.
    EXPECT_EQ(keys, "Exif.Image.Make Exif.Image.Orientation Exif.Photo.PixelXDimension ");
    EXPECT_EQ(exif->findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"))->toLong(0), 315);
}

TEST(TcExiv, ImageInformationCopiesCarryTheMetadata)
{
    // Not held in a unique_ptr, because it is handed to info below and the test does not delete
    // it.
    tcMetadata* m = CreateMetadata();
    Exiv2::ExifData* exif = nullptr;
    Exiv2::IptcData* iptc = nullptr;
    Exiv2::XmpData* xmp = nullptr;
    m->GetMetadata(&exif, &iptc, &xmp);
    (*exif)["Exif.Image.Artist"] = std::string("Someone");
    (*iptc)["Iptc.Application2.Caption"] = std::string("Caption");
    (*xmp)["Xmp.dc.title"] = "Title";
    tc::ImageInfo info = MakeInfo(4, 4, PixelFormat(20));
    info.SetMetadata(m);

    // The copy must get a tcMetadata object of its own with the same content, not a second pointer
    // to the one in info.
    tc::ImageInfo copy(info);
    ASSERT_NE(copy.metadata, nullptr);
    ASSERT_NE(copy.metadata, info.metadata);
    EXPECT_TRUE(copy.metadata->HasExif());
    EXPECT_TRUE(copy.metadata->HasIptc());
    EXPECT_TRUE(copy.metadata->HasXmp());
    // Points the same three variables at the containers of the copy, so the last check reads the
    // copy and not the source.
    copy.metadata->GetMetadata(&exif, &iptc, &xmp);
    EXPECT_EQ(exif->findKey(Exiv2::ExifKey("Exif.Image.Artist"))->toString(), "Someone");
}

// Failure is reported by the return value alone: an exception leaving WriteToFile would fail the
// test. The file that is no image must also keep its 300 bytes unchanged.
TEST(TcExiv, WritingToSomethingThatIsNoImageFailsQuietly)
{
    TempFolder tmp;
    WriteBytes(tmp / "junk.jpg", Bytes(300, 0x11));
    std::unique_ptr<tcMetadata> m(CreateMetadata());
    EXPECT_FALSE(m->WriteToFile((tmp / "junk.jpg").c_str()));
    EXPECT_FALSE(m->WriteToFile((tmp / "missing.jpg").c_str()));
    EXPECT_EQ(ReadBytes(tmp / "junk.jpg"), Bytes(300, 0x11));
}

TEST(TcExiv, OutputNamesAreAlwaysPlainFiles)
{
    // Names that Exiv2 would otherwise read as standard input or inline data.
    TempFolder tmp;
    const std::filesystem::path previous = std::filesystem::current_path();
    // The names only have their special meaning when given bare, without a folder in front, so the
    // test works from inside the temporary folder.
    std::filesystem::current_path(tmp / "");
    for (const char* name : {"-", "data:,x"})
    {
        ASSERT_TRUE(
            EncodeFile(new JpgEncoder(), name, MakeInfo(8, 8, PixelFormat(10)), PatternRows(8, 8, 10, 2)));
        std::unique_ptr<tcMetadata> m(CreateMetadata());
        Exiv2::ExifData* exif = nullptr;
        m->GetMetadata(&exif, nullptr, nullptr);
        (*exif)["Exif.Image.Artist"] = std::string("Someone");
        EXPECT_TRUE(m->WriteToFile(name)) << name;
        std::unique_ptr<tcMetadata> back(CreateMetadata());
        // Reads the file back as bytes and parses it from memory, so the check does not itself
        // depend on how Exiv2 treats the name.
        Bytes bytes = ReadBytes(name);
        MemFile* file = MemFile::CreateReadOnly(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_TRUE(back->Read(file)) << name;
        file->Close();
    }
    // Leaves the temporary folder before tmp goes out of scope.
    std::filesystem::current_path(previous);
}

} // namespace
