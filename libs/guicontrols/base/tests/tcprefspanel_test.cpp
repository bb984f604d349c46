/*
 * Checks how a preferences page puts its sizers together, along with the helpers for radio groups,
 * page margins and forced relayout. Page builds itself in its constructor in one of three layouts,
 * and the first test inspects the resulting sizer tree. The relayout test records the state from
 * inside the size events, since it is reset again by the time the call returns. Sizers that are
 * not added to a parent sizer belong to the test and are deleted by it.
 */
#include <gtest/gtest.h>

#include <vector>

#include <wx/radiobut.h>
#include <wx/stattext.h>

#include "libs/guicontrols/base/forcerelayout.h"
#include "libs/guicontrols/base/tcprefspanel.h"
#include "libs/guicontrols/base/tcsettingsbagsizer.h"
#include "libs/guicontrols/base/tests/guifixture.h"

namespace
{

namespace gui = testsupport::gui;

// A page in one of the three layouts: the grid alone, an outer sizer instead of the grid, or
// both.
class Page : public tcPrefsPanel
{
public:
    enum Kind
    {
        kGridOnly,
        kOwnLayout,
        kGridAndOuter,
    };
    // BuildLayout runs from this body and not from the base constructor, because CreateControls
    // can reach this override only once the base is complete. By then kind and the counters are
    // set as well.
    Page(wxWindow* parent, Kind k) : tcPrefsPanel(parent), kind(k) { BuildLayout(); }
    void Apply() override { ++applied; }
    void CreateControls() override
    {
        ++created;
        if (kind == kOwnLayout)
        {
            // The grid is deleted and its pointer cleared together, since the outer part below
            // tests the pointer before adding the grid.
            delete settingsSizer;
            settingsSizer = nullptr;
        }
        else
        {
            settingsSizer->AddLabel(wxS("Label:"));
            settingsSizer->AddControl(new wxStaticText(this, wxID_ANY, wxS("control")));
        }
        if (kind != kGridOnly)
        {
            outerSizer = new wxBoxSizer(wxVERTICAL);
            outerSizer->Add(new wxStaticText(this, wxID_ANY, wxS("outer")));
            // Once added, the grid belongs to the outer sizer, so the page must find the outer
            // sizer as its content and not the grid.
            if (settingsSizer) outerSizer->Add(settingsSizer);
        }
    }
    Kind kind;
    int created = 0, applied = 0;
};

using PrefsPanel = GuiTest;

TEST_F(PrefsPanel, TheThreeLayouts)
{
    // Only the layout without a grid gets a 16-pixel spacer on top and a content item that takes
    // the spare height. With a grid the content is the sole item and its proportion is 0.
    struct Case
    {
        Page::Kind kind;
        size_t items;   // in the page's own vertical sizer
        int spacer;     // height of the first item when it is a spacer, else -1
        int proportion; // of the content item
    };
    for (const Case& c : {Case{Page::kGridOnly, 1, -1, 0}, Case{Page::kOwnLayout, 2, 16, 1},
                          Case{Page::kGridAndOuter, 1, -1, 0}})
    {
        auto* page = new Page(panel, c.kind);
        EXPECT_EQ(page->created, 1);
        EXPECT_EQ(page->GetName(), wxS("panel"));
        wxSizer* box = page->GetSizer();
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->GetItemCount(), c.items) << c.kind;
        if (c.spacer >= 0)
        {
            EXPECT_TRUE(box->GetItem(size_t(0))->IsSpacer());
            EXPECT_EQ(box->GetItem(size_t(0))->GetSize().y, c.spacer);
        }
        // The content is the last item in every layout, after the spacer if there is one.
        wxSizerItem* content = box->GetItem(c.items - 1);
        EXPECT_EQ(content->GetProportion(), c.proportion) << c.kind;
        EXPECT_TRUE(content->GetFlag() & wxEXPAND);
        // With both sizers present the expected content is the outer one, which holds the grid
        // inside it.
        EXPECT_EQ(content->GetSizer(), c.kind == Page::kGridOnly
                                           ? static_cast<wxSizer*>(page->GetSettingsSizer())
                                           : page->GetOuterSizer());
        page->Destroy();
    }
}

