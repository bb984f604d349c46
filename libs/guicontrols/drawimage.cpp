#include "libs/guicontrols/drawimage.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/rawbmp.h>

#if defined(__WXGTK__)
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <mutex>
#endif

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "zel/cpufeatures.h"
#include "zel/zelimage.h"

namespace
{

// Views the part of the image being drawn; kept between calls so that drawing a small part
// makes no image object each time.
ZelImage& Scratch()
{
    static ZelImage scratch;
    return scratch;
}

// One opaque pixel in the bitmap's own channel order.
template <class Format> inline void PutOpaque(uint8_t* d, uint8_t r, uint8_t g, uint8_t b)
{
    const uint32_t v = uint32_t(r) << (8 * Format::RED) | uint32_t(g) << (8 * Format::GREEN) |
                       uint32_t(b) << (8 * Format::BLUE) | uint32_t(255) << (8 * Format::ALPHA);
    std::memcpy(d, &v, 4);
}

// R, G, B pixels to R, G, B, 255, count of them.
void ExpandRgbRowScalar(const uint8_t* s, uint8_t* d, uint32_t count)
{
    if (count == 0) return;
    // Each pixel is one four-byte load, its fourth byte (the next pixel's) replaced by the
    // alpha; the last pixel is read byte by byte, so no load passes the end of the row.
    for (uint32_t x = 0; x + 1 < count; ++x, s += 3, d += 4)
    {
        uint32_t v;
        std::memcpy(&v, s, 4);
        v = (v & 0x00FFFFFFu) | 0xFF000000u;
        std::memcpy(d, &v, 4);
    }
    const uint32_t v = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | 0xFF000000u;
    std::memcpy(d, &v, 4);
}

#if defined(__x86_64__)
// Four pixels a step: one sixteen-byte load (of which twelve bytes are used) shuffled into
// four words with the alpha set. A load needs sixteen bytes of the row, so the last pixels go
// the scalar way.
__attribute__((target("avx2"))) void ExpandRgbRowVector(const uint8_t* s, uint8_t* d, uint32_t count)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    uint32_t x = 0;
    for (; x + 6 <= count; x += 4, s += 12, d += 16)
    {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_shuffle_epi8(in, spread), alpha));
    }
    ExpandRgbRowScalar(s, d, count - x);
}
#endif

void ExpandRgbRow(const uint8_t* s, uint8_t* d, uint32_t count)
{
#if defined(__x86_64__)
    if (CpuHasAvx2())
    {
        ExpandRgbRowVector(s, d, count);
        return;
    }
#endif
    ExpandRgbRowScalar(s, d, count);
}

#if defined(__WXGTK__)
// The pixels of the last bitmap that went, for the next one of the same size: a view redrawn
// at every step of a pan converts a tile of one size each time, and a new block of that size
// costs a page fault every 4 KB (and the toolkit's own bitmap clears every byte first).
struct SpareBlock
{
    std::mutex lock;
    guchar* pixels = nullptr;
    size_t bytes = 0;
};

SpareBlock& Spare()
{
    static SpareBlock* spare = new SpareBlock; // also there for bitmaps that go at exit
    return *spare;
}

guchar* TakeBlock(size_t bytes)
{
    SpareBlock& spare = Spare();
    {
        std::lock_guard<std::mutex> guard(spare.lock);
        if (spare.pixels && spare.bytes == bytes)
        {
            guchar* block = spare.pixels;
            spare.pixels = nullptr;
            return block;
        }
    }
    return static_cast<guchar*>(std::malloc(bytes));
}

// Called when the last reference to the bitmap's pixels goes, on whichever thread that is.
void ReturnBlock(guchar* pixels, gpointer bytes)
{
    SpareBlock& spare = Spare();
    std::lock_guard<std::mutex> guard(spare.lock);
    std::free(spare.pixels);
    spare.pixels = pixels;
    spare.bytes = reinterpret_cast<size_t>(bytes);
}

// The bitmap over pixels of its own in the toolkit's R, G, B, A order (the order GTK's
// pixel buffers keep), each pixel opaque; null when memory ran out.
wxBitmap* CreatePixbufBitmap(const ZelImage& pixels, int bytes)
{
    const size_t stride = size_t(pixels.width) * 4;
    const size_t size = stride * pixels.height;
    guchar* block = TakeBlock(size);
    if (!block) return nullptr;
    for (uint32_t y = 0; y < pixels.height; ++y)
    {
        const uint8_t* s = pixels.Row(y);
        uint8_t* d = block + stride * y;
        if (bytes == 3)
            ExpandRgbRow(s, d, pixels.width);
        else
            for (uint32_t x = 0; x < pixels.width; ++x, s += 4, d += 4)
            {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = 255;
            }
    }
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(block, GDK_COLORSPACE_RGB, TRUE, 8, int(pixels.width), int(pixels.height),
                                 int(stride), ReturnBlock, reinterpret_cast<gpointer>(size));
    if (!pixbuf)
    {
        ReturnBlock(block, reinterpret_cast<gpointer>(size));
        return nullptr;
    }
    return new wxBitmap(pixbuf); // the bitmap owns the pixel buffer's reference
}
#endif

