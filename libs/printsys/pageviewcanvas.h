// The print dialog's page preview: the printer's pages side by side, each with its shadow,
// its paper and the outline of its printable area, and the pieces of a thumbnail of the image
// where the printer encoder will put them. The layout is the encoder's own, made from the
// current printer's settings, so what the preview shows is what prints.
#pragma once

#include <cstdint>
#include <memory>

#include <wx/bitmap.h>
#include <wx/window.h>

#include "libs/printsys/pagelayout.h"
#include "zel/zelgeometry.h"

class ZelImage;

class PageViewCanvas : public wxWindow
{
public:
    explicit PageViewCanvas(wxWindow* parent);
    ~PageViewCanvas() override;

    // A width of 0 fits the thumbnail into the printable area; otherwise the image prints at
    // width x height printer pixels. A null image keeps the thumbnail there is.
    void SetImage(int32_t width, int32_t height, const ZelImage* image);
    // Lays the pages out anew from the current printer and marks the drawing outdated.
    void UpdateLayout();

    IntPoint GetPrintedSize() const { return printedSize; }
    // Null before a layout was made (no current printer yet).
    const PageLayout* GetLayout() const { return layout.get(); }
    // The drawing the window shows, redrawn first when it is outdated.
    const wxBitmap& GetDrawing();

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnMouse(wxMouseEvent&) {}
    void Redraw();

    wxBitmap cache{1, 1};
    bool outdated = true;
    std::unique_ptr<wxBitmap> thumbnail;
    IntPoint printedSize{0, 0};
    bool fit = false;
    std::unique_ptr<PageLayout> layout;

    wxDECLARE_EVENT_TABLE();
};
