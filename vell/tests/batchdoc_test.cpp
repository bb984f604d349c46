/*
 * Checks the text a batch is saved as, how that text replaces a file on disk, and which jobs die
 * with the batch. Most tests pass a lambda to RunInApp and work on the batch of the application it
 * hands them; the write under a size limit runs in a forked child instead. An ASSERT inside such a
 * lambda leaves the lambda, not the test around it. Files go to a temporary folder per test, and
 * ownership is read from a shared count of live jobs.
 */
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/fileconf.h>
#include <wx/sstream.h>

#include "common/jobs/cmdlinesetup.h"
#include "common/jobs/resamplejobmain.h"
#include "testsupport/tempfolder.h"
#include "vell/batchdoc.h"
#include "vell/oxdocmanager.h"
#include "vell/tests/velltestapp.h"

namespace
{
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    // Binary mode keeps the comparison byte for byte. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names of the folder's entries that a batch write may leave behind.
std::vector<std::string> TemporaryFiles(const fs::path& folder)
{
    std::vector<std::string> found;
    // The prefix must stand at position 0, so the target "jobs.oxb" is not taken for a leftover.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("oxb", 0) == 0) found.push_back(entry.path().filename().string());
    return found;
}

// Counts the jobs of this kind that are still alive.
int liveCountedJobs = 0;
// The count changes in the constructor and destructor, so a delete through a base pointer shows up
// in it too.
class CountedJob : public ResampleJobMain
{
public:
    CountedJob() { ++liveCountedJobs; }
    ~CountedJob() override { --liveCountedJobs; }
};
} // namespace

TEST(BatchFile, GoldenTextAndCommandLinesReadBack)
{
    testsupport::TempFolder folder("vellbatch");
    const fs::path root = folder.Root() / "root";
    fs::create_directories(root / "sub");
    const std::string first = (root / "sub" / "a.png").string();
    // Quotes, a backslash and spaces in one name put both levels of escaping to work: the command
    // line's and the config file's.
    const std::string odd = (folder.Root() / "odd \"name\" \\ x.png").string();
    ASSERT_TRUE(WriteTestImage(first, 8, 6));
    ASSERT_TRUE(WriteTestImage(odd, 5, 4));
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            BatchDoc* batch = app.GetBatch();
            FilterDoc* a = MakeFileJob(app, first);
            FilterDoc* b = MakeFileJob(app, odd);
            ASSERT_TRUE(a && b);
            // Only the first job gets a root folder: its input is written relative to it, as
            // "sub/a.png", while the second keeps its full path.
            a->SetRootFolder(wxFileName::DirName(wxString::FromUTF8(root.string())));
            a->SetMethodByIndex(4);
            a->SetWidthValue(Units::kPixels, 200);
            b->SetMethodByIndex(5);
            b->SetHeightValue(Units::kPixels, 90);
            // The order of appending decides the numbering: the first job becomes Item0, the
            // second Item1.
            batch->GetJobList().Append(a);
            batch->GetJobList().Append(b);
            batch->SetOutputFolder(wxS("/out dir"));
            batch->SetCreateSubfolders(true);
            batch->SetOutputFormat(wxS("jpg"));
            batch->SetIfNotResizing(kNotResizingCopyOriginal);
            batch->SetWhenFileExists(kFileExistsUniqueName);
            const std::string r = root.string();
            const std::string t = folder.Root().string();
            // The escapes add up. A quote in the name is \" on the command line and \\" in the
            // file, where the backslash is doubled again; the name's single backslash becomes two,
            // then four.
            const std::string expected =
                "Version=1.1\n"
                "PathFormat=unix\n"
                "[Items]\n"
                "[Items/Item0]\n"
                "Cmd=--rootdir=\"" + r + "\" -i \"sub/a.png\" -w 200pixels -m lanczos -s \"-in 1 -ra 2.5\"\n"
                "[Items/Item1]\n"
                "Cmd=-i \"" + t + "/odd \\\\\"name\\\\\" \\\\\\\\ x.png\" -h 90pixels -m bicubic -s \"-in 1 -ra 2.5\"\n"
                "[Settings]\n"
                "Output\\ Folder=/out dir\n"
                "Create\\ Subfolders=1\n"
                "Output\\ Format=jpg\n"
                "No\\ Resize\\ Action=Copy original\n"
                "File\\ Exists\\ Action=Unique Name\n";
            const wxString text = batch->BuildBatchFileText();
            EXPECT_EQ(std::string(text.utf8_str()), expected);

            // Each stored command line sets up a job that writes the same line again.
            wxStringInputStream in(text);
            wxFileConfig config(in);
            // With expansion on, Read would replace something like $NAME in a stored path with an
            // environment value.
            config.SetExpandEnvVars(false);
            for (int n = 0; n < 2; ++n)
            {
                wxString cmd;
                ASSERT_TRUE(config.Read(wxString::Format("/Items/Item%d/Cmd", n), &cmd));
                // Reading undoes the file's level of escaping, so the value must equal the job's
                // own command line.
                EXPECT_EQ(cmd.utf8_string(), GetDocCommandLine(batch->GetJobList().Get(n)).utf8_string());
                // This job is not appended to the batch's list, so the loop closes it itself.
                FilterDoc* again = CreateJobDocument(&app, batch);
                EXPECT_EQ(ConfigureDocFromString(cmd, again, kPathNative), kConfigureOk) << cmd;
                EXPECT_EQ(GetDocCommandLine(again).utf8_string(), cmd.utf8_string());
                CloseJobDocument(again);
            }
        }));
}

