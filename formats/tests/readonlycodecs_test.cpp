// The read-only codecs (GIF, WebP, OpenEXR, Photoshop documents, camera raw) on files made at
// test time by the formats' own tools and libraries: ImageMagick, cwebp and gif2webp, the
// OpenEXR library, libtiff for a DNG (no Debian package ships a camera raw sample), and
// Photoshop documents written byte by byte where the tools cannot make the case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include <Imath/half.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <exiv2/exiv2.hpp>

#include "codectestfiles.h"
#include "formats/psd/psddecoder.h"
#include "testimages.h"
#include "tifftestfiles.h"
#include "zel/pixelformat.h"
#include "zel/wxzelfile.h"
#include "zel/zelfile.h"

using codectest::RunTool;
using codectest::TempFolder;

namespace
{

// The first error the codec for an extension gives in the given header mode, with reporting on.
std::string HeaderError(const char* extension, const Bytes& bytes, int mode, tc::ImageInfo* info = nullptr)
{
    // The recorder must exist before the header is read and until the return, because the text
    // handed back on failure is the first entry of its error list.
    MessageRecorder messages;
    ZelFile* file = OpenMemory(bytes);
    FormatDecoder* decoder = CreateDecoderForFile(FindCodecByExtension(extension), file);
    // ReadHeader is called directly here, without Open or Probe, so the image info it fills has to
    // be put in place by hand first.
    decoder->imageInfo = new tc::ImageInfo();
    const bool ok = decoder->ReadHeader(mode);
    // The copy is taken before Close and delete, after which the decoder's own info can no longer
    // be read. On failure the caller's info stays as it was.
    if (ok && info) *info = *decoder->imageInfo;
    decoder->Close();
    delete decoder;
    file->Close();
    // The bracketed texts cannot be mistaken for codec errors: one stands for success, the other
    // for a refusal that reported nothing. A table of cases can therefore compare one string for
    // all three outcomes.
    if (ok) return "(read)";
    return messages.errors.empty() ? "(no message)" : messages.errors.front();
}

// A Photoshop document written by hand: header, empty colour-mode data, resources and layer
// sections, then raw planar channels of the given depth whose samples follow a pattern.
Bytes MakePsd(uint16_t mode, uint16_t channels, uint16_t depth, uint32_t width, uint32_t height)
{
    // The signature, the version as a big-endian 1, and six reserved zero bytes. The channel count
    // follows directly at offset 12.
    Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    // Photoshop files are big-endian whatever the host is, so the bytes are split off by shifts,
    // highest first: a width of 5 is stored as 0, 0, 0, 5.
    auto put16 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); };
    auto put32 = [&](uint32_t v) {
        b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    };
    // The order of the next five fields is fixed by the format, with height before width.
    put16(channels);
    put32(height);
    put32(width);
    put16(depth);
    put16(mode);
    // A length of zero makes each of the next three sections empty, so the reader gets from the
    // header to the picture data with nothing to skip.
    put32(0); // colour-mode data
    put32(0); // image resources
    put32(0); // layers and masks
    put16(0); // raw image data
    for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t i = 0; i < width * height; ++i)
        {
            // Channels are written one after the other, and i counts the pixels of one channel row
            // by row. Channel 1, pixel 7 gives 61 + 119 = 180, thus 180/255: byte 180 at depth 8
            // and 180 * 257 = 46260 at depth 16. The tests repeat this formula for the expected
            // values, so both must change together.
            const float value = float((c * 61 + i * 17) % 256) / 255.0f;
            if (depth == 8)
                b.push_back(uint8_t(value * 255 + 0.5f));
            else if (depth == 16)
                put16(uint32_t(value * 65535 + 0.5f));
            else
            {
                // Every depth other than 8 and 16 is written as 32-bit floats, including 1 and 12,
                // whose cases expect the document to be refused. The float's bits go through
                // memcpy because put32 takes an integer, and a pointer cast would break the
                // aliasing rules.
                uint32_t bits;
                std::memcpy(&bits, &value, 4);
                put32(bits);
            }
        }
    return b;
}

