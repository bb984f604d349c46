// The drop-down list from which the user picks a unit of a category.
#pragma once

#include <wx/choice.h>

class tcUnitCtrl : public wxChoice
{
public:
    // Category 0-4 (3: every size unit, with one print percent item for both percentages).
    tcUnitCtrl(wxWindow* parent, int category, bool withPercent);

    // Unit 11 clears the selection; a unit of another category selects the category's default.
    // A unit the list does not hold (a percentage in a list without them) selects nothing.
    void SelectUnit(int unit);
    // The unit of the selected item, or 11 when none is selected.
    int GetUnit() const;
    int GetCategory() const { return category; }

private:
    int category;
    int itemUnits[11];
    int unitItems[11];
};
