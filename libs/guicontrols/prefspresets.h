// The presets page: switches the built-in presets of each resize method off and on, and the
// stored lists of switched-off presets ("DisabledPresets" of each method's group).
#pragma once

#include <cstdint>
#include <vector>

#include "libs/guicontrols/base/tcprefspanel.h"
#include "zel/ptrlist.h"

class Filter;
class wxButton;
class wxCheckListBox;
class wxChoice;
class wxCommandEvent;
class wxConfigBase;

class oxPresetPrefsPanel : public tcPrefsPanel
{
public:
    // The page's working copy of one method's built-in presets.
    struct FilterInfo
    {
        // One per built-in preset: -1 everywhere until the method is first shown, then
        // 1 enabled, 0 disabled.
        std::vector<int32_t> states;
        Filter* method = nullptr;

        // Takes the live enabled bits the first time the method is shown.
        void InitStates();
        bool WasShown() const { return !states.empty() && states[0] != -1; }
    };

    explicit oxPresetPrefsPanel(wxWindow* parent);
    ~oxPresetPrefsPanel() override;

    void Apply() override;
    void CreateControls() override;
    void SelectMethod(int index);

    wxChoice* GetMethodChoice() const { return methodChoice; }
    wxCheckListBox* GetPresetList() const { return presetList; }
    wxButton* GetEnableAllButton() const { return enableAll; }
    wxButton* GetDisableAllButton() const { return disableAll; }

private:
    void OnButton(wxCommandEvent& event);
    void OnMethodChoice(wxCommandEvent& event);
    void OnPresetToggled(wxCommandEvent& event);
    FilterInfo* Shown() const;

    int shownMethod = -1;
    wxCheckListBox* presetList = nullptr;
    wxButton* enableAll = nullptr;
    wxButton* disableAll = nullptr;
    wxChoice* methodChoice = nullptr;
};

namespace prefs
{
// At start-up: every registered method's stored list applied to its presets.
void LoadDisabledPresets();
} // namespace prefs

// Stores one method's list when the working copy differs from the live bits, and sets the
// live bits; nothing for a method that was never shown. The configuration stays open.
void WriteDisabledPresets(oxPresetPrefsPanel::FilterInfo* info, wxConfigBase* config);
