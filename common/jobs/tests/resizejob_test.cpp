/*
 * Runs whole resize jobs on a small photo and checks what they leave on disk, what outcome they
 * report and how they react to failures, cancels and pauses. The fixture writes a fresh 40 x 30
 * source and resets the failing codec around each test; a job is then configured from a command
 * line, started inline or on its own thread, and judged by its outcome and the folder listing.
 * Further tests cover the remaining-time estimate and the filter registry, whose contents live as
 * long as some job runner does. Thread limits, injected failures and registered replacements are
 * process-wide, so tests put them back.
 */
#include <atomic>
#include <cstring>

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "common/filter.h"
#include "common/gfxlibinterface/gfxfilterregistry.h"
#include "common/resamplers/bicubic.h"
#include "common/jobs/cmdlinesetup.h"
#include "common/jobs/resamplejobmain.h"
#include "common/jobs/resizesavebase.h"
#include "common/jobs/tests/jobtestsupport.h"
#include "libs/gfxlib/downsampler.h"
#include "libs/gfxlib/filmgrain.h"
#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/neuralenlargestandin.h"
#include "libs/gfxlib/reducejpegartifacts.h"
#include "libs/gfxlib/tesselmax.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

using namespace jobtest;

namespace
{

// The least a runner needs: it declines caching and answers false to progress calls, with which
// the runs here go on to their end.
class TestJob : public ResizeSaveBase
{
public:
    explicit TestJob(bool threaded = false) : ResizeSaveBase(threaded) {}
    bool IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&) override
    {
        return false;
    }
    void OnReset() override {}
    bool OnProgress(float, float) override { return false; }
    void OnStopped() override {}
    void OnFinished() override { finished = true; }
    using ResizeBase::EstimateRemainingMs;
    // Atomic because the threaded tests poll it from their own thread while the job is still at
    // work.
    std::atomic<bool> finished{false};
};

// Collects error messages of a run.
class ErrorLog : public wxLog
{
public:
    // Makes this object the active log target and keeps the one it displaces, which the destructor
    // puts back. Instances must therefore end in the reverse order of their creation.
    ErrorLog() : previous(wxLog::SetActiveTarget(this)) {}
    ~ErrorLog() override { wxLog::SetActiveTarget(previous); }
    wxString text;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        // wxLog numbers its levels from the most severe upwards, so this keeps fatal and ordinary
        // errors and drops warnings and messages.
        if (level <= wxLOG_Error) text += msg + L"\n";
    }

private:
    // Declared after text on purpose or not, the order matters: members are initialised in
    // declaration order, so text exists before this one's initialiser makes the object the active
    // target.
    wxLog* previous;
};

class OutputProtocol : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The control record outlives the fixture, so it is reset before and after a test;
        // otherwise a failure row or a callback would carry over into the next one.
        FailingCodec() = FailingCodecControl();
        ASSERT_TRUE(WriteBmp(temp.Path(L"photo.bmp"), 40, 30));
    }
    void TearDown() override { FailingCodec() = FailingCodecControl(); }

    // Sets up and runs one job inline; true when it wrote its output.
    bool RunJob(ResampleJobMain& doc, const wxString& options, wxString* reason = nullptr)
    {
        // The protocol is the runner's, whatever the method: a classic kernel unless one is named.
        const wxString method = options.Contains(L"-m ") ? wxString() : wxString(L"-m lanczos ");
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. The
        // job is therefore started even after a failed set-up.
        EXPECT_EQ(Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" " + method + options), 0) << options;
        TestJob job;
        job.ResetProgress();
        job.Start(&doc, nullptr);
        // An unthreaded job runs inside Start, so it must be over by the time the call returns.
        EXPECT_TRUE(job.finished);
        if (reason) *reason = job.GetOutcomeReason();
        // This holds for jobs that write a resized file. A job that merely copies its source also
        // gives a true result, with the outcome copied, and so cannot be run through this helper.
        EXPECT_EQ(job.GetResult(), job.GetOutcome() == JobOutcome::written) << options;
        return job.GetResult();
    }

    TempFolder temp;
};

