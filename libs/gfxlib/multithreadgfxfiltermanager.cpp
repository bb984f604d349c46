#include "libs/gfxlib/multithreadgfxfiltermanager.h"

#include <vector>

#include "libs/gfxlib/filterinfo.h"
#include "libs/gfxlib/gfxfilter.h"
#include "libs/gfxlib/multihelperaccessor.h"
#include "libs/gfxlib/multithreadgfxfilterhost.h"
#include "libs/gfxlib/partitioner.h"
#include "libs/gfxlib/runprogress.h"
#include "zel/stopwatch.h"

namespace
{
constexpr uint32_t kPollMs = 100;
// How long every unfinished worker must wait for a window that does not move before the run
// is declared stalled.
constexpr int32_t kStallMs = 300;
} // namespace

GfxFilterThread::GfxFilterThread(int32_t i, GfxFilter* f, MultiThreadGfxFilterHost* h,
                                 MultiHelperCollectingAccessor* d, MultiThreadGfxFilterManager* m)
    : ZelThread("GfxFilterThread"), filter(f), host(h), manager(m), dest(d), index(i)
{
}

void GfxFilterThread::Run()
{
    manager->MarkStarted(index);
    StopWatch watch;
    while (!host->IsAborted())
    {
        PartInfo* part = manager->NextPart(index);
        if (!part) break;
        filter->part = part->index;
        watch.Start();
        const PixelFormat format = dest->GetPixelFormat();
        filter->Start(&part->rect, dest->GetWidth(), dest->GetHeight(), &format);
        filter->ProcessLines(dest);
        filter->Stop();
        {
            ZelLockGuard guard(statsLock);
            timeMs += watch.TimeMs();
            pixels += static_cast<int64_t>(part->rect.width) * part->rect.height;
        }
        delete part;
    }
    manager->MarkDone(index);
}

void GfxFilterThread::GetStats(int32_t& ms, int64_t& px)
{
    ZelLockGuard guard(statsLock);
    ms = timeMs;
    px = pixels;
}

MultiThreadGfxFilterManager::MultiThreadGfxFilterManager()
    : threadCount(static_cast<uint32_t>(ZelThread::GetCPUCount()))
{
}

MultiThreadGfxFilterManager::~MultiThreadGfxFilterManager() = default;

void MultiThreadGfxFilterManager::SetThreadCount(int n)
{
    const int cpus = ZelThread::GetCPUCount();
    if (n < 0) n = cpus;
    if (n < 1) n = 1;
    // More workers than processors only add switching and window waits.
    threadCount = static_cast<uint32_t>(n < cpus ? n : cpus);
}

int MultiThreadGfxFilterManager::StartWorker(GfxFilterThread* thread, int priorityClass)
{
    return thread->Start(priorityClass);
}

bool MultiThreadGfxFilterManager::IsAborted()
{
    if (pollCancelInline && abortCount.load() == 0 && IsCancelled()) abortCount.fetch_add(1);
    return abortCount.load() != 0;
}

void MultiThreadGfxFilterManager::ReportProgress(int part, int row, double fraction)
{
    if (threadCount == 0)
        SetProgress(row, fraction);
    else if (progress && partitioner)
        progress->UpdatePart(part, row, partitioner->PartRect(part), fraction);
}

void MultiThreadGfxFilterManager::EndProgress(int part)
{
    if (threadCount != 0 && progress) progress->EndPart(part);
}

PartInfo* MultiThreadGfxFilterManager::NextPart(int worker)
{
    ZelLockGuard guard(jobLock);
    if (!partitioner || !partitioner->Next(worker)) return nullptr;
    PartInfo* part = new PartInfo();
    part->index = partitioner->CurrentIndex();
    part->rect = partitioner->CurrentRect();
    return part;
}

void MultiThreadGfxFilterManager::MarkStarted(int worker)
{
    if (started && worker >= 0 && worker < workerCount) started[worker].store(1);
}

void MultiThreadGfxFilterManager::MarkDone(int worker)
{
    if (done && worker >= 0 && worker < workerCount) done[worker].store(1);
    if (wake) wake->Post();
}

bool MultiThreadGfxFilterManager::Finish(int32_t result)
{
    lastResult = result;
    return result == kGfxRunDone;
}

