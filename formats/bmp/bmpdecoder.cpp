/*
 * Parses a bitmap's headers, checks them against the file, and hands out rows in the pixel layout
 * the framework uses. ReadHeader has to succeed first: it fills the fields the row code depends
 * on, picks the pixel format and, for run-length files, decodes the whole image into the row
 * buffer. ReadNativeRow then copies from that buffer, or seeks to the row in the file and
 * rearranges its bits where the format needs it. ReadHeader itself uses ReadNativeRow when it has
 * to look for alpha in 32-bit pixels.
 */
#include "formats/bmp/bmpdecoder.h"

#include <cstring>

#include "formats/bytesource.h"
#include "formats/resolution.h"
#include "zel/zelfile.h"

static uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

static uint32_t Get32(const uint8_t* p)
{
    // The casts come before the shifts so that a top byte of 128 or more does not shift into the
    // sign bit of an int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Rows longer than this cannot be addressed by the framework's images.
static const uint64_t kMaxRowBytes = 0x7FFFFFFFu;

BmpDecoder::~BmpDecoder()
{
    ClearPalette();
}

void BmpDecoder::ClearPalette()
{
    delete tempPalette;
    // Nulling the pointer lets CloseFormat, the destructor and a new ReadHeader call this one
    // after another without a double delete.
    tempPalette = nullptr;
}

void BmpDecoder::CloseFormat(bool)
{
    ClearPalette();
}

bool BmpDecoder::ReadExact(void* dst, uint32_t n)
{
    return file->Read(dst, n) == n;
}

uint64_t BmpDecoder::GetStride() const
{
    // Rows in the file are padded to a multiple of 4 bytes. With 10 pixels of 24 bits, (240 + 31)
    // / 8 = 33, and clearing the low two bits gives 32 for 30 bytes of pixels.
    return ((uint64_t(uint32_t(width)) * bits + 31) / 8) & ~uint64_t(3);
}

uint64_t BmpDecoder::GetRowByteCount() const
{
    return (uint64_t(uint32_t(width)) * bits + 7) / 8;
}

bool BmpDecoder::ReadHeader(int mode)
{
    // Clears what an earlier header left behind; a stale decoded flag would make ReadNativeRow
    // serve rows of the previous image.
    ClearPalette();
    gray = false;
    bottomUp = true;
    decoded = false;
    redMask = greenMask = blueMask = alphaMask = 0;

    // The 14-byte file header plus the first 4 bytes of the information header, its own size,
    // which decides how the rest is laid out.
    uint8_t head[18];
    if (!ReadExact(head, 18)) return ReportError("File truncated");
    if (head[0] != 'B' || head[1] != 'M') return ReportError("Unknown header");
    pixelDataOffset = Get32(head + 10);
    headerSize = Get32(head + 14);

    if (headerSize == 12)
    {
        uint8_t core[8];
        if (!ReadExact(core, 8)) return ReportError("File truncated");
        width = Get16(core);
        height = Get16(core + 2);
        planes = Get16(core + 4);
        bits = Get16(core + 6);
        compression = 0;
        // This header has no colour count, so a palette is taken to be full: 256 entries for 8
        // bits.
        coloursUsed = importantColours = bits <= 8 ? (1u << bits) : 0;
        imageSize = xPixelsPerMetre = yPixelsPerMetre = 0;
    }
    else if (headerSize == 40 || headerSize == 56)
    {
        // 40 bytes less the 4 of the size field already read. In the 56-byte header the four masks
        // come next.
        uint8_t info[36];
        if (!ReadExact(info, 36)) return ReportError("File truncated");
        width = static_cast<int32_t>(Get32(info));
        height = static_cast<int32_t>(Get32(info + 4));
        planes = Get16(info + 8);
        bits = Get16(info + 10);
        compression = Get32(info + 12);
        imageSize = Get32(info + 16);
        xPixelsPerMetre = Get32(info + 20);
        yPixelsPerMetre = Get32(info + 24);
        coloursUsed = Get32(info + 28);
        importantColours = Get32(info + 32);
        if (bits == 16 || bits == 32)
        {
            bool readMasks = false;
            uint8_t masks[16];
            // Here the masks belong to the header itself, so they are read whatever the
            // compression field says.
            if (headerSize == 56)
            {
                if (!ReadExact(masks, 16)) return ReportError("File truncated");
                alphaMask = Get32(masks + 12);
                readMasks = true;
            }
            else if (compression == 3)
            {
                // The three masks follow a 40-byte header for both bit-field depths.
                if (!ReadExact(masks, 12)) return ReportError("File truncated");
                readMasks = true;
            }
            else if (bits == 32)
                alphaMask = 255; // the fourth byte may hold alpha: tested below
            if (readMasks)
            {
                redMask = Get32(masks);
                greenMask = Get32(masks + 4);
                blueMask = Get32(masks + 8);
                if (file->Tell() >= file->Length()) return ReportError("File truncated");
            }
        }
    }
    else
        return ReportError("Unknown image type");

    // Besides refusing odd depths, this keeps the palette shift 1u << bits and the format choice
    // below to the depths they handle.
    switch (bits)
    {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return ReportError("Unknown image type");
    }
    // Compression 2 is 4-bit run-length data, which has no decoder here; 1 is its 8-bit
    // counterpart, handled by DecodeRle8.
    if (planes != 1 || compression >= 4 || compression == 2) return ReportError("Unknown image type");
    if (compression == 1 && bits != 8) return ReportError("Unknown image type");
    if ((bits == 1 || bits == 24) && compression != 0) return ReportError("Unknown image type");
    if ((bits == 16 || bits == 32) && compression != 0 && compression != 3)
        return ReportError("Unknown image type");

    // Mode 0 ends before the size checks: width and height are still raw header values, height
    // possibly negative, and the image information has not been set.
    if (mode == 0) return true;

    // Nothing from the header is trusted: sizes must be positive and addressable.
    if (width <= 0 || height == 0 || height == INT32_MIN) return ReportError("Unknown image type");
    // This limit also lets ReadNativeRow pass a row's byte count as 32 bits without losing any of
    // it.
    if (GetStride() > kMaxRowBytes) return ReportError("Unknown image type");

    double xres = 0, yres = 0;
    int xunit = Units::kNone, yunit = Units::kNone;
    if (headerSize == 40)
    {
        // Pixels per metre to whole pixels per inch: 2835 * 2.54 / 100 is 72.009, and adding 0.5
        // before the cast gives 72.
        xres = static_cast<int64_t>(xPixelsPerMetre * 2.54 / 100 + 0.5);
        yres = static_cast<int64_t>(yPixelsPerMetre * 2.54 / 100 + 0.5);
        xunit = yunit = Units::kPixelsPerInch;
    }
    NormalizeResolution(&xres, &xunit, &yres, &yunit);

    // Has to run before the format is chosen, because it decides whether an 8-bit image counts as
    // gray.
    if (!ReadPalette()) return false;

    PixelFormat format;
    switch (bits)
    {
    case 1:
        format = PixelFormat(kPixelPaletted1);
        break;
    case 4:
        format = PixelFormat(kPixelPaletted4);
        break;
    case 8:
        format = PixelFormat(gray ? kPixelGray8 : kPixelPaletted8);
        break;
    case 24:
        format = PixelFormat(kPixelRgb24);
        break;
    case 32:
        // The 255 set above for plain 32-bit files also counts as alpha here; TestAlpha may take
        // that back further down.
        format = PixelFormat(alphaMask != 0 ? kPixelArgb32 : kPixelRgb32);
        break;
    case 16:
        if (redMask == 0 && greenMask == 0 && blueMask == 0 && alphaMask == 0)
            format = PixelFormat(kPixelRgb555); // plain 16-bit rows are 5-5-5 with the top bit unused
        else if (redMask == 0x0F00 && greenMask == 0x00F0 && blueMask == 0x000F)
            format = PixelFormat(alphaMask == 0xF000 ? kPixelArgb4444 : kPixelRgb444);
        else if (redMask == 0x7C00 && greenMask == 0x03E0 && blueMask == 0x001F)
            format = PixelFormat(alphaMask == 0x8000 ? kPixelArgb1555 : kPixelRgb555);
        else
            format = PixelFormat(kPixelRgb565);
        break;
    }

    // A negative height means the rows are stored top to bottom. INT32_MIN was refused above, so
    // the negation cannot overflow.
    if (height < 0)
    {
        bottomUp = false;
        height = -height;
    }

    if (!file->SeekExact(pixelDataOffset, 0)) return ReportError("File seek failure");

    const uint64_t available = uint64_t(GetRemainingBytes());
    if (compression == 1)
    {
        // The whole image is decoded at once; refuse sizes no sane bitmap has.
        if (!IsWithinPixelLimit(width, height)) return ReportError("Unknown image type");
        // The cheapest way through the rows is a delta escape, 4 bytes for up to 255 of them.
        if (!FitsInFile(uint64_t(height) / 255 * 4, available, uint64_t(width), uint64_t(height)))
            return false;
        if (!FitsMemoryBudget(GetStride() * uint64_t(height))) return false;
    }
    else
    {
        // Uses the unpadded row length, so a file whose single row lacks its padding bytes still
        // opens.
        if (uint64_t(pixelDataOffset) + GetRowByteCount() > uint64_t(file->Length()))
            return ReportError("File truncated"); // not even one row is in the file
        // A file cut in its last row still opens, and that row fails when it is read; a file
        // missing more than that claims rows that are simply not there.
        if (!FitsInFile(GetStride() * (uint64_t(height) - 1), available, uint64_t(width), uint64_t(height)))
            return false;
    }

    // Such a header does not say whether the fourth byte is alpha, so the pixels decide. This has
    // to wait until height is positive and bottomUp is settled, since TestAlpha reads rows that
    // depend on both.
    if (alphaMask == 255 && format == kPixelArgb32 && compression == 0)
    {
        SetSizeAndFormat(width, height, format);
        if (!TestAlpha(format))
        {
            format = PixelFormat(kPixelRgb32);
            imageInfo->extraSampleType = 255;
        }
    }

    SetSizeAndFormat(width, height, format);
    SetResolution(xunit, yunit, xres, yres);

    // Only the other modes go on to copy the palette entries and decode run-length data.
    if (mode == 1 || mode == 2) return true;

    if (tempPalette && imageInfo->palette)
    {
        // The two counts can differ: a table of 16 colours in an 8-bit image fills entries 0 to 15
        // and leaves the remaining 240 as they were.
        uint32_t n =
            tempPalette->count < imageInfo->palette->count ? tempPalette->count : imageInfo->palette->count;
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint8_t* src = tempPalette->GetEntry(i);
            uint8_t* dst = imageInfo->palette->GetEntry(i);
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 0;
        }
    }
    if (compression == 1) return DecodeRle8();
    return true;
}

