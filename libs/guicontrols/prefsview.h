// The view page: the application's appearance (the system's, light or dark) and whether the
// preview follows every change.
#pragma once

#include <cstdint>

#include "libs/guicontrols/base/tcprefspanel.h"

class wxCheckBox;
class wxCommandEvent;
class wxStaticText;

// The toolkit's answer to an appearance switch of the running application.
enum class AppearanceSwitch
{
    Failed,
    Done,
    NeedsRestart,
};

// What the page asks of the toolkit and of the main window; tests put in their own. Null
// members put back the real ones: the toolkit cannot switch a running application (the
// stored choice applies at the next start), the system's look is GTK's preference as the
// application found it, the look in effect is the toolkit's, and the automatic preview goes
// to the main window, which switches its navigator and stores the choice.
struct ViewPrefsHooks
{
    AppearanceSwitch (*switchAppearance)(int32_t appearance) = nullptr;
    bool (*isSystemDark)() = nullptr;
    bool (*isEffectiveDark)() = nullptr;
    void (*setAutoPreview)(bool on) = nullptr;
};
void SetViewPrefsHooks(const ViewPrefsHooks& hooks);
ViewPrefsHooks GetViewPrefsHooks();

class oxViewPrefsPanel : public tcPrefsPanel
{
public:
    explicit oxViewPrefsPanel(wxWindow* parent);

    void Apply() override;
    void CreateControls() override;
    // Whether the choice would look different from what the application shows now.
    bool AppearanceDiffers(int32_t appearance) const;

    wxRadioButton* GetAppearanceButton(int i) const { return appearance[i]; }
    wxStaticText* GetNotice() const { return notice; }
    wxCheckBox* GetAutoPreviewCheck() const { return autoPreview; }
    bool IsNoticeInUse() const { return noticeInUse; }
    bool IsNoticeShown() const;

private:
    void OnAppearanceRadio(wxCommandEvent& event);

    wxRadioButton* appearance[3] = {};
    wxStaticText* notice = nullptr;
    wxCheckBox* autoPreview = nullptr;
    int noticeRow = 0;
    bool noticeInUse = false;
    int32_t appearanceAtBuild = 0;
    bool autoPreviewAtBuild = true;
};
