/*
 * Draws a scaled preview of the printer pages, with the piece of the image that falls on each.
 * SetImage and UpdateLayout settle the printed size and compute the page grid, then mark the
 * cached bitmap as outdated. Painting goes through GetDrawing, which calls Redraw only when that
 * mark is set, so several changes between two paints cost one drawing. A resize replaces the cache
 * and sets the mark again.
 */
#include "libs/printsys/pageviewcanvas.h"

#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "libs/guicontrols/drawimage.h"
#include "libs/printsys/tcprinter.h"
#include "zel/zelimage.h"

wxBEGIN_EVENT_TABLE(PageViewCanvas, wxWindow)
    EVT_PAINT(PageViewCanvas::OnPaint)
    EVT_SIZE(PageViewCanvas::OnSize)
    EVT_ERASE_BACKGROUND(PageViewCanvas::OnEraseBackground)
    EVT_MOUSE_EVENTS(PageViewCanvas::OnMouse)
wxEND_EVENT_TABLE()

PageViewCanvas::PageViewCanvas(wxWindow* parent)
{
    // The whole window comes from the cached drawing; the toolkit need not clear it first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxS("panel"));
}

PageViewCanvas::~PageViewCanvas() = default;

// A null image keeps the thumbnail already held. A width of 0 asks for the image to be fitted to
// the printable area, and UpdateLayout then works out the printed size; any other width is taken
// with the height as the printed size.
void PageViewCanvas::SetImage(int32_t width, int32_t height, const ZelImage* image)
{
    if (image)
    {
        wxBitmap* bitmap = CreateBitmapFromImage(*image);
        thumbnail.reset(bitmap);
    }
    fit = width == 0;
    if (width != 0) printedSize = IntPoint(width, height);
    UpdateLayout();
}

void PageViewCanvas::UpdateLayout()
{
    outdated = true;
    tcPrinter* printer = GetCurrentPrinter();
    // Without a printer the previous layout stays in use.
    if (!printer) return;
    const IntRect printable = GetPrintableRect(printer);
    if (fit && thumbnail && thumbnail->GetWidth() > 0 && thumbnail->GetHeight() > 0)
    {
        const double tw = thumbnail->GetWidth();
        const double th = thumbnail->GetHeight();
        // The smaller ratio keeps the whole image on one page: a 200 x 100 thumbnail on a 4000 x
        // 6000 area gives min(20, 60) = 20 and prints at 4000 x 2000.
        const double scale = std::min(printable.width / tw, printable.height / th);
        printedSize = IntPoint(int32_t(std::trunc(tw * scale)), int32_t(std::trunc(th * scale)));
    }
    if (!layout) layout = std::make_unique<PageLayout>();
    const IntPoint resolution = printer->GetResolution();
    // The same call the encoder makes, so the preview shows the pages that will print.
    ComputePageLayout(*layout, printer->GetPageSize(), printable, printedSize, printer->GetOffset(),
                      printer->GetOverlap(), IntPoint(resolution.x / 20, resolution.y / 20));
    Refresh();
}

const wxBitmap& PageViewCanvas::GetDrawing()
{
    if (outdated) Redraw();
    return cache;
}

void PageViewCanvas::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.DrawBitmap(GetDrawing(), 0, 0, false);
}

void PageViewCanvas::OnSize(wxSizeEvent& event)
{
    const wxSize size = event.GetSize();
    // An empty size keeps the old cache, since a bitmap needs at least one pixel each way.
    if (size.x >= 1 && size.y >= 1)
    {
        cache = wxBitmap(size.x, size.y);
        outdated = true;
        Refresh();
    }
}

