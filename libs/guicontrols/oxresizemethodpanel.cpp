/*
 * Builds one page of controls from a method's setting descriptions and carries the user's changes
 * into the selected documents. The index of a setting is the common key: the same number addresses
 * the control, its description, the value in a document's method and the value in a preset. The
 * check box, edit and choice handlers only work out that index and call OnSettingChanged, which
 * writes to the documents, brings the preset combo into line and then informs the views. Choosing
 * a row of the combo takes another path, through ApplyPreset or the custom preset functions.
 */
#include "libs/guicontrols/oxresizemethodpanel.h"

#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/oxfilterdocselection.h"
#include "common/jobs/oxupdateviewhint.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "libs/guicontrols/methodpresets.h"
#include "libs/guicontrols/methodview.h"
#include "libs/i18n/translate.h"

// The entries are searched in order, so the preset combo must stand before the wxID_ANY choice
// entry. Otherwise OnValueChoice would receive the combo's event, find that it is no
// CommonValueChoice and drop it.
wxBEGIN_EVENT_TABLE(oxResizeMethodPanel, wxPanel)
    EVT_CHECKBOX(wxID_ANY, oxResizeMethodPanel::OnCheckBox)
    EVT_COMMAND(wxID_ANY, tcEVT_EDITRANGE_CHANGED, oxResizeMethodPanel::OnValueEdit)
    EVT_CHOICE(kPresetComboId, oxResizeMethodPanel::OnPresetChoice)
    EVT_CHOICE(wxID_ANY, oxResizeMethodPanel::OnValueChoice)
wxEND_EVENT_TABLE()

oxResizeMethodPanel::oxResizeMethodPanel(oxMethodView* ownerView, wxWindow* parent, Filter* registered)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      method(registered), view(ownerView)
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* presetRow = new wxBoxSizer(wxHORIZONTAL);
    presetsLabel = new wxStaticText(this, wxID_ANY, Translate(L"Presets:"));
    presetRow->Add(presetsLabel, 0, wxALIGN_CENTER_VERTICAL);
    combo = new oxPresetCombo(this);
    combo->SetToolTip(Translate(L"Selects the resize method's pre-customized settings"));
    presetRow->Add(combo, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    top->Add(presetRow, 0, wxEXPAND | wxTOP | wxBOTTOM, 8);
    FillPresetCombo(combo, method);

    settingsSizer = new wxBoxSizer(wxVERTICAL);
    const std::vector<const FilterSettingInfo*>* infos = GetMethodSettingInfos(method);
    const std::vector<oxMethodPreset*> presets = GetAllPresets(method);
    // The first preset supplies the values the controls start with.
    const oxMethodPreset* reference = presets.empty() ? nullptr : presets.front();
    if (infos)
        for (size_t i = 0; i < infos->size(); ++i)
        {
            const FilterSettingInfo* info = (*infos)[i];
            // The range test works as long as kGroup and kSlider lie between kSwitch and kCheck in
            // the enumeration. Each setting that fails it still adds a null entry, which keeps the
            // later indexes right.
            if (!info->visible || info->type < FilterSettingInfo::kSwitch || info->type > FilterSettingInfo::kCheck)
            {
                controls.emplace_back();
                continue;
            }
            const wxString raw = wxString::FromUTF8(info->label ? info->label : "");
            // A label that starts with "|" is used as it stands, without a translation lookup.
            const wxString label = raw.StartsWith(wxS("|")) ? raw : wxString(Translate(raw.wc_str()));
            TriStateContainer* control = nullptr;
            switch (info->type)
            {
            case FilterSettingInfo::kSwitch:
                control = new CheckedDelimiterContainer(this, label, 4, 4);
                break;
            case FilterSettingInfo::kGroup:
                control = new LineDelimiterContainer(this, label, 4, 4);
                break;
            case FilterSettingInfo::kSlider:
                control = new CommonValue(this, label, info->min, info->max, 1);
                break;
            default:
                control = new TriStateCheckBoxContainer(this, label);
                break;
            }
            control->info = info;
            // A preset may hold fewer settings than the method describes; controls beyond its end
            // keep the state they were built with.
            if (reference && i < reference->GetCount())
                control->Set(reference->GetSetting(i)->state, reference->GetSetting(i)->value);
            // The vector owns the container from here on; the raw pointer stays valid for the
            // layout steps below.
            controls.emplace_back(control);
            if (i > 0) settingsSizer->AddSpacer(3);
            // Sliders and check boxes are indented by 12 to stand as members of the switch or
            // group above them.
            if (info->type == FilterSettingInfo::kSlider || info->type == FilterSettingInfo::kCheck)
                control->rowSizer->Prepend(12, 12);
            settingsSizer->Add(control->rowSizer, 0, wxEXPAND);
        }
    top->Add(settingsSizer, 0, wxEXPAND);
    // The settings start out hidden; GetSettingsSizer gives other code the sizer it needs to show
    // them.
    top->Hide(settingsSizer);
    top->AddStretchSpacer(1);
    SetSizer(top);
}