TEST_F(OutputProtocol, SuccessLeavesOnlyTheFinalFile)
{
    ResampleJobMain doc;
    ASSERT_TRUE(RunJob(doc, L"-w 200% -m lanczos -o out.bmp"));
    EXPECT_EQ(S(temp.Listing()), "out.bmp photo.bmp");
    ZelImage* out = LoadImage(temp.Path(L"out.bmp"));
    ASSERT_NE(out, nullptr);
    // 200% of the 40 x 30 source is 80 x 60.
    EXPECT_EQ(out->width, 80u);
    EXPECT_EQ(out->height, 60u);
    delete out;
}

TEST_F(OutputProtocol, InMemoryTargetGetsThePixelsOfTheFile)
{
    // The preview's path: the same job into an image in memory gives the file's pixels and
    // makes no file at all.
    // The last one large enough for the method's workers, which prepare the target's rows.
    FilterGeneralInterpolation::SetMaxThreads(4);
    for (const wchar_t* options :
         {L"-w 200% -m lanczos", L"-w 37 -h 23 -m bicubic", L"-w 61% -m nn", L"-w 1500% -m lanczos -s -nousm"})
    {
        ResampleJobMain fileDoc;
        // The output of the previous round is still there, hence -ow: without it the job would be
        // skipped from the second round on.
        ASSERT_TRUE(RunJob(fileDoc, wxString(options) + L" -o out.bmp -ow"));
        ZelImage* file = LoadImage(temp.Path(L"out.bmp"));
        ASSERT_NE(file, nullptr);

        ResampleJobMain doc;
        ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" " + options + L" -o memory.bmp"),
                  0);
        // Size and pixel format come from the file that was just written, so rows can be compared
        // byte for byte whatever rounding the options cause. The last round makes 600 x 450.
        ZelImage target(int(file->width), int(file->height), file->format);
        TestJob job;
        // The first rectangle covers the whole 40 x 30 source and the second the whole target,
        // which matches what the file job rendered.
        job.SetTargetImage(&target, FloatRect(0, 0, 40, 30),
                           IntRect(0, 0, int(file->width), int(file->height)));
        job.ResetProgress();
        job.Start(&doc, nullptr);
        EXPECT_EQ(job.GetOutcome(), JobOutcome::written) << S(options) << " " << S(job.GetOutcomeReason());
        EXPECT_FALSE(wxFileName::FileExists(temp.Path(L"memory.bmp"))) << S(options);
        // Counts the pixel bytes of a row and leaves out any padding, whose contents are not part
        // of the result.
        const size_t rowBytes = size_t(file->width) * size_t(file->format.GetBytesPerPixel());
        int differing = 0;
        for (uint32_t y = 0; y < file->height; ++y)
            differing += std::memcmp(target.Row(y), file->Row(y), rowBytes) != 0;
        EXPECT_EQ(differing, 0) << S(options);
        delete file;
    }
    // The limit is static and would otherwise stay at 4 for the tests that follow.
    FilterGeneralInterpolation::SetMaxThreads(0);
}

