/*
 * Covers what a printer page keeps of the pixels it is sent, and how page measures are worked out
 * from a device. The page tests write in paper coordinates and read an image that starts at the
 * hardware margin, once held in memory and once replayed from a spool file. The device tests pass
 * plain readings to tcwxPrinter::ComputeDeviceInfo, so they need no printer.
 */
#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/image.h>

#include "libs/printsys/pagespool.h"
#include "libs/printsys/tcwxprinter.h"
#include "libs/printsys/tcwxprinterpage.h"
#include "libs/printsys/tests/fakeprinter.h"

namespace
{

// Leaves 100 - 7 - 3 = 90 by 80 - 5 - 4 = 71 printable pixels. It is returned by value while jobs
// is empty; copies of a printer with jobs would each delete them.
FakePrinter MarginPrinter()
{
    FakePrinter p;
    p.pageSize = IntPoint(100, 80);
    p.hardTopLeft = IntPoint(7, 5);
    p.hardBottomRight = IntPoint(3, 4);
    return p;
}

} // namespace

TEST(PrinterPage, PixelsInsideTheHardwareMarginAreDropped)
{
    FakePrinter printer = MarginPrinter();
    tcwxPrinterPage page(0, &printer, false);
    ASSERT_EQ(page.GetSize(), IntPoint(90, 71));
    struct Case
    {
        int x, y;
        bool kept;
        int ix, iy;
    };
    // The image position is the paper position less (7, 5). Kept x runs from 7 to 96 and y from 5
    // to 75, so each edge has one pixel just inside and one just outside.
    const Case cases[] = {{7, 5, true, 0, 0},     {6, 5, false, 0, 0},   {7, 4, false, 0, 0},
                          {96, 75, true, 89, 70}, {97, 75, false, 0, 0}, {96, 76, false, 0, 0},
                          {50, 40, true, 43, 35}};
    int kept = 0;
    for (const Case& c : cases)
    {
        page.SetPixel(c.x, c.y, 0xff102030u);
        kept += c.kept;
    }
    const wxImage& image = page.GetImage();
    ASSERT_TRUE(image.IsOk());
    ASSERT_EQ(image.GetWidth(), 90);
    ASSERT_EQ(image.GetHeight(), 71);
    for (const Case& c : cases)
        if (c.kept)
        {
            EXPECT_EQ(image.GetRed(c.ix, c.iy), 0x10) << c.x << ", " << c.y;
            EXPECT_EQ(image.GetGreen(c.ix, c.iy), 0x20);
            EXPECT_EQ(image.GetBlue(c.ix, c.iy), 0x30);
        }
    // Counts over the whole image, so a pixel that should be dropped but lands elsewhere is
    // noticed too.
    int coloured = 0;
    const unsigned char* d = image.GetData();
    for (int i = 0; i < 90 * 71; ++i)
        coloured += !(d[3 * i] == 255 && d[3 * i + 1] == 255 && d[3 * i + 2] == 255);
    EXPECT_EQ(coloured, kept);
}

