/*
 * Keeps named output sizes with their resize methods in the configuration and applies them to the
 * selected documents. A button click reloads s_loaded, builds a menu over it and pops it up; the
 * menu handler then adds a profile, opens the manage dialog or applies the chosen one. The menu
 * map and the dialog both address profiles by their index in s_loaded, so the list has to be
 * loaded before the menu is built. Changes are written to the configuration at once, under the
 * profile's number.
 */
#include "libs/guicontrols/resizeprofiles.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/oxfilterdocselection.h"
#include "common/jobs/oxupdateviewhint.h"
#include "common/methodregistry.h"
#include "libs/guicontrols/methodview.h"
#include "libs/i18n/translate.h"
#include "libs/settings/settingsstore.h"

namespace
{

const wchar_t kProfilesGroup[] = L"/Resize Profiles";

// Kept in ascending order of number, since AddProfile takes the last entry as the highest loaded
// one.
std::vector<ResizeProfile*> s_loaded; // owned, by number
// Menu item id to index in s_loaded; it fits only the list the menu was built from.
std::unordered_map<int, size_t> s_menuItems;
int s_addItemId = wxID_NONE;
int s_manageItemId = wxID_NONE;

wxString DisplayName()
{
    return wxTheApp ? wxTheApp->GetAppDisplayName() : wxString();
}

wxString GroupOf(uint32_t number)
{
    return wxString::Format(L"%s/%u", kProfilesGroup, unsigned(number));
}

// A group name made of decimal digits alone, within range.
bool ParseNumber(const wxString& name, uint32_t* number)
{
    // Ten digits are enough for any 32-bit number and keep n far below the 64-bit limit, so the
    // sum can't wrap before the range check. "4294967295" passes, "4294967296" has ten digits too
    // but is refused below.
    if (name.empty() || name.length() > 10) return false;
    unsigned long long n = 0;
    for (wxUniChar c : name)
    {
        if (c < '0' || c > '9') return false;
        n = n * 10 + unsigned(c.GetValue() - '0');
    }
    if (n > 0xFFFFFFFFull) return false;
    *number = uint32_t(n);
    return true;
}

std::vector<wxString> StoredGroups(wxConfigBase* config)
{
    // The names are collected first, so callers can change the path or read entries without
    // disturbing the enumeration.
    std::vector<wxString> groups;
    config->SetPath(kProfilesGroup);
    wxString g;
    long cookie = 0;
    for (bool more = config->GetFirstGroup(g, cookie); more; more = config->GetNextGroup(g, cookie))
        groups.push_back(g);
    config->SetPath(L"/");
    return groups;
}

// The highest number a stored group is named by, also of groups that did not load here.
bool HighestStoredNumber(uint32_t* highest)
{
    std::unique_ptr<wxFileConfig> config(OpenProductConfig());
    if (!config) return false;
    bool any = false;
    for (const wxString& g : StoredGroups(config.get()))
    {
        uint32_t n = 0;
        if (!ParseNumber(g, &n)) continue;
        // The caller's value is not read until a first number has been found, and it stays
        // untouched when the result is false.
        if (!any || n > *highest) *highest = n;
        any = true;
    }
    return any;
}

oxFilterDocSelection* CurrentSelection()
{
    // Null when there is no current method view; both callers check for it.
    oxMethodView* view = GetCurrentMethodView();
    return view ? view->GetSelectionDocument() : nullptr;
}

// Stores the size and method of the first selected document under a name the user enters. Only the
// configuration is changed, not s_loaded; the new profile shows up at the next load.
void AddProfile()
{
    oxFilterDocSelection* doc = CurrentSelection();
    if (!doc || doc->GetDocCount() == 0) return;
    FilterDoc* s = doc->GetFirstDoc();
    if (!s || !s->GetMethod()) return;
    wxString text = s->DescribeSize() + wxS(" ") + s->DescribeMethodSettings();
    // One above every number in use, loaded or only stored, so no profile is overwritten by a
    // new one (also none this machine could not load).
    bool any = !s_loaded.empty();
    uint32_t highest = any ? s_loaded.back()->number : 0;
    uint32_t stored = 0;
    if (HighestStoredNumber(&stored))
    {
        // With 0 and 2 loaded and a group 5 that is only stored, highest becomes 5 and the new
        // profile gets 6. With nothing loaded or stored the first number is 0.
        highest = any ? std::max(highest, stored) : stored;
        any = true;
    }
    uint32_t number = any ? highest + 1 : 0;
    for (;;)
    {
        wxTextEntryDialog prompt(nullptr, Translate(L"Specify a resize profile name:"), DisplayName(), text);
        prompt.CentreOnScreen();
        if (prompt.ShowModal() != wxID_OK) return;
        text = prompt.GetValue();
        // An empty name ends the command like Cancel; LoadResizeProfiles would skip such a profile
        // anyway.
        if (text.empty()) return;
        const ResizeProfile* same = nullptr;
        for (const ResizeProfile* p : s_loaded)
            if (p->name == text) same = p;
        if (!same) break;
        const wxString question = wxString::Format(Translate(L"Resize profile '%s' already exists."), text) +
                                  wxS("\n") + Translate(L"Do you want to overwrite it?");
        const int answer = wxMessageBox(question, DisplayName(), wxYES_NO | wxCANCEL | wxICON_QUESTION);
        // No asks for another name, with the refused one as the default text; Yes takes over the
        // number of the existing profile, so the save replaces its entries; Cancel stores nothing.
        if (answer == wxNO) continue;
        if (answer != wxYES) return;
        number = same->number;
        break;
    }
    ResizeProfile profile;
    profile.number = number;
    profile.name = text;
    s->CopyTo(&profile.size);
    // The local profile owns the clone and deletes it on return.
    profile.method = s->GetMethod()->CloneWithSettings();
    // Overwriting a profile read from an unnumbered group moves it to its number.
    for (const ResizeProfile* p : s_loaded)
        if (p->number == number) profile.storedGroup = p->storedGroup;
    SaveResizeProfile(&profile);
}

// Gives the size and method settings to every document of the selection, then marks the selection
// as modified and updates its views once, after the last document has changed.
void ApplyProfile(const ResizeProfile* profile)
{
    oxFilterDocSelection* doc = CurrentSelection();
    if (!doc) return;
    const int64_t n = doc->GetDocCount();
    for (int64_t i = 0; i < n; ++i)
    {
        FilterDoc* d = doc->GetDoc(i);
        profile->size.CopyTo(d);
        d->SetMethodSettings(profile->method);
    }
    doc->Modify(true);
    oxUpdateViewHint hint(0x2000C, 6, true);
    doc->UpdateAllViews(nullptr, &hint);
}

} // namespace