TEST_F(OutputProtocol, FailuresAndCancelsLeaveNothingBehind)
{
    const std::string existing = "an earlier result";
    const struct
    {
        // A row of -1 means that nothing fails or cancels there, as rows count from 0. Each case
        // sets one of failRow, failClose and cancelRow, and the expectations below are chosen by
        // which one it is.
        const char* what;
        int32_t failRow;
        bool failClose;
        int32_t cancelRow;
        bool overwriteExisting;
        // Enlarged enough (800 x 600) for the method's workers, which prepare the rows that
        // the job's thread hands to the encoder.
        bool threaded = false;
    } cases[] = {
        {"write fails at the first row", 0, false, -1, false},
        {"write fails at row 17", 17, false, -1, false},
        {"finishing the file fails", -1, true, -1, false},
        {"cancelled at row 5", -1, false, 5, false},
        {"write fails under -ow", 17, false, -1, true},
        {"finishing fails under -ow", -1, true, -1, true},
        {"cancelled under -ow", -1, false, 5, true},
        {"threaded: write fails at the first row", 0, false, -1, false, true},
        {"threaded: write fails at row 333", 333, false, -1, false, true},
        {"threaded: cancelled at row 250", -1, false, 250, false, true},
        {"threaded: finishing fails under -ow", -1, true, -1, true, true},
    };
    FilterGeneralInterpolation::SetMaxThreads(4);
    for (const auto& c : cases)
    {
        if (c.overwriteExisting)
        {
            // Written anew for each such case, since the round removes it again at its end.
            ASSERT_TRUE(WriteFileBytes(temp.Path(L"out.failk"), existing));
        }
        TestJob job;
        FailingCodec().failRow = c.failRow;
        FailingCodec().failClose = c.failClose;
        if (c.cancelRow >= 0)
            FailingCodec().onRow = [&job, &c](int32_t row)
            {
                if (row == c.cancelRow) job.Cancel();
            };
        // How many rows reached the encoder: none after a failed one, and all of them before
        // the failure at the end.
        int32_t rowsHanded = 0;
        // The cancelling callback is copied out first and then called from the counting one.
        // Assigning over it directly would lose the cancel.
        auto onRow = FailingCodec().onRow;
        FailingCodec().onRow = [&](int32_t row)
        {
            // Set before the inner callback and before the encoder's own check, so a refused row
            // is counted: a failure at row 17 gives 18.
            rowsHanded = row + 1;
            if (onRow) onRow(row);
        };
        ResampleJobMain doc;
        // The threaded cases reach 800 x 600 at 2000%, the others 80 x 60 at 200%. The row limits
        // checked below rest on these sizes.
        ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" -m tessel -w " +
                                     (c.threaded ? L"2000% -s -nousm" : L"200%") + L" -o out.failk" +
                                     (c.overwriteExisting ? L" -ow" : L"")),
                  0);
        // Takes the expected error messages away from the normal log target until the end of the
        // round.
        ErrorLog log;
        job.Start(&doc, nullptr);
        if (c.failRow >= 0)
        {
            EXPECT_EQ(rowsHanded, c.failRow + 1) << c.what;
        }
        if (c.failClose)
        {
            EXPECT_EQ(rowsHanded, c.threaded ? 600 : 60) << c.what;
        }
        // A cancel takes effect at the next abort test, within 64000 pixels.
        if (c.cancelRow >= 0)
        {
            // At a width of 800, 64000 pixels are 80 rows, so a cancel at row 250 may let through
            // at most 250 + 1 + 80 + 1 = 332 of the 600 rows.
            EXPECT_LE(rowsHanded, c.cancelRow + 1 + 64000 / (c.threaded ? 800 : 80) + 1) << c.what;
        }
        EXPECT_FALSE(job.GetResult()) << c.what;
        EXPECT_EQ(job.GetOutcome(), c.cancelRow >= 0 ? JobOutcome::cancelled : JobOutcome::failed) << c.what;
        // A cancel is not a write error, so the reason is checked for the failures alone.
        if (c.cancelRow < 0)
        {
            EXPECT_TRUE(job.GetOutcomeReason().Contains(L"Unable to write"))
                << c.what << S(job.GetOutcomeReason());
        }
        if (c.overwriteExisting)
        {
            // Under -ow the old file must survive unchanged, and no partly written file may stand
            // beside it.
            EXPECT_EQ(S(temp.Listing()), "out.failk photo.bmp") << c.what;
            EXPECT_TRUE(ReadFileBytes(temp.Path(L"out.failk")) == existing)
                << c.what << ": the earlier output changed";
            // The next case may expect a folder with nothing but the source.
            wxRemoveFile(temp.Path(L"out.failk"));
        }
        else
        {
            EXPECT_EQ(S(temp.Listing()), "photo.bmp") << c.what;
        }
        // The callbacks hold references to job, c and rowsHanded, which end with this round, so
        // they must not stay in the shared record.
        FailingCodec() = FailingCodecControl();
    }
    FilterGeneralInterpolation::SetMaxThreads(0);
}

