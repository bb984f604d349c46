/*
 * Keeps the registered resize methods in s_methods and, at the same position in s_entries, the
 * setting descriptions, presets and default preset name of each. RegisterMethod gives a method its
 * index, and EntryOf uses that index to get back to the entry, so the functions that take a method
 * accept null and then return nothing or do nothing. Working objects come from CreateMethod, which
 * clones the registered object and gives the clone the values of the default preset.
 */
#include "common/methodregistry.h"

#include <wx/confbase.h>
#include <wx/fileconf.h>

#include "common/filter.h"
#include "common/oxmethodpreset.h"
#include "common/previewcache.h"
#include "libs/settings/settingsstore.h"

namespace
{
struct MethodEntry
{
    std::vector<const FilterSettingInfo*> infos; // static rows, never freed
    std::vector<oxMethodPreset*> presets;        // owned
    // Empty when no default is stored. It may also name a preset that is disabled or gone;
    // GetDefaultPreset then falls back without changing it.
    wxString defaultName;
};

std::vector<Filter*> s_methods;      // owned
std::vector<MethodEntry*> s_entries; // by method index
PreviewCache* s_previewCache = nullptr;

// The methods tried for the default, in this order. 'tsx2' belongs to no method here.
const uint32_t kDefaultMethodOrder[] = {MethodCode('t', 's', 'x', '2'), MethodCode('e', 'x', 't', 'r'),
                                        MethodCode('t', 's', 'm', 'x'), MethodCode('t', 's', 'x', 'l'),
                                        MethodCode('t', 's', 'c', 'l')};

const uint32_t kSimplestMethodCode = MethodCode('n', 'n', ' ', ' ');

// Goes by the index stored in the method and not by its address, so a clone that carries the index
// reaches the same entry. The sign is tested first because -1 cast to unsigned would become a huge
// number.
MethodEntry* EntryOf(const Filter* method)
{
    if (!method) return nullptr;
    const int64_t i = method->GetMethodIndex();
    if (i < 0 || uint64_t(i) >= s_entries.size()) return nullptr;
    return s_entries[size_t(i)];
}

bool NamesEqual(const wxString& a, const wxString& b)
{
    return KeyEqualsNoCase(a.wc_str(), b.wc_str());
}

wxString MethodGroup(const char* format, const Filter* method)
{
    return wxString::Format(wxString::FromUTF8(format), method->GetKey());
}

void CreateMethodSettingList(Filter* method, int64_t index)
{
    // EntryOf finds the entry only once the index is set and the entry is pushed, so both come
    // before InitSettings, which can then add to the entry through the public functions.
    method->SetMethodIndex(index);
    s_entries.push_back(new MethodEntry);
    method->InitSettings();

    auto* customMade = new oxMethodPreset(method, L"Custom-made");
    customMade->flags |= oxMethodPreset::kCustom;
    // "Custom-made" is not in the list yet, so it cannot find itself here. It starts with the
    // states and values of the first enabled preset, up to the shorter of the two setting counts.
    std::vector<oxMethodPreset*> enabled = GetEnabledPresets(method);
    if (!enabled.empty())
    {
        const oxMethodPreset* first = enabled.front();
        for (uint64_t i = 0; i < customMade->GetCount() && i < first->GetCount(); ++i)
        {
            customMade->GetSetting(i)->state = first->GetSetting(i)->state;
            customMade->GetSetting(i)->value = first->GetSetting(i)->value;
        }
    }
    s_entries.back()->presets.push_back(customMade);
}

void LoadMethodPresets(Filter* method, wxConfigBase* config)
{
    MethodEntry* e = EntryOf(method);
    config->SetPath(MethodGroup("/Resize Methods/%s", method));
    e->defaultName = config->Read(L"DefaultPreset", wxString());

    config->SetPath(MethodGroup("/Custom presets/%s", method));
    // The group names are collected first, so the enumeration is finished before any preset is
    // read through a path below the current group.
    std::vector<wxString> groups;
    wxString g;
    long cookie = 0;
    for (bool more = config->GetFirstGroup(g, cookie); more; more = config->GetNextGroup(g, cookie))
        groups.push_back(g);
    for (const wxString& name : groups)
    {
        if (!IsValidCustomPresetName(name) || !config->HasEntry(name + L"/Settings")) continue;
        auto* preset = new oxMethodPreset(method, name);
        preset->FromCommandLine(config->Read(name + L"/Settings", wxString()));
        preset->flags = (preset->flags | oxMethodPreset::kCustom) & ~oxMethodPreset::kTranslatable;
        // "Custom-made" has to stay last: with [A, B, Custom-made] the new preset X gives [A, B,
        // X, Custom-made].
        e->presets.insert(e->presets.end() - (e->presets.empty() ? 0 : 1), preset);
    }
    config->SetPath(L"/");
}

// Erasing moves later entries down by one, away from the indices their methods hold, so entries
// have to be removed from the end.
void UnregisterMethod(size_t index)
{
    MethodEntry* e = s_entries[index];
    for (oxMethodPreset* p : e->presets)
        delete p;
    delete e;
    s_entries.erase(s_entries.begin() + ptrdiff_t(index));
}
} // namespace

