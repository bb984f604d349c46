/*
 * Connects the method registry's presets with the combo, the custom preset dialogs and the preset
 * menu. Choosing a preset takes a position among the method's enabled presets, writes its settings
 * into the selected documents, marks the selection modified and updates the views. Adding,
 * renaming and deleting change both the preset in memory and its stored entry, so the order of
 * those steps matters. The manager's rows and the menu's item ids are mapped back to preset
 * positions through tables that are rebuilt with each list or menu.
 */
#include "libs/guicontrols/methodpresets.h"

#include <memory>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/oxfilterdocselection.h"
#include "common/jobs/oxupdateviewhint.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "libs/guicontrols/methodview.h"
#include "libs/guicontrols/oxresizemethodpanel.h"
#include "libs/i18n/translate.h"

namespace
{

// Offered as the default of the next "Add Custom Preset..." prompt.
wxString s_rememberedName;

// Caption of the prompts and message boxes; empty when there is no application object.
wxString DisplayName()
{
    return wxTheApp ? wxTheApp->GetAppDisplayName() : wxString();
}

// Callers may use GetFirstDoc on a result that is not null, since an empty selection is reported
// as null too.
oxFilterDocSelection* SelectionWithDocuments(oxMethodView* view)
{
    oxFilterDocSelection* doc = view ? view->GetSelectionDocument() : nullptr;
    return doc && doc->GetDocCount() > 0 ? doc : nullptr;
}

int64_t IndexAmongAll(const Filter* method, const oxMethodPreset* preset)
{
    // Compares addresses, not names, so the preset must be one of the registry's own objects; a
    // copy gives -1.
    const std::vector<oxMethodPreset*> all = GetAllPresets(method);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == preset) return int64_t(i);
    return -1;
}

bool IsCustomMade(const oxMethodPreset* preset)
{
    const int32_t both = oxMethodPreset::kCustom | oxMethodPreset::kTranslatable;
    // Both flags are required: a preset with only one of them does not count.
    return (preset->flags & both) == both;
}

void CopyValues(oxMethodSettings* target, const oxMethodSettings* source)
{
    // Settings are matched by position and the shorter list sets the limit, so surplus settings of
    // the target keep their values.
    for (uint64_t i = 0; i < target->GetCount() && i < source->GetCount(); ++i)
    {
        target->GetSetting(i)->state = source->GetSetting(i)->state;
        target->GetSetting(i)->value = source->GetSetting(i)->value;
    }
}

} // namespace

// Starts without entries; FillPresetCombo supplies them.
oxPresetCombo::oxPresetCombo(wxWindow* parent)
    : wxChoice(parent, kPresetComboId, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
               wxS("choice"))
{
}

void FillPresetCombo(oxPresetCombo* combo, const Filter* method)
{
    if (!combo) return;
    combo->Clear();
    const std::vector<oxMethodPreset*> all = GetAllPresets(method);
    for (size_t i = 0; i < all.size(); ++i)
    {
        const oxMethodPreset* p = all[i];
        // Disabled presets take no row, because ApplyPreset looks its row up among the enabled
        // ones. The star depends on the position among all presets, so no row carries it when the
        // first preset is disabled.
        if (!(p->flags & oxMethodPreset::kEnabled)) continue;
        combo->Append(i == 0 ? p->GetDisplayName() + wxS(" *") : p->GetDisplayName());
    }
    // The action rows must stay behind the presets. With five enabled presets they are rows 5 and
    // 6, which ApplyPreset rejects as out of range.
    combo->Append(TranslateLabel(L"Add Custom Preset..."));
    combo->Append(TranslateLabel(L"Manage Custom Presets..."));
    combo->SetSelection(0);
}

void SetPresetSelection(oxResizeMethodPanel* page, int row)
{
    if (!page) return;
    if (row == -1)
    {
        page->Disable();
        return;
    }
    oxPresetCombo* combo = page->GetCombo();
    // Read before the selection changes, since the test below asks whether a row was selected
    // until now.
    const int old = combo->GetSelection();
    if (row != -2) combo->SetSelection(row);
    if (old == wxNOT_FOUND)
    {
        page->GetPresetsLabel()->Enable();
        combo->Enable();
    }
}

