// The TIFF codec against files written by libtiff and by itself: header checks, resolutions,
// Photoshop resources, the direct and RGBA-interface pixel formats, the encoder's choices of
// compression, strips and byte order, exact round trips of every format, write failures, and
// a decode that keeps its messages while another thread encodes.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "codectestfiles.h"
#include "formats/codecmessages.h"
#include "formats/tiff/photoshopresources.h"
#include "formats/savesettings.h"
#include "formats/tiff/tifcodec.h"
#include "formats/tiff/tifdecoder.h"
#include "formats/tiff/tifencoder.h"
#include "testimages.h"
#include "tifftestfiles.h"
#include "zel/memfile.h"
#include "zel/wxzelfile.h"

using namespace tifftest;
using codectest::DecodeBytes;
using codectest::MessageCapture;

namespace
{

// The save settings for one test, restored afterwards.
class SaveSettings
{
public:
    // The old values are taken in the initialiser list, before the body overwrites the globals.
    // Quality defaults to 100 so that JPEG round trips stay within a small error.
    SaveSettings(int compression, char order, int quality = 100)
        : oldCompression(TiffSaveCompression), oldOrder(TiffSaveByteOrder), oldQuality(TiffSaveJpegQuality)
    {
        TiffSaveCompression = compression;
        TiffSaveByteOrder = order;
        TiffSaveJpegQuality = quality;
    }
    // Runs on each way out of the scope, also when an ASSERT returns early, so a failed case
    // cannot pass its settings on to the next test.
    ~SaveSettings()
    {
        TiffSaveCompression = oldCompression;
        TiffSaveByteOrder = oldOrder;
        TiffSaveJpegQuality = oldQuality;
    }

private:
    int32_t oldCompression;
    char oldOrder;
    int32_t oldQuality;
};

// The outcome of one write. rowsOk covers opening and the rows, while stateAfterClose shows a
// failure that comes only when the file is finished. bytes stays empty unless WriteTiffFile fills
// it.
struct Written
{
    bool rowsOk = false;
    int stateAfterClose = 0;
    Bytes bytes;
};

// Hands the file to the encoder and does not delete it here. The first failed call stops the rows,
// but Close runs in every case and the state is read after it, because finishing the file can
// still fail.
Written WriteTiff(ZelFile* file, const tc::ImageInfo& info, const std::vector<Bytes>& rows, double sx = 1,
                  double sy = 1)
{
    Written w;
    TifEncoder encoder;
    w.rowsOk = encoder.Open(file, info, sx, sy);
    for (size_t y = 0; w.rowsOk && y < rows.size(); ++y)
    {
        // ImageRow takes a writable pointer, so the const is cast away. The round-trip test
        // compares the rows with a copy to show that the encoder left them alone.
        ImageRow row(info.width, info.GetPixelFormat(), const_cast<uint8_t*>(rows[y].data()));
        w.rowsOk = encoder.WriteNextRow(row);
    }
    encoder.Close(true);
    w.stateAfterClose = encoder.GetState();
    return w;
}

Written WriteTiffFile(const std::string& path, const tc::ImageInfo& info, const std::vector<Bytes>& rows,
                      double sx = 1, double sy = 1)
{
    // The encoder is local to WriteTiff and already closed and destroyed when that returns, so the
    // bytes read back below are those of a finished file.
    Written w = WriteTiff(new wxZelFile(wxString::FromUTF8(path), 0), info, rows, sx, sy);
    w.bytes = codectest::ReadBytes(path);
    return w;
}

// A SHORT or LONG value of the first directory.
uint32_t TagValue(const Bytes& file, uint16_t tag)
{
    const Directory d = ReadDirectory(file);
    const Entry* e = d.Find(tag);
    // A missing tag gives a value that none of the expected compressions or strip sizes equals.
    if (!e) return 0xFFFFFFFFu;
    // A SHORT sits in the first two bytes of the 4-byte value field. Read as one big-endian
    // number, 5 appears as 0x00050000 and must be shifted down; read little-endian it is already
    // in the low half.
    if (e->type == TIFF_SHORT) return d.big ? e->value >> 16 : e->value & 0xFFFF;
    return e->value;
}

std::string ToolErrors(const std::string& command)
{
    // The order of the redirections matters: stderr is first pointed at the captured output, and
    // only then is stdout thrown away. The reverse order would discard both. An empty result means
    // that the tool had no complaint.
    return codectest::Capture("{ " + command + " 2>&1 >/dev/null; }");
}

// Smooth rows, so that JPEG errors stay small and exact formats see every byte position.
std::vector<Bytes> SmoothRows(int width, int height, const PixelFormat& format)
{
    const int channels = format.GetChannelCount();
    const bool wide = format.GetBitsPerChannel() == 16;
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y)
    {
        Bytes row(size_t(ImageRow::ByteCount(width, format)));
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
            {
                const size_t i = size_t(x) * channels + c;
                if (wide)
                {
                    // The steps are no multiples of 256, so both bytes of a sample change along
                    // the row and a swapped byte order shows. The cast keeps the low 16 bits when
                    // the sum grows past them.
                    const uint16_t v = uint16_t(x * 1500 + y * 900 + c * 9000 + 37);
                    std::memcpy(row.data() + i * 2, &v, 2);
                }
                else
                    row[i] = uint8_t(x * 3 + y * 2 + c * 50 + 5);
            }
        rows.push_back(row);
    }
    return rows;
}

