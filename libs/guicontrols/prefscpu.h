// The processing page: parallel jobs and priority for previewing and for saving, and the
// GPU acceleration of the neural methods with its devices. Also the four processing values
// and their loader.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "libs/guicontrols/base/tcprefspanel.h"

class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxCommandEvent;
class wxStaticBitmap;

// 0: as many as there are processors; n: at most n at once.
extern int32_t PreviewThreadCount;
extern int32_t SaveThreadCount;
// 1 Low, 3 Normal, 5 High.
extern int32_t PreviewPriority;
extern int32_t SavePriority;

namespace prefs
{
// Reads "/Processing/" of the product configuration; missing entries keep what is in memory.
void LoadProcessingSettings();
} // namespace prefs

// The value of a priority name, compared exactly; Low for anything else.
int32_t ParsePriority(const wxString& text);
// The stored name of a priority value; "Low" for a value without a name.
wxString PriorityName(int32_t value);

// The processor count the thread choice offers; tests fake it. Null puts back the real one.
void SetProcessorCountFunction(int (*count)());
int GetPrefsProcessorCount();

class tcSettingsBagSizer;

// A block of preference controls the page owns.
class oxPrefsControls
{
public:
    virtual ~oxPrefsControls() = default;
    virtual void Apply() = 0;
};

// Kind 0 previewing, 1 saving.
wxChoice* CreateThreadCountChoice(int32_t kind, wxWindow* parent, int32_t current);
wxChoice* CreatePriorityChoice(int32_t kind, wxWindow* parent, int32_t current);

class PriorityAndThreadsControls : public oxPrefsControls
{
public:
    PriorityAndThreadsControls(int32_t kind, tcSettingsBagSizer* sizer);
    // Stores this block's values and writes all four.
    void Apply() override;

    wxChoice* GetThreadChoice() const { return threads; }
    wxChoice* GetPriorityChoice() const { return priority; }

private:
    wxChoice* threads = nullptr;
    wxChoice* priority = nullptr;
    int32_t kind = 0;
};

class oxCpuPrefsPanel : public tcPrefsPanel
{
public:
    explicit oxCpuPrefsPanel(wxWindow* parent);
    ~oxCpuPrefsPanel() override;

    void Apply() override;
    void CreateControls() override;
    void UpdateGpuControls();

    wxCheckBox* GetGpuCheckBox() const { return gpuCheck; }
    wxCheckListBox* GetDeviceList() const { return devices; }
    int GetButtonRow() const { return buttonRow; }
    int GetDeviceRow() const { return deviceRow; }
    int GetNoticeRow() const { return noticeRow; }
    PriorityAndThreadsControls* GetPreviewBlock() const { return previewBlock; }
    PriorityAndThreadsControls* GetSaveBlock() const { return saveBlock; }

private:
    void OnGpuCheckbox(wxCommandEvent& event);
    void OnRunGpuOptimization(wxCommandEvent& event);
    void FillDevices();

    wxCheckBox* gpuCheck = nullptr;
    int buttonRow = 0;
    int deviceRow = 0;
    int noticeRow = 0;
    wxCheckListBox* devices = nullptr;
    PriorityAndThreadsControls* previewBlock = nullptr;
    PriorityAndThreadsControls* saveBlock = nullptr;
};

// The speed gauge's picture text; dark recolours its "#010101".
wxString GetSpeedGaugeSvg(bool dark);
