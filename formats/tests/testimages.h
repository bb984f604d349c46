// Builders for small BMP and TGA files written byte by byte, and helpers shared by the codec
// tests: a memory file over a byte vector, a recorder for codec messages, and registry set-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/codecregistry.h"

using Bytes = std::vector<uint8_t>;

void Put8(Bytes& b, uint32_t v);
void Put16(Bytes& b, uint32_t v);
void Put32(Bytes& b, uint32_t v);
uint32_t Get32At(const Bytes& b, size_t offset);
uint16_t Get16At(const Bytes& b, size_t offset);
// Writes the low bytes of value at offset in either byte order; bytes past the end are left out.
void PutField(Bytes& b, size_t offset, uint32_t value, int bytes, bool bigEndian);

struct BmpSpec
{
    uint32_t headerSize = 40;
    int32_t width = 2;
    int32_t height = 2; // negative: top-down
    uint16_t planes = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t ppm = 3780;
    uint32_t coloursUsed = 0;
    // BGRX entries (4 bytes each); written as 3 bytes after a 12-byte header.
    Bytes palette;
    bool writeMasks = false;
    uint32_t masks[4] = {0, 0, 0, 0};
    // Pixel rows in file order, unpadded; padding to 4 bytes is added. Ignored when rle is set.
    std::vector<Bytes> rows;
    Bytes rle;
};

Bytes MakeBmp(const BmpSpec& spec);
// A bitmap of the given depth and sides with these rows and every other field at its default.
BmpSpec MakeBmpSpec(int bits, int width, int height, std::vector<Bytes> rows);
// A palette of n entries with entry i = (i, i, i, 0) scaled by step.
Bytes GrayRamp(int n, int step = 1);

struct TgaSpec
{
    Bytes id;
    uint8_t colourMapType = 0;
    uint8_t imageType = 2;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntrySize = 0;
    Bytes colourMap;
    uint16_t width = 2;
    uint16_t height = 2;
    uint8_t depth = 24;
    uint8_t descriptor = 0;
    Bytes pixels; // raw pixel data as stored (packets for run-length types)
};

Bytes MakeTga(const TgaSpec& spec);
// A TGA file of the given type, depth, sides and descriptor with these stored pixels and every
// other field at its default.
TgaSpec MakeTgaSpec(uint8_t type, uint8_t depth, uint16_t width, uint16_t height, uint8_t descriptor,
                    Bytes pixels);

// Codec messages seen while the recorder lives.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::string LastError() const { return errors.empty() ? std::string() : errors.back(); }
};

// A memory file holding a copy of the bytes; closed by the caller (or by a codec).
ZelFile* OpenMemory(const Bytes& bytes);
// The bytes written into a memory file so far.
Bytes FileBytes(ZelFile* file);

// Opens a file with the decoder of the codec for an extension itself (not by detection) and
// reports the first error: "(opened)" when it opens, "(no message)" when it fails silently.
std::string OpenErrorWithCodec(const char* extension, const Bytes& bytes);

// Decodes a whole file through the registry into rows of the native format (or the given
// one); empty when it does not open.
struct DecodedImage
{
    bool ok = false;
    int width = 0;
    int height = 0;
    int type = 0;
    int extraSampleType = 0;
    double xdpi = 0;
    double ydpi = 0;
    std::vector<Bytes> rows;
    Bytes palette;
};
DecodedImage Decode(const Bytes& file, int requestedType = 0);

// Encodes rows given top first through the encoder of a key; empty on failure.
Bytes Encode(const char* key, int width, int height, int type, const std::vector<Bytes>& rows,
             double dpi = 96);

// Registers the codecs of this build for the life of the object.
class StandardRegistry
{
public:
    StandardRegistry();
    ~StandardRegistry();
};
