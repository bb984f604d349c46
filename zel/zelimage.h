// The framework's raster image: rows of pixels in one PixelFormat with a signed row distance.
// An image owns its block or views memory that belongs to someone else (a decoder's buffer,
// a rectangle of another image). Drawing operations live in zel/imagepixels.cpp (single
// pixels and fills), zel/imageblit.cpp (blits and stretching) and zel/imagearea.cpp (area
// reduction).
#pragma once

#include <cstdint>

#include "zel/pixelconv.h"
#include "zel/pixelformat.h"
#include "zel/zelgeometry.h"

// Flag word of the drawing operations.
enum ImageDrawFlags : uint32_t
{
    DrawBlendModeMask = 0x0f,
    DrawUseSourceAlpha = 0x10,
    DrawInterpolationMask = 0xe0,
    DrawInterpolateNearest = 0x00,
    DrawInterpolateLinear = 0x20,
    DrawInterpolateCubic = 0x40,
    DrawInterpolateBSpline = 0x60,
    DrawWrap = 0x100,
    DrawFill = 0x200,
    DrawTransparencyShift = 12,
    DrawTransparencyMask = 0x1ff000,
    // Flags that make a write a blend rather than a plain store.
    DrawBlendingBits = 0x1ff01f,
};

// Transparency T (0 opaque .. 256 invisible) as it sits in the flag word.
constexpr uint32_t DrawTransparency(uint32_t t)
{
    return t << DrawTransparencyShift;
}

// Weight of one tap, in 1/16384, at a signed 16.16 distance for the flags' interpolation.
int32_t FilterKernelWeight(int32_t distance, uint32_t flags);

class ZelImage
{
public:
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t stride = 0;
    uint8_t* data = nullptr;
    PixelFormat format = PixelFormat(kPixelRgb32);
    void* ownedBuffer = nullptr;

    ZelImage();
    explicit ZelImage(const PixelFormat& fmt);
    ZelImage(int w, int h, const PixelFormat& fmt, int rowStride = 0);
    ZelImage(void* pixels, int w, int h, const PixelFormat& fmt, int rowStride = 0);
    // A view of the other image's pixels; with copy set, an owned copy of them.
    ZelImage(const ZelImage& other, bool copy);
    ZelImage(const ZelImage&) = delete;
    ZelImage& operator=(const ZelImage&) = delete;
    virtual ~ZelImage();

    static ZelImage* New(int w, int h, const PixelFormat& fmt, int rowStride = 0);
    static int32_t DefaultStride(uint32_t w, const PixelFormat& fmt);

    bool Allocate(int w, int h, const PixelFormat& fmt, int rowStride = 0);
    bool Reallocate(int w, int h, int rowStride = 0);
    void Attach(void* pixels, int w, int h, const PixelFormat& fmt, int rowStride = 0);
    void AttachSubImage(const ZelImage& other, int x, int y, int w, int h);
    void AssignCopy(const void* pixels, int w, int h, const PixelFormat& fmt, int sourceStride = 0,
                    int ownStride = 0);
    void Detach(int rowStride = 0);

    uint8_t* Row(int64_t y) const { return data + y * static_cast<int64_t>(stride); }
    bool HasPixels() const { return data != nullptr && width != 0 && height != 0; }

    // Single pixels.
    void FixReadCoordinates(int64_t& x, int64_t& y, uint32_t flags) const;
    uint32_t GetPixelRaw(int64_t x, int64_t y, uint32_t flags = 0) const;
    uint64_t GetPixelRaw64(int64_t x, int64_t y, uint32_t flags = 0) const;
    Argb32 GetPixelArgb32(int64_t x, int64_t y, uint32_t flags = 0) const;
    Argb64 GetPixelArgb64(int64_t x, int64_t y, uint32_t flags = 0) const;
    void PutPixelRaw(int64_t x, int64_t y, uint32_t value, uint32_t flags = 0);
    void PutPixelRaw64(int64_t x, int64_t y, uint64_t value, uint32_t flags = 0);
    void PutPixelArgb32(int64_t x, int64_t y, Argb32 colour, uint32_t flags = 0);
    void PutPixelArgb64(int64_t x, int64_t y, Argb64 colour, uint32_t flags = 0);
    void BlendPixelArgb32(int64_t x, int64_t y, Argb32 colour, uint32_t flags);
    void BlendPixelArgb64(int64_t x, int64_t y, Argb64 colour, uint32_t flags);
    // Positions in 16.16 fixed point.
    Argb32 SampleArgb32(int64_t x, int64_t y, uint32_t flags) const;
    uint64_t SamplePixel(int64_t x, int64_t y, uint32_t flags) const;

    // Areas.
    void FillRect(int x, int y, int w, int h, Argb32 colour, uint32_t flags);
    void DrawHLine(int x1, int x2, int y, Argb32 colour, uint32_t flags);
    void DrawVLine(int x, int y1, int y2, Argb32 colour, uint32_t flags);
    void Fill(Argb32 colour, uint32_t flags = 0);
    static void Blit(const ZelImage& src, const IntRect& rect, ZelImage& dst, int x, int y, uint32_t flags);
    static void Stretch(const ZelImage& src, const FloatRect& rect, ZelImage& dst, int x, int y, int w, int h,
                        uint32_t flags);
    static void StretchArea(const ZelImage& src, const FloatRect& rect, ZelImage& dst, int x, int y, int w,
                            int h, uint32_t flags);
    // Area in 1/1024 pixel units.
    static Argb32 AreaAverageArgb32(const ZelImage& img, int64_t x, int64_t y, int64_t w, int64_t h);
    static uint64_t AreaAverageArgb64(const ZelImage& img, int64_t x, int64_t y, int64_t w, int64_t h);
    static uint64_t SumRowSpanArgb32(const ZelImage& img, int64_t x, int64_t w, int64_t row,
                                     uint64_t sums[4]);
    static uint64_t SumRowSpanArgb64(const ZelImage& img, int64_t x, int64_t w, int64_t row,
                                     uint64_t sums[4]);

    // Whole-image conversions.
    void ConvertTo(int w, int h, const PixelFormat& fmt, int rowStride = 0, uint32_t flags = 0);
    void Resample(int w, int h, uint32_t flags);
    void ConvertFormat(const PixelFormat& fmt, int rowStride = 0);
    void StretchTo(ZelImage& dst, int x, int y, int w, int h, uint32_t flags) const;
    void BlitTo(ZelImage& dst, int x, int y, uint32_t flags) const;
    void ScaleTo(ZelImage& dst, int x, int y, int w, int h, uint32_t flags) const;

private:
    void FreeOwned();
    void PlaceRowZero();
};

// Deletes the image, if any, and clears the pointer.
void DeleteAndNull(ZelImage** image);
