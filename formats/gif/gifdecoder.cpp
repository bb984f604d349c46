/*
 * Reads one frame of a GIF through the wxWidgets decoder, after a walk of its own over the file's
 * blocks. That walk, ScanLayout, finds the frame sizes, how far the toolkit may read and how many
 * pixels the first frame's LZW data really yields, so sizes are judged before the toolkit
 * allocates frames. ReadHeader turns the pixel count into covered pixels per row and picks a fill
 * colour. ReadNativeRow then maps palette indexes to colours and fills what the data never
 * reached; it needs a full ReadHeader first, since mode 0 loads no frame.
 */
#include "formats/gif/gifdecoder.h"

#include <algorithm>
#include <cstring>

#include <wx/gifdecod.h>

#include "formats/gif/zelinputstream.h"
#include "zel/pixelformat.h"
#include "zel/zelfile.h"

namespace
{

// Skips a chain of data sub-blocks starting at pos; false when the file ends inside it.
bool SkipSubBlocks(const uint8_t* data, uint64_t size, uint64_t& pos)
{
    while (pos < size)
    {
        const uint8_t n = data[pos++];
        if (n == 0) return true;
        pos += n;
    }
    return false;
}

// How many pixels the LZW data in the sub-blocks from pos produces before it ends, breaks or
// runs out. Only string lengths are tracked: the toolkit has the pixels themselves.
uint64_t CountLzwPixels(const uint8_t* data, uint64_t size, uint64_t pos, int minCodeSize, uint64_t limit)
{
    // Up to 11, the first code takes at most 12 bits and clear + 2 stays within the 4096 table
    // entries.
    if (minCodeSize < 1 || minCodeSize > 11) return 0;
    const uint32_t clear = 1u << minCodeSize, end = clear + 1;
    // Entries below clear are never written and keep length 1, the length of a single pixel.
    std::vector<uint16_t> length(4096, 1);
    uint32_t next = clear + 2, codeSize = uint32_t(minCodeSize) + 1;
    int64_t previous = -1;
    uint64_t produced = 0;
    uint32_t bitBuffer = 0, bitCount = 0, blockLeft = 0;
    while (produced < limit)
    {
        while (bitCount < codeSize)
        {
            if (blockLeft == 0)
            {
                if (pos >= size) return produced;
                blockLeft = data[pos++];
                if (blockLeft == 0) return produced;
            }
            if (pos >= size) return produced;
            // Codes are packed from the low bit up and may span sub-blocks. At most 11 bits are
            // waiting here, so the buffer holds 19 at most.
            bitBuffer |= uint32_t(data[pos++]) << bitCount;
            bitCount += 8;
            --blockLeft;
        }
        const uint32_t code = bitBuffer & ((1u << codeSize) - 1);
        bitBuffer >>= codeSize;
        bitCount -= codeSize;
        if (code == clear)
        {
            next = clear + 2;
            codeSize = uint32_t(minCodeSize) + 1;
            previous = -1;
            continue;
        }
        if (code == end) return produced;
        if (previous < 0)
        {
            // The first code after a clear must be a plain pixel: there is no previous string to
            // extend, and no table entry is made.
            if (code >= clear) return produced;
            produced += 1;
            previous = code;
            continue;
        }
        // With minCodeSize 2, clear is 4, end is 5 and the first new code is 6. The codes 4, 1, 6,
        // 6, 5 then give 1 + 2 + 2 = 5 pixels: the first 6 is not in the table yet and means the
        // previous string plus one pixel, the second is looked up.
        uint32_t stringLength;
        if (code < next)
            stringLength = code < clear ? 1 : length[code];
        else if (code == next && next < 4096)
            stringLength = length[size_t(previous)] + 1u;
        else
            return produced;
        produced += stringLength;
        if (next < 4096)
        {
            const uint32_t previousLength = previous < int64_t(clear) ? 1 : length[size_t(previous)];
            length[next] = uint16_t(std::min<uint32_t>(previousLength + 1, 0xFFFF));
            ++next;
            // In the example next reaches 8 after the second 6, so codes grow from 3 to 4 bits. At
            // 4096 entries and 12 bits the table stands still until a clear.
            if (next == (1u << codeSize) && codeSize < 12) ++codeSize;
        }
        previous = code;
    }
    return std::min(produced, limit);
}

// Row y of an interlaced frame is the how-manieth row the data delivers.
uint32_t InterlacedPosition(uint32_t y, uint32_t height)
{
    static const uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    // Rows come in four passes. For height 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, so row 6
    // has 2 + 1 rows before its pass, is the second in it and gets position 4.
    uint32_t before = 0;
    for (int pass = 0; pass < 4; ++pass)
    {
        if (y >= start[pass] && (y - start[pass]) % step[pass] == 0)
            return before + (y - start[pass]) / step[pass];
        if (height > start[pass]) before += (height - start[pass] + step[pass] - 1) / step[pass];
    }
    return before;
}

} // namespace

