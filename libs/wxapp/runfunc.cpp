#include "libs/wxapp/runfunc.h"

#include <memory>
#include <optional>

#include "libs/wxapp/tcapp.h"
#include "zel/zelthread.h"

wxDEFINE_EVENT(tcEVT_RUN_FUNCTION, tcRunFuncEvent);

namespace
{
// Lock tags of the two sides of a call, so that a lock report names which side held it.
constexpr const char* kWorkerSide = "libs/wxapp/src/app";
constexpr const char* kGuiSide = "unknown";

tcApp* CurrentApp()
{
    return dynamic_cast<tcApp*>(wxApp::GetInstance());
}

// The kept blocker of the input-block hook.
EventBlocker* inputBlocker = nullptr;
} // namespace

tcRunFuncEvent::tcRunFuncEvent(RunFunction fn, void* userData, bool block)
    : wxCommandEvent(tcEVT_RUN_FUNCTION, -1), function(fn), user(userData), blockInput(block)
{
    SetEventObject(wxApp::GetInstance());
}

bool RunOnGuiThread(RunFunction function, void* user, uint32_t flags)
{
    const bool wait = (flags & kRunWait) != 0;
    if (wait && ZelThread::IsMainThread()) return function(user);

    tcRunFuncEvent event(function, user, (flags & kRunBlockInput) != 0);
    if (wait)
    {
        event.lock = new ZelThreadLock();
        event.status = new int32_t(0);
    }
    tcApp* app = CurrentApp();
    if (app) app->AddPendingEvent(event);
    if (!wait) return true;
    if (!app)
    {
        // Nothing will ever answer: polling would only end at a stop request and leave lock and
        // cell to a GUI side that never meets the call.
        delete event.status;
        delete event.lock;
        return false;
    }

    ZelThreadLock* lock = event.lock;
    int32_t* status = event.status;
    // A thread that is no worker has no stop request to watch: it waits for the answer.
    ZelThread* self = ZelThread::GetCurrent();
    // Called with the lock held: ends the call when its function has run. The finished status
    // comes first: a call whose function ran keeps its result even when the thread was asked to
    // stop meanwhile.
    auto finished = [&](bool& result)
    {
        if (*status != 1 && *status != 3) return false;
        result = *status == 1;
        lock->Unlock();
        delete status;
        delete lock;
        return true;
    };
    for (;;)
    {
        ZelThread::Sleep(10);
        bool result = false;
        lock->Lock(nullptr, __LINE__, kWorkerSide);
        if (finished(result)) return result;
        lock->Unlock();
        // The stop test is also where a paused worker sleeps until it is resumed, so it is made
        // without the call's lock: the GUI thread must stay free to run the call meanwhile (a
        // paused run's call lands while the user is asked whether to abort), or it would block
        // on the lock of a thread that only it can resume.
        if (!self || !self->TestDestroy()) continue;
        lock->Lock(nullptr, __LINE__, kWorkerSide);
        if (finished(result)) return result;
        // Not run yet, and the lock makes sure it never will be: from here the GUI side frees
        // both when it meets the event.
        *status = 2;
        lock->Unlock();
        return false;
    }
}

void HandleRunFunctionEvent(tcRunFuncEvent& event)
{
    std::optional<EventEaterHelper> eater;
    if (event.blockInput) eater.emplace(false, 0);
    if (!event.lock)
    {
        event.function(event.user);
        return;
    }
    ZelThreadLock* lock = event.lock;
    int32_t* status = event.status;
    event.lock = nullptr;
    event.status = nullptr;
    lock->Lock(nullptr, -1, kGuiSide);
    if (*status == 2)
    {
        delete status;
        lock->Unlock();
        delete lock;
        return;
    }
    // The caller's next poll blocks on the lock until the function has finished.
    *status = event.function(event.user) ? 1 : 3;
    lock->Unlock();
}

void AnswerSwallowedRunFunction(wxEvent& event)
{
    auto* call = dynamic_cast<tcRunFuncEvent*>(&event);
    if (!call || !call->lock) return;
    ZelThreadLock* lock = call->lock;
    int32_t* status = call->status;
    call->lock = nullptr;
    call->status = nullptr;
    lock->Lock(nullptr, -1, kGuiSide);
    if (*status == 2)
    {
        delete status;
        lock->Unlock();
        delete lock;
        return;
    }
    // Not run: the caller sees false at its next poll and frees both itself.
    *status = 3;
    lock->Unlock();
}

EventEaterHelper::EventEaterHelper(bool onlyCommands, int32_t mode)
    : commandsOnly(onlyCommands), app(CurrentApp())
{
    if (app) app->AddEater(commandsOnly, mode);
}

EventEaterHelper::~EventEaterHelper()
{
    if (app && app == CurrentApp()) app->RemoveEater(commandsOnly);
}

bool InputBlockHook(bool on)
{
    // A second "on" replaces the kept blocker: keeping both would leave one alive that no "off"
    // can end, and the input blocked for good.
    // The new one is made before the old one ends, so the filter never sees a moment without.
    EventBlocker* previous = inputBlocker;
    inputBlocker = on ? new EventBlocker(true) : nullptr;
    delete previous;
    return true;
}