Partitioner* MultiThreadGfxFilterManager::ChoosePartitioner(FilterInfo* info, int32_t windowRows)
{
    const uint8_t flags = info ? info->flags : 0;
    // Custom partitioners come from a registry of filter ids that this system never fills,
    // so a filter asking for one gets the default split.
    if ((flags & kFilterOverPartition) && !(flags & kFilterCustomPartition) &&
        windowRows >= PartitionerBlocks::kMinBlockHeight)
    {
        int32_t blockHeight = windowRows / 2;
        if (blockHeight < PartitionerBlocks::kMinBlockHeight)
            blockHeight = PartitionerBlocks::kMinBlockHeight;
        const int32_t columns =
            static_cast<int32_t>(windowRows / blockHeight < 2 ? threadCount * 2 : threadCount);
        return new PartitionerBlocks(blockHeight, columns);
    }
    return new PartitionerHorizontalSplit(static_cast<int32_t>(threadCount),
                                          PartitionerHorizontalSplit::kMinWidth,
                                          PartitionerHorizontalSplit::kMinPixels);
}

bool MultiThreadGfxFilterManager::Run(int index, ImageAccessor* dest, const IntRect* area, bool saving)
{
    const uint32_t savedThreads = threadCount;
    failedStarts = 0;
    abortCount.store(0);
    MultiThreadGfxFilterHost* host = GetHost();
    if (!dest || !area || !host) return Finish(kGfxRunBadArguments);
    FilterInfo* info = GetFilterInfo(index);
    host->AssignJobSerial();
    // An empty area has nothing to produce; no instance is made for it.
    if (area->width <= 0 || area->height <= 0) return Finish(kGfxRunDone);

    int32_t windowRows = area->height;
    if (!wholeImageMode)
    {
        const uint64_t bits = static_cast<uint64_t>(dest->GetPixelFormat().GetBitsPerPixel());
        uint64_t rowBytes = (bits * static_cast<uint64_t>(area->width) + 7) / 8;
        if (rowBytes == 0) rowBytes = 1;
        const uint64_t fit = rowBytes <= collectBytes ? collectBytes / rowBytes : 1;
        if (fit < static_cast<uint64_t>(windowRows)) windowRows = static_cast<int32_t>(fit);
    }

    if ((info && (info->flags & kFilterNoThreading)) || threadCount <= 1)
    {
        threadCount = 0;
        pollCancelInline = true;
        RunOnCallingThread(index, dest, area, saving);
        pollCancelInline = false;
        threadCount = savedThreads;
        return Finish(abortCount.load() != 0 ? kGfxRunCancelled : lastResult);
    }

    MultiHelperCollectingAccessor* collector =
        new MultiHelperCollectingAccessor(dest, this, *area, windowRows, static_cast<int32_t>(threadCount));
    if (!collector->IsValid())
    {
        delete collector;
        return Finish(kGfxRunNoMemory);
    }
    partitioner = ChoosePartitioner(info, windowRows);
    RunThreaded(index, collector, area, saving);
    delete collector;
    delete partitioner;
    partitioner = nullptr;
    threadCount = savedThreads;
    return lastResult == kGfxRunDone;
}

void MultiThreadGfxFilterManager::RunOnCallingThread(int index, ImageAccessor* dest, const IntRect* area,
                                                     bool saving)
{
    MultiThreadGfxFilterHost* host = GetHost();
    host->saving = saving;
    GfxFilter* filter = CreateFilter(host, index, -1);
    if (!filter)
    {
        lastResult = kGfxRunNoMemory;
        return;
    }
    const PixelFormat format = dest->GetPixelFormat();
    filter->Start(area, dest->GetWidth(), dest->GetHeight(), &format);
    filter->ProcessLines(dest);
    filter->Stop();
    DestroyFilter(index, filter);
    lastResult = kGfxRunDone;
}

