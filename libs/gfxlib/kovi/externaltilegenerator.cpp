/*
 * Turns requests for single tiles or rectangles of tiles into network runs on worker threads and
 * keeps the results in a cache. A filter's call cuts the source pixels under the generator's lock,
 * queues a job and wakes the workers; a worker takes the job, runs the network with the lock
 * released, then takes the lock again to store the tiles, which a later RequestTile finds. A job
 * belongs to its queue until a worker takes it, and that worker frees it. Filters share one
 * generator through Acquire and Release, counted under a second, process-wide lock.
 */
#include "libs/gfxlib/kovi/externaltilegenerator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/gfxfilter.h"
#include "libs/gfxlib/imageaccessor.h"
#include "libs/gfxlib/renv/realesrganargs.h"
#include "zel/zelimage.h"

std::atomic<int32_t> ExternalTileGenerator::failures{0};

namespace
{

// Rounds towards minus infinity, where C++ division rounds towards zero. Step 80 at scale 3 puts
// the crop of column 0 at -80 / 3, which becomes -27 and not -26, so crop origins left of the
// picture follow the same rounding as those inside it.
int32_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) q -= 1;
    return static_cast<int32_t>(q);
}

// Gives null for an empty size or a failed allocation, which callers take as no image; otherwise
// the caller owns the result. The clearing matters because crops, batches and tiles may be filled
// only in part.
ZelImage* NewZeroed(int32_t width, int32_t height, const PixelFormat& format)
{
    if (width <= 0 || height <= 0) return nullptr;
    ZelImage* image = ZelImage::New(width, height, format);
    if (!image || !image->data)
    {
        delete image;
        return nullptr;
    }
    const size_t rowBytes = size_t(width) * size_t(format.GetBytesPerPixel());
    for (int32_t y = 0; y < height; y++)
        std::memset(image->Row(y), 0, rowBytes);
    return image;
}

// Copies the part of a w x h block at (sx, sy) of src that both images hold to (dx, dy) of dst.
void CopyBlock(const ZelImage* src, int32_t sx, int32_t sy, ZelImage* dst, int32_t dx, int32_t dy, int32_t w,
               int32_t h)
{
    if (!src || !dst) return;
    const int32_t bpp = src->format.GetBytesPerPixel();
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    w = std::min({w, int32_t(src->width) - sx, int32_t(dst->width) - dx});
    h = std::min({h, int32_t(src->height) - sy, int32_t(dst->height) - dy});
    if (w <= 0 || h <= 0 || dx < 0 || dy < 0) return;
    for (int32_t y = 0; y < h; y++)
        std::memcpy(dst->Row(dy + y) + size_t(dx) * bpp, src->Row(sy + y) + size_t(sx) * bpp, size_t(w) * bpp);
}

bool FilterAborted(GfxFilter* filter)
{
    if (!filter) return false;
    if (filter->aborted) return true;
    if (filter->host && filter->host->IsAborted()) filter->aborted = true;
    return filter->aborted;
}

void DeleteJobs(std::map<std::string, ExternalTileGenerator::Job*>& jobs)
{
    for (auto& kv : jobs)
    {
        delete kv.second->crop;
        delete kv.second;
    }
    jobs.clear();
}

// Process-wide generator state, under "TileGenCreateLock".
struct Registry
{
    ExternalTileGenerator* current = nullptr;
    int32_t workerCount = 0;
};
Registry registry;

std::atomic<ExternalTileGenerator::Runner> defaultRunner{&RunRealEsrganOnImages};

} // namespace

void ExternalTileGenerator::SetDefaultRunner(Runner r)
{
    defaultRunner.store(r ? r : &RunRealEsrganOnImages);
}

