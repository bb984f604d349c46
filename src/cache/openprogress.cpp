/*
 * Keeps one shared progress state for the read in hand. Begin starts a stopwatch, each Update
 * decides from the elapsed time whether to create or refresh the dialog, and End drops both. The
 * stopwatch doubles as the sign that a read is under way.
 */
#include "src/cache/openprogress.h"

#include <memory>

#include <wx/stopwatch.h>

#include "libs/i18n/translate.h"
#include "zel/zelthread.h"

namespace
{

// Touched from the main thread only: every operation returns early on other threads.
struct OpenProgressState
{
    bool enabled = true;
    wxString message;
    int style = 0;
    std::unique_ptr<wxStopWatch> stopwatch;
    std::unique_ptr<OpenProgressDialog> dialog;
    int64_t lastUpdateMs = 0;
    float previousFraction = 0;
    OpenProgressDialogFactory factory = nullptr;
};

OpenProgressState& State()
{
    static OpenProgressState state;
    return state;
}

bool UpdateOpenProgressDialog(OpenProgressState& s, float fraction)
{
    if (fraction < 0) return s.dialog->Pulse(s.message);
    // Scales the fraction to the dialog's range, so 0.5 becomes 16000 of 32000.
    return s.dialog->Update(static_cast<int>(fraction * kOpenProgressMaximum), s.message);
}

} // namespace

void SetOpenProgressDialogFactory(OpenProgressDialogFactory factory)
{
    State().factory = factory;
}

void EnableOpenProgress(bool on)
{
    State().enabled = on;
}

void BeginOpenProgress(const wxString& message, int style)
{
    OpenProgressState& s = State();
    if (!s.enabled || !ZelThread::IsMainThread()) return;
    s.style = style;
    s.message = message;
    s.lastUpdateMs = 0;
    s.stopwatch = std::make_unique<wxStopWatch>();
    s.dialog.reset();
}

int UpdateOpenProgress(float fraction)
{
    OpenProgressState& s = State();
    // Answers 1 when nothing can be shown, so reads on worker threads carry on.
    if (!s.enabled || !ZelThread::IsMainThread() || !s.stopwatch) return 1;
    // Completion closes the display itself; a later EndOpenProgress finds nothing left to drop.
    if (fraction >= 1)
    {
        EndOpenProgress();
        return 1;
    }
    const int64_t micro = s.stopwatch->TimeInMicro().GetValue();
    if (micro >= 1000000 && !s.dialog && s.factory)
        s.dialog.reset(s.factory(wxString(Translate(L"Progress")), s.message, kOpenProgressMaximum,
                                 s.style + kOpenProgressFixedStyle));
    if (!s.dialog) return 1;
    const int64_t ms = micro / 1000;
    // The interval follows the previously shown fraction. After a refresh at 1200 ms with 0.5, a
    // call at 1900 ms is skipped and one at 2200 ms goes through.
    if (ms - s.lastUpdateMs < (s.previousFraction < 0 ? 100 : 1000)) return 1;
    s.previousFraction = fraction;
    const bool goOn = UpdateOpenProgressDialog(s, fraction);
    s.lastUpdateMs = ms;
    return goOn ? 1 : 0;
}

void EndOpenProgress()
{
    OpenProgressState& s = State();
    if (!s.enabled || !ZelThread::IsMainThread()) return;
    s.stopwatch.reset();
    s.dialog.reset();
}
