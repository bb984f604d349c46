// The job runner of the standalone command line: a threaded save job whose progress the main
// thread polls and shows on the terminal.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/jobs/resizesavebase.h"

class CommandLineJob : public ResizeSaveBase
{
public:
    CommandLineJob() : ResizeSaveBase(true) {}

    bool IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&) override
    {
        return false;
    }
    void OnReset() override {}
    bool OnProgress(float progress, float outputProgress) override;
    void OnStopped() override {}
    void OnFinished() override { finished = true; }

    bool IsFinished() const { return finished; }
    float GetLastProgress() const { return lastProgress; }

    // Runs the document on the worker and waits for it, drawing a progress bar when drawBar is
    // set; a set interrupt flag cancels the run unless its file is already in place. Returns
    // how the job ended; its reason is the job's to tell.
    JobOutcome RunAndWait(FilterDoc* doc, bool drawBar, const volatile int* interrupt);

private:
    std::atomic<bool> finished{false};
    std::atomic<float> lastProgress{0};
};

// "[#####.....]  50%  0:31 left" for a bar of the given width.
wxString FormatProgressBar(double progress, int64_t remainingMs, int width);