// The key holds the settings as well as the place, so one cache can keep tiles of several
// settings: 2-3-0-160-40-0-p is column 3 of row 0. A map sorted by this text puts column 10 before
// column 2, so the workers search for the next job by row and column instead of taking the first.
std::string MakeTileKey(int32_t scale, int32_t column, int32_t row, int32_t step, int32_t overlap, int32_t model,
                        bool saving)
{
    char text[96];
    std::snprintf(text, sizeof text, "%d-%d-%d-%d-%d-%d-%c", scale, column, row, step, overlap, model,
                  saving ? 's' : 'p');
    return text;
}

// ---------------------------------------------------------------------------------------------
// Worker

ExternalTileGeneratorThread::ExternalTileGeneratorThread(ExternalTileGenerator* o, int32_t i)
    : ZelThread("ExternalTileGenerator"), owner(o), index(i)
{
}

float ExternalTileGeneratorThread::GetProgress()
{
    ZelLockGuard guard(progressLock, __LINE__, __FILE__);
    return progress;
}

void ExternalTileGeneratorThread::SetProgress(float fraction)
{
    ZelLockGuard guard(progressLock, __LINE__, __FILE__);
    progress = fraction;
}

// The inner loop empties both queues before the thread waits again, so one post can stand for many
// jobs and a post left over finds nothing to do. Blocks go before single requests. RunBlocks and
// RunRequestBatch take over the held lock and return without it; false from them or from TakeLock
// means the generator is being destroyed and the thread has to end.
void ExternalTileGeneratorThread::Run()
{
    ExternalTileGenerator* g = owner;
    if (g->stopAll.load() != 0) return;
    for (;;)
    {
        SetProgress(0);
        semaphore.Wait();
        if (TestDestroy()) return;
        ZelThread::Sleep(5);
        for (;;)
        {
            if (!g->TakeLock(this)) return;
            if (!g->blocks.empty())
            {
                if (!g->RunBlocks(this)) return;
                if (TestDestroy()) return;
                continue;
            }
            if (!g->requests.empty())
            {
                if (!g->RunRequestBatch(this)) return;
                continue;
            }
            g->lock.Unlock();
            g->queued = 0;
            g->done = 0;
            break;
        }
        if (g->stopAll.load() != 0) return;
    }
}

// ---------------------------------------------------------------------------------------------
// Generator

ExternalTileGenerator::ExternalTileGenerator(uint64_t budgetBytes, int32_t count)
    : cache(budgetBytes, true), workers(size_t(count > 0 ? count : 0), nullptr), workerCount(count),
      runner(defaultRunner.load())
{
}

ExternalTileGenerator::~ExternalTileGenerator()
{
    lock.Lock("destructor", __LINE__, __FILE__);
    stopAll += 1;
    const int32_t started = startedWorkers.load();
    for (int32_t i = 0; i < started; i++)
    {
        // The stop is requested before the post, so a worker woken from its wait finds it and
        // leaves.
        workers[size_t(i)]->Stop(false);
        workers[size_t(i)]->semaphore.Post();
    }
    lock.Unlock();
    // The workers are joined without the lock held, as they are started (see EnsureWorkers);
    // a worker that gets the lock now sees the stop and ends all the same.
    for (int32_t i = 0; i < started; i++)
    {
        workers[size_t(i)]->Wait(0);
        delete workers[size_t(i)];
        workers[size_t(i)] = nullptr;
    }
    lock.Lock("destructor", __LINE__, __FILE__);
    startedWorkers.store(0);
    stopAll = 0;
    DropQueues();
    // A worker that gave up mid-batch has taken its jobs back; nothing else is left running.
    DeleteJobs(inProgress);
    lock.Unlock();
}

ExternalTileGenerator::QueueState ExternalTileGenerator::GetQueueState()
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    QueueState s;
    s.requests = int32_t(requests.size());
    s.inProgress = int32_t(inProgress.size());
    s.blocks = int32_t(blocks.size());
    s.pending = int32_t(pending.size());
    s.queued = queued.load();
    s.done = done.load();
    return s;
}

