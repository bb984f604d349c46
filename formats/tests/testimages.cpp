/*
 * Builds BMP and TGA files in memory from plain specs and runs bytes through the registered
 * codecs. Encode turns rows into file bytes and Decode turns file bytes into rows, so a test can
 * chain them; both look codecs up in the registry, so a StandardRegistry has to be alive around
 * the calls. The Make functions write the spec's fields as given without checking that they agree,
 * which lets tests produce damaged files. MessageRecorder collects codec messages through global
 * hooks.
 */
#include "testimages.h"

#include <cstring>

#include "formats/standardcodecs.h"
#include "zel/memfile.h"

void Put8(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
}

// Low byte first, as BMP and TGA store numbers: 0x1234 is appended as 34 12. Higher bits are
// dropped.
void Put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// A negative number cast to uint32_t keeps its two's complement form, so a height of -2 is written
// as FE FF FF FF.
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// The caller must make sure that four bytes exist at o. Each byte is widened before the shift, so
// a top byte of 0x80 or more does not shift into the sign bit of an int.
uint32_t Get32At(const Bytes& b, size_t o)
{
    return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}

uint16_t Get16At(const Bytes& b, size_t o)
{
    return uint16_t(b[o] | b[o + 1] << 8);
}

// With value 0x0102 and 2 bytes, big-endian order shifts by 8 and then 0 and stores 01 02;
// little-endian stores 02 01.
void PutField(Bytes& b, size_t offset, uint32_t value, int bytes, bool bigEndian)
{
    for (int i = 0; i < bytes && offset + size_t(i) < b.size(); ++i)
        b[offset + size_t(i)] = uint8_t(value >> (8 * (bigEndian ? bytes - 1 - i : i)));
}

// Values wrap at 256: 16 entries with step 17 run from 0 to 255, but with step 2 entry 128 is 0
// again.
Bytes GrayRamp(int n, int step)
{
    Bytes p;
    for (int i = 0; i < n; ++i)
    {
        uint8_t v = uint8_t(i * step);
        p.insert(p.end(), {v, v, v, 0});
    }
    return p;
}

// Lays out the file header, info header, colour table and pixels in that order. The parts are
// built first because the header needs their sizes. A header size other than 12 gets the 40-byte
// layout while the size field still shows the given number.
Bytes MakeBmp(const BmpSpec& s)
{
    // Holds the info header without its leading size field, which is written separately at the end
    // and counted as the 4 in the pixel offset.
    Bytes info;
    if (s.headerSize == 12)
    {
        Put16(info, uint32_t(s.width));
        Put16(info, uint32_t(s.height));
        Put16(info, s.planes);
        Put16(info, s.bits);
    }
    else
    {
        Put32(info, uint32_t(s.width));
        Put32(info, uint32_t(s.height));
        Put16(info, s.planes);
        Put16(info, s.bits);
        Put32(info, s.compression);
        Put32(info, 0);
        Put32(info, s.ppm);
        Put32(info, s.ppm);
        Put32(info, s.coloursUsed);
        Put32(info, 0);
        // A 56-byte header contains four masks. With writeMasks and another long header, three
        // masks follow the header: they move the pixel offset but are not part of headerSize.
        if (s.headerSize == 56 || s.writeMasks)
            for (int i = 0; i < (s.headerSize == 56 ? 4 : 3); ++i)
                Put32(info, s.masks[i]);
    }
    Bytes table;
    // An incomplete entry at the end of the palette is left out.
    for (size_t i = 0; i + 4 <= s.palette.size(); i += 4)
    {
        table.insert(table.end(), s.palette.begin() + i, s.palette.begin() + i + 3);
        if (s.headerSize != 12) table.push_back(s.palette[i + 3]);
    }
    Bytes pixels;
    if (!s.rle.empty())
        pixels = s.rle;
    else
        for (const Bytes& row : s.rows)
        {
            pixels.insert(pixels.end(), row.begin(), row.end());
            // Pads to a multiple of 4 from the start of the pixels, which equals padding each row
            // because every earlier row already ends on one: 5 pixels of 3 bytes make 15, padded
            // to 16.
            while (pixels.size() % 4)
                pixels.push_back(0);
        }
    // With a 40-byte header and no table or masks this is 14 + 4 + 36 = 54.
    const uint32_t offset = uint32_t(14 + 4 + info.size() + table.size());
    Bytes out = {'B', 'M'};
    Put32(out, uint32_t(offset + pixels.size()));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, s.headerSize);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

BmpSpec MakeBmpSpec(int bits, int width, int height, std::vector<Bytes> rows)
{
    BmpSpec s;
    s.bits = uint16_t(bits);
    s.width = width;
    s.height = height;
    s.rows = std::move(rows);
    return s;
}

TgaSpec MakeTgaSpec(uint8_t type, uint8_t depth, uint16_t width, uint16_t height, uint8_t descriptor,
                    Bytes pixels)
{
    TgaSpec s;
    s.imageType = type;
    s.depth = depth;
    s.width = width;
    s.height = height;
    s.descriptor = descriptor;
    s.pixels = std::move(pixels);
    return s;
}

// Writes the 18-byte header, then the id, colour map and pixels. The id length is one byte, so an
// id may have at most 255 bytes.
Bytes MakeTga(const TgaSpec& s)
{
    Bytes out;
    Put8(out, uint32_t(s.id.size()));
    Put8(out, s.colourMapType);
    Put8(out, s.imageType);
    Put16(out, s.mapFirst);
    Put16(out, s.mapLength);
    Put8(out, s.mapEntrySize);
    // The two zeros are the x and y origin of the image.
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, s.width);
    Put16(out, s.height);
    Put8(out, s.depth);
    Put8(out, s.descriptor);
    out.insert(out.end(), s.id.begin(), s.id.end());
    out.insert(out.end(), s.colourMap.begin(), s.colourMap.end());
    out.insert(out.end(), s.pixels.begin(), s.pixels.end());
    return out;
}

