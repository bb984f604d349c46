// Hosted runs that fail: the filter process killed or stalled at the first write, writes
// cancelled over and over, an earlier job failing, the user aborting. Each failed run leaves the
// document as it was and the next run in the same process succeeds. The save dialog of a failed
// run stays open for the user, and the abort is a question: keys come from xdotool, on this
// binary's own display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/tests/hostedrun.h"
#include "testsupport/tempfolder.h"

extern char** environ;

namespace
{
using namespace hostedrun;

void Pause(int ms)
{
    usleep(useconds_t(ms) * 1000);
}

// The visible top-level windows of a process, as xdotool finds them.
std::vector<std::string> Windows(pid_t pid)
{
    std::vector<std::string> ids;
    const std::string command = "xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null";
    if (FILE* p = popen(command.c_str(), "r"))
    {
        char line[64];
        while (std::fgets(line, sizeof line, p))
        {
            std::string id(line);
            while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
                id.pop_back();
            if (!id.empty()) ids.push_back(id);
        }
        pclose(p);
    }
    return ids;
}

// Focuses the window and presses the key there (without a window manager the focus is ours to
// give).
void Press(const std::string& window, const std::string& key)
{
    const std::string command = "xdotool windowfocus --sync " + window + " key " + key + " >/dev/null 2>&1";
    (void)!std::system(command.c_str());
}

// The test host in the background, with its log lines of plays appended to live.txt.
class RunningHost
{
public:
    RunningHost(const fs::path& folder, const std::string& params, const std::vector<std::string>& extra)
        : folder(folder)
    {
        WriteText(folder / "params.txt", params);
        std::vector<std::string> args = {OV9_HOST,      "--manifest", (folder / "doc.ini").string(),
                                         "--out",       (folder / "out").string(),
                                         "--plugins",   OV_PLUGINS_DIR,
                                         "--plugin",    "Ornaxo Vell 9",
                                         "--params",    (folder / "params.txt").string(),
                                         "--play",      "2",
                                         "--repeat",    "2",
                                         "--out-each",  "--live-log",
                                         (folder / "live.txt").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (folder / "host.log").string();
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid, OV9_HOST, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningHost()
    {
        if (pid > 0 && !ended)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    RunningHost(const RunningHost&) = delete;
    RunningHost& operator=(const RunningHost&) = delete;

    pid_t Pid() const { return pid; }
    std::string Live() const { return ReadText(folder / "live.txt"); }
    bool Logged(const std::string& text) const { return Live().find(text) != std::string::npos; }
    // Waits for the program's end; its exit status, or -1 when it had to be killed.
    int Wait(int seconds)
    {
        for (int i = 0; i < seconds * 10 && pid > 0; ++i)
        {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                ended = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            Pause(100);
        }
        return -1;
    }

private:
    fs::path folder;
    pid_t pid = -1;
    bool ended = false;
};

// Plays the user until the first call has answered; false when it does not within the time.
// A failed run shows its message, then leaves the save dialog open: Escape closes them, but only
// once the run has ended (its document got its final size), since before that Escape asks
// whether to abort. To abort, Escape on the save dialog asks and the question's own key answers
// Yes; a question that did not take the key is asked and answered again, and Escape then
// closes the aborted run's dialog.
bool PlayTheFirstCallToItsEnd(RunningHost& host, int seconds, bool abort)
{
    std::string dialog;
    for (int i = 0; i < seconds * 4; ++i, Pause(250))
    {
        if (host.Logged("\nresult ")) return true;
        const std::vector<std::string> windows = Windows(host.Pid());
        if (!abort)
        {
            if (host.Logged("play ImgS"))
                for (const std::string& w : windows)
                    Press(w, "Escape");
            continue;
        }
        if (dialog.empty())
        {
            if (windows.empty()) continue;
            dialog = windows[0];
            // A window just mapped may not take keys yet.
            Pause(500);
        }
        bool asked = false;
        for (const std::string& w : windows)
            if (w != dialog)
            {
                asked = true;
                Pause(300);
                Press(w, "alt+y");
            }
        if (!asked) Press(dialog, "Escape");
    }
    return false;
}

// The results the entry gave, in call order.
std::vector<int> Results(const std::string& log)
{
    std::vector<int> results;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("result ", 0) == 0) results.push_back(std::atoi(line.c_str() + 7));
    return results;
}

struct FailureCase
{
    const char* name;
    std::vector<std::string> switches;
    bool abort;
    // A log line part the failed call shows this many times (the fault where it was asked for).
    std::string mark;
    int marks;
};

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class HostedFailure : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(HostedFailure, LeavesTheDocumentAsItWasAndTheNextRunSucceeds)
{
    const FailureCase& c = GetParam();
    if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs a display and xdotool";
    testsupport::TempFolder temp("hostedfailure");
    const fs::path folder = temp.Root();
    // Two jobs: the background, then a layer; a failure in the first leaves the last to succeed.
    PixelFile background{12, 9, 3, 255, "RGB", {}}, layer{6, 4, 4, 255, "RGB_ALPHA", {}};
    for (int i = 0; i < 12 * 9 * 3; ++i)
        background.samples.push_back(float((i * 37) % 256));
    for (int i = 0; i < 6 * 4 * 4; ++i)
        layer.samples.push_back(i % 4 == 3 ? 255.0f : float((i * 53) % 256));
    std::string error;
    ASSERT_TRUE(WritePixelFile((folder / "background.pam").string(), background, error)) << error;
    ASSERT_TRUE(WritePixelFile((folder / "layer.pam").string(), layer, error)) << error;
    WriteText(folder / "doc.ini", "[document]\nmode = 3\nwidth = 12\nheight = 9\nresolution = 150\n"
                                  "\n[background]\nfile = background.pam\n"
                                  "\n[layer 1]\nname = Layer\nfile = layer.pam\nx = 3\ny = 2\n");
    const std::string params = PercentLanczos(200);
    ASSERT_EQ(RunHost(folder, params, "untouched", OV_PLUGINS_DIR, "--no-call"), 0) << ReadText(folder / "host.log");

    RunningHost host(folder, params, c.switches);
    ASSERT_GT(host.Pid(), 0);
    EXPECT_TRUE(PlayTheFirstCallToItsEnd(host, 90, c.abort)) << host.Live();
    // The second call, on a fresh copy, runs by itself.
    const int status = host.Wait(120);
    ASSERT_EQ(status, 1) << ReadText(folder / "host.log") << host.Live();

    const std::string log = ReadText(folder / "out" / "log.txt");
    const std::vector<int> results = Results(log);
    ASSERT_EQ(results.size(), 2u);
    if (!c.mark.empty())
    {
        EXPECT_EQ(Count(log.substr(0, log.find("\nresult ")), c.mark), size_t(c.marks)) << log;
    }
    EXPECT_NE(results[0], 0);
    EXPECT_EQ(results[1], 0);
    const fs::path failed = folder / "out" / "call-1", next = folder / "out" / "call-2";
    for (const std::string& name : DocumentFiles(folder / "untouched"))
        EXPECT_TRUE(ReadText(failed / name) == ReadText(folder / "untouched" / name)) << name;
    EXPECT_EQ(ReadText(failed / "history.txt"), "");
    EXPECT_EQ(ReadText(failed / "params.txt"), params);
    EXPECT_EQ(ReadText(next / "history.txt"), "Ornaxo Vell 9\n");
    HostDocument enlarged;
    ASSERT_TRUE(enlarged.Load((next / "manifest.ini").string(), error)) << error;
    EXPECT_EQ(enlarged.width, 24);
    EXPECT_EQ(enlarged.height, 18);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, HostedFailure,
    ::testing::Values(
        // 'FltX': the host's answer for a filter process that died or missed its deadline.
        FailureCase{"FilterKilledAtTheFirstWrite", {"--fault", "Pwim", "kill"}, false, "Pwim -> 1181512792", 1},
        FailureCase{"FilterStalledPastItsDeadlineAtTheFirstWrite",
                    {"--fault", "Pwim", "stall", "--filter-timeout", "2"},
                    false,
                    "Pwim -> 1181512792",
                    1},
        FailureCase{"WriteCancelledTwelveTimes", {"--answer", "Pwim", "-128", "12"}, false, "Pwim answered -128", 12},
        // 'Parm' for the background's write; the layer's write after it goes through.
        FailureCase{"EarlierJobFailsLastSucceeds",
                    {"--answer", "Pwim", "1348563565", "1"},
                    false,
                    "vantry Pwim -> 0",
                    1}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The run stops where it is, without giving the document its final size: whether the abort meets
// a running band or a job whose rows are still on their way from the host through the GUI thread.
INSTANTIATE_TEST_SUITE_P(
    Abort, HostedFailure,
    ::testing::Values(FailureCase{"AbortAnsweredYes", {"--slow-plays", "800"}, true, "play ImgS", 0}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });
} // namespace
