// One printer page: the printable area of the paper as a white 24-bit image, made on demand.
// Pages of jobs with several pages keep their pixels in a spool file until they are printed,
// so that only the page being printed is held in memory.
#pragma once

#include <memory>

#include <wx/dc.h>
#include <wx/image.h>

#include "libs/printsys/pagespool.h"
#include "libs/printsys/tcprinter.h"

class tcwxPrinterPage : public tcPrinterPage
{
public:
    tcwxPrinterPage(int32_t index, tcPrinter* printer, bool spool);
    ~tcwxPrinterPage() override;

    IntPoint GetSize() override { return size; }
    void SetPixel(int32_t x, int32_t y, Argb32 colour) override;
    bool IsFailed() const override { return spool && !spool->IsOk(); }

    void Draw(wxDC& dc, int x, int y);
    void EnsureImage();

    int32_t GetIndex() const { return index; }
    IntPoint GetOrigin() const { return origin; }
    const wxImage& GetImage() const { return image; }
    const PageSpool* GetSpool() const { return spool.get(); }

private:
    IntPoint origin;
    IntPoint bottomRight;
    IntPoint size;
    wxImage image;
    std::unique_ptr<PageSpool> spool;
    int32_t index;
};
