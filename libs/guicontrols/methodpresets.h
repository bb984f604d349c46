// The presets of the method panel: the preset combo of each page with its two action rows, the
// "Add Custom Preset..." flow, the manager of custom presets, and applying a preset to the
// selected documents. Presets and their storage belong to the method registry.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/choice.h>

#include "libs/guicontrols/oxmanagedialog.h"

class Filter;
class oxMethodView;
class oxResizeMethodPanel;

class oxPresetCombo : public wxChoice
{
public:
    explicit oxPresetCombo(wxWindow* parent);
};

// The method's enabled presets (the first of all its presets marked " *"), then "Add Custom
// Preset..." and "Manage Custom Presets..."; row 0 selected.
void FillPresetCombo(oxPresetCombo* combo, const Filter* method);
// -1 disables the page; -2 only enables it again.
void SetPresetSelection(oxResizeMethodPanel* page, int row);
void SelectPreset(oxMethodView* view, int row);
// Gives enabled preset `row` to every selected document of the first one's method and makes it
// that method's default preset.
void ApplyPreset(oxMethodView* view, int row);
void AddCustomPresetFromDocument(oxResizeMethodPanel* page);

class oxManageCustomPresetsDialog : public oxManageDialog
{
public:
    oxManageCustomPresetsDialog() = default;

    wxString GetTitle() const override;
    bool CanMove() override { return false; }
    void GetItems(wxArrayString& items) override;
    void Rename(const wxString& name) override;
    void Delete() override;
    bool IsAcceptableName(const wxString& name) override;

    const Filter* method = nullptr;

private:
    // List row -> index among all the method's presets.
    std::vector<int64_t> presetIndexes;
};
