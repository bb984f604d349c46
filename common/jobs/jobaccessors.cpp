#include "common/jobs/jobaccessors.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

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
    // Rows of the same model only change depth, which the row converter does without any shared
    // state; other conversions keep the accessor's lock.
    if (formatLock && !SameModel16(from, format16))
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
    // The common narrowing of the job's rows, the same layout at 8 bits, keeps the high byte of
    // each sample as the row converter does, through its vectorised narrowing: a strided byte
    // loop is not vectorised at this optimisation level, and it took half the time of the
    // thread that hands every row to the encoder.
    const uint32_t from = format16.cmsFormat, into = to.cmsFormat;
    if (format16.IsWordFormat() && to.IsWordFormat() && (from ^ into) == ((from ^ into) & 7u) &&
        CmsWordBytes(from) == 2 && CmsWordBytes(into) == 1 && !CmsWordFloat(from))
    {
        const uint64_t samples = uint64_t(count) * uint64_t(CmsWordChannels(from) + CmsWordExtra(from));
        NarrowSamplesToHighBytes(src, dst, samples, CmsWordEndian16(from));
        return true;
    }
    return ConvertPixelRow(format16, src, dst, to, false, count, false, false);
}

int AlphaSampleIndex(const PixelFormat& format)
{
    const int bits = format.GetBitsPerChannel();
    if (!format.HasAlpha() || (bits != 8 && bits != 16)) return -1;
    if (!format.IsWordFormat()) return format.GetChannelCount() - 1;
    const uint32_t word = format.cmsFormat;
    // The colour library keeps the extra samples first when exactly one swap bit is set.
    return CmsWordDoSwap(word) != CmsWordSwapFirst(word) ? 0 : int(CmsWordChannels(word));
}

namespace
{

// 16-bit samples of a row in either byte order.
struct Samples16
{
    uint8_t* row;
    bool bigEndian;

    uint32_t Get(size_t i) const
    {
        uint16_t v;
        std::memcpy(&v, row + 2 * i, 2);
        return bigEndian ? uint32_t(uint16_t((v >> 8) | (v << 8))) : v;
    }
    void Set(size_t i, uint32_t value) const
    {
        uint16_t v = uint16_t(value);
        if (bigEndian) v = uint16_t((v >> 8) | (v << 8));
        std::memcpy(row + 2 * i, &v, 2);
    }
};

Samples16 SamplesOf(uint8_t* row, const PixelFormat& format)
{
    return Samples16{row, format.IsWordFormat() && CmsWordEndian16(format.cmsFormat)};
}

} // namespace

bool HasTranslucentPixels(oxImage& image)
{
    const PixelFormat format = image.GetLineFormat();
    const int alpha = AlphaSampleIndex(format);
    if (alpha < 0) return false;
    const IntPoint size = image.GetRegionSize();
    const int channels = format.GetChannelCount();
    for (int32_t y = 0; y < size.y; ++y)
    {
        uint8_t* line = const_cast<uint8_t*>(image.GetLine(0, y, size.x));
        if (!line) return true;
        if (format.GetBitsPerChannel() == 8)
        {
            for (int32_t x = 0; x < size.x; ++x)
                if (line[size_t(x) * size_t(channels) + size_t(alpha)] != 255) return true;
            continue;
        }
        const Samples16 samples = SamplesOf(line, format);
        for (int32_t x = 0; x < size.x; ++x)
            if (samples.Get(size_t(x) * size_t(channels) + size_t(alpha)) != 65535) return true;
    }
    return false;
}

namespace
{

// Replaces the colour samples of every pixel that is not opaque by scale(colour, alpha).
template <class Scale> void ScaleColourByAlpha(uint8_t* row, const PixelFormat& format, int32_t count, Scale scale)
{
    const int alpha = format.GetBitsPerChannel() == 16 ? AlphaSampleIndex(format) : -1;
    if (alpha < 0) return;
    const int channels = format.GetChannelCount();
    const Samples16 samples = SamplesOf(row, format);
    for (int32_t i = 0; i < count; ++i)
    {
        const size_t base = size_t(i) * size_t(channels);
        const uint32_t a = samples.Get(base + size_t(alpha));
        if (a == 65535) continue;
        for (int k = 0; k < channels; ++k)
            if (k != alpha) samples.Set(base + size_t(k), scale(uint64_t(samples.Get(base + size_t(k))), a));
    }
}

} // namespace

