// Progress of one threaded filter run. Workers report per part; the waiting thread turns the
// parts into one figure every 100 ms: either the destination rows already written, which grow
// strictly in order, or the mean of the parts' fractions with the row the slowest active
// part has reached.
#pragma once

#include <cstdint>
#include <memory>

#include "zel/zelgeometry.h"
#include "zel/zelthread.h"

class MultiHelperCollectingAccessor;
class MultiThreadGfxFilterManager;

class RunProgress
{
public:
    struct PartEntry
    {
        double fraction = 0;
        int32_t rowReached = 0;
        bool active = false;
        ZelThreadLock lock;
    };

    MultiHelperCollectingAccessor* collector;
    MultiThreadGfxFilterManager* manager;
    int32_t partCount;
    IntRect area;
    bool rowProgress;
    bool wholeImageMode;
    int32_t lastRow = 0;
    std::unique_ptr<PartEntry[]> parts;

    RunProgress(MultiHelperCollectingAccessor* collector, MultiThreadGfxFilterManager* manager,
                int32_t partCount, const IntRect& area, bool rowProgress, bool wholeImageMode);

    // A filter's progress report for part p; partRect is that part's rectangle.
    void UpdatePart(int32_t p, int32_t row, const IntRect& partRect, double fraction);
    // A filter's end of progress for part p.
    void EndPart(int32_t p);
    // Hands the run's figure to the manager's SetProgress.
    void Report();
};
