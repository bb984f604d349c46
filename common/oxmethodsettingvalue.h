// One setting value of a resize method: a state (0 inactive, 1 active, 2 mixed), the value
// and the setting's description. The method panel's controls derive from it and override
// OnChanged to follow the value.
#pragma once

#include <cstdint>

#include "common/filtersettinginfo.h"

class oxMethodSettingValue
{
public:
    enum
    {
        kInactive = 0,
        kActive = 1,
        kMixed = 2
    };

    // Leaves the fields to the deriving control.
    oxMethodSettingValue() {}
    oxMethodSettingValue(const oxMethodSettingValue& other) = default;
    oxMethodSettingValue(const FilterSettingInfo* info, int32_t state, float value);
    virtual ~oxMethodSettingValue() = default;
    oxMethodSettingValue& operator=(const oxMethodSettingValue&) = default;

    virtual void OnChanged(int32_t newState, float newValue);

    int32_t GetState() const { return state; }
    float GetValue() const { return value; }
    const FilterSettingInfo* GetInfo() const { return info; }

    // Store one field without telling the hook.
    void SetState(int32_t s) { state = s; }
    void SetValue(float v) { value = v; }
    // Stores both fields, then runs the hook.
    void Set(int32_t s, float v);

    bool IsEqual(const oxMethodSettingValue& other) const;

    int32_t state;
    float value;
    const FilterSettingInfo* info;
};
