// What the built-in presets of Tessel XL and Tessel Max share: the unsharp-mask rows off at
// intensity 1 and radius 2.5, "Reveal fine details" on or off with its strength, the
// "Fine-tuning" group on, and every slider after it active with the preset's value.
#pragma once

#include <cstdint>

#include "common/filtersettinginfo.h"

class FilterParams;
class oxMethodPreset;

// The setting rows the Tessel methods share, in their order.
#define OV_TESSEL_UNSHARP_ROWS                                                                      \
    {1, "Unsharp masking", FilterSettingInfo::kSwitch, -1, 1, L"nousm", L"disable-unsharpmasking"}, \
        {1, "Intensity", FilterSettingInfo::kSlider, 0, 5, L"in", L"intensity"},                    \
        {1, "Radius", FilterSettingInfo::kSlider, 0, 10, L"ra", L"radius"}
#define OV_TESSEL_REVEAL_ROWS                                                                                 \
    {1, "Reveal fine details", FilterSettingInfo::kSwitch, -1, 1, L"norfd", L"disable-revealfinedetails"},    \
        {1, "Strength", FilterSettingInfo::kSlider, 0, 100, L"rf", L"revealfinedetails"},                     \
        {1, "Fine-tuning", FilterSettingInfo::kGroup, -1, 1, L"", L""},                                       \
        {1, "Sharpness", FilterSettingInfo::kSlider, 0, 100, L"sh", L"sharpness"}

// A filter parameter by name; nothing when the filter has no such parameter.
void SetTesselParam(FilterParams* params, const char* name, double value);

struct TesselPresetRow
{
    int32_t row;
    int32_t state;
    float value;
};

// Rows 0 to 5 as every preset has them; rows 6 on from the values, all active.
void FillTesselPreset(oxMethodPreset* preset, bool reveal, float strength, const float* values, int32_t count);
// A row whose state and value differ from the common ones.
void SetPresetRow(oxMethodPreset* preset, const TesselPresetRow& row);