// An EXR written by the library with the given data window; pixel (x, y) has red x, green y
// and alpha 1, blue the given value.
void WriteExr(const std::string& path, int minX, int minY, int maxX, int maxY, half blue)
{
    // Both corners of the box belong to the window, hence the + 1 in the sizes below: 10 to 109 is
    // 100 pixels. The same box serves as display window and data window.
    const Imath::Box2i window(Imath::V2i(minX, minY), Imath::V2i(maxX, maxY));
    Imf::RgbaOutputFile out(path.c_str(), Imf::Header(window, window), Imf::WRITE_RGBA);
    const int width = maxX - minX + 1, height = maxY - minY + 1;
    std::vector<Imf::Rgba> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] =
                Imf::Rgba(half(float(minX + x)), half(float(minY + y)), blue, half(1.0f));
    // The library finds pixel (x, y) at base + x + y * width with absolute window coordinates, so
    // the base is moved back until the window's first pixel falls on element 0. For a window
    // starting at (10, 20) and 100 wide that is 10 + 2000 elements before the vector's data.
    out.setFrameBuffer(pixels.data() - minX - size_t(minY) * width, 1, size_t(width));
    out.writePixels(height);
}

// A linear DNG written with libtiff: 16-bit RGB samples, the given TIFF orientation. The raw
// library takes nothing below 22 pixels a side for a camera file.
Bytes MakeDng(uint32_t width, uint32_t height, uint16_t orientation)
{
    tifftest::TiffSpec s;
    s.width = width;
    s.height = height;
    s.bits = 16;
    // Linear raw data already has all three colours at each pixel, unlike a sensor mosaic with one
    // sample per pixel.
    s.samples = 3;
    s.photometric = 34892; // LinearRaw
    // Three samples of two bytes make six bytes a pixel.
    s.pixels.resize(size_t(width) * height * 6);
    // The second term adds 3 for each row down. At width 32 a row has 192 bytes, so byte 192 opens
    // row 1 with 1344 + 3, which is 67 modulo 256, while row 0 opens with 0. Neighbouring rows
    // differ, and a row delivered in the wrong place shows up in a comparison.
    for (size_t i = 0; i < s.pixels.size(); ++i)
        s.pixels[i] = uint8_t(i * 7 + (i / (width * 6)) * 3);
    // The remaining tags are set through a callback that receives the TIFF handle. The orientation
    // is captured by value, so the callback does not depend on this function's parameter.
    s.tags = [orientation](TIFF* tif)
    {
        static const uint8_t version[4] = {1, 4, 0, 0};
        TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
        TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Ornaxo Test Camera");
        TIFFSetField(tif, TIFFTAG_MAKE, "Ornaxo");
        TIFFSetField(tif, TIFFTAG_MODEL, "Test Camera");
        TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    };
    return tifftest::MakeTiff(s);
}

std::string Description(const FormatCodec* codec)
{
    // The temporary String lives until the end of the full return expression, so its characters
    // are still valid while the returned std::string copies them.
    return codec ? codec->GetDescription().c_str() : "(none)";
}

// GoogleTest builds a new fixture object for each test, so the codecs are registered before the
// body runs and gone again before the next test starts.
class ReadOnlyCodecs : public ::testing::Test
{
protected:
    StandardRegistry registry;
    TempFolder tmp;
    std::string Path(const char* name) const { return tmp / name; }
};

} // namespace