bool BmpDecoder::ReadPalette()
{
    if (bits > 8) return true;
    // The file position is put back on success and on failure alike, so the caller's place in the
    // file does not move.
    int64_t saved = file->Tell();
    // With the 12-byte header the table is found by counting back from the pixels: 256 colours and
    // pixel data at 794 give 794 - 768 = 26. The others have it right after the header, at 54 for
    // 40 bytes. A pixel offset too small for the table gives a negative position and fails below.
    int64_t tablePos =
        headerSize == 12 ? int64_t(pixelDataOffset) - 3 * int64_t(coloursUsed) : 14 + int64_t(headerSize);
    if (tablePos < 0 || !file->SeekExact(tablePos, 0))
    {
        file->Seek(saved, 0);
        return ReportError("File seek failure");
    }
    // The image information holds exactly 2^bits entries; a larger count in the header
    // must not drive the reads or copies beyond that.
    uint32_t maxEntries = 1u << bits;
    // The 12-byte header's table has 3-byte entries and always gives its count; the longer
    // headers' tables have 4-byte entries, a count of 0 meaning all, and a plain gray ramp there
    // makes the image gray.
    const bool core = headerSize == 12;
    const uint32_t entrySize = core ? 3 : 4;
    uint32_t count = core || coloursUsed ? coloursUsed : maxEntries;
    if (count > maxEntries) count = maxEntries;
    uint8_t raw[256 * 4];
    bool ok = ReadExact(raw, count * entrySize);
    if (ok)
    {
        tempPalette = new ImagePalette(count, 4);
        // Gray is assumed until an entry differs from its own index; entry 5 has to be 5, 5, 5.
        if (!core) gray = true;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint8_t* e = tempPalette->GetEntry(i);
            e[0] = raw[i * entrySize];
            e[1] = raw[i * entrySize + 1];
            e[2] = raw[i * entrySize + 2];
            e[3] = 0;
            if (!core && (e[0] != i || e[1] != i || e[2] != i)) gray = false;
        }
    }
    file->Seek(saved, 0);
    if (!ok) return ReportError("File truncated");
    // Only 8-bit images have a gray format to switch to. At 1 and 4 bits the format stays
    // paletted, so a gray ramp is kept as the palette.
    if (gray && bits == 8) ClearPalette();
    return true;
}

