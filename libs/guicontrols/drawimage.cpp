#include "libs/guicontrols/drawimage.h"

#include <memory>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/rawbmp.h>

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
    auto* bitmap = new wxBitmap(int(image.width), int(image.height), 32);
    wxAlphaPixelData data(*bitmap);
    if (!data)
    {
        delete bitmap;
        return nullptr;
    }
    wxAlphaPixelData::Iterator row(data);
    for (uint32_t y = 0; y < pixels->height; ++y)
    {
        wxAlphaPixelData::Iterator p = row;
        const uint8_t* s = pixels->Row(y);
        for (uint32_t x = 0; x < pixels->width; ++x, ++p, s += bytes)
        {
            if (bytes == 4)
            {
                p.Red() = s[2];
                p.Green() = s[1];
                p.Blue() = s[0];
            }
            else
            {
                p.Red() = s[0];
                p.Green() = s[1];
                p.Blue() = s[2];
            }
            p.Alpha() = 255;
        }
        row.OffsetY(data, 1);
    }
    return bitmap;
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
