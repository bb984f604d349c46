// Host handles through the record's handle procedures when they can be trusted, through the
// plug-in's own Memory Manager otherwise; and the parameter block a plug-in keeps in its data
// handle between calls.
#pragma once

#include <cstdint>

#include "host/sdk/hostsdk.h"

// The 16 bytes kept in the entry's data handle.
struct HostParameterBlock
{
    int16_t* result;
    void* record;
};
static_assert(sizeof(HostParameterBlock) == 16, "the parameter block is 16 bytes");

// True for version 1 procedures, at least 8 of them, with new, dispose, get-size, set-size,
// lock and unlock all present. A newer version sets *tooNew and gives false.
bool HandleProcsUsable(const HostHandleProcs* procs, bool* tooNew = nullptr);

HostHandle NewHostHandle(const HostHandleProcs* procs, int32_t size);
void DisposeHostHandle(const HostHandleProcs* procs, HostHandle handle);
int32_t GetHostHandleSize(const HostHandleProcs* procs, HostHandle handle);
char* LockHostHandle(const HostHandleProcs* procs, HostHandle handle, bool moveHigh);
void UnlockHostHandle(const HostHandleProcs* procs, HostHandle handle);

// Locks the block in *dataHandle (making the handle when there is none), points it at the result
// and the record and sets the result to 0. Null when no block of that size can be had.
HostParameterBlock* LockParameterBlock(int16_t* result, void* record, const HostHandleProcs* procs,
                                       int32_t size, HostHandle* dataHandle);