void SelectPreset(oxMethodView* view, int row)
{
    oxResizeMethodPanel* page = view->GetMethodPanel(view->GetCurrentPage());
    if (!page) return;
    // -1 passes through to disable the page. Other negative rows turn into huge unsigned numbers
    // and are refused, so -2 has to go to SetPresetSelection directly.
    if (row != -1 && unsigned(row) >= page->GetCombo()->GetCount()) return;
    SetPresetSelection(page, row);
    view->ShowSettings(false);
}

void ApplyPreset(oxMethodView* view, int row)
{
    if (row == -1) return;
    oxFilterDocSelection* doc = SelectionWithDocuments(view);
    if (!doc) return;
    // The first document decides whose presets the row refers to.
    const Filter* m0 = doc->GetFirstDoc()->GetMethod();
    if (!m0) return;
    const std::vector<oxMethodPreset*> enabled = GetEnabledPresets(m0);
    if (unsigned(row) >= enabled.size()) return;
    const oxMethodPreset* preset = enabled[size_t(row)];
    const uint32_t id = m0->GetId();
    // Id and name are taken up front, so the preset itself is no longer needed once the views have
    // been updated.
    const wxString name = preset->name;
    const int64_t n = doc->GetDocCount();
    for (int64_t i = 0; i < n; ++i)
    {
        Filter* m = doc->GetDoc(i)->GetMethod();
        // Settings are matched by position and mean something only within one method, so documents
        // using another method are left as they are.
        if (m && m->GetId() == id) CopyValues(m, preset);
    }
    doc->Modify(true);
    oxUpdateViewHint hint(0x20008, 6, true);
    doc->UpdateAllViews(nullptr, &hint);
    SetDefaultPresetName(m0, name);
}

void AddCustomPresetFromDocument(oxResizeMethodPanel* page)
{
    oxMethodView* view = page->GetView();
    oxFilterDocSelection* doc = SelectionWithDocuments(view);
    if (!doc) return;
    Filter* source = doc->GetFirstDoc()->GetMethod();
    if (!source) return;
    const Filter* method = page->GetMethod();
    // Also reached after the user confirmed an empty name, which the prompt stores: the next call
    // then offers the default again.
    if (s_rememberedName.empty()) s_rememberedName = Translate(L"My preset");

    oxMethodPreset* existing = nullptr;
    wxString answer;
    for (;;)
    {
        wxTextEntryDialog prompt(nullptr, Translate(L"Specify a preset name:"), DisplayName(), s_rememberedName);
        prompt.CentreOnScreen();
        // Cancelling leaves the remembered name as it was.
        if (prompt.ShowModal() != wxID_OK) return;
        answer = prompt.GetValue();
        s_rememberedName = answer;
        if (answer.empty()) return;
        // The name becomes a group of the configuration: one that would address another group
        // is refused before anything is stored.
        if (!IsValidCustomPresetName(answer))
        {
            wxMessageBox(Translate(L"A preset name can't contain '/', '\\' or '..'."), DisplayName(),
                         wxOK | wxICON_INFORMATION);
            continue;
        }
        // A hit by either lookup counts as taken; the second one runs only if the first finds
        // nothing.
        existing = FindPreset(method, answer, false);
        if (!existing) existing = FindPreset(method, answer, true);
        if (!existing) break;
        // "Custom-made" holds the user's latest own values; stored as a custom preset it would
        // come back as a second entry of that name.
        if (!(existing->flags & oxMethodPreset::kCustom) || IsCustomMade(existing))
        {
            wxMessageBox(wxString::Format(Translate(L"Preset '%s' already exists and can't be overwritten."), answer),
                         DisplayName(), wxOK | wxICON_INFORMATION);
            return;
        }
        const int choice =
            wxMessageBox(wxString::Format(Translate(L"Preset '%s' already exists.\nDo you want to overwrite it?"), answer),
                         DisplayName(), wxYES_NO | wxCANCEL | wxICON_QUESTION);
        // Yes leaves the loop with existing set, which makes the code below overwrite it. No asks
        // for another name, and anything else gives up with nothing stored.
        if (choice == wxYES) break;
        if (choice != wxNO) return;
    }

    // From here on, a null existing means that a new preset has to be created and registered.
    oxMethodPreset* preset = existing;
    if (preset)
    {
        if (preset->name != answer)
        {
            // Group names keep their letter case: the old spelling's group goes, or both would
            // load next time.
            DeleteCustomPresetConfig(method, IndexAmongAll(method, preset));
            preset->name = answer;
        }
    }
    else
        preset = new oxMethodPreset(method, answer);
    // The values come from the first selected document, while the preset belongs to the page's
    // method.
    CopyValues(preset, source);
    // An overwritten preset is already in the registry's list; adding it again would list it
    // twice. A new one is handed over here and not deleted by this function.
    if (!existing) AddCustomPreset(method, preset);
    SaveCustomPreset(method, preset);

    // Refilling selects row 0, so the view is given the document's method again afterwards.
    FillPresetCombo(page->GetCombo(), method);
    view->ShowMethod(doc->GetFirstDoc()->GetMethod(), nullptr);
}

