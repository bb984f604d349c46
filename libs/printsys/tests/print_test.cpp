// Print jobs through a real wxPrinter: the PostScript printer in file mode, the pages
// rasterised with Ghostscript and kept in the screenshots folder.
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

#include <wx/log.h>

#include "libs/printsys/tcwxprinter.h"
#include "libs/printsys/tcwxprintjob.h"
#include "libs/printsys/tests/printsupport.h"
#include "libs/wxapp/tests/testapp.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"

// The toolkit's libraries keep caches for the life of the process (fontconfig's font set,
// GLib's type system, the D-Bus connection GTK opens); the leak check reports them at exit.
// Only leaks allocated inside those libraries are held back.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    // LeakSanitizer matches each entry as part of a name, so libpango covers libpangocairo and the
    // like as well.
    return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libdbus-1.so\n"
           "leak:libgio-2.0.so\nleak:libpango\nleak:libgtk-3.so\nleak:libgdk-3.so\n";
}

namespace
{
namespace gui = testsupport::gui;
using namespace printtest;

// Runs body through the app's inLoop hook. Jobs filled by a worker need the GUI loop to turn, so
// the tests here go through it.
void InLoop(const std::function<void(TestApp&)>& body)
{
    auto* app = new TestApp;
    app->inLoop = body;
    RunTestApp(app);
}

// Over pages 0 to 5 red climbs from 20 to 220 and green falls from 230 to 80, so swapped pages
// show. Index 6 would give red 260 and spill out of its byte.
Argb32 PageColour(int index)
{
    return 0xff000000u | (uint32_t(40 * index + 20) << 16) | (uint32_t(230 - 30 * index) << 8) | 90u;
}

// A 50 x 50 square at paper (50, 60) in the page's colour; the small paper has no margins.
void Stamp(tcPrinterPage* page, int index)
{
    for (int y = 60; y < 110; ++y)
        for (int x = 50; x < 100; ++x)
            page->SetPixel(x, y, PageColour(index));
}

// The colour at the square's centre of every rasterised page, against the stamps expected.
void ExpectStamps(const std::vector<wxImage>& pages, const std::vector<int>& stamps)
{
    // Returns from this helper only, not from the test. More pages than stamps are accepted, so
    // tests that care about the number also call CountPages.
    ASSERT_GE(pages.size(), stamps.size());
    for (size_t i = 0; i < stamps.size(); ++i)
    {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const Argb32 c = PageColour(stamps[i]);
        // (75, 85) is inside the stamped square only if one raster pixel equals one paper pixel.
        EXPECT_EQ(pages[i].GetRed(75, 85), uint8_t(c >> 16));
        EXPECT_EQ(pages[i].GetGreen(75, 85), uint8_t(c >> 8));
        EXPECT_EQ(pages[i].GetBlue(75, 85), uint8_t(c));
        // Outside the square the page stays white.
        EXPECT_EQ(pages[i].GetRed(20, 20), 255);
        EXPECT_EQ(pages[i].GetBlue(120, 200), 255);
    }
}

// The cast holds only while the current printer makes tcwxPrintJob objects, so each test calls
// PrintToFile first.
tcwxPrintJob* NewJob(const wxString& title, int pages)
{
    return static_cast<tcwxPrintJob*>(GetCurrentPrinter()->CreatePrintJob(title, pages));
}

} // namespace

