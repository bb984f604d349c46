// Plain stand-ins for the user interface's services, used until the user interface installs
// its own: no save-options dialog (so it counts as hidden, and nothing is stored), and an
// about box that is a message box with the name, the version and the build date.
#pragma once

#include <cstdint>

#include <wx/arrstr.h>
#include <wx/string.h>

class wxWindow;

bool StandInIsSaveOptionsDialogHidden();
void StandInSetSaveOptionsDialogHidden(bool hidden);
void StandInShowAboutDialog(wxWindow* parent, const wxString& productName, const wxString& version,
                            int32_t style, const wxString& credits, const wxString& buildDate,
                            const wxArrayString& texts);
