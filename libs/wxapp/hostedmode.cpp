#include "libs/wxapp/hostedmode.h"

#include "libs/wxapp/appearance.h"

namespace
{
bool hostedMode = false;

// The host's prefer-dark value at the start of the current hosted run. The host may change
// its own look between runs, so each run saves afresh.
bool savedPreferDark = false;
bool lookSaved = false;
} // namespace

void HostedMode::Enter()
{
    hostedMode = true;
}

bool HostedMode::IsOn()
{
    return hostedMode;
}

bool HostedToolkitApp::CallOnInit()
{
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
