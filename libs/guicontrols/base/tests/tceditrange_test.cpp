/*
 * Drives numeric range fields through simulated typing, keys, clicks and focus moves, and checks
 * three things that can differ: the stored value, the text in the field and the change events that
 * reach the panel. The fixture base supplies the panel and frame and collects posted values in
 * changes. A handler reads the value when it runs, not when the event was posted, so tests flush
 * the queue between steps. Controls are made first, then shown, then focused, because typed input
 * goes to the focused field. The last tests cover the two specialised controls, whose range,
 * digits or stored pixels depend on a unit.
 */
#include <gtest/gtest.h>

#include <wx/stattext.h>

#include "libs/guicontrols/base/tceditdimension.h"
#include "libs/guicontrols/base/tceditrange.h"
#include "libs/guicontrols/base/tceditrangepd.h"
#include "libs/guicontrols/base/tests/guifixture.h"
#include "libs/units/numbertext.h"

namespace
{

namespace gui = testsupport::gui;

class EditRange : public GuiTest
{
protected:
    // The control is built with an empty unit text. The defaults give whole steps and at most two
    // decimals, so tests pass their own values only where these matter.
    tcEditRange* Make(double value, double mn, double mx, double step = 1, int maxDecimals = 2)
    {
        return Add(new tcEditRange(panel, 1234, 0, 0, maxDecimals, value, mn, mx, step, wxString()));
    }
    // Reads the field and not the value; the two differ while the user types, for instance "250"
    // against a value clamped to 200.
    static wxString Text(tcEditRange* e) { return e->GetEdit()->GetValue(); }
};

TEST_F(EditRange, KindAndInitialClamp)
{
    // 150 is cut to 100. The second case has its bounds reversed, 10 as minimum and 5 as maximum,
    // and the result must be 5. 7.25 lies in range and keeps both decimals.
    struct Case
    {
        double value, mn, mx;
        const char* shown;
    };
    for (const Case& c : {Case{150, 0, 100, "100"}, Case{-3, 10, 5, "5"}, Case{7.25, 0, 100, "7.25"}})
    {
        tcEditRange* e = Make(c.value, c.mn, c.mx);
        EXPECT_EQ(Text(e), c.shown) << c.value;
        EXPECT_TRUE(e->IsKindOf(wxCLASSINFO(tcEditRange)));
    }
    EXPECT_TRUE((new tcEditDimension(panel, 0, 100, true))->IsKindOf(wxCLASSINFO(tcEditRange)));
    EXPECT_STREQ(wxCLASSINFO(tcEditRange)->GetClassName(), L"tcEditRange");
    // The factory's empty control has no field; setting its text or range does nothing.
    wxObject* made = wxCreateDynamicObject(wxS("tcEditRange"));
    ASSERT_NE(made, nullptr);
    auto* empty = static_cast<tcEditRange*>(made);
    // -1 is what a control without a field answers, so it can't be told from a real value of -1.
    EXPECT_EQ(empty->GetValue(), -1);
    empty->UpdateText();
    empty->SetRange(5, 6);
    EXPECT_EQ(empty->GetMin(), 0);
    // The object was never given a parent window, so the test has to delete it.
    delete empty;
    gui::FlushEvents();
    EXPECT_TRUE(changes.empty());
}

class Handled : public tcEditRange
{
public:
    using tcEditRange::tcEditRange;
    // Returning true marks the change as handled, which keeps the event from being posted; the
    // counter shows that the hook ran.
    bool OnValueChanged() override
    {
        ++calls;
        return true;
    }
    int calls = 0;
};

TEST_F(EditRange, OnlyRealUnhandledChangesPost)
{
    tcEditRange* e = Make(5, 0, 10);
    // Each handler reads the value current when it runs, so the queue is emptied after each.
    for (double v : {5.0, 12.0 /* clamps to 10: a change */, 15.0 /* 10 again: none */})
    {
        e->SetValue(v, true);
        gui::FlushEvents();
    }
    // With false as the second argument the value changes to 3 but no event follows, so changes
    // still holds only the 10.
    e->SetValue(3, false);
    gui::FlushEvents();
    EXPECT_EQ(changes, std::vector<double>({10}));
    EXPECT_EQ(Text(e), "5"); // SetValue leaves the field alone

    auto* h = Add(new Handled(panel, 1, 0, 0, 2, 5, 0, 10, 1, wxString()));
    // The control already holds 5, so the hook must not run at all; the step to 6 is the first
    // real change.
    h->SetValue(5, true);
    EXPECT_EQ(h->calls, 0);
    h->SetValue(6, true);
    EXPECT_EQ(h->calls, 1);
    EXPECT_EQ(h->GetValue(), 6);
    gui::FlushEvents();
    // The single entry is the 10 posted by the first control; the handled change to 6 added none.
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(EditRange, TypingPostsEachChangeAndShowsTheClampOnLeaving)
{
    tcEditRange* e = Make(50, 0, 200);
    tcEditRange* other = Make(1, 0, 10);
    Show();
    ASSERT_TRUE(gui::FocusWindow(e->GetEdit()));
    // Emptying the field keeps the value, so the list of changes starts with the first typed
    // digit.
    e->GetEdit()->Clear();
    gui::FlushEvents();
    // Each keystroke is evaluated by itself: "2" gives 2, "25" gives 25, and "250" exceeds the
    // maximum and gives 200. The text is not corrected during typing, since that would disturb the
    // next key.
    gui::TypeText("250");
    EXPECT_EQ(changes, std::vector<double>({2, 25, 200}));
    EXPECT_EQ(Text(e), "250");
    EXPECT_EQ(e->GetValue(), 200);
    gui::SaveScreenshot(frame);
    // Moving the focus away is what rewrites the field with the clamped value.
    ASSERT_TRUE(gui::FocusWindow(other->GetEdit()));
    EXPECT_EQ(Text(e), "200");
    // Focus coming in selects the whole text, so typing replaces it.
    EXPECT_EQ(other->GetEdit()->GetStringSelection(), "1");
}

// The expected change is the step times a factor for each key held: Shift 2, Control 10, Alt 100,
// and Page Up or Page Down 10 on top. With a step of 0.5, Page Down with Shift gives 0.5 * 10 * 2
// = 10, and Down with Shift and Alt gives 0.5 * 2 * 100 = 100.
TEST_F(EditRange, KeysStepByModifiers)
{
    tcEditRange* e = Make(0, -100000, 100000, 0.5, 4);
    tcEditRange* low = Make(500, 0, 100000, 0.5, 4);
    Show();
    struct Case
    {
        int key, modifiers;
        double delta;
    };
    const Case cases[] = {
        {WXK_UP, 0, 0.5},
        {WXK_UP, wxMOD_SHIFT, 1},
        {WXK_UP, wxMOD_CONTROL, 5},
        {WXK_UP, wxMOD_ALT, 50},
        {WXK_PAGEUP, 0, 5},
        {WXK_DOWN, 0, -0.5},
        {WXK_PAGEDOWN, wxMOD_SHIFT, -10},
        {WXK_DOWN, wxMOD_SHIFT | wxMOD_ALT, -100},
    };
    ASSERT_TRUE(gui::FocusWindow(e->GetEdit()));
    for (const Case& c : cases)
    {
        // The value runs on from case to case, so the difference is measured and not the absolute
        // value.
        const double before = e->GetValue();
        gui::PressKey(c.key, c.modifiers);
        EXPECT_DOUBLE_EQ(e->GetValue() - before, c.delta) << c.key << " " << c.modifiers;
        EXPECT_EQ(Text(e), FormatNumber(0, 0, 4, e->GetValue()));
    }
    // Drops the events of the first control, so that the list below belongs to the second one
    // alone.
    changes.clear();
    ASSERT_TRUE(gui::FocusWindow(low->GetEdit()));
    gui::PressKey(WXK_PAGEDOWN, wxMOD_SHIFT | wxMOD_ALT); // -1000, clamped at 0
    EXPECT_EQ(low->GetValue(), 0);
    EXPECT_EQ(Text(low), "0");
    EXPECT_EQ(changes, std::vector<double>({0}));
}

TEST_F(EditRange, EscapeRestoresAndSpaceIsNeverInserted)
{
    tcEditRange* e = Make(4, 0, 10);
    Show();
    ASSERT_TRUE(gui::FocusWindow(e->GetEdit()));
    // The space is swallowed and the digits around it join to "12", which clamps to 10. Escape
    // then shows the current value 10, not the 4 from before the typing.
    gui::TypeText("1 2");
    EXPECT_EQ(Text(e), "12");
    EXPECT_EQ(e->GetValue(), 10);
    gui::PressKey(WXK_ESCAPE);
    EXPECT_EQ(Text(e), "10");
}

TEST_F(EditRange, TabMovesToTheNeighbours)
{
    tcEditRange* first = Make(1, 0, 10);
    tcEditRange* second = Make(2, 0, 10);
    Show();
    ASSERT_TRUE(gui::FocusWindow(first->GetEdit()));
    gui::PressKey(WXK_TAB);
    // Focus changes may arrive only after further events have been processed, so the test pumps
    // until the neighbour has the focus.
    EXPECT_TRUE(gui::PumpUntil([&] { return wxWindow::FindFocus() == second->GetEdit(); }));
    gui::PressKey(WXK_TAB, wxMOD_SHIFT);
    EXPECT_TRUE(gui::PumpUntil([&] { return wxWindow::FindFocus() == first->GetEdit(); }));
}

TEST_F(EditRange, APressInTheFieldIsOfferedToTheControlFirst)
{
    tcEditRange* taken = Make(1, 0, 10);
    tcEditRange* passed = Make(2, 0, 10);
    int presses = 0;
    taken->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent&) { ++presses; }); // handled: the field never sees it
    passed->Bind(wxEVT_LEFT_DOWN,
                 [&](wxMouseEvent& e)
                 {
                     ++presses;
                     // Skip lets the press travel on to the field after the control has seen it.
                     e.Skip();
                 });
    Show();
    // The focus starts on the other control, so the check below shows that the swallowed press did
    // not move it.
    ASSERT_TRUE(gui::FocusWindow(passed->GetEdit()));
    gui::Click(taken->GetEdit());
    EXPECT_EQ(presses, 1);
    EXPECT_NE(wxWindow::FindFocus(), taken->GetEdit());
    gui::Click(passed->GetEdit());
    EXPECT_EQ(presses, 2);
}