oxResizeMethodPanel::~oxResizeMethodPanel() = default;

TriStateContainer* oxResizeMethodPanel::GetControl(int64_t i) const
{
    return i >= 0 && size_t(i) < controls.size() ? controls[size_t(i)].get() : nullptr;
}

// Null is turned away first, because it would otherwise match the empty place of a setting without
// a control.
int64_t oxResizeMethodPanel::IndexOf(const TriStateContainer* control) const
{
    if (!control) return -1;
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].get() == control) return int64_t(i);
    return -1;
}

// Finds the container by asking each row's sizer whether it directly holds the box that sent the
// event. The container's value is updated before OnSettingChanged runs, and a box that belongs to
// no row is ignored.
void oxResizeMethodPanel::OnCheckBox(wxCommandEvent& event)
{
    wxWindow* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!window) return;
    for (size_t i = 0; i < controls.size(); ++i)
    {
        TriStateContainer* control = controls[i].get();
        if (!control || !control->rowSizer->GetItem(window, false)) continue;
        control->SetValue(event.IsChecked() ? 1.0f : 0.0f);
        OnSettingChanged(this, int64_t(i));
        return;
    }
}

void oxResizeMethodPanel::OnValueEdit(wxCommandEvent& event)
{
    // Checked before converting (the toolkit's cast macro converts first).
    auto* edit = dynamic_cast<CommonValueEdit*>(event.GetEventObject());
    if (!edit) return;
    const int64_t i = IndexOf(edit->owner);
    if (i != -1) OnSettingChanged(this, i);
}

void oxResizeMethodPanel::OnValueChoice(wxCommandEvent& event)
{
    auto* choice = dynamic_cast<CommonValueChoice*>(event.GetEventObject());
    if (!choice) return;
    const int64_t i = IndexOf(choice->owner);
    if (i != -1) OnSettingChanged(this, i);
}

// Rows below the number of enabled presets apply that preset, the last row opens the management
// dialog, and a row between them stores a custom preset. With 5 enabled presets in a combo of 7
// rows, rows 0 to 4 apply, row 5 adds and row 6 manages.
void oxResizeMethodPanel::OnPresetChoice(wxCommandEvent& event)
{
    oxFilterDocSelection* doc = view->GetSelectionDocument();
    if (!doc || doc->GetDocCount() == 0) return;
    const int row = event.GetSelection();
    const int n = int(GetEnabledPresets(method).size());
    if (row < n)
    {
        ApplyPreset(view, row);
        return;
    }
    Filter* current = GetCurrentDocumentMethod();
    if (row == int(combo->GetCount()) - 1)
    {
        oxManageCustomPresetsDialog dialog;
        dialog.method = current;
        dialog.CentreOnScreen();
        dialog.ShowModal();
        // The dialog can rename, delete or move presets, so the rows are built again from the
        // current ones.
        FillPresetCombo(combo, method);
    }
    else
        AddCustomPresetFromDocument(this);
    // The documents may have changed meanwhile (a preset added for them).
    view->ShowMethod(GetCurrentDocumentMethod(), nullptr);
}