void MultiThreadGfxFilterManager::RunThreaded(int index, MultiHelperCollectingAccessor* collector,
                                              const IntRect* area, bool saving)
{
    partitioner->SetArea(*area);
    const int32_t parts = partitioner->Begin();
    if (parts <= 0)
    {
        lastResult = kGfxRunDone;
        return;
    }
    if (threadCount > static_cast<uint32_t>(parts)) threadCount = static_cast<uint32_t>(parts);
    const int32_t n = static_cast<int32_t>(threadCount);
    workerCount = n;
    done.reset(new std::atomic<int32_t>[static_cast<size_t>(n)]);
    started.reset(new std::atomic<int32_t>[static_cast<size_t>(n)]);
    for (int32_t w = 0; w < n; w++)
    {
        done[w].store(0);
        started[w].store(0);
    }
    abortCount.store(0);
    wake.reset(new ZelSemaphore());
    // The workers post completed rows to the waiting thread, which writes them out; set
    // before any worker starts. In whole-image mode the calling thread is a worker and
    // there is no waiting thread.
    if (!wholeImageMode) collector->rowsReady = wake.get();
    progress = new RunProgress(collector, this, parts, *area, rowProgress, wholeImageMode);

    MultiThreadGfxFilterHost* host = GetHost();
    host->saving = saving;
    host->SetupWorkers(n);
    std::vector<GfxFilterThread*> threads(static_cast<size_t>(n), nullptr);
    std::vector<char> launched(static_cast<size_t>(n), 0);
    int32_t result = kGfxRunDone;
    for (int32_t w = 0; w < n; w++)
    {
        GfxFilter* filter = CreateFilter(host, index, w);
        if (!filter)
        {
            result = kGfxRunNoMemory;
            break;
        }
        threads[static_cast<size_t>(w)] = new GfxFilterThread(w, filter, host, collector, this);
    }

    if (result != kGfxRunDone)
    {
        // Nothing was started; the instances made so far go below.
    }
    else if (wholeImageMode)
    {
        // The window holds every row, so the calling thread can take all parts itself.
        pollCancelInline = true;
        threads[0]->Run();
        pollCancelInline = false;
    }
    else
    {
        ZelThread* current = ZelThread::GetCurrent();
        int priority = current ? current->GetPriorityClass() : 3;
        if (priority > maxPriority) priority = maxPriority;
        for (int32_t w = 0; w < n; w++)
        {
            if (StartWorker(threads[static_cast<size_t>(w)], priority) == 0)
                launched[static_cast<size_t>(w)] = 1;
            else
                failedStarts++;
        }
        // A missing worker would leave its share of the parts to the others only as long as
        // no part it would have taken blocks the window; rather than gamble on that, the run
        // fails at once and says why.
        if (failedStarts > 0)
        {
            result = kGfxRunStartFailed;
            abortCount.fetch_add(1);
            collector->WakeWaiters();
            for (int32_t w = 0; w < n; w++)
                if (launched[static_cast<size_t>(w)]) threads[static_cast<size_t>(w)]->Stop(false);
        }

        bool stalling = false;
        StopWatch stallWatch, tick;
        bool due = true; // no sleep before the first pass
        int32_t lastWindowStart = collector->windowStart.load();
        for (;;)
        {
            // Rows completed since the last pass go out from here, in order.
            collector->TryFlush();
            bool allDone = true, startedAllDone = true;
            int32_t active = 0;
            for (int32_t w = 0; w < n; w++)
            {
                if (!launched[static_cast<size_t>(w)] || done[w].load()) continue;
                allDone = false;
                // A worker that has not begun yet will still write: it counts as active.
                active++;
                if (started[w].load()) startedAllDone = false;
            }
            if (allDone) break;
            if (abortCount.load() != 0)
            {
                // Workers that never began their body see the stop request and skip it.
                if (startedAllDone) break;
            }
            else if (!due)
            {
                // Woken for rows only: the cancel test and the stall check keep their pace.
            }
            else if (IsCancelled())
            {
                result = kGfxRunCancelled;
                abortCount.fetch_add(1);
                collector->WakeWaiters();
                for (int32_t w = 0; w < n; w++)
                    if (launched[static_cast<size_t>(w)]) threads[static_cast<size_t>(w)]->Stop(false);
            }
            else
            {
                // Every active worker waits for a window row that nobody is writing: a part
                // left some of its rows unwritten, and the run would never end.
                const int32_t windowStart = collector->windowStart.load();
                const bool stuck = collector->waiters.load() >= active && windowStart == lastWindowStart;
                if (stuck && !stalling) stallWatch.Start();
                stalling = stuck;
                lastWindowStart = windowStart;
                if (stalling && stallWatch.TimeMs() >= kStallMs)
                {
                    result = kGfxRunIncomplete;
                    abortCount.fetch_add(1);
                    collector->WakeWaiters();
                }
            }
            if (due)
            {
                progress->Report();
                tick.Start();
            }
            const int32_t elapsed = tick.TimeMs();
            wake->WaitTimeout(
                elapsed < static_cast<int32_t>(kPollMs) ? kPollMs - static_cast<uint32_t>(elapsed) : 1);
            due = tick.TimeMs() >= static_cast<int32_t>(kPollMs);
        }
        // What the last writers completed.
        collector->TryFlush();
    }

    for (int32_t w = 0; w < n; w++)
    {
        GfxFilterThread* thread = threads[static_cast<size_t>(w)];
        if (!thread) continue;
        int32_t ms;
        int64_t px;
        thread->GetStats(ms, px);
        partitioner->ReportThreadStats(w, ms, px);
        if (!wholeImageMode && launched[static_cast<size_t>(w)]) thread->Wait(10);
        GfxFilter* filter = thread->filter;
        delete thread; // joins a started thread
        DestroyFilter(index, filter);
    }
    if (result == kGfxRunDone && abortCount.load() != 0) result = kGfxRunCancelled;
    if (result == kGfxRunDone && !collector->IsComplete()) result = kGfxRunIncomplete;
    host->ReleaseWorkers();
    delete progress;
    progress = nullptr;
    done.reset();
    started.reset();
    wake.reset();
    workerCount = 0;
    lastResult = result;
}