// A spooled page gives back, when made into an image, exactly the in-memory page.
TEST(PrinterPage, ASpooledPageReplaysEqualToTheInMemoryPage)
{
    FakePrinter printer = MarginPrinter();
    tcwxPrinterPage memory(0, &printer, false);
    // Declared outside the block, to look for the file once the page is destroyed.
    wxString spoolName;
    {
        tcwxPrinterPage spooled(1, &printer, true);
        ASSERT_NE(spooled.GetSpool(), nullptr);
        ASSERT_TRUE(spooled.GetSpool()->IsOk());
        spoolName = spooled.GetSpool()->GetFileName();
        EXPECT_TRUE(wxFileName(spoolName).GetFullName().StartsWith(wxS("telmarc-print")));
        EXPECT_FALSE(spooled.GetImage().IsOk());
        // A piece 40 x 30 at paper (20, 12), row by row, as the printer codec writes it.
        for (int y = 12; y < 42; ++y)
            for (int x = 20; x < 60; ++x)
            {
                // Only the first row keeps the spool a single row; its width is set by then.
                if (y == 13 && x == 20)
                {
                    EXPECT_TRUE(spooled.GetSpool()->IsSingleRectangle());
                }
                // x * 5 passes 255 from x = 52 on. The bit that spills over lands in alpha, which
                // is full already, so red just wraps: 260 becomes 4.
                const Argb32 c =
                    0xff000000u | (uint32_t(x * 5) << 16) | (uint32_t(y * 3) << 8) | uint32_t(x ^ y);
                memory.SetPixel(x, y, c);
                spooled.SetPixel(x, y, c);
            }
        const PageSpool* spool = spooled.GetSpool();
        EXPECT_FALSE(spool->IsSingleRectangle());
        // Paper (20, 12) less the hardware margin (7, 5).
        EXPECT_EQ(spool->GetOrigin(), IntPoint(13, 7));
        EXPECT_EQ(spool->GetWidth(), 40);
        EXPECT_EQ(spool->GetRowCount(), 30);
        spooled.EnsureImage();
        ASSERT_TRUE(spooled.GetImage().IsOk());
        ASSERT_EQ(spooled.GetImage().GetWidth(), memory.GetImage().GetWidth());
        ASSERT_EQ(spooled.GetImage().GetHeight(), memory.GetImage().GetHeight());
        EXPECT_EQ(0, memcmp(spooled.GetImage().GetData(), memory.GetImage().GetData(), 90 * 71 * 3));
        EXPECT_TRUE(wxFileName::FileExists(spoolName));
    }
    // The spool file goes with its page.
    EXPECT_FALSE(wxFileName::FileExists(spoolName));
}

TEST(PrinterDevice, ResolutionFromTheDeviceOrFromThePaper)
{
    struct Case
    {
        const char* name;
        int resolution;
        wxRect paper;
        IntPoint printable;
        int orientation;
        IntPoint expected;
    };
    // 2480 pixels over 210 mm are 2480 * 25.4 / 210 = 299.96, so 300 dpi. The millimetres stay
    // upright in the landscape case, where orientation 2 has to swap them: 3508 pixels over 210 mm
    // would give 424.
    const Case cases[] = {
        {"device reports none", 0, wxRect(0, 0, 2480, 3508), IntPoint(2480, 3508), 1, IntPoint(300, 300)},
        {"device reports none, landscape", 0, wxRect(0, 0, 3508, 2480), IntPoint(3508, 2480), 2,
         IntPoint(300, 300)},
        {"device reports none, 150 dpi", -1, wxRect(0, 0, 1240, 1754), IntPoint(1240, 1754), 1,
         IntPoint(150, 150)},
        {"device reports 600", 600, wxRect(0, 0, 4958, 7008), IntPoint(4958, 7008), 1, IntPoint(600, 600)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PrinterDeviceReading reading;
        reading.resolution = c.resolution;
        reading.paper = c.paper;
        reading.printable = c.printable;
        // A4: 210 x 297 mm, 595 x 842 points.
        reading.paperMillimetres = wxSize(210, 297);
        reading.orientation = c.orientation;
        const tcwxPrinter::DeviceInfo info = tcwxPrinter::ComputeDeviceInfo(reading);
        EXPECT_EQ(info.resolution, c.expected);
        EXPECT_EQ(info.pageSize, IntPoint(c.paper.width, c.paper.height));
    }
}

TEST(PrinterDevice, MarginsFromThePaperRectangle)
{
    PrinterDeviceReading reading;
    reading.resolution = 300;
    reading.paper = wxRect(-30, -40, 2480, 3508);
    reading.printable = IntPoint(2400, 3400);
    const tcwxPrinter::DeviceInfo info = tcwxPrinter::ComputeDeviceInfo(reading);
    // The paper's corner lies at (-30, -40) from the printable area, which gives the top left
    // margin. The rest goes to the other side: 2480 - 30 - 2400 = 50 and 3508 - 40 - 3400 = 68.
    EXPECT_EQ(info.topLeft, IntPoint(30, 40));
    EXPECT_EQ(info.bottomRight, IntPoint(50, 68));
}