PixelFormat Fmt(int type)
{
    return PixelFormat(type);
}

} // namespace

TEST(TiffCodec, SignatureAndHeaderChecks)
{
    TifCodec codec;
    const Bytes valid = MakeTiff({});
    Bytes bigTiff = valid;
    // Byte 2 is the low half of the version number in a little-endian file. 42 means classic TIFF
    // and 43 means BigTIFF, which the codec must refuse.
    bigTiff[2] = 43;
    Bytes motorola = MakeTiff(
        []
        {
            TiffSpec s;
            s.bigEndian = true;
            s.pixels = Bytes(12, 9);
            return s;
        }());
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool ok;
        const char* error;
    } cases[] = {
        {"II 42", valid, true, ""},
        {"MM 42", motorola, true, ""},
        {"BigTIFF", bigTiff, false, "Unknown header"},
        {"not TIFF", Bytes{'I', 'M', 42, 0, 8, 0, 0, 0}, false, "Unknown header"},
        {"short", Bytes{'I', 'I', 42}, false, "File truncated"},
    };
    ASSERT_FALSE(valid.empty());
    for (Case& c : cases)
    {
        // Made anew for each case, so the first error below belongs to this file and not to an
        // earlier one.
        MessageCapture messages;
        if (c.ok)
        {
            TiffSpec s;
            const codectest::DecodedFile d = DecodeBytes(codec.CreateDecoder(), c.bytes);
            EXPECT_TRUE(d.ok) << c.name;
            continue;
        }
        const codectest::DecodedFile d = DecodeBytes(codec.CreateDecoder(), c.bytes);
        EXPECT_FALSE(d.ok) << c.name;
        ASSERT_FALSE(messages.errors.empty()) << c.name;
        EXPECT_EQ(messages.errors.front(), c.error) << c.name;
    }
}

TEST(TiffCodec, ResolutionsFromTagsAndPhotoshopResources)
{
    TifCodec codec;
    // Builds a 16-byte ResolutionInfo block. Each resolution is a big-endian 16.16 number, so 72
    // << 16 is stored as 0, 72, 0, 0. The horizontal value starts at byte 0 and the vertical at
    // byte 8; the display units end at bytes 5 and 13.
    auto resolutionInfo = [](uint32_t dpi16, uint16_t unit)
    {
        Bytes r(16, 0);
        Bytes v = {uint8_t(dpi16 >> 24), uint8_t(dpi16 >> 16), uint8_t(dpi16 >> 8), uint8_t(dpi16)};
        std::copy(v.begin(), v.end(), r.begin());
        std::copy(v.begin(), v.end(), r.begin() + 8);
        r[5] = r[13] = uint8_t(unit);
        return PsResource(PhotoshopResources::kResolutionInfo, r);
    };
    struct Case
    {
        const char* name;
        uint32_t xDenominator; // patched into the stored rational
        Bytes photoshop;
        // Here 8 goes with values per inch and 9 with values per centimetre, and x is given in
        // that unit. A Photoshop value is held per inch even when shown in centimetres, so 72 is
        // expected as 72 / 2.54, about 28.35.
        int unit;
        double x;
    } cases[] = {
        {"300/1", 1, {}, 8, 300},
        {"300/0 counts as 300", 0, {}, 8, 300},
        {"Photoshop 72 per inch shown in cm overrides", 1, resolutionInfo(72 << 16, 2), 9, 72 / 2.54},
        {"Photoshop 144 per inch", 1, resolutionInfo(144 << 16, 1), 8, 144},
        {"ResolutionInfo too short is ignored", 1,
         PsResource(PhotoshopResources::kResolutionInfo, Bytes(10, 0xFF)), 8, 300},
    };
    for (const Case& c : cases)
    {
        TiffSpec s;
        s.pixels = Bytes(12, 1);
        // The lambda below captures this copy by value, so the block lives as long as the spec
        // that carries the lambda.
        const Bytes ps = c.photoshop;
        s.tags = [ps](TIFF* tif)
        {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
            if (!ps.empty()) TIFFSetField(tif, TIFFTAG_PHOTOSHOP, uint32_t(ps.size()), ps.data());
        };
        Bytes file = MakeTiff(s);
        const Directory d = ReadDirectory(file);
        ASSERT_TRUE(d.Find(TIFFTAG_XRESOLUTION));
        // A rational takes eight bytes and does not fit in the directory entry, so the entry holds
        // its file offset: numerator first, denominator four bytes on. Patching the file is needed
        // to get a zero denominator, as the library chooses the fraction itself.
        Put32(file, d.Find(TIFFTAG_XRESOLUTION)->value + 4, c.xDenominator, d.big);
        const codectest::DecodedFile out = DecodeBytes(codec.CreateDecoder(), file);
        ASSERT_TRUE(out.ok) << c.name;
        EXPECT_EQ(out.info.xUnit, c.unit) << c.name;
        EXPECT_NEAR(out.info.xResolution, c.x, 1e-3) << c.name;
    }
    // 1/0 on both axes is no value at all: the default completes it.
    TiffSpec s;
    s.pixels = Bytes(12, 1);
    s.tags = [](TIFF* tif)
    {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 1.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 1.0);
    };
    Bytes file = MakeTiff(s);
    const Directory d = ReadDirectory(file);
    Put32(file, d.Find(TIFFTAG_XRESOLUTION)->value + 4, 0, d.big);
    Put32(file, d.Find(TIFFTAG_YRESOLUTION)->value + 4, 0, d.big);
    const codectest::DecodedFile out = DecodeBytes(codec.CreateDecoder(), file);
    ASSERT_TRUE(out.ok);
    EXPECT_DOUBLE_EQ(out.info.GetXDpi(), 96);
    EXPECT_DOUBLE_EQ(out.info.GetYDpi(), 96);
}