// Needs the lock held, except that nobody else is left in the destructor. Jobs in inProgress are
// left alone because a worker is still reading them; a block being run has already left blocks and
// stays with its worker too.
void ExternalTileGenerator::DropQueues()
{
    DeleteJobs(requests);
    for (auto& kv : blocks)
    {
        delete kv.second->crop;
        delete kv.second;
    }
    blocks.clear();
    pending.clear();
    queued = 0;
    done = 0;
}

void ExternalTileGenerator::CheckSettings(int32_t scale, int32_t step, int32_t overlap, int32_t model, bool saving)
{
    if (scale == current.scale && step == current.step && overlap == current.overlap && model == current.model &&
        saving == current.saving)
        return;
    // Work for other settings that no worker has taken is dropped; cached tiles stay and are
    // found again when the settings come back.
    DropQueues();
    current = Settings{scale, step, overlap, model, saving};
}

void ExternalTileGenerator::EnsureWorkers()
{
    // Reading a nonzero count with acquire order, after the release store below, means that the
    // worker pointers are visible too.
    if (startedWorkers.load(std::memory_order_acquire) != 0 || workerCount <= 0) return;
    // Threads are started without any lock held: the toolkit's thread start takes locks of its
    // own, which must not nest inside the generator's (the destructor joins the same way).
    if (startState.exchange(1) != 0)
    {
        while (startedWorkers.load(std::memory_order_acquire) == 0)
            ZelThread::Yield();
        return;
    }
    for (int32_t i = 0; i < workerCount; i++)
    {
        auto* w = new ExternalTileGeneratorThread(this, i);
        w->Start(3);
        workers[size_t(i)] = w;
    }
    startedWorkers.store(workerCount, std::memory_order_release);
}

void ExternalTileGenerator::PostWorkers()
{
    const int32_t started = startedWorkers.load();
    for (int32_t i = 0; i < started; i++)
        workers[size_t(i)]->semaphore.Post();
}

// Needs the lock held. A tile is in pending from the moment its block is queued until the block's
// run ends, and in inProgress while a single request runs. Checking all four places keeps repeated
// polls from queuing a tile twice.
bool ExternalTileGenerator::IsKnown(const std::string& key)
{
    return cache.Contains(key) || requests.count(key) || inProgress.count(key) || pending.count(key);
}

ZelImage* ExternalTileGenerator::CutCrop(ImageAccessor* source, GfxFilter* filter, int32_t x0, int32_t y0,
                                         int32_t width, int32_t height)
{
    if (!source) return nullptr;
    const PixelFormat format = source->GetPixelFormat();
    ZelImage* crop = NewZeroed(width, height, format);
    if (!crop) return nullptr;
    const int32_t W = source->GetWidth(), H = source->GetHeight();
    const int32_t bpp = format.GetBytesPerPixel();
    // The first pixel outside the source comes from the accessor's edge handling; everything
    // further out stays zero.
    const int32_t xa = std::max(x0, -1), xb = std::min(x0 + width, W + 1);
    for (int32_t i = 0; i < height; i++)
    {
        const int32_t y = y0 + i;
        // A crop 240 wide from x0 -80 reads columns -1 to 159 of a larger source and puts them
        // from crop column 79 on; the 79 columns before that stay zero.
        if (y >= -1 && y <= H && xb > xa) source->ReadRow(xa, y, xb - xa, crop->Row(i) + size_t(xa - x0) * bpp, filter);
        if (FilterAborted(filter))
        {
            delete crop;
            return nullptr;
        }
    }
    return crop;
}

