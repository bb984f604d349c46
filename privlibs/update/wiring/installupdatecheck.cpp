#include "privlibs/update/wiring/installupdatecheck.h"

#include "libs/guicontrols/base/openurl.h"
#include "privlibs/update/updatecheck.h"
#include "vell/services/updateservices.h"

void InstallUpdateCheck()
{
    static const UpdateServices services = {&updatecheck::ShowUpdateReminder, &updatecheck::DoCheckForUpdatesDialog};
    SetUpdateServices(&services);
    // The download, notice and upgrade pages open in the browser.
    InstallUrlOpener();
}