TEST_F(OutputProtocol, OverwriteReplacesTheExistingFileOnSuccess)
{
    ASSERT_TRUE(WriteFileBytes(temp.Path(L"out.bmp"), "old"));
    ResampleJobMain doc;
    // Without a percent sign the width is in pixels.
    ASSERT_TRUE(RunJob(doc, L"-w 20 -o out.bmp -ow"));
    EXPECT_EQ(S(temp.Listing()), "out.bmp photo.bmp");
    ZelImage* out = LoadImage(temp.Path(L"out.bmp"));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->width, 20u);
    delete out;
}

TEST_F(OutputProtocol, FailedRenameFailsTheJobAndKeepsThePart)
{
    // Something takes the final name while the job writes: the finished ".part" cannot be
    // moved over a folder.
    FailingCodec().onClose = [this]()
    {
        // onClose runs before the encoder finishes the file, so the folder already holds the final
        // name when the rename is tried. Any file of that name has to go first, or the folder
        // could not be made.
        wxRemoveFile(temp.Path(L"out.failk"));
        wxFileName::Mkdir(temp.Path(L"out.failk/inside"), 0777, wxPATH_MKDIR_FULL);
    };
    ResampleJobMain doc;
    wxString reason;
    EXPECT_FALSE(RunJob(doc, L"-w 200% -o out.failk", &reason));
    EXPECT_TRUE(reason.Contains(L"Unable to rename")) << S(reason);
    // Unlike a file whose writing failed, this one is complete, so it is kept under its temporary
    // name.
    EXPECT_TRUE(wxFileName::FileExists(temp.Path(L"out.failk.part")));
    wxFileName::Rmdir(temp.Path(L"out.failk"), wxPATH_RMDIR_RECURSIVE);
}

