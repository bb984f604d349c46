/*
 * Fallbacks with the same signatures as the real services, so that they fit the same function
 * pointers; hence the parameters they ignore.
 */
#include "libs/wxapp/standins/uistandins.h"

#include <wx/msgdlg.h>

#include "libs/i18n/translate.h"

bool StandInIsSaveOptionsDialogHidden()
{
    return true;
}

void StandInSetSaveOptionsDialogHidden(bool) {}

void StandInShowAboutDialog(wxWindow* parent, const wxString& productName, const wxString& version, int32_t,
                            const wxString&, const wxString& buildDate, const wxArrayString&)
{
    wxString text = productName + wxS(" ") + version;
    // Without a build date the text stays one line, such as "Paint 2.0".
    if (!buildDate.empty()) text += wxS("\n") + buildDate;
    wxMessageBox(text, wxString::Format(Translate(L"About %s"), productName), wxOK | wxCENTRE, parent);
}
