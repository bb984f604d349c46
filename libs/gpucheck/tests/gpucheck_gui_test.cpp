// The GPU speed check's window for real, over a pool whose manager lists PoCL's device, with a
// configuration folder of each test's own. The measurement runs through the pool's hooks with
// made-up times, which the cases choose, and which can act on the window from the measuring
// thread while a size is timed; one case measures PoCL for real.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/html/htmlwin.h>
#include <wx/simplebook.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "libs/gfxlib/neuralstages.h"
#include "libs/gpucheck/benchmarkdialog.h"
#include "libs/gpucheck/benchmarkpanel.h"
#include "libs/gpucheck/benchmarkpanels.h"
#include "libs/gpucheck/gpuoptimization.h"
#include "libs/misc/neuralnetwork.h"
#include "libs/misc/oclnetworkpool.h"
#include "libs/misc/tests/fakenetwork.h"
#include "libs/wxfuncs/openclloader.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"
#include "zel/zelthread.h"

namespace
{
namespace gui = testsupport::gui;

// PoCL fixes its kernel cache folder at its first use in the process; every test has a HOME of
// its own that is gone after it, so the cache lives in a folder of the whole run.
class PoclCacheFolder : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = std::make_unique<testsupport::TempFolder>("ovgpucheck");
        setenv("POCL_CACHE_DIR", (folder->Root() / "pocl").c_str(), 1);
    }
    void TearDown() override { folder.reset(); }
    std::unique_ptr<testsupport::TempFolder> folder;
};
[[maybe_unused]] auto* const poclEnv = ::testing::AddGlobalTestEnvironment(new PoclCacheFolder);

// What the made-up devices answer; reset by every test. Written on the measuring thread, read
// by the test after the measurement has ended (the thread is joined by then).
struct World
{
    double cpuTime = 4.0;
    double deviceTime = 1.0;    // per vector, every batch size
    std::vector<int32_t> timed; // the batch sizes timed, in order
    // Runs on the measuring thread before a size's time is answered.
    std::function<void(int32_t size)> whileTiming;
};
World world;

OpenCLContext* FakeContext(OpenCLManager*, OpenCLDeviceInfo*)
{
    auto* c = new OpenCLContext;
    c->status = "clCreateContext failed:CL_DEVICE_NOT_AVAILABLE";
    return c;
}

NeuralNetworkBase* FakeCreate(int32_t capacity, int32_t, int32_t, OpenCLContext*, OpenCLDeviceInfo* device,
                              const int32_t*)
{
    return new FakeNetwork(capacity, device);
}

double FakeTime(int32_t, NeuralNetworkBase* net)
{
    const int32_t c = net->GetBatchCapacity();
    if (c < 2) return world.cpuTime;
    world.timed.push_back(c);
    if (world.whileTiming) world.whileTiming(c);
    return world.deviceTime;
}

// The real measurement, each size timed briefly.
double ShortRealTime(int32_t, NeuralNetworkBase* net)
{
    return TimeNetwork(20, net);
}

// From the measuring thread: runs an action on the GUI thread and waits until it has run.
// The waiting poll of the task hands it over (it processes the toolkit's pending events).
bool RunOnGui(std::function<void()> action)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    wxTheApp->CallAfter(
        [action, done]
        {
            action();
            done->store(true);
        });
    for (int i = 0; i < 2000 && !done->load(); i++)
        ZelThread::Sleep(5);
    return done->load();
}

// Answers the dialog from inside its loop, and looks at it once more as its loop ends.
class Answerer : public gui::ModalAnswerer
{
public:
    Answerer(std::function<void(BenchmarkDialog*)> act, std::function<void(BenchmarkDialog*)> atEnd = {})
        : gui::ModalAnswerer([act](wxDialog* d) { act(static_cast<BenchmarkDialog*>(d)); }),
          end(std::move(atEnd))
    {
    }

protected:
    void Exit(wxDialog* d) override
    {
        if (end) end(static_cast<BenchmarkDialog*>(d));
    }

private:
    std::function<void(BenchmarkDialog*)> end;
};

// What a dialog looked like as it ended.
struct Seen
{
    int page = -1;
    wxString cancelLabel;
    int gauge = -1;
    wxString log;
    bool logShown = true;
    bool progressShown = true;
    bool logScrolled = false; // the log moved down from its start
    bool logAtEnd = false;    // its last line in view
};

