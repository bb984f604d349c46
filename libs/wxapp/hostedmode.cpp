#include "libs/wxapp/hostedmode.h"

#include "libs/wxapp/appearance.h"

#include <cstdlib>

namespace
{
bool hostedMode = false;

// The host's prefer-dark value at the start of the current hosted run. The host may change
// its own look between runs, so each run saves afresh.
bool savedPreferDark = false;
bool lookSaved = false;
// Whether GDK_GL was set for the toolkit's start and is to be taken away again.
bool glSkipped = false;
} // namespace

void HostedMode::Enter()
{
    hostedMode = true;
}

bool HostedMode::IsOn()
{
    return hostedMode;
}

void HostedMode::BeforeToolkitStart()
{
    if (std::getenv("GDK_GL")) return;
    glSkipped = setenv("GDK_GL", "disable", 1) == 0;
}

void HostedMode::AfterToolkitStart()
{
    if (!glSkipped) return;
    unsetenv("GDK_GL");
    glSkipped = false;
}

bool HostedToolkitApp::CallOnInit()
{
    HostedMode::AfterToolkitStart();
    if (HostedMode::IsOn())
    {
        lookSaved = GetPreferDarkTheme(&savedPreferDark);
        SetPreferDarkTheme(true);
    }
    return wxApp::CallOnInit();
}

void HostedToolkitApp::CleanUp()
{
    if (HostedMode::IsOn() && lookSaved)
    {
        SetPreferDarkTheme(savedPreferDark);
        lookSaved = false;
    }
    wxApp::CleanUp();
}
