// Handing work to the GUI thread, and keeping the user's input away while delicate work runs.
//
// Worker threads never call the host or the toolkit themselves: they give RunOnGuiThread a
// function and a pointer, the function runs on the GUI thread from the application's event
// loop, and a waiting caller polls for its result while watching its own stop request. A
// waiting call and the GUI side meet over a lock and a status cell that belong to the call
// alone; whoever is last to need them frees them.
//
// An event eater makes the application's event filter swallow events for as long as it lives:
// command events only (an EventBlocker of the command kind) or every event (what a blocking
// run-function call uses while its function runs).
#pragma once

#include <cstdint>

#include <wx/event.h>

class ZelThreadLock;
class tcApp;

using RunFunction = bool (*)(void* user);

// Bit 0: wait for the function's result. Bit 1: block input while the function runs.
enum : uint32_t
{
    kRunWait = 1,
    kRunBlockInput = 2,
};

// Runs the function on the GUI thread. A waiting call answers the function's result, or false
// when the caller gave up (its thread was asked to stop) or the function was never run; a call
// that does not wait answers true. A waiting call from the GUI thread runs the function at once.
bool RunOnGuiThread(RunFunction function, void* user, uint32_t flags);

class tcRunFuncEvent;
wxDECLARE_EVENT(tcEVT_RUN_FUNCTION, tcRunFuncEvent);

// The event that carries a call to the GUI thread. Copies share the call's lock and status
// cell: they are the call's, not the event's.
class tcRunFuncEvent : public wxCommandEvent
{
public:
    tcRunFuncEvent(RunFunction function, void* user, bool blockInput);

    wxEvent* Clone() const override { return new tcRunFuncEvent(*this); }

    RunFunction function = nullptr;
    void* user = nullptr;
    // Null for a call that does not wait.
    ZelThreadLock* lock = nullptr;
    // 0 not yet run, 1 run and true, 3 run and false, 2 abandoned by the caller.
    int32_t* status = nullptr;
    bool blockInput = false;
};

using tcRunFuncEventFunction = void (wxEvtHandler::*)(tcRunFuncEvent&);
#define EVT_TC_RUN_FUNCTION(func)                                                                            \
    wx__DECLARE_EVT1(tcEVT_RUN_FUNCTION, wxID_ANY, wxEVENT_HANDLER_CAST(tcRunFuncEventFunction, func))

// The GUI side of a call: runs the function unless the caller abandoned it.
void HandleRunFunctionEvent(tcRunFuncEvent& event);
// The filter swallowed a run-function event for good: a waiting caller is answered false at
// once (or its abandoned lock and cell are freed) instead of polling for a result that never
// comes.
void AnswerSwallowedRunFunction(wxEvent& event);

// While it lives, the application's filter swallows events: every event, or with commandsOnly
// only command events. Mode 0 drops what is swallowed, mode 1 keeps copies that are replayed
// when the last eater ends. Made and ended on the GUI thread.
class EventEaterHelper
{
public:
    EventEaterHelper(bool commandsOnly, int32_t mode);
    virtual ~EventEaterHelper();
    EventEaterHelper(const EventEaterHelper&) = delete;
    EventEaterHelper& operator=(const EventEaterHelper&) = delete;

    bool IsCommandsOnly() const { return commandsOnly; }

private:
    bool commandsOnly;
    // The application the eater registered with; a later application knows nothing of it.
    tcApp* app;
};

// The eater that code makes: drops what it swallows.
class EventBlocker : public EventEaterHelper
{
public:
    explicit EventBlocker(bool commandsOnly) : EventEaterHelper(commandsOnly, 0) {}
};

// The core framework's input-block hook: true keeps a process-wide command blocker alive,
// false ends it. Always answers true.
bool InputBlockHook(bool on);