TEST_F(OutputProtocol, UniqueNamesAndNoResizeActions)
{
    ASSERT_TRUE(WriteFileBytes(temp.Path(L"out.bmp"), "0"));
    ASSERT_TRUE(WriteFileBytes(temp.Path(L"out1.bmp"), "1"));
    {
        ResampleJobMain doc;
        ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" -m lanczos -w 20 -o out.bmp"), 0);
        // Set after Configure, so that it takes the place of the policy which the command line
        // left in the document.
        doc.SetWhenFileExists(kFileExistsUniqueName);
        TestJob job;
        job.Start(&doc, nullptr);
        EXPECT_TRUE(job.GetResult());
        // out.bmp and out1.bmp are both taken, so the search has to go past the first numbered
        // name. The document then reports the name that was really used.
        EXPECT_EQ(S(doc.GetOutputFileName().GetFullName()), "out2.bmp");
        EXPECT_EQ(S(temp.Listing()), "out.bmp out1.bmp out2.bmp photo.bmp");
    }
    {
        // The default policy skips an existing output without touching it.
        ResampleJobMain doc;
        ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" -m lanczos -w 20 -o out.bmp"), 0);
        TestJob job;
        job.Start(&doc, nullptr);
        EXPECT_FALSE(job.GetResult());
        EXPECT_EQ(job.GetOutcome(), JobOutcome::skipped);
        EXPECT_TRUE(job.GetOutcomeReason().Contains(L"exists already")) << S(job.GetOutcomeReason());
        // The one-byte content would show a file that was rewritten, which the outcome alone would
        // not.
        EXPECT_EQ(ReadFileBytes(temp.Path(L"out.bmp")), "0");
    }
    {
        // Same size, skip action: nothing is touched.
        ResampleJobMain doc;
        // With no -w the output keeps the size of the source, which is what brings the
        // not-resizing action into play.
        ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" -m lanczos -o same.bmp"), 0);
        doc.SetIfNotResizing(kNotResizingSkip);
        TestJob job;
        job.Start(&doc, nullptr);
        EXPECT_FALSE(job.GetResult());
        EXPECT_EQ(job.GetOutcome(), JobOutcome::skipped);
        EXPECT_FALSE(wxFileName::FileExists(temp.Path(L"same.bmp")));
    }
    {
        // Same size, copy action: the source is copied under its own name into the output folder.
        wxFileName::Mkdir(temp.Path(L"copies"), 0777);
        ResampleJobMain doc;
        ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" -m lanczos -d \"" + temp.Path(L"copies") +
                                     L"\" -o other.bmp"),
                  0);
        doc.SetIfNotResizing(kNotResizingCopyOriginal);
        TestJob job;
        job.Start(&doc, nullptr);
        EXPECT_TRUE(job.GetResult()) << S(job.GetOutcomeReason());
        EXPECT_EQ(job.GetOutcome(), JobOutcome::copied);
        EXPECT_STREQ(JobOutcomeName(job.GetOutcome()), "copied");
        // The name asked for was other.bmp, but the copy is a byte-for-byte duplicate under the
        // name of the source.
        EXPECT_TRUE(ReadFileBytes(temp.Path(L"copies/photo.bmp")) == ReadFileBytes(temp.Path(L"photo.bmp")));
        // The document's output path must follow the copy, so that a caller can find the file.
        EXPECT_EQ(S(wxFileName(doc.GetOutputFullPath()).GetFullName()), "photo.bmp");
    }
    {
        // A copy that cannot be made (the folder is gone) is a failure, and says so.
        ResampleJobMain doc;
        // This folder is never created, so the copy has nowhere to go. The reason is expected to
        // contain the folder's name.
        ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" -m lanczos -d \"" + temp.Path(L"gone") +
                                     L"\" -o other.bmp"),
                  0);
        doc.SetIfNotResizing(kNotResizingCopyOriginal);
        TestJob job;
        job.Start(&doc, nullptr);
        EXPECT_FALSE(job.GetResult());
        EXPECT_EQ(job.GetOutcome(), JobOutcome::failed);
        EXPECT_TRUE(job.GetOutcomeReason().Contains(L"gone")) << S(job.GetOutcomeReason());
    }
}

TEST_F(OutputProtocol, OutputOverTheSourceGoesThroughThePart)
{
    const std::string before = ReadFileBytes(temp.Path(L"photo.bmp"));
    FailingCodec().failRow = 3;
    {
        ResampleJobMain doc;
        // -f failk picks the failing encoder in spite of the .bmp name, so the output path is the
        // source itself and the write stops at row 3.
        ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" -m lanczos -w 20 -f failk -o photo.bmp -ow"),
                  0);
        TestJob job;
        job.Start(&doc, nullptr);
        EXPECT_FALSE(job.GetResult());
        // The source is also the file to be replaced, so a failure half way must not have touched
        // it.
        EXPECT_TRUE(ReadFileBytes(temp.Path(L"photo.bmp")) == before) << "the source changed";
        EXPECT_EQ(S(temp.Listing()), "photo.bmp");
    }
    FailingCodec() = FailingCodecControl();
    ResampleJobMain doc;
    // With the ordinary BMP encoder the same kind of job succeeds and replaces its own source, now
    // 20 pixels wide.
    ASSERT_TRUE(RunJob(doc, L"-w 20 -o photo.bmp -ow"));
    EXPECT_EQ(S(temp.Listing()), "photo.bmp");
    ZelImage* out = LoadImage(temp.Path(L"photo.bmp"));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->width, 20u);
    delete out;
}