TEST_F(EditRange, DecimalSeparatorsOfBothLanguages)
{
    tcEditRange* e = Make(0, 0, 1000);
    Show();
    struct Case
    {
        gui::Language language;
        const char* typed;
    };
    for (const Case& c : {Case{gui::Language::English, "1,5"}, Case{gui::Language::German, "1.5"},
                          Case{gui::Language::German, "1,5"}})
    {
        gui::LanguageScope scope(c.language);
        // Resetting to 0 without an event makes sure that the 1.5 comes from this round's typing
        // and not from the one before.
        e->ShowValue(0, false);
        ASSERT_TRUE(gui::FocusWindow(e->GetEdit()));
        gui::TypeText(c.typed);
        EXPECT_DOUBLE_EQ(e->GetValue(), 1.5) << gui::LanguageName(c.language) << " " << c.typed;
        // The focus has to leave the field, because only focus coming in selects the old text for
        // the next round to replace.
        e->GetParent()->SetFocus();
    }
    // Pasted texts arrive the same way as typed ones.
    e->SetText(wxString("1") + wxUniChar(0x066B) + "5");
    // U+066B is the Arabic decimal separator and counts like a point or a comma.
    EXPECT_DOUBLE_EQ(e->GetValue(), 1.5);
    // Text that is not wholly a plain finite number leaves the value at 7, while the field keeps
    // what was set. "12px" is not read as 12, "1e999" exceeds the range of a double, and "1.000,5"
    // mixes two separators.
    for (const char* noNumber : {"1.000,5", "nan", "inf", "-inf", "0x10", "1e999", "", "12px"})
    {
        e->ShowValue(7, false);
        e->SetText(noNumber);
        EXPECT_EQ(e->GetValue(), 7) << noNumber;
        EXPECT_EQ(Text(e), noNumber);
    }
    // Grouping is refused in German as well, where "1.000,5" would be a usual way to write the
    // number.
    gui::LanguageScope german(gui::Language::German);
    e->ShowValue(7, false);
    e->SetText("1.000,5");
    EXPECT_EQ(e->GetValue(), 7);
}

