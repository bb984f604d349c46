// What both GUI test mains set up around the tests: the binary's name for the screenshots, a
// configuration folder of each test's own, and toolkit assertions turned into test failures.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <wx/debug.h>

#include "testsupport/gui/guitest.h"
#include "testsupport/gui/guitestinternal.h"
#include "testsupport/tempfolder.h"

// GTK's text layout starts fontconfig in a thread of its own, and fontconfig hands its data to
// GLib and GTK on the GUI thread through synchronisation that ThreadSanitizer cannot see in
// uninstrumented libraries: what it reports from there says nothing about the system's code.
// The same holds for the worker threads of GLib's and GIO's pools, which GTK starts for its
// settings and bus connections while a dialog first shows. GLib's type system takes its own two
// locks in either order when a widget class is first registered (both on the GUI thread, inside
// the uninstrumented libraries), which the sanitizer reports as a lock-order inversion of the
// caller.
// The sanitizer runtime asks the program for these once at start; other builds never call it.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "called_from_lib:libfontconfig.so.1\n"
           "race:libfontconfig.so.1\n"
           "race:libgio-2.0.so.0\n"
           "race:libglib-2.0.so.0\n"
           "deadlock:libglib-2.0.so.0\n"
           "deadlock:libgobject-2.0.so.0\n";
}

namespace testsupport::gui
{

namespace
{

std::string binaryName = "guitests";

// HOME and XDG_CONFIG_HOME point into a new folder for every test, so that no test sees the
// settings another one wrote.
class ConfigFolderPerTest : public ::testing::EmptyTestEventListener
{
public:
    explicit ConfigFolderPerTest(bool english) : englishAtStart(english) {}

private:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        folder = std::make_unique<TempFolder>("ovgui");
        const std::filesystem::path home = folder->Root() / "home", config = folder->Root() / "config";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(config);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        if (englishAtStart) UseLanguage(Language::English);
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        FlushEvents();
        folder.reset();
    }
    bool englishAtStart;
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

void StartSession(int argc, char** argv, bool englishAtTestStart)
{
    if (argc > 0) binaryName = std::filesystem::path(argv[0]).filename().string();
    wxSetAssertHandler(FailOnAssert);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ConfigFolderPerTest(englishAtTestStart));
}

} // namespace testsupport::gui