GifDecoder::Layout GifDecoder::ScanLayout(const uint8_t* data, uint64_t size)
{
    Layout layout;
    if (!data || size < 13 || std::memcmp(data, "GIF", 3) != 0) return layout;
    layout.backgroundIndex = data[11];
    layout.safeLength = size;
    uint64_t pos = 13;
    // The low three bits give the size of the colour table: 1 means 4 colours, so 3 << 2 = 12
    // bytes are skipped.
    if (data[10] & 0x80) pos += 3u << ((data[10] & 7) + 1);
    while (pos < size)
    {
        const uint8_t marker = data[pos++];
        if (marker == 0x21)
        {
            ++pos; // the label
            if (!SkipSubBlocks(data, size, pos)) break;
        }
        else if (marker == 0x2C)
        {
            const uint64_t descriptorStart = pos - 1;
            if (pos + 9 > size) break;
            const uint32_t w = data[pos + 4] | (uint32_t(data[pos + 5]) << 8);
            const uint32_t h = data[pos + 6] | (uint32_t(data[pos + 7]) << 8);
            const uint8_t flags = data[pos + 8];
            pos += 9;
            if (flags & 0x80) pos += 3u << ((flags & 7) + 1);
            // Every frame met counts, since the toolkit decodes them all although one is shown.
            layout.totalPixels += uint64_t(w) * h;
            // A frame with a zero side fails this check too.
            if (!IsWithinPixelLimit(w, h)) layout.framesWithinLimit = false;
            const bool first = !layout.found;
            if (first)
            {
                layout.found = true;
                layout.width = w;
                layout.height = h;
                layout.interlaced = (flags & 0x40) != 0;
            }
            const int minCodeSize = pos < size ? data[pos++] : -1;
            if (minCodeSize < 2 || minCodeSize > 8)
            {
                // The toolkit is later stopped just before this frame, so frames ahead of it can
                // still load.
                layout.safeLength = descriptorStart;
                break;
            }
            if (first) layout.firstFrameUsable = true;
            if (first) layout.decodablePixels = CountLzwPixels(data, size, pos, minCodeSize, uint64_t(w) * h);
            if (!SkipSubBlocks(data, size, pos)) break;
        }
        else
            break; // the trailer, or bytes that are no block
    }
    return layout;
}

GifDecoder::~GifDecoder()
{
    FreeFrames();
}

void GifDecoder::FreeFrames()
{
    if (gif) gif->DecRef();
    gif = nullptr;
    coveredPixels.clear();
}