// A still picture with alpha and a two-frame animation are made by the tools, then read whole, cut
// and relabelled in several header modes. After that the still picture's pixels are compared with
// what ImageMagick reads from the same file.
TEST_F(ReadOnlyCodecs, WebPHeadersAndPixels)
{
    // The expression gives column i the alpha i/16, so alpha runs from 0 in column 0 to 15/16 in
    // the last. A wrong column or a lost alpha channel therefore changes the result.
    ASSERT_TRUE(RunTool("convert -size 16x8 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel " +
                        Path("a.png")));
    ASSERT_TRUE(RunTool("cwebp -quiet -lossless " + Path("a.png") + " -o " + Path("alpha.webp")));
    ASSERT_TRUE(RunTool("convert -delay 10 -size 20x12 xc:red xc:blue " + Path("anim.gif")));
    ASSERT_TRUE(RunTool("gif2webp -quiet " + Path("anim.gif") + " -o " + Path("anim.webp")));
    const Bytes alpha = codectest::ReadBytes(Path("alpha.webp"));
    const Bytes anim = codectest::ReadBytes(Path("anim.webp"));
    Bytes otherForm = alpha;
    // A RIFF file has its tag in bytes 0 to 3, a length in 4 to 7 and the form type in 8 to 11.
    // Only the form type is replaced, so the codec must look beyond the RIFF tag. This is also why
    // 11 bytes count as truncated: the form type is one byte short.
    std::memcpy(otherForm.data() + 8, "AVI ", 4);

    // The mode is passed straight to ReadHeader; the case names tell what 0 to 3 ask for. The
    // animation passes modes 1 and 2 and fails at 3, so its size and metadata are available
    // although its pixels are refused.
    struct Case
    {
        const char* name;
        Bytes bytes;
        int mode;
        const char* error;
    } cases[] = {
        {"11 bytes, probe", Bytes(alpha.begin(), alpha.begin() + 11), 0, "File truncated"},
        {"11 bytes, header", Bytes(alpha.begin(), alpha.begin() + 11), 1, "File truncated"},
        {"another RIFF form", otherForm, 0, "Unknown header"},
        {"another RIFF form, header", otherForm, 3, "Unknown header"},
        {"animation, header", anim, 1, "(read)"},
        {"animation, metadata", anim, 2, "(read)"},
        {"animation, pixels", anim, 3, "File read error"},
        {"cut short", Bytes(alpha.begin(), alpha.end() - 10), 3, "File read error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeaderError("webp", c.bytes, c.mode), c.error) << c.name;

    tc::ImageInfo info;
    ASSERT_EQ(HeaderError("webp", anim, 1, &info), "(read)");
    EXPECT_EQ(info.width, 20);
    EXPECT_EQ(info.height, 12);

    // Lossless with alpha: B, G, R, A exactly as ImageMagick reads the same file.
    const DecodedImage image = Decode(alpha);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.type, kPixelArgb32);
    // The reference comes from the WebP file and not from a.png, because cwebp may change the
    // colours below fully transparent pixels, and column 0 is fully transparent. The -v keeps od
    // from replacing repeated lines with an asterisk, which would end the number parsing early.
    const std::string reference =
        codectest::Capture("convert " + Path("alpha.webp") + " -depth 8 rgba:- | od -An -v -tu1");
    std::vector<int> expected;
    // The stream turns false only after a failed read, so the value is stored only if the
    // extraction worked. Without the inner test the last pass would add a stray number.
    for (std::istringstream in(reference); in;)
    {
        int v;
        if (in >> v) expected.push_back(v);
    }
    ASSERT_EQ(expected.size(), size_t(16 * 8 * 4));
    for (int y : {7, 0, 3}) // any order
        for (int x = 0; x < 16; ++x)
        {
            // Both sides use four bytes a pixel. The reference is one flat list, so pixel (2, 3)
            // starts at (3 * 16 + 2) * 4 = 200.
            const uint8_t* p = image.rows[size_t(y)].data() + x * 4;
            const int* e = expected.data() + (y * 16 + x) * 4;
            // Indices 2, 1, 0, 3 bring the decoder's B, G, R, A into the R, G, B, A order of the
            // reference.
            ASSERT_EQ((std::vector<int>{p[2], p[1], p[0], p[3]}), (std::vector<int>{e[0], e[1], e[2], e[3]}))
                << x << "," << y;
        }
}

// The data window starts away from the origin, so the test shows that image row 0 and column 0 are
// the window's first row and column, and that half values reach the caller as exact floats.
TEST_F(ReadOnlyCodecs, ExrDataWindowAndHalfValues)
{
    half smallest;
    smallest.setBits(1); // the smallest positive subnormal
    WriteExr(Path("w.exr"), 10, 20, 109, 219, smallest);
    const codectest::DecodedFile decoded = codectest::DecodeBytes(
        FindCodecByExtension("exr")->CreateDecoder(), codectest::ReadBytes(Path("w.exr")));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.info.width, 100);
    EXPECT_EQ(decoded.info.height, 200);
    EXPECT_EQ(decoded.info.GetPixelFormat(), PixelFormat(0x44009C));
    ASSERT_EQ(decoded.rows.size(), 200u);
    // Row and x count within the image, while the expected red and green are window coordinates:
    // row 57, x 33 must hold red 33 + 10 = 43 and green 57 + 20 = 77. The other three probes are
    // corners.
    struct Probe
    {
        int row, x;
        float r, g;
    } probes[] = {{0, 0, 10, 20}, {0, 99, 109, 20}, {199, 0, 10, 219}, {57, 33, 43, 77}};
    for (const Probe& p : probes)
    {
        // A row is read as four floats a pixel in the order R, G, B, A. Exact comparison is sound
        // because a half holds every integer up to 2048.
        const float* px = reinterpret_cast<const float*>(decoded.rows[size_t(p.row)].data()) + p.x * 4;
        EXPECT_EQ(px[0], p.r) << p.row;
        EXPECT_EQ(px[1], p.g) << p.row;
        // Bit pattern 1 of a half is 2^-24. A conversion that flushed subnormals would deliver 0
        // here.
        EXPECT_EQ(px[2], std::ldexp(1.0f, -24));
        EXPECT_EQ(px[3], 1.0f);
    }
}