void PremultiplyRow16(uint8_t* row, const PixelFormat& format, int32_t count)
{
    ScaleColourByAlpha(row, format, count, [](uint64_t c, uint32_t a) { return uint32_t((c * a + 32767) / 65535); });
}

void UnpremultiplyRow16(uint8_t* row, const PixelFormat& format, int32_t count)
{
    // A filter may leave colour above its alpha; such a pixel is as bright as it gets.
    ScaleColourByAlpha(row, format, count,
                       [](uint64_t c, uint32_t a)
                       { return a == 0 ? 0u : uint32_t(std::min<uint64_t>(65535, (c * 65535 + a / 2) / a)); });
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

ImageAccessorBase::ImageAccessorBase(const JobAccessorContext& context)
    : job(context), encoder(context.encoder)
{
    SetPixelFormat(context.image->GetLineFormat().WithBitsPerChannel(16));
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

void ImageAccessorBase::WritePreparedRow(int32_t x, int32_t y, int32_t count, const uint8_t* prepared, bool ok)
{
    const int32_t row = y - yOffset;
    if (row >= 0 && row < GetHeight()) DoWritePreparedRow(x - xOffset, row, count, prepared, ok);
}

// Source ------------------------------------------------------------------------------------

ImageAccessorSourceImage::ImageAccessorSourceImage(const JobAccessorContext& context)
    : ImageAccessorBase(context), image(context.image)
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
    const int32_t width = GetWidth();
    // Rows the source holds as they are come in the pixels' own format, converted once here.
    PixelFormat lineFormat;
    const uint8_t* line = image->GetLineInOwnFormat(0, row, width, lineFormat);
    if (!line)
    {
        std::memset(buffer, 0, size_t(count > 0 ? count : 0) * size_t(format.GetBytesPerPixel()));
        // Only a row of the image that should have been there fails the job; requests beyond
        // the image read as black, as they always did.
        if (job.failRead && width > 0 && width <= GetNativeWidth() && row >= 0 && row < GetNativeHeight())
            job.failRead();
        return;
    }
    const PixelFormat format16 = GetPixelFormat();
    ConvertRowClamped(x, count, line, lineFormat, width, buffer, format16, &formatLock);
    if (job.weightsByAlpha) PremultiplyRow16(buffer, format16, count);
}

// Destinations ------------------------------------------------------------------------------

ImageAccessorDestEncoder::ImageAccessorDestEncoder(const JobAccessorContext& context, ZelImage* targetImage)
    : ImageAccessorBase(context), target(targetImage)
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

bool ImageAccessorDestEncoder::ConvertForOutput(const uint8_t* pixels, int32_t n, uint8_t* out)
{
    const PixelFormat format16 = GetPixelFormat();
    if ((job.weightsByAlpha || job.straightensAlpha) && n > 0)
    {
        // The method's rows stay as they are; the colour is divided out in a copy.
        thread_local std::vector<uint8_t> straight;
        straight.assign(pixels, pixels + size_t(n) * size_t(format16.GetBytesPerPixel()));
        UnpremultiplyRow16(straight.data(), format16, n);
        pixels = straight.data();
    }
    return ConvertPixelsFrom16(pixels, format16, out, job.rowBuffer->GetPixelFormat(), n);
}

void ImageAccessorDestEncoder::DoWriteLines(int32_t, int32_t row, int32_t count, const uint8_t* pixels,
                                            GfxFilter*)
{
    ImageRow* buffer = job.rowBuffer;
    if (!buffer || !encoder)
    {
        job.failWrite();
        return;
    }
    // An in-memory target receives each row at its own place.
    if (target)
    {
        WaitForTarget();
        buffer->SetData(target->Row(row));
    }
    const int32_t n = std::min(count, buffer->GetWidth());
    if (!ConvertForOutput(pixels, n, buffer->GetData()) || !encoder->WriteNextRow(*buffer))
    {
        job.failWrite();
        return;
    }
    if (target) NoteRowsInTarget(row + 1);
}

void ImageAccessorDestEncoder::NoteRowsInTarget(int32_t rows)
{
    if (!job.rowsInTarget || !target) return;
    if (rows > int32_t(target->height)) rows = int32_t(target->height);
    // Rows arrive top first; the count only grows, whichever writer gets here first.
    int32_t seen = job.rowsInTarget->load(std::memory_order_relaxed);
    while (seen < rows && !job.rowsInTarget->compare_exchange_weak(seen, rows, std::memory_order_release,
                                                                    std::memory_order_relaxed))
    {
    }
}

void ImageAccessorDestEncoder::WaitForTarget()
{
    // The other thread is copying an image of the target's size that it already holds: it
    // opens the target within a fraction of a millisecond, long before a method that has just
    // started has a row ready, so this rarely waits at all.
    if (!job.targetOpen || !target) return;
    while (!job.targetOpen->load(std::memory_order_acquire))
        std::this_thread::yield();
}

uint64_t ImageAccessorDestEncoder::GetPreparedRowBytes(int32_t count)
{
    // Only rows as wide as the output, in a format of whole bytes without a palette: a
    // prepared row then is exactly the bytes the encoder would have been handed.
    const ImageRow* buffer = job.rowBuffer;
    if (!buffer || !encoder || count <= 0 || count != buffer->GetWidth() || buffer->GetPalette()) return 0;
    const PixelFormat& out = buffer->GetPixelFormat();
    if (out.GetBitsPerPixel() <= 0 || out.GetBitsPerPixel() % 8 != 0) return 0;
    return ImageRow::ByteCount(count, out);
}

bool ImageAccessorDestEncoder::PrepareRow(int32_t, int32_t, int32_t count, const uint8_t* pixels, uint8_t* prepared)
{
    const ImageRow* buffer = job.rowBuffer;
    if (!buffer || count != buffer->GetWidth()) return false;
    // The row converter's word formats are safe on any thread; anything else is converted
    // one row at a time, as it was on the one thread that wrote the rows.
    if (GetPixelFormat().IsWordFormat() && buffer->GetPixelFormat().IsWordFormat())
        return ConvertForOutput(pixels, count, prepared);
    ZelLockGuard guard(prepareLock, __LINE__, __FILE__);
    return ConvertForOutput(pixels, count, prepared);
}

void ImageAccessorDestEncoder::DoWritePreparedRow(int32_t, int32_t row, int32_t count, const uint8_t* prepared,
                                                  bool ok)
{
    ImageRow* buffer = job.rowBuffer;
    if (!buffer || !encoder || count != buffer->GetWidth())
    {
        job.failWrite();
        return;
    }
    if (!ok)
    {
        job.failWrite();
        return;
    }
    if (target)
    {
        WaitForTarget();
        buffer->SetData(target->Row(row));
        std::memcpy(buffer->GetData(), prepared, size_t(ImageRow::ByteCount(count, buffer->GetPixelFormat())));
        if (!encoder->WriteNextRow(*buffer))
        {
            job.failWrite();
            return;
        }
        NoteRowsInTarget(row + 1);
        return;
    }
    // The encoders only read the row they are handed.
    if (preparedRow.GetWidth() != count || preparedRow.GetPixelFormat() != buffer->GetPixelFormat())
        preparedRow.Create(count, buffer->GetPixelFormat(), const_cast<uint8_t*>(prepared), nullptr);
    else
        preparedRow.SetData(const_cast<uint8_t*>(prepared));
    if (!encoder->WriteNextRow(preparedRow)) job.failWrite();
}