TEST(TiffCodec, DecoderPixelFormats)
{
    TifCodec codec;
    // Spells out 16-bit samples low byte first. The same helper makes both the file's pixels and
    // the expected rows, so the two can be compared byte by byte.
    auto u16 = [](std::initializer_list<uint16_t> v)
    {
        Bytes b;
        for (uint16_t x : v)
            b.insert(b.end(), {uint8_t(x), uint8_t(x >> 8)});
        return b;
    };
    auto f32 = [](std::initializer_list<float> v)
    {
        Bytes b;
        for (float x : v)
        {
            uint32_t bits;
            std::memcpy(&bits, &x, 4);
            for (int i = 0; i < 4; ++i)
                b.push_back(uint8_t(bits >> (8 * i)));
        }
        return b;
    };
    struct Case
    {
        const char* name;
        TiffSpec spec;
        PixelFormat format;
        // Left empty by the tiled case alone; the loop then checks the first pixel of row 19
        // instead.
        Bytes firstRow; // the decoded first row
    };
    // Makes images one row high, so the pixels given are exactly the row to be decoded. The tiled
    // case raises the height afterwards.
    auto spec = [](uint32_t w, uint16_t bits, uint16_t samples, uint16_t photometric, Bytes pixels)
    {
        TiffSpec s;
        s.width = w;
        s.height = 1;
        s.bits = bits;
        s.samples = samples;
        s.photometric = photometric;
        s.pixels = std::move(pixels);
        return s;
    };
    std::vector<Case> cases;
    cases.push_back({"gray 8", spec(2, 8, 1, PHOTOMETRIC_MINISBLACK, {10, 200}), Fmt(10), {10, 200}});
    cases.push_back({"gray 8 min-is-white keeps its samples in a reversed format",
                     spec(2, 8, 1, PHOTOMETRIC_MINISWHITE, {10, 200}),
                     PixelFormat::FromCmsFormat(0x32009),
                     {10, 200}});
    // Here the samples themselves change: 0 becomes 65535 and 1000 becomes 65535 - 1000 = 64535.
    // The 8-bit case above leaves its samples alone and lets the format carry the reversal.
    cases.push_back({"gray 16 min-is-white is inverted",
                     spec(2, 16, 1, PHOTOMETRIC_MINISWHITE, u16({0, 1000})), Fmt(11), u16({65535, 64535})});
    // The leftmost pixel moves from the highest bit to the lowest, and then the bits are inverted:
    // 0x80 turns into 0x01 and that into 0xFE.
    cases.push_back(
        {"gray 1 bit min-is-white", spec(8, 1, 1, PHOTOMETRIC_MINISWHITE, {0x80}), Fmt(7), {0xFE}});
    // The first pixel goes into the low half of the byte, so the halves change places and 0x1F
    // reads 0xF1.
    cases.push_back({"gray 4 bit", spec(2, 4, 1, PHOTOMETRIC_MINISBLACK, {0x1F}), Fmt(9), {0xF1}});
    {
        // 0.5 * 65535 is 32767.5, which must round up to 32768; the ends 0 and 1 must reach 0 and
        // 65535 exactly.
        TiffSpec s = spec(3, 32, 1, PHOTOMETRIC_MINISBLACK, f32({0.0f, 0.5f, 1.0f}));
        s.sampleFormat = SAMPLEFORMAT_IEEEFP;
        cases.push_back({"float gray 0..1 is scaled to 16 bits", s, Fmt(11), u16({0, 32768, 65535})});
    }
    cases.push_back({"RGB 8 straight", spec(1, 8, 3, PHOTOMETRIC_RGB, {1, 2, 3}), Fmt(19), {1, 2, 3}});
    cases.push_back({"4 samples without ExtraSamples read as B G R A",
                     spec(1, 8, 4, PHOTOMETRIC_RGB, {1, 2, 3, 4}),
                     Fmt(22),
                     {3, 2, 1, 4}});
    {
        // Red and blue trade places as in the 8-bit case, but as whole 16-bit samples; the alpha
        // value 400 keeps its position.
        TiffSpec s = spec(1, 16, 4, PHOTOMETRIC_RGB, u16({100, 200, 300, 400}));
        s.extraSamples = {EXTRASAMPLE_UNASSALPHA};
        cases.push_back({"RGBA 16", s, Fmt(27), u16({300, 200, 100, 400})});
    }
    {
        TiffSpec s = spec(1, 8, 5, PHOTOMETRIC_RGB, {1, 2, 3, 4, 5});
        s.extraSamples = {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED};
        cases.push_back(
            {"RGB with two extras keeps the first as alpha only when it is one", s, Fmt(19), {1, 2, 3}});
    }
    cases.push_back(
        {"CMYK 8", spec(1, 8, 4, PHOTOMETRIC_SEPARATED, {1, 2, 3, 4}), PixelFormatCmyk8, {1, 2, 3, 4}});
    // The file holds a and b as signed bytes and the decoded format counts from 0x80. 0x10 becomes
    // 0x90, and 0xF0, which is -16, becomes 0x70. Lightness stays as it is.
    cases.push_back({"Lab 8 offsets a and b",
                     spec(1, 8, 3, PHOTOMETRIC_CIELAB, {50, 0x10, 0xF0}),
                     PixelFormatLab8,
                     {50, 0x90, 0x70}});
    // The same shift at 16 bits adds 0x8000: 0x0010 gives 0x8010, and 0xFFF0 wraps round to
    // 0x7FF0.
    cases.push_back({"Lab 16", spec(1, 16, 3, PHOTOMETRIC_CIELAB, u16({5000, 0x0010, 0xFFF0})),
                     PixelFormatLab16, u16({5000, 0x8010, 0x7FF0})});
    {
        TiffSpec s = spec(20, 8, 4, PHOTOMETRIC_SEPARATED, Bytes(20 * 20 * 4, 0));
        s.height = 20;
        // Tiles of 16 on a 20 x 20 image need two each way, with the right and bottom ones only
        // partly used. Row 19, which the loop checks, lies in the lower tiles.
        s.tile = 16;
        for (size_t i = 0; i < s.pixels.size(); i += 4)
            s.pixels[i + 1] = 255; // pure magenta
        cases.push_back({"tiled CMYK through the RGBA interface", s, Fmt(19), {}});
    }
    {
        TiffSpec s = spec(2, 8, 1, PHOTOMETRIC_PALETTE, {0, 1});
        s.tags = [](TIFF* tif)
        {
            // An 8-bit palette needs 256 entries per channel. Static arrays start at zero, so only
            // two values need setting. Entries are 16 bits wide, and 0x8080 comes out as 0x80.
            static uint16_t r[256], g[256], b[256];
            r[1] = 0xFFFF;
            b[0] = 0x8080;
            TIFFSetField(tif, TIFFTAG_COLORMAP, r, g, b);
        };
        cases.push_back({"palette through the RGBA interface", s, Fmt(19), {0, 0, 0x80, 0xFF, 0, 0}});
    }
    for (const Case& c : cases)
    {
        const Bytes file = MakeTiff(c.spec);
        ASSERT_FALSE(file.empty()) << c.name;
        MessageCapture messages;
        const codectest::DecodedFile out = DecodeBytes(codec.CreateDecoder(), file);
        // When a decode fails, the first captured message is added to the report; the empty check
        // keeps front() off an empty list.
        ASSERT_TRUE(out.ok) << c.name << (messages.errors.empty() ? "" : messages.errors.front());
        EXPECT_TRUE(out.info.GetPixelFormat() == c.format) << c.name;
        if (!c.firstRow.empty())
            EXPECT_EQ(out.rows[0], c.firstRow) << c.name;
        else
            EXPECT_EQ((Bytes{out.rows[19][0], out.rows[19][1], out.rows[19][2]}), (Bytes{255, 0, 255}))
                << c.name;
    }

    // What no direct format and no RGBA decoding covers is refused by name.
    MessageCapture messages;
    const codectest::DecodedFile out = DecodeBytes(codec.CreateDecoder(), MakeTiff(spec(4, 2, 1, 1, {0x1B})));
    EXPECT_FALSE(out.ok);
    ASSERT_FALSE(messages.errors.empty());
    // The last error is the one compared, since other messages may come before the final refusal.
    EXPECT_EQ(messages.errors.back(), "Unknown image type");
}

