// Hands a web address or a local file path to the user's default browser.
#pragma once

#include <wx/string.h>

// A local path ("/...") gets "file://" in front; blanks become "%20". Nothing is reported.
void OpenUrl(const wxString& url);
// Makes OpenUrl the opener of the web links.
void InstallUrlOpener();

// What finally starts the browser; the default is the toolkit's browser launch, which passes
// the address as one argument to the launcher program (never through a shell). Tests put
// their own here; null restores the default.
using BrowserLauncher = void (*)(const wxString& url);
void SetBrowserLauncher(BrowserLauncher launcher);