void BlitBitmap(wxDC& dc, const wxBitmap& bitmap, int x, int y)
{
    wxMemoryDC memory;
    memory.SelectObjectAsSource(bitmap);
    dc.Blit(x, y, bitmap.GetWidth(), bitmap.GetHeight(), &memory, 0, 0, wxCOPY, false);
    memory.SelectObject(wxNullBitmap);
}

} // namespace

wxBitmap* CreateBitmapFromImage(const ZelImage& image)
{
    if (!image.HasPixels()) return nullptr;
    const ZelImage* pixels = &image;
    std::unique_ptr<ZelImage> converted;
    int bytes = image.format.GetBitsPerPixel() / 8;
    if (image.format.GetBitsPerPixel() % 8 != 0 || (bytes != 3 && bytes != 4))
    {
        // Reading three bytes of a smaller pixel would run past the end of the row.
        converted = std::make_unique<ZelImage>(image, true);
        converted->ConvertFormat(PixelFormat(kPixelBgr24));
        pixels = converted.get();
        bytes = 3;
    }
#if defined(__WXGTK__)
    return CreatePixbufBitmap(*pixels, bytes);
#else
    auto* bitmap = new wxBitmap(int(image.width), int(image.height), 32);
    wxAlphaPixelData data(*bitmap);
    if (!data)
    {
        delete bitmap;
        return nullptr;
    }
    // Straight through the bitmap's rows: one 32-bit word per pixel, in the toolkit's channel
    // order, opaque.
    using Format = wxAlphaPixelFormat;
    const int rowStride = data.GetRowStride();
    uint8_t* rowStart = reinterpret_cast<uint8_t*>(wxAlphaPixelData::Iterator(data).m_ptr);
    for (uint32_t y = 0; y < pixels->height; ++y, rowStart += rowStride)
    {
        const uint8_t* s = pixels->Row(y);
        uint8_t* d = rowStart;
        if (bytes == 4)
        {
            for (uint32_t x = 0; x < pixels->width; ++x, s += 4, d += 4)
                PutOpaque<Format>(d, s[2], s[1], s[0]);
        }
        else if constexpr (std::endian::native == std::endian::little && Format::RED == 0 && Format::GREEN == 1 &&
                           Format::BLUE == 2 && Format::ALPHA == 3)
        {
            // R, G, B in, R, G, B, A out: the bitmap's order is the image's with an alpha byte
            // after each pixel.
            ExpandRgbRow(s, d, pixels->width);
        }
        else
        {
            for (uint32_t x = 0; x < pixels->width; ++x, s += 3, d += 4)
                PutOpaque<Format>(d, s[0], s[1], s[2]);
        }
    }
    return bitmap;
#endif
}

void DrawImageRectOnDC(const ZelImage& image, wxDC& dc, const IntRect& rect, int x, int y)
{
    if (!image.HasPixels()) return;
    const IntRect part = rect & IntRect(0, 0, int32_t(image.width), int32_t(image.height));
    if (part.width <= 0 || part.height <= 0) return;
    const uint64_t whole = uint64_t(image.width) * image.height;
    const uint64_t partPixels = uint64_t(part.width) * uint64_t(part.height);
    wxBitmap* bitmap;
    int at_x = x, at_y = y;
    if (whole / partPixels >= 3)
    {
        ZelImage& view = Scratch();
        view.AttachSubImage(image, part.x, part.y, part.width, part.height);
        bitmap = CreateBitmapFromImage(view);
        view.Attach(nullptr, 0, 0, view.format);
        at_x += part.x;
        at_y += part.y;
    }
    else
    {
        bitmap = CreateBitmapFromImage(image);
    }
    if (!bitmap) return;
    BlitBitmap(dc, *bitmap, at_x, at_y);
    delete bitmap;
}

void DrawImageOnDC(const ZelImage& image, wxDC& dc, int x, int y)
{
    DrawImageRectOnDC(image, dc, IntRect(0, 0, int32_t(image.width), int32_t(image.height)), x, y);
}