// Does not wait for the network: an empty handle means the tile is not there yet, and the caller
// asks again later. The lock is held while the source is read, so two filters cannot queue the
// same tile at once.
ImageCacheHandle ExternalTileGenerator::RequestTile(int32_t scale, int32_t column, int32_t row, int32_t step,
                                                    int32_t overlap, int32_t model, bool saving,
                                                    ImageAccessor* source, GfxFilter* filter)
{
    EnsureWorkers();
    lock.Lock("RequestTile", __LINE__, __FILE__);
    CheckSettings(scale, step, overlap, model, saving);
    const std::string key = MakeTileKey(scale, column, row, step, overlap, model, saving);
    ImageCacheHandle handle = cache.Lookup(key);
    if ((handle.IsEmpty() || !handle.GetImage()) && scale > 0)
    {
        handle.Release();
        if (!IsKnown(key))
        {
            // The crop is three steps wide in source pixels, the tile's own step with one on each
            // side as context for the network. Step 160 at scale 2 gives 240 pixels, starting at
            // -80 for column 0 and at 0 for column 1.
            const int32_t side = 3 * step / scale;
            ZelImage* crop = CutCrop(source, filter, FloorDiv(int64_t(step) * (column - 1), scale),
                                     FloorDiv(int64_t(step) * (row - 1), scale), side, side);
            if (crop)
            {
                Job* job = new Job{scale, column, row, step, overlap, model, 1, 1, saving, crop};
                requests[key] = job;
                queued += 1;
                PostWorkers();
            }
        }
    }
    lock.Unlock();
    return handle;
}

// Queues one block that spans the tiles not yet known, so they share one set of margins. If row 0
// of a two-row area is cached, the block covers row 1 alone; a known tile inside the rectangle is
// computed again with the others.
void ExternalTileGenerator::PreloadTiles(int32_t scale, int32_t firstColumn, int32_t firstRow, int32_t columns,
                                         int32_t rows, int32_t step, int32_t overlap, int32_t model, bool saving,
                                         ImageAccessor* source, GfxFilter* filter)
{
    EnsureWorkers();
    ZelLockGuard guard(lock, __LINE__, "PreloadTiles");
    CheckSettings(scale, step, overlap, model, saving);
    if (scale <= 0) return;
    int32_t c0 = 0, c1 = -1, r0 = 0, r1 = -1;
    bool any = false;
    for (int32_t i = 0; i < rows; i++)
        for (int32_t j = 0; j < columns; j++)
        {
            const int32_t c = firstColumn + j, r = firstRow + i;
            if (IsKnown(MakeTileKey(scale, c, r, step, overlap, model, saving))) continue;
            if (!any)
            {
                c0 = c1 = c;
                r0 = r1 = r;
                any = true;
            }
            c0 = std::min(c0, c);
            c1 = std::max(c1, c);
            r0 = std::min(r0, r);
            r1 = std::max(r1, r);
        }
    if (!any) return;
    const int32_t nc = c1 - c0 + 1, nr = r1 - r0 + 1;
    ZelImage* crop = CutCrop(source, filter, FloorDiv(int64_t(step) * (c0 - 1), scale),
                             FloorDiv(int64_t(step) * (r0 - 1), scale), (nc + 2) * step / scale,
                             (nr + 2) * step / scale);
    if (!crop) return;
    Job* job = new Job{scale, c0, r0, step, overlap, model, nc, nr, saving, crop};
    blocks.emplace(MakeTileKey(scale, c0, r0, step, overlap, model, saving), job);
    // With these tiles marked before the lock goes, a RequestTile that follows finds them known
    // and cuts no crop of its own.
    for (int32_t i = 0; i < nr; i++)
        for (int32_t j = 0; j < nc; j++)
            pending.insert(MakeTileKey(scale, c0 + j, r0 + i, step, overlap, model, saving));
    queued += 1;
    PostWorkers();
}

// The workers' mean fraction weighs as much as three jobs: 5 queued, 2 done and one worker half
// way give (2 + 1.5) / (5 + 3), about 0.44.
float ExternalTileGenerator::GetProgress()
{
    const int32_t started = GetStartedWorkerCount();
    double a = 0;
    for (int32_t i = 0; i < started; i++)
        a += workers[size_t(i)]->GetProgress();
    if (started > 0) a /= started;
    const double p = (double(done.load()) + 3 * a) / (double(queued.load()) + 3);
    // A settings change zeroes both counts while a run goes on, so done can get ahead of queued;
    // the result is held to 1.
    return float(std::min(1.0, p));
}