TEST(TiffCodec, EncoderCompressionStripsAndByteOrder)
{
    TifCodec codec; // installs the library's message handlers
    codectest::TempFolder folder;
    struct Case
    {
        const char* name;
        PixelFormat format;
        int width;
        int setting;
        char order;
        uint32_t compression;
        // Expected as 8192 divided by the bytes in a row, rounded down: 8192 / 100 = 81 for gray,
        // and 8192 / 60 = 136 for 16-bit RGB at 10 pixels. JPEG rounds 81 up to 88, a multiple of
        // its 8-row blocks.
        uint32_t rowsPerStrip;
    } cases[] = {
        {"gray 100 wide, none", Fmt(10), 100, 0, 'l', COMPRESSION_NONE, 81},
        {"gray 100 wide, JPEG", Fmt(10), 100, 3, 'l', COMPRESSION_JPEG, 88},
        {"RGBA 8 with JPEG chosen gets Deflate", Fmt(22), 10, 3, 'l', COMPRESSION_ADOBE_DEFLATE, 204},
        {"RGB 16 with JPEG chosen stays uncompressed", Fmt(24), 10, 3, 'b', COMPRESSION_NONE, 136},
        {"LZW", Fmt(19), 10, 1, 'b', COMPRESSION_LZW, 273},
        {"ZIP", Fmt(11), 10, 2, 'l', COMPRESSION_ADOBE_DEFLATE, 409},
        {"never chosen", Fmt(11), 10, -1, 'l', COMPRESSION_NONE, 409},
    };
    for (const Case& c : cases)
    {
        // Lives for one pass of the loop, so each case starts from the original settings.
        SaveSettings settings(c.setting, c.order);
        const std::string path = folder / "c.tif";
        const Written w =
            WriteTiffFile(path, codectest::MakeInfo(c.width, 9, c.format), SmoothRows(c.width, 9, c.format));
        ASSERT_TRUE(w.rowsOk) << c.name;
        EXPECT_EQ(w.stateAfterClose, FormatBase::kClosed) << c.name;
        // Must come before the byte-order checks, which index into the file.
        ASSERT_GE(w.bytes.size(), 8u);
        EXPECT_EQ(w.bytes[0], c.order == 'b' ? 'M' : 'I') << c.name;
        EXPECT_EQ(w.bytes[1], c.order == 'b' ? 'M' : 'I') << c.name;
        EXPECT_EQ(TagValue(w.bytes, TIFFTAG_COMPRESSION), c.compression) << c.name;
        EXPECT_EQ(TagValue(w.bytes, TIFFTAG_ROWSPERSTRIP), c.rowsPerStrip) << c.name;
        EXPECT_EQ(ToolErrors("tiffinfo " + path), "") << c.name;
    }
    // Uncompressed data beyond what the classic format can address switches to Deflate.
    EXPECT_EQ(TifEncoder::ChooseCompression(3, Fmt(27), 20000, 13500), COMPRESSION_ADOBE_DEFLATE);
    // At 8 bytes a pixel, 13000 rows make 2.08 billion bytes and stay uncompressed, while the
    // 13500 rows above make 2.16 billion and switch. The limit lies somewhere between the two.
    EXPECT_EQ(TifEncoder::ChooseCompression(0, Fmt(27), 20000, 13000), COMPRESSION_NONE);
    EXPECT_TRUE(TifCanUseJpegCompression(Fmt(19)));
    EXPECT_FALSE(TifCanUseJpegCompression(PixelFormatCmyka8));
}

