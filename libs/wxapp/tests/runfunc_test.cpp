#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "libs/wxapp/runfunc.h"
#include "libs/wxapp/tests/testapp.h"
#include "testsupport/gui/guitest.h"
#include "zel/zelthread.h"

namespace
{
namespace gui = testsupport::gui;
using Clock = std::chrono::steady_clock;

// Runs the body inside the main loop of a test application.
void InLoop(const std::function<void(TestApp&)>& body)
{
    auto* app = new TestApp;
    app->inLoop = body;
    RunTestApp(app);
}

// What the function handed to the GUI thread sees and does.
struct Call
{
    bool result = true;
    std::atomic<int> runs{0};
    std::atomic<bool> ranOnGuiThread{true};
    // Called on the GUI thread inside the function, before it returns.
    std::function<void()> during;
};

bool CallFunction(void* user)
{
    auto& call = *static_cast<Call*>(user);
    if (!ZelThread::IsMainThread()) call.ranOnGuiThread = false;
    ++call.runs;
    if (call.during) call.during();
    return call.result;
}

// A worker making one call; it records the answer and how long the call took.
class CallingThread : public ZelThread
{
public:
    CallingThread(Call& c, uint32_t f) : ZelThread("runfunccaller"), call(c), flags(f) {}
    void Run() override
    {
        calling = true;
        const Clock::time_point start = Clock::now();
        answer = RunOnGuiThread(&CallFunction, &call, flags);
        elapsed = Clock::now() - start;
        done = true;
    }

