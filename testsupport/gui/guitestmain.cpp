// The main of every GUI test binary: wxGTK started for real (on the virtual display the test
// command provides), an event loop active for the helpers' pumping, a settings store that
// answers as the running product, and a configuration folder of each test's own.
#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>

#include "libs/settings/appinfo.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/gui/guitestinternal.h"

namespace
{

class GuiTestApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    using namespace testsupport::gui;
    ::testing::InitGoogleTest(&argc, argv);
    // The language is English at the start of each test.
    StartSession(argc, argv, true);

    static DefaultAppInfo appInfo;
    SetAppInfo(&appInfo);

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
        result = RUN_ALL_TESTS();
        FlushEvents();
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return result;
}
