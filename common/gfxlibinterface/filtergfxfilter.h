// The base of the resize methods that run a filter of the filter engine instead of resampling
// themselves: one Process call becomes one engine run on all processors, with the job's
// abort test as its cancel, its progress for the job's timer, and the preview cache around
// it. A method says which filter it runs and with which parameters in ProcessGfx.
#pragma once

#include <cstdint>

#include "common/filter.h"
#include "zel/zelthread.h"

class GfxFilterRegistry;
class oxFilterManager;

class FilterGfxFilter : public Filter
{
public:
    FilterGfxFilter() = default;
    ~FilterGfxFilter() override;

    // The engine's fraction of the run; 0 outside Process.
    float GetProgress() override;
    // The share of the destination delivered, rows restored from the preview cache included;
    // 0 outside Process.
    float GetOutputProgress() override;
    void Process(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                 const IntRect& destRect, ResizerInterface* resizer, bool useCache,
                 uint32_t cacheKey) override;

    // Sets the method's filter up through the manager and runs it once
    // (oxFilterManager::Run) over destination rows startRow to destHeight. Entered with the
    // manager ready.
    virtual void ProcessGfx(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                            const IntRect& destRect, int32_t startRow, int32_t destHeight) = 0;

protected:
    // The run's manager, inside ProcessGfx only.
    oxFilterManager* GetManager() const { return manager; }
    // False when the run's rows depend on the rows above them outside the engine (a post
    // process that sharpens across rows): the run then neither resumes below rows taken from
    // the preview cache nor stores a tile it did not finish.
    virtual bool ResumesPartialTiles() const { return true; }

private:
    // Guards the manager pointer against the progress queries of the GUI thread; taken before
    // the manager's "fm:p".
    ZelThreadLock lock{"fgf:m"};
    oxFilterManager* manager = nullptr;
    GfxFilterRegistry* registryGuard = nullptr;
    int32_t destHeight = 0;
    int32_t startRow = 0;
};
