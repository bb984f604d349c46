// The JPEG encoder's pipeline thread: the file is the very stream libjpeg makes of the rows
// when fed directly, whatever the number of bands, and a disk that fills part way fails it.
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>

#include "codectestfiles.h"
#include "formats/jpeg/jpgencoder.h"
#include "formats/savesettings.h"
#include "zel/zelfile.h"

using namespace codectest;

namespace
{

// libjpeg fed the rows at once, with the encoder's settings for an untagged 72 dpi picture.
Bytes LibraryJpeg(int width, int height, int components, const std::vector<Bytes>& rows, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // With a null buffer and a zero size, jpeg_mem_dest allocates the output with malloc and grows
    // it as needed. Pointer and size are final only once jpeg_finish_compress has run, and the
    // memory is left for the caller to free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also overwrite density and
    // quality, so those follow. Density unit 1 means dots per inch.
    jpeg_set_defaults(&cinfo);
    cinfo.density_unit = 1;
    cinfo.X_density = 72;
    cinfo.Y_density = 72;
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (const Bytes& r : rows)
    {
        JSAMPROW row = const_cast<JSAMPROW>(r.data());
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return out;
}


// The comparison is byte for byte, so markers, tables and entropy-coded data must agree, not just
// the decoded pixels.
TEST(JpgPipeline, TheFileIsTheLibrarysOwnStreamOfTheRows)
{
    // Some heights sit around the 16 rows of one MCU row under libjpeg's default chroma
    // subsampling for colour: 16 fills one exactly, 17 starts a second that needs padding, and 1
    // is nearly all padding.
    const struct
    {
        int format;
        int width;
        int height;
        int quality;
    } cases[] = {
        {19, 250, 333, 100}, {19, 7, 1, 90},   {10, 250, 100, 75}, {19, 64, 16, 100},
        {19, 64, 17, 100},   {10, 3, 200, 50}, {19, 1000, 48, 95},
    };
    TempFolder tmp;
    const int saved = JpegSaveQuality;
    for (const auto& c : cases)
    {
        const PixelFormat format(c.format);
        const std::string label = std::to_string(c.format) + " " + std::to_string(c.width) + "x" +
                                  std::to_string(c.height) + " q" + std::to_string(c.quality);
        JpegSaveQuality = c.quality;
        const std::vector<Bytes> rows = PatternRows(c.width, c.height, format, uint32_t(c.width + c.height));
        const std::string path = tmp / "p.jpg";
        ASSERT_TRUE(EncodeFile(new JpgEncoder(), path, MakeInfo(c.width, c.height, format), rows)) << label;
        const Bytes expected = LibraryJpeg(c.width, c.height, format.GetChannelCount(), rows, c.quality);
        const Bytes got = ReadBytes(path);
        // Ends on the first differing byte, or on the shorter length when one stream is a prefix
        // of the other. It serves the failure message.
        size_t at = 0;
        while (at < got.size() && at < expected.size() && got[at] == expected[at])
            ++at;
        EXPECT_TRUE(got == expected) << label << " differs at " << at << " of " << got.size() << "/"
                                     << expected.size();
    }
    JpegSaveQuality = saved;
}

TEST(JpgPipeline, ADiskThatFillsPartWayFailsTheWrite)
{
    const int width = 300, height = 400;
    const std::vector<Bytes> rows = PatternRows(width, height, PixelFormat(20), 3);
    const tc::ImageInfo info = MakeInfo(width, height, PixelFormat(20));
    TempFolder tmp;
    ASSERT_TRUE(EncodeFile(new JpgEncoder(), tmp / "whole.jpg", info, rows));
    const size_t whole = ReadBytes(tmp / "whole.jpg").size();
    // 100 bytes run out inside the headers, since the quantization and Huffman tables alone take
    // more; whole - 1 lacks just the last byte.
    for (size_t room : {size_t(100), whole / 2, whole - 1})
    {
        MessageCapture messages;
        JpgEncoder* encoder = new JpgEncoder();
        bool ok = encoder->Open(new codectest::FillingFile(room), info, 1, 1);
        for (int y = 0; ok && y < height; ++y)
        {
            ImageRow row(width, PixelFormat(20), const_cast<uint8_t*>(rows[size_t(y)].data()));
            // ok comes from Open and WriteNextRow alone, as the result of Close is not looked at.
            // Even when just the final byte is refused, the failure must have surfaced by the last
            // WriteNextRow.
            ok = encoder->WriteNextRow(row);
        }
        encoder->Close(true);
        DeleteFormat(&encoder);
        EXPECT_FALSE(ok) << room;
        ASSERT_FALSE(messages.errors.empty()) << room;
        EXPECT_NE(messages.errors.back().find("write"), std::string::npos) << messages.errors.back();
    }
}

} // namespace
