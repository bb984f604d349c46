// Runs as a host would: hosted mode is switched on before the first run and stays on, so
// every run of this binary is hosted.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "libs/wxapp/appearance.h"
#include "libs/wxapp/hostedmode.h"
#include "libs/wxapp/tests/testapp.h"
#include "testsupport/gui/guitest.h"

namespace
{
namespace fs = std::filesystem;
namespace gui = testsupport::gui;

void StoreAppearance(const char* line)
{
    const fs::path file = fs::path(std::getenv("XDG_CONFIG_HOME")) / "Telmarc/Ornaxo Vell 9 Preferences";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << line;
}

double Screenshot()
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("Hosted"), wxDefaultPosition, wxSize(320, 140));
    auto* panel = new wxPanel(frame);
    new wxStaticText(panel, wxID_ANY, wxS("Inside the host"), wxPoint(16, 16));
    gui::ShowAndWait(frame);
    const double brightness = MeanBrightness(gui::SaveScreenshotOfRect(frame->GetScreenRect()));
    frame->Destroy();
    gui::FlushEvents();
    return brightness;
}

TEST(HostedRuns, EachRunRestoresTheLookItFound)
{
    HostedMode::Enter();
    struct Run
    {
        // The host's look when the run starts.
        bool hostDark;
        const char* stored;
        // The look inside the run.
        bool dark;
    };
    const Run runs[] = {
        // Following the system inside a host keeps the dark look of the hosted start-up.
        {false, nullptr, true},
        {true, "Appearance=1\n", false},
        {false, "Appearance=2\n", true},
        {true, "Appearance=0\n", true},
    };
    for (const Run& run : runs)
    {
        SCOPED_TRACE(::testing::Message() << run.hostDark << " " << (run.stored ? run.stored : "none"));
        if (run.stored) StoreAppearance(run.stored);
        bool insideDark = !run.dark, afterInit = !run.dark;
        double brightness = -1;
        auto* app = new TestApp;
        // The host's own look, set before the toolkit's initialisation stage.
        app->beforeInit = [&] { SetPreferDarkTheme(run.hostDark); };
        app->atInit = [&](TestApp&)
        {
            GetPreferDarkTheme(&afterInit);
            return true;
        };
        app->inLoop = [&](TestApp&)
        {
            GetPreferDarkTheme(&insideDark);
            brightness = Screenshot();
        };
        EXPECT_TRUE(HostedMode::IsOn());
        RunTestApp(app);
        EXPECT_EQ(afterInit, run.dark);
        EXPECT_EQ(insideDark, run.dark);
        if (run.dark)
            EXPECT_LT(brightness, 110);
        else
            EXPECT_GT(brightness, 180);
        bool after = !run.hostDark;
        ASSERT_TRUE(GetPreferDarkTheme(&after));
        EXPECT_EQ(after, run.hostDark) << "the host's look is back after the run";
    }
}

TEST(HostedRuns, ALookChangedBetweenRunsIsWhatTheNextRunRestores)
{
    HostedMode::Enter();
    auto* first = new TestApp;
    first->beforeInit = [] { SetPreferDarkTheme(false); };
    RunTestApp(first);
    bool dark = true;
    ASSERT_TRUE(GetPreferDarkTheme(&dark));
    EXPECT_FALSE(dark);

    // The host changes its look; the second run saves that one.
    SetPreferDarkTheme(true);
    auto* second = new TestApp;
    second->atInit = [](TestApp&) { return false; };
    RunTestApp(second);
    dark = false;
    ASSERT_TRUE(GetPreferDarkTheme(&dark));
    EXPECT_TRUE(dark);
    SetPreferDarkTheme(false);
}

} // namespace

// The hosted start asks GDK not to load the GL driver, and only for the start: the host's own
// GDK_GL is never touched, and a variable the start set is gone once the application's
// initialisation begins (or, when it never begins, once the entry is back).
TEST(HostedRuns, TheToolkitStartLeavesTheHostsEnvironmentAsItFoundIt)
{
    struct Case
    {
        const char* name;
        const char* host; // the host's GDK_GL, or null for none
    };
    for (const Case& c : {Case{"the host has none", nullptr}, Case{"the host has its own", "always"}})
    {
        SCOPED_TRACE(c.name);
        if (c.host)
            setenv("GDK_GL", c.host, 1);
        else
            unsetenv("GDK_GL");
        HostedMode::BeforeToolkitStart();
        const char* during = std::getenv("GDK_GL");
        EXPECT_STREQ(during, c.host ? c.host : "disable");
        HostedMode::AfterToolkitStart();
        EXPECT_STREQ(std::getenv("GDK_GL"), c.host);
        // A second end changes nothing.
        HostedMode::AfterToolkitStart();
        EXPECT_STREQ(std::getenv("GDK_GL"), c.host);

        // Through a real start: the application's initialisation gives it back.
        HostedMode::BeforeToolkitStart();
        const char* atInit = "unread";
        auto* app = new TestApp;
        app->atInit = [&](TestApp&)
        {
            atInit = std::getenv("GDK_GL");
            return true;
        };
        app->inLoop = [](TestApp&) {};
        RunTestApp(app);
        EXPECT_STREQ(atInit, c.host);
        EXPECT_STREQ(std::getenv("GDK_GL"), c.host);
    }
    unsetenv("GDK_GL");
}
