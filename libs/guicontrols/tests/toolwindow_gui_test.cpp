// The tool window: which buttons exist, the split toggles acting as one radio group, the tool
// toggles following the navigator, and which clicks reach the owner of the window.
#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>

#include "libs/guicontrols/base/tctogglebutton.h"
#include "libs/guicontrols/tests/navguifixture.h"

namespace
{

namespace gui = testsupport::gui;

TEST_F(NavigatorFrame, WithoutToolsOnlyTheSplitToggles)
{
    Build(false);
    tcToolWindow* tools = navigator->GetToolWindow();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->GetChildren().size(), 4u);
    EXPECT_EQ(tools->m_navigationToggle, nullptr);
    EXPECT_EQ(tools->m_crop, nullptr);
    navigator->SetTool(1);
    EXPECT_EQ(tools->GetTool(), 1);
    tools->EnableCrop(true);
    navigator->OnUpdate(nullptr, nullptr);
    for (tcToggleButton* t : tools->m_split)
    {
        EXPECT_TRUE(t->IsEnabled());
        // The embedded pictures decode.
        EXPECT_TRUE(t->GetBitmapLabel().IsOk());
        EXPECT_EQ(t->GetBitmapLabel().GetSize(), wxSize(16, 16));
    }
    EXPECT_TRUE(Preview()->GetOpenHandCursor().IsOk());
    EXPECT_TRUE(Preview()->GetClosedHandCursor().IsOk());
    gui::SaveScreenshot(frame);
}

TEST_F(NavigatorFrame, SplitTogglesChooseTheLayout)
{
    Build();
    tcToolWindow* tools = navigator->GetToolWindow();
    const struct
    {
        int toggle;
        int64_t tiles;
        size_t windows;
    } clicks[] = {{2, 2, 2}, {3, 2, 2}, {1, 2, 1}, {0, 1, 1}};
    for (const auto& c : clicks)
    {
        const int changes = navigator->layoutChanges;
        gui::Click(tools->m_split[c.toggle]);
        EXPECT_EQ(navigator->layoutChanges, changes + 1);
        EXPECT_EQ(navigator->GetTileCount(), c.tiles);
        EXPECT_EQ(navigator->GetPreviewWindowCount(), c.windows);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(tools->m_split[i]->GetValue(), i == c.toggle) << c.toggle << " " << i;
    }
    // The current tile outlives a layout that still has it.
    gui::Click(tools->m_split[2]);
    navigator->SetCurrentTile(1);
    gui::Click(tools->m_split[3]);
    EXPECT_EQ(wxImageNavigator::GetCurrentTile(), 1);
    gui::Click(tools->m_split[0]);
    EXPECT_EQ(wxImageNavigator::GetCurrentTile(), 0);

    // The pressed toggle again: nothing at all.
    const int changes = navigator->layoutChanges;
    gui::Click(tools->m_split[0]);
    EXPECT_EQ(navigator->layoutChanges, changes);
    EXPECT_TRUE(tools->m_split[0]->GetValue());
}

TEST_F(NavigatorFrame, ToolTogglesFollowTheNavigatorAndKeepTheirClicks)
{
    Build();
    tcToolWindow* tools = navigator->GetToolWindow();
    int toggles = 0, buttons = 0;
    frame->Bind(wxEVT_TOGGLEBUTTON, [&](wxCommandEvent&) { ++toggles; });
    frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++buttons; });

    navigator->SetTool(1);
    EXPECT_TRUE(tools->m_selectionToggle->GetValue());
    EXPECT_FALSE(tools->m_navigationToggle->GetValue());
    gui::Click(tools->m_navigationToggle);
    EXPECT_EQ(navigator->GetTool(), 0);
    EXPECT_FALSE(tools->m_selectionToggle->GetValue());
    gui::Click(tools->m_selectionToggle);
    EXPECT_EQ(navigator->GetTool(), 1);
    EXPECT_TRUE(tools->m_selectionToggle->GetValue());
    EXPECT_EQ(toggles, 0);

    // A split toggle passes its click on.
    gui::Click(tools->m_split[2]);
    EXPECT_EQ(toggles, 1);

    navigator->OnUpdate(nullptr, nullptr);
    EXPECT_FALSE(tools->m_crop->IsEnabled());
    navigator->SetSelection(SourceRect(FloatRect(1800, 1400, 300, 200)));
    navigator->UpdateToolWindow();
    ASSERT_TRUE(tools->m_crop->IsEnabled());
    gui::Click(tools->m_crop);
    EXPECT_EQ(navigator->crops, 1);
    EXPECT_EQ(buttons, 1);
    gui::Click(tools->m_flipHorizontal);
    gui::Click(tools->m_flipVertical);
    gui::Click(tools->m_rotateLeft);
    gui::Click(tools->m_rotateRight);
    EXPECT_EQ(navigator->flips, 2);
    EXPECT_EQ(navigator->rotations, 2);
    EXPECT_EQ(buttons, 5);
}

} // namespace
