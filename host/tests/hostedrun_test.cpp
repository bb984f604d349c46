// Hosted runs end to end: the test host program loads the shims, the main plug-in and vantry
// (in its filter process) and plays a recorded run on a document it writes back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>

#include "testsupport/tempfolder.h"
#include "tools/ov9-host/hostdocument.h"

namespace
{
namespace fs = std::filesystem;

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const fs::path& p, const std::string& text)
{
    std::ofstream(p) << text;
}

// Runs the host on the manifest with the recorded parameters, silently, writing into out; the
// program's status. extra goes on the command line as given.
int RunHost(const fs::path& folder, const std::string& params, const std::string& out = "out",
            const std::string& plugins = OV_PLUGINS_DIR, const std::string& extra = "")
{
    WriteText(folder / "params.txt", params);
    const std::string command = std::string("'") + OV9_HOST + "' --manifest '" + (folder / "doc.ini").string() +
                                "' --out '" + (folder / out).string() + "' --plugins '" + plugins +
                                "' --plugin 'Ornaxo Vell 9' --params '" + (folder / "params.txt").string() +
                                "' --play 2 " + extra + " > '" + (folder / "host.log").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostedRun, ARecordedRunEnlargesTheDocumentInOneHistoryStep)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "the hosted application needs a display";
    testsupport::TempFolder temp("hostedrun");
    const fs::path folder = temp.Root();
    WriteText(folder / "doc.ini", "[document]\nmode = 3\nwidth = 8\nheight = 6\nresolution = 300\nbackground = 120 40 200\n");
    ASSERT_EQ(RunHost(folder, "Oxdw UntF #Prc 150\nOxdh UntF #Prc 150\nOxrm TEXT Lanczos\n"), 0) << ReadText(folder / "host.log");

    HostDocument out;
    std::string error;
    ASSERT_TRUE(out.Load((folder / "out" / "manifest.ini").string(), error)) << error;
    EXPECT_EQ(out.width, 12);
    EXPECT_EQ(out.height, 9);
    EXPECT_EQ(ReadText(folder / "out" / "history.txt"), "Ornaxo Vell 9\n");
    // A plain background stays one colour through the enlargement: every band and row landed
    // where it belongs. (The colour itself may move by one level through the host's colour path.)
    const HostLayer& bg = out.backgroundLayer;
    ASSERT_EQ(bg.planes.size(), 3u);
    const float colour[3] = {120, 40, 200};
    for (size_t p = 0; p < 3; ++p)
    {
        ASSERT_EQ(bg.planes[p].size(), 12u * 9u);
        EXPECT_NEAR(bg.planes[p][0], colour[p], 1) << "plane " << p;
        for (float v : bg.planes[p]) ASSERT_EQ(v, bg.planes[p][0]) << "plane " << p;
    }
}
TEST(HostedRun, WithoutTheFilterPlugInTheDocumentIsLeftAsItWas)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "the hosted application needs a display";
    testsupport::TempFolder temp("hostedrun");
    const fs::path folder = temp.Root();
    // The shims and the main plug-in, without vantry.
    const fs::path plugins = folder / "plugins";
    fs::create_directories(plugins);
    for (const char* name : {"automation.plugin", "exporter.plugin", "Plug-ins"})
        fs::create_directory_symlink(fs::path(OV_PLUGINS_DIR) / name, plugins / name);
    WriteText(folder / "doc.ini", "[document]\nmode = 3\nwidth = 8\nheight = 6\nbackground = 120 40 200\n");
    const std::string params = "Oxdw UntF #Prc 150\nOxdh UntF #Prc 150\nOxrm TEXT Lanczos\n";
    ASSERT_EQ(RunHost(folder, params, "untouched", plugins.string(), "--no-call"), 0)
        << ReadText(folder / "host.log");
    EXPECT_EQ(RunHost(folder, params, "out", plugins.string()), 1) << ReadText(folder / "host.log");
    for (const char* file : {"manifest.ini", "background.pam"})
        EXPECT_EQ(ReadText(folder / "out" / file), ReadText(folder / "untouched" / file)) << file;
    EXPECT_EQ(ReadText(folder / "out" / "history.txt"), "");
}
} // namespace
