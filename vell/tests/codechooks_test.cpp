/*
 * Drives the codec error hook and the retry question from the GUI thread and from workers, inside
 * an app started by RunInApp. Most worker checks start a Worker, pump GUI events until its atomic
 * flag is set, and then read the result and the recorded log lines or message boxes. The pumping
 * is needed because a question raised on a worker is answered on the GUI thread. The last test
 * handles no events while its worker runs and stops it instead.
 */
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "formats/formatbase.h"
#include "libs/wxapp/tests/testapp.h"
#include "testsupport/gui/guitest.h"
#include "vell/codechooks.h"
#include "vell/tests/velltestapp.h"
#include "zel/zelfile.h"
#include "zel/zelthread.h"

namespace
{
namespace gui = testsupport::gui;

// Runs a function on a worker of the system's own kind.
class Worker : public ZelThread
{
public:
    explicit Worker(std::function<void()> work) : ZelThread("velltestworker"), function(std::move(work)) {}
    // Stopping here, in the derived destructor, comes before function and done are destroyed; in
    // the base destructor they would already be gone while Run might still use them.
    ~Worker() override { Stop(true); }
    void Run() override
    {
        function();
        // Set last, so a test that sees done also sees everything the function wrote.
        done = true;
    }
    std::atomic<bool> done{false};

private:
    std::function<void()> function;
};

// A file on a full disk: every write is cut short at nothing written.
class FullDiskFile : public ZelFile
{
public:
    uint32_t Read(void*, uint32_t) override { return 0; }
    uint32_t Write(const void*, uint32_t) override
    {
        // Counts attempts, which tells one refused write from a repeated one.
        ++writes;
        return 0;
    }
    int64_t Tell() override { return 0; }
    int64_t Seek(int64_t, int) override { return 0; }
    void DoClose() override {}
    uint8_t* DoMap(int) override { return nullptr; }
    void DoUnmap() override {}
    wxString Name() override { return wxS("full"); }
    int writes = 0;
};
} // namespace

TEST(CodecHooks, ErrorsReachTheLogUnlessTheyAreTiffAllocationNotes)
{
    struct Case
    {
        const char* text;
        bool shown;
    };
    // An allocation failure alone (row two) or a directory phrase alone (row four) does not
    // silence a message. The hidden rows have both parts, and row three shows that letter case
    // does not matter.
    const Case cases[] = {
        {"Failed to allocate memory for ReadDirEntryArray", false},
        {"Failed to allocate 4096 bytes", true},
        {"FAILED TO ALLOCATE space to fetch tag value", false},
        {"Cannot read: ReadDirEntryArray failed", true},
    };
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp&)
        {
            for (const Case& c : cases)
            {
                LogRecorder log;
                ImageCodecLogError(c.text);
                wxLog::FlushActive();
                ASSERT_EQ(log.records.size(), c.shown ? 1u : 0u) << c.text;
                if (!c.shown) continue;
                EXPECT_EQ(log.records[0].text, wxString::FromUTF8(c.text));
                EXPECT_EQ(log.records[0].level, wxLOG_Error);
                EXPECT_EQ(log.records[0].function, "ImageCodecLogError");
            }
            // A codec on a worker (a threaded save) is heard as well.
            LogRecorder log;
            Worker worker([] { ImageCodecLogError("Write failed on worker \xc3\xa4"); });
            worker.Start();
            ASSERT_TRUE(gui::PumpUntil([&] { return worker.done.load(); }));
            // wxLog holds what other threads log until the main thread handles it, so the end of
            // the worker does not mean that the record has arrived.
            gui::PumpUntil([&] { return !log.records.empty(); });
            ASSERT_EQ(log.records.size(), 1u);
            EXPECT_EQ(log.records[0].text, wxString::FromUTF8("Write failed on worker \xc3\xa4"));
        }));
}

TEST(CodecHooks, RetryQuestionFromAWorkerIsAskedOnTheGuiThread)
{
    struct Case
    {
        int response;
        bool retried;
    };
    const Case cases[] = {{GTK_RESPONSE_NO, false}, {GTK_RESPONSE_YES, true}};
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp&)
        {
            for (const Case& c : cases)
            {
                MessageBoxAnswerer answer(c.response, c.response == GTK_RESPONSE_NO);
                // Neither answer gives -1, so a worker that stored nothing fails the check.
                std::atomic<int> result{-1};
                Worker worker([&] { result = AskRetryWrite("File write error (disk full?)") ? 1 : 0; });
                worker.Start();
                ASSERT_TRUE(gui::PumpUntil([&] { return worker.done.load(); }, 20000));
                EXPECT_EQ(result.load(), c.retried ? 1 : 0);
                ASSERT_EQ(answer.seen.size(), 1u);
                EXPECT_EQ(answer.seen[0].message, "File write error (disk full?)\nRetry?");
                EXPECT_EQ(answer.seen[0].caption, "Ornaxo Vell 9");
                EXPECT_TRUE(answer.seen[0].style & wxICON_ERROR);
                EXPECT_TRUE(answer.seen[0].style & wxYES_NO);
            }

            // No ends a codec's write at once: one short write, one question.
            MessageBoxAnswerer no(GTK_RESPONSE_NO);
            FormatBase writer;
            auto* full = new FullDiskFile;
            writer.file = full;
            std::atomic<int> written{-1};
            Worker worker([&] { written = writer.WriteAll("abcdef", 6) ? 1 : 0; });
            worker.Start();
            ASSERT_TRUE(gui::PumpUntil([&] { return worker.done.load(); }, 20000));
            EXPECT_EQ(written.load(), 0);
            EXPECT_EQ(full->writes, 1);
            EXPECT_EQ(no.seen.size(), 1u);
            // The writer is destroyed later, at the end of the scope, and must not be left with a
            // dangling file.
            writer.file = nullptr;
            delete full;
        }));
}

TEST(CodecHooks, StoppedWorkerGetsNoWithoutAQuestion)
{
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp&)
        {
            // The question cannot come up while the GUI thread waits here; the worker is told
            // to stop meanwhile.
            std::atomic<int> result{-1};
            // A yes is ready, so a 0 in result can only come from the stop.
            MessageBoxAnswerer answer(GTK_RESPONSE_YES);
            {
                Worker worker([&] { result = AskRetryWrite("File write error (disk full?)") ? 1 : 0; });
                worker.Start();
                ZelThread::Sleep(50);
                worker.Stop(true);
            }
            EXPECT_EQ(result.load(), 0);
            // A question still queued would come up here, after the stop.
            gui::FlushEvents();
            EXPECT_TRUE(answer.seen.empty());
        }));
}