TEST_F(EditRange, SetTextEnablesAndKeepsTheValueForEmptyText)
{
    tcEditRange* e = Make(4, 0, 100);
    e->Enable(false);
    e->SetText("");
    EXPECT_EQ(e->GetValue(), 4);
    EXPECT_EQ(Text(e), "");
    // Empty text neither changes the value nor enables the control; the "12" below does both and
    // posts one event.
    EXPECT_FALSE(e->IsEnabled());
    e->SetText("12");
    EXPECT_EQ(e->GetValue(), 12);
    EXPECT_TRUE(e->IsEnabled());
    gui::FlushEvents();
    EXPECT_EQ(changes, std::vector<double>({12}));
}

TEST_F(EditRange, SpinButtonsStepWithoutModifiers)
{
    tcEditRange* e = Make(3, 0, 10, 2);
    for (wxEventType type : {wxEVT_SPIN_UP, wxEVT_SPIN_UP, wxEVT_SPIN_DOWN})
    {
        // The event is built by hand with the button's id and object, as if the arrow had been
        // pressed. The step is 2, so the value goes 3, 5, 7, 5.
        wxSpinEvent spin(type, e->GetSpin()->GetId());
        spin.SetEventObject(e->GetSpin());
        e->GetSpin()->GetEventHandler()->ProcessEvent(spin);
        // Without a flush in each round all three handlers would read the final 5, and the list
        // would be 5, 5, 5.
        gui::FlushEvents();
    }
    EXPECT_EQ(e->GetValue(), 5);
    EXPECT_EQ(Text(e), "5");
    EXPECT_EQ(changes, std::vector<double>({5, 7, 5}));
}

