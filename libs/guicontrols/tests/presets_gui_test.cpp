// The presets of the method panel: the combo's rows, applying a preset from the combo and from
// the "..." menu, adding custom presets through the prompt, and the manager of custom presets.
#include <memory>

#include <gtk/gtk.h>
#include <wx/fileconf.h>

#include "libs/guicontrols/tests/methodpanelharness.h"
#include "libs/settings/settingsstore.h"

using namespace methodpaneltest;

namespace
{

// Works the preset combo, the "..." menu and the manager of custom presets on a panel that knows
// two test methods, and compares three places: the values in the documents, the presets in memory
// and the configuration file. The tests add their first documents before Build, then act through
// the same rows and menu items a user would pick. Modal dialogs block the call that opens them, so
// their answers are set up before that call. The configuration is opened afresh for each look,
// which means a check sees what reached the store.
constexpr uint32_t kTest = MethodCode('t', 's', 't', '1');
constexpr uint32_t kOther = MethodCode('t', 's', 't', '2');

// Gives every test the same two methods at fixed indexes: 0 is "Test Method" with the key
// "testmethod", 1 is "Other Method".
class PresetsTest : public PanelTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first; the registration after it then decides which methods the
        // panel built by each test will offer.
        PanelTest::SetUp();
        RegisterOnly({new TestMethod(kTest, L"Test Method"), new TestMethod(kOther, L"Other Method")});
    }
};

// Includes the two command rows at the end, which is why the tests find "Add" at the count minus 2
// and "Manage" at the count minus 1.
std::vector<wxString> Rows(wxChoice* combo)
{
    std::vector<wxString> rows;
    for (unsigned i = 0; i < combo->GetCount(); ++i)
        rows.push_back(combo->GetString(i));
    return rows;
}

// Tells a missing entry from an empty one by its result. A value passed in is overwritten either
// way, and becomes empty when the key is not there.
bool Stored(const wxString& key, wxString* value = nullptr)
{
    std::unique_ptr<wxFileConfig> config(OpenProductConfig());
    wxString v;
    const bool found = config->Read(key, &v);
    if (value) *value = v;
    return found;
}

// Lists the group names with the spelling the file holds, so a leftover group under an old
// spelling shows up as an extra element.
std::vector<wxString> StoredPresetGroups()
{
    std::unique_ptr<wxFileConfig> config(OpenProductConfig());
    config->SetPath(wxS("/Custom presets/testmethod"));
    std::vector<wxString> groups;
    wxString g;
    long cookie = 0;
    // The cookie carries the position from GetFirstGroup to each GetNextGroup, so both must get
    // the same variable.
    for (bool more = config->GetFirstGroup(g, cookie); more; more = config->GetNextGroup(g, cookie))
        groups.push_back(g);
    return groups;
}

// Keeps the order of GetAllPresets, so a comparison checks the order as well as the names.
std::vector<wxString> CustomNames(const Filter* method)
{
    std::vector<wxString> names;
    // Only the three lowest bits decide: flags of 3 or 11 pass, while 1, 2 and 7 do not.
    for (const oxMethodPreset* p : GetAllPresets(method))
        if ((p->flags & 7) == 3) names.push_back(p->name);
    return names;
}

} // namespace

TEST_F(PresetsTest, TheComboListsTheEnabledPresetsAndMarksTheMethodsFirst)
{
    Harness h(App());
    h.AddDocument(0);
    h.Build();
    // The star is part of the row's text only; the preset itself is named "Generic", and the menu
    // lists it so. "Custom-made" comes after the real presets and before the two commands.
    const std::vector<wxString> rows = {"Generic *", "Photo - Soft", "Custom-made", "Add Custom Preset...",
                                        "Manage Custom Presets..."};
    EXPECT_EQ(Rows(h.Page()->GetCombo()), rows);

    // Clears the one bit and leaves the preset in the method's list. The combo keeps its own rows,
    // so it shows the change after RefreshPresets.
    GetAllPresets(GetMethod(0)).front()->flags &= ~oxMethodPreset::kEnabled;
    h.view->RefreshPresets();
    // The star goes with its preset: "Photo - Soft" moves up to row 0 without getting one.
    const std::vector<wxString> without = {"Photo - Soft", "Custom-made", "Add Custom Preset...",
                                           "Manage Custom Presets..."};
    EXPECT_EQ(Rows(h.Page()->GetCombo()), without);
}

