#include "vell/tesselapp.h"

#include <wx/log.h>

#include "libs/settings/settingskeys.h"
#include "libs/settings/settingsstore.h"
#include "libs/units/units.h"
#include "vell/batchdoc.h"

TesselApp::TesselApp()
{
    SetVendorName(wxS("Telmarc"));
    SetAppName(wxS("Ornaxo Vell 9"));
    wxLog::SetTimestamp(wxString());
    // Size controls offer every size unit; the remembered units start from that category.
    Units::SetSizeCategory(Units::kCategoryAllSizes);
    SetSizeUnit(Units::GetDefault(Units::kCategoryAllSizes));
    SetDensityUnit(Units::PixelsPerInch());
    auto* keys = new SettingsKeys;
    InitSettingsStore(keys, kAppSettingsKeyNames, kAppSettingsKeyCount, wxString(), wxString());
    SetSettingsKeys(keys);
}

TesselApp::~TesselApp()
{
    // The batch closes its jobs through the document manager, which goes after it.
    SetBatch(nullptr);
    SetDocManager(nullptr);
}

bool TesselApp::OnAppInit()
{
    // The run's shape (about box, recorded run, main window) is decided by the start-up,
    // which builds on this object; without it the application only answers its jobs.
    return true;
}

wxString TesselApp::GetVersionString() const
{
    return wxString::FromUTF8("9.0.2");
}

bool TesselApp::OpenFile(const wxString&, int32_t)
{
    // Opening images comes with the folder scan of the main window.
    return false;
}

void TesselApp::CancelPreview()
{
    // No preview navigator yet: nothing renders in the background.
}

void TesselApp::EnableAutoRender(bool) {}

void TesselApp::SetBatch(BatchDoc* newBatch)
{
    if (newBatch == batch) return;
    delete batch;
    batch = newBatch;
}

TesselApp* GetTesselApp()
{
    return dynamic_cast<TesselApp*>(wxTheApp);
}
