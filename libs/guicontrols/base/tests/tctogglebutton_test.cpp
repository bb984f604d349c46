/*
 * Clicks two toggle buttons, one that may be released by a second click and one that may not, and
 * counts the toggle events that reach the panel.
 */
#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "libs/guicontrols/base/tctogglebutton.h"
#include "libs/guicontrols/base/tests/guifixture.h"

namespace
{

namespace gui = testsupport::gui;

// Draws the picture in memory, so the test depends on no image file.
wxBitmap Icon()
{
    wxBitmap bitmap(16, 16);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLUE_BRUSH);
    dc.Clear();
    return bitmap;
}

using ToggleButton = GuiTest;

TEST_F(ToggleButton, APressedButtonStaysPressedUnlessReleaseIsAllowed)
{
    auto* locked = Add(new tcToggleButton(panel, wxID_ANY, Icon()));
    auto* free = Add(new tcToggleButton(panel, wxID_ANY, Icon()));
    free->allowRelease = true;
    int toggles = 0;
    // Command events travel up to the parent, so one handler on the panel counts both buttons.
    panel->Bind(wxEVT_TOGGLEBUTTON, [&](wxCommandEvent&) { ++toggles; });
    Show();
    EXPECT_EQ(locked->GetWindowStyleFlag() & wxBU_EXACTFIT, wxBU_EXACTFIT);

    gui::Click(locked);
    EXPECT_TRUE(locked->GetValue());
    EXPECT_EQ(toggles, 1);
    gui::Click(locked);
    gui::FlushEvents();
    EXPECT_TRUE(locked->GetValue());
    // The refused release must send no event either, so the count stays at 1. The two clicks on
    // the other button then bring it to 3.
    EXPECT_EQ(toggles, 1);
    gui::SaveScreenshot(frame);

    gui::Click(free);
    gui::Click(free);
    EXPECT_FALSE(free->GetValue());
    EXPECT_EQ(toggles, 3);

    // Code may still release the locked button; the restriction applies to clicks.
    locked->SetValue(false);
    EXPECT_FALSE(locked->GetValue());
}

} // namespace