    Call& call;
    uint32_t flags;
    std::atomic<bool> calling{false};
    std::atomic<bool> done{false};
    std::atomic<bool> answer{false};
    Clock::duration elapsed{};
};

enum class Stop
{
    Never,
    WhileQueued,
    WhileRunning,
};

TEST(RunOnGuiThread, AnswersAndRunsAsTheCallAsked)
{
    struct Case
    {
        const char* what;
        bool fromWorker;
        uint32_t flags;
        bool functionResult;
        Stop stop;
        bool answer;
        int runs;
    };
    const Case cases[] = {
        {"a waiting call on the GUI thread runs at once: true", false, kRunWait, true, Stop::Never, true, 1},
        {"a waiting call on the GUI thread runs at once: false", false, kRunWait, false, Stop::Never, false,
         1},
        {"a call that does not wait goes through the queue even on the GUI thread", false, 0, false,
         Stop::Never, true, 1},
        {"a worker gets the function's false", true, kRunWait, false, Stop::Never, false, 1},
        {"a worker gets the function's true", true, kRunWait, true, Stop::Never, true, 1},
        {"a worker blocking input gets the function's answer", true, kRunWait | kRunBlockInput, true,
         Stop::Never, true, 1},
        {"a worker that does not wait gets true at once", true, 0, false, Stop::Never, true, 1},
        {"a worker stopped while its call is queued gives up; the function never runs", true, kRunWait, true,
         Stop::WhileQueued, false, 0},
        {"a worker stopped while its function runs waits for it and gets its true", true, kRunWait, true,
         Stop::WhileRunning, true, 1},
        {"a worker stopped while its function runs waits for it and gets its false", true, kRunWait, false,
         Stop::WhileRunning, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InLoop(
            [&](TestApp& app)
            {
                Call call;
                call.result = c.functionResult;
                if (!c.fromWorker)
                {
                    EXPECT_EQ(RunOnGuiThread(&CallFunction, &call, c.flags), c.answer);
                    // A waiting call has run before it returns; any other only on a later turn.
                    EXPECT_EQ(call.runs.load(), (c.flags & kRunWait) ? 1 : 0);
                    gui::FlushEvents();
                    EXPECT_EQ(call.runs.load(), c.runs);
                    return;
                }
                CallingThread worker(call, c.flags);
                if (c.flags & kRunBlockInput)
                {
                    // The function runs under an eater of every event: window events are dropped too.
                    call.during = [&app]
                    {
                        wxSizeEvent size;
                        wxMouseEvent motion(wxEVT_MOTION);
                        EXPECT_EQ(app.FilterEvent(size), 0);
                        EXPECT_EQ(app.FilterEvent(motion), 0);
                    };
                }
                if (c.stop == Stop::WhileRunning)
                {
                    call.during = [&worker]
                    {
                        worker.Stop(false);
                        // Long enough for the worker's next poll to meet the held lock.
                        ZelThread::Sleep(40);
                    };
                }
                ASSERT_EQ(worker.Start(), 0);
                if (c.stop == Stop::WhileQueued)
                {
                    // Nothing is processed until the worker has queued its call and given up.
                    while (!worker.calling || !app.HasPendingEvents())
                        ZelThread::Sleep(1);
                    worker.Stop(true);
                    EXPECT_TRUE(worker.done);
                }
                const bool answered = gui::PumpUntil([&] { return worker.done.load(); });
                EXPECT_TRUE(answered);
                // A caller nobody answers would poll for ever: stop it so the test ends.
                if (!answered) worker.Stop(false);
                worker.Wait();
                gui::FlushEvents();
                EXPECT_EQ(worker.answer.load(), c.answer);
                EXPECT_EQ(call.runs.load(), c.runs);
                EXPECT_TRUE(call.ranOnGuiThread);
                // The first look at the status comes one poll after queueing.
                if (c.flags & kRunWait)
                {
                    EXPECT_GE(worker.elapsed, std::chrono::milliseconds(10));
                }
            });
    }
}

// A run the user pauses (to ask whether to abort it) may be a worker waiting for its call. It
// sits at its pause point until it is resumed or stopped; meanwhile the GUI thread must still be
// able to run the call, and to stop and join the worker, without waiting for it.
TEST(RunOnGuiThread, APausedWorkerLeavesItsCallToTheGuiThread)
{
    struct Case
    {
        const char* what;
        bool runWhilePaused;
        bool resume;
        bool answer;
        int runs;
    };
    const Case cases[] = {
        {"the call runs while the worker is paused; resumed, it gets the answer", true, true, true, 1},
        {"the call runs while the worker is paused; stopped and joined, it keeps the answer", true, false,
         true, 1},
        {"stopped and joined while paused before its call ran: false, and the call never runs", false, false,
         false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InLoop(
            [&](TestApp& app)
            {
                Call call;
                CallingThread worker(call, kRunWait | kRunBlockInput);
                ASSERT_EQ(worker.Start(), 0);
                while (!worker.calling || !app.HasPendingEvents())
                    ZelThread::Sleep(1);
                worker.Pause();
                // A few polls: the worker reaches its pause point.
                ZelThread::Sleep(60);
                if (c.runWhilePaused)
                {
                    app.ProcessPendingEvents();
                    EXPECT_EQ(call.runs.load(), 1);
                    EXPECT_FALSE(worker.done);
                }
                if (c.resume)
                {
                    worker.Resume();
                    EXPECT_TRUE(gui::PumpUntil([&] { return worker.done.load(); }));
                }
                // Stop resumes a paused thread; true joins it here, on the GUI thread.
                worker.Stop(true);
                EXPECT_TRUE(worker.done);
                gui::FlushEvents();
                EXPECT_EQ(worker.answer.load(), c.answer);
                EXPECT_EQ(call.runs.load(), c.runs);
            });
    }
}

// A window with a button whose commands, menu commands and paint events are counted.
struct CountingWindow
{
    CountingWindow()
    {
        frame = new wxFrame(nullptr, wxID_ANY, wxS("Blockers"), wxDefaultPosition, wxSize(300, 200));
        panel = new wxPanel(frame);
        button = new wxButton(panel, wxID_ANY, wxS("Press"), wxPoint(10, 10));
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++buttons; });
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent&) { ++menus; });
        panel->Bind(wxEVT_PAINT,
                    [this](wxPaintEvent&)
                    {
                        wxPaintDC dc(panel);
                        ++paints;
                    });
        gui::ShowAndWait(frame);
    }
    // At once, not at the next idle time: the handlers count into this object.
    ~CountingWindow() { delete frame; }

    void PressButton()
    {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    void ChooseMenu()
    {
        wxCommandEvent event(wxEVT_MENU, wxID_OPEN);
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    bool Repaints()
    {
        const int before = paints;
        panel->Refresh();
        panel->Update();
        return gui::PumpUntil([&] { return paints > before; }, 2000);
    }

    wxFrame* frame;
    wxPanel* panel;
    wxButton* button;
    int buttons = 0;
    int menus = 0;
    int paints = 0;
};

TEST(EventBlocker, SwallowsByItsKindWhileItLives)
{
    struct Case
    {
        const char* what;
        bool commandsOnly;
        bool paintPasses;
    };
    const Case cases[] = {
        {"command blocker", true, true},
        {"all-events eater", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InLoop(
            [&](TestApp& app)
            {
                CountingWindow window;
                Call queued;
                {
                    EventBlocker blocker(c.commandsOnly);
                    window.PressButton();
                    window.ChooseMenu();
                    EXPECT_TRUE(RunOnGuiThread(&CallFunction, &queued, 0));
                    gui::FlushEvents();
                    EXPECT_EQ(window.buttons, 0);
                    EXPECT_EQ(window.menus, 0);
                    EXPECT_EQ(queued.runs.load(), 0);
                    if (c.paintPasses)
                    {
                        EXPECT_TRUE(window.Repaints());
                    }
                    else
                    {
                        wxEraseEvent erase;
                        wxSizeEvent size;
                        EXPECT_EQ(app.FilterEvent(erase), 0);
                        EXPECT_EQ(app.FilterEvent(size), 0);
                    }
                }
                // Dropped, not kept: nothing comes back when the blocker ends.
                gui::FlushEvents();
                EXPECT_EQ(window.buttons, 0);
                EXPECT_EQ(queued.runs.load(), 0);
                window.PressButton();
                window.ChooseMenu();
                EXPECT_EQ(window.buttons, 1);
                EXPECT_EQ(window.menus, 1);
                EXPECT_TRUE(window.Repaints());
            });
    }
}

TEST(EventBlocker, KeptEventsReplayOnlyWhenTheLastEaterEnds)
{
    struct Case
    {
        const char* what;
        bool nested;
        // Pressed while only the outer eater is left.
        bool pressAfterInnerEnds;
        int replayed;
    };
    const Case cases[] = {
        {"one keeping eater replays what it kept", false, false, 1},
        {"ending the inner eater throws away what was kept", true, false, 0},
        {"after the inner eater the mode is reset: the outer one drops", true, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InLoop(
            [&](TestApp&)
            {
                CountingWindow window;
                {
                    EventEaterHelper outer(true, 1);
                    {
                        std::unique_ptr<EventEaterHelper> inner;
                        if (c.nested) inner = std::make_unique<EventEaterHelper>(true, 1);
                        if (!c.pressAfterInnerEnds) window.PressButton();
                    }
                    if (c.pressAfterInnerEnds) window.PressButton();
                    // The outer eater still swallows.
                    window.PressButton();
                    if (c.nested)
                    {
                        EXPECT_EQ(window.buttons, 0);
                    }
                }
                // One eater alone kept both presses.
                EXPECT_EQ(window.buttons, c.nested ? 0 : 2 * c.replayed);
                window.PressButton();
                EXPECT_EQ(window.buttons, (c.nested ? 0 : 2 * c.replayed) + 1);
            });
    }
}

TEST(EventBlocker, SwallowedWaitingCallReturnsFalseAtOnce)
{
    struct Case
    {
        const char* what;
        bool stopFirst;
    };
    const Case cases[] = {
        {"the caller is answered false without being stopped", false},
        {"a call its caller abandoned is freed unrun", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InLoop(
            [&](TestApp& app)
            {
                Call call;
                EventBlocker blocker(true);
                CallingThread worker(call, kRunWait);
                ASSERT_EQ(worker.Start(), 0);
                if (c.stopFirst)
                {
                    while (!worker.calling || !app.HasPendingEvents())
                        ZelThread::Sleep(1);
                    worker.Stop(true);
                }
                const bool answered = gui::PumpUntil([&] { return worker.done.load(); });
                EXPECT_TRUE(answered);
                // A caller nobody answers would poll for ever: stop it so the test ends.
                if (!answered) worker.Stop(false);
                worker.Wait();
                gui::FlushEvents();
                EXPECT_FALSE(worker.answer);
                EXPECT_EQ(call.runs.load(), 0);
            });
    }
}

TEST(EventBlocker, TheInputBlockHookKeepsOneBlocker)
{
    InLoop(
        [](TestApp&)
        {
            CountingWindow window;
            EXPECT_TRUE(InputBlockHook(true));
            window.PressButton();
            EXPECT_EQ(window.buttons, 0);
            // A second "on" replaces the kept blocker; one "off" ends the blocking.
            EXPECT_TRUE(InputBlockHook(true));
            window.PressButton();
            EXPECT_TRUE(InputBlockHook(false));
            window.PressButton();
            EXPECT_EQ(window.buttons, 1);
            EXPECT_TRUE(InputBlockHook(false));
            // Left on when the application ends.
            EXPECT_TRUE(InputBlockHook(true));
        });
    // The blocker kept for the application before does not block the next one, and its end
    // does not reach the next one's blocking state.
    InLoop(
        [](TestApp&)
        {
            CountingWindow window;
            window.PressButton();
            EXPECT_EQ(window.buttons, 1);
            EXPECT_TRUE(InputBlockHook(true));
            EXPECT_TRUE(InputBlockHook(false));
            window.PressButton();
            EXPECT_EQ(window.buttons, 2);
            EventBlocker blocker(true);
            window.PressButton();
            EXPECT_EQ(window.buttons, 2);
        });
}

} // namespace
