#include "common/gfxlibinterface/lnvviewimageaccessor.h"

#include <cstring>

#include "common/grainnoise.h"
#include "common/unsharpmaskpostprocess.h"
#include "zel/rowconvert.h"

namespace
{

// A row of count pixels of the format: at least 2 bytes a channel, as the 16-bit rows need,
// and never less than the format's own pixels.
uint32_t RowBytes(const PixelFormat& format, int32_t count)
{
    const uint64_t bySamples = uint64_t(count) * uint64_t(format.GetChannelCount()) * 2;
    const uint64_t byPixels = uint64_t(count) * uint64_t(format.GetBytesPerPixel());
    const uint64_t n = bySamples > byPixels ? bySamples : byPixels;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
}

} // namespace

LnvViewImageAccessor::LnvViewImageAccessor(ImageAccessor* i) : inner(i)
{
    const PixelFormat innerFormat = inner->GetPixelFormat();
    const PixelFormat wide = innerFormat.WithBitsPerChannel(16);
    SetPixelFormat(wide.IsValid() ? wide : innerFormat);
}

int32_t LnvViewImageAccessor::GetWidth()
{
    return inner->GetWidth();
}

int32_t LnvViewImageAccessor::GetHeight()
{
    return inner->GetHeight();
}

void LnvViewImageAccessor::ReadRowData(int32_t x, int32_t y, int32_t count, uint8_t* dst, GfxFilter* reader)
{
    if (count <= 0) return;
    const PixelFormat innerFormat = inner->GetPixelFormat();
    const PixelFormat viewFormat = GetPixelFormat();
    if (!readBuffer.Resize(RowBytes(innerFormat, count)))
    {
        std::memset(dst, 0, size_t(count) * size_t(viewFormat.GetBytesPerPixel()));
        return;
    }
    inner->ReadRowData(x, y, count, readBuffer.data, reader);
    if (!ConvertPixelRow(innerFormat, readBuffer.data, dst, viewFormat, keepAlpha, count, true, false))
        std::memset(dst, 0, size_t(count) * size_t(viewFormat.GetBytesPerPixel()));
}

void LnvViewImageAccessor::WriteRowData(int32_t x, int32_t y, int32_t count, const uint8_t* src,
                                        GfxFilter* writer)
{
    if (count <= 0) return;
    const PixelFormat innerFormat = inner->GetPixelFormat();
    const PixelFormat viewFormat = GetPixelFormat();
    if (!readBuffer.Resize(RowBytes(innerFormat, count))) return;
    uint8_t* scratch = readBuffer.data;
    if (!ConvertPixelRow(viewFormat, src, scratch, innerFormat, true, count, true, false)) return;
    const uint8_t* out = scratch;
    // The grain goes on at the inner accessor's depth, the depth its amount is measured in:
    // for the job's 16-bit accessors the same rows as grain on the view's rows, and for a
    // narrower accessor grain of the strength asked for rather than 1/256 of it.
    const int32_t bits = innerFormat.GetBitsPerChannel();
    if (grain && grainAmount != 0 && (bits == 8 || bits == 16))
    {
        const int32_t bytesPerPixel = innerFormat.GetBytesPerPixel();
        if (!writeBuffer.Resize(uint32_t(uint64_t(count) * uint64_t(bytesPerPixel)))) return;
        GrainNoise::Apply(count, bits, innerFormat.GetChannelCount(), bytesPerPixel, scratch, writeBuffer.data,
                          grainAmount, y * 139 + x);
        out = writeBuffer.data;
    }
    if (postProcess)
        postProcess->AddRow(y, count, out);
    else
        inner->WriteRowData(x, y, count, out, writer);
    OnRowWritten(y);
}
