/*
 * Copies methods and starts their runs, while setting descriptions and presets are handed on to
 * the registry. Clone gives an object without values and CopySettingsTo appends them, so
 * CloneWithSettings has to call them in that order.
 */
#include "common/filter.h"

#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "common/resizerinterface.h"

Filter* Filter::Clone() const
{
    Filter* f = NewInstance();
    if (f) f->SetMethodIndex(GetMethodIndex());
    return f;
}

void Filter::CopySettingsTo(oxMethodSettings* target) const
{
    if (!target) return;
    const std::vector<const FilterSettingInfo*>* infos = GetMethodSettingInfos(this);
    // A method with no registered descriptions copies every value. Otherwise the shorter count
    // wins: 5 descriptions and 7 values copy 5, and 5 with 3 copy 3, so the index stays inside
    // values.
    uint64_t n = infos ? infos->size() : values.Count();
    if (n > values.Count()) n = values.Count();
    for (uint64_t i = 0; i < n; ++i)
        target->AddSetting(new oxMethodSettingValue(*values[i]));
    target->SetMethodIndex(GetMethodIndex());
}

Filter* Filter::CloneWithSettings() const
{
    Filter* f = Clone();
    if (f) CopySettingsTo(f);
    return f;
}

void Filter::RunProcess(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                        const IntRect& destRect, ResizerInterface* resizer)
{
    bool cacheable = false;
    uint32_t key = 0;
    // The key is requested only once caching is allowed; a null resizer or a refusal leaves
    // Process with useCache false and key 0.
    if (resizer && resizer->IsCacheable(source, sourceRect, dest, destRect))
    {
        cacheable = true;
        key = resizer->GetPreviewCacheKey(this, sourceRect, destRect);
    }
    Process(source, sourceRect, dest, destRect, resizer, cacheable, key);
}

void Filter::AddSettingInfo(const FilterSettingInfo* info)
{
    AddMethodSettingInfo(this, info);
}

void Filter::AddBuiltInPreset(oxMethodPreset* preset)
{
    InsertPreset(this, preset, -1);
}

wxString BuildMethodCommandLine(const Filter* method)
{
    wxString s = L"-m ";
    s += method->GetKey();
    s += L" -s \"";
    s += method->ToCommandLine(false);
    s += L"\"";
    return s;
}
