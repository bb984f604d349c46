/*
 * Runs the save dialog inside the test application with real jobs and checks its texts, clocks,
 * questions, written files and return values. The run functions stay in a modal loop until the
 * dialog ends, so a DialogScript acts while it is open and copies what it sees into local
 * variables, which are mostly checked after the run has returned. InstalledDialogs has to exist
 * before a run starts; it also empties the shared list in which launched commands are recorded. A
 * script that leaves the dialog open has to rely on the dialog closing itself.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/jobs/filterdoc.h"
#include "libs/wxapp/platformhelpers.h"
#include "src/resizers/savedialog.h"
#include "src/resizers/savedialogresizer.h"
#include "src/resizers/tests/savedialogtestsupport.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"
#include "vell/batchdoc.h"
#include "vell/services/uiservices.h"
#include "vell/tests/velltestapp.h"
#include "zel/zelthread.h"

using namespace savedialogtest;
namespace gui = testsupport::gui;

namespace
{
// Shared by the whole file because the launcher hook is a plain function, which cannot capture a
// test's local variables.
std::vector<wxArrayString> launched;
void RecordLaunch(const wxArrayString& arguments)
{
    launched.push_back(arguments);
}

wxString PathText(const fs::path& path)
{
    // The path's bytes are read as UTF-8 explicitly, so the text does not depend on the locale the
    // tests run in.
    return wxString::FromUTF8(path.string());
}

// The hooks are the process's: every test puts the shell's own back.
struct InstalledDialogs
{
    InstalledDialogs()
    {
        // Made inside the application's lambda, after the application is up. Emptying the list
        // here makes a count of launches belong to one case alone.
        InstallSaveDialogs();
        launched.clear();
        SetCommandLauncher(&RecordLaunch);
    }
    ~InstalledDialogs()
    {
        // Null takes both test hooks out again, also when an assertion leaves the test early,
        // since this is a destructor.
        SetUiServices(nullptr);
        SetCommandLauncher(nullptr);
    }
};
} // namespace

TEST(SaveDialogFormat, ElapsedTimeIsHoursMinutesSecondsWithoutWrapping)
{
    // Milliseconds are cut off, not rounded: 59999 still shows 59 seconds. Hours do not roll over
    // into days: 90061000 is 25 hours, 1 minute and 1 second. Negative time shows as zero. The
    // last case is about 20 thousand million milliseconds, beyond 32 bits, and widens the hours
    // field to four digits.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00:00"},          {999, "00:00:00"},          {59999, "00:00:59"}, {3599999, "00:59:59"},
        {90061000, "25:01:01"},   {86400000, "24:00:00"},      {-5, "00:00:00"},
        {int64_t(5555) * 3600000 + 55 * 60000 + 55000, "5555:55:55"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(FormatElapsedTime(ms).utf8_string(), text) << ms;
}

TEST(SaveDialogRun, OneJobRunsAsASingleSave)
{
    // The two cases take different entry points but share all expectations, so a batch with one
    // job must look and act just like the single save.
    testsupport::TempFolder folder("savedlgsingle");
    const fs::path out = folder.Root() / "out";
    fs::create_directories(out);
    struct Case
    {
        // Serves both as the trace text and as the output's file name, which keeps the two cases'
        // files apart in the one folder.
        const char* name;
        bool selected;
    };
    // The selected document through the single save, and a batch that holds one job.
    const Case cases[] = {{"selected.png", true}, {"batch-of-one.png", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RunInApp(
            [&](VellTestApp& app)
            {
                InstalledDialogs installed;
                BatchDoc* batch = app.GetBatch();
                // The slow method is needed here: the gauge must be caught between empty and full
                // at least once.
                FilterDoc* job = PhotoJob(app, Photo("astronaut.png"), out, c.name, kSlow, 600);
                ASSERT_TRUE(job);
                if (c.selected)
                    batch->SetCurrentDocument(job, true);
                else
                    batch->GetJobList().Append(job);
                std::vector<int> gauge;
                wxString title, group, finalLabel;
                // The starting values are the opposites of those expected below, so a script that
                // never ran cannot pass.
                bool single = false, hasTotal = true, hasLog = true, browseShownAtStart = true, browseShown = false;
                DialogScript run;
                run.script = [&](SaveDialog& d)
                {
                    title = d.GetTitle();
                    single = d.IsSingleMode();
                    group = d.GetCurrentGroup()->GetLabelText();
                    hasTotal = d.GetTotalGroup() != nullptr;
                    hasLog = d.GetLogBox() != nullptr;
                    browseShownAtStart = d.GetBrowseButton()->IsShown();
                    // The Pause button disappears when the run has ended, which makes it the end
                    // signal. The gauge is stored before that test in the same pass, so the last
                    // entry is the value shown at the end.
                    gui::PumpUntil(
                        [&]
                        {
                            gauge.push_back(d.GetCurrentGauge()->GetValue());
                            return !d.GetPauseButton()->IsShown();
                        },
                        kRunLimitMs);
                    finalLabel = d.GetAbortButton()->GetLabelText();
                    browseShown = d.GetBrowseButton()->IsShown();
                    gui::SaveScreenshot(&d);
                    // Browse has to come first, because the Abort button, by now labelled Done,
                    // closes the dialog and lets the run return.
                    Press(d.GetBrowseButton());
                    Press(d.GetAbortButton());
                };
                const bool result = c.selected ? RunSaveDialog(nullptr, batch, false) : RunBatchSaveDialog(nullptr, batch);
                EXPECT_TRUE(result);
                // Counts the dialogs that were opened, so a second one after the first would be
                // noticed too.
                EXPECT_EQ(run.saveDialogs, 1);
                EXPECT_TRUE(run.titleAtStart.StartsWith(wxS("Save - ")));
                EXPECT_EQ(title, wxS("Save - ") + PathText(out / c.name));
                EXPECT_TRUE(single);
                EXPECT_EQ(group, wxS("Progress"));
                EXPECT_FALSE(hasTotal);
                EXPECT_FALSE(hasLog);
                EXPECT_FALSE(browseShownAtStart);
                // Progress from the running job, then the full gauge when it has stopped.
                EXPECT_TRUE(std::any_of(gauge.begin(), gauge.end(), [](int v) { return v > 0 && v < 1000; }));
                ASSERT_FALSE(gauge.empty());
                // 1000 is the full gauge, which is why the values sought above lie strictly
                // between 0 and 1000.
                EXPECT_EQ(gauge.back(), 1000);
                EXPECT_EQ(finalLabel, wxS("Done"));
                EXPECT_TRUE(browseShown);
                EXPECT_TRUE(fs::is_regular_file(out / c.name));
                EXPECT_GT(fs::file_size(out / c.name), 0u);
                // A file manager cannot select a file here: the browse shows the file's folder.
                ASSERT_EQ(launched.size(), 1u);
                // The folder is the launched command's last argument; the program in front of it
                // is left open.
                EXPECT_EQ(launched[0].Last(), PathText(out));
            }));
    }
}

TEST(SaveDialogRun, NothingIsShownUnlessExactlyOneDocumentIsSelected)
{
    testsupport::TempFolder folder("savedlgnone");
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            InstalledDialogs installed;
            BatchDoc* batch = app.GetBatch();
            DialogScript run;
            // With no document selected the call returns true without a dialog: having nothing to
            // save is not a failure.
            EXPECT_TRUE(RunSaveDialog(nullptr, batch, false));
            // Holds the same two job pointers as the job list; the batch is given the list below
            // and this test does not delete it.
            auto* two = new DynList<FilterDoc>;
            for (const char* name : {"a.png", "b.png"})
            {
                FilterDoc* job = PhotoJob(app, Photo("chelsea.png"), folder.Root(), name, kNearest, 50);
                ASSERT_TRUE(job);
                batch->GetJobList().Append(job);
                two->Append(job);
            }
            batch->SetDocList(two);
            EXPECT_EQ(batch->GetDocCount(), 2);
            EXPECT_TRUE(RunSaveDialog(nullptr, batch, false));
            // Checked after both calls, so one counter covers the empty selection and the
            // selection of two.
            EXPECT_EQ(run.saveDialogs, 0);
            // The missing dialog must not mean a silent save: neither job may have written its
            // file.
            EXPECT_TRUE(FolderNames(folder.Root()).empty());
        }));
}

namespace
{
// Processes events for a while of wall-clock time.
void PumpFor(int ms)
{
    // The condition ends the wait when the time is up. The limit passed to PumpUntil is five
    // seconds longer, so it only matters if the loop is badly held up.
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    gui::PumpUntil([&] { return wxGetLocalTimeMillis() >= end; }, ms + 5000);
}

// Reports progress to the dialog from a worker, as a job's thread could.
class OffThreadProgress : public ZelThread
{
public:
    explicit OffThreadProgress(SaveDialog& owner) : ZelThread("savedialogtest"), dialog(owner) {}
    // A value near the end of the gauge, so that an accepted report would visibly move a dialog
    // paused early in its job.
    void Run() override { dialog.UpdateJobProgress(0.9f); }

private:
    // Only a reference: the dialog must outlive the thread, which the test ensures by waiting for
    // it.
    SaveDialog& dialog;
};

// A folder path below a plain file: nothing can be written there.
fs::path Unwritable(const fs::path& root)
{
    const fs::path blocker = root / "not-a-folder";
    // The function is called several times with one root, for the job and again for the expected
    // texts. Only a call that finds no blocker creates it; the others just return the same path.
    if (!fs::exists(blocker))
    {
        std::FILE* f = std::fopen(blocker.c_str(), "w");
        if (f) std::fclose(f);
    }
    // Creating this folder fails since its parent is a regular file. Unlike a folder without write
    // permission, this also holds for a privileged user.
    return blocker / "sub";
}
} // namespace

TEST(SaveDialogBatch, EveryJobRunsAndAnyFailureFailsTheRun)
{
    // The failing job is placed in the middle, nowhere and at the end, which separates the rule
    // for the result (one failure is enough) from that for the Browse button (the last job
    // decides).
    testsupport::TempFolder folder("savedlgbatch");
    struct Case
    {
        const char* name;
        int failing; // 0-based job whose output folder cannot be written, -1 none
        const char* finalLabel;
        bool result;
        // Whether Browse is visible at the end: a failure in the middle leaves it shown, a failure
        // of the last job does not.
        bool browse;
    };
    const Case cases[] = {
        {"second fails", 1, "Close", false, true},
        {"all succeed", -1, "Done", true, true},
        {"last fails", 2, "Close", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The number is the failing index plus one, giving out-2, out-0 and out-3, so the cases do
        // not see each other's files.
        const fs::path out = folder.Root() / (std::string("out-") + std::to_string(c.failing + 1));
        fs::create_directories(out);
        ASSERT_TRUE(RunInApp(
            [&](VellTestApp& app)
            {
                InstalledDialogs installed;
                BatchDoc* batch = app.GetBatch();
                const char* names[] = {"one.png", "two.png", "three.png"};
                for (int i = 0; i < 3; ++i)
                {
                    // A failing job differs from the others in its folder only; its source and
                    // method are valid, so it fails on writing.
                    const fs::path where = i == c.failing ? Unwritable(folder.Root()) : out;
                    FilterDoc* job = PhotoJob(app, Photo(i == 1 ? "astronaut.png" : "chelsea.png"), where, names[i],
                                              kNearest, 150);
                    ASSERT_TRUE(job);
                    batch->GetJobList().Append(job);
                }
                auto* parent = new wxFrame(nullptr, wxID_ANY, wxS("parent"), wxPoint(0, 0), wxSize(1000, 800));
                gui::ShowAndWait(parent);
                std::vector<wxString> totals;
                // Collects the total group's label at the job events the dialog handles. Comparing
                // the whole list later checks the order and that no step is repeated.
                JobEventWatch watch(
                    [&](SaveDialog& d)
                    {
                        // Events before the first job has started would add a label without a job
                        // number and are left out.
                        if (d.GetJobsStarted() > 0) totals.push_back(d.GetTotalGroup()->GetLabelText());
                    });
                wxString title, group, finalLabel, log;
                bool resizable = false, browse = false;
                int totalGauge = 0;
                wxSize size;
                DialogScript run;
                run.script = [&](SaveDialog& d)
                {
                    title = d.GetTitle();
                    resizable = d.HasFlag(wxRESIZE_BORDER);
                    group = d.GetCurrentGroup()->GetLabelText();
                    size = d.GetSize();
                    ASSERT_TRUE(d.GetLogBox());
                    ASSERT_TRUE(WaitForEnd(d));
                    finalLabel = d.GetAbortButton()->GetLabelText();
                    browse = d.GetBrowseButton()->IsShown();
                    totalGauge = d.GetTotalGauge()->GetValue();
                    log = d.GetLogBox()->GetValue();
                    // Pressed only when visible, so that a recorded launch can come from a shown
                    // button alone.
                    if (browse) Press(d.GetBrowseButton());
                    Press(d.GetAbortButton());
                };
                EXPECT_EQ(RunBatchSaveDialog(parent, batch), c.result);
                // Destroyed only after the run has returned, because the dialog was opened with
                // this frame as its parent.
                parent->Destroy();
                EXPECT_EQ(title, wxS("Batch"));
                EXPECT_TRUE(resizable);
                EXPECT_EQ(group, wxS("Current Progress"));
                EXPECT_EQ(size, wxSize(600, 400));
                // The same three steps are expected in all cases: a failed job does not stop the
                // batch, and it is counted like the others.
                EXPECT_EQ(totals, (std::vector<wxString>{wxS("Total Progress (1/3)"), wxS("Total Progress (2/3)"),
                                                         wxS("Total Progress (3/3)")}));
                EXPECT_EQ(totalGauge, 1000);
                EXPECT_EQ(finalLabel, wxString::FromUTF8(c.finalLabel));
                EXPECT_EQ(browse, c.browse);
                // The log: each job's number and report, a blank line between the jobs.
                EXPECT_TRUE(log.StartsWith(wxS("1/3\nInput Information\n"))) << log;
                // The two line breaks in front stand for the end of the previous report and the
                // blank line after it, so the match also checks the separation.
                const int second = log.Find(wxS("\n\n2/3\nInput Information\n"));
                const int third = log.Find(wxS("\n\n3/3\nInput Information\n"));
                EXPECT_NE(second, wxNOT_FOUND) << log;
                // Covers a missing third block as well: Find gives -1 then, which is not greater
                // than the position of the second.
                EXPECT_GT(third, second) << log;
                EXPECT_EQ(log.Find(wxS("\n\n\n")), wxNOT_FOUND) << log;
                if (c.failing >= 0)
                {
                    const int failure = log.Find(wxS("Could not save '") +
                                                 PathText(Unwritable(folder.Root()) / names[c.failing]));
                    EXPECT_NE(failure, wxNOT_FOUND) << log;
                    // The message must stand in its own job's block. For job index 1 it lies
                    // between the second and third headings, for index 2 behind the third.
                    EXPECT_GT(failure, c.failing == 1 ? second : third) << log;
                    if (c.failing == 1) { EXPECT_LT(failure, third) << log; }
                }
                std::vector<std::string> written;
                for (int i = 0; i < 3; ++i)
                    if (i != c.failing) written.push_back(names[i]);
                // Sorted to match the order of FolderNames: three.png comes before two.png, unlike
                // the order of the jobs.
                std::sort(written.begin(), written.end());
                EXPECT_EQ(FolderNames(out), written);
                EXPECT_TRUE(FolderNames(Unwritable(folder.Root())).empty());
                if (c.browse)
                {
                    // The folder of the last job's output.
                    ASSERT_EQ(launched.size(), 1u);
                    // Also holds when the second job failed, since the last job wrote to this
                    // folder.
                    EXPECT_EQ(launched[0].Last(), PathText(out));
                }
            }));
    }
}

TEST(SaveDialogBatch, PauseStopsProgressAndBothClocks)
{
    testsupport::TempFolder folder("savedlgpause");
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            InstalledDialogs installed;
            BatchDoc* batch = app.GetBatch();
            // The slow job comes first so that it is still running through the pause and the two
            // label checks; the quick one shows that the batch goes on after them.
            batch->GetJobList().Append(PhotoJob(app, Photo("astronaut.png"), folder.Root(), "slow.png", kSlow, 800));
            batch->GetJobList().Append(PhotoJob(app, Photo("chelsea.png"), folder.Root(), "quick.png", kNearest, 100));
            struct Frozen
            {
                // Everything a pause must hold still, taken as one snapshot so that two moments
                // can be compared field by field.
                int gauge;
                int64_t jobMs, totalMs;
                wxString jobLabel, totalLabel;
                uint64_t started;
            } atPause{}, afterPause{};
            wxString pausedText, resumedText, jobLabel, totalLabel, offThreadLabel;
            // Negative until pauseAtHalf has measured them; the assertions after the run fail if a
            // measurement was missed.
            int64_t jobMs = -1, totalMs = -1;
            int offThreadGauge = -1;
            bool pausedWhileHeld = false;
            // Started before the dialog exists, so the wall time includes the whole of the run's
            // own time.
            const wxLongLong started = wxGetLocalTimeMillis();
            int64_t wallAtEnd = 0, totalAtEnd = 0;
            DialogScript run;
            run.script = [&](SaveDialog& d)
            {
                // Waits for real progress, not only for a runner, so that the paused gauge holds a
                // value above zero.
                ASSERT_TRUE(gui::PumpUntil([&] { return d.GetCurrentRunner() && d.GetCurrentGauge()->GetValue() > 0; },
                                           60000));
                Press(d.GetPauseButton());
                pausedText = d.GetPauseButton()->GetLabelText();
                // Uses the current runner without a null check, hence the wait for a running job
                // before and the calls only while it is paused.
                auto freeze = [&]
                {
                    return Frozen{d.GetCurrentGauge()->GetValue(),
                                  d.GetCurrentRunner()->GetElapsedMs(),
                                  d.GetTotalElapsedMs(),
                                  d.GetCurrentTimeLabel()->GetLabel(),
                                  d.GetTotalTimeLabel()->GetLabel(),
                                  d.GetJobsStarted()};
                };
                atPause = freeze();
                // Longer than a second, so that a clock still running would change the label in
                // seconds as well as the millisecond count.
                PumpFor(1200);
                afterPause = freeze();
                pausedWhileHeld = d.GetCurrentRunner() && d.GetCurrentRunner()->IsPaused();
                // A progress call from another thread changes nothing.
                {
                    OffThreadProgress other(d);
                    other.Start();
                    // The worker has to be finished before the gauge is read; otherwise an
                    // unchanged value would prove nothing.
                    other.Wait();
                }
                // Read while still paused, so the running job cannot be the cause of a change.
                offThreadGauge = d.GetCurrentGauge()->GetValue();
                offThreadLabel = d.GetCurrentTimeLabel()->GetLabel();
                Press(d.GetPauseButton());
                resumedText = d.GetPauseButton()->GetLabelText();
                // The labels with both clocks standing still, paused where cutting off and
                // rounding differ (past the half of a second): the run's time is rounded, the
                // job's cut off. The clock's time and its label come back, or false when the
                // run ended first.
                auto pauseAtHalf = [&](const std::function<int64_t()>& clock, wxStaticText* label, int64_t& ms,
                                       wxString& text)
                {
                    // Waits for a moment in the second half of a second, pauses there and reads
                    // the clock and its label together. The references ms and text are written
                    // only on success.
                    gui::PumpUntil(
                        [&]
                        {
                            // From 600 on, adding 500 passes into the next second; stopping at 900
                            // leaves some 100 ms for the press to take effect before the second is
                            // over.
                            const int64_t part = clock() % 1000;
                            return !d.GetCurrentRunner() || (part >= 600 && part <= 900);
                        },
                        10000);
                    // The slow job may have ended while waiting. Nothing is measured then, and the
                    // value stays negative for the assertion after the run.
                    if (!d.GetCurrentRunner()) return false;
                    Press(d.GetPauseButton());
                    // Read after the press, since the clock went on between the last poll and the
                    // pause.
                    ms = clock();
                    // Called on the main thread to make the dialog rewrite its labels while the
                    // clocks stand still; the progress value itself is not checked.
                    d.UpdateJobProgress(0.5f);
                    text = label->GetLabel();
                    // The same button continues the run. Without this press the batch would never
                    // reach its end.
                    Press(d.GetPauseButton());
                    return true;
                };
                pauseAtHalf([&] { return d.GetTotalElapsedMs(); }, d.GetTotalTimeLabel(), totalMs, totalLabel);
                // The runner is fetched at each reading because the job can finish during the
                // wait; zero stands for no runner and never falls into the window.
                pauseAtHalf([&] { return d.GetCurrentRunner() ? d.GetCurrentRunner()->GetElapsedMs() : 0; },
                            d.GetCurrentTimeLabel(), jobMs, jobLabel);
                ASSERT_TRUE(WaitForEnd(d));
                // Taken before the run's own time, while the finished dialog is still open, so the
                // time until it closes is not counted.
                wallAtEnd = (wxGetLocalTimeMillis() - started).GetValue();
                totalAtEnd = d.GetTotalElapsedMs();
                Press(d.GetAbortButton());
            };
            EXPECT_TRUE(RunBatchSaveDialog(nullptr, batch));
            EXPECT_EQ(pausedText, wxS("Continue"));
            EXPECT_EQ(resumedText, wxS("Pause"));
            EXPECT_TRUE(pausedWhileHeld);
            EXPECT_EQ(afterPause.gauge, atPause.gauge);
            EXPECT_EQ(afterPause.jobMs, atPause.jobMs);
            EXPECT_EQ(afterPause.totalMs, atPause.totalMs);
            EXPECT_EQ(afterPause.jobLabel, atPause.jobLabel);
            EXPECT_EQ(afterPause.totalLabel, atPause.totalLabel);
            // The job did not run on to its end behind the pause.
            EXPECT_EQ(afterPause.started, 1u);
            EXPECT_EQ(offThreadGauge, atPause.gauge);
            EXPECT_EQ(offThreadLabel, atPause.jobLabel);
            ASSERT_GE(jobMs, 0);
            ASSERT_GE(totalMs, 0);
            // The job's time is cut off: at 2700 ms the label must be 00:00:02.
            EXPECT_EQ(jobLabel, FormatElapsedTime(jobMs)) << jobMs << " ms";
            // Adding 500 gives 3200 ms and 00:00:03, so a rounded label would be caught. This also
            // fails if the pause missed the second half of the second.
            EXPECT_NE(jobLabel, FormatElapsedTime(jobMs + 500)) << jobMs << " ms";
            // The run's time is rounded: at 2700 ms the label must be 00:00:03, the text of 3200
            // ms.
            EXPECT_EQ(totalLabel, FormatElapsedTime(totalMs + 500)) << totalMs << " ms";
            EXPECT_NE(totalLabel, FormatElapsedTime(totalMs)) << totalMs << " ms";
            // The held pause is not in the run's time.
            EXPECT_LE(totalAtEnd + 1200, wallAtEnd);
            EXPECT_EQ(FolderNames(folder.Root()), (std::vector<std::string>{"quick.png", "slow.png"}));
        }));
}

TEST(SaveDialogBatch, CloseWhenDoneClosesOnlyAfterASuccessfulRun)
{
    testsupport::TempFolder folder("savedlgclose");
    struct Case
    {
        const char* name;
        // The failure is put first, so that the success of the second job must not make the run
        // count as successful.
        bool failFirst;
    };
    const Case cases[] = {{"all succeed", false}, {"first fails", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RunInApp(
            [&](VellTestApp& app)
            {
                InstalledDialogs installed;
                BatchDoc* batch = app.GetBatch();
                // Set on the batch before the run; the dialog is then expected to close without a
                // press, provided no job failed.
                batch->SetCloseWhenDone(true);
                batch->GetJobList().Append(PhotoJob(app, Photo("chelsea.png"),
                                                    c.failFirst ? Unwritable(folder.Root()) : folder.Root(), "a.png",
                                                    kNearest, 100));
                batch->GetJobList().Append(PhotoJob(app, Photo("chelsea.png"), folder.Root(), "b.png", kNearest, 100));
                bool openAfterEnd = false;
                wxString label;
                DialogScript run;
                run.script = [&](SaveDialog& d)
                {
                    // Two ways to end: the dialog has closed itself, or the run is over and it
                    // stays open. Waiting for only one of them would use up the whole limit in the
                    // other case.
                    gui::PumpUntil([&] { return !d.IsModal() || !d.GetPauseButton()->IsShown(); }, kRunLimitMs);
                    // Gives a dialog that closes shortly after the end of the run time to do so,
                    // before its state is read.
                    PumpFor(300);
                    openAfterEnd = d.IsModal();
                    label = d.GetAbortButton()->GetLabelText();
                    // After a failure the dialog waits for the user, and without this press the
                    // run would not return.
                    if (d.IsModal()) Press(d.GetAbortButton());
                };
                EXPECT_EQ(RunBatchSaveDialog(nullptr, batch), !c.failFirst);
                EXPECT_EQ(openAfterEnd, c.failFirst);
                EXPECT_EQ(label, c.failFirst ? wxS("Close") : wxS("Done"));
            }));
    }
}

TEST(SaveDialogRun, SavingForPrintEndsWhenTheJobStops)
{
    testsupport::TempFolder folder("savedlgprint");
    struct Case
    {
        const char* name;
        bool fails;
    };
    const Case cases[] = {{"written", false}, {"not written", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RunInApp(
            [&](VellTestApp& app)
            {
                InstalledDialogs installed;
                LogRecorder log;
                // The same path is used to look for the file later, so for the failing case that
                // check asks below the blocking file.
                const fs::path where = c.fails ? Unwritable(folder.Root()) : folder.Root();
                FilterDoc* job = PhotoJob(app, Photo("chelsea.png"), where, "print.png", kNearest, 120);
                ASSERT_TRUE(job);
                app.GetBatch()->SetCurrentDocument(job, true);
                wxString title;
                DialogScript run;
                // Nothing is pressed: the dialog ends on its own.
                run.script = [&](SaveDialog& d) { title = d.GetTitle(); };
                // True selects saving for print. The result follows the job although nobody
                // confirms anything.
                EXPECT_EQ(RunSaveDialog(nullptr, app.GetBatch(), true), !c.fails);
                EXPECT_EQ(run.saveDialogs, 1);
                EXPECT_EQ(title, wxS("Saving for print..."));
                EXPECT_EQ(fs::is_regular_file(where / "print.png"), !c.fails);
                // Log messages can be buffered until the next idle time; flushing brings them to
                // the recorder before it is asked.
                wxLog::FlushActive();
                // A print save has no log box to leave the error in, so the failure must reach the
                // application's log, and a success must not put it there.
                EXPECT_EQ(log.Contains(wxS("Could not save '")), c.fails);
            }));
    }
}

TEST(SaveDialogBatch, AbortAsksAndActsOnTheRunnerCurrentAfterTheAnswer)
{
    testsupport::TempFolder folder("savedlgabort");
    // The three ways a user can ask for an abort; all of them must end in the same question.
    enum class Trigger
    {
        button,
        escape,
        closeBox
    };
    struct Case
    {
        const char* name;
        Trigger trigger;
        bool yes;
        // The first job is let go on inside the question, so that its finish deletes the
        // runner and starts the second one before the answer.
        bool finishDuringQuestion;
    };
    const Case cases[] = {
        {"button, no", Trigger::button, false, false},
        {"button, yes", Trigger::button, true, false},
        {"escape, yes", Trigger::escape, true, false},
        {"close box, no", Trigger::closeBox, false, false},
        {"finish inside the question, no", Trigger::button, false, true},
        {"finish inside the question, yes", Trigger::button, true, true},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Numbered rather than named after the case, whose text has spaces and commas. A folder
        // per case keeps the file lists apart.
        const fs::path out = folder.Root() / std::to_string(index++);
        fs::create_directories(out);
        ASSERT_TRUE(RunInApp(
            [&](VellTestApp& app)
            {
                InstalledDialogs installed;
                BatchDoc* batch = app.GetBatch();
                // Both jobs are slow, so the first is still running when the question comes up and
                // the second when a late Yes arrives.
                batch->GetJobList().Append(PhotoJob(app, Photo("astronaut.png"), out, "a.png", kSlow, 600));
                batch->GetJobList().Append(PhotoJob(app, Photo("astronaut.png"), out, "b.png", kSlow, 600));
                // Built directly instead of through the run function, because its state is
                // examined, and one more event sent to it, after the modal loop has ended.
                SaveDialog dialog(nullptr, batch, false, false);
                std::vector<int> pressedIds;
                // Listens on the button itself to see which presses reach it. Skip passes the
                // event on; without it the dialog would not react to the button at all.
                dialog.GetAbortButton()->Bind(wxEVT_BUTTON,
                                              [&](wxCommandEvent& e)
                                              {
                                                  pressedIds.push_back(e.GetId());
                                                  e.Skip();
                                              });
                // The pairs start with different values, so that the equality checks below cannot
                // hold when the question was never shown.
                int64_t jobAtQuestion = -1, jobAfterHold = -2, totalAtQuestion = -1, totalAfterHold = -2;
                int64_t totalAtAnswer = 0, totalLater = 0;
                uint64_t startedAtAnswer = 0;
                // Starts as true, the value that fails the check, so the callback must have set
                // it.
                bool runnerPausedAtAnswer = true;
                DialogScript run;
                // Runs while the question is open, which is where the dialog has to hold the job
                // and both clocks. Its return value is the answer given.
                run.question = [&](SaveDialog& d)
                {
                    if (d.GetCurrentRunner()) jobAtQuestion = d.GetCurrentRunner()->GetElapsedMs();
                    totalAtQuestion = d.GetTotalElapsedMs();
                    if (c.finishDuringQuestion)
                    {
                        // The question has paused this runner, so it must be resumed by hand to
                        // finish. Its end starts job two with a new runner, and the old pointer
                        // must not be used any more.
                        d.GetCurrentRunner()->Resume();
                        gui::PumpUntil([&] { return d.GetJobsStarted() == 2; }, kRunLimitMs);
                    }
                    else
                    {
                        // Long enough that a clock still running would differ clearly from the
                        // value read at the start of the question.
                        PumpFor(800);
                        if (d.GetCurrentRunner()) jobAfterHold = d.GetCurrentRunner()->GetElapsedMs();
                        totalAfterHold = d.GetTotalElapsedMs();
                    }
                    startedAtAnswer = d.GetJobsStarted();
                    // Asked again from the dialog, since the current runner may be another one
                    // than at the start of the callback.
                    runnerPausedAtAnswer = d.GetCurrentRunner() && d.GetCurrentRunner()->IsPaused();
                    return c.yes ? GTK_RESPONSE_YES : GTK_RESPONSE_NO;
                };
                run.script = [&](SaveDialog& d)
                {
                    // An abort before the first progress would not show that a running job is
                    // stopped.
                    ASSERT_TRUE(gui::PumpUntil(
                        [&] { return d.GetCurrentRunner() && d.GetCurrentGauge()->GetValue() > 0; }, 60000));
                    switch (c.trigger)
                    {
                    case Trigger::button:
                        Press(d.GetAbortButton());
                        break;
                    case Trigger::escape:
                        // A simulated key goes to the window with the focus, so the focus must
                        // first be inside the dialog.
                        gui::FocusWindow(d.GetAbortButton());
                        gui::PressKey(WXK_ESCAPE);
                        // The key press is handled through later events, so this waits until the
                        // question has been asked and, after a Yes, until the dialog has left its
                        // modal state.
                        gui::PumpUntil([&] { return run.questions > 0 && (!d.IsModal() || !c.yes); });
                        break;
                    case Trigger::closeBox:
                        d.Close();
                        break;
                    }
                    // After a Yes the dialog ends by itself, and there is no further run to wait
                    // for or button to press.
                    if (c.yes) return;
                    totalAtAnswer = d.GetTotalElapsedMs();
                    // The job was paused for the question. A later, larger total shows that a No
                    // has set the run going again.
                    PumpFor(300);
                    totalLater = d.GetTotalElapsedMs();
                    ASSERT_TRUE(WaitForEnd(d));
                    Press(d.GetAbortButton());
                };
                const bool result = dialog.RunModal();
                // Exactly one: after a No the button is pressed again at the end of the run, where
                // it only closes the dialog and must not ask.
                EXPECT_EQ(run.questions, 1);
                EXPECT_EQ(run.questionText, wxS("Are you sure you want to abort?"));
                EXPECT_FALSE(run.questionCaption.empty());
                // Escape and the close box press the Abort button, which carries the dialog's
                // affirmative identifier.
                ASSERT_FALSE(pressedIds.empty());
                EXPECT_EQ(pressedIds[0], 5100);
                EXPECT_EQ(result, !c.yes);
                // The abort flag comes from the answer, not from the press: a No must leave it
                // unset.
                EXPECT_EQ(dialog.IsAborted(), c.yes);
                // Holds for both answers, so no runner may be left over when the modal loop has
                // ended.
                EXPECT_EQ(dialog.GetCurrentRunner(), nullptr);
                if (!c.finishDuringQuestion)
                {
                    // The question's time is in neither clock.
                    EXPECT_EQ(jobAfterHold, jobAtQuestion);
                    EXPECT_EQ(totalAfterHold, totalAtQuestion);
                }
                else
                {
                    // Both jobs have been started by the time of the answer, so a Yes has to stop
                    // the second one.
                    EXPECT_EQ(startedAtAnswer, 2u);
                    // The new runner was never paused.
                    EXPECT_FALSE(runnerPausedAtAnswer);
                }
                // The run's clock goes on after a No.
                if (!c.yes) { EXPECT_GT(totalLater, totalAtAnswer); }
                std::vector<std::string> expected;
                // A plain Yes leaves no file. A Yes after the first job has finished leaves a.png,
                // because its output was complete. A No leaves both.
                if (!c.yes || c.finishDuringQuestion) expected.push_back("a.png");
                if (!c.yes) expected.push_back("b.png");
                // A cancelled job leaves nothing behind, not even its unfinished file.
                EXPECT_EQ(FolderNames(out), expected);
                if (c.yes)
                {
                    const uint64_t started = dialog.GetJobsStarted();
                    EXPECT_EQ(started, c.finishDuringQuestion ? 2u : 1u);
                    // A finish event that comes after the abort starts nothing.
                    wxCommandEvent late(ovEVT_SAVE_JOB_DONE, 0);
                    late.SetEventObject(&dialog);
                    // Handled at once, not queued, so the counters right after it already show any
                    // effect.
                    dialog.ProcessWindowEvent(late);
                    EXPECT_EQ(dialog.GetJobsStarted(), started);
                    EXPECT_EQ(dialog.GetCurrentRunner(), nullptr);
                    gui::FlushEvents();
                    // Looks at the folder once more after the pending events, in case the late
                    // event had led to a file being written.
                    EXPECT_EQ(FolderNames(out), expected);
                }
            }));
    }
}

namespace
{
// The batch's selected job, the parent and the German check of a dialog as it opens.
void CheckGermanDialog(bool single)
{
    // No run is started here, so the hooks are not installed; the dialog is only built, shown and
    // checked.
    testsupport::TempFolder folder("savedlggerman");
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            BatchDoc* batch = app.GetBatch();
            FilterDoc* job = PhotoJob(app, Photo("chelsea.png"), folder.Root(), "single.png", kNearest, 150);
            ASSERT_TRUE(job);
            // Selected before the dialog is built, because the dialog takes its job from the
            // batch.
            batch->SetCurrentDocument(job, true);
            auto* parent = new wxFrame(nullptr, wxID_ANY, wxS("parent"), wxPoint(0, 0), wxSize(1000, 800));
            gui::ShowAndWait(parent);
            gui::CheckGermanWindow(
                [&]
                {
                    auto* d = new SaveDialog(parent, batch, single, false);
                    // Shown once a run has succeeded; its text is checked too.
                    d->GetBrowseButton()->Show();
                    // A hidden button takes no room in its sizer, so the layout has to be done
                    // again once it is shown.
                    d->Layout();
                    d->Show();
                    return d;
                },
                {wxS("00:00:00")});
            parent->Destroy();
        }));
}
} // namespace

TEST(SaveDialogLook, SingleDialogInGerman)
{
    // True builds the dialog for a single save.
    CheckGermanDialog(true);
}

TEST(SaveDialogLook, BatchDialogInGerman)
{
    // False builds the batch form of the same dialog, with the selected job unchanged.
    CheckGermanDialog(false);
}

TEST(SaveDialogLook, RunsInEnglishAndGerman)
{
    testsupport::TempFolder folder("savedlglook");
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            InstalledDialogs installed;
            BatchDoc* batch = app.GetBatch();
            FilterDoc* single = PhotoJob(app, Photo("chelsea.png"), folder.Root(), "single.png", kNearest, 150);
            ASSERT_TRUE(single);
            // Kept out of the job list: the single run takes the current document and the batch
            // run the list, so both can be set up once for both languages.
            batch->SetCurrentDocument(single, true);
            // Job 0 succeeds, job 1 fails on its folder, and job 2 is slow. The picture taken
            // during the run can thus show the failure in the log with the last job still in
            // progress.
            for (int i = 0; i < 3; ++i)
                batch->GetJobList().Append(PhotoJob(app, Photo(i == 2 ? "astronaut.png" : "chelsea.png"),
                                                    i == 1 ? Unwritable(folder.Root()) : folder.Root(),
                                                    "batch" + std::to_string(i) + ".png", i == 2 ? kSlow : kNearest,
                                                    i == 2 ? 600 : 150));
            auto* parent = new wxFrame(nullptr, wxID_ANY, wxS("parent"), wxPoint(0, 0), wxSize(1000, 800));
            gui::ShowAndWait(parent);
            // A single save when done; a batch while its last job runs (the log filled, a
            // failed job in it) and when done.
            for (gui::Language language : {gui::Language::English, gui::Language::German})
            {
                // Set before the dialogs are created, so that their texts are made in this
                // language, and taken back at the end of the pass.
                gui::LanguageScope scope(language);
                std::vector<wxString> shots;
                DialogScript run;
                // One script serves both runs below and tells them apart by the dialog's mode.
                run.script = [&](SaveDialog& d)
                {
                    gui::ShowAndWait(&d);
                    if (!d.IsSingleMode())
                    {
                        // The third job has started and moved the gauge, so the first two reports,
                        // including the failure, come before this picture.
                        gui::PumpUntil([&] { return d.GetJobsStarted() == 3 && d.GetCurrentGauge()->GetValue() > 0; },
                                       kRunLimitMs);
                        shots.push_back(gui::SaveScreenshotOfRect(d.GetScreenRect()));
                    }
                    WaitForEnd(d);
                    // Lets the final label, gauge and buttons be painted before the screen is
                    // read.
                    gui::FlushEvents();
                    shots.push_back(gui::SaveScreenshotOfRect(d.GetScreenRect()));
                    Press(d.GetAbortButton());
                };
                EXPECT_TRUE(RunSaveDialog(parent, batch, false));
                // False because of the job with the unwritable folder; the run still goes on to
                // its last job.
                EXPECT_FALSE(RunBatchSaveDialog(parent, batch));
                // One picture from the single save and two from the batch, counted per language
                // since the list is made anew in the loop.
                EXPECT_EQ(shots.size(), 3u);
                for (const wxString& shot : shots)
                    EXPECT_FALSE(shot.empty());
            }
            parent->Destroy();
        }));
}