TEST_F(EditRange, UnitLabel)
{
    auto* e = Add(new tcEditRange(panel, 1, 0, 0, 0, 1, 0, 9, 1, wxS("cm")));
    ASSERT_NE(e->GetUnitLabel(), nullptr);
    EXPECT_EQ(e->GetUnitLabel()->GetLabel(), "cm");
    tcEditRange* bare = Make(1, 0, 9);
    const int width = bare->GetSize().x;
    bare->SetUnitLabel(wxS("pixels/inch"));
    ASSERT_NE(bare->GetUnitLabel(), nullptr);
    // A label given later must widen the control, otherwise the longer text would have no room.
    EXPECT_GT(bare->GetSize().x, width);
}

TEST_F(EditRange, DimensionDigitsAndRangeFollowTheUnit)
{
    auto* d = Add(new tcEditDimension(panel, 3, 30000, true));
    EXPECT_EQ(d->GetMin(), 1);
    EXPECT_EQ(d->GetMax(), 30000);
    d->ShowValue(12.3456, false);
    struct Case
    {
        int unit;
        double mn, mx;
        const char* shownValue; // 12.3456 shown with the unit's digits
        int index;
    };
    // The maxima are the pixel limit 30000 carried into each unit: 30000 / 300 = 100 for unit 3,
    // 100 * 25.4 = 2540 for unit 4, and 30000 / 1000 * 100 = 3000 for units 0 and 2. Only unit 1
    // has a minimum of 1.
    const Case cases[] = {
        {3, 0, 100, "12.3456", 2},  {0, 0, 3000, "12.35", 0},   {1, 1, 30000, "12", 0},
        {4, 0, 2540, "12.3456", 2}, {2, 0, 3000, "12.3456", 2},
    };
    for (const Case& c : cases)
    {
        d->SetUnit(c.unit, 1000, 300);
        EXPECT_DOUBLE_EQ(d->GetMin(), c.mn) << c.unit;
        EXPECT_DOUBLE_EQ(d->GetMax(), c.mx) << c.unit;
        // Changing the unit replaces range and digits but does not convert the value; that is left
        // to the caller.
        EXPECT_DOUBLE_EQ(d->GetValue(), 12.3456) << c.unit;
        d->UpdateText();
        EXPECT_EQ(d->GetEdit()->GetValue(), c.shownValue) << c.unit;
        EXPECT_EQ(d->GetSizeValueIndex(), c.index);
    }
    auto* r = Add(new tcEditDimension(panel, 2, 30000, false));
    EXPECT_EQ(r->GetUnit(), 8);
    r->SetUnit(9, 1000, 300);
    // For unit 9 the limit follows from 300000 and not from the 30000 passed in: 300000 / 2.54 is
    // about 118110.24.
    EXPECT_NEAR(r->GetMax(), 300000 / 2.54, 1e-6);
    r->SetUnit(10, 1000, 300);
    r->ShowValue(12.3456, false);
    EXPECT_EQ(r->GetEdit()->GetValue(), "12.3456"); // a resolution control keeps four decimals
    EXPECT_EQ(r->GetSizeValueIndex(), 5);
}

TEST_F(EditRange, PrintDistanceStoresWholePixels)
{
    auto* pd = Add(new tcEditRangePD(panel, 77));
    ASSERT_NE(pd->GetUnitLabel(), nullptr);
    EXPECT_EQ(pd->GetUnitLabel()->GetLabel(), "pixels");
    pd->minPixels = 0;
    pd->maxPixels = 3000;
    pd->valuePixels = 600;
    // The three pixel fields are set directly, so UpdateUnit has to be called before the field is
    // used.
    pd->UpdateUnit();
    Show();
    pd->SetUnit(4);
    EXPECT_EQ(pd->GetUnitLabel()->GetLabel(), "mm");
    // 600 pixels at 300 pixels per inch are 2 inches, and 2 * 25.4 = 50.8 mm. Typing 25.4 below
    // goes the other way and stores 300.
    EXPECT_EQ(pd->GetEdit()->GetValue(), "50.8");
    EXPECT_EQ(pd->valuePixels, 600); // shown without rewriting the pixels
    ASSERT_TRUE(gui::FocusWindow(pd->GetEdit()));
    pd->GetEdit()->Clear();
    gui::TypeText("25.4");
    EXPECT_EQ(pd->valuePixels, 300);
    pd->SetUnit(3);
    pd->SetText("0.333");
    // 0.333 inches are 99.9 pixels; the fraction is cut off and not rounded, which gives 99.
    EXPECT_EQ(pd->valuePixels, 99);
    pd->SetUnit(1);
    EXPECT_EQ(pd->GetEdit()->GetValue(), "99");
    gui::FlushEvents();
    EXPECT_FALSE(changes.empty()); // the handler returned false: events are posted too
}

} // namespace