TEST(PrintJob, OnePagePrintsAsSoonAsItIsAdded)
{
    if (!HaveGhostscript()) GTEST_SKIP() << "needs gs";
    for (bool fromWorker : {false, true})
    {
        SCOPED_TRACE(fromWorker ? "added by a worker" : "added on the GUI thread");
        InLoop(
            [&](TestApp&)
            {
                testsupport::TempFolder folder("ovprint");
                const std::string ps = folder / "one.ps";
                PrintToFile(ps, true);
                tcwxPrintJob* job = NewJob(wxS("one page"), 1);
                // The job frees itself after its last page, so the pointer must not be used once
                // fill has run. GetLiveCount is static and can still be asked.
                auto fill = [job]
                {
                    tcPrinterPage* page = job->NewPage(0);
                    Stamp(page, 0);
                    job->AddPage(page);
                };
                if (!fromWorker)
                {
                    fill();
                    // Printed inside AddPage, and the finished job is gone.
                    EXPECT_EQ(tcwxPrintJob::GetLiveCount(), 0);
                    EXPECT_EQ(CountPages(ps), 1);
                }
                else
                {
                    BodyThread worker(fill);
                    ASSERT_EQ(worker.Start(), 0);
                    // The job was counted before the worker started, so 0 means it has been
                    // printed and freed. The GUI thread does the printing and has to pump until
                    // then; waiting for the worker first would keep the loop from turning.
                    EXPECT_TRUE(gui::PumpUntil([] { return tcwxPrintJob::GetLiveCount() == 0; }, 30000));
                    worker.Wait();
                }
                EXPECT_EQ(CountPages(ps), 1);
                ExpectStamps(Rasterise(ps, fromWorker ? "one-page-worker" : "one-page-gui", true), {0});
            });
    }
}

TEST(PrintJob, SixPagesFromAWorkerPrintWhileTheyAreMade)
{
    if (!HaveGhostscript()) GTEST_SKIP() << "needs gs";
    InLoop(
        [&](TestApp&)
        {
            testsupport::TempFolder folder("ovprint");
            const std::string ps = folder / "six.ps";
            PrintToFile(ps, true);
            tcwxPrintJob* job = NewJob(wxS("six pages"), 6);
            std::atomic<bool> startedAtFirstPage{false}, waitedForFourth{false}, stillWaiting{false};
            std::atomic<bool> done{false};
            BodyThread worker(
                [&]
                {
                    for (int i = 0; i < 6; ++i)
                    {
                        tcPrinterPage* page = job->NewPage(i);
                        Stamp(page, i);
                        if (i == 3)
                        {
                            // The loop has printed three pages and waits for the fourth.
                            waitedForFourth = WaitFor(
                                [&] { return job->GetWaitingFor() == 4 && job->GetPagesPrinted() == 3; });
                            // Looks again after a pause: the loop must go on waiting, not give up
                            // or skip the missing page. Page numbers count from 1 here, so index 3
                            // is number 4.
                            ZelThread::Sleep(300);
                            stillWaiting = job->GetWaitingFor() == 4 && job->GetPagesPrinted() == 3;
                        }
                        job->AddPage(page);
                        // Holds back the second page until the first is printed, which shows that
                        // printing does not wait for the whole job. The job is still alive here
                        // with five pages to come; after the last AddPage the worker must not
                        // touch it.
                        if (i == 0) startedAtFirstPage = WaitFor([&] { return job->GetPagesPrinted() == 1; });
                    }
                    done = true;
                });
            ASSERT_EQ(worker.Start(), 0);
            // Both conditions are needed: done can be set while pages are still printing, and the
            // job can be gone before the worker sets done. EXPECT rather than ASSERT, so that a
            // timeout still reaches Wait before the locals the worker refers to go away.
            EXPECT_TRUE(gui::PumpUntil([&] { return done && tcwxPrintJob::GetLiveCount() == 0; }, 60000));
            worker.Wait();
            EXPECT_TRUE(startedAtFirstPage);
            EXPECT_TRUE(waitedForFourth);
            EXPECT_TRUE(stillWaiting);
            EXPECT_EQ(CountPages(ps), 6);
            ExpectStamps(Rasterise(ps, "six-pages", true), {0, 1, 2, 3, 4, 5});
        });
}

TEST(PrintJob, FinishReleasesAWaitForAPageThatNeverComes)
{
    if (!HaveGhostscript()) GTEST_SKIP() << "needs gs";
    InLoop(
        [&](TestApp&)
        {
            testsupport::TempFolder folder("ovprint");
            const std::string ps = folder / "finished.ps";
            PrintToFile(ps, true);
            tcwxPrintJob* job = NewJob(wxS("stopped"), 2);
            std::atomic<bool> waited{false}, done{false};
            BodyThread worker(
                [&]
                {
                    tcPrinterPage* page = job->NewPage(0);
                    // Colour 2 on page index 0, matched by the {2} below.
                    Stamp(page, 2);
                    job->AddPage(page);
                    // Finish has to meet a loop that is already waiting for page 2; called sooner,
                    // it would not test the release.
                    waited = WaitFor([&] { return job->GetWaitingFor() == 2; });
                    job->Finish();
                    done = true;
                });
            ASSERT_EQ(worker.Start(), 0);
            EXPECT_TRUE(gui::PumpUntil([&] { return done && tcwxPrintJob::GetLiveCount() == 0; }, 30000));
            worker.Wait();
            EXPECT_TRUE(waited);
            ExpectStamps(Rasterise(ps, "finished-early", true), {2});
        });
}

