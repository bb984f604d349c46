// What a resize method needs of the job that runs it: the abort test it calls while it
// works, whether it may use the preview cache, and the cache key of the job's tile.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "zel/zelgeometry.h"

class Filter;
class GfxFilterRegistry;
class ImageAccessor;

class ResizerInterface
{
public:
    virtual ~ResizerInterface() = default;

    // True when the method is to stop writing rows. Called from the thread that runs the
    // method's process operation, never from its helper threads.
    virtual bool CheckAbort() = 0;

    virtual bool IsCacheable(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                             const IntRect& destRect) = 0;

    // The preview-cache key of this job's tile (see ComputePreviewCacheKey).
    virtual uint32_t GetPreviewCacheKey(const Filter* method, const FloatRect& sourceRect,
                                        const IntRect& destRect) = 0;

    // True for a job that saves its result (a save or batch job); previews and other
    // in-memory jobs are not. Filters that keep caches between runs key them by it.
    virtual bool IsSaveJob() { return false; }
    // The reference on the engine's filter list that the job holds while it lives; a method
    // that runs engine filters ties its run to it. Null for a job that holds none.
    virtual GfxFilterRegistry* GetFilterRegistry() { return nullptr; }
    // The method cannot produce its result (its engine filter could not be made or left rows
    // unwritten): the job fails with this reason and stops at its next abort test. A method
    // that only stops early on an abort never calls it.
    virtual void FailMethod(const wxString& reason) { (void)reason; }
};
