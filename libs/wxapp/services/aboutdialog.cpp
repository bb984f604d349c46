/*
 * Forwards each request to one replaceable function pointer that is never null, so showing the box
 * needs no check.
 */
#include "libs/wxapp/services/aboutdialog.h"

#include "libs/wxapp/standins/uistandins.h"

namespace
{
AboutDialogFunction aboutDialog = &StandInShowAboutDialog;
} // namespace

void ShowAboutDialog(wxWindow* parent, const wxString& productName, const wxString& version, int32_t style,
                     const wxString& credits, const wxString& buildDate, const wxArrayString& texts)
{
    // The OR leaves the other bits alone: style 1 arrives as 5, and 5 stays 5.
    aboutDialog(parent, productName, version, style | 4, credits, buildDate, texts);
}

void SetAboutDialogFunction(AboutDialogFunction function)
{
    aboutDialog = function ? function : &StandInShowAboutDialog;
}
