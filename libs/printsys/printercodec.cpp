/*
 * Turns a stream of image rows into printer pages. BeginWrite computes the layout and opens the
 * job; WriteRow copies each pixel to the pages that show it and hands over the pages that are
 * complete; EndWrite or the destructor clears up what is left. A page belongs to the encoder until
 * AddPage, and the job until its last page is added.
 */
#include "libs/printsys/printercodec.h"

#include <algorithm>
#include <cstring>

#include "formats/imageinfo.h"
#include "formats/standardcodecs.h"
#include "libs/printsys/tcprinter.h"
#include "libs/wxapp/printjobtitle.h"

FormatCodec* PrinterCodec::Create()
{
    return new PrinterCodec();
}

FormatEncoder* PrinterCodec::CreateEncoder() const
{
    return new PrinterEncoder();
}

void InstallPrinterCodec()
{
    SetPrinterCodecFactory(&PrinterCodec::Create);
}

PrinterEncoder::~PrinterEncoder()
{
    ReleaseJob();
    FreePages();
}

const PixelFormat* PrinterEncoder::GetFormats()
{
    // Static, because the caller gets a pointer that must outlive the call.
    static const PixelFormat formats[1] = {PixelFormat(kPixelArgb32)};
    return formats;
}

void PrinterEncoder::ReleaseJob()
{
    // The member is cleared before Finish, so a second call, as from the destructor after
    // EndWrite, does nothing.
    if (!job) return;
    tcPrintJob* j = job;
    job = nullptr;
    j->Finish();
}

void PrinterEncoder::FreePages()
{
    // Slots of pages not begun or already handed over are null, which delete accepts.
    for (tcPrinterPage* page : pages)
        delete page;
    pages.clear();
}

bool PrinterEncoder::BeginWrite()
{
    printer = GetCurrentPrinter();
    if (!printer) return ReportError("No printer is set up for printing.");
    const tc::ImageInfo& info = *imageInfo;
    const IntPoint imageSize(int32_t(info.width), int32_t(info.height));
    const IntPoint resolution = printer->GetResolution();
    // A twentieth of the resolution: 600 gives 30 pixels.
    const IntPoint tolerance(resolution.x / 20, resolution.y / 20);
    ComputePageLayout(layout, printer->GetPageSize(), GetPrintableRect(printer), imageSize,
                      printer->GetOffset(), printer->GetOverlap(), tolerance);
    // Tested before the job is made, so an empty layout or image starts no print job.
    if (layout.GetPageCount() <= 0 || imageSize.x <= 0 || imageSize.y <= 0)
        return ReportError("The printer's page has no printable area.");
    job = printer->CreatePrintJob(PrintJobTitle, layout.GetPageCount());
    if (!job) return ReportError("The print job could not be made.");
    pages.assign(size_t(layout.GetPageCount()), nullptr);
    cursor = PageCursor();
    cursor.layout = &layout;
    cursor.image = IntRect(0, 0, imageSize.x, imageSize.y);
    cursor.x = 0;
    cursor.y = 0;
    cursor.Reset(0, 0);
    return true;
}

bool PrinterEncoder::WriteRow(const ImageRow& row)
{
    if (!job) return false;
    const int32_t y = int32_t(rowCounter);
    // A wider row is cut to the image's width. Together with the second loop below, the cursor
    // advances exactly image.width times per row.
    const int32_t width = std::min<int32_t>(row.GetWidth(), cursor.image.width);
    const uint8_t* data = row.GetConstData();
    const int32_t columns = layout.columns;
    for (int32_t i = 0; i < width; ++i)
    {
        Argb32 pixel;
        std::memcpy(&pixel, data + size_t(i) * 4, 4);
        // Where pages overlap, a pixel goes to several pages, so the cursor gives a range of rows
        // and columns, the end not included.
        for (int32_t r = cursor.firstRow; r < cursor.lastRow; ++r)
            for (int32_t c = cursor.firstColumn; c < cursor.lastColumn; ++c)
            {
                // Pages are numbered row by row: with 3 columns, column 1 of row 2 is page 7.
                const int32_t index = c + r * columns;
                tcPrinterPage*& page = pages[size_t(index)];
                if (!page)
                {
                    page = job->NewPage(index);
                    if (!page) return ReportError("The print job could not make a page.");
                }
                const IntRect& dest = layout.destRects.data[index];
                const IntRect& source = layout.sourceRects.data[index];
                // Moves the image position into the page: with source.x 2400 and dest.x 150, image
                // column 2500 lands at 250.
                page->SetPixel(dest.x + i - source.x, y + dest.y - source.y, pixel);
            }
        cursor.Advance();
    }
    // A row narrower than the image still moves the cursor to the next row.
    for (int32_t i = width; i < cursor.image.width; ++i)
        cursor.Advance();

    const bool lastRow = IsLastRow();
    for (int32_t r = 0; r < layout.rows; ++r)
    {
        // A row of pages is handed over once the image row reaches its end; the image's last row
        // releases all that remain.
        if (!(y >= layout.rowEnds.data[r] || lastRow)) continue;
        for (int32_t c = 0; c < columns; ++c)
        {
            const int32_t index = c + r * columns;
            tcPrinterPage* page = pages[size_t(index)];
            if (!page) continue;
            // A page whose spool lost pixels would print wrong: the write fails instead.
            if (page->IsFailed()) return ReportError("File write error (disk full?)");
            // Emptied before the handover, so FreePages can't delete a page the job now has.
            pages[size_t(index)] = nullptr;
            const bool lastPage = index == columns * layout.rows - 1;
            job->AddPage(page);
            // The job belongs to the printing from the last page on.
            if (lastPage) job = nullptr;
            if (!job) return true;
        }
    }
    return true;
}

void PrinterEncoder::EndWrite(bool finish)
{
    ReleaseJob();
    FreePages();
    // Layout and cursor are reset together, as the cursor points to the layout.
    layout = PageLayout();
    cursor = PageCursor();
    FormatEncoder::EndWrite(finish);
}
