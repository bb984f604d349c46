/*
 * Writes a preset's setting rows one at a time: FillTesselPreset sets rows 0 to 5 from a table and
 * the later rows from the caller's values, and SetPresetRow also serves for a single differing
 * row.
 */
#include "common/gfxlibinterface/tesselpresets.h"

#include "common/oxmethodpreset.h"
#include "libs/gfxlib/filterparams.h"

void SetPresetRow(oxMethodPreset* preset, const TesselPresetRow& row)
{
    preset->SetState(row.row, row.state);
    preset->SetValue(row.row, row.value);
}

void FillTesselPreset(oxMethodPreset* preset, bool reveal, float strength, const float* values, int32_t count)
{
    const int32_t on = reveal ? 1 : 0;
    const TesselPresetRow common[] = {{0, 0, 1.0f}, {1, 0, 1.0f},  {2, 0, 2.5f},
                                      {3, on, 1.0f}, {4, on, strength}, {5, 1, 1.0f}};
    for (const TesselPresetRow& row : common)
        SetPresetRow(preset, row);
    // With count 3 this sets rows 6, 7 and 8; count 0 leaves just the common rows.
    for (int32_t i = 0; i < count; ++i)
        SetPresetRow(preset, TesselPresetRow{6 + i, 1, values[i]});
}

void SetTesselParam(FilterParams* params, const char* name, double value)
{
    params->SetDouble(params->FindParam(name), value);
}
