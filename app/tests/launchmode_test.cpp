/*
 * Starts the built program as a child process without the two display variables and checks its
 * exit status, its texts and the files it leaves. A case makes a temporary folder, writes a small
 * PNG into it, launches the tool there and compares the results. The launcher keeps its two
 * capture files in that same folder and removes them before it returns, so a count of files after
 * a run sees just the source and what the tool wrote.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include "testsupport/tempfolder.h"

extern char** environ;

namespace
{
namespace fs = std::filesystem;

struct Outcome
{
    // Stays -1 when the program could not be started or was ended by a signal; an exit status lies
    // between 0 and 255, so it cannot be mistaken for one.
    int status = -1;
    std::string out, err;
};

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the program in the folder with no display at all.
Outcome RunWithoutDisplay(const fs::path& folder, const std::vector<std::string>& args)
{
    std::vector<std::string> env;
    // The "=" belongs to the comparison: without it a longer name that merely begins with DISPLAY
    // would be dropped too.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0) env.push_back(*e);
    std::vector<char*> envp;
    // Pointers are taken once env has stopped growing; a later push_back could move the strings
    // and leave them dangling.
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string tool = OV_TOOL_PATH;
    std::vector<std::string> copy = args;
    std::vector<char*> argv = {tool.data()};
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (folder / "launch-out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / "launch-err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Relative names in the arguments, such as in.png, resolve in the folder after this step.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    Outcome o;
    if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
    {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) o.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    o.out = Slurp(folder / "launch-out.txt");
    o.err = Slurp(folder / "launch-err.txt");
    fs::remove(folder / "launch-out.txt");
    fs::remove(folder / "launch-err.txt");
    return o;
}

bool WritePhoto(const fs::path& path)
{
    // wxImage reads and writes through registered handlers. The first test's own LoadFile of
    // out.png relies on this registration too.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image(8, 6);
    image.SetRGB(wxRect(0, 0, 8, 6), 200, 40, 90);
    return image.SaveFile(path.string(), wxBITMAP_TYPE_PNG);
}
} // namespace

TEST(LaunchMode, WithoutADisplayTheWindowSaysSoAndTheJobStillRuns)
{
    testsupport::TempFolder folder("ovlaunch");
    ASSERT_TRUE(WritePhoto(folder.Root() / "in.png"));
    // None of these holds a job option, so they all go to the window: after --lr even "-x.png"
    // counts as a path.
    const std::vector<std::vector<std::string>> windowLaunches = {
        {}, {"in.png"}, {"--lr", "in.png", "-x.png"}, {"--noversion", "in.png"}};
    for (const auto& args : windowLaunches)
    {
        const Outcome o = RunWithoutDisplay(folder.Root(), args);
        EXPECT_EQ(o.status, 1) << (args.empty() ? "(no arguments)" : args[0]);
        EXPECT_NE(o.err.find("needs a display"), std::string::npos) << o.err;
    }
    const Outcome job = RunWithoutDisplay(folder.Root(), {"-i", "in.png", "-w", "200%", "-m", "lanczos", "-o", "out.png"});
    EXPECT_EQ(job.status, 0) << job.err;
    wxImage out;
    ASSERT_TRUE(out.LoadFile((folder.Root() / "out.png").string(), wxBITMAP_TYPE_PNG));
    EXPECT_EQ(out.GetWidth(), 16);
    const Outcome usage = RunWithoutDisplay(folder.Root(), {"-?"});
    EXPECT_EQ(usage.status, 0);
    // rfind from position 0 can match at the very start alone, so nothing may be printed before
    // the logo.
    EXPECT_EQ(usage.err.rfind("Ornaxo Vell 9 9.0.2\nBuild date: ", 0), 0u) << usage.err;
}

TEST(LaunchMode, TheInternalFormatsAreRefusedAndNothingIsWritten)
{
    testsupport::TempFolder folder("ovlaunch");
    ASSERT_TRUE(WritePhoto(folder.Root() / "in.png"));
    for (const char* format : {"zelimage", "plugin", "printer"})
    {
        SCOPED_TRACE(format);
        const Outcome o = RunWithoutDisplay(folder.Root(), {"-i", "in.png", "-w", "50%", "-f", format, "-o", "out"});
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(std::string("No encoder writes the output format '") + format + "' (-f)."),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(o.out.find("Wrote"), std::string::npos) << o.out;
        // The printer also says why: the command line has none set up.
        EXPECT_EQ(o.err.find("No printer is set up for printing.") != std::string::npos,
                  std::string(format) == "printer")
            << o.err;
        // The captures are gone by now, so an output under any name in this folder would raise the
        // count above 1.
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(folder.Root()))
            if (entry.is_regular_file()) ++files;
        EXPECT_EQ(files, 1u) << "only the source";
    }
}