// Takes over the method unless it is null or already registered. The order of steps matters: the
// entry must exist before stored presets are read into it, and both must be there before the
// default preset is applied.
void RegisterMethod(Filter* method, wxConfigBase* config)
{
    if (!method) return;
    for (Filter* m : s_methods)
        if (m == method) return;
    if (s_methods.empty() && !s_previewCache) s_previewCache = new PreviewCache;
    CreateMethodSettingList(method, int64_t(s_entries.size()));
    if (config) LoadMethodPresets(method, config);
    ApplyDefaultPreset(method);
    s_methods.push_back(method);
}

int64_t GetMethodCount()
{
    return int64_t(s_methods.size());
}

Filter* GetMethod(int64_t index)
{
    return index >= 0 && uint64_t(index) < s_methods.size() ? s_methods[size_t(index)] : nullptr;
}

Filter* CreateMethod(int64_t index)
{
    if (index == kDefaultMethod) index = GetDefaultMethodIndex();
    Filter* registered = GetMethod(index);
    if (!registered) return nullptr;
    Filter* f = registered->Clone();
    if (f) ApplyDefaultPreset(f);
    return f;
}

Filter* CreateSimplestMethod()
{
    for (size_t i = 0; i < s_methods.size(); ++i)
        if (s_methods[i]->GetId() == kSimplestMethodCode) return CreateMethod(int64_t(i));
    return nullptr;
}

// The order of codes outweighs the order of registration: when 'extr' and 'tsmx' are both
// available, 'extr' wins. Among methods with the same code, the available one registered last
// wins. With no method registered the result is still 0, which GetMethod turns into null.
int64_t GetDefaultMethodIndex()
{
    for (uint32_t code : kDefaultMethodOrder)
        for (size_t i = s_methods.size(); i-- > 0;)
            if (s_methods[i]->GetId() == code && s_methods[i]->IsAvailable()) return int64_t(i);
    return 0;
}

int64_t FindMethod(const wxString& text)
{
    const int64_t count = GetMethodCount();
    for (int64_t i = 0; i < count; ++i)
        if (Filter* m = GetMethod(i); m && KeyEqualsNoCase(m->GetKey().wc_str(), text.wc_str())) return i;
    // A second pass, so that a key match in a later method beats a display name match in an
    // earlier one.
    for (int64_t i = 0; i < count; ++i)
        if (Filter* m = GetMethod(i); m && KeyEqualsNoCase(m->GetName().wc_str(), text.wc_str())) return i;
    return -1;
}

void UnregisterMethods()
{
    // Last to first, so no entry has moved when its turn comes. The presets were built with a
    // pointer to their method, so they go before the methods do.
    for (size_t i = s_entries.size(); i-- > 0;)
        UnregisterMethod(i);
    for (Filter* m : s_methods)
        delete m;
    s_methods.clear();
    delete s_previewCache;
    s_previewCache = nullptr;
}

