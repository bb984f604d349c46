// The presets page: only methods that were shown and whose set of enabled presets changed are
// written, as the stored names joined by "|", and the entry goes when all are on again; the
// stored list is read back leniently.
#include <gtest/gtest.h>

#include <memory>

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/fileconf.h>

#include "common/filter.h"
#include "common/jobs/jobservices.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "libs/guicontrols/prefspresets.h"
#include "libs/guicontrols/tests/prefstestsupport.h"

namespace
{
using namespace prefstest;

// Works the presets page as a user would and compares the configuration and the enabled flags of
// the built-in presets afterwards. SetUp registers the methods and picks two: one with enough
// presets to switch several off, and another that should stay untouched. The helpers change a
// control and then send its event, since wx sends none for changes made in code. Apply is what
// carries the ticks into the flags and the stored entry, and a page built later starts from those
// flags.
class PresetsPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterResizeMethods();
        // A method with at least four built-in presets, and another one.
        for (int64_t i = 0; i < GetMethodCount(); ++i)
            if (GetBuiltInPresets(GetMethod(i)).size() >= 4)
            {
                rich = int(i);
                break;
            }
        // The tests use presets up to index 3, so a method with at least four is required; a
        // failure here skips the test body.
        ASSERT_GE(rich, 0);
        // Any index other than rich will do: 1 if rich is 0, otherwise 0.
        other = rich == 0 ? 1 : 0;
    }
    void TearDown() override { UnregisterMethods(); }

    std::unique_ptr<PageFrame<oxPresetPrefsPanel>> Build()
    {
        return std::make_unique<PageFrame<oxPresetPrefsPanel>>([](wxWindow* p) { return new oxPresetPrefsPanel(p); });
    }
    // Chooses a method as the user does.
    static void Choose(oxPresetPrefsPanel* page, int method)
    {
        page->GetMethodChoice()->SetSelection(method);
        wxCommandEvent e(wxEVT_CHOICE, page->GetMethodChoice()->GetId());
        e.SetEventObject(page->GetMethodChoice());
        e.SetInt(method);
        page->GetMethodChoice()->GetEventHandler()->ProcessEvent(e);
    }
    static void Toggle(oxPresetPrefsPanel* page, unsigned item, bool on)
    {
        wxCheckListBox* list = page->GetPresetList();
        list->Check(item, on);
        wxCommandEvent e(wxEVT_CHECKLISTBOX, list->GetId());
        e.SetEventObject(list);
        e.SetInt(int(item));
        list->GetEventHandler()->ProcessEvent(e);
    }
    static void Click(wxButton* button)
    {
        wxCommandEvent e(wxEVT_BUTTON, button->GetId());
        e.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(e);
    }
    wxString Key(int method) const
    {
        return wxString::Format("/Resize Methods/%s/DisabledPresets", GetMethod(method)->GetKey());
    }
    // The stored name, not the display name, which can differ in another language.
    wxString StoredName(int method, size_t k) const { return GetBuiltInPresets(GetMethod(method))[k]->name; }
    bool Enabled(int method, size_t k) const
    {
        return GetBuiltInPresets(GetMethod(method))[k]->flags & oxMethodPreset::kEnabled;
    }

    int rich = -1;
    int other = -1;
};

TEST_F(PresetsPage, WritesOnlyShownMethodsThatChanged)
{
    // A marker that is no list of presets. If the page wrote or removed this method's entry, the
    // text would be gone.
    ProductConfigWriteString(Key(other), "kept as it is");
    {
        auto f = Build();
        Choose(f->page, rich);
        // Off and on again is no change.
        Toggle(f->page, 0, false);
        Toggle(f->page, 0, true);
        f->page->Apply();
    }
    EXPECT_FALSE(HasProductEntry(Key(rich)));
    EXPECT_EQ(ProductText(Key(other)), "kept as it is");

    {
        auto f = Build();
        Choose(f->page, rich);
        Toggle(f->page, 1, false);
        Toggle(f->page, 3, false);
        // Another method shown meanwhile keeps the first one's states.
        Choose(f->page, other);
        // Coming back refills the list from the states kept for this method, although nothing has
        // been applied yet.
        Choose(f->page, rich);
        EXPECT_FALSE(f->page->GetPresetList()->IsChecked(1));
        EXPECT_TRUE(f->page->GetPresetList()->IsChecked(2));
        f->page->Apply();
    }
    // The names follow the order of the presets, here 1 and then 3, with one "|" between them.
    EXPECT_EQ(ProductText(Key(rich)), StoredName(rich, 1) + "|" + StoredName(rich, 3));
    EXPECT_FALSE(Enabled(rich, 1));
    EXPECT_TRUE(Enabled(rich, 2));
    EXPECT_FALSE(Enabled(rich, 3));
    EXPECT_EQ(ProductText(Key(other)), "kept as it is");

    {
        auto f = Build();
        Choose(f->page, rich);
        // This page was built after the Apply above, so both presets start switched off and
        // ticking them is a real change.
        Toggle(f->page, 1, true);
        Toggle(f->page, 3, true);
        f->page->Apply();
    }
    // With every preset on again the entry is removed, not left empty.
    EXPECT_FALSE(HasProductEntry(Key(rich)));
    EXPECT_TRUE(Enabled(rich, 1));
    EXPECT_TRUE(Enabled(rich, 3));
}

