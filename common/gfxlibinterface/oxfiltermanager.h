// The job's manager of one engine run: the engine's multi-threaded run with the filters of the
// application's filter list, the job's abort test as the run's cancel test, and the run's
// progress kept for the job's progress timer. Made by FilterGfxFilter for one Process call.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "libs/gfxlib/multithreadgfxfiltermanager.h"
#include "zel/zelgeometry.h"
#include "zel/zelthread.h"

class FilterHost;
class GfxFilterRegistry;
class ResizerInterface;

class oxFilterManager : public MultiThreadGfxFilterManager
{
public:
    oxFilterManager(GfxFilterRegistry* registryGuard, ResizerInterface* resizer);
    ~oxFilterManager() override;

    MultiThreadGfxFilterHost* GetHost() override;
    GfxFilter* CreateFilter(MultiThreadGfxFilterHost* host, int index, int instance) override;
    FilterInfo* GetFilterInfo(int index) override;
    void DestroyFilter(int index, GfxFilter* filter) override;
    // The job's abort test; the answer is kept.
    bool IsCancelled() override;
    void SetProgress(int row, double fraction) override;
    using MultiThreadGfxFilterManager::Run;
    // Runs registered filter index over the area of dest, saving when the job is a save job.
    bool Run(int index, ImageAccessor* dest, const IntRect& area);

    // Either may be null.
    void GetProgress(double* fraction, int32_t* row);

    // Set by the FilterHost constructor, cleared by its destructor.
    void SetHost(FilterHost* h) { host = h; }
    FilterHost* GetFilterHost() const { return host; }
    ResizerInterface* GetResizer() const { return resizer; }
    GfxFilterRegistry* GetRegistryGuard() const { return registryGuard; }
    bool WasCancelled() const { return cancelled; }

    // Whether a run has been made, and for the last one: the filter index and whether a filter
    // instance could not be made (its factory answered null).
    bool HasRun() const { return runIndex >= 0; }
    int32_t GetRunIndex() const { return runIndex; }
    bool FilterWasMissing() const { return filterMissing; }
    // Why the last run failed, in words for the job's user; empty when it did not fail or was
    // cancelled.
    wxString DescribeFailure();

private:
    GfxFilterRegistry* registryGuard;
    ResizerInterface* resizer;
    bool cancelled = false;
    FilterHost* host = nullptr;
    double fraction = 0;
    int32_t row = 0;
    ZelThreadLock progressLock{"fm:p"};
    int32_t runIndex = -1;
    // Written by CreateFilter, which the engine calls on the thread that runs.
    bool filterMissing = false;
};
