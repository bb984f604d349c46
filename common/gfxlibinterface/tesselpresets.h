// What the built-in presets of Tessel XL and Tessel Max share: the unsharp-mask rows off at
// intensity 1 and radius 2.5, "Reveal fine details" on or off with its strength, the
// "Fine-tuning" group on, and every slider after it active with the preset's value.
#pragma once

#include <cstdint>

class oxMethodPreset;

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
