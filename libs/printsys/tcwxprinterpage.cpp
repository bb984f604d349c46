/*
 * Turns pixels given in paper coordinates into an image of the printable area and draws it to a
 * device context. A page with a spool writes its pixels there until EnsureImage builds the image
 * and replays them; one without a spool builds its image at once.
 */
#include "libs/printsys/tcwxprinterpage.h"

#include <cstdlib>
#include <cstring>

#include <wx/bitmap.h>

tcwxPrinterPage::tcwxPrinterPage(int32_t pageIndex, tcPrinter* printer, bool useSpool) : index(pageIndex)
{
    origin = printer->GetMarginsTopLeft(false);
    bottomRight = printer->GetMarginsBottomRight(false);
    const IntPoint page = printer->GetPageSize();
    size = IntPoint(page.x - origin.x - bottomRight.x, page.y - origin.y - bottomRight.y);
    if (useSpool)
        spool = std::make_unique<PageSpool>();
    else
        EnsureImage();
}

tcwxPrinterPage::~tcwxPrinterPage() = default;

void tcwxPrinterPage::SetPixel(int32_t x, int32_t y, Argb32 colour)
{
    x -= origin.x;
    y -= origin.y;
    if (x < 0 || x >= size.x || y < 0 || y >= size.y) return;
    const uint8_t r = uint8_t(colour >> 16);
    const uint8_t g = uint8_t(colour >> 8);
    const uint8_t b = uint8_t(colour);
    // The image comes before the spool: the replay runs only when the image is made, so pixels
    // spooled after it would not be printed.
    if (image.IsOk())
    {
        unsigned char* p = image.GetData() + (size_t(y) * size.x + x) * 3;
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    else if (spool)
    {
        spool->Write(x, y, r, g, b);
    }
}

void tcwxPrinterPage::EnsureImage()
{
    if (image.IsOk() || size.x <= 0 || size.y <= 0) return;
    const size_t bytes = size_t(size.x) * size_t(size.y) * 3;
    unsigned char* data = static_cast<unsigned char*>(std::malloc(bytes));
    if (!data) return;
    // White stands for bare paper and has to be filled in before the replay, which it would
    // otherwise wipe out.
    std::memset(data, 255, bytes);
    // The image takes the block over and frees it with free().
    image.Create(size.x, size.y, data);
    if (spool) spool->Replay(image);
}

void tcwxPrinterPage::Draw(wxDC& dc, int x, int y)
{
    EnsureImage();
    if (!image.IsOk()) return;
    wxBitmap bitmap(image, 24);
    if (bitmap.IsOk()) dc.DrawBitmap(bitmap, x, y, false);
}