bool ExternalTileGenerator::OnRunnerProgress(void* target, float fraction)
{
    auto* worker = static_cast<ExternalTileGeneratorThread*>(target);
    if (!worker) return false;
    worker->SetProgress(fraction);
    return worker->owner->stopAll.load() != 0;
}

bool ExternalTileGenerator::TakeLock(ExternalTileGeneratorThread* worker)
{
    // A try-lock, so that a stop request is noticed while the destructor holds the lock.
    while (!lock.TryLock())
    {
        if (worker->TestDestroy() || stopAll.load() != 0) return false;
        ZelThread::Sleep(10);
    }
    // The destructor lets go of the lock to join the workers, so getting it does not mean that
    // work may go on.
    if (worker->TestDestroy() || stopAll.load() != 0)
    {
        lock.Unlock();
        return false;
    }
    return true;
}

// Runs without the generator's lock, so filters can get at the cache during a long run. The runner
// gets its tile size and overlap in source pixels: step 160 and overlap 40 at scale 2 become 80
// and 20.
bool ExternalTileGenerator::RunNetwork(ExternalTileGeneratorThread* worker, const Job& first, ZelImage* batch,
                                       ZelImage* output)
{
    const int32_t unit = first.step / first.scale;
    const Strings arguments = BuildRealEsrganArguments(first.scale, first.model, unit, first.overlap / first.scale);
    const bool ok = runner(arguments, batch, output, worker, &ExternalTileGenerator::OnRunnerProgress);
    if (!ok)
    {
        // A failed run yields cleared tiles, not missing ones: they are stored like others, so a
        // filter waiting for them goes on instead of asking again.
        failures += 1;
        const size_t rowBytes = size_t(output->width) * size_t(output->format.GetBytesPerPixel());
        for (uint32_t y = 0; y < output->height; y++)
            std::memset(output->Row(y), 0, rowBytes);
    }
    return ok;
}

void ExternalTileGenerator::StoreTile(const Job& s, int32_t column, int32_t row, const ZelImage* output, int32_t x,
                                      int32_t y)
{
    const int32_t T = s.step + s.overlap;
    ZelImage* tile = NewZeroed(T, T, output->format);
    if (!tile) return;
    // Only what the runner's output holds; the rest of the tile stays zero.
    CopyBlock(output, x, y, tile, 0, 0, T, T);
    cache.Store(MakeTileKey(s.scale, column, row, s.step, s.overlap, s.model, s.saving), tile, true);
}

bool ExternalTileGenerator::RunBlocks(ExternalTileGeneratorThread* worker)
{
    // Called with the lock held; returns with it released.
    while (!blocks.empty())
    {
        auto pick = blocks.begin();
        for (auto it = blocks.begin(); it != blocks.end(); ++it)
            if (it->second->row < pick->second->row ||
                (it->second->row == pick->second->row && it->second->column < pick->second->column))
                pick = it;
        Job* job = pick->second;
        blocks.erase(pick);
        lock.Unlock();

        worker->SetProgress(0);
        const int32_t T = job->step + job->overlap;
        // The output is no seamless picture: it holds the tiles side by side, T apart, each with
        // its overlap, and the last one without. A block of 7 columns with T 200 and overlap 40
        // has 9 tiles with the margins and is 1760 wide.
        ZelImage* output = job->scale > 0 && job->step / job->scale > 0 && job->crop
                               ? NewZeroed((job->columns + 2) * T - job->overlap, (job->rows + 2) * T - job->overlap,
                                           job->crop->format)
                               : nullptr;
        if (output)
            RunNetwork(worker, *job, job->crop, output);
        else
            failures += 1;

        // The job has left the queue already, so the destructor cannot find it and it has to be
        // freed here.
        if (!TakeLock(worker))
        {
            delete output;
            delete job->crop;
            delete job;
            return false;
        }
        for (int32_t i = 0; i < job->rows; i++)
            for (int32_t j = 0; j < job->columns; j++)
            {
                pending.erase(MakeTileKey(job->scale, job->column + j, job->row + i, job->step, job->overlap,
                                          job->model, job->saving));
                // The margin tile in front is skipped: column j of the block lies at T * (j + 1),
                // so the first is at 200 for T 200. Without an output the keys still leave
                // pending, so that the tiles can be requested again.
                if (output) StoreTile(*job, job->column + j, job->row + i, output, T * (j + 1), T * (i + 1));
            }
        done += 1;
        delete job->crop;
        delete job;
        delete output;
    }
    lock.Unlock();
    return true;
}

