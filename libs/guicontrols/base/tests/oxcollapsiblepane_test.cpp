/*
 * Checks which state changes of the collapsible pane reach the configuration, that a stored
 * collapse is applied at creation, and how the best size is made up. MakePane() puts a pane with
 * the key NewSize on the fixture's panel and counts its change events. StoredState() reads the
 * matching entry through a newly opened configuration, so it sees what was really saved. A pane
 * reads its stored state when it is created, so a test has to write the entry before calling
 * MakePane().
 */
#include <gtest/gtest.h>

#include <memory>

#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/stattext.h>

#include "libs/guicontrols/base/oxcollapsiblepane.h"
#include "libs/guicontrols/base/tests/guifixture.h"
#include "libs/settings/settingsstore.h"

namespace
{

namespace gui = testsupport::gui;

class CollapsiblePane : public GuiTest
{
protected:
    oxCollapsiblePane* MakePane()
    {
        auto* pane = new oxCollapsiblePane(panel, wxID_ANY, wxS("New size"), wxS("NewSize"));
        auto* content = new wxBoxSizer(wxVERTICAL);
        content->Add(new wxStaticText(pane->GetPane(), wxID_ANY, wxS("Content of the pane")), 0, wxALL, 3);
        content->Add(new wxButton(pane->GetPane(), wxID_ANY, wxS("A button")), 0, wxALL, 3);
        pane->GetPane()->SetSizer(content);
        sizer->Add(pane, 0, wxEXPAND);
        pane->Bind(wxEVT_COLLAPSIBLEPANE_CHANGED,
                   [this](wxCollapsiblePaneEvent& e)
                   {
                       ++changedEvents;
                       // Only the panel is laid out again; the tests rely on the frame keeping its
                       // size when the pane changes.
                       panel->Layout();
                       e.Skip();
                   });
        return pane;
    }
    // The result tells whether the entry exists and *value receives its content. A missing entry
    // and a configuration that cannot be opened both give false.
    static bool StoredState(bool* value)
    {
        std::unique_ptr<wxFileConfig> config{OpenProductConfig()};
        return config && config->Read(wxS("WindowSettings/CollapseNewSize"), value);
    }
    int changedEvents = 0;
};

TEST_F(CollapsiblePane, HeaderClicksAreStoredCodeIsNot)
{
    // Without a configuration the checks for a missing entry below would pass for the wrong
    // reason.
    ASSERT_NE(std::unique_ptr<wxFileConfig>(OpenProductConfig()), nullptr);
    oxCollapsiblePane* pane = MakePane();
    EXPECT_FALSE(pane->IsCollapsed());
    EXPECT_EQ(pane->GetLabel(), wxS("New size"));
    Show();
    const wxSize frameSize = frame->GetSize();
    gui::SaveScreenshot(frame);

    gui::Click(pane->GetHeader());
    EXPECT_TRUE(pane->IsCollapsed());
    EXPECT_FALSE(pane->GetPane()->IsShown());
    bool stored = false;
    EXPECT_TRUE(StoredState(&stored));
    EXPECT_TRUE(stored);
    EXPECT_EQ(changedEvents, 1);
    EXPECT_EQ(frame->GetSize(), frameSize);

    gui::Click(pane->GetHeader());
    EXPECT_FALSE(pane->IsCollapsed());
    EXPECT_FALSE(StoredState(&stored)); // expanding deletes the entry
    EXPECT_EQ(frame->GetSize(), frameSize);

    pane->Collapse(true);
    EXPECT_TRUE(pane->IsCollapsed());
    EXPECT_FALSE(StoredState(&stored));
    // Two events for the two header clicks; Collapse() called from code added none.
    EXPECT_EQ(changedEvents, 2);
}

TEST_F(CollapsiblePane, AStoredCollapseIsReadAtCreation)
{
    {
        // The inner block destroys this object before the pane is made, which writes the entry out
        // for the pane's own configuration object to read.
        std::unique_ptr<wxFileConfig> config{OpenProductConfig()};
        config->Write(wxS("WindowSettings/CollapseNewSize"), true);
    }
    oxCollapsiblePane* pane = MakePane();
    EXPECT_TRUE(pane->IsCollapsed());
    EXPECT_EQ(pane->GetBestSize().y, pane->GetHeader()->GetBestSize().y);
}

TEST_F(CollapsiblePane, BestSizeAndHeaderWindows)
{
    oxCollapsiblePane* pane = MakePane();
    // The parent is the pane itself and not GetPane(), so the button stays in the header row when
    // the content is hidden.
    auto* more = new wxButton(pane, wxID_ANY, wxS("..."), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    pane->AddHeaderWindow(more);
    EXPECT_EQ(more->GetWindowVariant(), wxWINDOW_VARIANT_MINI);
    pane->InvalidateBestSize();
    // The header row is as high as its tallest window. With a header of 30, a button of 24 and
    // content of 60, the expanded height is 30 + 6 + 60 = 96.
    const int rowHeight = std::max(pane->GetHeader()->GetBestSize().y, more->GetBestSize().y);
    EXPECT_EQ(pane->GetBestSize().y, rowHeight + 6 + pane->GetPane()->GetBestSize().y);
    Show();
    gui::SaveScreenshot(frame);
    // The extra window sits at the right end of the header row, the content 6 pixels below it.
    EXPECT_EQ(more->GetRect().GetRight() + 1, pane->GetClientSize().x);
    EXPECT_EQ(pane->GetPane()->GetPosition().y, rowHeight + 6);
    pane->Collapse(true);
    // The 6 pixel gap goes away together with the content.
    EXPECT_EQ(pane->GetBestSize().y, rowHeight);
}

} // namespace
