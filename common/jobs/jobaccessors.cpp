#include "common/jobs/jobaccessors.h"

#include <algorithm>
#include <cstring>

#include "common/jobs/filterdoc.h"
#include "common/jobs/resizebase.h"
#include "common/oximage.h"
#include "formats/formatencoder.h"
#include "formats/imagerow.h"
#include "zel/rowconvert.h"
#include "zel/zelimage.h"

namespace
{

bool SameModel16(const PixelFormat& format, const PixelFormat& format16)
{
    return format.WithBitsPerChannel(16) == format16;
}

} // namespace

bool ConvertPixelsTo16(const uint8_t* src, const PixelFormat& from, uint8_t* dst, const PixelFormat& format16,
                       int32_t count, ZelThreadLock* formatLock)
{
    if (count <= 0) return true;
    const int c = format16.GetChannelCount();
    const int srcBytes = from.GetBytesPerPixel();
    if (SameModel16(from, format16) && from.GetBitsPerChannel() == 16)
    {
        if (srcBytes == 2 * c)
            std::memcpy(dst, src, size_t(count) * size_t(srcBytes));
        else
            for (int32_t i = 0; i < count; ++i)
                std::memcpy(dst + size_t(i) * 2 * c, src + size_t(i) * srcBytes, size_t(2 * c));
        return true;
    }
    if (SameModel16(from, format16) && from.GetBitsPerChannel() == 8)
    {
        uint16_t* out = reinterpret_cast<uint16_t*>(dst);
        for (int32_t i = 0; i < count; ++i)
        {
            const uint8_t* p = src + size_t(i) * srcBytes;
            for (int k = 0; k < c; ++k)
                *out++ = uint16_t(p[k] * 257);
        }
        return true;
    }
    if (formatLock)
    {
        ZelLockGuard guard(*formatLock, __LINE__, __FILE__);
        return ConvertPixelRowPaletted(src, dst, from, format16, false, false, count, nullptr);
    }
    return ConvertPixelRowPaletted(src, dst, from, format16, false, false, count, nullptr);
}

bool ConvertPixelsFrom16(const uint8_t* src, const PixelFormat& format16, uint8_t* dst, const PixelFormat& to,
                         int32_t count)
{
    if (count <= 0) return true;
    const int c = format16.GetChannelCount();
    const int dstBytes = to.GetBytesPerPixel();
    if (SameModel16(to, format16) && to.GetBitsPerChannel() == 16)
    {
        if (dstBytes == 2 * c)
            std::memcpy(dst, src, size_t(count) * size_t(dstBytes));
        else
            for (int32_t i = 0; i < count; ++i)
                std::memcpy(dst + size_t(i) * dstBytes, src + size_t(i) * 2 * c, size_t(2 * c));
        return true;
    }
    if (SameModel16(to, format16) && to.GetBitsPerChannel() == 8)
    {
        const uint16_t* in = reinterpret_cast<const uint16_t*>(src);
        for (int32_t i = 0; i < count; ++i)
        {
            uint8_t* p = dst + size_t(i) * dstBytes;
            for (int k = 0; k < c; ++k)
                p[k] = uint8_t(*in++ >> 8);
        }
        return true;
    }
    return ConvertPixelRow(format16, src, dst, to, false, count, false, false);
}

bool ConvertRowClamped(int32_t x, int32_t count, const uint8_t* line, const PixelFormat& lineFormat,
                       int32_t width, uint8_t* out, const PixelFormat& format16, ZelThreadLock* formatLock)
{
    if (count <= 0 || width <= 0 || !line) return false;
    const size_t outBytes = size_t(format16.GetBytesPerPixel());
    const size_t lineBytes = size_t(lineFormat.GetBytesPerPixel());
    bool ok = true;
    auto repeat = [&](const uint8_t* pixel, int32_t n)
    {
        if (n <= 0) return;
        ok = ConvertPixelsTo16(pixel, lineFormat, out, format16, 1, formatLock) && ok;
        for (int32_t i = 1; i < n; ++i)
            std::memcpy(out + size_t(i) * outBytes, out, outBytes);
        out += size_t(n) * outBytes;
    };
    if (x < 0)
    {
        const int32_t n = std::min<int64_t>(count, -int64_t(x));
        repeat(line, n);
        x += n;
        count -= n;
    }
    if (count > 0 && x < width)
    {
        const int32_t n = std::min(count, width - x);
        ok = ConvertPixelsTo16(line + size_t(x) * lineBytes, lineFormat, out, format16, n, formatLock) && ok;
        out += size_t(n) * outBytes;
        x += n;
        count -= n;
    }
    repeat(line + size_t(width - 1) * lineBytes, count);
    return ok;
}