TEST(BatchFile, EntriesFollowTheBatchSettings)
{
    struct Case
    {
        // The batch's values for one run, then a piece of text that must appear and one that must
        // not. No resize action is written for kNotResizingNone, and without jobs there is no
        // Items group.
        int32_t noResize;
        int32_t fileExists;
        bool subfolders;
        const char* present;
        const char* absent;
    };
    const Case cases[] = {
        {kNotResizingNone, kFileExistsSkip, false, "File\\ Exists\\ Action=Skip\n", "No\\ Resize"},
        {kNotResizingSaveAsFormat, kFileExistsOverwrite, true, "No\\ Resize\\ Action=Save as target format\n", "[Items"},
        {kNotResizingSkip, kFileExistsOverwrite, false, "No\\ Resize\\ Action=Skip\nFile\\ Exists\\ Action=Overwrite\n",
         "Cmd="},
    };
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            for (const Case& c : cases)
            {
                // The same batch serves all cases, so each one sets all three values again and
                // nothing carries over from the case before.
                BatchDoc* batch = app.GetBatch();
                batch->SetIfNotResizing(c.noResize);
                batch->SetWhenFileExists(c.fileExists);
                batch->SetCreateSubfolders(c.subfolders);
                const std::string text(batch->BuildBatchFileText().utf8_str());
                // With no jobs, output folder or format set, the settings group follows the two
                // header lines directly.
                EXPECT_EQ(text.rfind("Version=1.1\nPathFormat=unix\n[Settings]\n", 0), 0u) << text;
                EXPECT_NE(text.find(c.present), std::string::npos) << text;
                EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
                // The subfolder entry is written when off as well, as 0, rather than left out.
                EXPECT_NE(text.find(c.subfolders ? "Create\\ Subfolders=1\n" : "Create\\ Subfolders=0\n"),
                          std::string::npos);
            }
        }));
}

TEST(BatchFile, SavingReplacesTheOldFileWhole)
{
    testsupport::TempFolder folder("vellbatch");
    const fs::path target = folder.Root() / "jobs.oxb";
    { std::ofstream(target) << "old batch\n"; }
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            BatchDoc* batch = app.GetBatch();
            batch->SetOutputFormat(wxS("png"));
            EXPECT_TRUE(batch->DoSaveDocument(wxString::FromUTF8(target.string())));
            // Equality with the whole text also shows that nothing of the old content is left.
            EXPECT_EQ(ReadAll(target), std::string(batch->BuildBatchFileText().utf8_str()));
            EXPECT_TRUE(TemporaryFiles(folder.Root()).empty());
            // Replacing the file must leave its owner able to read it.
            EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_read, fs::perms::owner_read);

            // A target the rename cannot replace (a folder with something in it) stays as it
            // was; the reason comes before the failure.
            const fs::path blocked = folder.Root() / "blocked.oxb";
            // A rename cannot put a file in place of a folder that is not empty, so this save gets
            // as far as the last step and fails there.
            fs::create_directories(blocked / "inside");
            // Made after the successful save, so that the two records counted below belong to the
            // failed one.
            LogRecorder log;
            EXPECT_FALSE(batch->DoSaveDocument(wxString::FromUTF8(blocked.string())));
            // Passes on messages still waiting in the log before they are counted.
            wxLog::FlushActive();
            ASSERT_EQ(log.records.size(), 2u);
            EXPECT_TRUE(log.records[0].text.Contains("Unable to rename")) << log.records[0].text;
            EXPECT_EQ(log.records[1].text, "Saving batch failed.");
            EXPECT_TRUE(fs::is_directory(blocked / "inside"));
            EXPECT_TRUE(TemporaryFiles(folder.Root()).empty());
        }));
}

