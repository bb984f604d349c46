// A pixel value shown either in pixels or as a print length at 300 pixels per inch. The owner
// writes the three pixel members and then calls UpdateUnit.
#pragma once

#include <cstdint>

#include "libs/guicontrols/base/tceditrange.h"

class tcEditRangePD : public tcEditRange
{
public:
    tcEditRangePD(wxWindow* parent, int id);

    void SetUnit(int unit);
    int GetUnit() const { return unit; }
    // Shows the stored pixel values in the current unit, without notification.
    void UpdateUnit();
    bool OnValueChanged() override;

    double resolution = 300;
    int unit = 1;
    int32_t minPixels = 0;
    int32_t maxPixels = 0;
    int32_t valuePixels = 0;
};
