/*
 * Lets the user choose which built-in presets of each resize method are enabled, and moves the
 * stored lists of disabled presets between the configuration and the flags on the live presets.
 * Building the page adds one working copy per method to a list shared by this whole file, in the
 * same order as the entries of the method choice. Ticks and the two buttons change only these
 * copies; Apply compares them with the live flags and then updates flags and configuration. A copy
 * is filled when its method is first selected, and the destructor drops all copies, so closing
 * without Apply changes no preset.
 */
#include "libs/guicontrols/prefspresets.h"

#include <memory>

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/fileconf.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/filter.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "libs/guicontrols/base/tcsettingsbagsizer.h"
#include "libs/guicontrols/prefsdialog.h"
#include "libs/i18n/translate.h"
#include "libs/settings/settingsstore.h"

namespace
{
// One entry per registered method while a page exists.
DynList<oxPresetPrefsPanel::FilterInfo> workingCopies;

// The group is named by the method's key, not its display name. The leading slash makes the path
// absolute, so SetPath finds it whichever group the previous method left current.
wxString MethodGroup(const Filter* method)
{
    return wxString::Format(L"/Resize Methods/%s", method->GetKey());
}

bool PresetEnabled(const oxMethodPreset* preset)
{
    return (preset->flags & oxMethodPreset::kEnabled) != 0;
}
} // namespace

void prefs::LoadDisabledPresets()
{
    std::unique_ptr<wxFileConfig> config(OpenProductConfig());
    // Without a configuration the presets simply keep the flags they have.
    if (!config) return;
    for (int64_t i = 0; i < GetMethodCount(); ++i)
        ReadDisabledPresets(GetMethod(i), config.get());
}

void oxPresetPrefsPanel::FilterInfo::InitStates()
{
    // The first element speaks for the whole vector: -1 there means nothing is filled in yet.
    // Returning otherwise keeps ticks not yet applied when the user comes back to a method.
    if (states.empty() || states[0] != -1) return;
    const std::vector<oxMethodPreset*> presets = GetBuiltInPresets(method);
    for (size_t k = 0; k < states.size() && k < presets.size(); ++k)
        states[k] = PresetEnabled(presets[k]) ? 1 : 0;
}

void WriteDisabledPresets(oxPresetPrefsPanel::FilterInfo* info, wxConfigBase* config)
{
    // The states of a method never shown are still -1, which the test below would read as
    // disabled; leaving here keeps its presets and its stored list as they are.
    if (!info->WasShown()) return;
    const std::vector<oxMethodPreset*> presets = GetBuiltInPresets(info->method);
    wxString text;
    bool changed = false;
    for (size_t k = 0; k < presets.size() && k < info->states.size(); ++k)
    {
        oxMethodPreset* preset = presets[k];
        const bool disabled = info->states[k] < 1;
        if (disabled)
        {
            // The separator goes before each name but the first: with presets A and C disabled the
            // text becomes "A|C".
            if (!text.empty()) text += L"|";
            text += preset->name;
        }
        // Equal values mean that the live bit and the tick disagree: an enabled preset that was
        // unticked gives true and true. This has to be tested before the bit is rewritten below.
        if (PresetEnabled(preset) == disabled) changed = true;
        if (disabled)
            preset->flags &= ~oxMethodPreset::kEnabled;
        else
            preset->flags |= oxMethodPreset::kEnabled;
    }
    // The live bits are already set here, so without a configuration the change still holds for
    // this run.
    if (!changed || !config) return;
    config->SetPath(MethodGroup(info->method));
    // With nothing disabled the entry is removed rather than written empty; the second argument
    // also removes the group if that leaves it empty.
    if (!text.empty())
        config->Write(L"DisabledPresets", text);
    else
        config->DeleteEntry(L"DisabledPresets", true);
}

oxPresetPrefsPanel::oxPresetPrefsPanel(wxWindow* parent) : tcPrefsPanel(parent)
{
    BuildLayout();
}

oxPresetPrefsPanel::~oxPresetPrefsPanel()
{
    workingCopies.DeleteAll();
}

