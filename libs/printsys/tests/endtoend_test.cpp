// A resize job with the output format "printer", run by the command line's job runner: the
// rows go through the printer codec onto A4 pages of the PostScript printer.
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include "app/commandlinejob.h"
#include "common/jobs/cmdlinesetup.h"
#include "common/jobs/jobservices.h"
#include "common/jobs/resamplejobmain.h"
#include "libs/printsys/printercodec.h"
#include "libs/printsys/tcwxprinter.h"
#include "libs/printsys/tcwxprintjob.h"
#include "libs/printsys/tests/printsupport.h"
#include "libs/wxapp/printjobtitle.h"
#include "libs/wxapp/tests/testapp.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"

namespace
{
namespace gui = testsupport::gui;
using namespace printtest;

constexpr int kWidth = 6000;
constexpr int kHeight = 2000;
// Image columns both pages hold: the second column starts at 2 x 4958 - 150 - 6000 = 3766
// halved, 1883 columns in, so column 1 takes image columns from 4958 - 150 - 1883 = 2925.
constexpr int kStripStart = 2925;
constexpr int kStripEnd = 3075;

wxColour SourceColour(int x, int y)
{
    if (x >= kStripStart && x < kStripEnd) return wxColour(0, 255, 0);
    return wxColour(200, (x * 3) % 200, 50 + (y * 7) % 150);
}

bool WriteSource(const wxString& path)
{
    wxImage image(kWidth, kHeight, false);
    unsigned char* p = image.GetData();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x, p += 3)
        {
            const wxColour c = SourceColour(x, y);
            p[0] = c.Red();
            p[1] = c.Green();
            p[2] = c.Blue();
        }
    return image.SaveFile(path, wxBITMAP_TYPE_PNG);
}

bool IsWhite(const wxImage& page, int px, int py)
{
    return page.GetRed(px, py) == 255 && page.GetGreen(px, py) == 255 && page.GetBlue(px, py) == 255;
}

int FirstInkedColumn(const wxImage& page, int py)
{
    for (int x = 0; x < page.GetWidth(); ++x)
        if (!IsWhite(page, x, py)) return x;
    return -1;
}

} // namespace

