// What the main window and the start-up ask of the update check: the start-up reminder and the
// interactive check. The update check installs its own; until then there is no reminder and
// the check says that it is not available.
#pragma once
#include <wx/string.h>

class wxWindow;

struct UpdateServices
{
    // True when the user chose to check now.
    bool (*showUpdateReminder)();
    void (*doCheckForUpdatesDialog)(const wxString& productName, const wxString& version,
                                    const wxString& buildCode, const wxString& oemText);
};

bool ShowUpdateReminder();
void DoCheckForUpdatesDialog(const wxString& productName, const wxString& version, const wxString& buildCode,
                             const wxString& oemText);

const UpdateServices& GetUpdateServices();
// The table is copied; null puts the stand-ins back, and so does a null entry for itself.
void SetUpdateServices(const UpdateServices* services);