// Three things are checked in turn: which combinations of mode, channels and depth are accepted
// and with which pixel format, where the samples end up in a row, and when a fourth channel counts
// as alpha.
TEST_F(ReadOnlyCodecs, PhotoshopDocumentKinds)
{
    struct Case
    {
        const char* name;
        uint16_t mode, channels, depth;
        const char* error;
        // The expected pixel format, or 0 for a refused document, for which no format is compared.
        uint32_t word;
    } cases[] = {
        {"gray", 1, 1, 8, "Unknown image type", 0},
        {"bitmap", 0, 1, 1, "Unknown image type", 0},
        {"rgb 8", 3, 3, 8, "(read)", 0x40019},
        // A flat document's extra channel is a saved selection, not transparency.
        {"rgb 8 extra channel", 3, 4, 8, "(read)", 0x40019},
        {"rgb two extra channels", 3, 5, 8, "Unknown image type", 0},
        {"rgb 16", 3, 3, 16, "(read)", 0x4001A},
        {"rgb 32 at 16 bits", 3, 3, 32, "(read)", 0x4001A},
        {"cmyk 16", 4, 4, 16, "(read)", 0x60022},
        {"cmyk 8", 4, 4, 8, "(read)", 0x60021},
        {"lab 8", 9, 3, 8, "(read)", 0xA0019},
        {"rgb 12 bits", 3, 3, 12, "Unknown image type", 0},
    };
    for (const Case& c : cases)
    {
        // A width of 5 and a height of 3 differ, so swapped dimensions cannot pass unnoticed in
        // the later sample check.
        const Bytes psd = MakePsd(c.mode, c.channels, c.depth, 5, 3);
        tc::ImageInfo info;
        EXPECT_EQ(HeaderError("psd", psd, 3, &info), c.error) << c.name;
        if (c.word)
        {
            EXPECT_EQ(info.GetPixelFormat(), PixelFormat(int(c.word))) << c.name;
        }
    }

    // The samples arrive in the document's channel order at its own depth; 32-bit floats as
    // 16-bit values.
    for (uint16_t depth : {8, 16, 32})
    {
        const DecodedImage image = Decode(MakePsd(3, 3, depth, 5, 3));
        ASSERT_TRUE(image.ok) << depth;
        for (int c = 0; c < 3; ++c)
        {
            // In a picture 5 wide, pixel (2, 1) is sample 1 * 5 + 2 = 7 of each channel. The three
            // channels there hold 119, 180 and 241 out of 255, so a swapped channel order fails.
            const int i = 7; // pixel (2, 1)
            const double expected = double((c * 61 + i * 17) % 256) / 255.0;
            const Bytes& row = image.rows[1];
            // The file's separate channels arrive interleaved, so channel c of pixel 2 is sample 2
            // * 3 + c of the row. The 16-bit samples are joined low byte first, and a 32-bit
            // document takes the same path because it is delivered at 16 bits.
            const double got =
                depth == 8
                    ? row[size_t(2 * 3 + c)] / 255.0
                    : (row[size_t((2 * 3 + c) * 2)] | (row[size_t((2 * 3 + c) * 2 + 1)] << 8)) / 65535.0;
            // The tolerance is half a step at 8 bits and one full step at 16 bits, which leaves
            // room for the rounding of floats.
            EXPECT_NEAR(got, expected, depth == 8 ? 0.5 / 255 : 1.0 / 65535) << depth << " channel " << c;
        }
    }

    // Transparency as ImageMagick writes it: four channels, alpha as in the source.
    ASSERT_TRUE(RunTool("convert -size 6x2 xc:red -alpha set -channel A -fx 'i/5' +channel " + Path("a.png") +
                        " && convert " + Path("a.png") + " " + Path("a.psd")));
    const DecodedImage withAlpha = Decode(codectest::ReadBytes(Path("a.psd")));
    ASSERT_TRUE(withAlpha.ok);
    // The "rgb 8 extra channel" case above also has four channels but expects 0x40019, without
    // alpha. The channel count alone does not decide.
    EXPECT_EQ(withAlpha.type, PixelFormat(0x40099).GetTypeCode());
    // Column x was made with alpha x/5, which is 51 * x out of 255: 0, 51, 102 and so on up to 255
    // in column 5. Alpha is the fourth byte of each pixel.
    for (int x = 0; x < 6; ++x)
        EXPECT_NEAR(withAlpha.rows[1][size_t(x * 4 + 3)], x * 51, 1) << x;
}