// The hooks are plain functions without a context argument, so they find the living recorder
// through this pointer. Only one recorder can be active at a time.
static MessageRecorder* s_recorder = nullptr;

static void RecordError(const char* text)
{
    if (s_recorder) s_recorder->errors.push_back(text);
}

static void RecordWarning(const char* text)
{
    if (s_recorder) s_recorder->warnings.push_back(text);
}

MessageRecorder::MessageRecorder()
{
    // Repeats left over from an earlier test must not swallow this test's first message.
    FlushCodecMessages();
    s_recorder = this;
    CodecErrorHook = &RecordError;
    CodecWarningHook = &RecordWarning;
}

// Flushes while the hooks are still set, so messages held back reach this recorder and not the
// next one. The hooks are then cleared, not set back to earlier values.
MessageRecorder::~MessageRecorder()
{
    FlushCodecMessages();
    CodecErrorHook = nullptr;
    CodecWarningHook = nullptr;
    s_recorder = nullptr;
}

// Rewinds after writing, so a decoder starts at the first byte.
ZelFile* OpenMemory(const Bytes& bytes)
{
    ZelFile* file = MemFile::Create();
    if (!bytes.empty()) file->Write(bytes.data(), uint32_t(bytes.size()));
    file->Seek(0, 0);
    return file;
}

// Restores the position, so it can be called on a file that is still being written.
Bytes FileBytes(ZelFile* file)
{
    int64_t position = file->Tell();
    Bytes out(size_t(file->Length()));
    file->Seek(0, 0);
    if (!out.empty()) file->Read(out.data(), uint32_t(out.size()));
    file->Seek(position, 0);
    return out;
}

std::string OpenErrorWithCodec(const char* extension, const Bytes& bytes)
{
    // Must exist before the decoder is created, so that messages from creation and opening are
    // both caught.
    MessageRecorder messages;
    ZelFile* file = OpenMemory(bytes);
    FormatDecoder* decoder = CreateDecoderForFile(FindCodecByExtension(extension), file);
    bool ok = decoder->Open();
    // The text is taken before the decoder is closed, so messages raised by closing do not count.
    std::string error =
        ok ? "(opened)" : (messages.errors.empty() ? "(no message)" : messages.errors.front());
    CloseAndDeleteDecoder(&decoder);
    file->Close();
    return error;
}

// A row that fails to decode sets ok to false but keeps the rows read before it, so callers check
// ok before trusting rows.
DecodedImage Decode(const Bytes& bytes, int requestedType)
{
    DecodedImage result;
    ZelFile* file = OpenMemory(bytes);
    FormatDecoder* decoder = DetectDecoder(file);
    if (decoder && decoder->Open())
    {
        const tc::ImageInfo& info = *decoder->GetImageInfo();
        result.width = info.width;
        result.height = info.height;
        result.type = info.GetPixelFormat().GetTypeCode();
        result.extraSampleType = info.extraSampleType;
        result.xdpi = info.GetXDpi();
        result.ydpi = info.GetYDpi();
        if (info.palette)
            result.palette.assign(info.palette->entries, info.palette->entries + info.palette->count * 4);
        // 0 asks for the file's own format; any other type code makes the decoder deliver rows in
        // that format. result.type names the file's format in both cases.
        PixelFormat format = requestedType ? PixelFormat(requestedType) : info.GetPixelFormat();
        ImageRow row(info.width, format, nullptr, info.palette);
        result.ok = true;
        for (int y = 0; y < info.height; ++y)
        {
            if (!decoder->ReadNextRow(row))
            {
                result.ok = false;
                break;
            }
            // The same row object is filled again on each pass, so its bytes are copied out here.
            result.rows.emplace_back(row.GetConstData(), row.GetConstData() + row.GetByteCount());
        }
    }
    CloseAndDeleteDecoder(&decoder);
    file->Close();
    return result;
}

// rows must hold at least height rows of width pixels in the given type; their sizes are not
// checked.
Bytes Encode(const char* key, int width, int height, int type, const std::vector<Bytes>& rows, double dpi)
{
    FormatEncoder* encoder = CreateEncoderForExtension(key);
    if (!encoder) return {};
    ZelFile* file = MemFile::Create();
    tc::ImageInfo info;
    info.Set(width, height, PixelFormat(type), dpi, dpi);
    Bytes out;
    bool ok = encoder->Open(file, info, 1.0, 1.0);
    for (int y = 0; ok && y < height; ++y)
    {
        // ImageRow takes a non-const pointer, while the rows passed in are const.
        ImageRow row(width, PixelFormat(type), const_cast<uint8_t*>(rows[size_t(y)].data()));
        ok = encoder->WriteNextRow(row);
    }
    // The bytes have to be copied before Close, which closes the memory file.
    if (ok) out = FileBytes(file);
    // Closing with finish closes the file too.
    encoder->Close(true);
    // After a failure the encoder may still hold the file, which GetFile shows by not being null.
    if (!ok && encoder->GetFile()) encoder->CloseFile();
    DeleteFormat(&encoder);
    return out;
}

StandardRegistry::StandardRegistry()
{
    RegisterStandardCodecs();
}

// Empties the whole registry, including codecs registered by others, so two of these objects
// should not overlap.
StandardRegistry::~StandardRegistry()
{
    UnregisterAllCodecs();
}
