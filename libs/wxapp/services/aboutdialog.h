// The about box. The real one comes with the preferences of the user interface above the
// shell, which installs it at start-up; until then a plain box shows the product's name, its
// version and the build date.
#pragma once

#include <cstdint>

#include <wx/arrstr.h>
#include <wx/string.h>

class wxWindow;

using AboutDialogFunction = void (*)(wxWindow* parent, const wxString& productName, const wxString& version,
                                     int32_t style, const wxString& credits, const wxString& buildDate,
                                     const wxArrayString& texts);

// Shows the about box modally; the style value is combined with 4 before use.
void ShowAboutDialog(wxWindow* parent, const wxString& productName, const wxString& version, int32_t style,
                     const wxString& credits, const wxString& buildDate, const wxArrayString& texts);

// Null puts the stand-in back.
void SetAboutDialogFunction(AboutDialogFunction function);