Seen Look(BenchmarkDialog* d)
{
    Seen s;
    s.page = d->book->GetSelection();
    s.cancelLabel = d->benchmarkPage->m_cancel->GetLabel();
    s.gauge = d->benchmarkPage->m_gauge->GetValue();
    s.log = d->benchmarkPage->m_log->ToText();
    s.logShown = d->benchmarkPage->m_log->IsShown();
    s.progressShown = d->benchmarkPage->m_progressText->IsShown();
    wxHtmlWindow* log = d->benchmarkPage->m_log;
    int x = 0, y = 0, unitX = 0, unitY = 0;
    log->GetViewStart(&x, &y);
    log->GetScrollPixelsPerUnit(&unitX, &unitY);
    s.logScrolled = y > 0;
    s.logAtEnd = (y + 1) * unitY + log->GetClientSize().y >= log->GetVirtualSize().y;
    return s;
}

// The text a wrapped label shows, without the line breaks the wrapping put in (and those of
// the text itself, which wrapping keeps).
wxString Unwrapped(const wxString& text)
{
    wxString s = text;
    s.Replace("\n", " ");
    return s;
}

const int32_t* Blob()
{
    return reinterpret_cast<const int32_t*>(kBuiltinNetworkBlob);
}

// Pumps until the dialog shows the page; false when it does not.
bool OnPage(BenchmarkDialog* d, int page)
{
    return gui::PumpUntil([&] { return d->book->GetSelection() == page; });
}

// Yes on the question, Start on the next page: the measurement runs inside the click.
void YesAndStart(BenchmarkDialog* d)
{
    gui::Click(d->questionPage->m_yes);
    ASSERT_TRUE(OnPage(d, 1));
    gui::Click(d->noOtherAppsPage->m_start);
}

class GpuCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wxTheApp->SetAppDisplayName("Ornaxo Vell 9");
        world = World();
        SetOCLPoolHooks({&FakeContext, &FakeCreate, &FakeTime});
        manager = std::make_unique<OpenCLManager>(true);
        ASSERT_NE(manager->handle, nullptr);
        ASSERT_GE(manager->devices.Count(), 1u) << "PoCL lists no device";
    }
    void TearDown() override
    {
        DestroyOCLNetworkPool();
        SetOCLPoolHooks({});
        SetRecreateNetworkPoolHook(nullptr);
        manager.reset();
    }

    // One more made-up device after PoCL's.
    void AddDevice()
    {
        auto* d = new OpenCLDeviceInfo;
        d->platformIndex = 0;
        d->deviceIndex = static_cast<int32_t>(manager->devices.Count());
        d->idText = "Fake Platform-Second Device-0-1";
        d->handle = manager->handle;
        manager->devices.Add(d);
    }
    OCLNetworkPool* MakePool()
    {
        CreateOCLNetworkPool(manager.get(), Blob());
        // Marked, so that a pool made afresh is told apart even at the same address.
        GetOCLNetworkPool()->status = "the first pool";
        return GetOCLNetworkPool();
    }
    bool Rebuilt() { return GetOCLNetworkPool() && GetOCLNetworkPool()->status != "the first pool"; }
    OCLBenchmarkConfig Stored(uint64_t device)
    {
        OCLBenchmarkConfig c(manager->devices[device]->idText);
        c.Load();
        return c;
    }
    // For the next case of a table: no pool, every device not measured, the world as new.
    void StartAgain()
    {
        DestroyOCLNetworkPool();
        for (uint64_t i = 0; i < manager->devices.Count(); i++)
        {
            OCLBenchmarkConfig r(manager->devices[i]->idText);
            r.SetSupported(-1);
            r.SetStatus("Uninitialized");
            r.Save();
        }
        world = World();
    }
    void StoreComplete(uint64_t device)
    {
        OCLBenchmarkConfig c(manager->devices[device]->idText);
        c.SetSupported(1);
        c.SetStatus("Using the device is not faster than the CPU.");
        c.Save();
    }

    std::unique_ptr<OpenCLManager> manager;
};

TEST_F(GpuCheck, NothingIsShownWithoutAPoolOrWhenEveryDeviceIsComplete)
{
    Answerer answerer([](BenchmarkDialog* d) { d->EndModal(0); });
    EXPECT_FALSE(AskGpuOptimization(nullptr));
    EXPECT_FALSE(AskAndRunGpuOptimization(nullptr, true, false));

    StoreComplete(0);
    MakePool();
    EXPECT_FALSE(AskGpuOptimization(nullptr));
    EXPECT_FALSE(AskAndRunGpuOptimization(nullptr, true, false));
    EXPECT_EQ(answerer.Count(), 0);
    EXPECT_TRUE(world.timed.empty());
    EXPECT_FALSE(Rebuilt());
}