TEST_F(ReadOnlyCodecs, PhotoshopDocumentCacheAndItsLifetime)
{
    const std::string one = Path("one.psd"), two = Path("two.psd");
    codectest::WriteBytes(one, MakePsd(3, 3, 8, 6, 4));
    codectest::WriteBytes(two, MakePsd(3, 3, 16, 7, 2));
    // The counter is static and other tests raise it too, so only differences from this starting
    // value mean anything.
    const uint64_t before = PsdDecoder::GetLibraryReadCount();
    const codectest::DecodedFile first =
        codectest::DecodeFile(CreateDecoderForFile(FindCodecByExtension("psd"), nullptr), one);
    ASSERT_TRUE(first.ok);
    {
        // Header, metadata and rows of the same file read the document once.
        const codectest::DecodedFile second =
            codectest::DecodeFile(CreateDecoderForFile(FindCodecByExtension("psd"), nullptr), one);
        ASSERT_TRUE(second.ok);
        EXPECT_EQ(second.rows, first.rows);
    }
    // Two complete decodes through two separate decoders raised the count by one, so the document
    // is kept beyond the life of the decoder that loaded it.
    EXPECT_EQ(PsdDecoder::GetLibraryReadCount(), before + 1);

    // Another length means another document.
    codectest::WriteBytes(one, MakePsd(3, 3, 8, 6, 5));
    // The path is the same, but five rows in place of four add 6 * 3 = 18 bytes, so the kept
    // document must not be used again.
    ASSERT_TRUE(codectest::DecodeFile(CreateDecoderForFile(FindCodecByExtension("psd"), nullptr), one).ok);
    EXPECT_EQ(PsdDecoder::GetLibraryReadCount(), before + 2);

    // A decoder keeps reading its document while another file replaces the cached one.
    ZelFile* fileOne = new wxZelFile(wxString::FromUTF8(one), 1);
    FormatDecoder* reader = CreateDecoderForFile(FindCodecByExtension("psd"), fileOne);
    ASSERT_TRUE(reader->Open());
    // This decode falls between the reader's Open and its first row. If the reader only borrowed
    // the cached document, its data would be gone by the time the rows are read.
    ASSERT_TRUE(codectest::DecodeFile(CreateDecoderForFile(FindCodecByExtension("psd"), nullptr), two).ok);
    ImageRow row(*reader->GetImageInfo());
    int rows = 0;
    while (reader->ReadNextRow(row))
        ++rows;
    // Five rows is the height of the rewritten first file; the second file has two.
    EXPECT_EQ(rows, 5);
    // The decoder goes before the file, since it was created on that file and may still use it
    // while closing.
    CloseAndDeleteDecoder(&reader);
    fileOne->Close();
}

// Each thread keeps the raw processor a decoder lets go for its next file: a file read after
// others of other sizes, orientations and depths (and after a failed probe) on one thread is
// the same file read on a new thread, row for row.
TEST_F(ReadOnlyCodecs, CameraRawReadAfterOthersEqualsAFreshRead)
{
    // The content is a DNG, but the nef name and the lookup by that extension lead to the raw
    // codec.
    const std::string path = Path("last.nef");
    codectest::WriteBytes(path, MakeDng(32, 24, ORIENTATION_RIGHTTOP));
    auto decodeLast = [&]
    { return codectest::DecodeFile(CreateDecoderForFile(FindCodecByExtension("nef"), nullptr), path); };
    codectest::DecodedFile fresh;
    // A thread that has just started has no processor left over from an earlier file, which makes
    // this the clean reference. The join must come before any use of the result, because the
    // thread writes it through a reference.
    std::thread([&] { fresh = decodeLast(); }).join();
    ASSERT_TRUE(fresh.ok);

    const std::string other = Path("other.nef");
    // Size and orientation both differ from the last file, so any setting carried over would show
    // in its dimensions or rows.
    codectest::WriteBytes(other, MakeDng(40, 30, ORIENTATION_LEFTBOT));
    ASSERT_TRUE(codectest::DecodeFile(CreateDecoderForFile(FindCodecByExtension("nef"), nullptr), other).ok);
    ZelFile* png = OpenMemory(Encode("png", 2, 2, kPixelRgb24, {Bytes(6, 1), Bytes(6, 2)}));
    FormatDecoder* raw = CreateDecoderForFile(FindCodecByExtension("nef"), png);
    // The failed probe runs on this thread as well, so the next read follows both a successful
    // file and a refused one.
    EXPECT_FALSE(raw->Probe());
    DeleteFormat(&raw);
    png->Close();

    const codectest::DecodedFile reused = decodeLast();
    ASSERT_TRUE(reused.ok);
    EXPECT_EQ(reused.info.width, fresh.info.width);
    EXPECT_EQ(reused.info.height, fresh.info.height);
    EXPECT_EQ(reused.info.GetPixelFormat(), fresh.info.GetPixelFormat());
    // An assertion and not an expectation, because the loop below indexes both lists with the same
    // y.
    ASSERT_EQ(reused.rows.size(), fresh.rows.size());
    for (size_t y = 0; y < fresh.rows.size(); ++y)
        EXPECT_EQ(reused.rows[y], fresh.rows[y]) << "row " << y;
}