void oxPresetPrefsPanel::CreateControls()
{
    // This page lays itself out with plain box sizers, so the sizer held by the base class is
    // deleted and its pointer cleared.
    delete settingsSizer;
    settingsSizer = nullptr;
    auto* outer = new wxBoxSizer(wxVERTICAL);

    auto* heading = new wxStaticText(this, wxID_ANY, Translate(L"Enabled Built-in Presets for:"), wxDefaultPosition,
                                     wxDefaultSize, 0, "staticText");
    // The page opens on the method the hook reports; -1 stands for none and gives way to the
    // default method.
    int first = GetPrefsMethodViewHooks().selectedMethodIndex();
    if (first == -1) first = int(GetDefaultMethodIndex());

    methodChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                                "choice");
    methodChoice->SetToolTip(Translate(L"Selects the resize method that will be used to resize the image"));
    // Choice entries and working copies are added in step, which is what lets SelectMethod use an
    // index of the choice as an index into the copies.
    for (int64_t i = 0; i < GetMethodCount(); ++i)
    {
        Filter* method = GetMethod(i);
        methodChoice->Append(method->GetName());
        auto* info = new FilterInfo;
        info->method = method;
        info->states.assign(GetBuiltInPresets(method).size(), -1);
        workingCopies.Add(info);
    }
    if (first >= 0 && first < int(methodChoice->GetCount())) methodChoice->SetSelection(first);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(heading, wxSizerFlags().CentreVertical());
    row->Add(methodChoice, wxSizerFlags().CentreVertical().Border(wxLEFT, 5));
    outer->Add(row, wxSizerFlags().Centre().Border(wxALL, 5));

    presetList = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                    wxDefaultValidator, "listBox");
    // The list must exist by now, because SelectMethod fills it. Setting the selection in code
    // sends no choice event, so the first fill has to be called directly.
    SelectMethod(methodChoice->GetSelection());
    outer->Add(presetList, wxSizerFlags(1).Expand().Border(wxTOP, 4));
    outer->AddSpacer(10);

    enableAll = new wxButton(this, wxID_ANY, Translate(L"Enable All"), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "button");
    disableAll = new wxButton(this, wxID_ANY, Translate(L"Disable All"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(enableAll);
    buttons->AddSpacer(12);
    buttons->Add(disableAll);
    outer->Add(buttons, wxSizerFlags(0));

    outerSizer = WrapWithPageMargins(outer);

    Bind(wxEVT_BUTTON, &oxPresetPrefsPanel::OnButton, this);
    Bind(wxEVT_CHOICE, &oxPresetPrefsPanel::OnMethodChoice, this);
    Bind(wxEVT_CHECKLISTBOX, &oxPresetPrefsPanel::OnPresetToggled, this);
}

oxPresetPrefsPanel::FilterInfo* oxPresetPrefsPanel::Shown() const
{
    // Null before the first selection, when the index is -1, and for an index beyond the copies.
    if (shownMethod < 0 || uint64_t(shownMethod) >= workingCopies.Count()) return nullptr;
    return workingCopies[uint64_t(shownMethod)];
}

void oxPresetPrefsPanel::SelectMethod(int index)
{
    // Set first, because Shown() looks the copy up through this index.
    shownMethod = index;
    FilterInfo* info = Shown();
    if (!info) return;
    presetList->Clear();
    info->InitStates();
    const std::vector<oxMethodPreset*> presets = GetBuiltInPresets(info->method);
    for (size_t k = 0; k < presets.size(); ++k)
    {
        const int item = presetList->Append(presets[k]->GetDisplayName());
        presetList->Check(item, k < info->states.size() && info->states[k] != 0);
    }
}

void oxPresetPrefsPanel::OnButton(wxCommandEvent& event)
{
    if (event.GetEventObject() != enableAll && event.GetEventObject() != disableAll)
    {
        event.Skip();
        return;
    }
    const bool on = event.GetEventObject() == enableAll;
    FilterInfo* info = Shown();
    for (unsigned i = 0; i < presetList->GetCount(); ++i)
    {
        // Ticking in code sends no toggle event, so the working copy is updated here by hand.
        presetList->Check(i, on);
        if (info && i < info->states.size()) info->states[i] = on ? 1 : 0;
    }
}

void oxPresetPrefsPanel::OnMethodChoice(wxCommandEvent& event)
{
    if (event.GetSelection() != -1) SelectMethod(event.GetSelection());
}

void oxPresetPrefsPanel::OnPresetToggled(wxCommandEvent& event)
{
    FilterInfo* info = Shown();
    const int item = event.GetInt();
    if (info && item >= 0 && size_t(item) < info->states.size())
        info->states[size_t(item)] = presetList->IsChecked(unsigned(item)) ? 1 : 0;
}

void oxPresetPrefsPanel::Apply()
{
    // One configuration serves all methods. It may be null: WriteDisabledPresets then still
    // updates the live bits.
    std::unique_ptr<wxFileConfig> config(OpenProductConfig());
    for (uint64_t i = 0; i < workingCopies.Count(); ++i)
        WriteDisabledPresets(workingCopies[i], config.get());
}