TEST_F(GpuCheck, NoRefusesEveryDeviceAndTheQuestionIsNotAskedAgain)
{
    AddDevice();
    OCLNetworkPool* pool = MakePool();
    wxString question, title, yes, no;
    int page = -1;
    Answerer answerer(
        [&](BenchmarkDialog* d)
        {
            page = d->book->GetSelection();
            question = d->questionPage->m_text->GetLabel();
            title = d->GetTitle();
            yes = d->questionPage->m_yes->GetLabel();
            no = d->questionPage->m_no->GetLabel();
            gui::Click(d->questionPage->m_no);
        });
    EXPECT_FALSE(AskGpuOptimization(nullptr));
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(Unwrapped(question),
              Unwrapped("By optimizing once, Tessel Max will permanently perform up to 5 times faster.\n\n"
                        "This process may take a few minutes.\n\n"
                        "Do you want to optimize Ornaxo Vell 9 for this computer now?"));
    EXPECT_EQ(title, "GPU Speed Optimization");
    EXPECT_EQ(yes, "Yes");
    EXPECT_EQ(no, "No");
    ASSERT_EQ(pool->configs.Count(), 2u);
    for (uint64_t i = 0; i < pool->configs.Count(); i++)
        EXPECT_TRUE(pool->configs[i]->refusedByUser) << i;
    EXPECT_FALSE(pool->NeedsBenchmark());

    EXPECT_FALSE(AskGpuOptimization(nullptr));
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_TRUE(world.timed.empty());
    EXPECT_FALSE(Rebuilt());
}

TEST_F(GpuCheck, YesBackStartMeasuresAndRebuildsThePool)
{
    OCLNetworkPool* pool = MakePool();
    std::vector<int> pages;
    std::vector<int> gauge; // the gauge as each size is timed (after a poll has pumped)
    BenchmarkDialog* shown = nullptr;
    world.whileTiming = [&](int32_t)
    { RunOnGui([&] { gauge.push_back(shown->benchmarkPage->m_gauge->GetValue()); }); };
    Seen end;
    Answerer answerer(
        [&](BenchmarkDialog* d)
        {
            shown = d;
            pages.push_back(d->book->GetSelection());
            gui::Click(d->questionPage->m_yes);
            ASSERT_TRUE(OnPage(d, 1));
            pages.push_back(1);
            gui::Click(d->noOtherAppsPage->m_back);
            ASSERT_TRUE(OnPage(d, 0));
            pages.push_back(0);
            YesAndStart(d);
        },
        [&](BenchmarkDialog* d) { end = Look(d); });
    EXPECT_TRUE(AskGpuOptimization(nullptr));
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(end.page, 2);
    EXPECT_EQ(end.cancelLabel, "Close");
    EXPECT_EQ(end.gauge, 100);
    EXPECT_FALSE(end.logShown);
    EXPECT_TRUE(end.progressShown);
    ASSERT_EQ(gauge.size(), 12u);
    // Pumped every poll, the gauge rises with the sizes; it never goes back.
    for (size_t i = 1; i < gauge.size(); i++)
        EXPECT_GE(gauge[i], gauge[i - 1]) << i;
    EXPECT_LT(gauge.front(), 50);
    EXPECT_GT(gauge.back(), 50);

    // Faster than the processor by 4: supported, and the new pool has the device's network.
    EXPECT_EQ(Stored(0).supported, 2);
    ASSERT_TRUE(Rebuilt());
    EXPECT_EQ(GetOCLNetworkPool()->manager, manager.get());
    EXPECT_EQ(GetOCLNetworkPool()->networks.Count(), 1u);
    (void)pool;
}

