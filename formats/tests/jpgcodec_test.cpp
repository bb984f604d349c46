/*
 * Checks JPEG reading and writing from signature probing to metadata, mostly by encoding a small
 * picture, altering the file's bytes or tags, and decoding it again. Tables of cases drive most
 * tests, and the messages are compared as strictly as the pixels. A MessageCapture has to exist
 * before the call whose messages it should collect, so it is created after the preparing steps.
 * Several expected values follow from the 16-bit segment length of JPEG, which limits how much of
 * a profile or metadata block one marker can carry. Tests that need ImageMagick leave out the
 * cases concerned when the tool is not there.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include <exiv2/exiv2.hpp>
#include <jpeglib.h>

#include "codectestfiles.h"
#include "formats/jpeg/jpegicc.h"
#include "formats/jpeg/jpgdecoder.h"
#include "formats/jpeg/jpgencoder.h"
#include "formats/savesettings.h"
#include "formats/metadata/tcexiv.h"
#include "zel/memfile.h"
#include "zel/pixelformat.h"
#include "zel/zelmem.h"

using namespace codectest;

namespace
{

struct ProbeCase
{
    Bytes data;
    bool ok;
    // Null when the probe should succeed without reporting anything.
    const char* error;
};

TEST(JpgDecoder, SignatureProbe)
{
    // Three bytes decide. With two the file counts as truncated, and with three the last must be
    // FF as well, so FF D8 FE is an unknown header although it starts like a JPEG.
    const ProbeCase cases[] = {
        {{0xFF, 0xD8}, false, "File truncated"},
        {{0xFF, 0xD8, 0xFE}, false, "Unknown header"},
        {{0x89, 'P', 'N', 'G'}, false, "Unknown header"},
        {{0xFF, 0xD8, 0xFF}, true, nullptr},
    };
    for (const ProbeCase& c : cases)
    {
        MessageCapture messages;
        ZelFile* file = MemFile::CreateReadOnly(c.data.data(), static_cast<uint32_t>(c.data.size()));
        JpgDecoder decoder;
        decoder.Attach(file);
        EXPECT_EQ(decoder.ReadHeader(0), c.ok);
        if (c.error)
            EXPECT_EQ(messages.errors, std::vector<std::string>{c.error});
        else
            EXPECT_TRUE(messages.errors.empty());
        file->Close();
    }
}

// One saved APP2 marker: sequence number, marker count and data bytes after the 14-byte head.
struct MarkerSpec
{
    int seq;
    int total;
    int dataBytes;
    // False writes a head that differs in its last letter, which stands for an APP2 marker of some
    // other use.
    bool icc = true;
};

struct ReassemblyCase
{
    const char* name;
    std::vector<MarkerSpec> markers;
    int expectedSize; // -1: no profile
};

TEST(JpegIcc, ReassemblyFromSavedMarkers)
{
    // A profile is accepted when each number from 1 to the common count occurs once and there is
    // data. One wrong piece costs the whole profile, while a foreign marker is passed over without
    // harm.
    const ReassemblyCase cases[] = {
        {"in order", {{1, 2, 100}, {2, 2, 50}}, 150},
        {"out of order", {{2, 2, 50}, {1, 2, 100}}, 150},
        {"foreign APP2 ignored", {{1, 1, 10}, {1, 1, 30, false}}, 10},
        {"missing middle piece", {{1, 3, 10}, {3, 3, 10}}, -1},
        {"repeated piece", {{1, 2, 10}, {1, 2, 10}}, -1},
        {"counts disagree", {{1, 2, 10}, {2, 3, 10}}, -1},
        {"sequence zero", {{0, 1, 10}}, -1},
        {"sequence above count", {{2, 1, 10}}, -1},
        {"no data", {{1, 1, 0}}, -1},
        {"no markers", {}, -1},
    };
    for (const ReassemblyCase& c : cases)
    {
        std::vector<Bytes> data(c.markers.size());
        // Both vectors get their full size up front, because the markers point at each other and
        // at the data buffers. Growing a vector later would leave those pointers dangling.
        std::vector<jpeg_marker_struct> chain(c.markers.size());
        for (size_t i = 0; i < c.markers.size(); i++)
        {
            const MarkerSpec& m = c.markers[i];
            Bytes& d = data[i];
            const char* head = m.icc ? "ICC_PROFILE" : "ICC_PROFILX";
            // Twelve bytes are the eleven letters and the terminating zero. The sequence number
            // and count that follow bring the head to 14 bytes.
            d.assign(head, head + 12);
            d.push_back(static_cast<uint8_t>(m.seq));
            d.push_back(static_cast<uint8_t>(m.total));
            // The values depend on the sequence number, so pieces joined in the wrong order show
            // up: piece 1 starts with 16 and piece 2 with 32.
            for (int k = 0; k < m.dataBytes; k++)
                d.push_back(static_cast<uint8_t>(m.seq * 16 + k));
            chain[i].next = i + 1 < chain.size() ? &chain[i + 1] : nullptr;
            chain[i].marker = JPEG_APP0 + 2;
            chain[i].original_length = static_cast<unsigned>(d.size());
            chain[i].data_length = static_cast<unsigned>(d.size());
            chain[i].data = d.data();
        }
        uint32_t size = 0;
        uint8_t* profile = ReassembleJpegIccProfile(chain.empty() ? nullptr : chain.data(), &size);
        if (c.expectedSize < 0)
        {
            EXPECT_EQ(profile, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(profile, nullptr) << c.name;
        EXPECT_EQ(size, static_cast<uint32_t>(c.expectedSize)) << c.name;
        // Pieces follow each other by sequence number.
        Bytes expected;
        // No successful case has more than two pieces. The icc test matters because the foreign
        // marker also carries sequence number 1.
        for (int seq = 1; seq <= 2; seq++)
            for (const MarkerSpec& m : c.markers)
                if (m.icc && m.seq == seq)
                    for (int k = 0; k < m.dataBytes; k++)
                        expected.push_back(static_cast<uint8_t>(seq * 16 + k));
        EXPECT_EQ(Bytes(profile, profile + size), expected) << c.name;
        // The profile belongs to the caller, who releases it with ZelFree.
        ZelFree(profile);
    }
}

// The segments before the scan data: marker code and payload (without the length bytes).
std::vector<std::pair<int, Bytes>> JpegSegments(const Bytes& file)
{
    std::vector<std::pair<int, Bytes>> out;
    // Starts behind the two bytes of the start-of-image marker, which has no length field.
    size_t p = 2;
    while (p + 4 <= file.size() && file[p] == 0xFF)
    {
        int marker = file[p + 1];
        // The big-endian length counts its own two bytes but not the marker. A length of 16
        // therefore means 14 bytes of payload from p + 4, and the next segment begins at p + 18.
        size_t len = size_t(file[p + 2]) << 8 | file[p + 3];
        // A length below 2 would make the payload's end lie before its start, and one past the end
        // of the file would read outside the buffer.
        if (len < 2 || p + 2 + len > file.size()) break;
        out.emplace_back(marker, Bytes(file.begin() + p + 4, file.begin() + p + 2 + len));
        // Compressed data follows the scan header, and it is not divided into segments with
        // lengths.
        if (marker == 0xDA) break;
        p += 2 + len;
    }
    return out;
}

// An RGB profile padded to the requested size, with its header's size field adjusted.
Bytes PaddedRgbProfile(uint32_t size)
{
    Bytes profile = ReadBytes("/usr/share/color/icc/sRGB.icc");
    // A profile that is missing, shorter than the 128-byte header or already too long gives an
    // empty result, which the caller's size check turns into a failure.
    if (profile.size() < 128 || profile.size() > size) return {};
    profile.resize(size, 0);
    // The size is stored with its highest byte first: 70000 is 0x11170, so the bytes are 00 01 11
    // 70.
    profile[0] = uint8_t(size >> 24);
    profile[1] = uint8_t(size >> 16);
    profile[2] = uint8_t(size >> 8);
    profile[3] = uint8_t(size);
    return profile;
}

TEST(JpgCodec, LargeIccProfileIsSplitOverApp2MarkersAndReadBack)
{
    TempFolder tmp;
    Bytes profile = PaddedRgbProfile(70000);
    ASSERT_EQ(profile.size(), 70000u);
    tc::ImageInfo info = MakeInfo(8, 8, PixelFormat(19));
    info.SetIccProfile(profile.data(), static_cast<uint32_t>(profile.size()), "big");
    ASSERT_NE(info.GetIccProfile(), nullptr);
    ASSERT_TRUE(EncodeFile(new JpgEncoder(), tmp / "icc.jpg", info, PatternRows(8, 8, PixelFormat(19), 1)));

    std::vector<std::vector<int>> pieces; // seq, total, data bytes
    // The length test comes first, so that neither the comparison nor the bytes 12 and 13 reach
    // past a short payload.
    for (auto& [marker, payload] : JpegSegments(ReadBytes(tmp / "icc.jpg")))
        if (marker == 0xE2 && payload.size() >= 14 && std::memcmp(payload.data(), "ICC_PROFILE", 12) == 0)
            pieces.push_back({payload[12], payload[13], static_cast<int>(payload.size()) - 14});
    // A segment length is at most 65535. Less its own 2 bytes and the 14-byte head, 65519 remain
    // for the first piece, and 70000 - 65519 = 4481 go into the second.
    EXPECT_EQ(pieces, (std::vector<std::vector<int>>{{1, 2, 65519}, {2, 2, 4481}}));

    DecodedFile back = DecodeFile(new JpgDecoder(), tmp / "icc.jpg");
    ASSERT_TRUE(back.ok);
    ASSERT_NE(back.info.GetIccProfile(), nullptr);
    EXPECT_EQ(
        Bytes(back.info.GetIccProfileData(), back.info.GetIccProfileData() + back.info.GetIccProfileSize()),
        profile);
}

struct ResolutionCase
{
    const char* name;
    int jfifUnit;
    int xDensity, yDensity;
    int exifUnit;        // 0: no Exif
    double exifX, exifY; // 0: tag absent
    double expectX, expectY;
    int expectUnit;
};

TEST(JpgDecoder, ResolutionFromJfifAndExif)
{
    // A JFIF unit of 1 or 2 settles the matter, so 200 stands against the 300 in Exif. With unit 0
    // a usable Exif unit is taken, and otherwise equal densities of 72 are read as 72 per inch,
    // while 1 by 1 is a mere aspect ratio and gives 96.
    const ResolutionCase cases[] = {
        {"aspect only", 0, 1, 1, 0, 0, 0, 96, 96, 8},
        {"per inch", 1, 300, 150, 0, 0, 0, 300, 150, 8},
        {"per cm", 2, 118, 59, 0, 0, 0, 118, 59, 9},
        {"unitless densities", 0, 72, 72, 0, 0, 0, 72, 72, 8},
        {"Exif per cm without YResolution", 0, 1, 1, 3, 118, 0, 118, 118, 9},
        {"Exif per inch", 0, 1, 1, 2, 300, 240, 300, 240, 8},
        {"JFIF unit wins over Exif", 1, 200, 200, 2, 300, 300, 200, 200, 8},
        {"unknown Exif unit", 0, 1, 1, 5, 300, 300, 96, 96, 8},
    };
    TempFolder tmp;
    for (const ResolutionCase& c : cases)
    {
        const std::string path = tmp / "res.jpg";
        ASSERT_TRUE(
            EncodeFile(new JpgEncoder(), path, MakeInfo(8, 8, PixelFormat(10)), PatternRows(8, 8, 10, 2)));
        Bytes file = ReadBytes(path);
        // The JFIF segment follows the start of image: FF E0, length, "JFIF\0", version.
        ASSERT_EQ(std::memcmp(&file[6], "JFIF", 4), 0);
        // The unit sits at byte 13: 2 bytes start of image, 2 marker, 2 length, 5 for the name
        // with its zero and 2 for the version. Both densities follow as 16-bit numbers, high byte
        // first.
        file[13] = static_cast<uint8_t>(c.jfifUnit);
        file[14] = uint8_t(c.xDensity >> 8);
        file[15] = uint8_t(c.xDensity);
        file[16] = uint8_t(c.yDensity >> 8);
        file[17] = uint8_t(c.yDensity);
        // The patched file must be on disk before Exiv2 opens it, since Exiv2 adds its tags to
        // what it finds there.
        WriteBytes(path, file);
        if (c.exifUnit)
        {
            auto image = Exiv2::ImageFactory::open(path);
            image->readMetadata();
            Exiv2::ExifData& exif = image->exifData();
            exif["Exif.Image.ResolutionUnit"] = uint16_t(c.exifUnit);
            // A zero leaves the tag out altogether, which is how the case without YResolution
            // comes about.
            if (c.exifX) exif["Exif.Image.XResolution"] = Exiv2::URational(int(c.exifX), 1);
            if (c.exifY) exif["Exif.Image.YResolution"] = Exiv2::URational(int(c.exifY), 1);
            image->writeMetadata();
        }
        DecodedFile d = DecodeFile(new JpgDecoder(), path);
        ASSERT_TRUE(d.ok) << c.name;
        // A missing value is taken from the other axis in that axis's own unit, so both
        // are compared in the expected unit.
        EXPECT_EQ(d.info.xUnit, c.expectUnit) << c.name;
        EXPECT_NEAR(d.info.GetXResolution(c.expectUnit), c.expectX, 1e-9) << c.name;
        EXPECT_NEAR(d.info.GetYResolution(c.expectUnit), c.expectY, 1e-9) << c.name;
    }
}

struct PixelCase
{
    const char* name;
    PixelFormat written;
    Bytes pixel;
    // The format the decoder reports, which need not be the one written: PixelFormat(19) comes
    // back as PixelFormat(20) with the bytes reversed, and PixelFormat(23) as PixelFormatCmyk8
    // with the bytes in place.
    PixelFormat read;
    Bytes expected;
};

TEST(JpgCodec, PixelsKeepTheirChannelsThroughWriteAndRead)
{
    const PixelCase cases[] = {
        {"gray", PixelFormat(10), {77}, PixelFormat(10), {77}},
        {"RGB bytes come back as BGR", PixelFormat(19), {200, 30, 90}, PixelFormat(20), {90, 30, 200}},
        {"BGR rows", PixelFormat(20), {90, 30, 200}, PixelFormat(20), {90, 30, 200}},
        {"CMYK inks", PixelFormatCmyk8, {200, 10, 50, 100}, PixelFormatCmyk8, {200, 10, 50, 100}},
        {"32-bit CMYK", PixelFormat(23), {20, 220, 150, 5}, PixelFormatCmyk8, {20, 220, 150, 5}},
    };
    TempFolder tmp;
    // Full quality keeps the loss of a solid colour within the tolerance of 3 used below.
    JpegSaveQuality = 100;
    for (const PixelCase& c : cases)
    {
        const std::string path = tmp / "px.jpg";
        ASSERT_TRUE(
            EncodeFile(new JpgEncoder(), path, MakeInfo(16, 16, c.written), SolidRows(16, 16, c.pixel)))
            << c.name;
        DecodedFile d = DecodeFile(new JpgDecoder(), path);
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.info.GetPixelFormat(), c.read) << c.name;
        ASSERT_EQ(d.rows.size(), 16u);
        // The number of expected bytes is also the pixel's width, so this reads pixel 8 of row 8:
        // for four inks the bytes 32 to 35. A pixel inside the picture is as good as another,
        // since the colour is solid.
        for (size_t i = 0; i < c.expected.size(); i++)
            EXPECT_NEAR(d.rows[8][8 * c.expected.size() + i], c.expected[i], 3) << c.name << " channel " << i;
    }
}

TEST(JpgDecoder, CmykFileFromImageMagickReadsItsInks)
{
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    TempFolder tmp;
    ASSERT_TRUE(RunTool("convert -size 16x16 'xc:cmyk(80%,10%,20%,40%)' -quality 100 " + tmp / "cmyk.jpg"));
    DecodedFile d = DecodeFile(new JpgDecoder(), tmp / "cmyk.jpg");
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.info.GetPixelFormat(), PixelFormatCmyk8);
    // The percentages of 255: 80% is 204, 10% is 25.5 and so about 26, 20% is 51 and 40% is 102.
    // Full ink is thus 255, not 0. The offset 16 below is pixel 4 at four bytes each.
    const int expected[4] = {204, 26, 51, 102};
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(d.rows[4][16 + i], expected[i], 3) << "ink " << i;
}

struct TruncationCase
{
    const char* name;
    bool progressive;
    double keep;   // fraction of the file kept; 0 cuts a few bytes into the first scan
    bool complete; // every row comes out (the data that is there covers the whole picture)
    bool warned;
};

// Rows decoded past the end of the data would be made up: a cut baseline file delivers only
// the rows it holds and then fails, and so does a progressive file cut inside its first (DC)
// scan; a progressive file cut in a later scan still holds the whole picture, less sharp.
TEST(JpgDecoder, TruncatedFileDeliversOnlyTheRowsItHolds)
{
    const TruncationCase cases[] = {
        {"whole baseline", false, 1.0, true, false},
        {"cut baseline", false, 0.6, false, true},
        {"whole progressive", true, 1.0, true, false},
        {"cut progressive", true, 0.6, true, true},
        {"progressive cut in its DC scan", true, 0, false, true},
    };
    TempFolder tmp;
    const std::string whole = tmp / "whole.jpg";
    ASSERT_TRUE(
        EncodeFile(new JpgEncoder(), whole, MakeInfo(64, 64, PixelFormat(19)), PatternRows(64, 64, 19, 3)));
    for (const TruncationCase& c : cases)
    {
        std::string source = whole;
        if (c.progressive)
        {
            // Without the tool the progressive cases are skipped one by one, and the baseline
            // cases still run.
            if (!HaveTool("convert")) continue;
            source = tmp / "progressive.jpg";
            ASSERT_TRUE(RunTool("convert " + whole + " -interlace JPEG " + source));
        }
        Bytes bytes = ReadBytes(source);
        // Decoded before the bytes are cut, to give the rows that the shortened file is measured
        // against.
        const DecodedFile reference = DecodeBytes(new JpgDecoder(), bytes);
        ASSERT_TRUE(reference.ok) << c.name;
        if (c.keep > 0)
            bytes.resize(static_cast<size_t>(bytes.size() * c.keep));
        else
        {
            const Bytes sos = {0xFF, 0xDA};
            auto at = std::search(bytes.begin(), bytes.end(), sos.begin(), sos.end());
            ASSERT_NE(at, bytes.end()) << c.name;
            // The offset of the scan marker plus its 2 bytes plus the scan header's length, which
            // includes the length field. With a length of 12 the data starts 14 bytes after the
            // marker, and 4 bytes of it are kept. This must be worked out before the resize, which
            // may invalidate the iterator.
            const size_t header = size_t(at - bytes.begin()) + 2 + size_t(at[2] << 8 | at[3]);
            bytes.resize(header + 4);
        }
        MessageCapture messages;
        DecodedFile d = DecodeBytes(new JpgDecoder(), bytes);
        EXPECT_EQ(d.ok, c.complete) << c.name;
        if (c.complete)
        {
            // Holds for the cut progressive file too: it counts as decoded, with a warning but no
            // error.
            EXPECT_EQ(d.rowsRead, 64) << c.name;
            EXPECT_TRUE(messages.errors.empty()) << c.name;
        }
        else
        {
            EXPECT_LT(d.rowsRead, 64) << c.name;
            EXPECT_EQ(messages.errors, std::vector<std::string>{"File truncated"}) << c.name;
            // What did come out is the file's own data, row for row.
            for (int y = 0; y < d.rowsRead; ++y)
                EXPECT_EQ(d.rows[size_t(y)], reference.rows[size_t(y)]) << c.name << " row " << y;
        }
        // The same text serves both levels. A cut that loses rows gives a warning as well as an
        // error, and one that merely loses sharpness gives the warning alone.
        EXPECT_EQ(messages.warnings,
                  c.warned ? std::vector<std::string>{"File truncated"} : std::vector<std::string>{})
            << c.name;
    }
}

// A JPEG of two components, which libjpeg writes when asked for an unknown colour space.
Bytes TwoComponentJpeg()
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null pointer and a size of 0, libjpeg allocates the buffer itself and enlarges it as
    // needed. The pointer and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = 8;
    cinfo.image_height = 8;
    cinfo.input_components = 2;
    cinfo.in_color_space = JCS_UNKNOWN;
    // Derives the file's colour space from in_color_space, so that field must be set first. An
    // unknown space keeps the two components as they are.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Eight pixels of two components make 16 bytes.
    unsigned char row[16] = {};
    for (int y = 0; y < 8; y++)
    {
        JSAMPROW r = row;
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes(out, out + size);
    // The buffer from jpeg_mem_dest is the caller's to release, and it comes from malloc. The
    // bytes have been copied out by now.
    free(out);
    return bytes;
}

TEST(JpgDecoder, TwoComponentFileIsRefused)
{
    Bytes file = TwoComponentJpeg();
    MessageCapture messages;
    DecodedFile d = DecodeBytes(new JpgDecoder(), file);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(messages.errors, std::vector<std::string>{"Unknown image type"});
}

TEST(JpgDecoder, CorruptHeaderFailsWithTheLibraryMessage)
{
    TempFolder tmp;
    ASSERT_TRUE(EncodeFile(new JpgEncoder(), tmp / "a.jpg", MakeInfo(8, 8, PixelFormat(10)),
                           PatternRows(8, 8, 10, 4)));
    Bytes file = ReadBytes(tmp / "a.jpg");
    // Zero the length of the segment after the JFIF one: an impossible marker length.
    size_t second = 4 + (size_t(file[4]) << 8 | file[5]);
    // The second segment starts at 4 plus the JFIF length, because that length is counted from
    // byte 4. For a length of 16 it starts at 20, and bytes 22 and 23 are cleared.
    file[second + 2] = 0;
    file[second + 3] = 0;
    MessageCapture messages;
    DecodedFile d = DecodeBytes(new JpgDecoder(), file);
    EXPECT_FALSE(d.ok);
    // One failure must give one message. The wording is the library's own, so it is only required
    // not to be empty.
    ASSERT_EQ(messages.errors.size(), 1u);
    EXPECT_FALSE(messages.errors[0].empty());
}

struct SizeCase
{
    int width, height;
    bool accepted;
};

TEST(JpgEncoder, SidesAbove65500AreRefusedBeforeWriting)
{
    // The limit itself is allowed: 65500 passes and 65501 fails, for the width and for the height
    // alike.
    const SizeCase cases[] = {{65500, 1, true}, {65501, 1, false}, {1, 65501, false}};
    TempFolder tmp;
    for (const SizeCase& c : cases)
    {
        MessageCapture messages;
        const std::string path = tmp / "wide.jpg";
        tc::ImageInfo info = MakeInfo(c.width, c.height, PixelFormat(10));
        // The refused sizes get no rows, since the encoder is expected to fail before it takes
        // one.
        bool ok = EncodeFile(new JpgEncoder(), path, info,
                             c.accepted ? PatternRows(c.width, c.height, 10, 5) : std::vector<Bytes>{});
        EXPECT_EQ(ok, c.accepted) << c.width << "x" << c.height;
        if (!c.accepted)
        {
            EXPECT_EQ(messages.errors, std::vector<std::string>{"Image is too large for image format"});
            EXPECT_TRUE(ReadBytes(path).empty());
        }
    }
}

TEST(JpgEncoder, WriteFailureReportsTheLibraryMessage)
{
    // A read-only memory file: every buffer flush comes up short.
    uint8_t tiny[16] = {};
    MemFile* file = MemFile::CreateReadOnly(tiny, sizeof tiny);
    MessageCapture messages;
    JpgEncoder* encoder = new JpgEncoder();
    tc::ImageInfo info = MakeInfo(256, 256, PixelFormat(19));
    bool ok = encoder->Open(file, info, 1, 1);
    auto rows = PatternRows(256, 256, 19, 6);
    // libjpeg collects output before passing it on, so the failure may come some rows after the
    // start. The loop stops at the first row that is refused.
    for (int y = 0; ok && y < 256; y++)
    {
        ImageRow row(256, PixelFormat(19), rows[y].data());
        ok = encoder->WriteNextRow(row);
    }
    // The encoder is closed and deleted before the checks, so a failing assertion cannot leave it
    // behind.
    encoder->Close(true);
    DeleteFormat(&encoder);
    EXPECT_FALSE(ok);
    ASSERT_FALSE(messages.errors.empty());
    // The exact text is left to the library, so it is enough that the last error speaks of
    // writing.
    EXPECT_NE(messages.errors.back().find("write"), std::string::npos) << messages.errors.back();
}

TEST(JpgEncoder, MetadataStepOnlyWhenThereIsSomethingToWrite)
{
    TempFolder tmp;
    char today[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The local calendar day, in the form in which Exiv2 prints an IPTC date, so the two can be
    // compared as text.
    std::strftime(today, sizeof today, "%Y-%m-%d", &local);

    // RGB without source metadata: nothing beyond what libjpeg writes.
    ASSERT_TRUE(EncodeFile(new JpgEncoder(), tmp / "rgb.jpg", MakeInfo(8, 8, PixelFormat(19)),
                           PatternRows(8, 8, 19, 7)));
    auto rgb = Exiv2::ImageFactory::open(tmp / "rgb.jpg");
    rgb->readMetadata();
    EXPECT_TRUE(rgb->exifData().empty());
    EXPECT_TRUE(rgb->iptcData().empty());
    EXPECT_TRUE(rgb->xmpData().empty());

    // CMYK without source IPTC: exactly the digitisation date of the day.
    ASSERT_TRUE(EncodeFile(new JpgEncoder(), tmp / "cmyk.jpg", MakeInfo(8, 8, PixelFormatCmyk8),
                           PatternRows(8, 8, PixelFormatCmyk8, 8)));
    auto cmyk = Exiv2::ImageFactory::open(tmp / "cmyk.jpg");
    cmyk->readMetadata();
    // The count is asserted first, because the lines below dereference the first entry.
    ASSERT_EQ(cmyk->iptcData().count(), 1u);
    EXPECT_EQ(cmyk->iptcData().begin()->key(), "Iptc.Application2.DigitizationDate");
    EXPECT_EQ(cmyk->iptcData().begin()->toString(), today);
}

// An XMP packet as a camera or editor stores it, with the given properties of the Dublin Core
// namespace and no padding.
std::string XmpPacket(const std::string& properties)
{
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
           "xmlns:x=\"adobe:ns:meta/\">"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
           "rdf:about=\"\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
           properties + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

// The size a "does not fit" warning gives for the block, 0 when the text is another one.
size_t LeftOutSize(const std::string& warning, const std::string& block)
{
    const std::string head = "The " + block + " (";
    const std::string tail = " bytes) does not fit a JPEG file and was left out.";
    // The length is checked before the tail is compared. Otherwise a text in which head and tail
    // overlap would make the subtraction for the digits wrap around.
    if (warning.rfind(head, 0) != 0 || warning.size() < head.size() + tail.size() ||
        warning.compare(warning.size() - tail.size(), tail.size(), tail) != 0)
        return 0;
    std::string digits = warning.substr(head.size(), warning.size() - head.size() - tail.size());
    // The number may be grouped by commas, which strtoul would stop at: "66,012" has to become
    // 66012. A text of another form gives 0 and fails the callers' lower bound.
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return size_t(std::strtoul(digits.c_str(), nullptr, 10));
}

uint16_t Orientation(const Exiv2::ExifData& exif)
{
    auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    // Exif orientations start at 1, so 0 can stand for an absent tag.
    return it == exif.end() ? 0 : uint16_t(it->toLong(0));
}

TEST(JpgEncoder, ResizedJpegKeepsItsExifWhenItsXmpCannotFollow)
{
    std::string keywords;
    // Each entry is 29 characters, 17 of markup and 12 of text, so 2228 of them make 64,612 before
    // the frame of the packet is added.
    for (int i = 0; i < 2228; i++)
    {
        char item[40];
        std::snprintf(item, sizeof item, "<rdf:li>keyword%05d</rdf:li>", i);
        keywords += item;
    }
    struct Case
    {
        const char* name;
        std::string packet;
        bool xmpKept;
    };
    const Case cases[] = {
        // 64,945 bytes in the source; rewritten with a blank between elements it needs more
        // than a segment even without its padding.
        {"many short properties", XmpPacket("<dc:subject><rdf:Bag>" + keywords + "</rdf:Bag></dc:subject>"),
         false},
        // Past a segment only by the padding of the rewritten packet.
        {"one long property", XmpPacket("<dc:source>" + std::string(63500, 'a') + "</dc:source>"), true},
    };
    TempFolder tmp;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string in = tmp / "in.jpg", out = tmp / "out.jpg";
        ASSERT_TRUE(
            EncodeFile(new JpgEncoder(), in, MakeInfo(64, 48, PixelFormat(19)), PatternRows(64, 48, 19, 3)));
        {
            // The inner block ends the image object's life before the decoder opens the same file.
            auto source = Exiv2::ImageFactory::open(in);
            source->readMetadata();
            source->exifData()["Exif.Image.Orientation"] = uint16_t(6);
            source->exifData()["Exif.Image.Make"] = std::string("Ornaxo");
            source->setXmpPacket(c.packet);
            // Makes Exiv2 store the packet exactly as given. Written from its parsed properties,
            // the packet would be laid out anew and lose the size this test is built on.
            source->writeXmpFromPacket(true);
            source->writeMetadata();
        }
        const DecodedFile decoded = DecodeFile(new JpgDecoder(), in);
        ASSERT_TRUE(decoded.ok);
        // Without this the first case could pass for the wrong reason, as a source that had lost
        // its XMP would also give a result without any.
        ASSERT_TRUE(decoded.info.metadata && decoded.info.metadata->HasXmp());

        tc::ImageInfo half = MakeInfo(32, 24, PixelFormat(19));
        // The new picture gets a clone, so the decoded one keeps its own metadata.
        half.SetMetadata(CloneMetadata(decoded.info.metadata));
        // Created after the source has been prepared, so that only warnings from encoding the
        // smaller picture are counted.
        MessageCapture messages;
        ASSERT_TRUE(EncodeFile(new JpgEncoder(), out, half, PatternRows(32, 24, 19, 4)));

        auto result = Exiv2::ImageFactory::open(out);
        result->readMetadata();
        EXPECT_EQ(Orientation(result->exifData()), 6);
        EXPECT_NE(result->exifData().findKey(Exiv2::ExifKey("Exif.Image.Make")), result->exifData().end());
        if (c.xmpKept)
        {
            EXPECT_TRUE(messages.warnings.empty()) << messages.warnings.front();
            auto source = result->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.source"));
            ASSERT_NE(source, result->xmpData().end());
            EXPECT_EQ(source->toString().size(), 63500u);
        }
        else
        {
            EXPECT_TRUE(result->xmpData().empty());
            ASSERT_EQ(messages.warnings.size(), 1u);
            // 65504 is the most XMP one segment can hold: 65535 less 2 bytes for the length and 29
            // for the name that introduces the packet. The size reported must therefore be above
            // it.
            EXPECT_GT(LeftOutSize(messages.warnings[0], "XMP metadata"), 65504u) << messages.warnings[0];
        }
    }
}

TEST(JpgEncoder, EachBlockThatCannotFitIsLeftOutAlone)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*fill)(Exiv2::ExifData&, Exiv2::IptcData&);
        bool exifKept;
    };
    const Case cases[] = {
        // Four texts just below the size at which Exiv2 drops a tag by itself.
        {"Exif of 76 KB",
         [](Exiv2::ExifData& exif, Exiv2::IptcData&)
         {
             for (const char* key : {"Exif.Image.ImageDescription", "Exif.Image.Artist",
                                     "Exif.Image.Copyright", "Exif.Image.Software"})
                 exif[key] = std::string(19000, 'e');
         },
         false},
        // Exiv2 spreads IPTC over as many segments as it needs.
        {"IPTC of 90 KB",
         [](Exiv2::ExifData&, Exiv2::IptcData& iptc)
         {
             // Thirty keywords of 3000 characters make 90,000 bytes. The letter runs from a to z
             // and then starts again.
             for (int i = 0; i < 30; i++)
             {
                 Exiv2::StringValue value(std::string(3000, char('a' + i % 26)));
                 iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
             }
         },
         true},
    };
    TempFolder tmp;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        tcMetadata* metadata = CreateMetadata();
        Exiv2::ExifData* exif = nullptr;
        Exiv2::IptcData* iptc = nullptr;
        Exiv2::XmpData* xmp = nullptr;
        // The pointers lead into the metadata object itself, so what is written through them below
        // is what the encoder later finds.
        metadata->GetMetadata(&exif, &iptc, &xmp);
        (*exif)["Exif.Image.Orientation"] = uint16_t(6);
        (*iptc)["Iptc.Application2.City"] = std::string("Paris");
        (*xmp)["Xmp.dc.title"] = "A title";
        c.fill(*exif, *iptc);
        // Taken after the case has added its entries: the city alone gives 1, with the thirty
        // keywords it is 31. None may be lost on the way.
        const size_t iptcCount = iptc->count();
        tc::ImageInfo info = MakeInfo(16, 16, PixelFormat(19));
        info.SetMetadata(metadata);
        MessageCapture messages;
        const std::string out = tmp / "out.jpg";
        // Leaving out a block is no failure. The picture is written and the encoder still
        // succeeds.
        ASSERT_TRUE(EncodeFile(new JpgEncoder(), out, info, PatternRows(16, 16, 19, 5)));

        auto result = Exiv2::ImageFactory::open(out);
        result->readMetadata();
        // IPTC and XMP must survive in both cases, which shows that dropping the Exif block does
        // not touch its neighbours.
        EXPECT_EQ(result->iptcData().count(), iptcCount);
        EXPECT_NE(result->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.title")), result->xmpData().end());
        if (c.exifKept)
        {
            EXPECT_EQ(Orientation(result->exifData()), 6);
            EXPECT_TRUE(messages.warnings.empty()) << messages.warnings.front();
        }
        else
        {
            EXPECT_TRUE(result->exifData().empty());
            ASSERT_EQ(messages.warnings.size(), 1u);
            // The four texts alone come to 4 * 19000 = 76,000 bytes, and the tag structure around
            // them puts the reported size above that.
            EXPECT_GT(LeftOutSize(messages.warnings[0], "Exif metadata"), 76000u) << messages.warnings[0];
        }
    }
}

} // namespace
