// The selection rectangle in a preview window: removal by a click, drawing and resizing held
// to the destination's aspect ratio, refitting to the ratio, the status text, panning with the
// space bar held, and the grey handle outlines on dark, light and mid-grey image areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <wx/image.h>

#include "libs/guicontrols/navclock.h"
#include "libs/guicontrols/tests/navguifixture.h"

namespace
{

namespace gui = testsupport::gui;

// Feeds mouse input to a preview window and checks the selection the navigator then holds, in
// source pixels. Send and SyntheticDrag pass made-up events straight to the window's handler,
// while the space bar test uses the fixture's Press, MoveTo and Release. Send flushes the event
// queue after its event, so a drag has taken effect before Selected reads the rectangle back.
// Clock and space key are replaced by functions reading variables that the tests change.
void Send(wxWindow* w, wxEventType type, int x, int y, bool leftDown)
{
    wxMouseEvent e(type);
    e.m_x = x;
    e.m_y = y;
    e.m_leftDown = leftDown;
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
    gui::FlushEvents();
}

// The button is marked as down during the moves, because wxWidgets counts a motion as dragging
// only with a button held; the release then reports it up.
void SyntheticDrag(wxWindow* w, wxPoint from, wxPoint to)
{
    Send(w, wxEVT_LEFT_DOWN, from.x, from.y, true);
    // Multiplying before dividing lands the fourth move exactly on the end point: 50 to 53 gives
    // 50, 51, 52, 53.
    for (int i = 1; i <= 4; ++i)
        Send(w, wxEVT_MOTION, from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4, true);
    Send(w, wxEVT_LEFT_UP, to.x, to.y, false);
}

FloatRect Selected(TestWxNavigator* n)
{
    return n->GetSelection().rect;
}

TEST_F(NavigatorFrame, ClickRemovesTheSelectionAndADragMakesOne)
{
    Build();
    navigator->SetTool(1);
    PreviewWindow* w = Preview();
    navigator->SetSelection(SourceRect(FloatRect(100, 100, 400, 300)));
    ASSERT_TRUE(w->HasSelection());
    gui::Click(w);
    EXPECT_FALSE(w->HasSelection());

    // Within 3 pixels is still a click; a drag of 10 makes a rectangle.
    SyntheticDrag(w, wxPoint(50, 50), wxPoint(53, 47));
    EXPECT_FALSE(w->HasSelection());
    SyntheticDrag(w, wxPoint(50, 50), wxPoint(60, 60));
    ASSERT_TRUE(w->HasSelection());
    const FloatRect r = Selected(navigator);
    // Both end pixels count: 60 - 50 + 1 = 11.
    EXPECT_EQ(r.width, 11);
    EXPECT_EQ(r.height, 11);
    EXPECT_TRUE(w->GetSelectionRectView()->IsAnimating());
}

// Destination 2000 x 1000 over a 1000 x 1000 source at zoom 0.5: one view pixel is one source
// pixel across and two down, so view positions name source pixels exactly.
class AspectSelection : public NavigatorFrame
{
protected:
    // At zoom 0.5 the destination takes 1000 x 500 view pixels. A smaller view could not show it
    // whole, and the positions from At would be wrong. Each test starts with the ratio locked.
    void SetUp() override
    {
        Build(true, wxSize(1320, 820), 1000, 1000, 2000, 1000);
        navigator->SetZoom(0.5);
        gui::FlushEvents();
        navigator->GetViewSize(&vw, &vh);
        ASSERT_GE(vw, 1000u);
        ASSERT_GE(vh, 500u);
        navigator->SetTool(1);
        w = Preview();
        view = w->GetSelectionRectView();
        view->SetAspectMode(1);
        ASSERT_TRUE(view->IsAspectLocked());
    }
    // The image is centred, so its corner lies 500 left of and 250 above the middle of the view. A
    // view row covers two source rows, hence sy / 2: At(100, 100) is 100 right of and 50 below
    // that corner.
    wxPoint At(int sx, int sy) const { return wxPoint(int(vw / 2) - 500 + sx, int(vh / 2) - 250 + sy / 2); }

