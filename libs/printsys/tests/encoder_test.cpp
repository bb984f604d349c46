#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <wx/log.h>

#include "formats/codecmessages.h"
#include "formats/codecregistry.h"
#include "formats/imageinfo.h"
#include "formats/imagerow.h"
#include "formats/standardcodecs.h"
#include "libs/printsys/pagespool.h"
#include "libs/printsys/printercodec.h"
#include "libs/printsys/tests/fakeprinter.h"
#include "libs/wxapp/printjobtitle.h"

namespace
{

std::vector<std::string> s_errors;
void KeepError(const char* text)
{
    s_errors.push_back(text);
}

Argb32 ImagePixel(int x, int y)
{
    return 0xff000000u | (uint32_t(x & 255) << 16) | (uint32_t(y & 255) << 8) | uint32_t((x * y) & 255);
}

// The current printer for one test, and the codec messages it gives.
class EncoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        printer = new FakePrinter;
        SetCurrentPrinter(printer);
        s_errors.clear();
        CodecErrorHook = &KeepError;
    }
    void TearDown() override
    {
        SetCurrentPrinter(nullptr);
        CodecErrorHook = nullptr;
    }

    // Opens the encoder on an image of the size; the job's events note the row counter.
    bool Open(PrinterEncoder& encoder, int width, int height)
    {
        tc::ImageInfo info;
        info.Set(width, height, PixelFormat(kPixelArgb32), 300, 300);
        const bool ok = encoder.Open(nullptr, info, 1, 1);
        if (printer && !printer->jobs.empty()) printer->jobs.back()->rowCounter = &encoder.rowCounter;
        return ok;
    }
    static bool WriteRows(PrinterEncoder& encoder, int width, int from, int to)
    {
        ImageRow row(width, PixelFormat(kPixelArgb32));
        for (int y = from; y < to; ++y)
        {
            auto* p = reinterpret_cast<uint32_t*>(row.GetData());
            for (int x = 0; x < width; ++x)
                p[x] = ImagePixel(x, y);
            if (!encoder.WriteNextRow(row)) return false;
        }
        return true;
    }

    FakePrinter* printer = nullptr;
};

} // namespace

TEST_F(EncoderTest, TheCodecTakesThePrintersPlaceInTheRegistry)
{
    InstallPrinterCodec();
    FormatCodec* codec = GetPrinterCodecFactory()();
    ASSERT_NE(codec, nullptr);
    EXPECT_TRUE(codec->IsInternal());
    EXPECT_EQ(std::string(codec->GetDescription().c_str()), "Printer");
    EXPECT_EQ(std::string(codec->GetExtensions().c_str()), "printer");
    EXPECT_EQ(codec->CreateDecoder(), nullptr);
    FormatEncoder* encoder = codec->CreateEncoder();
    ASSERT_NE(dynamic_cast<PrinterEncoder*>(encoder), nullptr);
    ASSERT_EQ(encoder->GetFormatCount(), 1u);
    EXPECT_EQ(encoder->GetFormats()[0], PixelFormat(kPixelArgb32));
    delete encoder;
    delete codec;
    SetPrinterCodecFactory(nullptr);
}

TEST_F(EncoderTest, OnePagePrintGoesOverWithTheLastRow)
{
    printer->pageSize = IntPoint(60, 40);
    PrintJobTitle = wxS("holiday");
    PrinterEncoder encoder;
    ASSERT_TRUE(Open(encoder, 10, 8));
    ASSERT_EQ(printer->jobs.size(), 1u);
    FakeJob* job = printer->jobs[0];
    EXPECT_EQ(job->title, wxS("holiday"));
    EXPECT_EQ(job->pageCount, 1);
    ASSERT_TRUE(WriteRows(encoder, 10, 0, 8));
    EXPECT_EQ(job->events, (std::vector<std::string>{"new 0@0", "add 0@7"}));
    EXPECT_EQ(encoder.GetJob(), nullptr);
    encoder.Close(true);
    EXPECT_FALSE(job->finished);
    EXPECT_EQ(job->callsAfterLettingGo, 0);
    // Centred on the 60 x 40 page: (25, 16) onwards.
    auto* page = static_cast<FakePage*>(job->added[0]);
    EXPECT_EQ(page->pixels.size(), 80u);
    EXPECT_EQ(page->pixels.at({25, 16}), ImagePixel(0, 0));
    EXPECT_EQ(page->pixels.at({34, 23}), ImagePixel(9, 7));
}