bool GifDecoder::ReadHeader(int mode)
{
    if (!file) return false;
    FreeFrames();
    gif = new wxGIFDecoder();
    tcInputStreamZelFile stream(file);
    if (mode == 0) return gif->CanRead(stream);

    // The toolkit allocates every frame before decoding it: sizes the file's own structure
    // gives are checked first, so that a hostile header cannot make it allocate without bound.
    const int64_t length = file->Length();
    if (length <= 0) return ReportError("File truncated");
    const uint8_t* bytes = file->Map(1);
    const Layout layout = ScanLayout(bytes, uint64_t(length));
    file->Unmap(); // also after a failed mapping, which counts as one
    if (!bytes) return ReportError("File read error");
    if (!layout.found) return ReportError("File truncated");
    if (!layout.framesWithinLimit) return ReportError("Unknown image type");
    if (!layout.firstFrameUsable) return ReportError("File truncated");
    // Frames are held as one index byte per pixel; the second term is one row at four bytes per
    // pixel.
    if (!FitsMemoryBudget(layout.totalPixels + uint64_t(layout.width) * 4)) return false;

    file->Seek(0, 0);
    stream.SetLimit(int64_t(layout.safeLength));
    const wxGIFErrorCode result = gif->LoadGIF(stream);
    // A cut-off file still opens with the pixels it has.
    if (result != wxGIF_OK && result != wxGIF_TRUNCATED) return ReportError("Unknown error");
    if (gif->GetFrameCount() <= frame) return ReportError("File truncated");
    const wxSize size = gif->GetFrameSize(frame);
    // The covered pixels are worked out from the scanned size, so the toolkit has to agree on it.
    if (size.x <= 0 || size.y <= 0 || uint32_t(size.x) != layout.width || uint32_t(size.y) != layout.height)
        return ReportError("Unknown image type");
    const uint32_t width = uint32_t(size.x), height = uint32_t(size.y);

    transparentIndex = gif->GetTransparentColourIndex(frame);
    const unsigned colours = gif->GetNcolours(frame);
    const uint8_t* palette = gif->GetPalette(frame);
    if (transparentIndex >= 0 && unsigned(transparentIndex) < colours && palette)
    {
        // Palette entries are red, green, blue, while fill and the rows are stored blue first.
        const uint8_t* entry = palette + 3 * transparentIndex;
        fill[0] = entry[2], fill[1] = entry[1], fill[2] = entry[0];
    }
    else
    {
        const wxColour background = gif->GetBackgroundColour();
        if (background.IsOk())
            fill[0] = background.Blue(), fill[1] = background.Green(), fill[2] = background.Red();
    }

    // With width 100 and 250 decodable pixels, rows 0 and 1 are covered fully, row 2 for 50 pixels
    // and the rest not at all; interlaced with height 10, those three are rows 0, 8 and 4.
    coveredPixels.assign(height, 0);
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint64_t position = layout.interlaced ? InterlacedPosition(y, height) : y;
        const uint64_t before = position * width;
        coveredPixels[y] = layout.decodablePixels > before
                               ? uint32_t(std::min<uint64_t>(layout.decodablePixels - before, width))
                               : 0;
    }
    if (result == wxGIF_TRUNCATED || layout.decodablePixels < uint64_t(width) * height)
        Report(kCodecWarning, "File truncated");

    // GIF carries no resolution: SetSizeAndFormat leaves the default 96 pixels per inch.
    SetSizeAndFormat(int(width), int(height),
                     PixelFormat(transparentIndex >= 0 ? kPixelArgb32 : kPixelRgb24));
    return true;
}

bool GifDecoder::ReadNativeRow(uint32_t row, ImageRow& out)
{
    const PixelFormat format = out.GetPixelFormat();
    if (format != kPixelRgb24 && format != kPixelArgb32) return false;
    if (!gif || !imageInfo || row >= coveredPixels.size()) return false;
    const wxSize size = gif->GetFrameSize(frame);
    const uint8_t* indexes = gif->GetData(frame);
    const uint8_t* palette = gif->GetPalette(frame);
    if (!indexes || !palette || out.GetWidth() != size.x) return false;
    const unsigned colours = gif->GetNcolours(frame);
    const int bytesPerPixel = format == kPixelArgb32 ? 4 : 3;
    const uint32_t covered = coveredPixels[row];
    // Interlaced rows are already in their places here, top row first.
    const uint8_t* src = indexes + size_t(row) * size_t(size.x);
    uint8_t* dst = out.GetData();
    for (int x = 0; x < size.x; ++x, dst += bytesPerPixel)
    {
        // The data ended before this pixel: it gets the fill colour, transparent when the frame
        // has a transparent index, otherwise opaque.
        if (uint32_t(x) >= covered)
        {
            dst[0] = fill[0], dst[1] = fill[1], dst[2] = fill[2];
            if (bytesPerPixel == 4) dst[3] = 0;
            if (bytesPerPixel == 4 && transparentIndex < 0) dst[3] = 255;
            continue;
        }
        const unsigned i = src[x];
        // An index past the palette's colours has no colour of its own: black.
        const uint8_t* entry = i < colours ? palette + 3 * i : nullptr;
        dst[0] = entry ? entry[2] : 0;
        dst[1] = entry ? entry[1] : 0;
        dst[2] = entry ? entry[0] : 0;
        if (bytesPerPixel == 4) dst[3] = int(i) == transparentIndex ? 0 : 255;
    }
    return true;
}