TEST(PrintEndToEnd, AResizeJobPrintsOverTwoA4Pages)
{
    if (!HaveGhostscript()) GTEST_SKIP() << "needs gs";
#ifdef OV_SKIP_LONG_PRINT
    GTEST_SKIP() << "takes minutes in this build";
#endif
    auto* app = new TestApp;
    app->inLoop = [](TestApp&)
    {
        testsupport::TempFolder folder("ovprint");
        const std::string ps = folder / "job.ps";
        ASSERT_TRUE(WriteSource(folder.Path(wxS("wide.png"))));
        PrintToFile(ps, false);
        tcPrinter* printer = GetCurrentPrinter();
        ASSERT_EQ(printer->GetPageSize().x, 4958);
        ASSERT_EQ(printer->GetResolution(), IntPoint(600, 600));
        ASSERT_EQ(printer->GetMarginsTopLeft(false), IntPoint(0, 0));

        InstallPrinterCodec();
        InitJobServices();
        ResampleJobMain doc;
        ASSERT_EQ(ConfigureDocFromString(wxS("-i \"") + folder.Path(wxS("wide.png")) +
                                             wxS("\" -w 100% -f printer -o print-run.printer"),
                                         &doc, 0),
                  0);
        ASSERT_EQ(doc.GetOutputFormat(), wxS("printer"));
        doc.SetIfNotResizing(kNotResizingNone);
        doc.SetWhenFileExists(kFileExistsOverwrite);
        PrintJobTitle = wxFileName(doc.GetOutputFullPath()).GetName();

        const auto start = std::chrono::steady_clock::now();
        CommandLineJob job;
        job.Start(&doc, nullptr);
        EXPECT_TRUE(
            gui::PumpUntil([&] { return job.IsFinished() && tcwxPrintJob::GetLiveCount() == 0; }, 300000));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("print time: %.2f s for %d x %d on two A4 pages at 600 dpi (%.1f MB of PostScript)\n",
                    seconds, kWidth, kHeight,
                    double(wxFileName::GetSize(wxString::FromUTF8(ps.c_str())).ToDouble()) / 1e6);
        EXPECT_TRUE(job.GetResult()) << job.GetOutcomeReason();
        wxRemoveFile(doc.GetOutputFullPath());

        // The same job to a PNG: the pages must hold exactly its pixels.
        ResampleJobMain pngDoc;
        ASSERT_EQ(ConfigureDocFromString(wxS("-i \"") + folder.Path(wxS("wide.png")) +
                                             wxS("\" -w 100% -f png -o resized.png"),
                                         &pngDoc, 0),
                  0);
        pngDoc.SetIfNotResizing(kNotResizingNone);
        CommandLineJob pngJob;
        pngJob.Start(&pngDoc, nullptr);
        ASSERT_TRUE(gui::PumpUntil([&] { return pngJob.IsFinished(); }, 300000));
        ASSERT_TRUE(pngJob.GetResult()) << pngJob.GetOutcomeReason();
        wxImage resized;
        ASSERT_TRUE(resized.LoadFile(pngDoc.GetOutputFullPath(), wxBITMAP_TYPE_PNG));
        ASSERT_EQ(resized.GetWidth(), kWidth);
        ASSERT_EQ(resized.GetHeight(), kHeight);
        ShutdownJobServices();

        EXPECT_EQ(CountPages(ps), 2);
        // The job's title is the output file's name.
        EXPECT_EQ(PrintJobTitle, wxS("print-run"));
        EXPECT_EQ(tcwxPrintJob::GetLastTitle(), wxS("print-run"));

        const std::vector<wxImage> pages = Rasterise(ps, "resize-job-a4", false);
        ASSERT_EQ(pages.size(), 2u);
        // Centred on the paper: 1883 columns in on the first page and (7008 - 2000) / 2 = 2504
        // rows down. gs's A4 page is 842 points high against the printer's 7008 pixels (841
        // points), and PostScript counts from the bottom, so the rows land up to 9 lower.
        int top = -1;
        for (int y = 0; y < pages[0].GetHeight() && top < 0; ++y)
            if (!IsWhite(pages[0], 1883 + 1000, y)) top = y;
        EXPECT_GE(top, 2504);
        EXPECT_LE(top, 2504 + 9);
        const int midRow = top + kHeight / 2;
        EXPECT_EQ(FirstInkedColumn(pages[0], midRow), 1883);
        EXPECT_EQ(FirstInkedColumn(pages[1], midRow), 0);
        // Column 0 holds image columns 0 to 3074 from page x 1883, column 1 image columns 2925
        // to 5999 from page x 0: the green overlap strip at the right end of the first page
        // and at the left end of the second.
        struct Piece
        {
            int page, pageX, imageX, width;
        };
        for (const Piece& p : {Piece{0, 1883, 0, 3075}, Piece{1, 0, 2925, 3075}})
        {
            SCOPED_TRACE("page " + std::to_string(p.page + 1));
            int wrong = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < p.width; ++x)
                {
                    const int px = p.pageX + x, py = top + y, ix = p.imageX + x;
                    wrong += pages[p.page].GetRed(px, py) != resized.GetRed(ix, y) ||
                             pages[p.page].GetGreen(px, py) != resized.GetGreen(ix, y) ||
                             pages[p.page].GetBlue(px, py) != resized.GetBlue(ix, y);
                }
            EXPECT_EQ(wrong, 0);
            const int stripX = p.pageX + (kStripStart - p.imageX);
            for (int x = stripX + 2; x < stripX + 148; x += 24)
            {
                // The job's resampling leaves the green a few steps off pure.
                EXPECT_GE(pages[p.page].GetGreen(x, midRow), 240) << x;
                EXPECT_LE(pages[p.page].GetRed(x, midRow), 16) << x;
            }
            // White around the piece.
            if (p.pageX + p.width < pages[p.page].GetWidth())
            {
                EXPECT_TRUE(IsWhite(pages[p.page], p.pageX + p.width, midRow));
            }
            EXPECT_TRUE(IsWhite(pages[p.page], p.pageX + 100, top - 2));
            EXPECT_TRUE(IsWhite(pages[p.page], p.pageX + 100, top + kHeight + 1));
        }
    };
    RunTestApp(app);
}

// Without a printer set up (the command line never has one), a job to the printer format
// fails with a message instead of printing nothing or reporting success.
TEST(PrintEndToEnd, TheCommandLineWithoutAPrinterFailsTheJob)
{
#ifndef OV_TOOL_PATH
    GTEST_SKIP() << "the command line runs in the release build";
#else
    auto* app = new TestApp;
    app->inLoop = [](TestApp&)
    {
        testsupport::TempFolder folder("ovprint");
        wxImage small(40, 30);
        small.SetRGB(wxRect(0, 0, 40, 30), 10, 120, 200);
        ASSERT_TRUE(small.SaveFile(folder.Path(wxS("small.png")), wxBITMAP_TYPE_PNG));
        const std::string command = "cd '" + folder.Root().string() +
                                    "' && env -u DISPLAY '" OV_TOOL_PATH
                                    "' -i small.png -w 200% -f printer -o small.printer > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        EXPECT_NE(status, 0);
        std::FILE* f = std::fopen((folder / "err.txt").c_str(), "r");
        ASSERT_NE(f, nullptr);
        char buffer[4096] = {0};
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
        std::fclose(f);
        const std::string err(buffer, n);
        EXPECT_NE(err.find("No printer is set up for printing."), std::string::npos) << err;
        EXPECT_FALSE(wxFileName::FileExists(folder.Path(wxS("small.printer"))));
    };
    RunTestApp(app);
#endif
}