TEST_F(PresetsTest, TheCombosChoiceBecomesTheDefaultButTheMenusDoesNot)
{
    Harness h(App());
    FilterDoc* a = h.AddDocument(0);
    FilterDoc* b = h.AddDocument(0);
    h.Build();
    // Drops the hints that building the view gave, so the next TakeHints returns just what the
    // choice caused.
    h.TakeHints();
    Choose(h.Page()->GetCombo(), 1);
    for (FilterDoc* d : {a, b})
    {
        // "Photo - Soft" stands for intensity 30 and radius 4 throughout these tests, "Generic"
        // for intensity 50.
        EXPECT_EQ(d->GetMethod()->GetValue(kIntensityRow), 30.0f);
        EXPECT_EQ(d->GetMethod()->GetValue(kRadiusRow), 4.0f);
    }
    // One hint covers both documents. Its 0x20008 is the 8 that the menu's choice sends further
    // down, plus 0x20000.
    EXPECT_EQ(h.TakeHints(), std::vector<int32_t>{0x20008});
    EXPECT_EQ(h.Page()->GetCombo()->GetSelection(), 1);
    // The chosen name is held in memory too; this writes it out before the file is read.
    SaveDefaultPresetNames();
    wxString stored;
    EXPECT_TRUE(Stored(wxS("/Resize Methods/testmethod/DefaultPreset"), &stored));
    EXPECT_EQ(stored, "Photo - Soft");

    // The "..." menu: heading, radio items with the matching one checked, the other method.
    std::unique_ptr<wxMenu> menu(h.view->GetPanel()->BuildPresetMenu());
    ASSERT_NE(menu, nullptr);
    wxMenuItem* heading = menu->FindItemByPosition(0);
    EXPECT_EQ(heading->GetItemLabelText(), "Test Method Presets:");
    EXPECT_FALSE(heading->IsEnabled());
    wxMenuItem* soft = FindItem(menu.get(), wxS("Photo - Soft"));
    ASSERT_NE(soft, nullptr);
    EXPECT_TRUE(soft->IsRadio());
    EXPECT_TRUE(soft->IsChecked());
    // "Custom-made" names a state and not a set of values to apply, so only the combo has it.
    EXPECT_EQ(FindItem(menu.get(), wxS("Custom-made")), nullptr);
    wxMenuItem* other = FindItem(menu.get(), wxS("Other Method"));
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->GetSubMenu(), nullptr);
    h.TakeHints();
    Pick(FindItem(menu.get(), wxS("Generic")));
    EXPECT_EQ(a->GetMethod()->GetValue(kIntensityRow), 50.0f);
    EXPECT_EQ(b->GetMethod()->GetValue(kIntensityRow), 50.0f);
    // Both documents changed again, yet the hint is a plain 8, without the 0x20000 of the combo's
    // choice.
    EXPECT_EQ(h.TakeHints(), std::vector<int32_t>{8});
    // The default still names the combo's earlier choice, although the combo now shows row 0
    // because the values match "Generic".
    EXPECT_EQ(GetDefaultPresetName(GetMethod(0)), "Photo - Soft");
    EXPECT_EQ(h.Page()->GetCombo()->GetSelection(), 0);

    // The combo's preset reaches only the documents of the first one's method.
    FilterDoc* c = h.AddDocument(1);
    // Index 1 is "Photo - Soft" again: document a goes from 50 back to 30, while c uses the other
    // method and stays at 50.
    ApplyPreset(h.view, 1);
    EXPECT_EQ(a->GetMethod()->GetValue(kIntensityRow), 30.0f);
    EXPECT_EQ(c->GetMethod()->GetValue(kIntensityRow), 50.0f);
}

TEST_F(PresetsTest, DocumentsOfDifferentMethodsGetOneSubMenuPerMethodAndNoHeading)
{
    Harness h(App());
    FilterDoc* a = h.AddDocument(0);
    FilterDoc* b = h.AddDocument(1);
    h.Build();
    std::unique_ptr<wxMenu> menu(h.view->GetPanel()->BuildPresetMenu());
    ASSERT_NE(menu, nullptr);
    // Two items in all, so neither a heading nor a separator was put in.
    ASSERT_EQ(menu->GetMenuItemCount(), 2u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabelText(), "Test Method");
    EXPECT_EQ(menu->FindItemByPosition(1)->GetItemLabelText(), "Other Method");
    wxMenu* sub = menu->FindItemByPosition(1)->GetSubMenu();
    ASSERT_NE(sub, nullptr);
    // Normal items, "Custom-made" left out.
    ASSERT_EQ(sub->GetMenuItemCount(), 2u);
    // With no single method in use there is no current preset to mark, hence no radio items.
    EXPECT_FALSE(sub->FindItemByPosition(1)->IsRadio());
    // Position 1 is "Photo - Soft" of the other method. Picking it also switches document a, which
    // had the first method, before the values are set.
    Pick(sub->FindItemByPosition(1));
    for (FilterDoc* d : {a, b})
    {
        EXPECT_EQ(d->GetMethod()->GetId(), kOther);
        EXPECT_EQ(d->GetMethod()->GetValue(kIntensityRow), 30.0f);
    }
    EXPECT_EQ(h.view->GetCurrentPage(), 1);
}