TEST_F(OutputProtocol, OutOfMemoryFailsTheJobAndLeavesNothing)
{
    // 40 x 30 at 1200% is 480 x 360: enough rows for the resampler's worker threads.
    const struct
    {
        // Covers one thread and four, with the allocation failing at the very first row or later,
        // and with or without an earlier output to protect.
        int threads;
        int64_t failAtRow;
        bool overwriteExisting;
    } cases[] = {{1, 0, false}, {1, 100, true}, {4, 0, false}, {4, 200, false}, {4, 50, true}};
    const std::string existing = "an earlier result";
    for (const auto& c : cases)
    {
        if (c.overwriteExisting)
        {
            ASSERT_TRUE(WriteFileBytes(temp.Path(L"out.bmp"), existing));
        }
        FilterGeneralInterpolation::SetMaxThreads(c.threads);
        // A static switch, so it is armed just before the job and reaches the resampler without
        // passing through the document.
        FilterGeneralInterpolation::FailAllocationAtRow(c.failAtRow);
        ResampleJobMain doc;
        ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" -w 1200% -m lanczos -o out.bmp" +
                                     (c.overwriteExisting ? L" -ow" : L"")),
                  0);
        TestJob job(true);
        job.ResetProgress();
        job.Start(&doc, nullptr);
        // The job runs on its own thread and Start returns early, so doc and job must stay alive
        // until finished is set.
        while (!job.finished)
            ZelThread::Sleep(1);
        // -1 switches the failure off again. This comes before the checks so that it cannot reach
        // a later job.
        FilterGeneralInterpolation::FailAllocationAtRow(-1);
        FilterGeneralInterpolation::SetMaxThreads(0);
        const std::string what = std::to_string(c.threads) + " threads, row " + std::to_string(c.failAtRow);
        EXPECT_EQ(job.GetOutcome(), JobOutcome::failed) << what;
        EXPECT_EQ(S(job.GetOutcomeReason()), "Out of memory") << what;
        if (c.overwriteExisting)
        {
            EXPECT_EQ(S(temp.Listing()), "out.bmp photo.bmp") << what;
            EXPECT_TRUE(ReadFileBytes(temp.Path(L"out.bmp")) == existing) << what;
            wxRemoveFile(temp.Path(L"out.bmp"));
        }
        else
        {
            EXPECT_EQ(S(temp.Listing()), "photo.bmp") << what;
        }
    }
}

TEST_F(OutputProtocol, ThreadedCancelWhilePaused)
{
    // reached tells the test that the job has arrived at row 10, and proceed holds it there, so
    // the pause falls in the middle of a run and not before or after it.
    std::atomic<bool> reached{false}, proceed{false};
    FailingCodec().onRow = [&](int32_t row)
    {
        if (row != 10) return;
        reached = true;
        while (!proceed)
            ZelThread::Sleep(1);
    };
    ResampleJobMain doc;
    ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" -m lanczos -w 400% -o out.failk"), 0);
    TestJob job(true);
    job.ResetProgress();
    job.Start(&doc, nullptr);
    while (!reached)
        ZelThread::Sleep(1);
    job.Pause();
    EXPECT_TRUE(job.IsPaused());
    // The callback must be let go before Cancel, which is expected to return with the run
    // finished. That could not happen while row 10 is still held.
    proceed = true;
    job.Cancel();
    // Checked without polling: a cancel has to end a paused job too, and must not wait for a
    // Resume.
    EXPECT_TRUE(job.finished);
    EXPECT_FALSE(job.GetResult());
    EXPECT_EQ(S(temp.Listing()), "photo.bmp");
}

TEST_F(OutputProtocol, CancelAfterTheFileIsInPlaceKeepsTheResult)
{
    // An interrupt that arrives while the caller has not yet noticed the end of the run must
    // not report a written file as cancelled.
    ASSERT_TRUE(WriteFileBytes(temp.Path(L"out.bmp"), "an earlier result"));
    ResampleJobMain doc;
    ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" -m lanczos -w 200% -o out.bmp -ow"), 0);
    TestJob job(true);
    job.ResetProgress();
    job.Start(&doc, nullptr);
    // Waits for the end of the run, so the cancel below is certain to come after the output has
    // its final name.
    while (!job.finished)
        ZelThread::Sleep(1);
    job.Cancel();
    EXPECT_TRUE(job.GetResult());
    EXPECT_EQ(S(temp.Listing()), "out.bmp photo.bmp");
    ZelImage* out = LoadImage(temp.Path(L"out.bmp"));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->width, 80u);
    delete out;
}