void SaveDefaultPresetNames()
{
    wxConfigBase* config = OpenProductConfig();
    if (!config) return;
    for (size_t i = 0; i < s_methods.size() && i < s_entries.size(); ++i)
    {
        config->SetPath(MethodGroup("/Resize Methods/%s", s_methods[i]));
        const wxString& name = s_entries[i]->defaultName;
        // An empty name removes the entry instead of storing an empty one, and the method's group
        // goes too if nothing else is in it. The next SetPath is absolute, so it does not depend
        // on that group.
        if (!name.empty())
            config->Write(L"DefaultPreset", name);
        else if (config->HasEntry(L"DefaultPreset"))
            config->DeleteEntry(L"DefaultPreset", true);
    }
    config->SetPath(L"/");
    delete config;
}

PreviewCache* GetPreviewCache()
{
    return s_previewCache;
}

const std::vector<const FilterSettingInfo*>* GetMethodSettingInfos(const Filter* method)
{
    MethodEntry* e = EntryOf(method);
    return e ? &e->infos : nullptr;
}

void AddMethodSettingInfo(const Filter* method, const FilterSettingInfo* info)
{
    if (MethodEntry* e = EntryOf(method)) e->infos.push_back(info);
}

// Only the bits in mask are compared: value 0 with mask kCustom picks the presets whose custom bit
// is clear, and mask 0 picks all of them, since 0 equals 0.
std::vector<oxMethodPreset*> GetPresetsByFlags(const Filter* method, int32_t value, int32_t mask)
{
    std::vector<oxMethodPreset*> out;
    if (MethodEntry* e = EntryOf(method))
        for (oxMethodPreset* p : e->presets)
            if ((p->flags & mask) == (value & mask)) out.push_back(p);
    return out;
}

std::vector<oxMethodPreset*> GetAllPresets(const Filter* method)
{
    // Nothing is skipped, so a position in this list is also the position in the entry. The index
    // given to DeleteCustomPreset relies on that.
    return GetPresetsByFlags(method, 0, 0);
}

std::vector<oxMethodPreset*> GetBuiltInPresets(const Filter* method)
{
    return GetPresetsByFlags(method, 0, oxMethodPreset::kCustom);
}

std::vector<oxMethodPreset*> GetEnabledPresets(const Filter* method)
{
    return GetPresetsByFlags(method, oxMethodPreset::kEnabled, oxMethodPreset::kEnabled);
}

static oxMethodPreset* FindIn(const std::vector<oxMethodPreset*>& list, const wxString& text,
                              bool byDisplayName)
{
    for (oxMethodPreset* p : list)
        if (NamesEqual(byDisplayName ? p->GetDisplayName() : p->name, text)) return p;
    return nullptr;
}

oxMethodPreset* FindPreset(const Filter* method, const wxString& text, bool byDisplayName)
{
    return FindIn(GetAllPresets(method), text, byDisplayName);
}

oxMethodPreset* FindEnabledPreset(const Filter* method, const wxString& text, bool byDisplayName)
{
    return FindIn(GetEnabledPresets(method), text, byDisplayName);
}

wxString GetDefaultPresetName(const Filter* method)
{
    MethodEntry* e = EntryOf(method);
    return e ? e->defaultName : wxString();
}

void SetDefaultPresetName(const Filter* method, const wxString& name)
{
    if (MethodEntry* e = EntryOf(method)) e->defaultName = name;
}

// The stored name counts only while its preset is enabled; otherwise the first enabled preset is
// taken.
oxMethodPreset* GetDefaultPreset(const Filter* method)
{
    MethodEntry* e = EntryOf(method);
    if (!e) return nullptr;
    std::vector<oxMethodPreset*> enabled = GetEnabledPresets(method);
    if (!e->defaultName.empty())
        for (oxMethodPreset* p : enabled)
            if (NamesEqual(p->name, e->defaultName)) return p;
    if (!enabled.empty()) return enabled.front();
    // Every preset disabled: the method still starts from its first preset.
    return e->presets.empty() ? nullptr : e->presets.front();
}

