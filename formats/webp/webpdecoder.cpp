#include "formats/webp/webpdecoder.h"

#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>

#include "formats/metadata/tcexiv.h"
#include "zel/pixelformat.h"
#include "zel/zelfile.h"

bool WebPDecoder::ReadHeader(int mode)
{
    if (!file) return false;
    decoded = false;
    // The RIFF header first, in every mode: a file that is no WebP is told apart from one the
    // library cannot read.
    uint8_t head[12];
    if (file->Read(head, 12) != 12) return ReportError("File truncated");
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WEBP", 4) != 0)
        return ReportError("Unknown header");
    if (mode == 0) return true;
    int64_t length = file->Length();
    if (length >= 0xFFFFFFFFll) length = 0xFFFFFFFEll;
    if (length <= 0) return ReportError("File truncated");
    const uint8_t* bytes = file->Map(1);
    const bool ok = bytes && ReadMapped(mode, bytes, size_t(length));
    // Every pixel is in the row buffer by now; a failed mapping counts as one as well.
    file->Unmap();
    if (!bytes) return ReportError("File read error");
    return ok;
}

bool WebPDecoder::ReadMapped(int mode, const uint8_t* bytes, size_t size)
{
    const WebPData data = {bytes, size};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux) return ReportError("File read error");
    const uint32_t width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    const uint32_t height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    const uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
    // The canvas fields hold 24 bits each; the product is checked before anything is made
    // for it, so that a hostile header cannot ask for an unbounded buffer.
    if (!IsWithinPixelLimit(width, height))
    {
        WebPDemuxDelete(demux);
        return ReportError("Unknown image type");
    }
    const bool alpha = (flags & ALPHA_FLAG) != 0;
    SetSizeAndFormat(int(width), int(height), PixelFormat(alpha ? kPixelArgb32 : kPixelRgb24));
    if (mode == 1)
    {
        WebPDemuxDelete(demux);
        return true;
    }
    WebPChunkIterator chunk;
    if ((flags & ICCP_FLAG) && WebPDemuxGetChunk(demux, "ICCP", 1, &chunk))
    {
        if (chunk.chunk.size > 0 && chunk.chunk.size <= 0xFFFFFFFFu)
            imageInfo->SetIccProfile(chunk.chunk.bytes, uint32_t(chunk.chunk.size), "ICC Profile");
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);

    tcMetadata* metadata = CreateMetadata();
    if (metadata && metadata->Read(file))
        imageInfo->SetMetadata(metadata);
    else
        delete metadata;
    if (mode == 2) return true;

    const uint64_t rowBytes = imageInfo->GetRowBytes();
    const uint64_t total = rowBytes * height;
    if (rowBytes > 0x7FFFFFFFu || !FitsMemoryBudget(total)) return false;
    uint8_t* buffer = GetRowBuffer(size_t(total));
    if (!buffer || GetRowBufferSize() < total) return false;
    const uint8_t* done = alpha ? WebPDecodeBGRAInto(bytes, size, buffer, size_t(total), int(rowBytes))
                                : WebPDecodeBGRInto(bytes, size, buffer, size_t(total), int(rowBytes));
    if (!done) return ReportError("File read error");
    decoded = true;
    return true;
}

bool WebPDecoder::ReadNativeRow(uint32_t row, ImageRow& out)
{
    if (!decoded || !imageInfo || row >= uint32_t(imageInfo->height)) return false;
    const uint64_t rowBytes = imageInfo->GetRowBytes();
    if (out.GetByteCount() < rowBytes || !out.GetData()) return false;
    std::memcpy(out.GetData(), rowBuffer + size_t(row) * rowBytes, size_t(rowBytes));
    return true;
}