// Base --------------------------------------------------------------------------------------

ImageAccessorBase::ImageAccessorBase(ResizeBase* owner) : job(owner), encoder(owner->GetEncoder())
{
    SetPixelFormat(owner->GetDocument()->GetImage().GetLineFormat().WithBitsPerChannel(16));
}

void ImageAccessorBase::SetArea(int32_t x, int32_t y, int32_t width, int32_t height)
{
    xOffset = x;
    yOffset = y;
    widthOverride = width;
    heightOverride = height;
}

int32_t ImageAccessorBase::GetWidth()
{
    return widthOverride >= 0 ? widthOverride : GetNativeWidth() + xOffset;
}

int32_t ImageAccessorBase::GetHeight()
{
    return heightOverride >= 0 ? heightOverride : GetNativeHeight() + yOffset;
}

void ImageAccessorBase::ReadLines(int32_t x, int32_t y, int32_t count, uint8_t* buffer)
{
    const int32_t height = GetHeight();
    if (height <= 0 || count <= 0) return;
    int32_t row = y - yOffset;
    if (row < 0) row = 0;
    if (row >= height) row = height - 1;
    DoReadLines(x - xOffset, row, count, buffer);
}

void ImageAccessorBase::WriteLines(int32_t x, int32_t y, int32_t count, const uint8_t* pixels,
                                   GfxFilter* writer)
{
    const int32_t row = y - yOffset;
    if (row >= 0 && row < GetHeight()) DoWriteLines(x - xOffset, row, count, pixels, writer);
}

// Source ------------------------------------------------------------------------------------

ImageAccessorSourceImage::ImageAccessorSourceImage(ResizeBase* owner)
    : ImageAccessorBase(owner), image(&owner->GetDocument()->GetImage())
{
}

int32_t ImageAccessorSourceImage::GetNativeWidth()
{
    return image->GetRegionSize().x;
}

int32_t ImageAccessorSourceImage::GetNativeHeight()
{
    return image->GetRegionSize().y;
}

uint32_t ImageAccessorSourceImage::GetSourceHash()
{
    return image->GetHash();
}

void ImageAccessorSourceImage::DoReadLines(int32_t x, int32_t row, int32_t count, uint8_t* buffer)
{
    // Bottom-up encoders get the image upside down, so that rows arrive in the order the
    // encoder writes them.
    if (encoder && encoder->IsBottomUp()) row = GetHeight() - 1 - row;
    const int32_t width = GetWidth();
    const uint8_t* line = image->GetLine(0, row, width);
    if (!line)
    {
        std::memset(buffer, 0, size_t(count > 0 ? count : 0) * size_t(format.GetBytesPerPixel()));
        return;
    }
    const PixelFormat format16 = GetPixelFormat();
    ConvertRowClamped(x, count, line, image->GetLineFormat(), width, buffer, format16, &formatLock);
}

// Destinations ------------------------------------------------------------------------------

ImageAccessorDestEncoder::ImageAccessorDestEncoder(ResizeBase* owner, ZelImage* targetImage)
    : ImageAccessorBase(owner), target(targetImage)
{
}

int32_t ImageAccessorDestEncoder::GetNativeWidth()
{
    const tc::ImageInfo* info = encoder ? encoder->GetImageInfo() : nullptr;
    return info ? info->GetWidth() : 0;
}

int32_t ImageAccessorDestEncoder::GetNativeHeight()
{
    const tc::ImageInfo* info = encoder ? encoder->GetImageInfo() : nullptr;
    return info ? info->GetHeight() : 0;
}

void ImageAccessorDestEncoder::DoWriteLines(int32_t, int32_t row, int32_t count, const uint8_t* pixels,
                                            GfxFilter*)
{
    ImageRow* buffer = job->GetRowBuffer();
    if (!buffer || !encoder)
    {
        job->FailWrite();
        return;
    }
    // An in-memory target receives each row at its own place.
    if (target) buffer->SetData(target->Row(row));
    const int32_t n = std::min(count, buffer->GetWidth());
    const bool converted =
        ConvertPixelsFrom16(pixels, GetPixelFormat(), buffer->GetData(), buffer->GetPixelFormat(), n);
    if (!converted || !encoder->WriteNextRow(*buffer)) job->FailWrite();
}