    uint32_t vw = 0, vh = 0;
    PreviewWindow* w = nullptr;
    tcSelectionRectView* view = nullptr;
};

TEST_F(AspectSelection, DrawingAndResizingKeepTheRatio)
{
    SyntheticDrag(w, At(0, 0), At(400, 100));
    // Columns 0 to 400 make 401. At 2:1 the height follows from that width, 200.5 rounded to 201,
    // and not from the rows the mouse covered.
    EXPECT_EQ(Selected(navigator), FloatRect(0, 0, 401, 201));

    navigator->SetSelection(SourceRect(FloatRect(100, 100, 200, 100)));
    const wxRect r = view->GetViewRect();
    EXPECT_EQ(r, wxRect(At(100, 100), wxSize(200, 50)));
    const wxPoint rightHandle(r.x + 199, r.y + 24);
    EXPECT_EQ(view->HitTest(rightHandle), 4);
    SyntheticDrag(w, rightHandle, wxPoint(At(499, 0).x, rightHandle.y));
    // Columns 100 to 499 make 400, so the height becomes 200. It grows both ways from the old
    // middle: the top goes from 100 to 51, the bottom from 200 to 251.
    EXPECT_EQ(Selected(navigator), FloatRect(100, 51, 400, 200));
}

TEST_F(AspectSelection, FreeRectanglesStopAtTheImageEdges)
{
    view->SetAspectMode(0);
    // Drawn past the bottom-right corner: it ends at the edge.
    SyntheticDrag(w, At(900, 900), At(1000, 1000) + wxPoint(40, 40));
    EXPECT_EQ(Selected(navigator), FloatRect(900, 900, 100, 100));

    // Moved far left and up: it keeps its size and stays inside.
    navigator->SetSelection(SourceRect(FloatRect(300, 300, 200, 100)));
    const wxRect r = view->GetViewRect();
    const wxPoint inside(r.x + r.width / 2, r.y + r.height / 2);
    ASSERT_EQ(view->HitTest(inside), 8);
    // 100 view rows are 200 source rows, so the corner goes from 300, 300 to 100, 100.
    SyntheticDrag(w, inside, inside - wxPoint(200, 100));
    EXPECT_EQ(Selected(navigator), FloatRect(100, 100, 200, 100));
    // Picks the rectangle up where the last drag left it. Unlimited, this move would end at -300,
    // -500.
    SyntheticDrag(w, inside - wxPoint(200, 100), inside - wxPoint(600, 400));
    EXPECT_EQ(Selected(navigator), FloatRect(0, 0, 200, 100));
}

TEST_F(AspectSelection, LockingRefitsAboutTheCentre)
{
    view->SetAspectMode(0);
    navigator->SetSelection(SourceRect(FloatRect(350, 350, 300, 300)));
    view->SetAspectMode(1);
    // The centre 500, 500 stays, and the area nearly does: 300 x 300 = 90000 against 424 x 212 =
    // 89888.
    EXPECT_EQ(Selected(navigator), FloatRect(288, 394, 424, 212));
    // A selection already at the ratio stays.
    view->SetAspectMode(1);
    EXPECT_EQ(Selected(navigator), FloatRect(288, 394, 424, 212));
}

TEST_F(NavigatorFrame, StatusTextFollowsTheSelection)
{
    Build();
    navigator->SetTool(1);
    navigator->SetSelection(SourceRect(FloatRect(12.7f, 30.2f, 100, 50)));
    Preview()->GetSelectionRectView()->RefreshSelectionRect();
    // The position is rounded, not cut off: 12.7 shows as 13.
    EXPECT_EQ(tcSelectionRectView::GetLastStatusText(), wxString("X:13, Y:30  (100x50)"));
    navigator->SetSelection(SourceRect(FloatRect(12, 30, 100, 50)));
    Preview()->GetSelectionRectView()->RefreshSelectionRect();
    EXPECT_EQ(tcSelectionRectView::GetLastStatusText(), wxString("X:12, Y:30  (100x50)"));
    navigator->ClearSelection();
    EXPECT_EQ(tcSelectionRectView::GetLastStatusText(), wxString());
}

uint32_t s_clockMs = 1000;

// The ants step every 245 ms on the navigator's clock, and stand still while a render runs.
TEST_F(NavigatorFrame, AntsStepOnTheClockAndPauseWhileRendering)
{
    Build();
    SetNavigatorClock([] { return s_clockMs; });
    navigator->SetTool(1);
    navigator->SetSelection(SourceRect(FloatRect(1800, 1400, 300, 200)));
    tcSelectionRectView* view = Preview()->GetSelectionRectView();
    view->StartAnimation();
    const int32_t first = view->GetAnimationCounter();
    // The steps are totals since the start. 100 + 144 = 244 ms is too short, 1 more makes 245. The
    // final 500 ms spans two periods but gives one step: missed steps are not made up.
    const struct
    {
        uint32_t advance;
        int32_t steps;
    } ticks[] = {{100, 0}, {144, 0}, {1, 1}, {244, 1}, {1, 2}, {500, 3}};
    for (const auto& t : ticks)
    {
        s_clockMs += t.advance;
        view->Animate();
        EXPECT_EQ(view->GetAnimationCounter(), (first + t.steps) % 8) << s_clockMs;
    }
    navigator->rowDelayMs = 20;
    navigator->StartRender();
    ASSERT_TRUE(navigator->IsRendering());
    s_clockMs += 1000;
    view->Animate();
    EXPECT_EQ(view->GetAnimationCounter(), (first + 3) % 8);
    navigator->CancelRender();
    // The clock has not moved since the call during the render, yet a step follows: the paused
    // call did not use up the waiting time.
    view->Animate();
    EXPECT_EQ(view->GetAnimationCounter(), (first + 4) % 8);
    SetNavigatorClock(nullptr);
}

bool s_spaceDown = false;

TEST_F(NavigatorFrame, SpaceHeldPansInSelectionMode)
{
    Build();
    navigator->SetTool(1);
    PreviewWindow* w = Preview();
    PreviewWindow::SetSpaceKeyState([] { return s_spaceDown; });
    s_spaceDown = true;
    gui::FlushEvents();
    const wxSize c = w->GetClientSize();
    const FloatPoint start = navigator->GetCenter(0);
    MoveTo(w, c.x / 2, c.y / 2);
    Press();
    // State 2 is a pan with the button down, 1 the key held alone, 0 the key up.
    EXPECT_EQ(w->GetSpaceState(), 2);
    MoveTo(w, c.x / 2 - 30, c.y / 2);
    MoveTo(w, c.x / 2 - 80, c.y / 2);
    EXPECT_TRUE(w->GetWantedCursor().IsSameAs(w->GetClosedHandCursor()));
    Release();
    // The centre is a fraction of the image and moves against the drag: 80 / 4000 = 0.02. The
    // distance counts from the press, so the stop at 30 adds nothing.
    EXPECT_NEAR(navigator->GetCenter(0).x, start.x + 80.0 / 4000, 1e-6);
    EXPECT_FALSE(w->HasSelection());
    EXPECT_EQ(w->GetSpaceState(), 1);
    EXPECT_TRUE(w->GetWantedCursor().IsSameAs(w->GetOpenHandCursor()));

    s_spaceDown = false;
    // No event tells the window that the key is up, so the event loop has to run until it notices.
    ASSERT_TRUE(gui::PumpUntil([&] { return w->GetSpaceState() == 0; }));
    EXPECT_FALSE(w->GetWantedCursor().IsSameAs(w->GetOpenHandCursor()));
}

TEST_F(NavigatorFrame, SmallHandlesOfANarrowRectangleAreLeftOut)
{
    Build();
    tcSelectionRectView* view = Preview()->GetSelectionRectView();
    // An edge of 20 has no room for three handles of 7, so its middle handle gets size 0 along
    // that edge. Corner handles stay whole, and from 3 x 7 = 21 on the middle one is back.
    const struct
    {
        int dx, dy;
        wxSize small;
    } cases[] = {{-1, -1, wxSize(7, 7)}, {0, -1, wxSize(0, 7)}, {-1, 0, wxSize(7, 0)}, {1, 1, wxSize(7, 7)}};
    for (const auto& c : cases)
        EXPECT_EQ(view->HandleSize(c.dx, c.dy, wxRect(0, 0, 20, 20), true).GetSize(), c.small)
            << c.dx << c.dy;
    EXPECT_EQ(view->HandleSize(0, -1, wxRect(0, 0, 21, 21), true).GetSize(), wxSize(7, 7));
    // The handle is centred on the rectangle's last pixel, 109, 69, with 3 pixels on either side.
    EXPECT_EQ(view->HandleRect(1, 1, wxRect(10, 20, 100, 50), wxSize(7, 7)), wxRect(106, 66, 7, 7));
}

// The handle outlines must show on black, on white and on a grey of 128 (where an outline of
// grey exclusive-or would turn black); at least one of two pixels of each handle's top edge
// stands out from the image below.
TEST_F(NavigatorFrame, HandleOutlinesShowOnBlackWhiteAndMidGrey)
{
    ZelImage* bands = ZelImage::New(900, 300, PixelFormat(kPixelBgr24));
    bands->FillRect(0, 0, 300, 300, 0xFF000000u, DrawFill);
    bands->FillRect(300, 0, 300, 300, 0xFFFFFFFFu, DrawFill);
    bands->FillRect(600, 0, 300, 300, 0xFF808080u, DrawFill);
    Build(true, wxSize(1200, 620), 0, 0, -1, -1, bands);
    navigator->SetTool(1);
    PreviewWindow* w = Preview();
    // Reaches into all three bands: the left handles lie on black, the middle ones on white, the
    // right ones on grey.
    navigator->SetSelection(SourceRect(FloatRect(20, 20, 860, 260)));
    tcSelectionRectView* view = w->GetSelectionRectView();
    view->StopAnimation();
    w->Refresh();
    gui::FlushEvents();
    const wxString path = gui::SaveScreenshot(frame);
    ASSERT_FALSE(path.empty());
    wxImage shot(path);
    ASSERT_TRUE(shot.IsOk());
    // The screenshot begins at the frame's corner, so screen positions are made relative to it.
    const wxPoint origin = frame->GetScreenRect().GetPosition();
    const wxRect r = view->GetViewRect();
    const int dxs[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, dys[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    const int bandGrey[3] = {0, 255, 128};
    for (int h = 0; h < 8; ++h)
    {
        const wxRect size = view->HandleSize(dxs[h], dys[h], r, true);
        const wxRect hr = view->HandleRect(dxs[h], dys[h], r, size.GetSize());
        const int band = dxs[h] + 1;
        int contrast = 0;
        for (int dx : {1, 5})
        {
            const wxPoint p = w->ClientToScreen(wxPoint(hr.x + dx, hr.y)) - origin;
            contrast = std::max(contrast, std::abs(shot.GetRed(p.x, p.y) - bandGrey[band]));
        }
        EXPECT_GE(contrast, 64) << "handle " << h << " on grey " << bandGrey[band];
    }
}

} // namespace
