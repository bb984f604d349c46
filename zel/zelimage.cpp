/*
 * Manages the pixel memory behind an image. ownedBuffer is set when the image allocated its block
 * and null when data merely views memory owned elsewhere. Allocate produces owned storage, Attach
 * and AttachSubImage produce views, and Detach turns a view into an owned copy by way of
 * AssignCopy. A failed or empty allocation leaves data null while width and height keep the
 * requested size, so code that touches pixels has to test data first.
 */
#include "zel/zelimage.h"

#include "zel/zelmem.h"

namespace
{

// Widening before the negation matters for the lowest value: -2147483648 has no positive 32-bit
// counterpart but gives 2147483648 here.
inline uint64_t AbsStride(int32_t s)
{
    return s < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(s)) : s;
}

inline uint32_t ClampSize(int v)
{
    return v < 0 ? 0 : static_cast<uint32_t>(v);
}

} // namespace

ZelImage::ZelImage() = default;

ZelImage::ZelImage(const PixelFormat& fmt) : format(fmt) {}

ZelImage::ZelImage(int w, int h, const PixelFormat& fmt, int rowStride)
{
    Allocate(w, h, fmt, rowStride);
}

ZelImage::ZelImage(void* pixels, int w, int h, const PixelFormat& fmt, int rowStride)
{
    Attach(pixels, w, h, fmt, rowStride);
}

ZelImage::ZelImage(const ZelImage& other, bool copy)
    : width(other.width), height(other.height), stride(other.stride), data(other.data), format(other.format)
{
    // Until this call the object is a view with the source's stride. Detach(0) copies into
    // default-stride storage, so a bottom-up source ends up top-down.
    if (copy) Detach(0);
}

ZelImage::~ZelImage()
{
    FreeOwned();
}

// A constructor cannot report a failed Allocate; this returns null instead. The caller owns the
// result.
ZelImage* ZelImage::New(int w, int h, const PixelFormat& fmt, int rowStride)
{
    ZelImage* image = new ZelImage(fmt);
    if (!image->Allocate(w, h, fmt, rowStride))
    {
        delete image;
        return nullptr;
    }
    return image;
}

void DeleteAndNull(ZelImage** image)
{
    if (image && *image)
    {
        delete *image;
        *image = nullptr;
    }
}

// Formats under 8 bits per pixel round rows up to whole bytes, others to 4 bytes. Ten 1-bit pixels
// take 2 bytes; five 24-bit pixels are 120 bits, rounded to 128, so 16 bytes.
int32_t ZelImage::DefaultStride(uint32_t w, const PixelFormat& fmt)
{
    uint64_t b = static_cast<uint64_t>(fmt.GetBitsPerPixel());
    uint64_t bits = static_cast<uint64_t>(w) * b;
    if (b < 8) return static_cast<int32_t>(((bits + 7) & ~7ull) / 8);
    return static_cast<int32_t>(((bits + 31) & ~31ull) / 8);
}

void ZelImage::FreeOwned()
{
    if (ownedBuffer)
    {
        ZelFree(ownedBuffer);
        ownedBuffer = nullptr;
    }
}

// Row 0 is the block's first row for top-down storage and its last row for bottom-up.
void ZelImage::PlaceRowZero()
{
    if (!ownedBuffer)
    {
        data = nullptr;
        return;
    }
    data = static_cast<uint8_t*>(ownedBuffer);
    // With height 3 and stride -16, row 0 starts at byte 32 and row 2 at byte 0, so stepping by
    // stride stays inside the block.
    if (stride < 0 && height > 0) data += static_cast<uint64_t>(height - 1) * AbsStride(stride);
}

bool ZelImage::Allocate(int w, int h, const PixelFormat& fmt, int rowStride)
{
    uint32_t nw = ClampSize(w), nh = ClampSize(h);
    if (rowStride == 0)
    {
        uint64_t bits = static_cast<uint64_t>(nw) * static_cast<uint64_t>(fmt.GetBitsPerPixel());
        if (bits / 8 > 0x7fff0000ull)
        {
            // Rows this long cannot be addressed with a 32-bit stride.
            FreeOwned();
            data = nullptr;
            width = nw;
            height = nh;
            stride = 0;
            format = fmt;
            return false;
        }
        rowStride = DefaultStride(nw, fmt);
    }
    uint64_t needed = static_cast<uint64_t>(nh) * AbsStride(rowStride);
    uint64_t current = static_cast<uint64_t>(height) * AbsStride(stride);
    // The block is reused, contents included, when the byte count is unchanged: 4 rows of 32 bytes
    // become 2 rows of 64 without a new allocation. The ownership test keeps a view's foreign
    // memory from being taken for such a block.
    bool keep = needed == current && ((ownedBuffer != nullptr) == (needed != 0));
    width = nw;
    height = nh;
    stride = rowStride;
    format = fmt;
    if (keep)
    {
        // Same block; the stride may have changed sign, so row 0 is placed again.
        PlaceRowZero();
        return true;
    }
    FreeOwned();
    data = nullptr;
    if (needed == 0) return true;
    ownedBuffer = ZelMalloc(needed);
    if (!ownedBuffer) return false;
    PlaceRowZero();
    return true;
}

bool ZelImage::Reallocate(int w, int h, int rowStride)
{
    PixelFormat f = format;
    return Allocate(w, h, f, rowStride);
}

void ZelImage::Attach(void* pixels, int w, int h, const PixelFormat& fmt, int rowStride)
{
    FreeOwned();
    width = ClampSize(w);
    height = ClampSize(h);
    format = fmt;
    stride = rowStride != 0 ? rowStride : DefaultStride(width, fmt);
    // pixels is taken as row 0 whatever the sign of the stride, so a bottom-up caller passes the
    // address of its last stored row.
    data = static_cast<uint8_t*>(pixels);
}

void ZelImage::AttachSubImage(const ZelImage& other, int x, int y, int w, int h)
{
    // Viewing itself would free the very block the view points into.
    if (&other == this) return;
    uint8_t* start = nullptr;
    if (other.data)
        start = other.data + static_cast<int64_t>(y) * other.stride +
                (static_cast<int64_t>(x) * other.format.GetBitsPerPixel()) / 8;
    FreeOwned();
    data = start;
    stride = other.stride;
    format = other.format;
    width = ClampSize(w);
    height = ClampSize(h);
}

void ZelImage::AssignCopy(const void* pixels, int w, int h, const PixelFormat& fmt, int sourceStride,
                          int ownStride)
{
    if (sourceStride == 0) sourceStride = DefaultStride(ClampSize(w), fmt);
    Allocate(w, h, fmt, ownStride);
    if (!data || !pixels) return;
    // Only the bytes that hold pixels are copied, not the row padding.
    uint64_t rowBytes = (static_cast<uint64_t>(width) * format.GetBitsPerPixel() + 7) / 8;
    ZelCopyRows(data, pixels, rowBytes, height, stride, sourceStride);
}

void ZelImage::Detach(int rowStride)
{
    if (ownedBuffer || !data) return;
    // Allocate overwrites these members, so the source is remembered first. Its memory survives
    // because a view owns nothing that Allocate could free.
    const uint8_t* pixels = data;
    int32_t sourceStride = stride;
    PixelFormat f = format;
    AssignCopy(pixels, static_cast<int>(width), static_cast<int>(height), f, sourceStride, rowStride);
}
