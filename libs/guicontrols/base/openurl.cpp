/*
 * Turns a path or address into what the browser launcher takes, then calls the launcher through a
 * replaceable function pointer.
 */
#include "libs/guicontrols/base/openurl.h"

#include <wx/utils.h>

#include "libs/settings/weblinks.h"

namespace
{

void LaunchWithToolkit(const wxString& url)
{
    wxLaunchDefaultBrowser(url, 0);
}

BrowserLauncher launcher = LaunchWithToolkit;

} // namespace

void SetBrowserLauncher(BrowserLauncher l)
{
    launcher = l ? l : LaunchWithToolkit;
}

void OpenUrl(const wxString& url)
{
    wxString address = url;
    if (address.StartsWith(wxS("/"))) address.Prepend(wxS("file://"));
    address.Replace(wxS(" "), wxS("%20"));
    // The launcher program would read a leading "-" as one of its options.
    if (address.empty() || address.StartsWith(wxS("-"))) return;
    launcher(address);
}

void InstallUrlOpener()
{
    SetUrlOpener(OpenUrl);
}
