// LZW and Deflate strips compressed by the encoder's workers: every format in either byte
// order reads back exactly, libtiff and ImageMagick read the files as they read the same
// pixels written uncompressed, and a disk that fills while strips are written fails the write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "codectestfiles.h"
#include "formats/savesettings.h"
#include "formats/tiff/tifcodec.h"
#include "formats/tiff/tifencoder.h"
#include "tifftestfiles.h"
#include "zel/wxzelfile.h"

using codectest::MessageCapture;

namespace
{

// Sets the global save settings for the length of a scope. Objects may be nested: each restores
// what it found, and the inner one is destroyed first.
class SaveSettings
{
public:
    // The initializer list runs before the body, so the old values are taken before they are
    // overwritten.
    SaveSettings(int compression, char order)
        : oldCompression(TiffSaveCompression), oldOrder(TiffSaveByteOrder)
    {
        TiffSaveCompression = compression;
        TiffSaveByteOrder = order;
    }
    ~SaveSettings()
    {
        TiffSaveCompression = oldCompression;
        TiffSaveByteOrder = oldOrder;
    }

private:
    int32_t oldCompression;
    char oldOrder;
};

// Encodes the rows into the file and stops at the first row that fails. The callers pass a newly
// created file and do not delete it themselves.
bool Write(ZelFile* file, const tc::ImageInfo& info, const std::vector<Bytes>& rows, int* state = nullptr)
{
    TifEncoder encoder;
    bool ok = encoder.Open(file, info, 1, 1);
    for (size_t y = 0; ok && y < rows.size(); ++y)
    {
        // ImageRow wants a writable pointer, hence the cast. The same rows serve several writes
        // and the final comparison, so the encoder has to leave them unchanged.
        ImageRow row(info.width, info.GetPixelFormat(), const_cast<uint8_t*>(rows[y].data()));
        ok = encoder.WriteNextRow(row);
    }
    // Close runs after a failure too, and the state is read only afterwards. An error that first
    // shows while closing therefore makes the result false even if every row was accepted.
    encoder.Close(true);
    if (state) *state = encoder.GetState();
    return ok && encoder.GetState() == FormatBase::kClosed;
}

// Gradients with noise, so that the codecs have work and no two strips are alike.
std::vector<Bytes> NoisyRows(int width, int height, const PixelFormat& format)
{
    std::vector<Bytes> rows;
    // The fixed seed gives the same rows on every run, and the generator runs on from row to row,
    // so the noise does not repeat with each row.
    uint32_t s = 99;
    for (int y = 0; y < height; ++y)
    {
        Bytes row(size_t(ImageRow::ByteCount(width, format)));
        for (size_t i = 0; i < row.size(); ++i)
        {
            s = s * 1103515245u + 12345u;
            // Byte 14 of row 3 with noise 5 is 14 / 7 + 3 + 5 = 10. Sums over 255 wrap. The noise
            // comes from bits 16 to 18, because the low bits of such a generator repeat after few
            // steps.
            row[i] = uint8_t(int(i) / 7 + y + int((s >> 16) & 7));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string ToolErrors(const std::string& command)
{
    return codectest::Capture("{ " + command + " 2>&1 >/dev/null; }");
}

// Takes the count from the raw directory entry, or 0 if the tag is absent, so that it can be
// compared with the number libtiff derives from the image size.
uint32_t StripCount(const Bytes& file)
{
    const tifftest::Directory directory = tifftest::ReadDirectory(file);
    const tifftest::Entry* e = directory.Find(TIFFTAG_STRIPOFFSETS);
    return e ? e->count : 0;
}

} // namespace

TEST(TiffStrips, CompressedStripsOfEveryFormatReadBackExactly)
{
    TifCodec codec; // installs the library's message handlers
    codectest::TempFolder folder;
    TifEncoder probe;
    const PixelFormat* formats = probe.GetFormats();
    const bool haveMagick = codectest::HaveTool("identify");
    const int width = 700, height = 500;
    for (uint32_t i = 0; i < probe.GetFormatCount(); ++i)
    {
        const PixelFormat format = formats[i];
        const std::vector<Bytes> rows = NoisyRows(width, height, format);
        const tc::ImageInfo info = codectest::MakeInfo(width, height, format);
        const std::string plain = folder / "plain.tif";
        std::string plainHash;
        for (int setting : {1, 2})
            for (char order : {'l', 'b'})
            {
                const std::string name = std::string(format.GetDescription().c_str()) + " setting " +
                                         std::to_string(setting) + " order " + order;
                // The uncompressed reference is made once for each of the first three formats, in
                // the first pass; later passes reuse its hash. For other formats, or without
                // ImageMagick, the hash stays empty and the comparison at the end is skipped.
                if (haveMagick && plainHash.empty() && i < 3)
                {
                    // Lives only in this block, so the reference alone is written uncompressed.
                    SaveSettings none(0, order);
                    ASSERT_TRUE(Write(new wxZelFile(wxString::FromUTF8(plain), 0), info, rows)) << name;
                    plainHash = codectest::Capture("identify -format '%#' " + plain + " 2>&1");
                }
                SaveSettings settings(setting, order);
                const std::string path = folder / "s.tif";
                MessageCapture messages;
                ASSERT_TRUE(Write(new wxZelFile(wxString::FromUTF8(path), 0), info, rows)) << name;
                EXPECT_TRUE(messages.errors.empty()) << name;
                const Bytes bytes = codectest::ReadBytes(path);
                // Strips of the size the encoder always chose, every one of them written.
                TIFF* tif = TIFFOpen(path.c_str(), "r");
                ASSERT_NE(tif, nullptr) << name;
                uint32_t rowsPerStrip = 0;
                TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
                const uint64_t rowBytes = uint64_t(ImageRow::ByteCount(width, format));
                // A row of 2100 bytes gives 8192 / 2100 = 3 rows per strip, and thus 167 strips
                // for 500 rows. A row longer than 8192 bytes would give 0, so at least one row is
                // required.
                EXPECT_EQ(rowsPerStrip, std::max<uint64_t>(1, 8192 / rowBytes)) << name;
                EXPECT_EQ(StripCount(bytes), TIFFNumberOfStrips(tif)) << name;
                // A strip that was never written has a size of zero in the directory.
                for (uint32_t strip = 0; strip < TIFFNumberOfStrips(tif); ++strip)
                    EXPECT_GT(TIFFRawStripSize(tif, strip), 0) << name << " strip " << strip;
                TIFFClose(tif);
                const codectest::DecodedFile out = codectest::DecodeBytes(codec.CreateDecoder(), bytes);
                ASSERT_TRUE(out.ok) << name;
                ASSERT_EQ(out.rowsRead, height) << name;
                EXPECT_TRUE(out.rows == rows) << name;
                // The tool decodes every strip; once per format and codec is enough.
                if (order == (setting == 1 ? 'l' : 'b'))
                {
                    // The option -D makes tiffinfo decode the image data as well. The two passes
                    // that get here cover both codecs and both byte orders.
                    EXPECT_EQ(ToolErrors("tiffinfo -D " + path), "") << name;
                }
                if (!plainHash.empty())
                {
                    EXPECT_EQ(codectest::Capture("identify -format '%#' " + path + " 2>&1"), plainHash)
                        << name;
                }
            }
    }
}

TEST(TiffStrips, ADiskThatFillsWhileStripsAreWrittenFailsTheWrite)
{
    TifCodec codec;
    // Stays in force for the whole test: the size measured first applies to the later writes only
    // if they use the same settings and rows.
    SaveSettings settings(1, 'l');
    const PixelFormat format(27);
    const int width = 900, height = 300;
    const std::vector<Bytes> rows = NoisyRows(width, height, format);
    const tc::ImageInfo info = codectest::MakeInfo(width, height, format);
    codectest::TempFolder folder;
    ASSERT_TRUE(Write(new wxZelFile(wxString::FromUTF8(folder / "whole.tif"), 0), info, rows));
    const size_t whole = codectest::ReadBytes(folder / "whole.tif").size();
    // Room for a few strips, for a third of the file, and for all but its last 40 bytes, so the
    // failure comes early, midway and close to the end.
    for (size_t room : {size_t(5000), whole / 3, whole - 40})
    {
        MessageCapture messages;
        int state = 0;
        EXPECT_FALSE(Write(new codectest::FillingFile(room), info, rows, &state)) << room;
        // The failure must survive Close: the encoder ends as failed, not as closed, and has
        // reported an error.
        EXPECT_EQ(state, FormatBase::kFailed) << room;
        EXPECT_FALSE(messages.errors.empty()) << room;
    }
}
