// The process's source of network-enlarged tiles. Scaler instances on any filter thread ask
// for single tiles or queue whole blocks ahead of need; a worker thread cuts the source pixels
// (one step of margin on every side), runs the Real-ESRGAN runner once on a large batch image,
// cuts the enlarged tiles out of its result and stores them in a keyed image cache. Every tile
// is computed once per settings while it stays cached; keys of queued, pending and running
// work keep requests from being duplicated.
//
// Who holds it: each running scaler instance holds the current generator from its Prepare to
// its Finish. A release of the cache (before a save, on a source change, at exit) or a
// replacement only detaches it; the last holder deletes it. So a release never frees tiles
// under a running row, and deleting a detached generator stops only its own runner.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "libs/gfxlib/renv/realesrgan.h"
#include "libs/service/zelimagecache.h"
#include "zel/zelstring.h"
#include "zel/zelthread.h"

class ExternalTileGenerator;
class GfxFilter;
class ImageAccessor;
class ZelImage;

// "scale-column-row-step-overlap-model-s" ('s' for a save, 'p' for a preview).
std::string MakeTileKey(int32_t scale, int32_t column, int32_t row, int32_t step, int32_t overlap,
                        int32_t model, bool saving);

class ExternalTileGeneratorThread : public ZelThread
{
public:
    ExternalTileGeneratorThread(ExternalTileGenerator* owner, int32_t index);

    void Run() override;

    float GetProgress();
    void SetProgress(float fraction);

    ExternalTileGenerator* owner;
    int32_t index;
    // Largest side of a batch, in output pixels.
    int32_t batchLimit = 4096;
    ZelSemaphore semaphore{0};

private:
    float progress = 0;
    ZelThreadLock progressLock{"ExternalTileGeneratorThread::m_progressLock"};
};

class ExternalTileGenerator
{
public:
    // The network run; the runner's own entry unless a test puts another in.
    using Runner = bool (*)(const Strings& arguments, ZelImage* source, ZelImage* destination,
                            void* progressTarget, RealEsrganProgressCallback progress);

    struct Job
    {
        int32_t scale = 0, column = 0, row = 0, step = 0, overlap = 0, model = 0;
        int32_t columns = 1, rows = 1;
        bool saving = false;
        ZelImage* crop = nullptr;
    };

    ExternalTileGenerator(uint64_t budgetBytes, int32_t workerCount);
    // Stops and joins the workers (a running network stops at its next tile) and frees
    // everything.
    ~ExternalTileGenerator();
    ExternalTileGenerator(const ExternalTileGenerator&) = delete;
    ExternalTileGenerator& operator=(const ExternalTileGenerator&) = delete;

    // The enlarged (step + overlap)-pixel square tile when it is cached, else an empty handle
    // after making sure it is queued. The filter serves only the abort tests of the cut.
    ImageCacheHandle RequestTile(int32_t scale, int32_t column, int32_t row, int32_t step, int32_t overlap,
                                 int32_t model, bool saving, ImageAccessor* source, GfxFilter* filter);
    // Queues the tiles of the block that are not known yet as one job over their bounding box.
    void PreloadTiles(int32_t scale, int32_t firstColumn, int32_t firstRow, int32_t columns, int32_t rows,
                      int32_t step, int32_t overlap, int32_t model, bool saving, ImageAccessor* source,
                      GfxFilter* filter);
    float GetProgress();

    // What the runner calls after each tile: stores the fraction in the worker, true when the
    // worker's generator is being destroyed.
    static bool OnRunnerProgress(void* worker, float fraction);

    int32_t GetWorkerCount() const { return workerCount; }
    int32_t GetStartedWorkerCount() const { return startedWorkers.load(std::memory_order_acquire); }
    ZelKeyedImageCache& GetCache() { return cache; }
    void SetRunner(Runner r) { runner = r ? r : &RunRealEsrganOnImages; }
    // The runner of generators made from now on (null: the real one); for tests.
    static void SetDefaultRunner(Runner r);

    // Snapshot of the queues, for diagnostics and tests.
    struct QueueState
    {
        int32_t requests = 0, inProgress = 0, blocks = 0, pending = 0, queued = 0, done = 0;
    };
    QueueState GetQueueState();

    // Non-zero while this generator is being destroyed.
    std::atomic<int32_t> stopAll{0};
    // Network runs that failed, in the whole process.
    static std::atomic<int32_t> failures;

    // The process-wide generator. Acquire makes (or, with another worker count, replaces) the
    // current one and holds it; Release lets go of a hold, deleting a detached generator with
    // its last holder. ReleaseExternalScalerCache detaches the current one (deleting it when
    // nobody holds it). All under "TileGenCreateLock".
    static ExternalTileGenerator* Acquire(int32_t workerCount);
    static void Release(ExternalTileGenerator* generator);
    static void ReleaseExternalScalerCache();
    // True when the current generator has started workers and a run failed.
    static bool HasFailed();
    static ZelThreadLock& CreateLock();
    // The current generator (under CreateLock), for tests.
    static ExternalTileGenerator* Current();

    static constexpr uint64_t kBudgetBytes = 0x4E800000ull;

private:
    friend class ExternalTileGeneratorThread;

    // With the generator lock held.
    void CheckSettings(int32_t scale, int32_t step, int32_t overlap, int32_t model, bool saving);
    // Starts the workers once, outside the generator lock.
    void EnsureWorkers();
    void PostWorkers();
    bool IsKnown(const std::string& key);
    void DropQueues();
    ZelImage* CutCrop(ImageAccessor* source, GfxFilter* filter, int32_t x0, int32_t y0, int32_t width,
                      int32_t height);

    // Worker side. TakeLock returns false when the worker must end.
    bool TakeLock(ExternalTileGeneratorThread* worker);
    bool RunBlocks(ExternalTileGeneratorThread* worker);
    bool RunRequestBatch(ExternalTileGeneratorThread* worker);
    bool RunNetwork(ExternalTileGeneratorThread* worker, const Job& first, ZelImage* batch, ZelImage* output);
    void StoreTile(const Job& settings, int32_t column, int32_t row, const ZelImage* output, int32_t x, int32_t y);

    ZelKeyedImageCache cache;
    std::map<std::string, Job*> requests;
    std::map<std::string, Job*> inProgress;
    std::multimap<std::string, Job*> blocks;
    std::set<std::string> pending;
    std::vector<ExternalTileGeneratorThread*> workers;
    std::atomic<int32_t> startedWorkers{0};
    std::atomic<int32_t> startState{0};
    int32_t workerCount = 0;
    ZelThreadLock lock{"ExternalTileGenerator::m_lock"};
    struct Settings
    {
        int32_t scale = 0, step = 0, overlap = 0, model = 0;
        bool saving = false;
    } current;
    std::atomic<int32_t> queued{0};
    std::atomic<int32_t> done{0};
    Runner runner = &RunRealEsrganOnImages;

    // Scaler instances between Prepare and Finish that hold this generator (under CreateLock).
    int32_t holders = 0;
};