TEST(BatchFile, FailedWriteUnderAFileSizeLimitKeepsTheOldFile)
{
    testsupport::TempFolder folder("vellbatch");
    const fs::path target = folder.Root() / "jobs.oxb";
    const std::string old = "Version=1.1\nPathFormat=unix\n[Settings]\nOutput\\ Format=png\n";
    { std::ofstream(target) << old; }
    // More than the limit lets through: the write is cut short.
    const wxString text = wxString('x', 20000);
    // The size limit holds for a whole process, so a child takes it on and the test's own process
    // can go on writing.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // By default this signal ends the process; ignored, it lets the write return an error that
        // the code can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 4096 bytes: the 20000 characters do not fit, and the write
        // breaks off partway.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        wxString reason;
        const bool ok = WriteFileReplacing(wxString::FromUTF8(target.string()), text, &reason);
        // Exit code 0 means the write failed for the expected reason, 1 that it succeeded, 2 that
        // it failed otherwise. _exit skips the exit handlers and stream buffers inherited from the
        // parent.
        _exit(ok ? 1 : reason.Contains("Could not write file") ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code means something only after a normal exit; a child ended by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(target), old);
    EXPECT_TRUE(TemporaryFiles(folder.Root()).empty());
}

TEST(BatchDocument, CurrentDocumentStandsForTheBatch)
{
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            BatchDoc* batch = app.GetBatch();
            EXPECT_EQ(batch->GetTitle(), "Untitled");
            auto* selection = new DynList<FilterDoc>;
            // These two live on the stack, so the batch must not delete them; they stay in the
            // live count to the end.
            CountedJob selectedA, selectedB;
            selection->Append(&selectedA);
            selection->Append(&selectedB);
            batch->SetDocList(selection);
            EXPECT_EQ(batch->GetDocCount(), 2);
            EXPECT_EQ(batch->GetDocList(), selection);

            auto* current = new CountedJob;
            batch->SetCurrentDocument(current, true);
            // The current document takes precedence over the selection: the count drops from 2 to
            // 1.
            EXPECT_EQ(batch->GetDocCount(), 1);
            DynList<FilterDoc>* list = batch->GetDocList();
            ASSERT_EQ(list->Count(), 1u);
            EXPECT_EQ(list->Get(0), current);
            // Asking again must give the same list, not a new one for each call.
            EXPECT_EQ(batch->GetDocList(), list);
            EXPECT_EQ(batch->GetSingleDoc(), current);
            // Being current does not put a document on the job list.
            EXPECT_EQ(batch->GetJobCount(), 0);

            // Replacing with the delete flag frees the old one.
            auto* next = new CountedJob;
            batch->SetCurrentDocument(next, true);
            // The two on the stack and the new current document make 3; a kept old one would make
            // it 4.
            EXPECT_EQ(liveCountedJobs, 3);
            EXPECT_EQ(batch->GetDocList()->Get(0), next);

            // The batch's end takes its current document and its jobs with it.
            batch->GetJobList().Append(new CountedJob);
            // Takes the stack jobs out of the selection before the batch goes.
            selection->Clear();
            app.SetBatch(nullptr);
            // Four were alive before; the current document and the appended job went with the
            // batch, which leaves the two on the stack.
            EXPECT_EQ(liveCountedJobs, 2);
        }));
}
