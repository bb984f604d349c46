// The conversion tool end to end: files on disk in, files on disk out, exit codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "formats/codecregistry.h"
#include "formats/standardcodecs.h"
#include "testsupport/tempfolder.h"
#include "zel/memfile.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails instead
// of stopping the test.
Bytes ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Both output streams are discarded, so the tests judge the tool by its exit code and the files it
// leaves. A command that did not exit normally gives -1.
int RunTool(const std::string& arguments)
{
    std::string command = std::string(OV_CONVERT) + " " + arguments + " 2>/dev/null >/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Encodes rows (top first) through the registry into the bytes of a file.
Bytes Encode(const char* key, int w, int h, int type, const Bytes& pixels)
{
    FormatEncoder* encoder = CreateEncoderForExtension(key);
    ZelFile* file = MemFile::Create();
    tc::ImageInfo info;
    info.Set(w, h, PixelFormat(type), 72, 72);
    EXPECT_TRUE(encoder->Open(file, info, 1, 1));
    // The row size follows from the buffer, so pixels must hold exactly h rows without padding: 60
    // bytes for 3 rows give 20 a row.
    const size_t rowBytes = pixels.size() / size_t(h);
    for (int y = 0; y < h; ++y)
    {
        ImageRow row(w, PixelFormat(type), const_cast<uint8_t*>(pixels.data() + rowBytes * size_t(y)));
        EXPECT_TRUE(encoder->WriteNextRow(row));
    }
    // The bytes are copied out while the file is still open; nothing here touches it after the
    // encoder's Close.
    Bytes out(size_t(file->Length()));
    file->Seek(0, 0);
    file->Read(out.data(), uint32_t(out.size()));
    encoder->Close(true);
    DeleteFormat(&encoder);
    return out;
}

// If no decoder opens the bytes, the result is empty and type and dpi keep their earlier values.
Bytes DecodePixels(const Bytes& bytes, int* type, double* dpi)
{
    Bytes pixels;
    ZelFile* file = MemFile::Create();
    file->Write(bytes.data(), uint32_t(bytes.size()));
    file->Seek(0, 0);
    FormatDecoder* decoder = DetectDecoder(file);
    if (decoder && decoder->Open())
    {
        const tc::ImageInfo& info = *decoder->GetImageInfo();
        *type = int(info.GetPixelFormat().GetTypeCode());
        *dpi = info.GetXDpi();
        ImageRow row(info);
        // Stops at the first row that fails, so a damaged image gives fewer bytes than expected
        // and the comparison shows it.
        for (int y = 0; y < info.height && decoder->ReadNextRow(row); ++y)
            pixels.insert(pixels.end(), row.GetConstData(), row.GetConstData() + row.GetByteCount());
    }
    CloseAndDeleteDecoder(&decoder);
    file->Close();
    return pixels;
}

// The tool registers codecs in its own process; the registration here serves Encode and
// DecodePixels, which run inside the test.
class OvConvert : public ::testing::Test
{
protected:
    void SetUp() override { RegisterStandardCodecs(); }
    void TearDown() override { UnregisterAllCodecs(); }
    // Quoted for the shell, as the result goes straight into a command line.
    std::string P(const char* name) const { return "'" + (dir / name).string() + "'"; }
    testsupport::TempFolder folder{"ov-convert-"};
    // Must stay below folder: members are initialised in the order of declaration, and this one
    // asks folder for its path.
    const std::filesystem::path dir = folder.Root();
};

} // namespace

TEST_F(OvConvert, ConvertsBetweenFormatsKeepingPixelsAndResolution)
{
    Bytes pixels;
    // 37 is odd, so the 60 values are all different modulo 256, and a swapped row, column or
    // channel shows in the comparison.
    for (int i = 0; i < 5 * 3 * 4; ++i)
        pixels.push_back(uint8_t(i * 37 + 1));
    WriteAll(dir / "in.bmp", Encode("bmp", 5, 3, 22, pixels));

    EXPECT_EQ(RunTool(P("in.bmp") + " " + P("out.tga")), 0);
    // The extension img is no help in choosing an encoder here, hence the explicit format.
    EXPECT_EQ(RunTool("--format bmp " + P("out.tga") + " " + P("back.img")), 0);
    int type = 0;
    double dpi = 0;
    EXPECT_EQ(DecodePixels(ReadAll(dir / "out.tga"), &type, &dpi), pixels);
    EXPECT_EQ(type, 22);
    // Overwrites type and dpi, so the resolution checked below is that of the second conversion.
    // The source was written with 72, which the TGA step loses.
    EXPECT_EQ(DecodePixels(ReadAll(dir / "back.img"), &type, &dpi), pixels);
    EXPECT_EQ(type, 22);
    EXPECT_NEAR(dpi, 96, 1e-9); // TGA carries no resolution
    EXPECT_EQ(RunTool("--info " + P("in.bmp")), 0);
    EXPECT_EQ(RunTool("--list"), 0);
}

