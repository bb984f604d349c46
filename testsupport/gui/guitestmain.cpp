// The main of every GUI test binary: wxGTK started for real (on the virtual display the test
// command provides), an event loop active for the helpers' pumping, a settings store that
// answers as the running product, and a configuration folder of each test's own.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>

#include "libs/settings/appinfo.h"
#include "libs/settings/settingsstore.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/gui/guitestinternal.h"
#include "testsupport/tempfolder.h"

namespace testsupport::gui
{

namespace
{

std::string binaryName = "guitests";

class GuiTestApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};

// HOME and XDG_CONFIG_HOME point into a new folder for every test, so that no test sees the
// settings another one wrote; the language is English at the start of each test.
class ConfigFolderPerTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        folder = std::make_unique<TempFolder>("ovgui");
        const std::filesystem::path home = folder->Root() / "home", config = folder->Root() / "config";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(config);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        UseLanguage(Language::English);
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        FlushEvents();
        folder.reset();
    }
    std::unique_ptr<TempFolder> folder;
};

// A failed toolkit assertion fails the running test; the toolkit's own handler would open a
// dialog that nobody answers.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line) << "toolkit assertion " << cond.utf8_str().data() << " in "
                                                 << func.utf8_str().data() << ": " << msg.utf8_str().data();
}

} // namespace

std::string ScreenshotRoot()
{
    return OV_SCREENSHOT_ROOT;
}

std::string BinaryName()
{
    return binaryName;
}

} // namespace testsupport::gui

int main(int argc, char** argv)
{
    using namespace testsupport::gui;
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 0) binaryName = std::filesystem::path(argv[0]).filename().string();

    static DefaultAppInfo appInfo;
    SetAppInfo(&appInfo);

    wxSetAssertHandler(FailOnAssert);
    wxApp::SetInstance(new GuiTestApp);
    if (!wxEntryStart(argc, argv))
    {
        fprintf(stderr, "the toolkit did not start (no display?)\n");
        return 2;
    }
    int result = 1;
    if (wxTheApp->CallOnInit())
    {
        // The helpers pump through the active loop; modal dialogs run their own above it.
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        StartDeliveryWatch();
        ::testing::UnitTest::GetInstance()->listeners().Append(new ConfigFolderPerTest);
        result = RUN_ALL_TESTS();
        FlushEvents();
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return result;
}