TEST(TiffCodec, EveryFormatAndCompressionRoundTrips)
{
    codectest::TempFolder folder;
    TifCodec codec;
    // Never opened; it only supplies the list of formats, so a format added to the encoder is
    // tested without a change here.
    TifEncoder probe;
    const PixelFormat* formats = probe.GetFormats();
    // The decoder's format for each encoder format (the CMYK types read as the CMYK words).
    auto readBack = [](const PixelFormat& f)
    {
        if (f == 23) return PixelFormatCmyk8;
        if (f == 28) return PixelFormatCmyk16;
        return f;
    };
    // Neither side is a multiple of 8, so JPEG blocks at the right and bottom edges are only
    // partly filled.
    const int width = 37, height = 19;
    for (uint32_t i = 0; i < probe.GetFormatCount(); ++i)
        for (int setting : {0, 1, 2, 3})
            for (char order : {'l', 'b'})
            {
                const PixelFormat format = formats[i];
                const std::string name = std::string(format.GetDescription().c_str()) + " setting " +
                                         std::to_string(setting) + " order " + order;
                SaveSettings settings(setting, order);
                const std::vector<Bytes> rows = SmoothRows(width, height, format);
                // Kept because WriteTiff casts the const away; only a comparison can show that the
                // encoder did not swap or invert samples in the caller's memory.
                const std::vector<Bytes> callerRows = rows;
                const std::string path = folder / "r.tif";
                MessageCapture messages;
                const Written w = WriteTiffFile(path, codectest::MakeInfo(width, height, format), rows);
                ASSERT_TRUE(w.rowsOk) << name;
                // GoogleTest evaluates the streamed text only when the check fails, so front() is
                // not called on an empty list.
                EXPECT_TRUE(messages.errors.empty()) << name << ": " << messages.errors.front();
                EXPECT_EQ(rows, callerRows) << name << ": the caller's rows must stay as they were";
                const codectest::DecodedFile out = DecodeBytes(codec.CreateDecoder(), w.bytes);
                ASSERT_TRUE(out.ok) << name;
                EXPECT_TRUE(out.info.GetPixelFormat() == readBack(format)) << name;
                // Taken from the file rather than from the setting, because the encoder may turn
                // JPEG down. The next check fixes when it may use it: 8-bit channels without
                // alpha.
                const bool jpeg = TagValue(w.bytes, TIFFTAG_COMPRESSION) == COMPRESSION_JPEG;
                EXPECT_EQ(jpeg, setting == 3 && format.GetBitsPerChannel() == 8 && !format.HasAlpha())
                    << name;
                int worst = 0;
                for (int y = 0; y < height; ++y)
                {
                    // Stops the test on a length mismatch, because the loop below indexes both
                    // rows by the length of one.
                    ASSERT_EQ(out.rows[size_t(y)].size(), rows[size_t(y)].size()) << name;
                    for (size_t b = 0; b < rows[size_t(y)].size(); ++b)
                        worst =
                            std::max(worst, std::abs(int(out.rows[size_t(y)][b]) - int(rows[size_t(y)][b])));
                }
                // Uncompressed, LZW and Deflate files must match to the last bit; JPEG may be off
                // by up to 6 in any byte.
                EXPECT_LE(worst, jpeg ? 6 : 0) << name;
                // With -D the tool reads the image data too, so damaged strips are reported as
                // well as a bad directory.
                EXPECT_EQ(ToolErrors("tiffinfo -D " + path), "") << name;
            }
}