TEST_F(OvConvert, ExitCodesForBadInvocationsAndFiles)
{
    WriteAll(dir / "junk.bin", Bytes(64, 'Z'));
    WriteAll(dir / "ok.bmp", Encode("bmp", 2, 2, 20, Bytes(12, 9)));
    // One real row of 65536 pixels under a header claiming 2^31 - 16 rows: far more than any
    // machine can hold, so only the rows really decoded may take memory.
    Bytes huge = Encode("bmp", 65536, 1, 20, Bytes(65536 * 3, 9));
    // Overwrites the height field of the BMP header, at byte 22, lowest byte first: F0 FF FF 7F. A
    // positive height means rows stored bottom up, so the top row, which the tool asks for first,
    // would lie far beyond the end of the file.
    for (int b = 0; b < 4; ++b)
        huge[size_t(22 + b)] = uint8_t(0x7ffffff0u >> (8 * b));
    WriteAll(dir / "huge.bmp", huge);
    // The tool opens its input before it looks for an encoder, so the cases that expect 3 need a
    // readable source; with a bad one they would end in 2.
    struct Case
    {
        std::string arguments;
        int code;
    } cases[] = {
        {"", 1},
        {"--bogus " + P("ok.bmp") + " " + P("x.tga"), 1},
        {P("missing.bmp") + " " + P("x.tga"), 2},
        {P("junk.bin") + " " + P("x.tga"), 2},
        {P("huge.bmp") + " " + P("x.tga"), 2},
        {P("ok.bmp") + " " + P("x.gif"), 3},
        {P("ok.bmp") + " " + P("x.zzz"), 3},
        {"--format tga " + P("ok.bmp") + " " + P("nodir/x.tga"), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunTool(c.arguments), c.code) << c.arguments;
    // One look after the loop is enough, as a file left by any of the cases would still be there.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.tga"));
}

TEST_F(OvConvert, FailedConversionKeepsTheExistingOutput)
{
    // A PNG cut off half way fails after some rows have gone to the encoder, a BMP with a
    // missing pixel block fails at its first row, and a row too wide for TGA fails the encoder.
    Bytes pixels;
    // The uneven pattern keeps the PNG from shrinking to almost nothing, so that the cut falls
    // among the compressed rows.
    for (int i = 0; i < 64 * 64 * 3; ++i)
        pixels.push_back(uint8_t((i * 7919) >> 3));
    Bytes png = Encode("png", 64, 64, 20, pixels);
    png.resize(png.size() * 6 / 10);
    WriteAll(dir / "cut.png", png);
    Bytes bmp = Encode("bmp", 8, 8, 20, Bytes(8 * 8 * 3, 50));
    // With headers of 14 + 40 bytes, 6 bytes of pixels remain, less than one row of 8 x 3 = 24.
    bmp.resize(60);
    WriteAll(dir / "cut.bmp", bmp);
    // TGA stores its width in 16 bits, at most 65535, so 70000 cannot be expressed.
    WriteAll(dir / "wide.bmp", Encode("bmp", 70000, 1, 20, Bytes(70000 * 3, 9)));
    const Bytes earlier = Encode("tga", 2, 2, 20, Bytes(12, 9));
    for (const auto& [input, code] : {std::pair{"cut.png", 2}, {"cut.bmp", 2}, {"wide.bmp", 3}})
    {
        // Written anew for each input, so that damage done by one case cannot carry over into the
        // next.
        WriteAll(dir / "keep.tga", earlier);
        EXPECT_EQ(RunTool(P(input) + " " + P("keep.tga")), code) << input;
        EXPECT_EQ(ReadAll(dir / "keep.tga"), earlier) << input << ": the earlier file changed";
        EXPECT_FALSE(std::filesystem::exists(dir / "keep.tga.part")) << input;
    }
    // A successful conversion replaces it.
    WriteAll(dir / "ok.bmp", Encode("bmp", 2, 2, 20, Bytes(12, 200)));
    // The new pixels are 200 where the earlier ones were 9, so the two files must differ once the
    // output is replaced.
    EXPECT_EQ(RunTool(P("ok.bmp") + " " + P("keep.tga")), 0);
    EXPECT_NE(ReadAll(dir / "keep.tga"), earlier);
}
