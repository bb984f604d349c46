#pragma once

#include "common/jobs/resizebase.h"

namespace resizerstest
{

// The whole destination off-screen, as any in-memory job renders it: the reference a preview
// tile is compared with.
class OffscreenJob : public ResizeBase
{
public:
    OffscreenJob() : ResizeBase(false, false) {}
    void DoProcessCleanUp() override {}
    bool IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&) override { return false; }
    PixelFormat GetOutputPixelFormat() override { return targetImage->format; }
    void OnReset() override {}
    bool OnProgress(float, float) override { return false; }
    void OnStopped() override {}
    void OnFinished() override {}
};

} // namespace resizerstest
