// Nearest-neighbour scaling, used to exercise the filter run: it copies the nearest source
// pixel and can mark each instance's output, coarsen values and slow itself down.
#pragma once

#include "libs/gfxlib/gfxfilter.h"

class SimpleScaler : public GfxFilter
{
public:
    static const char* const kDescription;

    int32_t seed;

    SimpleScaler();
    void Init() override;
    void Prepare() override;
    void Finish() override;
    void GetSourceArea(IntRect& rect, int input) override;
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<SimpleScaler>(host, instance);
    }

private:
    // The parameters as one row needs them.
    struct Settings
    {
        bool valid = false; // both destination sizes are non-zero
        double sx = 0, sy = 0, sw = 0, sh = 0, dw = 0, dh = 0;
        int32_t slow = 0, destX = 0, destY = 0;
        bool jumble = false, showThreads = false, randomDelays = false;
    };
    Settings ReadSettings();

    // Read once per part: looking ten parameters up by name for every row cost more than
    // the row itself once the area is cut into many narrow parts.
    Settings settings;
    bool prepared = false;
};