// The rows must come out already turned, and the metadata must then no longer ask for a turn.
TEST_F(ReadOnlyCodecs, CameraRawIsDeliveredUpright)
{
    // The width and height are those after turning: the two quarter turns make 30 by 40 out of the
    // stored 40 by 30.
    struct Case
    {
        uint16_t orientation;
        int width, height;
    } cases[] = {
        {ORIENTATION_TOPLEFT, 40, 30}, {ORIENTATION_RIGHTTOP, 30, 40}, {ORIENTATION_LEFTBOT, 30, 40}};
    for (const Case& c : cases)
    {
        const std::string path = Path("camera.nef");
        codectest::WriteBytes(path, MakeDng(40, 30, c.orientation));
        const codectest::DecodedFile decoded =
            codectest::DecodeFile(CreateDecoderForFile(FindCodecByExtension("nef"), nullptr), path);
        ASSERT_TRUE(decoded.ok) << c.orientation;
        EXPECT_EQ(decoded.info.width, c.width) << c.orientation;
        EXPECT_EQ(decoded.info.height, c.height) << c.orientation;
        EXPECT_EQ(decoded.info.GetPixelFormat(), PixelFormat(kPixelBgr48));
        EXPECT_EQ(decoded.rowsRead, c.height);
        ASSERT_NE(decoded.info.metadata, nullptr);
        Exiv2::ExifData* exif = nullptr;
        Exiv2::XmpData* xmp = nullptr;
        decoded.info.metadata->GetMetadata(&exif, nullptr, &xmp);
        ASSERT_NE(exif, nullptr);
        // The camera make must survive, so dropping the whole EXIF block would not pass as a way
        // to lose the orientation.
        EXPECT_NE(exif->findKey(Exiv2::ExifKey("Exif.Image.Make")), exif->end());
        // The tag name is compared without its group, so an orientation left in any EXIF directory
        // is found. A viewer that honoured it would turn the upright picture a second time.
        for (const Exiv2::Exifdatum& d : *exif)
            EXPECT_NE(d.tagName(), "Orientation") << d.key();
        // XMP data is optional; without any there is no orientation to find.
        if (xmp)
        {
            EXPECT_EQ(xmp->findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")), xmp->end());
        }
    }
    // A file the library does not support fails the probe silently and detection goes on.
    MessageRecorder messages;
    ZelFile* png = OpenMemory(Encode("png", 2, 2, kPixelRgb24, {Bytes(6, 1), Bytes(6, 2)}));
    FormatDecoder* raw = CreateDecoderForFile(FindCodecByExtension("nef"), png);
    EXPECT_FALSE(raw->Probe());
    DeleteFormat(&raw);
    // Detection runs on the same file object after the failed probe and still finds the PNG.
    EXPECT_EQ(Description(DetectCodec(png)), "PNG - Portable Network Graphics");
    png->Close();
    EXPECT_TRUE(messages.errors.empty());
}

TEST_F(ReadOnlyCodecs, GifTransparencyFramesAndTruncation)
{
    // Index 1 (blue) is transparent; the left 4 columns are blue.
    ASSERT_TRUE(RunTool("convert -size 12x6 xc:red -fill blue -draw 'rectangle 0,0 3,5' -transparent blue " +
                        Path("t.gif")));
    ASSERT_TRUE(
        RunTool("convert -size 12x6 xc:red -fill lime -draw 'rectangle 0,0 3,5' " + Path("opaque.gif")));
    // The second frame is smaller and blue, so size and colour both tell which frame was decoded.
    ASSERT_TRUE(RunTool("convert -size 9x5 xc:red " + Path("f1.gif") + " && convert -size 4x3 xc:blue " +
                        Path("f2.gif") + " && gifsicle " + Path("f1.gif") + " " + Path("f2.gif") + " -o " +
                        Path("anim.gif")));
    {
        const DecodedImage t = Decode(codectest::ReadBytes(Path("t.gif")));
        ASSERT_TRUE(t.ok);
        EXPECT_EQ(t.type, kPixelArgb32);
        // Columns 3 and 4 lie on either side of the transparent edge, 0 and 11 at the ends of the
        // row.
        for (int x : {0, 3, 4, 11})
            EXPECT_EQ(t.rows[2][size_t(x * 4 + 3)], x < 4 ? 0 : 255) << x;
        // Byte 40 starts pixel 10, so this is the last two pixels of the row: opaque red as B, G,
        // R, A.
        EXPECT_EQ((Bytes(t.rows[5].begin() + 40, t.rows[5].end())), (Bytes{0, 0, 255, 255, 0, 0, 255, 255}));
        const DecodedImage opaque = Decode(codectest::ReadBytes(Path("opaque.gif")));
        ASSERT_TRUE(opaque.ok);
        EXPECT_EQ(opaque.type, kPixelRgb24);
        EXPECT_EQ((Bytes(opaque.rows[0].begin(), opaque.rows[0].begin() + 3)), (Bytes{0, 255, 0}));
    }
    {
        const DecodedImage anim = Decode(codectest::ReadBytes(Path("anim.gif")));
        ASSERT_TRUE(anim.ok);
        // Width 9, height 5 and red pixels belong to the first frame.
        EXPECT_EQ(anim.width, 9);
        EXPECT_EQ(anim.height, 5);
        EXPECT_EQ((Bytes(anim.rows[4].begin(), anim.rows[4].begin() + 3)), (Bytes{0, 0, 255}));
    }
    // Cut inside the picture data (a noisy picture compresses badly, so there is data to cut):
    // the file opens with a warning, the rows the data reaches keep their pixels and the rest
    // are the transparent colour, or the background when there is none.
    ASSERT_TRUE(RunTool("convert -size 64x64 xc: +noise Random -colors 200 " + Path("n.gif")));
    // The inner command asks for the colour of pixel (0, 0), so the transparent colour is certain
    // to occur in the random picture.
    ASSERT_TRUE(RunTool("convert " + Path("n.gif") + " -transparent '" +
                        codectest::Capture("convert " + Path("n.gif") + " -format '%[pixel:p{0,0}]' info:") +
                        "' " + Path("nt.gif")));
    for (const char* name : {"n.gif", "nt.gif"})
    {
        const Bytes whole = codectest::ReadBytes(Path(name));
        const DecodedImage full = Decode(whole);
        ASSERT_TRUE(full.ok);
        MessageRecorder messages;
        // Half of the bytes keep the header and palette and cut the compressed rows: row 0 is
        // still complete, row 63 is never reached.
        const DecodedImage cut = Decode(Bytes(whole.begin(), whole.begin() + whole.size() / 2));
        ASSERT_TRUE(cut.ok) << name;
        EXPECT_EQ(messages.warnings, std::vector<std::string>{"File truncated"});
        EXPECT_EQ(cut.rows[0], full.rows[0]) << name;
        const Bytes& last = cut.rows[63];
        const int bpp = cut.type == kPixelArgb32 ? 4 : 3;
        for (int x = 0; x < 64; ++x)
        {
            // A row without data must have one single colour, so each pixel is compared with the
            // first pixel of the same row.
            const Bytes pixel(last.begin() + x * bpp, last.begin() + (x + 1) * bpp);
            EXPECT_EQ(pixel, (Bytes(last.begin(), last.begin() + bpp))) << name << " " << x;
        }
        if (bpp == 4)
        {
            // Together with the loop above, alpha 0 in the first pixel means that the whole last
            // row is transparent.
            EXPECT_EQ(last[3], 0);
        }
    }
    // Not a GIF: refused by the probe without a message.
    MessageRecorder messages;
    ZelFile* bmp = OpenMemory(MakeBmp(MakeBmpSpec(24, 2, 2, {Bytes(6, 1), Bytes(6, 2)})));
    FormatDecoder* gif = CreateDecoderForFile(FindCodecByExtension("gif"), bmp);
    EXPECT_FALSE(gif->Probe());
    DeleteFormat(&gif);
    bmp->Close();
    EXPECT_TRUE(messages.errors.empty());
}

// Here the real codecs compete for each file, unlike in tests that name a codec by its extension.
// The same DNG bytes are stored under four names to show what the name changes.
TEST_F(ReadOnlyCodecs, DetectionOverTheWholeRegistry)
{
    ASSERT_TRUE(RunTool("convert -size 8x6 gradient:red-blue " + Path("s.png") + " && cwebp -quiet " +
                        Path("s.png") + " -o " + Path("s.webp") + " && convert " + Path("s.png") + " " +
                        Path("s.gif") + " && convert " + Path("s.png") + " " + Path("s.jpg") +
                        " && convert " + Path("s.png") + " " + Path("s.psd") + " && convert " +
                        Path("s.png") + " " + Path("s.tif")));
    WriteExr(Path("s.exr"), 0, 0, 3, 3, half(0.5f));
    const Bytes dng = MakeDng(40, 30, 1);
    codectest::WriteBytes(Path("dng.TIF"), dng);
    codectest::WriteBytes(Path("dng.nef"), dng);
    codectest::WriteBytes(Path("dng.dng"), dng);
    codectest::WriteBytes(Path("dng.xyz"), dng);
    struct Case
    {
        const char* file;
        const char* codec;
    } cases[] = {
        {"s.png", "PNG - Portable Network Graphics"},
        {"s.webp", "WebP"},
        {"s.gif", "GIF - Graphics Interchange Format"},
        {"s.jpg", "JPEG - JFIF Compliant"},
        {"s.psd", "PSD - Adobe Photoshop Document"},
        {"s.tif", "TIFF - Tagged Image File Format"},
        {"s.exr", "EXR - EXR Documents"},
        // A TIFF-structured raw file: the name decides between the raw and TIFF codecs.
        {"dng.TIF", "TIFF - Tagged Image File Format"},
        {"dng.nef", "Raw"},
        {"dng.dng", "Raw"},
        {"dng.xyz", "Raw"},
    };
    for (const Case& c : cases)
    {
        // A file opened from disk carries its name, which detection needs for the raw and TIFF
        // decision.
        ZelFile* file = new wxZelFile(wxString::FromUTF8(Path(c.file)), 1);
        ASSERT_NE(file, nullptr) << c.file;
        EXPECT_EQ(Description(DetectCodec(file)), c.codec) << c.file;
        file->Close();
    }
    // Without a name the same bytes go to the TIFF codec, whereas the unknown extension xyz above
    // went to the raw codec.
    ZelFile* memory = OpenMemory(dng);
    EXPECT_EQ(Description(DetectCodec(memory)), "TIFF - Tagged Image File Format");
    memory->Close();
}

TEST_F(ReadOnlyCodecs, PngColourKeyBecomesAlpha)
{
    // Pillow writes the tRNS chunk of each kind and says which pixels it takes as transparent.
    struct Case
    {
        // The Pillow mode and the key are pasted into the script as Python text, so the key is
        // written as a Python literal.
        const char* mode;
        const char* key;
        int type;
    } cases[] = {{"L", "200", kPixelGrayAlpha8}, {"RGB", "(255, 255, 255)", kPixelArgb32}};
    for (const Case& c : cases)
    {
        const std::string path = Path("key.png");
        // Row 0 has the key colour at x = 1 and 3, row 1 only at x = 4. The script saves the
        // picture, opens it again and prints one flag a pixel: 0 1 0 1 0 0 0 0 0 1.
        const std::string script =
            std::string("from PIL import Image\n") + "im = Image.new('" + c.mode + "', (5, 2))\n" +
            "v = " + c.key + "\n" + "for x in range(5):\n" +
            "    im.putpixel((x, 0), v if x % 2 else (0 if '" + c.mode + "' != 'RGB' else (10, 20, 30)))\n" +
            "    im.putpixel((x, 1), v if x == 4 else (1 if '" + c.mode + "' != 'RGB' else (40, 50, 60)))\n" +
            "im.save('" + path + "', transparency=v)\n" + "ref = Image.open('" + path + "')\n" +
            "ref.load()\n" +
            "print(' '.join(str(int(ref.getpixel((x, y)) == v)) for y in range(2) for x in range(5)))\n";
        const std::string scriptPath = Path("key.py");
        codectest::WriteBytes(scriptPath, Bytes(script.begin(), script.end()));
        // Running the script also creates key.png, so this has to come before the file is decoded.
        std::istringstream reference(codectest::Capture("/usr/bin/python3 " + scriptPath));
        const DecodedImage image = Decode(codectest::ReadBytes(path));
        ASSERT_TRUE(image.ok) << c.mode;
        EXPECT_EQ(image.type, c.type) << c.mode;
        // Alpha is the last sample of a pixel: byte 1 of 2 for gray with alpha, byte 3 of 4 for
        // ARGB.
        const int bytes = PixelFormat(c.type).GetBytesPerPixel(),
                  alphaBytes = c.type == kPixelGrayAlpha16 ? 2 : 1;
        for (int i = 0; i < 10; ++i)
        {
            // At the end of the script's output the extraction leaves this value alone, so -1
            // reveals that fewer than ten flags were printed.
            int transparent = -1;
            reference >> transparent;
            ASSERT_GE(transparent, 0) << c.mode;
            const uint8_t alpha = image.rows[size_t(i / 5)][size_t((i % 5) * bytes + bytes - alphaBytes)];
            EXPECT_EQ(alpha, transparent ? 0 : 255) << c.mode << " pixel " << i;
        }
    }
}
