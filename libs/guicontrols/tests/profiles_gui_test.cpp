// Resize profiles in a real configuration file, and the list manager dialog's rules.
#include <memory>

#include <wx/fileconf.h>

#include "libs/guicontrols/resizeprofiles.h"
#include "libs/guicontrols/tests/methodpanelharness.h"
#include "libs/settings/settingsstore.h"

using namespace methodpaneltest;

namespace
{

// Writes groups of resize profiles into the product configuration, works the profiles menu and its
// manager, and reads the file back to see which groups exist and what they hold. Groups must be
// stored before OpenMenu, which loads them and builds the menu from the result; after a change a
// new menu is needed to see it. The manager runs in a modal loop, so the checks on it are passed
// in as an action. The last tests drive the same dialog class over a plain list of names, apart
// from any profile.
class ProfilesTest : public PanelTest
{
};
// Kept apart from the profile tests because its cases use ListManager and store no groups.
class ManageDialogTest : public PanelTest
{
};

// Writes a group of "Resize Profiles" as a user's earlier run left it.
void StoreGroup(const wxString& group, const wxString& name, const wxString& method,
                const wxString& size = wxS("-w 800pixels "))
{
    // The configuration is written out when this object is destroyed at the end of the function,
    // so one opened later finds the group.
    std::unique_ptr<wxFileConfig> config(OpenProductConfig());
    config->SetPath(wxS("/Resize Profiles/") + group);
    // An empty name leaves the entry out altogether, which is how a test makes a group that does
    // not load.
    if (!name.empty()) config->Write(wxS("Name"), name);
    config->Write(wxS("Size"), size);
    config->Write(wxS("MethodName"), method);
}

// Names come back sorted as text and not as numbers: "10" stands before "2" in the expected lists.
std::vector<wxString> StoredGroups()
{
    std::unique_ptr<wxFileConfig> config(OpenProductConfig());
    config->SetPath(wxS("/Resize Profiles"));
    std::vector<wxString> groups;
    wxString g;
    long cookie = 0;
    for (bool more = config->GetFirstGroup(g, cookie); more; more = config->GetNextGroup(g, cookie))
        groups.push_back(g);
    std::sort(groups.begin(), groups.end());
    return groups;
}

// Gives an empty string both for a group that does not exist and for one without a name.
wxString StoredName(const wxString& group)
{
    std::unique_ptr<wxFileConfig> config(OpenProductConfig());
    return config->Read(wxS("/Resize Profiles/") + group + wxS("/Name"), wxString());
}

// Does not sort, so the expected lists also check the order in which the profiles were loaded.
std::vector<uint32_t> Numbers()
{
    std::vector<uint32_t> out;
    for (const ResizeProfile* p : GetLoadedResizeProfiles())
        out.push_back(p->number);
    return out;
}

// Opens the profiles menu as the button does, without popping it up; then picks an item.
std::unique_ptr<wxMenu> OpenMenu()
{
    // The menu is built from the loaded profiles, so loading comes first; it also picks up groups
    // stored since the last menu.
    LoadResizeProfiles();
    return std::unique_ptr<wxMenu>(BuildResizeProfilesMenu());
}

void PickId(wxMenu* menu, int id)
{
    // Sends the command as if the item had been clicked. If it opens a dialog, this returns only
    // after that has closed.
    menu->SendEvent(id);
    gui::FlushEvents();
}

// Runs the manager from the menu with an action inside its modal loop.
void Manage(wxMenu* menu, const std::function<void(oxManageDialog*)>& action)
{
    gui::ModalAnswerer answer(
        [&](wxDialog* d)
        {
            auto* dialog = dynamic_cast<oxManageDialog*>(d);
            if (dialog) action(dialog);
            // Stands outside the check for the dialog's type, because the modal loop has to end
            // even when some other dialog came up.
            d->EndModal(wxID_OK);
        });
    PickId(menu, GetManageResizeProfilesItemId());
    // Fails when the menu item opened no dialog, in which case the action and its checks never
    // ran.
    EXPECT_EQ(answer.Count(), 1);
}

// The dialog learns of the new row through the list's event, so the queue is emptied before its
// index is compared.
void SelectRow(oxManageDialog* dialog, int row)
{
    dialog->GetList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    gui::FlushEvents();
    ASSERT_EQ(dialog->GetSelected(), row);
}

void DeleteSelected(oxManageDialog* dialog)
{
    // Must be in place before OnDelete, which asks its question in a modal box and deletes only
    // after a Yes.
    wxTestingModalHook hook;
    wxString question;
    ExpectMessage yes(wxID_YES, &question);
    hook.AddExpectation(yes);
    wxCommandEvent click;
    dialog->OnDelete(click);
    hook.CheckUnmetExpectations();
    EXPECT_EQ(question, "Are you sure you want to delete the selected preset?");
}

// An edit in place ended with the text; true when the row took it.
bool RenameRow(oxManageDialog* dialog, int row, const wxString& text)
{
    const wxString before = dialog->GetList()->GetItemText(row);
    wxListEvent edit(wxEVT_LIST_END_LABEL_EDIT, dialog->GetList()->GetId());
    edit.m_itemIndex = row;
    edit.m_item.m_text = text;
    dialog->OnEndLabelEdit(edit);
    // Compares the row before and after, so a rename to the text it already had counts as not
    // taken.
    return dialog->GetList()->GetItemText(row) != before;
}

} // namespace