TEST_F(PresetsTest, AddingCustomPresetsAsksAboutTakenNames)
{
    Harness h(App());
    FilterDoc* a = h.AddDocument(0);
    a->GetMethod()->SetValue(kIntensityRow, 77);
    h.Build();
    const Filter* method = GetMethod(0);
    oxPresetCombo* combo = h.Page()->GetCombo();
    // Five rows at this point, so the command is row 3. A preset added later pushes it down by
    // one.
    const int addRow = int(combo->GetCount()) - 2;

    // A new name: stored under the method's key, listed before "Custom-made" and selected.
    {
        // Answers are used in the order they are queued, and Check fails if one was left over.
        Dialogs dialogs;
        wxString message, shown;
        dialogs.Prompt(wxS("Mine"), &message, &shown);
        Choose(combo, addRow);
        dialogs.Check();
        EXPECT_EQ(message, "Specify a preset name:");
        EXPECT_EQ(shown, "My preset");
    }
    wxString stored;
    EXPECT_TRUE(Stored(wxS("/Custom presets/testmethod/Mine/Settings"), &stored));
    EXPECT_TRUE(stored.Contains(wxS("-in 77")));
    EXPECT_EQ(CustomNames(method), std::vector<wxString>{"Mine"});
    EXPECT_EQ(combo->GetStringSelection(), "Mine");
    // A new preset goes in front of "Custom-made", which has to stay last.
    EXPECT_EQ(GetAllPresets(method).back()->name, "Custom-made");

    // Another letter case: asked, No asks again (with the answer as default), Yes keeps the
    // typed name and the old spelling's entry goes.
    a->GetMethod()->SetValue(kIntensityRow, 12);
    {
        Dialogs dialogs;
        wxString question, again;
        dialogs.Prompt(wxS("MINE"));
        dialogs.Message(wxID_NO, &question);
        dialogs.Prompt(wxS("mINE"), nullptr, &again);
        dialogs.Message(wxID_YES);
        // "Mine" now takes a row of its own, so the add command has moved from row 3 to row 4.
        Choose(combo, addRow + 1);
        dialogs.Check();
        EXPECT_EQ(question, "Preset 'MINE' already exists.\nDo you want to overwrite it?");
        EXPECT_EQ(again, "MINE");
    }
    EXPECT_EQ(CustomNames(method), std::vector<wxString>{"mINE"});
    EXPECT_TRUE(Stored(wxS("/Custom presets/testmethod/mINE/Settings"), &stored));
    EXPECT_TRUE(stored.Contains(wxS("-in 12")));
    // One group, spelled as typed.
    EXPECT_EQ(StoredPresetGroups(), std::vector<wxString>{"mINE"});

    // Built-in names in any case, and "Custom-made", cannot be overwritten; names that would
    // address another configuration group are refused and asked again.
    for (const char* name : {"gEnErIc", "Custom-made"})
    {
        SCOPED_TRACE(name);
        // One prompt and one message make up the whole exchange here; the refusal of "a/b" below
        // is followed by a second prompt.
        Dialogs dialogs;
        wxString message;
        dialogs.Prompt(wxString::FromUTF8(name));
        dialogs.Message(wxID_OK, &message);
        Choose(combo, int(combo->GetCount()) - 2);
        dialogs.Check();
        // The message repeats the name as it was typed, "gEnErIc", and not as the built-in preset
        // spells it.
        EXPECT_EQ(message, wxString::Format("Preset '%s' already exists and can't be overwritten.", name));
    }
    {
        Dialogs dialogs;
        wxString message;
        dialogs.Prompt(wxS("a/b"));
        dialogs.Message(wxID_OK, &message);
        // An empty answer to the repeated prompt ends the command without adding anything.
        dialogs.Prompt(wxString());
        Choose(combo, int(combo->GetCount()) - 2);
        dialogs.Check();
        EXPECT_EQ(message, "A preset name can't contain '/', '\\' or '..'.");
    }
    EXPECT_EQ(CustomNames(method), std::vector<wxString>{"mINE"});
    EXPECT_EQ(GetBuiltInPresets(method).front()->name, "Generic");
}