// Calls the toolkit's callbacks directly and prints nothing, so Ghostscript is not needed.
TEST(PrintJob, PageRangeOfTheToolkitsLoop)
{
    InLoop(
        [&](TestApp&)
        {
            testsupport::TempFolder folder("ovprint");
            PrintToFile(folder / "none.ps", true);
            struct Case
            {
                int pages;
                bool hasPage0, hasLast, hasBeyond;
                int maxPage;
            };
            // An empty job still reports 1 as its last page, but HasPage and OnPrintPage refuse
            // it. With 0 pages, the first two HasPage calls ask the same thing.
            for (const Case& c : {Case{3, true, true, false, 3}, Case{0, false, false, false, 1}})
            {
                SCOPED_TRACE(c.pages);
                tcwxPrintJob* job = NewJob(wxS("range"), c.pages);
                EXPECT_EQ(job->GetTitle(), wxS("range"));
                EXPECT_EQ(job->HasPage(0), c.hasPage0);
                EXPECT_EQ(job->HasPage(c.pages), c.hasLast);
                EXPECT_EQ(job->HasPage(c.pages + 1), c.hasBeyond);
                int minPage = -1, maxPage = -1, from = -1, to = -1;
                job->GetPageInfo(&minPage, &maxPage, &from, &to);
                EXPECT_EQ(minPage, 1);
                EXPECT_EQ(from, 1);
                EXPECT_EQ(maxPage, c.maxPage);
                EXPECT_EQ(to, c.maxPage);
                if (c.pages == 0)
                {
                    EXPECT_FALSE(job->OnPrintPage(1));
                }
                // This job gets neither its last page nor Finish, so it is deleted by hand.
                GetCurrentPrinter()->DeletePrintJob(job);
            }
            EXPECT_EQ(tcwxPrintJob::GetLiveCount(), 0);
        });
}

// A print loop that fails at once (its file cannot be opened) leaves the job to the writer,
// which still fills it; the job goes with the last page.
TEST(PrintJob, ALoopThatFailsEarlyLeavesTheJobToItsWriter)
{
    InLoop(
        [&](TestApp&)
        {
            // Keeps wxWidgets from logging the failure to open the file.
            wxLogNull quiet;
            testsupport::TempFolder folder("ovprint");
            PrintToFile(folder / "missing-folder/x.ps", true);
            tcwxPrintJob* job = NewJob(wxS("failing"), 2);
            std::atomic<bool> ended{false}, aliveAfterLoop{false}, done{false};
            BodyThread worker(
                [&]
                {
                    tcPrinterPage* page = job->NewPage(0);
                    Stamp(page, 0);
                    job->AddPage(page);
                    // The second page must come after the loop has failed, or the test would not
                    // show that the job survives it.
                    ended = WaitFor([&] { return job->HasPrintEnded(); });
                    aliveAfterLoop = tcwxPrintJob::GetLiveCount() == 1;
                    page = job->NewPage(1);
                    Stamp(page, 1);
                    job->AddPage(page);
                    done = true;
                });
            ASSERT_EQ(worker.Start(), 0);
            // load() is needed: a lambda returning done itself would have to copy the atomic,
            // which cannot be copied.
            EXPECT_TRUE(gui::PumpUntil([&] { return done.load(); }, 30000));
            worker.Wait();
            EXPECT_TRUE(ended);
            EXPECT_TRUE(aliveAfterLoop);
            // The print loop ended before the second page was made, so it is the last AddPage that
            // ends the job.
            EXPECT_EQ(tcwxPrintJob::GetLiveCount(), 0);
        });
}