TEST_F(ProfilesTest, NumberedGroupsLoadInOrderAndNewProfilesGoAboveEveryNumber)
{
    // Stored out of order on purpose, and with the method given once by its display name,
    // "Lanczos", instead of its key.
    StoreGroup(wxS("2"), wxS("Two"), wxS("lanczos"));
    StoreGroup(wxS("10"), wxS("Ten"), wxS("bicubic"));
    StoreGroup(wxS("7"), wxS("Seven"), wxS("Lanczos"));

    Harness h(App());
    h.AddDocument(FindMethod(wxS("lanczos")));
    h.Build();
    std::unique_ptr<wxMenu> menu = OpenMenu();
    // Ordered by number: sorted as text, 10 would have come first.
    EXPECT_EQ(Numbers(), (std::vector<uint32_t>{2, 7, 10}));
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabelText(), "Two");
    EXPECT_EQ(menu->FindItemByPosition(1)->GetItemLabelText(), "Seven");
    // Positions 0 to 2 are the three profiles, so the separator is at 3.
    EXPECT_TRUE(menu->FindItemByPosition(3)->IsSeparator());
    EXPECT_TRUE(menu->FindItem(GetManageResizeProfilesItemId())->IsEnabled());

    Manage(menu.get(),
           [](oxManageDialog* dialog)
           {
               EXPECT_EQ(dialog->GetTitle(), "Manage Resize Profiles");
               // Row 1 is "Seven", the profile of group 7.
               SelectRow(dialog, 1);
               DeleteSelected(dialog);
           });
    // The gap at 7 stays; the remaining groups keep their numbers.
    EXPECT_EQ(StoredGroups(), (std::vector<wxString>{"10", "2"}));

    // Opens a new menu on each call, so the number for the new profile is worked out from the
    // groups stored by then.
    auto add = [](const wxString& name)
    {
        std::unique_ptr<wxMenu> menu = OpenMenu();
        Dialogs dialogs;
        wxString message, proposed;
        dialogs.Prompt(name, &message, &proposed);
        PickId(menu.get(), GetAddResizeProfileItemId());
        dialogs.Check();
        EXPECT_EQ(message, "Specify a resize profile name:");
        EXPECT_TRUE(proposed.Contains(wxS("Lanczos")));
    };
    // The highest number is 10, so this gets 11, even though 7 is free again.
    add(wxS("Eleven"));
    EXPECT_EQ(StoredName(wxS("11")), "Eleven");
    std::unique_ptr<wxFileConfig> config(OpenProductConfig());
    // The key is what gets stored, while the name proposed in the prompt has the display name.
    EXPECT_EQ(config->Read(wxS("/Resize Profiles/11/MethodName"), wxString()), "lanczos");
    EXPECT_TRUE(config->HasEntry(wxS("/Resize Profiles/11/MethodSettings")));
    EXPECT_TRUE(config->HasEntry(wxS("/Resize Profiles/11/Size")));
    // This object holds the entries as they were when it was opened and would not show the groups
    // stored next.
    config.reset();

    // Groups that do not load (no name, a method not registered here) stay as they are, and a
    // new profile goes above them.
    StoreGroup(wxS("12"), wxS("Elsewhere"), wxS("no such method"));
    StoreGroup(wxS("3"), wxString(), wxS("lanczos"));
    // The highest number is now 12. It counts although its group did not load, otherwise the new
    // profile would overwrite it.
    add(wxS("Thirteen"));
    EXPECT_EQ(StoredName(wxS("13")), "Thirteen");
    EXPECT_EQ(StoredName(wxS("12")), "Elsewhere");
    // Both groups that did not load are still there: 3 without a name and 12 with its unknown
    // method.
    EXPECT_EQ(StoredGroups(), (std::vector<wxString>{"10", "11", "12", "13", "2", "3"}));
}

