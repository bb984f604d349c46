#include "common/oxmethodpreset.h"

#include "common/filter.h"
#include "common/methodregistry.h"
#include "libs/i18n/translate.h"

oxMethodPreset::oxMethodPreset(const wxString& n) : name(n) {}

oxMethodPreset::oxMethodPreset(const Filter* method, const wxString& n) : name(n)
{
    if (!method) return;
    methodIndex = method->GetMethodIndex();
    const std::vector<const FilterSettingInfo*>* infos = GetMethodSettingInfos(method);
    if (!infos) return;
    for (const FilterSettingInfo* info : *infos)
        values.Add(new oxMethodSettingValue(info, 1, 0.0f));
}

wxString oxMethodPreset::GetDisplayName() const
{
    if (flags & kTranslatable) return wxString(Translate(name.wc_str()));
    return name;
}
