// What a resize method needs of the job that runs it: the abort test it calls while it
// works, whether it may use the preview cache, and the cache key of the job's tile.
#pragma once

#include <cstdint>

#include "zel/zelgeometry.h"

class Filter;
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
};
