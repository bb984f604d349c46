/*
 * Fills a drop-down list with the units of one category and translates between unit codes and list
 * positions. The constructor builds two inverse tables, itemUnits from position to unit and
 * unitItems from unit to position, which GetUnit() and SelectUnit() then read. Skipped codes leave
 * no gap in the list, so a position is not a unit code.
 */
#include "libs/guicontrols/base/tcunitctrl.h"

#include "libs/units/units.h"

tcUnitCtrl::tcUnitCtrl(wxWindow* parent, int cat, bool withPercent) : category(cat)
{
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
           wxS("choice"));
    for (int& u : itemUnits)
        u = Units::kNone;
    for (int& i : unitItems)
        i = -1;
    int items = 0;
    for (int code = 0; code <= 10; ++code)
    {
        const bool member =
            category == Units::kCategoryAllSizes ? code < 8 : Units::GetCategory(code) == category;
        if (!member || (!withPercent && Units::IsPercent(code))) continue;
        int unit = code;
        if (category == Units::kCategoryAllSizes)
        {
            // One percentage item, the print percent, stands for both percentages.
            if (code == Units::kPrintPercent) continue;
            // The item carries the print percent's code, so unitItems has no entry for the pixel
            // percent in this category. SelectUnit() makes the same replacement before it looks
            // there.
            if (code == Units::kPixelPercent) unit = Units::kPrintPercent;
        }
        Append(Units::GetName(unit, false));
        itemUnits[items] = unit;
        unitItems[unit] = items;
        ++items;
    }
    // Needs the finished tables, so it comes after the loop.
    SelectUnit(category == Units::kCategoryAllSizes ? Units::kInch : Units::GetDefault(category));
}

void tcUnitCtrl::SelectUnit(int unit)
{
    if (unit == Units::kNone)
    {
        SetSelection(wxNOT_FOUND);
        return;
    }
    const bool member =
        category == Units::kCategoryAllSizes ? unit >= 0 && unit < 8 : Units::GetCategory(unit) == category;
    if (!member) unit = Units::GetDefault(category);
    if (category == Units::kCategoryAllSizes && unit == Units::kPixelPercent) unit = Units::kPrintPercent;
    // A unit without an item selects nothing: showing another unit than the one asked for
    // would make the owner read a unit it never chose.
    const int item = unit >= 0 && unit <= 10 ? unitItems[unit] : -1;
    if (item < 0)
    {
        SetSelection(wxNOT_FOUND);
        return;
    }
    if (GetSelection() != item) SetSelection(item);
}

int tcUnitCtrl::GetUnit() const
{
    const int item = GetSelection();
    // wxNOT_FOUND is -1, so an empty selection ends here as kNone.
    if (item < 0 || item >= 11) return Units::kNone;
    return itemUnits[item];
}
