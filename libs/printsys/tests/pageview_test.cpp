// The print dialog's page preview over a fake current printer: pixels of its drawing.
#include <gtest/gtest.h>
#include <ostream>

#include <wx/frame.h>
#include <wx/image.h>

#include "libs/printsys/pageviewcanvas.h"
#include "libs/printsys/tests/fakeprinter.h"
#include "testsupport/gui/guitest.h"
#include "zel/zelimage.h"

// Colours in failure messages as their channels.
void PrintTo(const wxColour& c, std::ostream* os)
{
    *os << "(" << int(c.Red()) << ", " << int(c.Green()) << ", " << int(c.Blue()) << ")";
}

namespace
{
namespace gui = testsupport::gui;

// Pixels of the preview's drawing.
struct Drawing
{
    wxImage image;
    wxColour At(int x, int y) const { return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)); }
};
} // namespace

TEST(PageViewCanvas, DrawsPagesShadowsOutlinesAndPieces)
{
    // US Letter at 300 dpi with 75-pixel margins; a 4000 x 3000 image takes two pages side by
    // side. Centred, the first piece starts (2 x 2400 - 150 - 4000) / 2 = 325 pixels into
    // the printable area; the second holds image columns 1925 to 3999.
    auto* printer = new FakePrinter;
    printer->pageSize = IntPoint(2550, 3300);
    printer->userTopLeft = IntPoint(75, 75);
    printer->userBottomRight = IntPoint(75, 75);
    SetCurrentPrinter(printer);

    auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("preview"));
    auto* canvas = new PageViewCanvas(frame);
    frame->SetClientSize(620, 450);
    gui::ShowAndWait(frame);
    canvas->SetSize(620, 450);
    gui::FlushEvents();
    ASSERT_EQ(canvas->GetName(), wxS("panel"));

    // The thumbnail: red left of image column 2000, blue right of it.
    ZelImage thumbnail(800, 600, PixelFormat(21));
    thumbnail.FillRect(0, 0, 400, 600, 0xffff0000u, DrawFill);
    thumbnail.FillRect(400, 0, 400, 600, 0xff0000ffu, DrawFill);

    for (bool withThumbnail : {false, true})
    {
        SCOPED_TRACE(withThumbnail ? "thumbnail" : "no thumbnail");
        canvas->SetImage(4000, 3000, withThumbnail ? &thumbnail : nullptr);
        ASSERT_EQ(canvas->GetLayout()->columns, 2);
        ASSERT_EQ(canvas->GetLayout()->rows, 1);
        const wxBitmap& bitmap = canvas->GetDrawing();
        ASSERT_EQ(bitmap.GetSize(), wxSize(620, 450));
        const Drawing d{bitmap.ConvertToImage()};
        const wxColour back = wxLIGHT_GREY_BRUSH->GetColour();
        const wxColour shadow = wxMEDIUM_GREY_BRUSH->GetColour();
        const wxColour outline = wxLIGHT_GREY_PEN->GetColour();
        const wxColour paper = *wxWHITE;
        // Scale min(590 / 5100, 430 / 3300): pages 295 x 381 at x 5 and 310, y 29.
        EXPECT_EQ(d.At(4, 200), back);
        EXPECT_EQ(d.At(5, 200), paper);
        EXPECT_EQ(d.At(299, 200), paper);
        EXPECT_EQ(d.At(310, 200), paper);
        EXPECT_EQ(d.At(309, 200), back);
        EXPECT_EQ(d.At(5, 29), paper);
        EXPECT_EQ(d.At(5, 28), back);
        EXPECT_EQ(d.At(100, 409), paper);
        // Shadows 4 pixels down and right, in the gap and under the pages.
        EXPECT_EQ(d.At(604, 200), paper);
        for (int x : {300, 303, 605, 608})
            EXPECT_EQ(d.At(x, 200), shadow) << x;
        EXPECT_EQ(d.At(304, 200), back);
        EXPECT_EQ(d.At(609, 200), back);
        for (int y : {410, 413})
        {
            EXPECT_EQ(d.At(100, y), shadow) << y;
            EXPECT_EQ(d.At(400, y), shadow) << y;
        }
        EXPECT_EQ(d.At(100, 414), back);
        EXPECT_EQ(d.At(8, 411), back);
        EXPECT_EQ(d.At(9, 411), shadow);
        EXPECT_EQ(d.At(100, 32), paper);
        // The printable outline, 75 pixels (8 at this scale) inside each paper edge, minus one.
        EXPECT_EQ(d.At(12, 100), outline);
        EXPECT_EQ(d.At(11, 100), paper);
        EXPECT_EQ(d.At(13, 100), paper);
        EXPECT_EQ(d.At(30, 36), outline);
        EXPECT_EQ(d.At(30, 35), paper);
        EXPECT_EQ(d.At(317, 100), outline);
        EXPECT_EQ(d.At(316, 100), paper);
        // The pieces over the paper: page 0 from x 5 + trunc(400 s) = 51 and y 29 +
        // trunc(150 s) = 46, page 1 from x 5 + 10 + trunc(2625 s) = 318.
        const wxColour red(255, 0, 0), blue(0, 0, 255), green = wxGREEN_BRUSH->GetColour();
        EXPECT_EQ(d.At(50, 200), paper);
        EXPECT_EQ(d.At(51, 45), paper);
        EXPECT_EQ(d.At(51, 46), withThumbnail ? red : green);
        EXPECT_EQ(d.At(60, 200), withThumbnail ? red : green);
        EXPECT_EQ(d.At(285, 200), withThumbnail ? blue : green);
        EXPECT_EQ(d.At(317, 200), outline);
        // Image columns 1925 to 2000 (thumbnail 385 to 400) begin the second piece in red.
        EXPECT_EQ(d.At(319, 200), withThumbnail ? red : green);
        EXPECT_EQ(d.At(330, 200), withThumbnail ? blue : green);
        EXPECT_EQ(d.At(500, 200), withThumbnail ? blue : green);
    }
    frame->Destroy();
    gui::FlushEvents();
    SetCurrentPrinter(nullptr);
}