ResizeProfile::~ResizeProfile()
{
    // The profile is the sole owner, as copying is disabled; deleting null is harmless for a
    // profile without a method.
    delete method;
}

void ClearResizeProfiles()
{
    // Every pointer taken from the list is invalid after this, so the menu must be built again
    // from the newly loaded profiles.
    for (ResizeProfile* p : s_loaded)
        delete p;
    s_loaded.clear();
}

const std::vector<ResizeProfile*>& GetLoadedResizeProfiles()
{
    return s_loaded;
}

int GetAddResizeProfileItemId()
{
    return s_addItemId;
}

int GetManageResizeProfilesItemId()
{
    return s_manageItemId;
}

void LoadResizeProfiles()
{
    ClearResizeProfiles();
    std::unique_ptr<wxFileConfig> config(OpenProductConfig());
    if (!config) return;
    const std::vector<wxString> groups = StoredGroups(config.get());
    // All stored numbers are gathered before any is handed out, including those of groups skipped
    // below.
    std::set<uint32_t> used;
    for (const wxString& g : groups)
        if (uint32_t n = 0; ParseNumber(g, &n)) used.insert(n);

    config->SetPath(kProfilesGroup);
    uint32_t counter = 0;
    for (const wxString& g : groups)
    {
        wxString name, size, methodName, settings;
        // A group without a name, size or known method is passed over but stays in the
        // configuration. These checks come before CreateMethod, so skipping has nothing to free.
        if (!config->Read(g + L"/Name", &name) || name.empty()) continue;
        if (!config->Read(g + L"/Size", &size)) continue;
        if (!config->Read(g + L"/MethodName", &methodName)) continue;
        const int64_t index = FindMethod(methodName);
        if (index < 0) continue;
        Filter* m = CreateMethod(index);
        if (!m) continue;
        // Missing settings are no reason to skip; the method then stays as CreateMethod made it.
        if (config->Read(g + L"/MethodSettings", &settings)) m->FromCommandLine(settings);
        uint32_t number = 0;
        const bool numbered = ParseNumber(g, &number);
        if (!numbered)
        {
            // A name that is no number gets one that no stored group has, so changing this
            // profile never reaches another profile's group.
            number = counter + 1;
            // If the groups come as "10", "9", "abc", the counter is 9 at "abc"; 10 is taken, so
            // it gets 11.
            while (used.count(number))
                ++number;
            used.insert(number);
        }
        counter = number;
        auto* profile = new ResizeProfile;
        profile->number = number;
        profile->name = name;
        profile->size.FromString(size, 0);
        profile->method = m;
        if (!numbered) profile->storedGroup = g;
        s_loaded.push_back(profile);
    }
    config->SetPath(L"/");
    // Group names need not come in numeric order, for example "10" before "9".
    std::stable_sort(s_loaded.begin(), s_loaded.end(),
                     [](const ResizeProfile* a, const ResizeProfile* b) { return a->number < b->number; });
}