bool ExternalTileGenerator::RunRequestBatch(ExternalTileGeneratorThread* worker)
{
    // Called with the lock held; returns with it released.
    const Job first = *requests.begin()->second;
    bool uniform = true;
    for (const auto& kv : requests)
    {
        const Job* j = kv.second;
        if (j->scale != first.scale || j->step != first.step || j->overlap != first.overlap ||
            j->model != first.model)
            uniform = false;
    }
    const int32_t unit = first.scale > 0 ? first.step / first.scale : 0;
    std::vector<std::pair<std::string, Job*>> taken;
    ZelImage* batch = nullptr;
    if (uniform && unit > 0)
    {
        // The batch is a square of k by k crops, limited by the worker's output side and by the
        // requests at hand: 10 requests with room for 5 a side give k 3, so 9 are taken and the
        // last waits for the next round.
        int32_t k = std::max(1, worker->batchLimit / (3 * first.step));
        while (k > 1 && int64_t(k) * k > int64_t(requests.size()))
            k--;
        const int32_t N = 3 * unit;
        batch = NewZeroed(k * N, k * N, first.crop->format);
        for (int32_t m = 0; m < k; m++)
            for (int32_t n = 0; n < k; n++)
            {
                auto pick = requests.begin();
                for (auto it = requests.begin(); it != requests.end(); ++it)
                    if (it->second->row < pick->second->row ||
                        (it->second->row == pick->second->row && it->second->column < pick->second->column))
                        pick = it;
                // The list is in row-major order, entry m * k + n for cell (m, n); the storing
                // loop relies on that to find each result.
                taken.emplace_back(pick->first, pick->second);
                inProgress[pick->first] = pick->second;
                requests.erase(pick);
                const ZelImage* crop = taken.back().second->crop;
                CopyBlock(crop, 0, 0, batch, n * N, m * N, N, N);
            }
    }
    else
    {
        auto it = requests.begin();
        taken.emplace_back(it->first, it->second);
        inProgress[it->first] = it->second;
        requests.erase(it);
        const ZelImage* crop = taken.back().second->crop;
        batch = crop ? NewZeroed(int32_t(crop->width), int32_t(crop->height), crop->format) : nullptr;
        if (batch) CopyBlock(crop, 0, 0, batch, 0, 0, int32_t(crop->width), int32_t(crop->height));
    }
    lock.Unlock();

    worker->SetProgress(0);
    const Job& settings = *taken.front().second;
    const int32_t T = settings.step + settings.overlap;
    const int32_t u = settings.scale > 0 ? settings.step / settings.scale : 0;
    ZelImage* output = batch && u > 0 ? NewZeroed(int32_t(batch->width) / u * T - settings.overlap,
                                                  int32_t(batch->height) / u * T - settings.overlap, batch->format)
                                      : nullptr;
    if (output)
        RunNetwork(worker, settings, batch, output);
    else
        failures += 1;

    const bool locked = TakeLock(worker);
    if (locked)
    {
        // Recovers k from the output width: with T 200, overlap 40 and a width of 1760 it is 1800
        // / 600, or 3. Result n then starts at T * (3 * n + 1), that is at 200, 800 and 1400, the
        // middle tile of each three.
        const int32_t kp = output ? (settings.overlap + int32_t(output->width)) / (3 * T) : 0;
        for (size_t i = 0; i < taken.size(); i++)
        {
            const int32_t m = kp > 0 ? int32_t(i) / kp : 0, n = kp > 0 ? int32_t(i) % kp : 0;
            const Job* job = taken[i].second;
            if (output) StoreTile(*job, job->column, job->row, output, T * (3 * n + 1), T * (3 * m + 1));
            inProgress.erase(taken[i].first);
            done += 1;
        }
    }
    else
    {
        // Giving up: the jobs are this worker's to free. The destructor waits for this thread
        // before it touches the maps again, so the map is safe to change here.
        for (auto& t : taken)
            inProgress.erase(t.first);
    }
    for (auto& t : taken)
    {
        delete t.second->crop;
        delete t.second;
    }
    delete batch;
    delete output;
    if (locked) lock.Unlock();
    return locked;
}