// Two rows of two pages: the upper row's pages go over with the first row after their band,
// the lower row's with the last row, and every pixel lands where its page's rectangles say.
TEST_F(EncoderTest, TwoRowsOfPagesGoOverBandByBand)
{
    printer->pageSize = IntPoint(20, 20);
    printer->overlap = IntPoint(4, 4);
    printer->resolution = IntPoint(19, 19); // tolerance 0
    PrinterEncoder encoder;
    ASSERT_TRUE(Open(encoder, 30, 30));
    FakeJob* job = printer->jobs.at(0);
    const PageLayout layout = encoder.GetLayout();
    ASSERT_EQ(layout.columns, 2);
    ASSERT_EQ(layout.rows, 2);
    ASSERT_EQ(layout.rowEnds.data[0], 17);
    ASSERT_TRUE(WriteRows(encoder, 30, 0, 30));
    // The lower row's pages start with its first row (13, inside the overlap).
    EXPECT_EQ(job->events, (std::vector<std::string>{"new 0@0", "new 1@0", "new 2@13", "new 3@13", "add 0@17",
                                                     "add 1@17", "add 2@29", "add 3@29"}));
    EXPECT_EQ(encoder.GetJob(), nullptr);
    encoder.Close(true);
    EXPECT_EQ(job->callsAfterLettingGo, 0);
    for (tcPrinterPage* p : job->added)
    {
        auto* page = static_cast<FakePage*>(p);
        SCOPED_TRACE(page->index);
        const IntRect& s = layout.sourceRects.data[page->index];
        const IntRect& d = layout.destRects.data[page->index];
        EXPECT_EQ(page->pixels.size(), size_t(s.width) * size_t(s.height));
        for (int y = s.y; y < s.Bottom(); ++y)
            for (int x = s.x; x < s.Right(); ++x)
                ASSERT_EQ(page->pixels.at({d.x + x - s.x, d.y + y - s.y}), ImagePixel(x, y))
                    << x << ", " << y;
    }
}

// A write that cannot lay out pages fails with a message and makes no job.
TEST_F(EncoderTest, BeginWriteFailsWithoutPrinterOrPrintableArea)
{
    struct Case
    {
        const char* name;
        bool printer;
        IntPoint margins;
        const char* message;
    };
    // A message repeating the one before it is held back, so the cases alternate.
    for (const Case& c :
         {Case{"no current printer", false, {0, 0}, "No printer is set up for printing."},
          Case{"margins wider than the page", true, {60, 0}, "The printer's page has no printable area."},
          Case{"no current printer again", false, {0, 0}, "No printer is set up for printing."},
          Case{"margins as tall as the page", true, {0, 40}, "The printer's page has no printable area."}})
    {
        SCOPED_TRACE(c.name);
        s_errors.clear();
        printer = new FakePrinter;
        printer->pageSize = IntPoint(100, 80);
        printer->userTopLeft = c.margins;
        printer->userBottomRight = c.margins;
        if (c.printer)
        {
            SetCurrentPrinter(printer);
        }
        else
        {
            SetCurrentPrinter(nullptr);
            delete printer;
            printer = nullptr;
        }
        PrinterEncoder encoder;
        EXPECT_FALSE(Open(encoder, 10, 10));
        EXPECT_EQ(s_errors, std::vector<std::string>{c.message});
        EXPECT_EQ(encoder.GetJob(), nullptr);
        if (printer)
        {
            EXPECT_TRUE(printer->jobs.empty());
        }
    }
}

// A write that ends early, or an encoder dropped without EndWrite, still ends the job, so that
// the print loop does not wait for pages that never come; one that handed over its last page
// leaves the job alone.
TEST_F(EncoderTest, AnUnfinishedWriteFinishesItsJob)
{
    struct Case
    {
        const char* name;
        int rows;
        bool close;
        bool finishExpected;
    };
    for (const Case& c : {Case{"destroyed half way", 5, false, true}, Case{"closed half way", 5, true, true},
                          Case{"destroyed before any row", 0, false, true},
                          Case{"destroyed after the last row", 30, false, false}})
    {
        SCOPED_TRACE(c.name);
        printer->pageSize = IntPoint(20, 20);
        printer->overlap = IntPoint(4, 4);
        printer->resolution = IntPoint(19, 19);
        FakeJob* job = nullptr;
        {
            auto* encoder = new PrinterEncoder;
            ASSERT_TRUE(Open(*encoder, 30, 30));
            job = printer->jobs.back();
            ASSERT_TRUE(WriteRows(*encoder, 30, 0, c.rows));
            if (c.close) encoder->Close(false);
            delete encoder;
        }
        job->rowCounter = nullptr;
        EXPECT_EQ(job->finished, c.finishExpected);
        EXPECT_EQ(job->callsAfterLettingGo, 0);
    }
}

// Pages of a job with several pages live in spool files; when those cannot be made the write
// fails instead of printing pages that lost their pixels.
TEST_F(EncoderTest, ASpoolThatCannotBeWrittenFailsTheWrite)
{
    SetPageSpoolFolder(wxS("/nonexistent-ovprint-folder"));
    {
        wxLogNull quiet;
        printer->pageSize = IntPoint(20, 20);
        printer->overlap = IntPoint(4, 4);
        printer->resolution = IntPoint(19, 19);
        printer->spoolPages = true;
        PrinterEncoder encoder;
        ASSERT_TRUE(Open(encoder, 30, 30));
        FakeJob* job = printer->jobs.back();
        EXPECT_FALSE(WriteRows(encoder, 30, 0, 30));
        EXPECT_EQ(s_errors, std::vector<std::string>{"File write error (disk full?)"});
        EXPECT_TRUE(job->added.empty());
        EXPECT_TRUE(job->finished);
    }
    SetPageSpoolFolder(wxString());
}
