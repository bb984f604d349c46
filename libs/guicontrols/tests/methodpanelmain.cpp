// The main of the method panel's GUI tests: the product's test application is entered once and
// every test runs inside its main loop. (wxGTK's collapsible header keeps a drawing resource
// of the first toolkit session, so the pane cannot be built in a second one.)
#include <gtest/gtest.h>

#include "libs/guicontrols/tests/methodpanelharness.h"
#include "testsupport/gui/guitestinternal.h"
#include "vell/oxappbase.h"

// GTK's libraries keep data for the life of the process (fontconfig's font sets, D-Bus's and
// GLib's one-time allocations), which the leak checker counts as lost at exit. Only leaks
// allocated inside those libraries are held back; the panel's own never match.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libdbus-1.so\n"
           "leak:libgio-2.0.so\nleak:libpango\nleak:libgtk-3.so\nleak:libgdk-3.so\n";
}

namespace
{
VellTestApp* s_app = nullptr;
}

VellTestApp& methodpaneltest::App()
{
    return *s_app;
}

void methodpaneltest::PanelTest::SetUp()
{
    // The shipped methods and an empty batch, as the start-up leaves them.
    UnregisterMethods();
    oxAppBase::RegisterResizeMethods(s_app, nullptr);
    s_app->SetBatch(new BatchDoc);
}

void methodpaneltest::PanelTest::TearDown()
{
    s_app->SetBatch(nullptr);
    gui::FlushEvents();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::gui::StartSession(argc, argv, true);
    int result = 1;
    const bool started = RunInApp(
        [&](VellTestApp& app)
        {
            s_app = &app;
            testsupport::gui::StartDeliveryWatch();
            result = RUN_ALL_TESTS();
            s_app = nullptr;
        });
    return started ? result : 2;
}