TEST_F(GpuCheck, TheNoGpuPageOnlyWhenAskedForAndNoDeviceIsSupported)
{
    struct Case
    {
        bool showUnsupported;
        double deviceTime; // the processor takes 4
        bool noGpuPage;
        int32_t supported;
        bool closeNoGpuPage = false; // the window's close instead of OK
    };
    for (const Case& c : {Case{true, 8.0, true, 1}, Case{true, 8.0, true, 1, true},
                          Case{false, 8.0, false, 1}, Case{true, 1.0, false, 2}})
    {
        SCOPED_TRACE(testing::Message()
                     << "showUnsupported " << c.showUnsupported << ", device " << c.deviceTime);
        StartAgain();
        world.deviceTime = c.deviceTime;
        MakePool();
        bool pageShown = false;
        wxString text;
        Seen end;
        Answerer answerer(
            [&](BenchmarkDialog* d)
            {
                YesAndStart(d);
                if (d->book->GetSelection() == 3)
                {
                    pageShown = true;
                    text = d->unsupportedPage->m_text->GetLabel();
                    if (c.closeNoGpuPage)
                        d->Close();
                    else
                        gui::Click(d->unsupportedPage->m_ok);
                }
            },
            [&](BenchmarkDialog* d) { end = Look(d); });
        EXPECT_TRUE(AskAndRunGpuOptimization(nullptr, c.showUnsupported, false));
        EXPECT_EQ(answerer.Count(), 1);
        EXPECT_EQ(pageShown, c.noGpuPage);
        EXPECT_EQ(end.page, c.noGpuPage ? 3 : 2);
        if (c.noGpuPage)
        {
            EXPECT_EQ(Unwrapped(text),
                      Unwrapped("No supported GPU found.\n"
                                "Ornaxo Vell 9 will run normally, but without GPU acceleration."));
        }
        EXPECT_EQ(Stored(0).supported, c.supported);
        EXPECT_TRUE(Rebuilt());
        EXPECT_EQ(GetOCLNetworkPool()->networks.Count(), c.supported == 2 ? 1u : 0u);
    }
}

TEST_F(GpuCheck, StoppingDuringTheMeasurementWindsItDownAndEndsWithFalse)
{
    struct Case
    {
        const char* how;
        std::function<void(BenchmarkDialog*)> stop;
    };
    const Case cases[] = {
        {"close request", [](BenchmarkDialog* d) { d->Close(); }},
        // A real click, which only reaches the button if the waiting poll dispatches the
        // window system's input.
        {"Cancel button",
         [](BenchmarkDialog* d)
         {
             wxButton* cancel = d->benchmarkPage->m_cancel;
             static wxUIActionSimulator simulator;
             simulator.MouseMove(cancel->GetScreenRect().GetPosition() + cancel->GetSize() / 2);
             simulator.MouseClick();
         }},
    };
    AddDevice();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        StartAgain();
        MakePool();
        BenchmarkDialog* shown = nullptr;
        bool stillShown = false, stillMeasuring = false;
        world.whileTiming = [&](int32_t size)
        {
            if (size != 64 || world.timed.size() != 3) return;
            RunOnGui([&] { c.stop(shown); });
            for (int i = 0; i < 2000 && !shown->benchmarkPage->IsCancelled(); i++)
                ZelThread::Sleep(5);
            RunOnGui(
                [&]
                {
                    stillShown = shown->IsShown() && shown->IsModal();
                    stillMeasuring = shown->IsMeasuring();
                });
        };
        Seen end;
        Answerer answerer(
            [&](BenchmarkDialog* d)
            {
                shown = d;
                YesAndStart(d);
            },
            [&](BenchmarkDialog* d) { end = Look(d); });
        EXPECT_FALSE(AskGpuOptimization(nullptr));
        EXPECT_TRUE(stillShown);
        EXPECT_TRUE(stillMeasuring);
        EXPECT_EQ(end.page, 2);
        // The first device stops after the size it was timing, the second at its first.
        EXPECT_EQ(world.timed, (std::vector<int32_t>{16, 32, 64, 16}));
        for (uint64_t i = 0; i < manager->devices.Count(); i++)
        {
            EXPECT_EQ(Stored(i).supported, -1) << i;
            EXPECT_EQ(Stored(i).status, "Benchmark Cancelled") << i;
        }
        EXPECT_FALSE(Rebuilt());
        EXPECT_TRUE(GetOCLNetworkPool()->NeedsBenchmark());
        EXPECT_EQ(GetOCLNetworkPool()->networks.Count(), 0u);
    }
}

