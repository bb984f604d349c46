/*
 * Runs a gfx engine method with an optional preview cache. Process looks up finished rows, creates
 * a manager that lives for this one call, lets the subclass's ProcessGfx do the rest, then reports
 * failures and stores the rows. The lock guards the manager pointer and row numbers against the
 * progress getters, but Process does not hold it while ProcessGfx runs, so progress can be polled
 * meanwhile.
 */
#include "common/gfxlibinterface/filtergfxfilter.h"

#include "common/gfxlibinterface/oxfiltermanager.h"
#include "common/jobaccessorinterface.h"
#include "common/methodregistry.h"
#include "common/previewcache.h"
#include "common/resizerinterface.h"
#include "zel/zellog.h"

namespace
{
// The engine collects up to this many bytes of destination rows before it writes them: large
// bands keep the job's encoder fed without waiting on the slowest part.
constexpr uint32_t kCollectBytes = 0x10000000;
} // namespace

FilterGfxFilter::~FilterGfxFilter()
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    delete manager;
    manager = nullptr;
}

float FilterGfxFilter::GetProgress()
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    if (!manager) return 0.0f;
    double fraction = 0;
    manager->GetProgress(&fraction, nullptr);
    return float(fraction);
}

// Rows taken from the cache count as output: resuming at row 300 of 1000 with 200 more written
// gives 0.5.
float FilterGfxFilter::GetOutputProgress()
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    if (!manager || destHeight <= 0) return 0.0f;
    int32_t row = 0;
    manager->GetProgress(nullptr, &row);
    return float(double(startRow + row) / double(destHeight));
}

void FilterGfxFilter::Process(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                              const IntRect& destRect, ResizerInterface* resizer, bool useCache,
                              uint32_t cacheKey)
{
    PreviewCache* cache = useCache ? GetPreviewCache() : nullptr;
    int32_t first = 0;
    if (cache) first = cache->Lookup(dest, IntPoint(destRect.x, destRect.y), cacheKey);
    const int32_t height = destRect.height > 0 ? destRect.height : 0;
    if (first < 0) first = 0;
    if (first > height) first = height;
    const bool resumes = ResumesPartialTiles();
    // A method that cannot resume needs all rows or none: 300 cached rows of 1000 are redone from
    // 0, while 1000 of 1000 skip the run.
    if (!resumes && first < height) first = 0;
    {
        ZelLockGuard guard(lock, __LINE__, __FILE__);
        startRow = first;
        destHeight = height;
    }
    if (first < height && source && dest)
    {
        registryGuard = resizer ? resizer->GetFilterRegistry() : nullptr;
        {
            // The manager is also configured under the lock, so a progress call never meets a
            // half-prepared one.
            ZelLockGuard guard(lock, __LINE__, __FILE__);
            manager = new oxFilterManager(registryGuard, resizer);
            manager->SetThreadCount(-1);
            manager->rowProgress = true;
            manager->collectBytes = kCollectBytes;
        }
        ProcessGfx(source, sourceRect, dest, destRect, first, height);
        // Tessel Max places the destination inside the whole enlarged image; the job's
        // accessor is its own size again for whatever follows.
        if (auto* placed = dynamic_cast<JobAccessorInterface*>(dest)) placed->SetArea(0, 0, -1, -1);

        const wxString failure = manager->HasRun() ? manager->DescribeFailure() : wxString();
        if (!failure.empty())
        {
            OV_LOG(wxLOG_Error, "gfxlibinterface", "FilterGfxFilter::Process", failure);
            if (resizer) resizer->FailMethod(failure);
        }
        if (cache)
        {
            int32_t rows = 0;
            manager->GetProgress(nullptr, &rows);
            if (rows > height - first) rows = height - first;
            // The stored area starts at the top and includes the rows found earlier: 300 cached
            // plus 200 new store 500. An incomplete result is kept only for methods that can
            // resume.
            if (rows > 0 && (resumes || first + rows == height))
                cache->Store(dest, IntRect(destRect.x, destRect.y, destRect.width, first + rows), cacheKey);
        }
    }
    {
        ZelLockGuard guard(lock, __LINE__, __FILE__);
        delete manager;
        manager = nullptr;
    }
    // Released last, as the manager was built on this registry.
    registryGuard = nullptr;
}