// ---------------------------------------------------------------------------------------------
// The process-wide generator

ZelThreadLock& ExternalTileGenerator::CreateLock()
{
    static ZelThreadLock createLock("TileGenCreateLock");
    return createLock;
}

// A generator is detached under the lock and deleted after it: its destructor joins the
// worker, and the toolkit's thread join takes locks of its own that must not nest inside
// "TileGenCreateLock". Nobody can reach a detached generator that nobody holds.
ExternalTileGenerator* ExternalTileGenerator::Acquire(int32_t count)
{
    ExternalTileGenerator* unused = nullptr;
    ExternalTileGenerator* held = nullptr;
    {
        ZelLockGuard guard(CreateLock(), __LINE__, __FILE__);
        // A different worker count needs a new generator with an empty cache. If the old one still
        // has holders, it lives on until the last of them releases it.
        if (!registry.current || registry.workerCount != count)
        {
            ExternalTileGenerator* old = registry.current;
            registry.current = nullptr;
            if (old && old->holders == 0) unused = old;
            registry.current = new ExternalTileGenerator(kBudgetBytes, count);
            registry.workerCount = count;
        }
        registry.current->holders += 1;
        held = registry.current;
    }
    delete unused;
    return held;
}

// The current generator stays alive with no holders, so its cache serves the next Prepare; a
// detached one goes with its last holder.
void ExternalTileGenerator::Release(ExternalTileGenerator* generator)
{
    if (!generator) return;
    bool last = false;
    {
        ZelLockGuard guard(CreateLock(), __LINE__, __FILE__);
        generator->holders -= 1;
        last = generator->holders <= 0 && generator != registry.current;
    }
    if (last) delete generator;
}

// Filters that hold the generator keep using it, and its memory goes with the last Release. The
// next Acquire starts with an empty cache.
void ExternalTileGenerator::ReleaseExternalScalerCache()
{
    ExternalTileGenerator* unused = nullptr;
    {
        ZelLockGuard guard(CreateLock(), __LINE__, __FILE__);
        ExternalTileGenerator* old = registry.current;
        registry.current = nullptr;
        if (old && old->holders <= 0) unused = old;
    }
    delete unused;
}

// False while no current generator has started its workers, even after failures; the count is not
// tied to one generator and shows again once the next one has started.
bool ExternalTileGenerator::HasFailed()
{
    ZelLockGuard guard(CreateLock(), __LINE__, __FILE__);
    return registry.current && registry.current->GetStartedWorkerCount() > 0 && failures.load() != 0;
}

// No holder is added, so the pointer may be used only while something else keeps that generator
// alive.
ExternalTileGenerator* ExternalTileGenerator::Current()
{
    ZelLockGuard guard(CreateLock(), __LINE__, __FILE__);
    return registry.current;
}