// Returns true at the first nonzero fourth byte, and also when the row cannot be allocated, which
// leaves the format with alpha.
bool BmpDecoder::TestAlpha(PixelFormat& format)
{
    // Only rows that lie inside the file are looked at; the rest cannot be read, which is
    // reported once rather than row by row.
    const uint64_t stride = GetStride();
    const uint64_t rowBytes = GetRowByteCount();
    const uint64_t length = uint64_t(file->Length());
    uint64_t present = 0;
    // The last row counts without its padding. For rows of 8 bytes at offset 54 in a 70-byte file,
    // (70 - 54 - 8) / 8 + 1 = 2 rows are present.
    if (length >= pixelDataOffset + rowBytes) present = (length - pixelDataOffset - rowBytes) / stride + 1;
    if (present > uint64_t(height)) present = uint64_t(height);
    ImageRow row(width, format);
    if (!row.GetData()) return true;
    for (uint64_t k = 0; k < present; ++k)
    {
        // k counts rows in file order, while ReadNativeRow expects image order and flips it back:
        // with 10 bottom-up rows, k = 0 asks for image row 9, the first in the file.
        uint32_t imageRow = bottomUp ? uint32_t(height - 1 - k) : uint32_t(k);
        if (!ReadNativeRow(imageRow, row)) continue;
        const uint8_t* p = row.GetConstData();
        for (int x = 0; x < width; ++x)
            if (p[x * 4 + 3] != 0) return true;
    }
    if (present < uint64_t(height)) ReportError("File truncated");
    return false;
}