TEST(RemainingTime, EstimateFromProgressSamples)
{
    TestJob job;
    // The calls form one sequence, because the job keeps earlier samples. The arguments are the
    // elapsed milliseconds and the share done, from 0 to 1.
    EXPECT_EQ(job.EstimateRemainingMs(0, 0.0), 0) << "the first call only starts the history";
    EXPECT_EQ(job.EstimateRemainingMs(15000, 0.25), 0) << "no average yet at an odd rate index";
    // Half the work took 30000 ms, which leaves about as much again; the expected figure lies 1000
    // ms above that.
    EXPECT_EQ(job.EstimateRemainingMs(30000, 0.5), 31000);
    EXPECT_EQ(job.EstimateRemainingMs(31000, 0.500001), 0) << "progress that barely moves";
    EXPECT_EQ(job.EstimateRemainingMs(31000, 0.6), 0) << "no time passed";
}

TEST(RemainingTime, PausedTimeDoesNotCount)
{
    TestJob job;
    job.ResetProgress();
    const int64_t before = job.GetElapsedMs();
    job.Pause();
    ZelThread::Sleep(300);
    // The pause lasts 300 ms, so a clock that kept running would exceed 150. The margin allows for
    // a slow machine.
    EXPECT_LT(job.GetElapsedMs() - before, 150);
    job.Resume();
    // Still below the 300 ms of the pause, which shows that Resume does not add the paused time
    // afterwards.
    EXPECT_LT(job.GetElapsedMs() - before, 250);
    EXPECT_EQ(job.GetRemainingMs(), 0) << "no method copy outside a run";
}

// A host with a description and no sources, enough to make a registered filter.
class DescribedHost : public GfxFilterHost
{
public:
    explicit DescribedHost(const char* description) : GfxFilterHost(description) {}
    ImageAccessor* GetSourceAccessor(int, int) override { return nullptr; }
};

TEST(FilterRegistry, CountedByTheLiveRunners)
{
    // The count is process-wide, so this also requires that jobs of earlier tests are gone.
    ASSERT_EQ(GetGfxFilterRegistryReferences(), 0);
    {
        // The runners are made with new so that they can be deleted one at a time: the list must
        // stay whole after the first delete and be emptied by the second.
        auto* first = new TestJob;
        auto* second = new TestJob;
        EXPECT_EQ(GetGfxFilterRegistryReferences(), 2);
        EXPECT_EQ(GetRegisteredGfxFilterCount(), 10);
        delete first;
        EXPECT_EQ(GetRegisteredGfxFilterCount(), 10);
        delete second;
        EXPECT_EQ(GetRegisteredGfxFilterCount(), 0);
    }
    TestJob third;
    ASSERT_EQ(GetRegisteredGfxFilterCount(), 10);
    // The order matters as much as the ids, because filters are created and described by their
    // index. Index 8, for instance, is 0xD023, the tile cache.
    const uint32_t ids[10] = {0xD008, 0xA011, 0xA007, 0xA001, 0xA002, 0xA003, 0xA004, 0xA00A, 0xD023, 0xA012};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(GetRegisteredGfxFilterInfo(i)->id, ids[i]) << i;
    // The tile cache is made by its real factory.
    GfxFilter* cache = CreateRegisteredGfxFilter(nullptr, 8, -1);
    EXPECT_NE(cache, nullptr);
    DestroyRegisteredGfxFilter(cache);
    // Find answers an index, so 0 or more means that the parameter is part of the parsed
    // description.
    EXPECT_GE(GetRegisteredGfxFilterInfo(8)->params.Find("CacheName"), 0);
    // Film grain and the JPEG artefact reduction are registered with their full
    // descriptions and real factories.
    EXPECT_STREQ(GetRegisteredGfxFilterDescription(5), FilmGrain::kDescription);
    EXPECT_STREQ(GetRegisteredGfxFilterDescription(7), ReduceJpegArtifacts::kDescription);
    EXPECT_STREQ(GetRegisteredGfxFilterInfo(5)->name.c_str(), "Film Grain");
    EXPECT_STREQ(GetRegisteredGfxFilterInfo(7)->name.c_str(), "Reduce Jpeg Artifacts");
    EXPECT_GE(GetRegisteredGfxFilterInfo(5)->params.Find("Film Grain"), 0);
    EXPECT_GE(GetRegisteredGfxFilterInfo(7)->params.Find("Amount"), 0);
    for (int index : {2, 4, 5, 7})
    {
        // The host carries the description registered at the same index, which is enough for these
        // factories even though it offers no source.
        DescribedHost host(GetRegisteredGfxFilterDescription(index));
        GfxFilter* f = CreateRegisteredGfxFilter(&host, index, -1);
        EXPECT_NE(f, nullptr) << index;
        DestroyRegisteredGfxFilter(f);
    }
    // Valid indexes run from 0 to 9, so 10 is the first one past the end. It must give null and an
    // empty description, not a read beyond the list.
    EXPECT_EQ(CreateRegisteredGfxFilter(nullptr, 10, 0), nullptr);
    EXPECT_STREQ(GetRegisteredGfxFilterDescription(10), "");
    // The Tessel Max graph, and the neural stand-in until the neural scalers replace it.
    EXPECT_STREQ(GetRegisteredGfxFilterDescription(4), TesselMax::kDescription);
    EXPECT_STREQ(GetRegisteredGfxFilterDescription(2), NeuralEnlargeStandIn::kDirectDescription);
}

