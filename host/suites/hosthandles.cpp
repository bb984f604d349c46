/*
 * Runs each handle operation through the host's procedures when their table passes the check, and
 * through the malloc-based Memory Manager otherwise. The choice is made anew on every call and is
 * not stored in the handle, so a handle needs the same procs from creation to disposal.
 * LockParameterBlock builds on these wrappers to keep one parameter block in the caller's data
 * handle between calls.
 */
#include "host/suites/hosthandles.h"

#include "host/sdk/memorymanager.h"

bool HandleProcsUsable(const HostHandleProcs* procs, bool* tooNew)
{
    if (tooNew) *tooNew = false;
    if (!procs || procs->version <= 0) return false;
    // A version of 0 or less fails with *tooNew still false, while 2 or more sets it, so a caller
    // can tell the two apart.
    if (procs->version > kHostHandleProcsVersion)
    {
        if (tooNew) *tooNew = true;
        return false;
    }
    // Lock and unlock are called as well, so they must be there too.
    return procs->count >= kHostHandleProcsCount && procs->newProc && procs->disposeProc &&
           procs->getSizeProc && procs->setSizeProc && procs->lockProc && procs->unlockProc;
}

HostHandle NewHostHandle(const HostHandleProcs* procs, int32_t size)
{
    if (HandleProcsUsable(procs)) return procs->newProc(size);
    return NewHandle(size);
}

void DisposeHostHandle(const HostHandleProcs* procs, HostHandle handle)
{
    if (!handle) return;
    if (HandleProcsUsable(procs))
        procs->disposeProc(handle);
    else
        DisposeHandle(handle);
}

int32_t GetHostHandleSize(const HostHandleProcs* procs, HostHandle handle)
{
    if (!handle) return 0;
    if (HandleProcsUsable(procs)) return procs->getSizeProc(handle);
    return GetHandleSize(handle);
}

char* LockHostHandle(const HostHandleProcs* procs, HostHandle handle, bool moveHigh)
{
    if (!handle) return nullptr;
    if (HandleProcsUsable(procs)) return procs->lockProc(handle, moveHigh ? 1 : 0);
    HLock(handle);
    return *handle;
}

void UnlockHostHandle(const HostHandleProcs* procs, HostHandle handle)
{
    if (!handle) return;
    if (HandleProcsUsable(procs))
        procs->unlockProc(handle);
    else
        HUnlock(handle);
}

HostParameterBlock* LockParameterBlock(int16_t* result, void* record, const HostHandleProcs* procs,
                                       int32_t size, HostHandle* dataHandle)
{
    if (!dataHandle || size < int32_t(sizeof(HostParameterBlock))) return nullptr;
    char* data = nullptr;
    if (*dataHandle)
    {
        // A handle left by someone else may be too small for the block; writing it would run past
        // its end.
        if (GetHostHandleSize(procs, *dataHandle) < size) return nullptr;
        data = LockHostHandle(procs, *dataHandle, true);
        if (!data) return nullptr;
    }
    else
    {
        HostHandle handle = NewHostHandle(procs, size);
        if (!handle) return nullptr;
        data = LockHostHandle(procs, handle, true);
        if (!data)
        {
            // The new handle is not yet in *dataHandle, so it must be freed here or it would leak.
            DisposeHostHandle(procs, handle);
            return nullptr;
        }
        *dataHandle = handle;
    }
    auto* block = reinterpret_cast<HostParameterBlock*>(data);
    // Both pointers are rewritten on every call, also in a reused handle, where they still hold
    // the previous call's values. The handle stays locked on return, which keeps the block's
    // address good until it is unlocked.
    block->result = result;
    block->record = record;
    if (result) *result = 0;
    return block;
}
