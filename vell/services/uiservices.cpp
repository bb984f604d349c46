/*
 * Gives the shell its dialogs, views and preference loaders through one replaceable table of
 * functions, so the shell does not depend on who implements them. The free functions forward their
 * arguments and results unchanged. SetUiServices leaves no entry null, and the forwarding
 * functions rely on that when they call without a check.
 */
#include "vell/services/uiservices.h"

#include "vell/standins/mainviewstandins.h"
#include "vell/standins/savedialogstandins.h"

namespace
{
// Listed in the declaration order of UiServices. The two loaders at the end have the same type, so
// the compiler would not notice them swapped.
const UiServices standIns = {&StandInShowSaveOptionsDialog, &StandInRunSaveDialog,
                             &StandInRunBatchSaveDialog,    &StandInCreatePreviewNavigator,
                             &StandInCreateOriginalView,    &StandInCreateDestSizeView,
                             &StandInCreateMethodView,      &StandInShowPreferencesDialog,
                             &StandInLoadPreferences,       &StandInLoadProcessingSettings};
UiServices services = standIns;

template <class F>
void Fill(F& entry, F standIn)
{
    if (!entry) entry = standIn;
}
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

PreviewNavigator* CreatePreviewNavigator(wxWindow* parent, int navWidth, int navHeight, wxWindow* navigationParent)
{
    return services.createPreviewNavigator(parent, navWidth, navHeight, navigationParent);
}

OriginalImageView* CreateOriginalView(wxWindow* parent, int32_t flags)
{
    return services.createOriginalView(parent, flags);
}

DestSizeView* CreateDestSizeView(wxWindow* parent, bool exportMode)
{
    return services.createDestSizeView(parent, exportMode);
}

MethodView* CreateMethodView(wxWindow* parent)
{
    return services.createMethodView(parent);
}

void ShowPreferencesDialog(wxWindow* parent)
{
    services.showPreferencesDialog(parent);
}

void LoadPreferences()
{
    services.loadPreferences();
}

void LoadProcessingSettings()
{
    services.loadProcessingSettings();
}

// The reference is to the live table, so it also shows what is installed later. Take a copy to
// keep a state.
const UiServices& GetUiServices()
{
    return services;
}

void SetUiServices(const UiServices* table)
{
    services = table ? *table : standIns;
    Fill(services.showSaveOptionsDialog, standIns.showSaveOptionsDialog);
    Fill(services.runSaveDialog, standIns.runSaveDialog);
    Fill(services.runBatchSaveDialog, standIns.runBatchSaveDialog);
    Fill(services.createPreviewNavigator, standIns.createPreviewNavigator);
    Fill(services.createOriginalView, standIns.createOriginalView);
    Fill(services.createDestSizeView, standIns.createDestSizeView);
    Fill(services.createMethodView, standIns.createMethodView);
    Fill(services.showPreferencesDialog, standIns.showPreferencesDialog);
    Fill(services.loadPreferences, standIns.loadPreferences);
    Fill(services.loadProcessingSettings, standIns.loadProcessingSettings);
}