GfxFilter* MadeByTheReplacement(GfxFilterHost*, int)
{
    return nullptr;
}

TEST(FilterRegistry, ApplicationFiltersAreReplacedInPlaceAndStaySo)
{
    // The spaces after \x02 are needed: a hex escape takes in all hex digits that follow, so the 0
    // of the id and the A of the name would become part of it.
    const char* replacement = "\x01id\x02 0xA007\x01name\x02 Adaptive Scaling\x01params\x02 int destX;";
    {
        TestJob job;
        RegisterGfxFilter(&MadeByTheReplacement, replacement);
        EXPECT_EQ(GetRegisteredGfxFilterCount(), 10);
        EXPECT_STREQ(GetRegisteredGfxFilterDescription(2), replacement);
        // The id inside the description decides the place: 0xA007 is already at index 2, so that
        // entry is exchanged and the count stays at 10.
        EXPECT_EQ(GetRegisteredGfxFilterInfo(2)->id, 0xA007u);
        // Any other id is added at the end.
        RegisterGfxFilter(&MadeByTheReplacement, "\x01id\x02 0xB001\x01name\x02 Extra");
        EXPECT_EQ(GetRegisteredGfxFilterCount(), 11);
        EXPECT_EQ(GetRegisteredGfxFilterInfo(10)->id, 0xB001u);
    }
    EXPECT_EQ(GetRegisteredGfxFilterCount(), 0);
    {
        // Built again by the next job runner, the list keeps the replacement where it was.
        TestJob job;
        // Ten and not eleven: the extra filter went with the old list, while the replacement of a
        // built-in one was remembered.
        EXPECT_EQ(GetRegisteredGfxFilterCount(), 10);
        EXPECT_STREQ(GetRegisteredGfxFilterDescription(2), replacement);
        EXPECT_STREQ(GetRegisteredGfxFilterDescription(3), DownSampler::kDescription);
    }
    // Registered while no runner is alive, it still waits for the next registration.
    RegisterGfxFilter(&NeuralEnlargeStandIn::Create, NeuralEnlargeStandIn::kDirectDescription);
    EXPECT_EQ(GetRegisteredGfxFilterCount(), 0);
    // With no runner alive the list is empty, so a new one is needed to build it and show the
    // entry registered above.
    TestJob job;
    EXPECT_STREQ(GetRegisteredGfxFilterDescription(2), NeuralEnlargeStandIn::kDirectDescription);
}

} // namespace
