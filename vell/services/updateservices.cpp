/*
 * Forwards the start-up reminder and the interactive update check to a replaceable pair of
 * functions. The defaults live in this file, and SetUpdateServices puts them in wherever the given
 * table has null, so both calls can be made at any time.
 */
#include "vell/services/updateservices.h"

#include <wx/log.h>

#include "libs/i18n/translate.h"

namespace
{
bool StandInShowUpdateReminder()
{
    return false;
}

// The parameters must stay, though unused, because the function has to match the type of its table
// entry.
void StandInDoCheckForUpdatesDialog(const wxString&, const wxString&, const wxString&, const wxString&)
{
    wxLogMessage(wxString(Translate(L"Checking for updates is not available yet.")));
}

const UpdateServices standIns = {&StandInShowUpdateReminder, &StandInDoCheckForUpdatesDialog};
UpdateServices services = standIns;
} // namespace

bool ShowUpdateReminder()
{
    return services.showUpdateReminder();
}

void DoCheckForUpdatesDialog(const wxString& productName, const wxString& version, const wxString& buildCode,
                             const wxString& oemText)
{
    services.doCheckForUpdatesDialog(productName, version, buildCode, oemText);
}

// Refers to the table in use, not to a snapshot.
const UpdateServices& GetUpdateServices()
{
    return services;
}

void SetUpdateServices(const UpdateServices* table)
{
    services = table ? *table : standIns;
    if (!services.showUpdateReminder) services.showUpdateReminder = standIns.showUpdateReminder;
    if (!services.doCheckForUpdatesDialog) services.doCheckForUpdatesDialog = standIns.doCheckForUpdatesDialog;
}
