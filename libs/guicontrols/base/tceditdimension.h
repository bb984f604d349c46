// One value of the output size (width, height or resolution) in a unit of a unit category; the
// unit decides the digits and the range.
#pragma once

#include <cstdint>

#include "libs/guicontrols/base/tceditrange.h"

class tcEditDimension : public tcEditRange
{
public:
    // Category 0 pixels, 1 print length, 2 resolution, 3 every size unit.
    tcEditDimension(wxWindow* parent, int unitCategory, uint32_t maxPixels, bool horizontal);

    // Switches the unit and derives digits and range from it; the value is neither converted
    // nor redrawn (the owner converts it and calls ShowValue).
    void SetUnit(int unit, double reference, double resolution);
    int GetUnit() const { return unit; }
    int GetSizeValueIndex() const;

private:
    void UpdateDigits();

    int unit;
    int unitCategory;
    uint32_t maxPixels;
    bool horizontal;
};
