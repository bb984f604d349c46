#include "vell/oxp2app.h"

namespace
{
wxAppConsole* CreateProductApp()
{
    // A toolkit built other than the one this program was built against ends the process
    // inside the check, before anything of the application runs.
    wxApp::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "your program");
    return new Oxp2App;
}

// Registered before main runs, as the toolkit's own application macro would.
const wxAppInitializer productAppInitializer(&CreateProductApp);
} // namespace

bool IsProductAppFactoryInstalled()
{
    return wxApp::GetInitializerFunction() == &CreateProductApp;
}

void InstallProductAppFactory(bool on)
{
    wxApp::SetInitializerFunction(on ? &CreateProductApp : nullptr);
}
