/*
 * Maps accessor coordinates to bytes of an image in memory through PixelAddress; where that
 * returns null, row reads give zeros and row writes are dropped. SetImage must come before
 * SetPlacement, because it resets the placement to the whole image. Two shortcuts avoid copying: a
 * write row inside the image itself, remembered in directWriteOpen until the flush, and per-reader
 * tables of row pointers, kept in directRows under cacheLock. What they cannot serve goes to the
 * base class.
 */
#include "libs/gfxlib/zelimageaccessor.h"

#include <cstring>

#include "zel/rowconvert.h"

ZelImageAccessor::ZelImageAccessor() = default;

ZelImageAccessor::ZelImageAccessor(ZelImage* img, int32_t m)
{
    SetImage(img, m);
}

ZelImageAccessor::~ZelImageAccessor()
{
    ZelLockGuard guard(cacheLock);
    directRows.DeleteAll();
}

// A null image gives a size of 0 by 0 and leaves the pixel format as it was.
void ZelImageAccessor::SetImage(ZelImage* img, int32_t m)
{
    image = img;
    mode = m;
    originX = originY = 0;
    width = img ? static_cast<int32_t>(img->width) : 0;
    height = img ? static_cast<int32_t>(img->height) : 0;
    directWriteOpen = false;
    if (img) SetPixelFormat(img->format);
    DropAllCaches();
}

// Accessor pixel (x, y) is image pixel (x - ox, y - oy): with ox = 10, x = 12 is image column 2.
void ZelImageAccessor::SetPlacement(int32_t ox, int32_t oy, int32_t w, int32_t h)
{
    originX = ox;
    originY = oy;
    width = w;
    height = h;
}

// The whole run must fit in one image row: with origin 0 and an image 100 wide, x = 95 allows a
// count of 5, while 6 gives null. The 64-bit subtraction keeps extreme coordinates from
// overflowing.
uint8_t* ZelImageAccessor::PixelAddress(int32_t x, int32_t y, int32_t count)
{
    if (!image || !image->data || count <= 0) return nullptr;
    int64_t col = static_cast<int64_t>(x) - originX, row = static_cast<int64_t>(y) - originY;
    if (col < 0 || row < 0 || row >= image->height || col + count > image->width) return nullptr;
    return image->data + row * image->stride + col * image->format.GetBitsPerPixel() / 8;
}

void ZelImageAccessor::ReadRowData(int32_t x, int32_t y, int32_t count, uint8_t* dst, GfxFilter*)
{
    PixelFormat f = GetPixelFormat();
    uint8_t* src = PixelAddress(x, y, count);
    if (!src)
    {
        // Only a placement larger than the image gets here: such pixels read as 0.
        if (count > 0) std::memset(dst, 0, static_cast<size_t>(count) * f.GetBytesPerPixel());
        return;
    }
    if (image->format == f)
        std::memcpy(dst, src, static_cast<size_t>(count) * f.GetBytesPerPixel());
    else
        ConvertPixelRowPaletted(src, dst, image->format, f, keepAlpha, false, count, nullptr);
}

// False means dst was not touched and the caller has to get the row another way. A count of 0 or
// less succeeds without writing.
bool ZelImageAccessor::ReadRowDataConcurrently(const PixelFormat& f, int32_t x, int32_t y, int32_t count,
                                               uint8_t* dst)
{
    if (!image || !(image->format == f)) return false;
    if (count <= 0) return true;
    const uint8_t* src = PixelAddress(x, y, count);
    if (src)
        std::memcpy(dst, src, static_cast<size_t>(count) * f.GetBytesPerPixel());
    else
        std::memset(dst, 0, static_cast<size_t>(count) * f.GetBytesPerPixel());
    return true;
}

void ZelImageAccessor::WriteRowData(int32_t x, int32_t y, int32_t count, const uint8_t* src, GfxFilter*)
{
    PixelFormat f = GetPixelFormat();
    uint8_t* dst = PixelAddress(x, y, count);
    if (!dst) return;
    if (image->format == f)
        std::memcpy(dst, src, static_cast<size_t>(count) * f.GetBytesPerPixel());
    else
        ConvertPixelRowPaletted(src, dst, f, image->format, keepAlpha, false, count, nullptr);
}

uint8_t* ZelImageAccessor::GetWriteBuffer(int32_t x, int32_t y, int32_t w, GfxFilter* writer)
{
    // A row inside the image is handed out directly only when it is in the accessor's own
    // format; otherwise the writer would fill it in the wrong layout.
    if (!directWriteOpen && image && image->format == GetPixelFormat())
    {
        uint8_t* p = PixelAddress(x, y, w);
        if (p)
        {
            directWriteOpen = true;
            return p;
        }
    }
    return ImageAccessor::GetWriteBuffer(x, y, w, writer);
}

void ZelImageAccessor::FlushWriteBuffer(GfxFilter* writer)
{
    // Pixels written directly are already in the image, so clearing the flag is all that is left
    // to do.
    if (directWriteOpen)
        directWriteOpen = false;
    else
        ImageAccessor::FlushWriteBuffer(writer);
}

uint8_t** ZelImageAccessor::GetDirectRows(const IntRect* rect, GfxFilter* reader)
{
    if (!rect || !image || !image->data || rect->width <= 0 || rect->height <= 0)
        return GetRows(rect, reader);
    // Strictly inside: a rectangle touching the right or bottom edge takes the copying path.
    bool inside = rect->x >= 0 && rect->y >= 0 && static_cast<int64_t>(rect->x) + rect->width < width &&
                  static_cast<int64_t>(rect->y) + rect->height < height &&
                  PixelAddress(rect->x, rect->y, rect->width) &&
                  PixelAddress(rect->x, rect->y + rect->height - 1, rect->width);
    // In an accessor 100 wide, x = 90 with width 10 fails the test, as 100 < 100 is false.
    if (!inside) return GetRows(rect, reader);
    ZelLockGuard guard(cacheLock);
    SourceScanLines* lines = nullptr;
    for (uint64_t i = 0; i < directRows.Count(); i++)
        if (directRows[i]->reader == reader) lines = directRows[i];
    if (!lines)
    {
        lines = new SourceScanLines();
        lines->reader = reader;
        directRows.Add(lines);
    }
    lines->used = true;
    lines->rows.Clear();
    for (int32_t r = 0; r < rect->height; r++)
        lines->rows.Append(PixelAddress(rect->x, rect->y + r, rect->width));
    // The table belongs to this reader's entry, so it holds only until the same reader asks again
    // or the entry is deleted.
    return lines->rows.data;
}

void ZelImageAccessor::RemoveReader(GfxFilter* reader)
{
    {
        ZelLockGuard guard(cacheLock);
        // This ages the entries of all readers: one used since the last call loses its mark, an
        // unmarked one is deleted. A table thus survives one call and goes at the second, unless
        // GetDirectRows marks it again. Walking backwards keeps a deletion from shifting entries
        // still to be visited.
        for (uint64_t i = directRows.Count(); i-- > 0;)
        {
            if (directRows[i]->used)
                directRows[i]->used = false;
            else
                directRows.DeleteAt(i);
        }
    }
    ImageAccessor::RemoveReader(reader);
}

int ZelImageAccessor::GetFormatMatch(const PixelFormat& other)
{
    return image ? image->format.GetCompatibility(other) : 0;
}