bool BmpDecoder::DecodeRle8()
{
    const uint64_t stride = GetStride();
    const uint64_t total = stride * uint64_t(height);
    uint8_t* buffer = GetRowBuffer(total);
    if (!buffer) return false;
    if (!file->SeekExact(pixelDataOffset, 0)) return ReportError("File seek failure");
    // Pixels the data never sets, through a delta, a short line or an early end marker, keep
    // palette index 0.
    std::memset(buffer, 0, total);

    ByteSource in(file);
    int64_t line = 0;
    int64_t column = 0;
    auto put = [&](uint8_t value)
    {
        if (column < width && line < height)
            buffer[uint64_t(height - 1 - line) * stride + uint64_t(column)] = value;
        ++column;
    };
    // Ends at the end-of-bitmap code or once the line count reaches the height, so data that stops
    // after its last end-of-line code is accepted without the marker.
    while (line < height)
    {
        uint8_t n, code;
        if (!in.ReadByte(n)) return ReportError("File truncated");
        // A nonzero first byte is a run: 5 then 7 gives five pixels of index 7. A zero makes the
        // second byte an escape code.
        if (n > 0)
        {
            uint8_t value;
            if (!in.ReadByte(value)) return ReportError("File truncated");
            for (int i = 0; i < n; ++i)
                put(value);
            continue;
        }
        if (!in.ReadByte(code)) return ReportError("File truncated");
        if (code == 0)
        {
            ++line;
            column = 0;
        }
        else if (code == 1)
            break;
        else if (code == 2)
        {
            uint8_t delta[2];
            if (!in.Read(delta, 2)) return ReportError("File truncated");
            // A delta moves right and up from the current position; it does not return to the
            // start of a line.
            column += delta[0];
            line += delta[1];
        }
        else
        {
            // Codes from 3 up give that many literal pixels, padded to an even count: code 3 is
            // followed by 3 values and 1 byte to skip.
            uint8_t raw[255];
            if (!in.Read(raw, code)) return ReportError("File truncated");
            for (int i = 0; i < code; ++i)
                put(raw[i]);
            if ((code & 1) && !in.Skip(1)) return ReportError("File seek failure");
        }
    }
    decoded = true;
    return true;
}

