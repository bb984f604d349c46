/*
 * Gives each worker's filter instance its own read wrappers, made on first use and found by
 * instance number; a number outside 0 to workerCount - 1 gets the shared accessor itself.
 * SetupWorkers must size the per-worker lists before the filter instances are created.
 * ReleaseWorkers may run only once the threads are joined and their filters destroyed, because the
 * wrappers are handed out as bare pointers. Abort and progress calls pass straight to the manager.
 */
#include "libs/gfxlib/multithreadgfxfilterhost.h"

#include "libs/gfxlib/multihelperaccessor.h"
#include "libs/gfxlib/multithreadgfxfiltermanager.h"

MultiThreadGfxFilterHost::MultiThreadGfxFilterHost(MultiThreadGfxFilterManager* m, const char* description)
    : GfxFilterHost(description), manager(m)
{
}

MultiThreadGfxFilterHost::~MultiThreadGfxFilterHost()
{
    ReleaseWorkers();
}

void MultiThreadGfxFilterHost::SetupWorkers(int32_t count)
{
    // Must come before workerCount changes: the old count bounds the loop that deletes the
    // previous run's wrappers.
    ReleaseWorkers();
    workerCount = count > 0 ? count : 0;
    inputWrappers.reset(new RefList<MultiHelperReadAccessor>[static_cast<size_t>(workerCount + 1)]);
    resourceWrappers.reset(new RefList<MultiHelperReadAccessor>[static_cast<size_t>(workerCount + 1)]);
    inputLock.reset(new ZelThreadLock("MultiThreadGfxFilterHost::inputLock"));
}

void MultiThreadGfxFilterHost::ReleaseWorkers()
{
    // The count is 0 before the first setup and after a release, so a repeated call, such as the
    // destructor's, deletes nothing twice. Slots that GetSource left null are harmless to delete.
    for (int32_t w = 0; w < workerCount; w++)
    {
        for (uint64_t i = 0; i < inputWrappers[w].Count(); i++)
            delete inputWrappers[w][i];
        for (uint64_t i = 0; i < resourceWrappers[w].Count(); i++)
            delete resourceWrappers[w][i];
    }
    inputWrappers.reset();
    resourceWrappers.reset();
    inputLock.reset();
    workerCount = 0;
}

int MultiThreadGfxFilterHost::GetThreadCount()
{
    // Reads 0 while the calling thread does the run itself, since Run zeroes threadCount for that
    // time.
    return static_cast<int>(manager->threadCount);
}

ImageAccessor* MultiThreadGfxFilterHost::GetSource(int input, int instance)
{
    // The calling thread's instance, or any use outside a threaded run, reads the shared
    // accessor itself.
    if (instance < 0 || instance >= workerCount || input < 0) return GetSourceAccessor(input, instance);
    RefList<MultiHelperReadAccessor>& list = inputWrappers[instance];
    // No lock is needed to look here, as a worker's list is changed only by calls carrying its own
    // instance number.
    if (static_cast<uint64_t>(input) < list.Count() && list[static_cast<uint64_t>(input)])
        return list[static_cast<uint64_t>(input)];
    // The lists are per worker, so what this serializes is the shared GetSourceAccessor call
    // below.
    ZelLockGuard guard(*inputLock);
    // Asking for input 2 on an empty list adds three nulls; slots 0 and 1 stay null until those
    // inputs are requested.
    while (list.Count() <= static_cast<uint64_t>(input))
        list.Add(nullptr);
    if (!list[static_cast<uint64_t>(input)])
    {
        ImageAccessor* shared = GetSourceAccessor(input, instance);
        // A null source is not remembered, so the next request asks again.
        if (!shared) return nullptr;
        list.items[input] = new MultiHelperReadAccessor(shared, manager);
    }
    return list[static_cast<uint64_t>(input)];
}

ImageAccessor* MultiThreadGfxFilterHost::WrapResource(ImageAccessor* shared, int instance)
{
    // The calling thread is alone: it reads the shared image directly, and nothing is left
    // to free when it gives the image back.
    if (!shared || instance < 0 || instance >= workerCount) return shared;
    // Wrappers are found by the image they wrap rather than by table position: positions
    // move when another image is freed.
    RefList<MultiHelperReadAccessor>& list = resourceWrappers[instance];
    for (uint64_t i = 0; i < list.Count(); i++)
        if (list[i]->inner == shared) return list[i];
    MultiHelperReadAccessor* wrapper = new MultiHelperReadAccessor(shared, manager);
    list.Add(wrapper);
    return wrapper;
}

ImageAccessor* MultiThreadGfxFilterHost::GetResourceImage(const char* name, int32_t width, int32_t height,
                                                          int instance)
{
    return WrapResource(GfxFilterHost::GetResourceImage(name, width, height, instance), instance);
}

ImageAccessor* MultiThreadGfxFilterHost::GetDataImage(const void* data, int32_t width, int32_t height,
                                                      uint32_t size, int instance)
{
    return WrapResource(GfxFilterHost::GetDataImage(data, width, height, size, instance), instance);
}

void MultiThreadGfxFilterHost::ReleaseResourceImage(ImageAccessor* accessor, int instance)
{
    if (!accessor) return;
    if (instance < 0 || instance >= workerCount)
    {
        ReleaseResourceReference(accessor);
        return;
    }
    RefList<MultiHelperReadAccessor>& list = resourceWrappers[instance];
    for (uint64_t i = 0; i < list.Count(); i++)
    {
        if (list[i] != accessor) continue;
        // The reference is held on the shared image, not on the wrapper. The wrapper goes only
        // when this returns true; otherwise it stays listed, and WrapResource hands it out again
        // for the same image.
        if (ReleaseResourceReference(list[i]->inner))
        {
            delete list[i];
            list.RemoveAt(i);
        }
        return;
    }
    ReleaseResourceReference(accessor);
}

bool MultiThreadGfxFilterHost::IsAborted()
{
    return manager->IsAborted();
}

void MultiThreadGfxFilterHost::ReportProgress(int part, int row, float fraction)
{
    manager->ReportProgress(part, row, static_cast<double>(fraction));
}

void MultiThreadGfxFilterHost::EndProgress(int part)
{
    manager->EndProgress(part);
}
