// One page of the method book: the preset combo and one value control per setting of the
// page's method. A change made by the user goes into the method of every selected document.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "libs/guicontrols/tristatecontainer.h"

class Filter;
class oxMethodView;
class oxPresetCombo;

class oxResizeMethodPanel : public wxPanel
{
public:
    oxResizeMethodPanel(oxMethodView* view, wxWindow* parent, Filter* method);
    ~oxResizeMethodPanel() override;

    Filter* GetMethod() const { return method; }
    oxMethodView* GetView() const { return view; }
    oxPresetCombo* GetCombo() const { return combo; }
    wxStaticText* GetPresetsLabel() const { return presetsLabel; }
    wxBoxSizer* GetSettingsSizer() const { return settingsSizer; }
    // The control of setting i; null for a setting without one.
    TriStateContainer* GetControl(int64_t i) const;
    int64_t GetControlCount() const { return int64_t(controls.size()); }
    // The setting index of a control; -1 when it is not this page's.
    int64_t IndexOf(const TriStateContainer* control) const;

private:
    void OnCheckBox(wxCommandEvent& event);
    void OnValueEdit(wxCommandEvent& event);
    void OnValueChoice(wxCommandEvent& event);
    void OnPresetChoice(wxCommandEvent& event);

    wxBoxSizer* settingsSizer = nullptr;
    // By setting index; a row that gets no control keeps an empty place, so indexes stay those
    // of the method's settings.
    std::vector<std::unique_ptr<TriStateContainer>> controls;
    wxStaticText* presetsLabel = nullptr;
    oxPresetCombo* combo = nullptr;
    Filter* method;
    oxMethodView* view;

    wxDECLARE_EVENT_TABLE();
};

// Writes control i of the page into the selected documents and announces the change.
void OnSettingChanged(oxResizeMethodPanel* page, int64_t i);