// The first document serves as the reference: its values fill the controls of a switch's members,
// later documents copy from those controls, and the preset shown in the combo is matched against
// its method alone. Documents must therefore be visited in order. Documents without a method are
// passed over.
void OnSettingChanged(oxResizeMethodPanel* page, int64_t i)
{
    oxMethodView* view = page->GetView();
    oxFilterDocSelection* doc = view->GetSelectionDocument();
    if (!doc) return;
    TriStateContainer* control = page->GetControl(i);
    if (!control || !control->GetInfo()) return;
    oxUpdateViewHint hint(8, 6, true);
    const int64_t n = page->GetControlCount();
    const int32_t type = control->GetInfo()->type;
    const int64_t docs = doc->GetDocCount();
    for (int64_t d = 0; d < docs; ++d)
    {
        Filter* m = doc->GetDoc(d)->GetMethod();
        if (!m) continue;
        switch (type)
        {
        case FilterSettingInfo::kSwitch:
        {
            // Set for switches and check boxes but not for sliders, so a receiver of the hint can
            // tell these changes apart.
            hint.flags |= 0x20000;
            auto* box = static_cast<CheckedDelimiterContainer*>(control)->checkBox;
            // Anything but a full check mark counts as off, so the undetermined third state gives
            // 0.
            const int32_t s = box->Get3StateValue() == wxCHK_CHECKED ? 1 : 0;
            control->Set(s, s ? 1.0f : 0.0f);
            m->SetState(i, s);
            m->SetValue(i, s ? 1.0f : 0.0f);
            // Carries the switch's state to its members, the sliders and check boxes that follow
            // it. With a switch at 0, a slider at 1, a check box at 2 and a switch at 3, a change
            // at 0 reaches 1 and 2 and stops at 3. An empty place ends the run too.
            for (int64_t j = i + 1; j < n; ++j)
            {
                TriStateContainer* member = page->GetControl(j);
                if (!member || !member->GetInfo()) break;
                const int32_t t = member->GetInfo()->type;
                if (t != FilterSettingInfo::kSlider && t != FilterSettingInfo::kCheck) break;
                if (d == 0)
                {
                    // The control takes over the first document's value here, which the branch
                    // below then hands to the other documents.
                    member->Set(s, m->GetValue(j));
                    m->SetState(j, s);
                }
                else
                {
                    m->SetState(j, s);
                    // Values are made equal only when switching on; when switching off, each
                    // further document keeps its own value.
                    if (s == 1) m->SetValue(j, member->GetValue());
                }
            }
            break;
        }
        case FilterSettingInfo::kSlider:
            // Only the value is written; the state stays with the switch that governs the slider.
            m->SetValue(i, control->GetValue());
            break;
        case FilterSettingInfo::kCheck:
        {
            hint.flags |= 0x20000;
            auto* box = static_cast<TriStateCheckBoxContainer*>(control)->checkBox;
            m->SetValue(i, box->Get3StateValue() == wxCHK_CHECKED ? 1.0f : 0.0f);
            break;
        }
        default:
            break;
        }
        if (d != 0) continue;
        const std::vector<oxMethodPreset*> enabled = GetEnabledPresets(m);
        const int count = int(enabled.size());
        int match = -1;
        // The last enabled preset is left out of the comparison because it is the fallback for
        // settings that match no other. With 4 enabled presets, 0 to 2 are compared, the first
        // equal one wins, and 3 is selected if none is equal.
        for (int k = 0; k + 1 < count && match == -1; ++k)
            if (enabled[size_t(k)]->IsEqual(*m)) match = k;
        if (match != -1)
            SelectPreset(view, match);
        else if (count > 0)
        {
            // Selecting the fallback again is avoided while it is already shown, as during further
            // edits of the same settings.
            if (page->GetCombo()->GetSelection() != count - 1) SelectPreset(view, count - 1);
            const std::vector<oxMethodPreset*> all = GetAllPresets(m);
            oxMethodPreset* customMade = all.back();
            // The edited setting is recorded in the last of all presets after the selection has
            // been changed.
            customMade->SetState(i, m->GetState(i));
            customMade->SetValue(i, m->GetValue(i));
        }
    }
    doc->Modify(true);
    // Sent once, after the loop, so that views read documents that are all up to date. The page's
    // own view is named as the sender, which wxDocument leaves out of the update.
    doc->UpdateAllViews(view, &hint);
}