// ---------------------------------------------------------------------------------------------

wxString oxManageCustomPresetsDialog::GetTitle() const
{
    return Translate(L"Manage Custom Presets");
}

void oxManageCustomPresetsDialog::GetItems(wxArrayString& items)
{
    // Filled in step with the items: if the presets at 3 and 5 qualify, rows 0 and 1 map to 3 and
    // 5.
    presetIndexes.clear();
    const std::vector<oxMethodPreset*> all = GetAllPresets(method);
    for (size_t i = 0; i < all.size(); ++i)
        if ((all[i]->flags & 7) == (oxMethodPreset::kCustom | oxMethodPreset::kEnabled))
        {
            items.Add(all[i]->GetDisplayName());
            presetIndexes.push_back(int64_t(i));
        }
}

bool oxManageCustomPresetsDialog::IsAcceptableName(const wxString& name)
{
    // The same test as in AddCustomPresetFromDocument, so both ways of naming a preset follow one
    // rule.
    return IsValidCustomPresetName(name);
}

void oxManageCustomPresetsDialog::Rename(const wxString& name)
{
    // Without a valid row there is nothing to rename; the sign is tested first because the cast
    // would make a negative row huge.
    if (selected < 0 || size_t(selected) >= presetIndexes.size()) return;
    const int64_t index = presetIndexes[size_t(selected)];
    const std::vector<oxMethodPreset*> all = GetAllPresets(method);
    if (index < 0 || size_t(index) >= all.size()) return;
    oxMethodPreset* preset = all[size_t(index)];
    const wxString old = preset->name;
    // The new entry is written before the old one goes, so a failure keeps one of them.
    preset->name = name;
    // Saving goes by the preset's current name, which is why the new name is set for this call and
    // then taken back: the old entry is still to be removed under the old one.
    const bool saved = SaveCustomPreset(method, preset);
    preset->name = old;
    if (!saved) return;
    if (!DeleteCustomPresetConfig(method, index))
    {
        // The old entry could not be removed, so this tries to withdraw the new one and leaves the
        // preset under its old name.
        preset->name = name;
        DeleteCustomPresetConfig(method, index);
        preset->name = old;
        return;
    }
    preset->name = name;
}

void oxManageCustomPresetsDialog::Delete()
{
    if (selected < 0 || size_t(selected) >= presetIndexes.size()) return;
    const int64_t index = presetIndexes[size_t(selected)];
    // On failure the table stays as it is, in line with the unchanged presets.
    if (!DeleteCustomPreset(method, index)) return;
    presetIndexes.erase(presetIndexes.begin() + selected);
    // Deleting moves the later presets down by one. With {3, 5}, deleting row 0 leaves {5}, which
    // must become {4}.
    for (int64_t& later : presetIndexes)
        if (later > index) --later;
}

// ---------------------------------------------------------------------------------------------
// The preset menu of the "..." button.

void FullPanel::OnPresetButton(wxCommandEvent&)
{
    std::unique_ptr<wxMenu> menu(BuildPresetMenu());
    if (!menu) return;
    // Does not return before the menu is closed, so the menu can be destroyed at the end of this
    // function.
    PopupMenu(menu.get());
}

