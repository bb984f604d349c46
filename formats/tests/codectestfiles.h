// Helpers of the JPEG, PNG and metadata tests: temporary folders, file bytes, Debian tools
// run at test time, codec messages caught from the hooks, and whole-file decode and encode.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/formatdecoder.h"
#include "formats/formatencoder.h"
#include "formats/imageinfo.h"
#include "testimages.h"
#include "testsupport/tempfolder.h"
#include "zel/zelfile.h"

// In a namespace of their own, beside the framework tests' helpers in the same binary.
namespace codectest
{

// A memory file that accepts only so many bytes, like a disk that fills up: every write after
// that comes back short. What was accepted is kept, at the place it was written.
class FillingFile : public ZelFile
{
public:
    explicit FillingFile(size_t budget, const char* name = "full") : left(budget), fileName(name) {}
    uint32_t Read(void*, uint32_t) override { return 0; }
    uint32_t Write(const void* source, uint32_t count) override
    {
        const uint32_t n = uint32_t(std::min<size_t>(count, left));
        left -= n;
        if (bytes.size() < position + n) bytes.resize(position + n);
        std::memcpy(bytes.data() + position, source, n);
        position += n;
        return n;
    }
    int64_t Tell() override { return int64_t(position); }
    int64_t Length() override { return int64_t(bytes.size()); }
    int64_t Seek(int64_t offset, int whence) override
    {
        const int64_t base = whence == 1 ? int64_t(position) : whence == 2 ? int64_t(bytes.size()) : 0;
        position = size_t(std::max<int64_t>(0, base + offset));
        return int64_t(position);
    }

protected:
    void DoClose() override { delete this; }
    uint8_t* DoMap(int) override { return nullptr; }
    void DoUnmap() override {}
    wxString Name() override { return wxString::FromUTF8(fileName); }

private:
    std::vector<uint8_t> bytes;
    size_t position = 0;
    size_t left;
    const char* fileName;
};

class TempFolder : public testsupport::TempFolder
{
public:
    TempFolder() : testsupport::TempFolder("ovcodec") {}
};

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);

// Runs a shell command with its output discarded; true on exit status 0.
bool RunTool(const std::string& command);
// The standard output of a shell command.
std::string Capture(const std::string& command);
bool HaveTool(const char* name);

// Collects the codec messages reported while it lives.
using MessageCapture = ::MessageRecorder;

struct DecodedFile
{
    bool ok = false;
    tc::ImageInfo info;
    // Rows in the decoder's own pixel format.
    std::vector<Bytes> rows;
    int rowsRead = 0;
};

// Opens the decoder on the file and reads every row; the decoder is deleted, the file closed.
DecodedFile Decode(FormatDecoder* decoder, ZelFile* file);
DecodedFile DecodeFile(FormatDecoder* decoder, const std::string& path);
DecodedFile DecodeBytes(FormatDecoder* decoder, const Bytes& bytes);

// Writes rows given in the information's pixel format; the encoder is deleted.
bool EncodeFile(FormatEncoder* encoder, const std::string& path, const tc::ImageInfo& info,
                const std::vector<Bytes>& rows);

// A PNG written straight through libpng, for the colour types, depths, palettes,
// transparency and interlacing that the system's own encoder never writes.
struct PngSpec
{
    int colourType;
    int depth;
    int width = 8;
    int height = 8;
    bool interlaced = false;
    int paletteSize = 0;
    int transparentEntries = 0;
    bool phys = false;
    uint32_t ppu = 0;
    int physUnit = 1;
};
// Palette entry i is (i * 3, 100 + i, 250 - i), alpha of entry i is 10 * i.
Bytes WritePng(const PngSpec& spec, const std::vector<Bytes>& rows);

// An image of the given size and format whose bytes follow a fixed pseudo-random pattern.
std::vector<Bytes> PatternRows(int width, int height, const PixelFormat& format, uint32_t seed);
// Rows of one repeated pixel.
std::vector<Bytes> SolidRows(int width, int height, const Bytes& pixel);
tc::ImageInfo MakeInfo(int width, int height, const PixelFormat& format, double xdpi = 72, double ydpi = 72);

} // namespace codectest
