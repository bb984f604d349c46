#include "common/oxmethodsettingvalue.h"

oxMethodSettingValue::oxMethodSettingValue(const FilterSettingInfo* i, int32_t s, float v)
    : state(s), value(v), info(i)
{
}

void oxMethodSettingValue::OnChanged(int32_t, float) {}

void oxMethodSettingValue::Set(int32_t s, float v)
{
    state = s;
    value = v;
    OnChanged(s, v);
}

bool oxMethodSettingValue::IsEqual(const oxMethodSettingValue& other) const
{
    if (state == 0 && other.state == 0) return true;
    if (state != other.state) return false;
    // Switches and groups are decided by their states alone.
    if (info && (info->type == FilterSettingInfo::kSwitch || info->type == FilterSettingInfo::kGroup))
        return true;
    // A NaN never equals anything, itself included.
    return value == other.value;
}