TEST_F(GpuCheck, ClosingBeforeTheMeasurementDeclinesOnlyForNow)
{
    OCLNetworkPool* pool = MakePool();
    struct Case
    {
        const char* how;
        std::function<void(BenchmarkDialog*)> close;
    };
    const Case cases[] = {
        // Sent without waiting for its release: the dialog is gone before the key comes up.
        {"Escape on the question",
         [](BenchmarkDialog*)
         {
             static wxUIActionSimulator simulator;
             simulator.Char(WXK_ESCAPE);
         }},
        {"close request on the next page",
         [](BenchmarkDialog* d)
         {
             gui::Click(d->questionPage->m_yes);
             ASSERT_TRUE(OnPage(d, 1));
             d->Close();
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        Answerer answerer(
            [&](BenchmarkDialog* d)
            {
                gui::MovePointerTo(d->questionPage->m_yes);
                c.close(d);
                if (!gui::PumpUntil([&] { return !d->IsShown(); }))
                {
                    ADD_FAILURE() << "the dialog stayed open";
                    d->EndModal(0);
                }
            });
        EXPECT_FALSE(AskGpuOptimization(nullptr));
        EXPECT_EQ(answerer.Count(), 1);
        // Nothing measured or refused: the question comes again.
        EXPECT_TRUE(world.timed.empty());
        EXPECT_FALSE(pool->configs[0]->refusedByUser);
        EXPECT_TRUE(pool->NeedsBenchmark());
        EXPECT_FALSE(Rebuilt());
    }
}

int recreated = 0;
void CountRecreate()
{
    recreated++;
}

TEST_F(GpuCheck, TheApplicationsRebuildIsUsedOnceInstalled)
{
    SetRecreateNetworkPoolHook(&CountRecreate);
    recreated = 0;
    MakePool();
    Answerer answerer([](BenchmarkDialog* d) { YesAndStart(d); });
    EXPECT_TRUE(AskGpuOptimization(nullptr));
    EXPECT_EQ(recreated, 1);
    // The stand-in did not run: the pool is the one the measurement refreshed.
    EXPECT_FALSE(Rebuilt());
    EXPECT_EQ(GetOCLNetworkPool()->networks.Count(), 1u);
}

TEST_F(GpuCheck, ResetFirstMeasuresCompleteDevicesAgain)
{
    StoreComplete(0);
    MakePool();
    Answerer answerer([](BenchmarkDialog* d) { YesAndStart(d); });
    EXPECT_FALSE(AskAndRunGpuOptimization(nullptr, false, false));
    EXPECT_EQ(answerer.Count(), 0);
    EXPECT_TRUE(AskAndRunGpuOptimization(nullptr, false, true));
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_EQ(world.timed.size(), 12u);
    EXPECT_EQ(Stored(0).supported, 2);
    EXPECT_TRUE(Rebuilt());
}

TEST_F(GpuCheck, TheLogShowsTheMeasurementsLinesOnlyWhenVerbose)
{
    struct Case
    {
        bool verbose;
        const char* progressText;
    };
    for (const Case& c : {Case{true, "Measuring."}, Case{false, ""}})
    {
        SCOPED_TRACE(c.verbose ? "verbose" : "quiet");
        StartAgain();
        OCLNetworkPool* pool = MakePool();
        OCLBenchmarkTask task(pool);
        Seen end;
        Answerer answerer([](BenchmarkDialog* d) { YesAndStart(d); },
                          [&](BenchmarkDialog* d) { end = Look(d); });
        EXPECT_TRUE(RunBenchmarkDialog(nullptr, &task, c.verbose, "Title", "Question?", "Close the others.",
                                       c.progressText, wxString()));
        EXPECT_EQ(end.logShown, c.verbose);
        EXPECT_EQ(end.progressShown, c.verbose);
        EXPECT_TRUE(end.log.Contains("Checking the GPU Speed"));
        for (const char* line : {"Timing CPU calculations...", "Trying 16 parallel calculations...",
                                 "Trying 32768 parallel calculations...", "fastest so far!"})
            EXPECT_EQ(end.log.Contains(line), c.verbose) << line;
        if (c.verbose)
        {
            // Far more lines than the window holds: the last ones are in view.
            EXPECT_TRUE(end.logScrolled);
            EXPECT_TRUE(end.logAtEnd);
            EXPECT_LT(end.log.Find("Timing CPU calculations..."),
                      end.log.Find("Trying 16 parallel calculations..."));
        }
    }
}

TEST_F(GpuCheck, GermanButtonsAndQuestion)
{
    gui::LanguageScope german(gui::Language::German);
    MakePool();
    wxString question, yes, no, start, back, title;
    Seen end;
    Answerer answerer(
        [&](BenchmarkDialog* d)
        {
            question = d->questionPage->m_text->GetLabel();
            yes = d->questionPage->m_yes->GetLabel();
            no = d->questionPage->m_no->GetLabel();
            title = d->GetTitle();
            gui::Click(d->questionPage->m_yes);
            ASSERT_TRUE(OnPage(d, 1));
            start = d->noOtherAppsPage->m_start->GetLabel();
            back = d->noOtherAppsPage->m_back->GetLabel();
            gui::Click(d->noOtherAppsPage->m_start);
        },
        [&](BenchmarkDialog* d) { end = Look(d); });
    EXPECT_TRUE(AskGpuOptimization(nullptr));
    EXPECT_EQ(
        Unwrapped(question),
        Unwrapped(wxString::FromUTF8(
            "Nach einer einmaligen Optimierung arbeitet Tessel Max dauerhaft bis zu 5-mal schneller.\n\n"
            "Dieser Vorgang kann einige Minuten dauern.\n\n"
            "Möchten Sie Ornaxo Vell 9 jetzt für diesen Computer optimieren?")));
    EXPECT_EQ(title, "GPU-Geschwindigkeitsoptimierung");
    EXPECT_EQ(yes, "Ja");
    EXPECT_EQ(no, "Nein");
    EXPECT_EQ(start, "Starten");
    EXPECT_EQ(back, wxString::FromUTF8("Zurück"));
    EXPECT_EQ(end.cancelLabel, wxString::FromUTF8("Schließen"));
}

// A dialog shown without its loop, as the flow builds it, with the no-GPU page.
BenchmarkDialog* BuildShown(OCLBenchmarkTask* task)
{
    const GpuOptimizationTexts t = BuildGpuOptimizationTexts(true);
    auto* d = new BenchmarkDialog(nullptr, task, false, t.title, t.question, t.closeOthers, t.progress,
                                  t.unsupported);
    d->Fit();
    d->Centre();
    gui::ShowAndWait(d);
    return d;
}

TEST_F(GpuCheck, EveryTextOfThePagesIsGermanAndNoLabelIsCutOff)
{
    MakePool();
    OCLBenchmarkTask task(GetOCLNetworkPool());
    for (int page = 0; page < 4; page++)
    {
        SCOPED_TRACE(page);
        gui::CheckGermanWindow(
            [&]
            {
                BenchmarkDialog* d = BuildShown(&task);
                d->ShowPage(page);
                return d;
            },
            {"OK"});
    }
}

TEST_F(GpuCheck, ScreenshotsOfTheFourPages)
{
    MakePool();
    OCLBenchmarkTask task(GetOCLNetworkPool());
    BenchmarkDialog* d = BuildShown(&task);
    for (int page = 0; page < 4; page++)
    {
        d->ShowPage(page);
        if (page == 2)
        {
            d->benchmarkPage->SetProgress(0.42);
            d->benchmarkPage->Pump();
        }
        gui::FlushEvents();
        EXPECT_FALSE(gui::SaveScreenshotOfRect(d->GetScreenRect()).empty()) << page;
    }
    d->Destroy();
    gui::FlushEvents();
}

TEST_F(GpuCheck, ARealMeasurementOnPocl)
{
    SetOCLPoolHooks({nullptr, nullptr, &ShortRealTime});
    MakePool();
    Seen end;
    Answerer answerer(
        [](BenchmarkDialog* d)
        {
            YesAndStart(d);
            if (d->book->GetSelection() == 3) gui::Click(d->unsupportedPage->m_ok);
        },
        [&](BenchmarkDialog* d) { end = Look(d); });
    EXPECT_TRUE(AskAndRunGpuOptimization(nullptr, true, false));
    const OCLBenchmarkConfig record = Stored(0);
    EXPECT_TRUE(record.IsComplete());
    EXPECT_FALSE(record.driverError);
    ASSERT_TRUE(record.supported == 1 || record.supported == 2) << record.supported << " " << record.status;
    EXPECT_EQ(end.gauge, 100);
    EXPECT_EQ(end.page, record.supported == 2 ? 2 : 3);
    ASSERT_TRUE(Rebuilt());
    EXPECT_EQ(GetOCLNetworkPool()->networks.Count(), record.supported == 2 ? 1u : 0u);
}

} // namespace
