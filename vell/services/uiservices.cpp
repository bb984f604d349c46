#include "vell/services/uiservices.h"

#include "vell/standins/savedialogstandins.h"

namespace
{
const UiServices standIns = {&StandInShowSaveOptionsDialog, &StandInRunSaveDialog, &StandInRunBatchSaveDialog};
UiServices services = standIns;
} // namespace

bool ShowSaveOptionsDialog(wxWindow* parent, const wxString& formatKey, bool force, const tc::BasicImageInfo& info)
{
    return services.showSaveOptionsDialog(parent, formatKey, force, info);
}

bool RunSaveDialog(wxWindow* parent, BatchDoc* batch, bool forPrint)
{
    return services.runSaveDialog(parent, batch, forPrint);
}

bool RunBatchSaveDialog(wxWindow* parent, BatchDoc* batch)
{
    return services.runBatchSaveDialog(parent, batch);
}

void SetUiServices(const UiServices* table)
{
    services = table ? *table : standIns;
    if (!services.showSaveOptionsDialog) services.showSaveOptionsDialog = standIns.showSaveOptionsDialog;
    if (!services.runSaveDialog) services.runSaveDialog = standIns.runSaveDialog;
    if (!services.runBatchSaveDialog) services.runBatchSaveDialog = standIns.runBatchSaveDialog;
}

const UiServices& GetUiServices()
{
    return services;
}
