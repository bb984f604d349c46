#include "common/gfxlibinterface/oxfiltermanager.h"

#include "common/gfxlibinterface/filterhost.h"
#include "common/gfxlibinterface/gfxfilterregistry.h"
#include "common/resizerinterface.h"
#include "libs/i18n/translate.h"

oxFilterManager::oxFilterManager(GfxFilterRegistry* guard, ResizerInterface* job)
    : registryGuard(guard), resizer(job)
{
}

oxFilterManager::~oxFilterManager()
{
    // A host that outlives its manager must not call back into it.
    if (host) host->manager = nullptr;
}

MultiThreadGfxFilterHost* oxFilterManager::GetHost()
{
    return host;
}

GfxFilter* oxFilterManager::CreateFilter(MultiThreadGfxFilterHost* h, int index, int instance)
{
    GfxFilter* filter = CreateRegisteredGfxFilter(h, index, instance);
    if (!filter) filterMissing = true;
    return filter;
}

FilterInfo* oxFilterManager::GetFilterInfo(int index)
{
    return GetRegisteredGfxFilterInfo(index);
}

void oxFilterManager::DestroyFilter(int, GfxFilter* filter)
{
    DestroyRegisteredGfxFilter(filter);
}

bool oxFilterManager::IsCancelled()
{
    cancelled = resizer && resizer->CheckAbort();
    return cancelled;
}

void oxFilterManager::SetProgress(int r, double f)
{
    ZelLockGuard guard(progressLock, __LINE__, __FILE__);
    row = r;
    fraction = f;
}

void oxFilterManager::GetProgress(double* f, int32_t* r)
{
    ZelLockGuard guard(progressLock, __LINE__, __FILE__);
    if (f) *f = fraction;
    if (r) *r = row;
}

bool oxFilterManager::Run(int index, ImageAccessor* dest, const IntRect& area)
{
    runIndex = index;
    filterMissing = false;
    const bool saving = resizer && resizer->IsSaveJob();
    const bool done = Run(index, dest, &area, saving);
    // The engine reports every 100 ms while it waits, so its last figure may be short of the
    // rows it went on to write; a finished run has delivered them all, and the rows stored in
    // the preview cache and the output progress count on that.
    if (done) SetProgress(area.height > 0 ? area.height : 0, 1.0);
    return done;
}

wxString oxFilterManager::DescribeFailure()
{
    if (runIndex < 0 || lastResult == kGfxRunDone || lastResult == kGfxRunCancelled) return wxString();
    const FilterInfo* info = GetRegisteredGfxFilterInfo(runIndex);
    const wxString name = info ? wxString::FromUTF8(info->name.c_str()) : wxString::Format(L"%d", runIndex);
    if (filterMissing)
        return wxString::Format(Translate(L"The filter \"%s\" that this method runs is not available."), name);
    switch (lastResult)
    {
    case kGfxRunNoMemory:
        return Translate(L"Out of memory");
    case kGfxRunStartFailed:
        return Translate(L"A worker thread could not be started.");
    case kGfxRunIncomplete:
        return wxString::Format(Translate(L"The filter \"%s\" left rows of the image unwritten."), name);
    default:
        return wxString::Format(Translate(L"The filter \"%s\" could not be run."), name);
    }
}
