// The view page: which appearance it stores and when it asks the toolkit, when the restart
// notice or the message shows, and the automatic preview.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include "libs/guicontrols/prefsview.h"
#include "libs/guicontrols/tests/prefstestsupport.h"

namespace
{
using namespace prefstest;

// The world the page sees: what the system prefers, what is in effect, how the toolkit answers.
bool systemDark = false;
bool effectiveDark = false;
AppearanceSwitch answer = AppearanceSwitch::NeedsRestart;
std::vector<int> switches;
std::vector<bool> autoPreviews;

AppearanceSwitch FakeSwitch(int32_t appearance)
{
    switches.push_back(appearance);
    return answer;
}
bool FakeSystemDark()
{
    return systemDark;
}
bool FakeEffectiveDark()
{
    return effectiveDark;
}
void FakeAutoPreview(bool on)
{
    autoPreviews.push_back(on);
}

// Answers message boxes without showing them (the native box runs a loop of its own) and
// keeps what they said.
class MessageCatcher : public wxModalDialogHook
{
public:
    MessageCatcher() { Register(); }
    ~MessageCatcher() override { Unregister(); }
    std::vector<wxString> messages;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        messages.push_back(box ? box->GetMessage() : wxString("not a message box"));
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

class ViewPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        systemDark = effectiveDark = false;
        answer = AppearanceSwitch::NeedsRestart;
        switches.clear();
        autoPreviews.clear();
        SetViewPrefsHooks({&FakeSwitch, &FakeSystemDark, &FakeEffectiveDark, &FakeAutoPreview});
    }
    void TearDown() override { SetViewPrefsHooks({}); }
    std::unique_ptr<PageFrame<oxViewPrefsPanel>> Build()
    {
        return std::make_unique<PageFrame<oxViewPrefsPanel>>([](wxWindow* p) { return new oxViewPrefsPanel(p); });
    }
    static void Choose(oxViewPrefsPanel* page, int i)
    {
        wxRadioButton* b = page->GetAppearanceButton(i);
        b->SetValue(true);
        wxCommandEvent e(wxEVT_RADIOBUTTON, b->GetId());
        e.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(e);
    }
    static int Stored()
    {
        int32_t v = -1;
        ProductConfigReadInt("/Appearance", &v);
        return v;
    }
};

TEST_F(ViewPage, AppearanceIsStoredAndTheToolkitAskedOnlyWhenItWouldDiffer)
{
    const struct
    {
        int stored; // -1: no entry
        bool system;
        bool effective;
        int choose;
        AppearanceSwitch toolkit;
        std::vector<int> asked;
        int storedAfter; // -1: no entry
    } cases[] = {
        // Nothing stored, nothing changed: nothing stored; the toolkit follows the system.
        {-1, false, false, 0, AppearanceSwitch::NeedsRestart, {}, -1},
        {-1, true, false, 0, AppearanceSwitch::Done, {0}, -1},
        // What is in effect already is stored without asking.
        {-1, false, true, 2, AppearanceSwitch::Failed, {}, 2},
        {2, false, false, 1, AppearanceSwitch::Failed, {}, 1},
        // A switch the toolkit cannot make leaves the stored choice alone...
        {-1, false, false, 2, AppearanceSwitch::Failed, {2}, -1},
        // ...one it makes later or at once is stored; "Same as system" removes the entry.
        {-1, false, false, 2, AppearanceSwitch::NeedsRestart, {2}, 2},
        {1, false, true, 0, AppearanceSwitch::Done, {0}, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.stored << " " << c.choose << " " << int(c.toolkit));
        if (c.stored < 0)
            SetAppearance(0);
        else
            SetAppearance(c.stored);
        systemDark = c.system;
        effectiveDark = c.effective;
        answer = c.toolkit;
        switches.clear();
        auto f = Build();
        EXPECT_TRUE(f->page->GetAppearanceButton(c.stored < 0 ? 0 : c.stored)->GetValue());
        Choose(f->page, c.choose);
        // Inside no dialog the page counts as the one in front; answer the message box.
        MessageCatcher boxes;
        f->page->Apply();
        EXPECT_EQ(boxes.messages.size(), c.toolkit == AppearanceSwitch::NeedsRestart && !c.asked.empty() ? 1u : 0u);
        EXPECT_EQ(switches, c.asked);
        EXPECT_EQ(Stored(), c.storedAfter);
    }
}

TEST_F(ViewPage, RestartMessageOnlyWithTheNoticeUnusedAndThePageInFront)
{
    // Light stored and in effect: the notice is not used.
    for (bool inFront : {true, false})
    {
        SCOPED_TRACE(inFront);
        SetAppearance(0);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "book");
        auto* book = new wxNotebook(frame, wxID_ANY);
        auto* page = new oxViewPrefsPanel(book);
        book->AddPage(page, "View", true);
        book->AddPage(new wxPanel(book), "Other", false);
        if (!inFront) book->SetSelection(1);
        gui::ShowAndWait(frame);
        EXPECT_FALSE(page->IsNoticeInUse());
        Choose(page, 2);
        EXPECT_FALSE(page->IsNoticeShown());
        MessageCatcher boxes;
        page->Apply();
        ASSERT_EQ(boxes.messages.size(), inFront ? 1u : 0u);
        if (inFront)
        {
            EXPECT_EQ(boxes.messages[0], "This setting will be effective the next time the program is run.");
        }
        frame->Destroy();
        gui::FlushEvents();
    }
}

TEST_F(ViewPage, NoticeFollowsTheChoiceWhenTheStoredLookIsNotInEffect)
{
    // Hosted: light stored, dark in effect.
    SetAppearance(1);
    effectiveDark = true;
    auto f = Build();
    EXPECT_TRUE(f->page->IsNoticeInUse());
    EXPECT_TRUE(f->page->IsNoticeShown());
    Choose(f->page, 2);
    EXPECT_FALSE(f->page->IsNoticeShown());
    Choose(f->page, 0);
    EXPECT_TRUE(f->page->IsNoticeShown());
    gui::SaveScreenshot(f->frame);
    // The notice told it already: no message box.
    MessageCatcher boxes;
    f->page->Apply();
    EXPECT_TRUE(boxes.messages.empty());
    EXPECT_EQ(Stored(), -1);
}

TEST_F(ViewPage, AutoPreviewChangesOnlyWhenCleared)
{
    {
        auto f = Build();
        EXPECT_TRUE(f->page->GetAutoPreviewCheck()->GetValue());
        f->page->Apply();
    }
    EXPECT_TRUE(autoPreviews.empty());
    {
        auto f = Build();
        f->page->GetAutoPreviewCheck()->SetValue(false);
        f->page->Apply();
    }
    EXPECT_EQ(autoPreviews, std::vector<bool>{false});
}
} // namespace
