// The navigator on screen under Xvfb: zoom choice and its warning, real drags in the preview
// and navigation windows, the split-half divider, the busy cursor, and screenshots of every
// split mode with a selection in English and German.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>

#include "libs/guicontrols/base/tctogglebutton.h"
#include "libs/guicontrols/base/pmessagedialog.h"
#include "libs/guicontrols/tests/navguifixture.h"
#include "libs/settings/settingsstore.h"

namespace
{

namespace gui = testsupport::gui;

// Drives a navigator built by NavigatorFrame::Build and compares its zoom, centre, layer
// rectangles and cursors with values worked out from the window and image sizes. Drags and hovers
// use the real pointer through the fixture's helpers, while a choice or scroll bar is set directly
// and then sent an event made by hand. Each test builds its own frame and leaves it to TearDown,
// except the split mode test, whose frames are destroyed by the German check.
void Choose(wxChoice* choice, int index)
{
    // SetSelection sends no event in wxWidgets, so without the one built below the navigator would
    // never hear of the new zoom.
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetInt(index);
    event.SetEventObject(choice);
    choice->ProcessWindowEvent(event);
    gui::FlushEvents();
}

TEST_F(NavigatorFrame, ZoomChoiceWarnsOncePerProcessAndRemembersTheTick)
{
    Build();
    wxChoice* choice = navigator->GetZoomChoice();
    ASSERT_NE(choice, nullptr);
    const char* labels[] = {"25%", "50%", "100%", "125%", "150%", "175%", "200%", "300%", "400%"};
    ASSERT_EQ(choice->GetCount(), 9u);
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(choice->GetString(i), wxString(labels[i]));
    EXPECT_EQ(choice->GetSelection(), 2);

    int shown = 0;
    {
        // The answerer has to be alive before Choose runs, because the warning is modal and the
        // call would not return until the dialog is closed.
        gui::ModalAnswerer answer(
            [&](wxDialog* d)
            {
                ++shown;
                auto* dialog = static_cast<wxPMessageDialog*>(d);
                ASSERT_NE(dialog->GetCheckBox(), nullptr);
                gui::Click(dialog->GetCheckBox());
                gui::SaveScreenshot(dialog);
                gui::Click(dialog->FindWindow(wxID_OK));
            });
        // Entry 2 is the 100% already selected, so the zoom stays 1.0 and no warning is due.
        Choose(choice, 2);
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(navigator->GetZoom(), 1.0);
        Choose(choice, 6);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(navigator->GetZoom(), 2.0);
        // The box was ticked in the first dialog, so a second enlargement to 300% must pass
        // without raising the count.
        Choose(choice, 7);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(navigator->GetZoom(), 3.0);
    }
    int32_t stored = 0;
    // The tick is kept as the button that closed the dialog, which is why the stored value is wxOK
    // and not 1.
    EXPECT_TRUE(SharedConfigReadInt(wxS("/HiddenDialogs/PreviewZoomWarning"), &stored));
    EXPECT_EQ(stored, wxOK);
}

TEST_F(NavigatorFrame, DragsPanTheViewAndMoveTheFrame)
{
    Build();
    PreviewWindow* w = Preview();
    const wxSize c = w->GetClientSize();
    const FloatPoint start = navigator->GetCenter(0);
    Drag(w, wxPoint(c.x / 2, c.y / 2), wxPoint(c.x / 2 - 100, c.y / 2 + 60));
    // The image follows the mouse: 100 view pixels of a 4000-pixel destination at zoom 1.
    EXPECT_NEAR(navigator->GetCenter(0).x, start.x + 100.0 / 4000, 1e-6);
    // The mouse went 60 pixels down, so the centre moves up by 60 / 3000 = 0.02 of the height.
    EXPECT_NEAR(navigator->GetCenter(0).y, start.y - 60.0 / 3000, 1e-6);
    EXPECT_FALSE(navigator->IsDragActive());

    // In the navigation window the frame follows the mouse, and a press beside it jumps.
    auto* nav = navigator->GetNavigationWindow();
    const IntRect thumb = navigator->GetThumbRect();
    IntRect f = ToIntRect(navigator->GetVisibleRect(3));
    const FloatPoint before = navigator->GetCenter(0);
    Drag(nav, wxPoint(f.x + f.width / 2, f.y + f.height / 2),
         wxPoint(f.x + f.width / 2 + 20, f.y + f.height / 2));
    // Here the centre moves with the mouse and by thumbnail pixels: on a thumbnail 200 wide, 20
    // pixels are 0.1 of the image.
    EXPECT_NEAR(navigator->GetCenter(0).x, before.x + 20.0 / thumb.width, 1e-6);
    MoveTo(nav, thumb.x + thumb.width / 4, thumb.y + thumb.height * 3 / 4);
    Press();
    Release();
    EXPECT_NEAR(navigator->GetCenter(0).x, 0.25, 0.01);
    // The tolerance covers whole-pixel positions: on a thumbnail 150 high the press is at 150 * 3
    // / 4 = 112, which gives 0.747.
    EXPECT_NEAR(navigator->GetCenter(0).y, 0.75, 0.01);
    gui::SaveScreenshot(frame);
}

TEST_F(NavigatorFrame, ScrollBarsFollowAndMoveTheView)
{
    Build();
    navigator->SetZoom(0.5);
    gui::FlushEvents();
    uint32_t vw, vh;
    navigator->GetViewSize(&vw, &vh);
    wxScrollBar* h = navigator->GetHorizontalScrollBar();
    wxScrollBar* v = navigator->GetVerticalScrollBar();
    // The range is the destination size times the zoom: 4000 * 0.5 = 2000, and 3000 * 0.5 = 1500
    // for the vertical bar.
    EXPECT_EQ(h->GetRange(), 2000);
    EXPECT_EQ(v->GetRange(), 1500);
    EXPECT_EQ(h->GetThumbSize(), int(vw));
    // The view starts centred, so the thumb begins half a view before the middle; a view 500 wide
    // gives 1000 - 250 = 750.
    EXPECT_EQ(h->GetThumbPosition(), int(1000 - vw / 2));

    // Moving the thumb from code sends no scroll event either, so the release is sent by hand.
    h->SetThumbPosition(0);
    wxScrollEvent event(wxEVT_SCROLL_THUMBRELEASE, h->GetId(), 0, wxHORIZONTAL);
    event.SetEventObject(h);
    h->ProcessWindowEvent(event);
    // The bar's middle becomes the centre, which is then held inside the image.
    EXPECT_NEAR(navigator->GetCenter(0).x, double(vw / 2) / 2000, 1e-6);
    EXPECT_EQ(h->GetThumbPosition(), 0);
    EXPECT_NEAR(navigator->GetCenter(0).y, 0.5, 1e-6);
}

TEST_F(NavigatorFrame, SplitHalfDivider)
{
    Build();
    gui::Click(navigator->GetToolWindow()->m_split[1]);
    ASSERT_EQ(navigator->GetTileCount(), 2);
    ASSERT_EQ(navigator->GetPreviewWindowCount(), 1u);
    PreviewWindow* w = Preview();
    const wxSize c = w->GetClientSize();
    const int mid = int(float(c.x) * 0.5f);
    // The layers leave a gap of three pixels on each side of the divider. In a window 500 wide,
    // mid is 250, the left layer is 247 wide and the right one starts at 253.
    EXPECT_EQ(w->GetLayerRect(0), wxRect(0, 0, mid - 3, c.y));
    EXPECT_EQ(w->GetLayerRect(1), wxRect(mid + 3, 0, c.x - mid - 3, c.y));
    // Both layers show an image at once, without waiting for another change.
    for (NavigatorTile* t : w->GetTiles())
        ASSERT_NE(t->image, nullptr);

    // The divider can be grabbed up to 9 pixels to either side and no longer at 10. A hit gives 1,
    // the index of the tile whose position the divider sets, and a miss gives -1.
    const struct
    {
        int dx;
        int divider;
    } hovers[] = {{0, 1}, {9, 1}, {-9, 1}, {10, -1}, {-10, -1}};
    for (const auto& h : hovers)
    {
        MoveTo(w, mid + h.dx, c.y / 2);
        EXPECT_EQ(PreviewWindow::GetHoveredDivider(), h.divider) << h.dx;
    }

    // Tile 1 is made current and the centre noted so that the checks after the release can show
    // that dragging the divider changes neither.
    navigator->SetCurrentTile(1);
    const FloatPoint centre = navigator->GetCenter(0);
    MoveTo(w, mid + 2, c.y / 2);
    Press();
    EXPECT_TRUE(navigator->m_bDraggingDivider);
    EXPECT_EQ(wxImageNavigator::GetCurrentTile(), 1);
    // Far left, beyond the window.
    const wxPoint farLeft = w->ScreenToClient(wxPoint(1, w->ClientToScreen(wxPoint(0, c.y / 2)).y));
    MoveTo(w, mid - 100, c.y / 2);
    MoveTo(w, farLeft.x, farLeft.y);
    Release();
    // The position is held at 0 although the pointer went past the edge. The right layer then
    // starts at 3, since its half of the gap remains.
    EXPECT_EQ(w->GetTiles()[1]->position, 0.0f);
    EXPECT_EQ(navigator->GetCenter(0), centre);
    EXPECT_EQ(wxImageNavigator::GetCurrentTile(), 1);
    EXPECT_FALSE(navigator->m_bDraggingDivider);
    EXPECT_EQ(w->GetLayerRect(1), wxRect(3, 0, c.x - 3, c.y));
    gui::SaveScreenshot(frame);
}

TEST_F(NavigatorFrame, HandsTurnBusyWhileRendering)
{
    Build();
    PreviewWindow* w = Preview();
    MoveTo(w, 50, 50);
    EXPECT_TRUE(w->GetShownCursor().IsSameAs(w->GetOpenHandCursor()));
    // With a delay after each row the render is still running when the cursor is checked.
    navigator->rowDelayMs = 20;
    navigator->StartRender();
    EXPECT_TRUE(navigator->IsRendering());
    EXPECT_TRUE(w->GetShownCursor().IsSameAs(*wxHOURGLASS_CURSOR));
    // The render thread reads this between rows, so clearing it lets the remaining rows finish
    // quickly.
    navigator->rowDelayMs = 0;
    ASSERT_TRUE(gui::PumpUntil(
        [&]
        {
            navigator->CheckRenderStatus();
            return !navigator->IsRendering() && navigator->Threads() == 0;
        },
        20000));
    EXPECT_TRUE(w->GetShownCursor().IsSameAs(w->GetOpenHandCursor()));
}

// Every split mode with a selection, in English and German (the German check also makes sure
// every text the window shows is translated).
class SplitModes : public NavigatorFrame, public ::testing::WithParamInterface<int>
{
};

TEST_P(SplitModes, WithASelection)
{
    // Preview windows expected for each split button: the first two modes share one window, the
    // last two use two.
    const size_t windows[4] = {1, 1, 2, 2};
    const int toggle = GetParam();
    gui::CheckGermanWindow(
        [&]() -> wxWindow*
        {
            // The check has destroyed the frame of the language before.
            frame = nullptr;
            navigator = nullptr;
            Build(true, wxSize(900, 560));
            gui::Click(navigator->GetToolWindow()->m_split[toggle]);
            EXPECT_EQ(navigator->GetPreviewWindowCount(), windows[toggle]);
            navigator->SetTool(1);
            navigator->SetSelection(SourceRect(FloatRect(1700, 1300, 500, 300)));
            // Waits for the whole round, so the window handed to the check shows finished tiles.
            EXPECT_TRUE(navigator->RenderNow());
            gui::FlushEvents();
            return frame;
        },
        {wxS("navigator")});
    // The check destroyed the frame.
    navigator = nullptr;
    frame = nullptr;
}

// The values index both m_split and the table of window counts, so a new mode needs an entry in
// each.
INSTANTIATE_TEST_SUITE_P(Navigator, SplitModes, ::testing::Values(0, 1, 2, 3));

} // namespace
