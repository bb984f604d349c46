/*
 * Checks which units a unit list offers for each category, with and without percentages, and how a
 * requested unit is turned into a selected item. Tests first move the selection to another item,
 * so that the result can only come from the call being checked. Unit 11 is the answer whenever
 * nothing is selected.
 */
#include <gtest/gtest.h>

#include "libs/guicontrols/base/tcunitctrl.h"
#include "libs/guicontrols/base/tests/guifixture.h"

namespace
{

using UnitCtrl = GuiTest;

// Reads the units by selecting each item in turn, which leaves the last one selected; the initial
// unit has to be checked before this is called.
std::vector<int> ListedUnits(tcUnitCtrl* c)
{
    std::vector<int> units;
    for (unsigned i = 0; i < c->GetCount(); ++i)
    {
        c->SetSelection(int(i));
        units.push_back(c->GetUnit());
    }
    return units;
}

TEST_F(UnitCtrl, ListsOfEveryCategory)
{
    struct Case
    {
        int category;
        bool withPercent;
        std::vector<int> units;
        int initial;
    };
    const std::vector<Case> cases = {
        {0, true, {0, 1}, 1},
        {0, false, {1}, 1},
        {1, true, {2, 3, 4, 5, 6, 7}, 3},
        {2, true, {8, 9, 10}, 8},
        {2, false, {8, 9}, 8},
        {3, true, {2, 1, 3, 4, 5, 6, 7}, 3},
        {3, false, {1, 3, 4, 5, 6, 7}, 3},
        {4, true, {}, 11},
    };
    for (const Case& c : cases)
    {
        auto* ctrl = Add(new tcUnitCtrl(panel, c.category, c.withPercent));
        EXPECT_EQ(ctrl->GetUnit(), c.initial) << c.category;
        EXPECT_EQ(ListedUnits(ctrl), c.units) << c.category << " " << c.withPercent;
        ctrl->Destroy();
    }
}

TEST_F(UnitCtrl, SelectUnitInTheAllSizesList)
{
    auto* ctrl = Add(new tcUnitCtrl(panel, 3, true));
    ASSERT_EQ(ctrl->GetCount(), 7u);
    EXPECT_EQ(ctrl->GetString(0), wxS("percent"));
    ctrl->SetSelection(0);
    EXPECT_EQ(ctrl->GetUnit(), 2);
    // Units 0 and 8 have no item of their own here and both land on the percent item, which is
    // unit 2.
    for (int unit : {0, 8})
    {
        ctrl->SetSelection(3);
        ctrl->SelectUnit(unit);
        EXPECT_EQ(ctrl->GetSelection(), 0) << unit;
    }
    ctrl->SelectUnit(5);
    EXPECT_EQ(ctrl->GetUnit(), 5);
    // Asking for 11 clears the selection instead of leaving the earlier one.
    ctrl->SelectUnit(11);
    EXPECT_EQ(ctrl->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(ctrl->GetUnit(), 11);
}

TEST_F(UnitCtrl, AUnitTheListLacksSelectsNothing)
{
    // Without percentages the print percent has no item; neither it nor the units mapped to it.
    auto* ctrl = Add(new tcUnitCtrl(panel, 3, false));
    for (int unit : {0, 2, 9})
    {
        // Selecting unit 4 first shows that a lacking unit clears the selection and does not
        // merely leave it alone.
        ctrl->SelectUnit(4);
        ctrl->SelectUnit(unit);
        EXPECT_EQ(ctrl->GetUnit(), 11) << unit;
    }
    auto* resolution = Add(new tcUnitCtrl(panel, 2, false));
    // Unit 10 belongs to this category but is left out of the list, so nothing is selected. Unit 3
    // is foreign to it and falls back to the category's default, 8.
    resolution->SelectUnit(10);
    EXPECT_EQ(resolution->GetUnit(), 11);
    resolution->SelectUnit(3); // another category: its default
    EXPECT_EQ(resolution->GetUnit(), 8);
}

TEST_F(UnitCtrl, TheUserPicksAUnitWithTheKeyboard)
{
    auto* ctrl = Add(new tcUnitCtrl(panel, 1, true));
    // No unit is -1, so this value means that no choice event has come yet.
    int picked = -1;
    ctrl->Bind(wxEVT_CHOICE, [&](wxCommandEvent&) { picked = ctrl->GetUnit(); });
    Show();
    // A focused list steps to the next unit with the Down key, without popping up.
    ASSERT_TRUE(testsupport::gui::FocusWindow(ctrl));
    testsupport::gui::PressKey(WXK_DOWN);
    EXPECT_TRUE(testsupport::gui::PumpUntil([&] { return picked != -1; }));
    // The list of category 1 starts at unit 3, and one step down is unit 4.
    EXPECT_EQ(picked, 4);
    testsupport::gui::SaveScreenshot(frame);
}

} // namespace
