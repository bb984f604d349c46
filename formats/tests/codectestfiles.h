// Helpers of the JPEG, PNG and metadata tests: temporary folders, file bytes, Debian tools
// run at test time, codec messages caught from the hooks, and whole-file decode and encode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/formatdecoder.h"
#include "formats/formatencoder.h"
#include "formats/imageinfo.h"
#include "testimages.h"
#include "testsupport/tempfolder.h"

// In a namespace of their own, beside the framework tests' helpers in the same binary.
namespace codectest
{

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
