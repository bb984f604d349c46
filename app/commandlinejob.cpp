#include "app/commandlinejob.h"

#include <algorithm>
#include <cstdio>

#include <wx/log.h>

#include "zel/zelthread.h"

bool CommandLineJob::OnProgress(float progress, float)
{
    lastProgress = progress;
    return false;
}

wxString FormatProgressBar(double progress, int64_t remainingMs, int width)
{
    if (!(progress >= 0)) progress = 0;
    if (progress > 1) progress = 1;
    const int filled = int(progress * width + 0.5);
    wxString bar = L"[";
    for (int i = 0; i < width; ++i)
        bar += i < filled ? L'#' : L'.';
    bar += wxString::Format(L"] %3d%%", int(progress * 100 + 0.5));
    if (remainingMs > 0)
    {
        const int64_t s = (remainingMs + 999) / 1000;
        bar += wxString::Format(L"  %d:%02d left", int(s / 60), int(s % 60));
    }
    return bar;
}

JobOutcome CommandLineJob::RunAndWait(FilterDoc* doc, bool drawBar, const volatile int* interrupt)
{
    finished = false;
    ResetProgress();
    Start(doc, nullptr);
    bool cancelled = false;
    int64_t remaining = 0;
    size_t barWidth = 0;
    int tick = 0;
    while (!finished)
    {
        ZelThread::Sleep(50);
        // Messages of the worker wait for the main thread to pass them on.
        wxLog::FlushActive();
        if (interrupt && *interrupt && !cancelled)
        {
            // Cancel waits for the worker, which removes the unfinished file on its way out; a
            // run that has already put its file in place keeps its result.
            cancelled = true;
            Cancel();
            break;
        }
        if (++tick % 5 != 0) continue;
        PollProgress();
        remaining = GetRemainingMs();
        if (drawBar)
        {
            const wxString bar = FormatProgressBar(lastProgress, remaining, 30);
            barWidth = std::max(barWidth, bar.length());
            std::fprintf(stderr, "\r%s", (const char*)bar.utf8_str());
            std::fflush(stderr);
        }
    }
    wxLog::FlushActive();
    if (drawBar)
    {
        // The final bar is shorter than one with a time left; blanks wipe what it would leave.
        if (GetResult())
        {
            wxString bar = FormatProgressBar(1.0, 0, 30);
            if (bar.length() < barWidth) bar.append(barWidth - bar.length(), L' ');
            std::fprintf(stderr, "\r%s\n", (const char*)bar.utf8_str());
        }
        else
            std::fprintf(stderr, "\n");
        std::fflush(stderr);
    }
    return GetOutcome();
}