void PageViewCanvas::Redraw()
{
    // Cleared before the early return below, so a plain grey drawing also counts as current.
    outdated = false;
    wxMemoryDC dc(cache);
    const int W = cache.GetWidth();
    const int H = cache.GetHeight();
    dc.SetBackground(*wxLIGHT_GREY_BRUSH);
    dc.Clear();
    // Without pages (no printer yet, or a page with no printable area) there is nothing to
    // scale the paper by.
    if (!layout || layout->columns <= 0 || layout->rows <= 0 || layout->pageSize.x <= 0 ||
        layout->pageSize.y <= 0)
        return;

    const int C = layout->columns;
    const int R = layout->rows;
    const int pw = layout->pageSize.x;
    const int ph = layout->pageSize.y;
    const IntRect& printable = layout->printable;
    const int left = printable.x;
    const int top = printable.y;
    const int right = pw - printable.x - printable.width;
    const int bottom = ph - printable.y - printable.height;

    // Each page brings a gap of 10 pixels, with 10 more for the border. With W = 430, H = 320 and
    // two columns of 2000 x 3000 pages, both ratios are 0.1, x0 is 5 and the pages start at 5 and
    // 215.
    const double s = std::min(double(W - 10 * C - 10) / (double(C) * pw), double(H - 10 * R - 10) / (double(R) * ph));
    auto t = [](double v) { return int(std::trunc(v)); };
    const int x0 = (W - 10 * C - t(double(C) * pw * s)) / 2;
    const int y0 = (H - 10 * R - t(double(R) * ph * s)) / 2;
    const int pageW = t(pw * s);
    const int pageH = t(ph * s);
    // Truncates the whole distance instead of adding up pageW, so rounding losses do not build up
    // over the columns. The gaps stay outside the scale.
    auto pageX = [&](int i) { return x0 + 10 * i + t(double(i) * pw * s); };
    auto pageY = [&](int j) { return y0 + 10 * j + t(double(j) * ph * s); };

    // Shadows first, then all papers over them, then the outlines: a page's shadow falls into
    // the gap before the next page and never over its paper.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxMEDIUM_GREY_BRUSH);
    for (int i = 0; i < C; ++i)
        for (int j = 0; j < R; ++j)
            dc.DrawRectangle(pageX(i) + 4, pageY(j) + 4, pageW, pageH);
    dc.SetBrush(*wxWHITE_BRUSH);
    for (int i = 0; i < C; ++i)
        for (int j = 0; j < R; ++j)
            dc.DrawRectangle(pageX(i), pageY(j), pageW, pageH);
    dc.SetPen(*wxLIGHT_GREY_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // The outline starts one pixel before the printable area and is two pixels larger, so it
    // frames the pieces drawn later.
    for (int i = 0; i < C; ++i)
        for (int j = 0; j < R; ++j)
            dc.DrawRectangle(x0 - 1 + 10 * i + t((double(i) * pw + left) * s),
                             y0 - 1 + 10 * j + t((double(top) + double(j) * ph) * s),
                             t(double(pw - left - right) * s) + 2, t(double(ph - top - bottom) * s) + 2);

    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxGREEN_BRUSH);
    wxMemoryDC thumbDC;
    // The width check also guards the division below.
    const bool withThumbnail = thumbnail && thumbnail->IsOk() && printedSize.x > 0;
    if (withThumbnail) thumbDC.SelectObjectAsSource(*thumbnail);
    // Taken from the widths but used for both axes, so it relies on the printed size having the
    // thumbnail's proportions. A 200 pixel thumbnail printed 4000 wide gives 0.05, and a source x
    // of 1950 becomes 97.
    const double toThumbnail = withThumbnail ? double(thumbnail->GetWidth()) / printedSize.x : 0;
    for (int i = 0; i < C; ++i)
        for (int j = 0; j < R; ++j)
        {
            // Must match the order in which ComputePageLayout appends the rectangles, columns
            // running fastest: with three columns, column 1 of row 2 is 7.
            const int index = i + j * C;
            const IntRect& d = layout->destRects.data[index];
            const int dx = x0 + 10 * i + t((double(i) * pw + d.x) * s);
            const int dy = y0 + 10 * j + t((double(j) * ph + d.y) * s);
            const int dw = t(d.width * s);
            const int dh = t(d.height * s);
            if (withThumbnail)
            {
                // Each coordinate is scaled and then truncated: the factor itself is far below
                // one and would truncate to nothing.
                const IntRect& src = layout->sourceRects.data[index];
                dc.StretchBlit(dx, dy, dw, dh, &thumbDC, t(src.x * toThumbnail), t(src.y * toThumbnail),
                               t(src.width * toThumbnail), t(src.height * toThumbnail));
            }
            else
            {
                dc.DrawRectangle(dx, dy, dw, dh);
            }
        }
}