bool BmpDecoder::ReadNativeRow(uint32_t row, ImageRow& out)
{
    if (row >= uint32_t(height) || !out.GetData()) return false;
    const uint64_t stride = GetStride();
    const uint64_t rowBytes = GetRowByteCount();
    if (out.GetByteCount() < rowBytes) return false;
    uint8_t* dst = out.GetData();
    if (decoded)
    {
        // DecodeRle8 already stored the rows in image order, so the row number is used without
        // flipping.
        std::memcpy(dst, rowBuffer + uint64_t(row) * stride, rowBytes);
        return true;
    }
    // Each row is found by its absolute position, so rows can be asked for in any order. In a
    // bottom-up file of 10 rows, image row 0 is file row 9.
    uint64_t fileRow = bottomUp ? uint64_t(height) - 1 - row : row;
    if (!file->SeekExact(int64_t(pixelDataOffset + stride * fileRow), 0))
        return ReportError("File seek failure");
    if (!ReadExact(dst, static_cast<uint32_t>(rowBytes))) return ReportError("File truncated");

    const PixelFormat& format = out.GetPixelFormat();
    if (bits == 32 && compression == 3)
    {
        enum
        {
            kShift,
            kRotate,
            kKeep,
            kClearFourth
        } op;
        // Four mask layouts are supported, and they are told apart here rather than in ReadHeader:
        // a file with other masks opens, then fails when a row is read.
        if (redMask == 0xFF000000 && greenMask == 0x00FF0000 && blueMask == 0x0000FF00 && alphaMask == 0)
            op = kShift;
        else if (redMask == 0xFF000000 && greenMask == 0x00FF0000 && blueMask == 0x0000FF00 &&
                 alphaMask == 0xFF)
            op = kRotate;
        else if (redMask == 0x00FF0000 && greenMask == 0x0000FF00 && blueMask == 0x000000FF &&
                 alphaMask == 0xFF000000)
            op = kKeep;
        else if (redMask == 0x00FF0000 && greenMask == 0x0000FF00 && blueMask == 0x000000FF && alphaMask == 0)
            op = kClearFourth;
        else
            return ReportError("Unknown image type");
        // Brings each pixel to blue, green, red, alpha in memory, which is 0xAARRGGBB as a number.
        // The shift turns 0x11223300 into 0x00112233, and the rotation turns 0x11223380 into
        // 0x80112233. kKeep writes the value back unchanged.
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = dst + x * 4;
            uint32_t v = Get32(p);
            if (op == kShift)
                v >>= 8;
            else if (op == kRotate)
                v = (v >> 8) | (v << 24);
            else if (op == kClearFourth)
                v &= 0x00FFFFFF;
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v >> 16);
            p[3] = uint8_t(v >> 24);
        }
    }
    // Inverts the alpha bits alone. They are the top four bits of the pixel's second byte, so
    // 0xF123 becomes 0x0123.
    if (format == kPixelArgb4444)
        for (int x = 0; x < width; ++x)
            dst[x * 2 + 1] ^= 0xF0;
    // Bitmaps keep the leftmost pixel in the highest bits of a byte, so rows with several pixels
    // to a byte are reordered. Run-length rows returned earlier and are 8-bit, so they do not need
    // it.
    if (format == kPixelPaletted1 || format == kPixelPaletted4)
        ReverseSubBytePixels(dst, static_cast<int>(rowBytes), format == kPixelPaletted1 ? 1 : 4, false);
    return true;
}
