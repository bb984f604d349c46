// The built-in paper, photo, screen and video sizes, and the process-wide preset list the size
// panel shows as a menu.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "common/dimension.h"

// One row of constant preset data. A group header's name starts with '+', a group end is "-"
// with unit 11, a separator has no name and unit 11.
struct SizePresetRow
{
    const char* name;  // UTF-8 English text
    int64_t translate; // 1 when the name is shown translated
    double width;
    double height;
    int32_t unit;
};

constexpr uint64_t kBuiltInSizePresetCount = 197;

// Appends one Dimension per row; a null table means the built-in rows.
void BuildSizePresetList(const SizePresetRow* table, uint64_t count);
uint64_t GetSizePresetCount();
// Null for an index outside the list.
const Dimension* GetSizePreset(uint64_t index);
void FreeSizePresets();

// Only the letters and digits of a name remain.
wxString NormalizePresetName(const wxString& name);
// The preset a name stands for, ignoring case and everything but letters and digits; a
// unique shortened name also matches ("full h" finds "Full HD"). Null when there is none.
const Dimension* FindSizePreset(const wxString& text);