TEST_F(ProfilesTest, GroupsWithoutANumberGetAnUnusedOneAndMoveToItWhenChanged)
{
    StoreGroup(wxS("2"), wxS("Two"), wxS("Lanczos"));
    StoreGroup(wxS("old"), wxS("Old"), wxS("Nearest Neighbour"));
    StoreGroup(wxS("3"), wxS("Three"), wxS("lanczos"));
    Harness h(App());
    h.AddDocument(FindMethod(wxS("lanczos")));
    h.Build();
    std::unique_ptr<wxMenu> menu = OpenMenu();
    // The display name loads as well as the key; "old" follows 2 but 3 is taken.
    ASSERT_EQ(Numbers(), (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(GetLoadedResizeProfiles()[2]->name, "Old");
    // "Nearest Neighbour" is the display name stored above; the method found by it has the key
    // "nn".
    EXPECT_EQ(GetLoadedResizeProfiles()[2]->method->GetKey(), "nn");
    Manage(menu.get(),
           [](oxManageDialog* dialog)
           {
               // Row 2 is "Old", whose number 4 exists only in memory until the rename saves it.
               SelectRow(dialog, 2);
               EXPECT_TRUE(RenameRow(dialog, 2, wxS("Renamed")));
           });
    // The group "old" is gone: saving wrote the profile to 4 and removed the group it came from.
    EXPECT_EQ(StoredGroups(), (std::vector<wxString>{"2", "3", "4"}));
    EXPECT_EQ(StoredName(wxS("4")), "Renamed");
    EXPECT_EQ(StoredName(wxS("3")), "Three");
    EXPECT_EQ(StoredName(wxS("2")), "Two");
}

TEST_F(ProfilesTest, MovingExchangesTheGroupsAndTakenNamesAskToOverwrite)
{
    // The sizes differ too, so the test can tell whether a move takes the whole group along or
    // just the name.
    StoreGroup(wxS("1"), wxS("First"), wxS("lanczos"), wxS("-w 100pixels "));
    StoreGroup(wxS("5"), wxS("Second"), wxS("bicubic"), wxS("-w 500pixels "));
    Harness h(App());
    FilterDoc* a = h.AddDocument(FindMethod(wxS("bell")));
    h.Build();
    std::unique_ptr<wxMenu> menu = OpenMenu();
    Manage(menu.get(),
           [](oxManageDialog* dialog)
           {
               SelectRow(dialog, 1);
               EXPECT_TRUE(dialog->GetMoveUpButton()->IsEnabled());
               wxCommandEvent click;
               // Calls the handler directly; the selection follows the moved profile from row 1 to
               // row 0.
               dialog->OnMoveUp(click);
               EXPECT_EQ(dialog->GetSelected(), 0);
               EXPECT_EQ(dialog->GetList()->GetItemText(0), "Second");
           });
    std::unique_ptr<wxFileConfig> config(OpenProductConfig());
    // The numbers 1 and 5 stay in place and the contents change over: 1 now has "Second", bicubic
    // and 500 pixels.
    EXPECT_EQ(StoredName(wxS("1")), "Second");
    EXPECT_EQ(config->Read(wxS("/Resize Profiles/1/MethodName"), wxString()), "bicubic");
    EXPECT_EQ(config->Read(wxS("/Resize Profiles/1/Size"), wxString()), "-w 500pixels ");
    EXPECT_EQ(StoredName(wxS("5")), "First");
    // The earlier menu still shows the order from before the move.
    menu = OpenMenu();
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabelText(), "Second");

    // The same name: No asks again, Yes replaces that profile's group.
    {
        Dialogs dialogs;
        wxString question;
        dialogs.Prompt(wxS("First"));
        dialogs.Message(wxID_NO, &question);
        dialogs.Prompt(wxS("First"));
        dialogs.Message(wxID_YES);
        PickId(menu.get(), GetAddResizeProfileItemId());
        dialogs.Check();
        EXPECT_EQ(question, "Resize profile 'First' already exists.\nDo you want to overwrite it?");
    }
    // No group 6 appears: the overwritten profile gives its number 5 to the new one.
    EXPECT_EQ(StoredGroups(), (std::vector<wxString>{"1", "5"}));
    // Opened again because the previous object was read before the profile was replaced.
    config.reset(OpenProductConfig());
    // Group 5 held lanczos after the move, and now has the method of the document, bell.
    EXPECT_EQ(config->Read(wxS("/Resize Profiles/5/MethodName"), wxString()), a->GetMethod()->GetKey());
}

TEST_F(ProfilesTest, ApplyingGivesEverySelectedDocumentTheSizeAndMethod)
{
    StoreGroup(wxS("1"), wxS("Big"), wxS("bicubic"), wxS("-w 1234pixels "));
    Harness h(App());
    FilterDoc* a = h.AddDocument(FindMethod(wxS("lanczos")));
    FilterDoc* b = h.AddDocument(FindMethod(wxS("bell")));
    h.Build();
    std::unique_ptr<wxMenu> menu = OpenMenu();
    // Clears the hints from building, so that the comparison sees the profile's alone.
    h.TakeHints();
    PickId(menu.get(), menu->FindItemByPosition(0)->GetId());
    // Size and method reach both documents with a single hint, not one per document or per change.
    EXPECT_EQ(h.TakeHints(), std::vector<int32_t>{0x2000C});
    for (FilterDoc* d : {a, b})
    {
        EXPECT_EQ(d->GetMethod()->GetKey(), "bicubic");
        // The stored text "-w 1234pixels " arrives as the number 1234 in the width.
        EXPECT_EQ(d->GetValue(oxSizeSettings::kWidth), 1234.0);
    }
    EXPECT_EQ(h.view->GetCurrentPage(), FindMethod(wxS("bicubic")));
}

TEST_F(ProfilesTest, WithoutProfilesManageIsOffAndWithoutDocumentsTheButtonIs)
{
    Harness h(App());
    h.AddDocument(0);
    h.Build();
    std::unique_ptr<wxMenu> menu = OpenMenu();
    // Just the two commands: without profiles there is no separator either.
    ASSERT_EQ(menu->GetMenuItemCount(), 2u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabelText(), "Add Resize Profile...");
    EXPECT_FALSE(menu->FindItem(GetManageResizeProfilesItemId())->IsEnabled());
    EXPECT_TRUE(h.view->GetPanel()->GetProfilesButton()->IsEnabled());
    h.selection->Clear();
    // The button's state is worked out on a refresh, so emptying the selection has to be followed
    // by one.
    h.Refresh();
    EXPECT_FALSE(h.view->GetPanel()->GetProfilesButton()->IsEnabled());
}

// ---------------------------------------------------------------------------------------------

namespace
{
// A manager over a plain list of names that records what it was asked to store.
class ListManager : public oxManageDialog
{
public:
    explicit ListManager(std::vector<wxString> start) : names(std::move(start)) {}
    wxString GetTitle() const override { return wxS("Manage"); }
    void GetItems(wxArrayString& items) override
    {
        for (const wxString& n : names)
            items.Add(n);
    }
    // Goes by the selected row and not by the row of the edit event, so a test must select a row
    // before renaming it.
    void Rename(const wxString& name) override { names[size_t(selected)] = name; }
    void Move(bool up) override
    {
        // Relies on the dialog having set the selection to the new row already. Moving row 0 down
        // arrives here with selected at 1, and 1 is exchanged with 0.
        std::swap(names[size_t(selected)], names[size_t(up ? selected + 1 : selected - 1)]);
    }
    // Unlike in Move, the selection still points at the row in question; the dialog adjusts it
    // afterwards.
    void Delete() override { names.erase(names.begin() + selected); }
    std::vector<wxString> names;
};

// The action runs inside the dialog's modal loop, and ShowModal returns once EndModal has been
// called after it.
void RunManager(ListManager& dialog, const std::function<void()>& action)
{
    gui::ModalAnswerer answer(
        [&](wxDialog*)
        {
            action();
            dialog.EndModal(wxID_OK);
        });
    dialog.ShowModal();
}
} // namespace

TEST_F(ManageDialogTest, RenamingRefusesTakenNamesAndTrimsBlanks)
{
    ListManager dialog({"Alpha", "Beta", "Gamma"});
    RunManager(dialog,
               [&]
               {
                   // The row's own name changes nothing, so this is false as well, like the taken
                   // name and the blank one that follow.
                   EXPECT_FALSE(RenameRow(&dialog, 0, wxS("Alpha")));
                   EXPECT_FALSE(RenameRow(&dialog, 0, wxS("Beta")));
                   EXPECT_FALSE(RenameRow(&dialog, 0, wxS("   ")));
                   EXPECT_EQ(dialog.names[0], "Alpha");
                   // Names are compared with their letter case, so "BETA" is accepted next to
                   // "Beta".
                   RenameRow(&dialog, 0, wxS("BETA"));
                   EXPECT_EQ(dialog.names[0], "BETA");
                   // Rename writes to the selected row, which is still 0 here.
                   SelectRow(&dialog, 2);
                   RenameRow(&dialog, 2, wxS("  Delta  "));
                   EXPECT_EQ(dialog.names[2], "Delta");
                   // The list shows the trimmed text too, not the one typed.
                   EXPECT_EQ(dialog.GetList()->GetItemText(2), "Delta");
               });
}

TEST_F(ManageDialogTest, DeletingAndMovingKeepTheSelectionAndButtonsRight)
{
    ListManager dialog({"A", "B", "C"});
    RunManager(dialog,
               [&]
               {
                   // Row 0 at the start: no way up.
                   EXPECT_EQ(dialog.GetSelected(), 0);
                   EXPECT_FALSE(dialog.GetMoveUpButton()->IsEnabled());
                   EXPECT_TRUE(dialog.GetMoveDownButton()->IsEnabled());
                   SelectRow(&dialog, 2);
                   EXPECT_FALSE(dialog.GetMoveDownButton()->IsEnabled());
                   EXPECT_TRUE(dialog.GetMoveUpButton()->IsEnabled());
                   gui::SaveScreenshot(&dialog);

                   DeleteSelected(&dialog);
                   EXPECT_EQ(dialog.names, (std::vector<wxString>{"A", "B"}));
                   // The last row was deleted, so the selection falls back from 2 to the new last
                   // row, 1.
                   EXPECT_EQ(dialog.GetSelected(), 1);
                   EXPECT_EQ(dialog.GetList()->GetItemCount(), 2);
               });

    ListManager first({"A", "B", "C"});
    RunManager(first,
               [&]
               {
                   // Needs no SelectRow, since a manager starts with row 0 selected.
                   DeleteSelected(&first);
                   EXPECT_EQ(first.names, (std::vector<wxString>{"B", "C"}));
                   // The index stays at 0, which is now "B", the row that moved up.
                   EXPECT_EQ(first.GetSelected(), 0);
                   EXPECT_EQ(first.GetList()->GetItemText(0), "B");
                   wxCommandEvent click;
                   first.OnMoveDown(click);
                   EXPECT_EQ(first.names, (std::vector<wxString>{"C", "B"}));
                   // The selection goes along with "B" to the last row, so there is no way further
                   // down.
                   EXPECT_EQ(first.GetSelected(), 1);
                   EXPECT_FALSE(first.GetMoveDownButton()->IsEnabled());
               });

    // Nothing listed: every button is off and none acts.
    ListManager empty({});
    RunManager(empty,
               [&]
               {
                   for (wxButton* b : {empty.GetRenameButton(), empty.GetDeleteButton(), empty.GetMoveUpButton(),
                                       empty.GetMoveDownButton()})
                       EXPECT_FALSE(b->IsEnabled());
                   EXPECT_TRUE(empty.GetCloseButton()->IsEnabled());
                   wxCommandEvent click;
                   // The handlers are called directly, past the disabled buttons, so they have to
                   // check for a selection themselves; ListManager would otherwise index into an
                   // empty vector.
                   empty.OnRename(click);
                   empty.OnMoveUp(click);
                   empty.OnMoveDown(click);
                   empty.OnDelete(click);
               });
}
