/*
 * Runs a filter over one destination area. Start stores the area and registers the filter as a
 * reader of its inputs, ProcessLines asks for the rows from top to bottom, and Stop takes the
 * registration back and frees the buffers. lineMode tells two kinds of filter apart: ProcessLines
 * sets it, and the base ProcessLine clears it, which reveals a filter that renders whole areas.
 * With linesRequired such an area is rendered once into wholeImage and handed out row by row;
 * otherwise ProcessArea gets the destination itself.
 */
#include "libs/gfxlib/gfxfilter.h"

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/imageaccessor.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelimage.h"

GfxFilter::~GfxFilter()
{
    FreeWholeImage();
}

void GfxFilter::FreeWholeImage()
{
    if (wholeImage)
    {
        delete wholeImage;
        delete wholeImageAccessor;
        wholeImage = nullptr;
        wholeImageAccessor = nullptr;
    }
}

ZelImage* GfxFilter::LoadResourceImage(const void* data, int32_t width, int32_t height, uint32_t size)
{
    return host ? host->DecodeResourceImage(data, width, height, size) : nullptr;
}

ImageAccessor* GfxFilter::Source(int input)
{
    return host ? host->GetSource(input, instance) : nullptr;
}

void GfxFilter::Start(const IntRect* a, int32_t dw, int32_t dh, const PixelFormat* f)
{
    aborted = false;
    if (a) area = *a;
    destWidth = dw;
    destHeight = dh;
    if (f) format = *f;
    linesRequired = host ? host->linesRequired : true;
    // Runs once the area, sizes and format are set but before GetSourceArea is asked, so a filter
    // can work out here what its source areas depend on.
    Configure();
    if (!combined && host && host->info)
    {
        for (uint64_t i = 0; i < host->info->inputNames.Count(); i++)
        {
            // Starts as the destination area, so a filter that leaves GetSourceArea alone
            // registers for the same rectangle it writes.
            IntRect r = area;
            GetSourceArea(r, static_cast<int>(i));
            if (ImageAccessor* src = host->GetSource(static_cast<int>(i), instance)) src->AddReader(&r, this);
        }
    }
    Prepare();
}

void GfxFilter::ProcessLines(ImageAccessor* dest)
{
    lineMode = true;
    const int32_t height = area.height;
    for (int32_t r = 0; r < height; r++)
    {
        // The assignment inside the condition keeps the host's answer in aborted. An aborted run
        // returns without the final progress report.
        if (aborted || (host && (aborted = host->IsAborted()))) return;
        if (!combined && lineMode && host)
            host->ReportProgress(part, r, static_cast<float>(r) / static_cast<float>(height));
        ProcessLine(area.x, area.y + r, area.width, dest);
        // True after the first row when the base ProcessLine ran without linesRequired: it wrote
        // nothing, so the whole area is rendered here in one go.
        if (!lineMode && !linesRequired)
        {
            ProcessArea(dest);
            return;
        }
    }
    if (host) host->ReportProgress(part, height, 1.0f);
    if (!lineMode && !linesRequired) ProcessArea(dest);
}

void GfxFilter::Stop()
{
    if (!combined && host && host->info)
    {
        for (uint64_t i = 0; i < host->info->inputNames.Count(); i++)
            if (ImageAccessor* src = host->GetSource(static_cast<int>(i), instance)) src->RemoveReader(this);
    }
    if (host) host->EndProgress(part);
    Finish();
    FreeWholeImage();
}

void GfxFilter::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    lineMode = false;
    if (!linesRequired || !dest) return;
    // The first row requested renders the whole area; later rows find wholeImage set and only
    // copy. It lives until Stop.
    if (!wholeImage)
    {
        PixelFormat f = dest->GetPixelFormat();
        wholeImage = ZelImage::New(area.width > 0 ? area.width : 0, area.height > 0 ? area.height : 0, f, 0);
        if (!wholeImage) return;
        wholeImageAccessor = new ZelImageAccessor(wholeImage, kAccessReadWrite);
        wholeImageAccessor->SetPixelFormat(f);
        // Placed in destination coordinates while the area is rendered, then back at the
        // origin so that rows are served by their offset inside the area.
        wholeImageAccessor->SetPlacement(area.x, area.y, dest->GetWidth(), dest->GetHeight());
        ProcessArea(wholeImageAccessor);
        wholeImageAccessor->SetPlacement(0, 0, area.width, area.height);
    }
    uint8_t* buffer = dest->GetWriteBuffer(x, y, width, this);
    if (!buffer) return;
    // The buffer's origin is the area's corner: with area.y = 100, destination row 103 is buffer
    // row 3. Column 0 stands for area.x, so callers pass rows that start there.
    IntRect row(0, y - area.y, width, 1);
    wholeImageAccessor->AddReader(&row, this);
    wholeImageAccessor->ReadRow(0, y - area.y, width, buffer, this);
    wholeImageAccessor->RemoveReader(this);
    dest->FlushWriteBuffer(this);
}
