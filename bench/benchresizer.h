// The resizer a benchmark hands the methods: it never aborts and caches nothing, so every
// timed run does the whole work.
#pragma once

#include "common/resizerinterface.h"

class NoAbort : public ResizerInterface
{
public:
    bool CheckAbort() override { return false; }
    bool IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&) override
    {
        return false;
    }
    uint32_t GetPreviewCacheKey(const Filter*, const FloatRect&, const IntRect&) override { return 0; }
};