TEST(TiffCodec, PhotoshopResourcesAreRewrittenForTheOutput)
{
    TifCodec codec; // installs the library's message handlers
    codectest::TempFolder folder;
    SaveSettings settings(0, 'l');
    // Builds a grid-and-guides block: a 16-byte header with version 1 and the guide count in its
    // last four bytes, then five bytes per guide, a big-endian position and a direction. The count
    // is passed separately so that it can disagree with the list.
    auto guides = [](uint32_t count, std::vector<std::pair<uint32_t, uint8_t>> list)
    {
        Bytes g(16, 0);
        g[3] = 1;
        g[12] = uint8_t(count >> 24), g[13] = uint8_t(count >> 16), g[14] = uint8_t(count >> 8),
        g[15] = uint8_t(count);
        for (auto [pos, dir] : list)
            g.insert(g.end(), {uint8_t(pos >> 24), uint8_t(pos >> 16), uint8_t(pos >> 8), uint8_t(pos), dir});
        return g;
    };
    Bytes resolution(16, 0);
    resolution[1] = 72; // 72 per inch
    resolution[9] = 72;
    struct Case
    {
        const char* name;
        Bytes guides;
        // Positions are in 1/32 pixel. With scales of 2.5 and 3, a guide of direction 0 moves from
        // 100 to 250 and one of direction 1 from 10 to 30.
        Bytes expectedGuides;
    } cases[] = {
        {"guides scaled by their direction", guides(2, {{100 * 32, 0}, {10 * 32, 1}}),
         guides(2, {{250 * 32, 0}, {30 * 32, 1}})},
        {"a guide count beyond the block leaves it alone", guides(0x10000000, {{100, 0}}),
         guides(0x10000000, {{100, 0}})},
    };
    for (const Case& c : cases)
    {
        Bytes block = PsResource(PhotoshopResources::kResolutionInfo, resolution);
        // Placed between the two resources that must survive, so removing it also tests that the
        // one behind it is still found.
        const Bytes iptc = PsResource(PhotoshopResources::kIptc, {0x1C, 2, 5, 0, 1, 'x'});
        block.insert(block.end(), iptc.begin(), iptc.end());
        const Bytes g = PsResource(PhotoshopResources::kGridAndGuides, c.guides);
        block.insert(block.end(), g.begin(), g.end());
        // 300 and 150 differ from each other and from the block's 72, so the resolution read back
        // can only come from the image info.
        tc::ImageInfo info = codectest::MakeInfo(8, 2, Fmt(10), 300, 150);
        info.SetPhotoshopResources(block.data(), uint32_t(block.size()));
        const std::string path = folder / "p.tif";
        const Written w = WriteTiffFile(path, info, SmoothRows(8, 2, Fmt(10)), 2.5, 3.0);
        ASSERT_TRUE(w.rowsOk);
        const Directory d = ReadDirectory(w.bytes);
        const Entry* e = d.Find(TIFFTAG_PHOTOSHOP);
        ASSERT_TRUE(e) << c.name;
        // The tag's data is longer than four bytes, so the entry holds its offset in the file. The
        // resource offsets used below count from the start of this block, which is why e->value is
        // added to them again.
        const PhotoshopResources out(w.bytes.data() + e->value, e->count);
        ASSERT_TRUE(out.IsValid()) << c.name;
        EXPECT_FALSE(out.Find(PhotoshopResources::kIptc)) << c.name;
        PhotoshopResources::Resolution r;
        ASSERT_TRUE(out.GetResolution(&r));
        EXPECT_DOUBLE_EQ(r.xDpi, 300);
        EXPECT_DOUBLE_EQ(r.yDpi, 150);
        EXPECT_EQ(r.xUnit, 1);
        const PhotoshopResources::Resource* gr = out.Find(PhotoshopResources::kGridAndGuides);
        ASSERT_TRUE(gr);
        EXPECT_EQ(Bytes(w.bytes.begin() + long(e->value + gr->dataOffset),
                        w.bytes.begin() + long(e->value + gr->dataOffset + gr->dataSize)),
                  c.expectedGuides)
            << c.name;
    }
    // A block whose resource overruns it is no valid block and is not written.
    Bytes broken = PsResource(PhotoshopResources::kResolutionInfo, resolution);
    // The low byte of the resource's size, which follows four signature bytes, the ID and an empty
    // name. It now claims 200 data bytes where 16 are present.
    broken[11] = 200;
    tc::ImageInfo info = codectest::MakeInfo(8, 2, Fmt(10));
    info.SetPhotoshopResources(broken.data(), uint32_t(broken.size()));
    const Written w = WriteTiffFile(folder / "b.tif", info, SmoothRows(8, 2, Fmt(10)));
    EXPECT_FALSE(ReadDirectory(w.bytes).Find(TIFFTAG_PHOTOSHOP));
}