TEST_F(PrefsPanel, RadioGroupsAndMargins)
{
    wxRadioButton* buttons[3] = {};
    wxBoxSizer* group =
        BuildRadioGroup(panel, buttons, std::vector<wxString>{wxS("One"), wxS("Two"), wxS("Three")});
    ASSERT_EQ(group->GetItemCount(), 3u);
    // Only the first button carries wxRB_GROUP; the flag on a later one would start a new group
    // and break the mutual exclusion.
    EXPECT_TRUE(buttons[0]->HasFlag(wxRB_GROUP));
    EXPECT_FALSE(buttons[1]->HasFlag(wxRB_GROUP));
    EXPECT_EQ(group->GetItem(size_t(1))->GetBorder(), 5);
    EXPECT_EQ(buttons[2]->GetName(), wxS("radioButton"));
    // The page's sizer takes over the group here, so unlike the empty group below it is not
    // deleted by hand.
    sizer->Add(group);
    Show();
    gui::Click(buttons[2]);
    EXPECT_EQ(GetCheckedRadioIndex(buttons, 3), 2);
    // GTK always keeps one button of a group set; buttons that answer "not set" stand for a
    // group with none set.
    struct Unset : wxRadioButton
    {
        explicit Unset(wxWindow* p) : wxRadioButton(p, wxID_ANY, wxS("s")) {}
        bool GetValue() const override { return false; }
    };
    wxRadioButton* unset[3] = {new Unset(panel), new Unset(panel), new Unset(panel)};
    // With no button set the answer is 0, the same as for the first button, so callers can't tell
    // the two apart.
    EXPECT_EQ(GetCheckedRadioIndex(unset, 3), 0);
    const wxString plain[] = {wxS("a"), wxS("b")};
    wxRadioButton* two[2] = {};
    // A count of 0 creates no buttons even though two texts are given, and the array stays
    // untouched. A sizer still comes back and has to be deleted.
    delete BuildRadioGroup(panel, two, plain, 0);
    EXPECT_EQ(two[0], nullptr);

    auto* inner = new wxBoxSizer(wxVERTICAL);
    // The wrapper owns the inner sizer, so the one unique_ptr releases both.
    std::unique_ptr<wxBoxSizer> wrapped(WrapWithPageMargins(inner));
    wxSizerItem* item = wrapped->GetItem(size_t(0));
    EXPECT_EQ(item->GetBorder(), 12);
    // Left, right and bottom get the 12-pixel border; the top gets none.
    EXPECT_EQ(item->GetFlag() & (wxLEFT | wxRIGHT | wxBOTTOM | wxTOP), wxLEFT | wxRIGHT | wxBOTTOM);
    EXPECT_EQ(item->GetProportion(), 1);
}

TEST_F(PrefsPanel, ForceRelayoutResizesByOnePixelAndBack)
{
    Show();
    struct Seen
    {
        wxSize size;
        bool flag;
        bool frozen;
    };
    std::vector<Seen> seen;
    panel->Bind(wxEVT_SIZE,
                [&](wxSizeEvent& e)
                {
                    // Size, flag and frozen state are taken inside the handler, because after
                    // ForceRelayout returns the flag is clear and the panel is thawed.
                    seen.push_back({e.GetSize(), IsForcedRelayoutRunning(), panel->IsFrozen()});
                    e.Skip();
                });
    const wxSize size = panel->GetSize();
    ForceRelayout(panel);
    ASSERT_EQ(seen.size(), 2u);
    // The first event is one pixel wider and comes with the flag set and the panel frozen. The
    // second restores the size with the flag already clear, so a handler that skips work during a
    // forced relayout still acts on the final size.
    EXPECT_EQ(seen[0].size, wxSize(size.x + 1, size.y));
    EXPECT_TRUE(seen[0].flag);
    EXPECT_TRUE(seen[0].frozen);
    EXPECT_EQ(seen[1].size, size);
    EXPECT_FALSE(seen[1].flag);
    EXPECT_FALSE(panel->IsFrozen());
    EXPECT_FALSE(IsForcedRelayoutRunning());
    {
        // The guard only thaws at the end of its scope and does not freeze by itself, so the
        // Freeze has to come first.
        panel->Freeze();
        ThawGuard guard(panel);
    }
    EXPECT_FALSE(panel->IsFrozen());
    // A null window is allowed and makes the guard do nothing.
    ThawGuard none(nullptr);
}

} // namespace