void ApplyDefaultPreset(Filter* method)
{
    const oxMethodPreset* preset = GetDefaultPreset(method);
    const std::vector<const FilterSettingInfo*>* infos = GetMethodSettingInfos(method);
    if (!preset || !infos) return;
    for (uint64_t i = 0; i < infos->size() && i < preset->GetCount(); ++i)
        method->AddSetting(new oxMethodSettingValue(*preset->GetSetting(i)));
}

void InsertPreset(const Filter* method, oxMethodPreset* preset, int64_t index)
{
    MethodEntry* e = EntryOf(method);
    if (!e || !preset) return;
    // With three presets, index 3 is still a valid insert position at the end, while -1 and 4 take
    // the append branch.
    if (index < 0 || uint64_t(index) > e->presets.size())
        e->presets.push_back(preset);
    else
        e->presets.insert(e->presets.begin() + index, preset);
}

void AddCustomPreset(const Filter* method, oxMethodPreset* preset)
{
    MethodEntry* e = EntryOf(method);
    if (!e || !preset) return;
    preset->flags = (preset->flags | oxMethodPreset::kCustom) & ~oxMethodPreset::kTranslatable;
    e->presets.insert(e->presets.end() - (e->presets.empty() ? 0 : 1), preset);
}

bool IsValidCustomPresetName(const wxString& name)
{
    return !name.empty() && name.Find(L'/') == wxNOT_FOUND && name.Find(L'\\') == wxNOT_FOUND &&
           name.Find(L"..") == wxNOT_FOUND;
}

// Writes the configuration only. The list in memory stays as it is; AddCustomPreset is what
// changes that.
bool SaveCustomPreset(const Filter* method, const oxMethodPreset* preset)
{
    if (!method || !preset || !IsValidCustomPresetName(preset->name)) return false;
    wxConfigBase* config = OpenProductConfig();
    if (!config) return false;
    const wxString path = wxString::Format(L"/Custom presets/%s/%s/Settings", method->GetKey(), preset->name);
    const bool ok = config->Write(path, preset->ToCommandLine(false));
    delete config;
    return ok;
}

bool DeleteCustomPresetConfig(const Filter* method, int64_t index)
{
    std::vector<oxMethodPreset*> all = GetAllPresets(method);
    if (index < 0 || uint64_t(index) >= all.size()) return false;
    const oxMethodPreset* preset = all[size_t(index)];
    if (!(preset->flags & oxMethodPreset::kCustom) || !IsValidCustomPresetName(preset->name)) return false;
    wxConfigBase* config = OpenProductConfig();
    if (!config) return false;
    config->SetPath(MethodGroup("/Custom presets/%s", method));
    const bool ok = config->DeleteGroup(preset->name);
    config->SetPath(L"/");
    delete config;
    return ok;
}

bool DeleteCustomPreset(const Filter* method, int64_t index)
{
    // Success means that the index lies within the full list and that the entry exists, so neither
    // is tested again. If the stored group cannot be deleted, the preset stays in memory too.
    if (!DeleteCustomPresetConfig(method, index)) return false;
    MethodEntry* e = EntryOf(method);
    delete e->presets[size_t(index)];
    e->presets.erase(e->presets.begin() + index);
    return true;
}

void ReadDisabledPresets(const Filter* method, wxConfigBase* config)
{
    if (!method || !config) return;
    config->SetPath(MethodGroup("/Resize Methods/%s", method));
    const wxString list = config->Read(L"DisabledPresets", wxString());
    config->SetPath(L"/");
    if (list.empty()) return;
    size_t start = 0;
    // For "A|B" the names start at 0 and 2, and start then becomes 4, which ends the loop. Names
    // without a preset are skipped. Bits are only cleared here, never set.
    while (start < list.length())
    {
        size_t bar = list.find(L'|', start);
        if (bar == wxString::npos) bar = list.length();
        if (oxMethodPreset* p = FindPreset(method, list.substr(start, bar - start), false))
            p->flags &= ~oxMethodPreset::kEnabled;
        start = bar + 1;
    }
}