TEST(TiffCodec, WriteFailuresAreReported)
{
    TifCodec codec; // installs the library's message handlers
    SaveSettings settings(0, 'l');
    const PixelFormat format = Fmt(19);
    const tc::ImageInfo info = codectest::MakeInfo(64, 64, format);
    const std::vector<Bytes> rows = SmoothRows(64, 64, format);
    codectest::TempFolder folder;
    // A complete write measures the file, so the budgets below follow from its real size and not
    // from a guess about directory length.
    const size_t full = WriteTiffFile(folder / "ok.tif", info, rows).bytes.size();
    // The pixels alone take 12288 bytes. Anything beyond that is header and directory, which the
    // second case relies on.
    ASSERT_GT(full, 64u * 64 * 3);
    struct Case
    {
        const char* name;
        size_t budget;
        // True in the second case: the pixels fit and the missing 20 bytes are noticed only in
        // Close, so the caller must look at the state after it.
        bool rowsOk;
    } cases[] = {
        {"the disk fills while strips are written", full / 2, false},
        {"only the final directory does not fit", full - 20, true},
    };
    for (const Case& c : cases)
    {
        MessageCapture messages;
        const Written w = WriteTiff(new codectest::FillingFile(c.budget), info, rows);
        EXPECT_EQ(w.rowsOk, c.rowsOk) << c.name;
        EXPECT_EQ(w.stateAfterClose, FormatBase::kFailed) << c.name;
        EXPECT_FALSE(messages.errors.empty()) << c.name;
    }
}

TEST(TiffCodec, HeaderMessagesOfOneFileShowOnce)
{
    // Gives ReadImageInfo a codec to find for "tif".
    StandardRegistry registry;
    codectest::TempFolder folder;
    TiffSpec s;
    s.pixels = Bytes(12, 1);
    Bytes file = MakeTiff(s);
    // An unknown tag number makes the library warn while it reads the directory.
    const Directory d = ReadDirectory(file);
    // Overwrites the tag number of the last entry: two bytes of entry count, then 12 bytes per
    // entry. Tags must ascend, and the last place lets a number as high as 65000 keep that order.
    Put16(file, d.offset + 2 + 12 * (d.entries.size() - 1), 65000, d.big);
    const std::string a = folder / "a.tif", b = folder / "b.tif";
    codectest::WriteBytes(a, file);
    codectest::WriteBytes(b, file);
    struct Step
    {
        std::string path;
        // Only the file read just before stays quiet: the second read of a is silent, but after b
        // it warns again.
        bool warns;
    } steps[] = {{a, true}, {a, false}, {b, true}, {a, true}};
    for (const Step& step : steps)
    {
        MessageCapture messages;
        tc::ImageInfo info;
        ZelFile* f = new wxZelFile(wxString::FromUTF8(step.path), 1);
        EXPECT_TRUE(ReadImageInfo(f, info, 1, String("tif")));
        f->Close();
        EXPECT_EQ(!messages.warnings.empty(), step.warns) << step.path;
    }
}

namespace
{

// What the codecs reported on the calling thread, by a hook that each thread feeds alone.
thread_local std::vector<std::string> t_warnings;
thread_local std::vector<std::string> t_errors;

// Runs on the thread that raised the message and adds to that thread's own list, so no lock is
// needed and the messages of two threads cannot mix.
void WarningOnThisThread(const char* text)
{
    t_warnings.push_back(text);
}

void ErrorOnThisThread(const char* text)
{
    t_errors.push_back(text);
}

} // namespace