TEST_F(PresetsPage, DisableAllThenEnableAllChangesNothing)
{
    auto f = Build();
    Choose(f->page, rich);
    Click(f->page->GetDisableAllButton());
    for (unsigned i = 0; i < f->page->GetPresetList()->GetCount(); ++i)
        EXPECT_FALSE(f->page->GetPresetList()->IsChecked(i));
    Click(f->page->GetEnableAllButton());
    // All presets are back where they started, so this Apply finds no change and stores nothing.
    f->page->Apply();
    EXPECT_FALSE(HasProductEntry(Key(rich)));
    for (size_t k = 0; k < GetBuiltInPresets(GetMethod(rich)).size(); ++k)
        EXPECT_TRUE(Enabled(rich, k));

    // Disable All alone acts on the method shown only.
    Click(f->page->GetDisableAllButton());
    // The same page is applied a second time, so changes made after the first Apply have to count
    // too.
    f->page->Apply();
    EXPECT_FALSE(Enabled(rich, 0));
    EXPECT_TRUE(Enabled(other, 0));
}

TEST_F(PresetsPage, StoredListDisablesOnlyFoundPresets)
{
    // In upper case, to show that names are matched without regard to case.
    const wxString first = StoredName(rich, 0).Upper();
    const wxString third = StoredName(rich, 2);
    // The unknown name and the empty parts, between the double bar and after the last one, are
    // skipped. The first and third names are found, so exactly presets 0 and 2 go off.
    ProductConfigWriteString(Key(rich), "no such preset|" + first + "||" + third + "|");
    prefs::LoadDisabledPresets();
    for (size_t k = 0; k < GetBuiltInPresets(GetMethod(rich)).size(); ++k)
        EXPECT_EQ(Enabled(rich, k), k != 0 && k != 2) << k;
    for (size_t k = 0; k < GetBuiltInPresets(GetMethod(other)).size(); ++k)
        EXPECT_TRUE(Enabled(other, k));

    // The page starts from those bits.
    auto f = Build();
    Choose(f->page, rich);
    EXPECT_FALSE(f->page->GetPresetList()->IsChecked(0));
    EXPECT_TRUE(f->page->GetPresetList()->IsChecked(1));
    EXPECT_FALSE(f->page->GetPresetList()->IsChecked(2));
}

TEST_F(PresetsPage, GermanShowsTranslatedNamesAndStoresTheOriginals)
{
    // Has to be in effect before the page is built, because the list is filled with the names of
    // the current language.
    gui::LanguageScope german(gui::Language::German);
    // A method with a built-in preset whose name is translated.
    int method = -1;
    size_t item = 0;
    // The inner break leaves just one loop; the test on method ends the outer one, so item still
    // belongs to the method found.
    for (int64_t i = 0; i < GetMethodCount() && method < 0; ++i)
    {
        const auto presets = GetBuiltInPresets(GetMethod(i));
        for (size_t k = 0; k < presets.size(); ++k)
            if (presets[k]->GetDisplayName() != presets[k]->name)
            {
                method = int(i);
                item = k;
                break;
            }
    }
    ASSERT_GE(method, 0) << "no translated preset name";
    auto f = Build();
    Choose(f->page, method);
    const oxMethodPreset* preset = GetBuiltInPresets(GetMethod(method))[item];
    EXPECT_EQ(f->page->GetPresetList()->GetString(unsigned(item)), preset->GetDisplayName());
    Toggle(f->page, unsigned(item), false);
    f->page->Apply();
    // The list shows the translation, but the original name is stored, so the entry stays readable
    // after a change of language.
    EXPECT_EQ(ProductText(Key(method)), preset->name);
}
} // namespace