wxMenu* FullPanel::BuildPresetMenu()
{
    // Item ids of an earlier menu must not be found any more, even if no new menu is built.
    presetMenuMethods.clear();
    presetMenuPresets.clear();
    oxFilterDocSelection* doc = SelectionWithDocuments(view);
    if (!doc) return nullptr;
    const Filter* method = doc->GetFirstDoc()->GetMethod();
    const int64_t m = GetMethodCount();
    auto* menu = new wxMenu;
    // The documents' own method gets its presets at the top level only if it is known and shared
    // by the selection; with at most one registered method the sharing is not checked.
    const bool headed = !(m > 1 && !doc->HaveSameMethod()) && method;
    if (!headed)
        menu->Bind(wxEVT_MENU, &FullPanel::OnPresetMenu, this);
    else
    {
        const wxString heading = m > 1 ? wxString::Format(Translate(L"%s Presets:"), method->GetName())
                                       : wxString(Translate(L"Presets"));
        menu->Append(wxID_ANY, heading)->Enable(false);
        menu->AppendSeparator();
        AppendPresetItems(method, menu, doc->HaveSameMethodSettings());
        if (m > 1) menu->AppendSeparator();
    }
    for (int64_t i = 0; i < m; ++i)
    {
        const Filter* registered = GetMethod(i);
        // Already listed under the heading.
        if (headed && registered->GetId() == method->GetId()) continue;
        auto* sub = new wxMenu;
        AppendPresetItems(registered, sub, false);
        menu->AppendSubMenu(sub, registered->GetName());
    }
    // The caller owns the menu, and the menu owns its submenus.
    return menu;
}

void FullPanel::AppendPresetItems(const Filter* method, wxMenu* menu, bool check)
{
    menu->Bind(wxEVT_MENU, &FullPanel::OnPresetMenu, this);
    const std::vector<oxMethodPreset*> enabled = GetEnabledPresets(method);
    bool checked = false;
    for (size_t k = 0; k < enabled.size(); ++k)
    {
        const oxMethodPreset* p = enabled[k];
        // The custom-made entry appears only as the answer to "which preset is in use", so it is
        // left out when nothing is to be checked or an earlier preset already matched.
        if ((!check || checked) && IsCustomMade(p)) continue;
        wxMenuItem* item = menu->Append(wxID_ANY, p->GetDisplayName(), wxString(), check ? wxITEM_RADIO : wxITEM_NORMAL);
        presetMenuMethods[item->GetId()] = method->GetId();
        // Stores the position among the enabled presets, counting skipped ones, not the row in the
        // menu.
        presetMenuPresets[item->GetId()] = int(k);
        // Without a match the last preset is checked. With four presets, equality at 1 checks that
        // one; if none is equal, the check goes to 3.
        if (check && !checked && (p->IsEqual(*method) || k + 1 == enabled.size()))
        {
            item->Check(true);
            checked = true;
        }
    }
}

void FullPanel::OnPresetMenu(wxCommandEvent& event)
{
    const auto methodIt = presetMenuMethods.find(event.GetId());
    const auto presetIt = presetMenuPresets.find(event.GetId());
    if (methodIt == presetMenuMethods.end() || presetIt == presetMenuPresets.end())
    {
        // Not an item of this menu: the event is passed on to other handlers.
        event.Skip();
        return;
    }
    oxFilterDocSelection* doc = view->GetSelectionDocument();
    if (!doc) return;
    std::unique_ptr<Filter> s(CreateMethodWithPreset(FindMethodIndexById(methodIt->second), presetIt->second));
    if (!s) return;
    const int64_t n = doc->GetDocCount();
    // Unlike ApplyPreset, this gives each selected document the chosen method's settings, whatever
    // method it has now. The object lives only until the reset below, so no document may hold on
    // to the pointer.
    for (int64_t i = 0; i < n; ++i)
        doc->GetDoc(i)->SetMethodSettings(s.get());
    s.reset();
    doc->Modify(true);
    oxUpdateViewHint hint(8, 6, true);
    doc->UpdateAllViews(nullptr, &hint);
}
