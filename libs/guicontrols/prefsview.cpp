/*
 * Offers the system, light or dark appearance and the automatic preview, and applies what the user
 * changed. The toolkit and the main window are reached through replaceable functions, whose gaps
 * are filled with defaults at each use. The page remembers the values it was built with and
 * compares the chosen look with the one in effect: the first decides what is stored, the second
 * whether a switch is tried and whether the restart notice shows.
 */
#include "libs/guicontrols/prefsview.h"

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "libs/guicontrols/base/tcsettingsbagsizer.h"
#include "libs/i18n/translate.h"
#include "libs/settings/settingskeys.h"
#include "libs/settings/settingsstore.h"
#include "libs/wxapp/appearance.h"
#include "vell/appsettings.h"
#include "vell/mainframe.h"
#include "vell/tesselapp.h"

namespace
{
// The order matters: an index here is both the radio button's index and the stored value.
const wchar_t* const kAppearanceNames[] = {L"Same as system", L"Light", L"Dark"};

// wxGTK 3.2 has no way to switch a running application's look: the stored choice is what the
// next start applies.
AppearanceSwitch ToolkitSwitchAppearance(int32_t)
{
    return AppearanceSwitch::NeedsRestart;
}

bool ToolkitSystemDark()
{
    return GetSystemPreferDarkTheme();
}

bool ToolkitEffectiveDark()
{
    return wxSystemSettings::GetAppearance().IsDark();
}

// The navigator follows at once, and the choice is stored.
void MainWindowAutoPreview(bool on)
{
    TesselApp* app = GetTesselApp();
    MainFrame::SetAutoPreview(app ? app->GetMainFrame() : nullptr, on, true);
}

ViewPrefsHooks hooks;

ViewPrefsHooks Filled()
{
    // The defaults go into a copy, so the stored hooks keep their nulls, and a replacement takes
    // effect at the next call even for a page already open.
    ViewPrefsHooks h = hooks;
    if (!h.switchAppearance) h.switchAppearance = &ToolkitSwitchAppearance;
    if (!h.isSystemDark) h.isSystemDark = &ToolkitSystemDark;
    if (!h.isEffectiveDark) h.isEffectiveDark = &ToolkitEffectiveDark;
    if (!h.setAutoPreview) h.setAutoPreview = &MainWindowAutoPreview;
    return h;
}

int32_t StoredAppearance()
{
    const int32_t v = GetAppearance();
    // A stored value such as 7 or -1 counts as 0, since the result indexes the three radio
    // buttons.
    return v >= 0 && v <= 2 ? v : 0;
}
} // namespace

void SetViewPrefsHooks(const ViewPrefsHooks& h)
{
    hooks = h;
}

ViewPrefsHooks GetViewPrefsHooks()
{
    return Filled();
}

oxViewPrefsPanel::oxViewPrefsPanel(wxWindow* parent) : tcPrefsPanel(parent)
{
    BuildLayout();
}

bool oxViewPrefsPanel::AppearanceDiffers(int32_t value) const
{
    const ViewPrefsHooks h = Filled();
    const bool effectiveDark = h.isEffectiveDark();
    // With a dark system and a light application, 0 differs (dark against light), 1 does not, and
    // 2 does.
    if (value == 0) return h.isSystemDark() != effectiveDark;
    return (value == 2) != effectiveDark;
}

bool oxViewPrefsPanel::IsNoticeShown() const
{
    return notice && notice->IsShown();
}

void oxViewPrefsPanel::CreateControls()
{
    tcSettingsBagSizer* s = settingsSizer;
    s->AddLabelTop(Translate(L"Appearance:"));
    std::vector<wxString> labels;
    for (const wchar_t* name : kAppearanceNames)
        labels.push_back(Translate(name));
    wxBoxSizer* group = BuildRadioGroup(this, appearance, labels);
    appearanceAtBuild = StoredAppearance();
    appearance[appearanceAtBuild]->SetValue(true);
    s->AddSizerTop(group, 0);

    notice = new wxStaticText(this, wxID_ANY, Translate(L"Requires application restart"), wxDefaultPosition,
                              wxDefaultSize, 0, "staticText");
    // Taken before the notice is added, so that ShowRow can later find the notice's row.
    noticeRow = s->GetCurrentRow();
    // The reserved space keeps the rows below from jumping when the notice comes and goes.
    s->AddControlFlags(notice, wxSizerFlags().CentreVertical().ReserveSpaceEvenIfHidden());
    // Decided once, at build: true when the stored choice already looks different from the
    // application, as after a change still waiting for a restart. Otherwise the row stays hidden
    // and Apply may use a message box instead.
    noticeInUse = AppearanceDiffers(appearanceAtBuild);
    s->ShowRow(noticeRow, noticeInUse);
    s->AddSeparator();

    autoPreview = new wxCheckBox(this, wxID_ANY, TranslateWithFallback(L"Auto preview", L"Auto Preview"),
                                 wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
    autoPreviewAtBuild = GetAppSettingBool(kKeyAutoPreview, true);
    autoPreview->SetValue(autoPreviewAtBuild);
    s->AddControl(autoPreview);

    Bind(wxEVT_RADIOBUTTON, &oxViewPrefsPanel::OnAppearanceRadio, this);
}

void oxViewPrefsPanel::OnAppearanceRadio(wxCommandEvent& event)
{
    event.Skip();
    if (!noticeInUse) return;
    for (int32_t i = 0; i < 3; ++i)
        if (event.GetEventObject() == appearance[i])
        {
            settingsSizer->ShowRow(noticeRow, AppearanceDiffers(i));
            Layout();
        }
}

void oxViewPrefsPanel::Apply()
{
    const ViewPrefsHooks h = Filled();
    const int32_t chosen = GetCheckedRadioIndex(appearance, 3);
    // Done is also the answer when no switch is needed. Going from the system's look to Light on a
    // light system changes nothing visible, yet the new choice must still be stored below.
    AppearanceSwitch answer = AppearanceSwitch::Done;
    if (AppearanceDiffers(chosen))
    {
        answer = h.switchAppearance(chosen);
        auto* book = wxDynamicCast(GetParent(), wxBookCtrlBase);
        // Inside a book the message appears only if this is the page in view; a page without a
        // book counts as current.
        const bool current = !book || book->GetCurrentPage() == this;
        if (answer == AppearanceSwitch::NeedsRestart && !noticeInUse && current)
            wxMessageBox(Translate(L"This setting will be effective the next time the program is run."),
                         wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(), wxOK | wxICON_INFORMATION | wxCENTRE,
                         nullptr);
    }
    // A failed switch leaves the stored choice alone, so the next start does not pick up a look
    // that was refused.
    if (answer != AppearanceSwitch::Failed && chosen != appearanceAtBuild) SetAppearance(chosen);
    if (autoPreview->GetValue() != autoPreviewAtBuild) h.setAutoPreview(autoPreview->GetValue());
}
