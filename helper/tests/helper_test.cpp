// The helper in application bundles made by the tests, with a fake standalone program that
// writes down each launch. This process adopts the orphans the helper leaves behind, so after the
// helper has quit, reaping every child tells exactly how many instances it started.
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "helper/helperlaunch.h"
#include "helper/tests/runprogram.h"
#include "testsupport/tempfolder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace
{

struct Launch
{
    pid_t pid = 0;
    std::string session;
    std::vector<std::string> argv;
};

class HelperTree
{
public:
    HelperTree() : folder("ovhelper")
    {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        fs::create_directories(App() / "Contents/MacOS");
        fs::create_directories(HelperPath().parent_path());
        fs::copy_file(OV_HELPER, HelperPath());
        fs::copy_file(OV_FAKE_STANDALONE, Standalone());
        fs::create_directories(Records());
        fs::create_directories(Work());
        setenv("OV_FAKE_RECORDS", Records().c_str(), 1);
    }
    ~HelperTree()
    {
        fs::remove(Records() / "hold");
        ReapAll();
    }

    fs::path App() const { return folder.Root() / "Ornaxo Vell 9.app"; }
    fs::path HelperPath() const { return App() / "Contents/Helpers/helper.app/Contents/MacOS/helper"; }
    fs::path Standalone() const { return App() / "Contents/MacOS/ornaxo-vell"; }
    fs::path Records() const { return folder.Root() / "records"; }
    // The helper's working folder; its name has a blank, which a shell would split.
    fs::path Work() const { return folder.Root() / "my work"; }

    // Runs the helper in Work() and waits for it (not for what it starts); its exit status.
    int RunHelper(const std::vector<std::string>& args)
    {
        return helpertest::RunProgramIn(HelperPath(), Work(), args);
    }

    // Waits for every process the helper left behind; the fake quits unless held.
    static void ReapAll()
    {
        int status = 0;
        while (waitpid(-1, &status, 0) > 0)
        {
        }
    }

    std::map<pid_t, Launch> Launches() const
    {
        std::map<pid_t, Launch> launches;
        for (const auto& entry : fs::directory_iterator(Records()))
        {
            if (entry.path().extension() != ".txt") continue;
            std::ifstream in(entry.path());
            Launch l;
            std::string line;
            std::getline(in, line);
            l.pid = pid_t(std::stol(line));
            std::getline(in, l.session);
            while (std::getline(in, line))
                l.argv.push_back(line);
            launches[l.pid] = l;
        }
        return launches;
    }

    // Waits (bounded, for a slow machine) until `count` launches have been written down.
    std::map<pid_t, Launch> WaitForLaunches(size_t count) const
    {
        for (int i = 0; i < 3000; ++i)
        {
            auto launches = Launches();
            if (launches.size() >= count) return launches;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Launches();
    }

private:
    testsupport::TempFolder folder;
};

struct OpenCase
{
    const char* name;
    std::vector<std::string> paths;
    // The paths the instance must get; a leading "~/" stands for the helper's working folder.
    std::vector<std::string> expected;
};

class HelperOpens : public ::testing::TestWithParam<OpenCase>
{
};

TEST_P(HelperOpens, OneNewInstanceInItsOwnSessionGetsLrAndTheAbsolutePathsInOrder)
{
    HelperTree tree;
    ASSERT_EQ(tree.RunHelper(GetParam().paths), 0);
    HelperTree::ReapAll();
    const auto launches = tree.Launches();
    ASSERT_EQ(launches.size(), 1u);
    const Launch& l = launches.begin()->second;
    std::vector<std::string> expected{tree.Standalone().string(), "--lr"};
    for (const std::string& e : GetParam().expected)
        expected.push_back(e.rfind("~/", 0) == 0 ? tree.Work().string() + e.substr(1) : e);
    EXPECT_EQ(l.argv, expected);
    EXPECT_EQ(l.session, "own session");
    // Nothing ran the names as commands.
    EXPECT_FALSE(fs::exists(tree.Work() / "pwned"));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HelperOpens,
    ::testing::Values(OpenCase{"two_files", {"a.png", "b.png"}, {"~/a.png", "~/b.png"}},
                      OpenCase{"absolute_relative_and_through_a_link",
                               {"/pictures/x.png", "sub/../c.png", "link/d.png", "./e.png"},
                               {"/pictures/x.png", "~/sub/../c.png", "~/link/d.png", "~/./e.png"}},
                      OpenCase{"names_like_options", {"-ow", "--lr", "-"}, {"~/-ow", "~/--lr", "~/-"}},
                      OpenCase{
                          "names_a_shell_would_read",
                          {"my photo.png", "$(touch pwned).png", "a;touch pwned'\".png", "*.png"},
                          {"~/my photo.png", "~/$(touch pwned).png", "~/a;touch pwned'\".png", "~/*.png"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Helper, WithoutFilesItQuitsAndLaunchesNothing)
{
    HelperTree tree;
    EXPECT_EQ(tree.RunHelper({}), 0);
    HelperTree::ReapAll();
    EXPECT_TRUE(tree.Launches().empty());
}

TEST(Helper, AMissingApplicationIsSilent)
{
    HelperTree tree;
    fs::remove(tree.Standalone());
    EXPECT_EQ(tree.RunHelper({"a.png"}), 0);
    HelperTree::ReapAll();
    EXPECT_TRUE(tree.Launches().empty());
}

TEST(Helper, StartsASecondInstanceWhileTheFirstRuns)
{
    HelperTree tree;
    std::ofstream(tree.Records() / "hold") << "";
    // The helper quits while its instance is held: it does not wait for it.
    ASSERT_EQ(tree.RunHelper({"a.png"}), 0);
    auto launches = tree.WaitForLaunches(1);
    ASSERT_EQ(launches.size(), 1u);
    const pid_t first = launches.begin()->first;

    ASSERT_EQ(tree.RunHelper({"b.png"}), 0);
    launches = tree.WaitForLaunches(2);
    ASSERT_EQ(launches.size(), 2u);
    int status = 0;
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first instance should still run";
    for (const auto& [pid, l] : launches)
    {
        ASSERT_EQ(l.argv.size(), 3u);
        EXPECT_EQ(l.argv[2], (tree.Work() / (pid == first ? "a.png" : "b.png")).string());
    }
    fs::remove(tree.Records() / "hold");
    HelperTree::ReapAll();
}

TEST(Helper, FindsTheEnclosingApplicationFromItsOwnPath)
{
    const struct
    {
        const char* helper;
        const char* app;
    } cases[] = {
        {"/opt/Ornaxo Vell 9.app/Contents/Helpers/helper.app/Contents/MacOS/helper",
         "/opt/Ornaxo Vell 9.app/Contents/MacOS/ornaxo-vell"},
        {"/X.app/Contents/Helpers/helper.app/Contents/MacOS/helper", "/X.app/Contents/MacOS/ornaxo-vell"},
        {"/Contents/Helpers/helper.app/Contents/MacOS/helper", "/Contents/MacOS/ornaxo-vell"},
        {"/Helpers/helper.app/Contents/MacOS/helper", ""},
        {"helper", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(helper::EnclosingAppExecutable(c.helper), c.app) << c.helper;
}

} // namespace