TEST_F(PresetsTest, TheManagerListsOnlyCustomPresetsAndRenamesAndDeletesThem)
{
    Harness h(App());
    h.AddDocument(0);
    h.Build();
    const Filter* method = GetMethod(0);
    for (const wchar_t* name : {L"First", L"Second"})
    {
        auto* p = new oxMethodPreset(method, name);
        // Adding puts the preset in the method's list in memory, saving writes its group; the
        // rename and the deletion below are checked in both.
        AddCustomPreset(method, p);
        SaveCustomPreset(method, p);
    }
    h.view->RefreshPresets();
    oxPresetCombo* combo = h.Page()->GetCombo();

    std::vector<wxString> listed;
    // Starts as true so that the check after the dialog fails if the action never ran.
    bool moveShown = true;
    {
        // Has to exist before the command row is chosen, because Choose does not return until the
        // dialog has closed.
        gui::ModalAnswerer answer(
            [&](wxDialog* d)
            {
                auto* dialog = dynamic_cast<oxManageCustomPresetsDialog*>(d);
                if (!dialog) return;
                EXPECT_EQ(dialog->GetTitle(), "Manage Custom Presets");
                for (int i = 0; i < dialog->GetList()->GetItemCount(); ++i)
                    listed.push_back(dialog->GetList()->GetItemText(i));
                moveShown = dialog->GetMoveUpButton()->IsShown() || dialog->GetMoveDownButton()->IsShown();
                gui::SaveScreenshot(dialog);

                // A name the store would refuse is vetoed like an empty one.
                wxListEvent refused(wxEVT_LIST_END_LABEL_EDIT, dialog->GetList()->GetId());
                refused.m_itemIndex = 0;
                refused.m_item.m_text = wxS("../x");
                dialog->OnEndLabelEdit(refused);
                EXPECT_FALSE(refused.IsAllowed());

                wxListEvent rename(wxEVT_LIST_END_LABEL_EDIT, dialog->GetList()->GetId());
                rename.m_itemIndex = 0;
                // Blanks around the name are cut off before it is shown and stored.
                rename.m_item.m_text = wxS("  Renamed ");
                dialog->OnEndLabelEdit(rename);
                EXPECT_EQ(dialog->GetList()->GetItemText(0), "Renamed");

                // Answers the confirmation that OnDelete opens on top of the manager; without it
                // that box would wait for a user.
                wxTestingModalHook hook;
                ExpectMessage yes(wxID_YES);
                hook.AddExpectation(yes);
                wxCommandEvent click;
                dialog->GetList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                // Lets the list's selection event arrive, since the deletion goes by the dialog's
                // own selected row.
                gui::FlushEvents();
                ASSERT_EQ(dialog->GetSelected(), 1);
                dialog->OnDelete(click);
                hook.CheckUnmetExpectations();
                dialog->EndModal(wxID_OK);
            });
        Choose(combo, int(combo->GetCount()) - 1);
        EXPECT_EQ(answer.Count(), 1);
    }
    EXPECT_EQ(listed, (std::vector<wxString>{"First", "Second"}));
    EXPECT_FALSE(moveShown);
    EXPECT_EQ(CustomNames(method), std::vector<wxString>{"Renamed"});
    EXPECT_TRUE(Stored(wxS("/Custom presets/testmethod/Renamed/Settings")));
    // A rename moves the settings to a new group, so the old one must be gone.
    EXPECT_FALSE(Stored(wxS("/Custom presets/testmethod/First/Settings")));
    EXPECT_FALSE(Stored(wxS("/Custom presets/testmethod/Second/Settings")));
    // Rows 0 and 1 are the built-in presets. The combo took over the new name when the manager
    // closed, with no RefreshPresets from the test.
    EXPECT_EQ(Rows(combo)[2], "Renamed");
}

TEST_F(PresetsTest, TheDotsButtonPopsUpThePresetMenu)
{
    Harness h(App());
    FilterDoc* a = h.AddDocument(0);
    h.Build();
    // The popup runs its own loop: once it is on the screen an item is activated in it, as a
    // user's click does.
    wxButton* button = h.view->GetPanel()->GetPresetButton();
    wxString heading;
    h.view->GetPanel()->Bind(wxEVT_MENU_OPEN,
                             [&](wxMenuEvent& event)
                             {
                                 wxMenu* menu = event.GetMenu();
                                 // A filled heading marks the first opening as handled, so later
                                 // menu events do not activate the item twice.
                                 if (!menu || !heading.empty()) return;
                                 heading = menu->FindItemByPosition(0)->GetItemLabelText();
                                 wxMenuItem* soft = FindItem(menu, wxS("Photo - Soft"));
                                 // The menu is not on the screen yet while this event is handled,
                                 // so the activation is put off. The pointers are captured by
                                 // value because these locals are gone when it runs.
                                 h.frame->CallAfter(
                                     [menu, soft]
                                     {
                                         gui::PumpUntil([&] { return gtk_widget_get_mapped(menu->m_menu) != FALSE; });
                                         // TRUE makes GTK close the menu after the item is
                                         // activated, which lets the popup's loop end.
                                         gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu->m_menu),
                                                                      soft->GetMenuItem(), TRUE);
                                     });
                             });
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    // Delivers what the closing menu may have left in the queue before the document is looked at.
    gui::FlushEvents();
    EXPECT_EQ(heading, "Test Method Presets:");
    EXPECT_EQ(a->GetMethod()->GetValue(kIntensityRow), 30.0f);
}