TEST(TiffCodec, DecodeKeepsItsMessagesWhileAnotherThreadEncodes)
{
    StandardRegistry registry;
    // Declared outside the threads and restored after both are joined, so the globals do not
    // change while the encoder reads them.
    SaveSettings settings(1, 'l');
    codectest::TempFolder folder;
    TiffSpec s;
    for (uint8_t i = 0; i < 12; ++i)
        s.pixels.push_back(uint8_t(i * 20));
    Bytes fixture = MakeTiff(s);
    // An unknown tag number makes the library warn while it reads the directory.
    const Directory d = ReadDirectory(fixture);
    Put16(fixture, d.offset + 2 + 12 * (d.entries.size() - 1), 65000, d.big);
    // Two names read in turn: a file read again right after itself keeps its header quiet.
    const std::string inputs[2] = {folder / "a.tif", folder / "b.tif"};
    for (const std::string& path : inputs)
        codectest::WriteBytes(path, fixture);
    const std::vector<Bytes> expectedRows = {Bytes(s.pixels.begin(), s.pixels.begin() + 4),
                                             Bytes(s.pixels.begin() + 4, s.pixels.begin() + 8),
                                             Bytes(s.pixels.begin() + 8, s.pixels.end())};

    const PixelFormat format = Fmt(19);
    const tc::ImageInfo info = codectest::MakeInfo(32, 32, format);
    const std::vector<Bytes> rows = SmoothRows(32, 32, format);
    // Written while no other thread runs. Each encode made during the decoding must equal it byte
    // for byte.
    const Bytes reference = WriteTiffFile(folder / "reference.tif", info, rows).bytes;
    ASSERT_FALSE(reference.empty());

    // Set before the threads start and cleared after they end, as the application does.
    CodecWarningHook = &WarningOnThisThread;
    CodecErrorHook = &ErrorOnThisThread;
    // Both decoding threads share this codec, but each decode creates a decoder of its own.
    const FormatCodec* codec = FindCodecByExtension("tif");
    // The toolkit builds its state for threads other than the main one, lock included, the
    // first time such a thread quiets its log, as every disk file does. One thread that does
    // so alone, joined before the others start, keeps that set-up out of the race checks;
    // its decode shows that the fixture warns at all.
    size_t firstWarnings = 0;
    std::thread first(
        [&]
        {
            // Reads the second file, so that the loop, which begins with the first, does not
            // repeat a file and lose its warning.
            codectest::DecodeFile(codec->CreateDecoder(), inputs[1]);
            // The list belongs to this thread and vanishes with it, so its size is copied out
            // before the thread ends.
            firstWarnings = t_warnings.size();
        });
    first.join();
    EXPECT_GT(firstWarnings, 0u);
    const int decodes = 300;
    // Atomic because one thread sets it while the other polls it. The plain counters are each
    // written by a single thread and read only after the joins.
    std::atomic<bool> decoding{true};
    int decodedWell = 0, warned = 0, decodeErrors = 0;
    std::string lastWarning;
    std::thread preview(
        [&]
        {
            for (int i = 0; i < decodes; ++i)
            {
                // Emptied before each decode, so the warning counted below must come from this
                // one.
                t_warnings.clear();
                t_errors.clear();
                const codectest::DecodedFile f = codectest::DecodeFile(codec->CreateDecoder(), inputs[i % 2]);
                if (f.ok && f.rows == expectedRows) ++decodedWell;
                if (!t_warnings.empty()) lastWarning = t_warnings.back();
                // Counts a decode once however many of its warnings name the tag; other warnings
                // do not count.
                for (const std::string& w : t_warnings)
                    if (w.find("65000") != std::string::npos)
                    {
                        ++warned;
                        break;
                    }
                decodeErrors += int(t_errors.size());
            }
            decoding = false;
        });
    int encodes = 0, encodedWell = 0;
    size_t encoderMessages = 0;
    std::thread job(
        [&]
        {
            const std::string out = folder / "out.tif";
            // Goes on as long as there are decodes to disturb, and makes at least 20 encodes even
            // if those finish early.
            while (decoding || encodes < 20)
            {
                const Written w = WriteTiffFile(out, info, rows);
                ++encodes;
                if (w.rowsOk && w.stateAfterClose == FormatBase::kClosed && w.bytes == reference)
                    ++encodedWell;
            }
            // The lists are not cleared in this thread, so a single message from any of its
            // encodes, or one misrouted from a decode, is seen.
            encoderMessages = t_warnings.size() + t_errors.size();
        });
    // Both threads must have ended before the hooks are cleared and the counters are read.
    preview.join();
    job.join();
    CodecWarningHook = nullptr;
    CodecErrorHook = nullptr;

    EXPECT_EQ(decodedWell, decodes);
    // Equality means that no decode lost its warning to the encoding thread; the zero encoder
    // messages below show the same from the other side.
    EXPECT_EQ(warned, decodes) << "last warning: " << lastWarning;
    EXPECT_EQ(decodeErrors, 0);
    EXPECT_GE(encodes, 20);
    EXPECT_EQ(encodedWell, encodes);
    EXPECT_EQ(encoderMessages, 0u);
}
