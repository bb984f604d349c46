// Runs one filter over one destination rectangle on all processors. A partitioner cuts the
// destination into parts; every worker thread has its own filter instance and pulls parts
// until none is left; the workers write into a collecting window from which complete rows go
// to the destination strictly top to bottom. The calling thread waits, turns the job's cancel
// test into an abort and reports progress. The resize core's filter manager derives from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "zel/zelgeometry.h"
#include "zel/zelthread.h"

class FilterInfo;
class GfxFilter;
class ImageAccessor;
class MultiHelperCollectingAccessor;
class MultiThreadGfxFilterHost;
class MultiThreadGfxFilterManager;
class Partitioner;
class RunProgress;

// One handed-out part.
struct PartInfo
{
    int32_t index = 0;
    IntRect rect;
};

class GfxFilterThread : public ZelThread
{
public:
    GfxFilter* filter;
    MultiThreadGfxFilterHost* host;
    MultiThreadGfxFilterManager* manager;
    MultiHelperCollectingAccessor* dest;
    int32_t index;
    int32_t timeMs = 0;
    int64_t pixels = 0;
    ZelThreadLock statsLock;

    GfxFilterThread(int32_t index, GfxFilter* filter, MultiThreadGfxFilterHost* host,
                    MultiHelperCollectingAccessor* dest, MultiThreadGfxFilterManager* manager);

    void Run() override;
    void GetStats(int32_t& ms, int64_t& px);
};

// How the last Run ended.
enum GfxRunResult : int32_t
{
    kGfxRunDone = 0,
    kGfxRunCancelled = 1,   // the job's cancel test said so
    kGfxRunStartFailed = 2, // a worker thread could not be started
    kGfxRunNoMemory = 3,    // the collecting window or a filter instance could not be had
    kGfxRunIncomplete = 4,  // the filter left rows of its parts unwritten
    kGfxRunBadArguments = 5 // no destination or area
};

class MultiThreadGfxFilterManager
{
public:
    bool rowProgress = false;
    ZelThreadLock jobLock{"MultiThreadGfxFilterManager::jobLock"};
    Partitioner* partitioner = nullptr;
    RunProgress* progress = nullptr;
    uint32_t threadCount;
    uint32_t collectBytes = 0x2000000;
    bool wholeImageMode = false;
    std::atomic<int32_t> abortCount{0};
    std::unique_ptr<std::atomic<int32_t>[]> done;
    std::unique_ptr<std::atomic<int32_t>[]> started;
    int32_t maxPriority = 5;
    // How the last Run ended, and how many workers of it could not be started.
    int32_t lastResult = kGfxRunDone;
    int32_t failedStarts = 0;

    MultiThreadGfxFilterManager();
    virtual ~MultiThreadGfxFilterManager();
    MultiThreadGfxFilterManager(const MultiThreadGfxFilterManager&) = delete;
    MultiThreadGfxFilterManager& operator=(const MultiThreadGfxFilterManager&) = delete;

    virtual MultiThreadGfxFilterHost* GetHost() = 0;
    // A new filter instance: instance -1 on the calling thread, else the worker number.
    virtual GfxFilter* CreateFilter(MultiThreadGfxFilterHost* host, int index, int instance) = 0;
    virtual FilterInfo* GetFilterInfo(int index) = 0;
    virtual void DestroyFilter(int index, GfxFilter* filter) = 0;
    // The job's cancel test; called only by the thread that called Run.
    virtual bool IsCancelled() = 0;
    virtual void SetProgress(int row, double fraction) = 0;
    // Produces the area of dest with the filter; true when every row of it was written.
    // On false, lastResult says why; rows not completed never reach dest.
    virtual bool Run(int index, ImageAccessor* dest, const IntRect* area, bool saving);
    // Starts one worker at a priority class; the toolkit's error code, 0 when it runs.
    virtual int StartWorker(GfxFilterThread* thread, int priorityClass);

    // n workers, at most one per processor; negative or 0: the processor count.
    void SetThreadCount(int n);
    bool IsAborted();
    void ReportProgress(int part, int row, double fraction);
    void EndProgress(int part);
    // A new part for the worker, null when none is left; the caller deletes it.
    PartInfo* NextPart(int worker);
    void MarkStarted(int worker);
    void MarkDone(int worker);

protected:
    void RunOnCallingThread(int index, ImageAccessor* dest, const IntRect* area, bool saving);
    void RunThreaded(int index, MultiHelperCollectingAccessor* collector, const IntRect* area, bool saving);

private:
    Partitioner* ChoosePartitioner(FilterInfo* info, int32_t windowRows);
    bool Finish(int32_t result);

    // The calling thread does all the work itself, so the abort test may ask the job's
    // cancel test directly.
    bool pollCancelInline = false;
    int32_t workerCount = 0;
    // Posted when a worker is done and when a row at the window's start is complete, so the
    // waiting thread wakes at once rather than at its next poll: it writes the rows out.
    std::unique_ptr<ZelSemaphore> wake;
};