wxMenu* BuildResizeProfilesMenu()
{
    s_menuItems.clear();
    auto* menu = new wxMenu;
    for (size_t i = 0; i < s_loaded.size(); ++i)
    {
        wxMenuItem* item = menu->Append(wxID_ANY, s_loaded[i]->name, wxString());
        s_menuItems[item->GetId()] = i;
    }
    if (!s_loaded.empty()) menu->AppendSeparator();
    s_addItemId = menu->Append(wxID_ANY, TranslateLabel(L"Add Resize Profile..."))->GetId();
    wxMenuItem* manage = menu->Append(wxID_ANY, TranslateLabel(L"Manage Resize Profiles..."));
    s_manageItemId = manage->GetId();
    manage->Enable(!s_loaded.empty());
    // Bound without an id, so the handler gets the commands of all items and tells them apart by
    // the ids stored above.
    menu->Bind(wxEVT_MENU, &OnResizeProfilesMenu);
    return menu;
}

void OnResizeProfilesButton(wxCommandEvent& event)
{
    wxButton* button = GetResizeProfilesButton();
    // Events of other controls are passed on to their own handlers.
    if (!button || event.GetEventObject() != button)
    {
        event.Skip();
        return;
    }
    LoadResizeProfiles();
    std::unique_ptr<wxMenu> menu(BuildResizeProfilesMenu());
    button->PopupMenu(menu.get());
}

void OnResizeProfilesMenu(wxCommandEvent& event)
{
    const int id = event.GetId();
    if (id == s_addItemId)
    {
        AddProfile();
        return;
    }
    if (id == s_manageItemId)
    {
        oxManageResizeProfilesDialog dialog;
        dialog.CentreOnScreen();
        dialog.ShowModal();
        return;
    }
    const auto it = s_menuItems.find(id);
    // The index is checked as well, because the list can have become shorter since the menu was
    // built.
    if (it == s_menuItems.end() || it->second >= s_loaded.size())
    {
        event.Skip();
        return;
    }
    ApplyProfile(s_loaded[it->second]);
}

bool SaveResizeProfile(ResizeProfile* profile)
{
    if (!profile || !profile->method) return false;
    std::unique_ptr<wxFileConfig> config(OpenProductConfig());
    if (!config) return false;
    const wxString group = GroupOf(profile->number);
    // A profile from an unnumbered group moves: the old group goes and the name is cleared, so
    // later saves and deletions use the number. Otherwise the next load would find the profile
    // twice.
    if (!profile->storedGroup.empty())
    {
        config->DeleteGroup(wxString(kProfilesGroup) + L"/" + profile->storedGroup);
        profile->storedGroup.clear();
    }
    config->SetPath(group);
    bool ok = config->Write(L"Name", profile->name);
    // Write stands before "&& ok", so the remaining entries are still written after one has
    // failed.
    ok = config->Write(L"Size", profile->size.ToCommandLine()) && ok;
    ok = config->Write(L"MethodName", profile->method->GetKey()) && ok;
    ok = config->Write(L"MethodSettings", profile->method->ToCommandLine(false)) && ok;
    config->SetPath(L"/");
    return ok;
}

bool DeleteResizeProfileConfig(ResizeProfile* profile)
{
    if (!profile) return false;
    std::unique_ptr<wxFileConfig> config(OpenProductConfig());
    if (!config) return false;
    // A profile not saved since it was loaded from an unnumbered group still lives under that old
    // name.
    const wxString group = profile->storedGroup.empty() ? GroupOf(profile->number)
                                                        : wxString(kProfilesGroup) + L"/" + profile->storedGroup;
    return config->DeleteGroup(group);
}

// ---------------------------------------------------------------------------------------------

wxString oxManageResizeProfilesDialog::GetTitle() const
{
    return Translate(L"Manage Resize Profiles");
}

void oxManageResizeProfilesDialog::GetItems(wxArrayString& items)
{
    // Same order as s_loaded, which lets the other methods use the selected row as an index.
    for (const ResizeProfile* p : s_loaded)
        items.Add(p->name);
}

void oxManageResizeProfilesDialog::Rename(const wxString& name)
{
    if (selected < 0 || size_t(selected) >= s_loaded.size()) return;
    ResizeProfile* p = s_loaded[size_t(selected)];
    p->name = name;
    SaveResizeProfile(p);
}

// Exchanges the selected profile with a neighbour; at the end of the list nothing happens.
void oxManageResizeProfilesDialog::Move(bool up)
{
    const int k = up ? selected + 1 : selected - 1;
    if (selected < 0 || k < 0 || size_t(selected) >= s_loaded.size() || size_t(k) >= s_loaded.size()) return;
    std::swap(s_loaded[size_t(selected)], s_loaded[size_t(k)]);
    // The numbers are swapped back to their places: A(3), B(7) becomes B(3), A(7). The list stays
    // sorted, and both must be saved, as each now belongs in the other's group.
    std::swap(s_loaded[size_t(selected)]->number, s_loaded[size_t(k)]->number);
    SaveResizeProfile(s_loaded[size_t(selected)]);
    SaveResizeProfile(s_loaded[size_t(k)]);
}

void oxManageResizeProfilesDialog::Delete()
{
    if (selected < 0 || size_t(selected) >= s_loaded.size()) return;
    ResizeProfile* p = s_loaded[size_t(selected)];
    // The stored group is removed first, while the profile that names it still exists.
    DeleteResizeProfileConfig(p);
    delete p;
    s_loaded.erase(s_loaded.begin() + selected);
}
