/*
 * Enlarges an image with an ncnn network on the GPU through a chain of threads. RealEsrganMain
 * takes a process-wide lock, records the callback and hands the arguments to RealEsrganRun, which
 * parses them, sets up the GPU, loads the model and starts the threads. LoadThread turns the whole
 * area into one task, a ProcessThread fills its output, and a SaveThread writes the rows and frees
 * the buffers. End markers must follow the real work through each queue, so a stage is joined
 * before the next one is told to stop. Failures gather in call->failed and become -1.
 */
#include "libs/gfxlib/renv/realesrgan.h"

#include "libs/gfxlib/renv/esrganprocessor.h"

#include "libs/gfxlib/imageaccessor.h"
#include "libs/gfxlib/renv/ncnn/gpu.h"
#include "libs/gfxlib/renv/ncnn/mat.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/datafilesys.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"
#include "zel/zelimage.h"
#include "zel/zelsystem.h"
#include "zel/zelthread.h"

#include <getopt.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Task id that tells a worker or saver to leave its loop. It must differ from the ids of real
// tasks; LoadThread uses 0.
constexpr int kEndOfWork = -233;
constexpr size_t kQueueCapacity = 8;

struct Task
{
    int id = 0;
    // 1 when input.data came from malloc. The Mat then merely wraps the memory and will not
    // release it, so SaveThread has to free it.
    int freeInput = 0;
    ncnn::Mat input;
    ncnn::Mat output;
};

// The stages hand tasks over through these; Put blocks while the queue is full, Get while it
// is empty.
class TaskQueue
{
public:
    TaskQueue()
    {
        pthread_mutex_init(&mutex_, nullptr);
        pthread_cond_init(&cond_, nullptr);
    }
    ~TaskQueue()
    {
        pthread_cond_destroy(&cond_);
        pthread_mutex_destroy(&mutex_);
    }
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    void Put(const Task& task)
    {
        pthread_mutex_lock(&mutex_);
        // Checked again after every wake-up: waits can end spuriously, and another thread may have
        // taken the free slot first.
        while (tasks_.size() >= kQueueCapacity)
            pthread_cond_wait(&cond_, &mutex_);
        tasks_.push_back(task);
        pthread_mutex_unlock(&mutex_);
        // Readers and writers wait on the same condition, so all are woken; a single signal could
        // reach a thread that still cannot proceed and leave the right one asleep.
        pthread_cond_broadcast(&cond_);
    }
    void Get(Task& task)
    {
        pthread_mutex_lock(&mutex_);
        while (tasks_.empty())
            pthread_cond_wait(&cond_, &mutex_);
        // Copying a Mat shares its pixels and does not duplicate them, so this stays cheap under
        // the lock.
        task = tasks_.front();
        tasks_.pop_front();
        pthread_mutex_unlock(&mutex_);
        pthread_cond_broadcast(&cond_);
    }

private:
    pthread_mutex_t mutex_;
    pthread_cond_t cond_;
    std::deque<Task> tasks_;
};

TaskQueue processQueue;
TaskQueue saveQueue;

// Set by RealEsrganMain under mainLock before any thread of the run starts, and read through
// ReportRealEsrganProgress.
RealEsrganProgressCallback progressCallback = nullptr;
void* progressTargetOfRun = nullptr;

ZelThreadLock mainLock("RealEsrganMainLock");
ZelThreadLock tileSizeLock("GpuTileSizeLock");
// Guarded by tileSizeLock. -1 means not worked out yet; 0 is a real answer (no usable GPU) and is
// kept like the others.
int cachedTileSize = -1;

// The accessors know readers and writers only as keys; the caller's target is that key.
GfxFilter* AccessorKey(void* target)
{
    return reinterpret_cast<GfxFilter*>(target);
}

// "12,0,5": the integer at the start, then the one after every ','.
std::vector<int> ParseCommaList(const char* text)
{
    // Null gives an empty list, which callers take as "not given". Text without digits counts as
    // 0, so "3," gives 3 and 0.
    std::vector<int> out;
    if (!text) return out;
    out.push_back(std::atoi(text));
    for (const char* c = std::strchr(text, ','); c; c = std::strchr(c + 1, ','))
        out.push_back(std::atoi(c + 1));
    return out;
}

int TileSizeForBudget(uint32_t budgetMb)
{
    // The limits are exclusive: a budget of 1900 gives 100, and 1901 gives 200.
    if (budgetMb > 1900) return 200;
    if (budgetMb > 550) return 100;
    if (budgetMb > 190) return 64;
    return 32;
}

bool EndsWith(const std::string& text, const char* end)
{
    const size_t n = std::strlen(end);
    // The length test comes first because text.size() - n would wrap around for a text shorter
    // than end.
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Appends the whole entry to out; false when it is missing or empty.
bool ReadEntry(DataFileSys* archive, const std::string& name, std::vector<unsigned char>& out)
{
    // The bytes are copied out before the entry is closed, so out does not depend on the mapping.
    // Because they are appended, the caller passes an empty vector to get the entry alone.
    ZelFile* entry = archive->OpenRead(wxString::FromUTF8(name.c_str()));
    if (!entry) return false;
    const int64_t length = entry->Length();
    const uint8_t* bytes = length > 0 ? entry->Map(0) : nullptr;
    const bool ok = bytes != nullptr;
    if (ok) out.insert(out.end(), bytes, bytes + length);
    entry->Close();
    return ok;
}

// The model's text and weights from the "models.dat" in folder; names are the entries'.
bool ReadModel(const std::string& folder, const std::string& paramName, const std::string& binName,
               std::vector<unsigned char>& param, std::vector<unsigned char>& bin)
{
    std::unique_ptr<wxZelFileSys> disk(wxZelFileSys::Create());
    ZelFile* file = disk->OpenRead(wxString::FromUTF8((folder + "/models.dat").c_str()));
    if (!file) return false;
    bool ok = false;
    const int64_t length = file->Length();
    const uint8_t* blob = length > 0 ? file->Map(0) : nullptr;
    if (blob)
    {
        DataFileSys* archive = DataFileSys::Create(blob, static_cast<uint64_t>(length), false);
        if (archive)
        {
            // The weights are not tried when the text is missing, so on false param may be filled
            // while bin is empty. The archive is deleted before the file whose mapped bytes it was
            // created on is closed.
            ok = ReadEntry(archive, paramName, param) && ReadEntry(archive, binName, bin);
            delete archive;
        }
    }
    file->Close();
    return ok;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Rounds up for a >= 0 and b > 0: 128 over 80 gives 207 / 80 = 2.
int CeilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// Produces the run's single task. On each failure it sets call->failed and queues nothing; the
// workers still end, because RealEsrganRun sends their end markers either way.
void* LoadThread(void* arg)
{
    RealEsrganCall* call = static_cast<RealEsrganCall*>(arg);
    ImageAccessor* src = call->source;
    if (!src)
    {
        call->failed = true;
        return nullptr;
    }
    // The network's input is either four bytes with alpha or three without. SaveThread recovers
    // the choice from the output's elemsize, so both ends must agree on these two formats.
    const PixelFormat working(src->GetPixelFormat().HasAlpha() ? kPixelArgb32 : kPixelBgr24);
    const int c = working.GetBytesPerPixel();
    const int w = call->area.width, h = call->area.height;
    if (w <= 0 || h <= 0)
    {
        call->failed = true;
        return nullptr;
    }
    const size_t rowBytes = static_cast<size_t>(w) * c;
    // A source too large for memory fails the run; it must not pass for an empty success.
    auto* buffer = static_cast<unsigned char*>(std::malloc(rowBytes * static_cast<size_t>(h)));
    if (!buffer)
    {
        call->failed = true;
        return nullptr;
    }
    // The format has to be set before the rows are read, since rowBytes and the buffer are sized
    // for it.
    src->SetPixelFormat(working);
    src->AddReader(&call->area, AccessorKey(call->progressTarget));
    for (int y = 0; y < h; y++)
        src->ReadRow(call->area.x, call->area.y + y, w, buffer + rowBytes * y,
                     AccessorKey(call->progressTarget));
    src->RemoveReader(AccessorKey(call->progressTarget));

    const int s = call->scale, t = call->tileSize, O = call->overlap;
    int outW = s * w, outH = s * h;
    if (O > 0)
    {
        outW = s * (w + O * (CeilDiv(w, t - O) - 1));
        outH = s * (h + O * (CeilDiv(h, t - O) - 1));
    }
    Task task;
    task.id = 0;
    task.freeInput = 1;
    // Wraps the buffer without taking it over; from the Put below on, SaveThread is the one to
    // free it.
    task.input = ncnn::Mat(w, h, buffer, static_cast<size_t>(c), c);
    task.output.create(outW, outH, static_cast<size_t>(c), c);
    if (task.output.empty())
    {
        std::free(buffer);
        call->failed = true;
        return nullptr;
    }
    // Rows a stopped run never reaches stay zero.
    std::memset(task.output.data, 0, static_cast<size_t>(outW) * outH * c);
    processQueue.Put(task);
    return nullptr;
}

// What one worker needs. Workers on the same GPU share one processor, so they get it as const;
// both pointers are borrowed from RealEsrganRun, which joins the workers before it lets go of
// them.
struct ProcessArgs
{
    RealEsrganCall* call;
    const EsrganProcessor* processor;
};

void* ProcessThread(void* arg)
{
    const ProcessArgs* a = static_cast<const ProcessArgs*>(arg);
    for (;;)
    {
        Task task;
        processQueue.Get(task);
        if (task.id == kEndOfWork) break;
        // A failed task is still passed on, because SaveThread is where its input buffer is freed.
        // The flag makes the run return -1, and RealEsrganMain then blanks whatever was written.
        if (a->processor->Process(task.input, task.output) != 0) a->call->failed = true;
        saveQueue.Put(task);
    }
    return nullptr;
}

void* SaveThread(void* arg)
{
    RealEsrganCall* call = static_cast<RealEsrganCall*>(arg);
    for (;;)
    {
        Task task;
        saveQueue.Get(task);
        if (task.id == kEndOfWork) break;
        if (task.freeInput == 1)
        {
            // The free must come before release, which clears the data pointer.
            std::free(task.input.data);
            task.input.release();
        }
        ImageAccessor* dst = call->destination;
        if (dst && !task.output.empty())
        {
            const int c = static_cast<int>(task.output.elemsize);
            dst->SetPixelFormat(PixelFormat(c == 4 ? kPixelArgb32 : kPixelBgr24));
            // Rows go at the output's own pitch, and no further than the output reaches, even
            // where the destination was made a different size.
            const int width = std::min(dst->GetWidth(), task.output.w);
            const int rows = std::min(dst->GetHeight(), task.output.h);
            const auto* out = static_cast<const uint8_t*>(task.output.data);
            const size_t pitch = static_cast<size_t>(task.output.w) * c;
            for (int y = 0; y < rows; y++)
                dst->WriteRow(0, y, width, out + pitch * y, AccessorKey(call->progressTarget));
        }
        task.output.release();
    }
    return nullptr;
}

// Records a thread only once it runs, so the vector's size is both the number to join and the
// number of end markers to send.
bool StartThread(std::vector<pthread_t>& threads, void* (*body)(void*), void* arg)
{
    pthread_t t;
    if (pthread_create(&t, nullptr, body, arg) != 0) return false;
    threads.push_back(t);
    return true;
}

void JoinAll(std::vector<pthread_t>& threads)
{
    for (pthread_t t : threads)
        pthread_join(t, nullptr);
    threads.clear();
}

} // namespace

// Without a callback the answer is false, so the run carries on to its end.
bool ReportRealEsrganProgress(float fraction)
{
    RealEsrganProgressCallback cb = progressCallback;
    return cb ? cb(progressTargetOfRun, fraction) : false;
}

int GetGpuTileSize()
{
    ZEL_LOCK_SCOPE(tileSizeLock);
    // The GPU is brought up just to read the budget and taken down again; the cached value spares
    // later calls that work.
    if (cachedTileSize >= 0) return cachedTileSize;
    if (ncnn::create_gpu_instance() != 0)
    {
        cachedTileSize = 0;
        return 0;
    }
    const ncnn::VulkanDevice* dev = ncnn::get_gpu_device(ncnn::get_default_gpu_index());
    cachedTileSize = dev ? TileSizeForBudget(dev->get_heap_budget()) : 0;
    ncnn::destroy_gpu_instance();
    return cachedTileSize;
}

// Checks everything that needs no GPU first, then creates the instance, fills in the defaults per
// GPU, loads the model and runs the threads. getopt keeps its state in globals, so calls must not
// overlap; RealEsrganMain's lock sees to that.
int RealEsrganRun(int argc, char** argv, RealEsrganCall* call)
{
    if (!call || argc < 0) return -1;
    // getopt takes element 0 as the program name once optind is reset to 0 (glibc then
    // reinitialises): put one in front of the options.
    std::vector<char*> args;
    static char programName[] = "realesrgan";
    args.push_back(programName);
    for (int i = 0; i < argc; i++)
        args.push_back(argv[i]);
    args.push_back(nullptr);

    std::string inputPath, outputPath, modelFolder, modelName;
    std::vector<int> tileSizes, gpuIds, processJobs;
    int scale = 4, overlap = 0, loadJobs = 1, saveJobs = 2;
    bool tta = false;

    optind = 0;
    opterr = 0;
    int opt;
    // The count leaves out the closing null. The leading '+' stops parsing at the first argument
    // that is not an option.
    while ((opt = getopt(static_cast<int>(args.size()) - 1, args.data(), "+i:o:s:t:m:n:g:j:f:O:vxh")) != -1)
    {
        switch (opt)
        {
        case 'i':
            inputPath = optarg;
            break;
        case 'o':
            outputPath = optarg;
            break;
        case 's':
            scale = std::atoi(optarg);
            break;
        case 't':
            tileSizes = ParseCommaList(optarg);
            break;
        case 'm':
            modelFolder = optarg;
            break;
        case 'n':
            modelName = optarg;
            break;
        case 'g':
            gpuIds = ParseCommaList(optarg);
            break;
        case 'j':
        {
            // The form is load:process:save, with one process count per GPU. "1:2,3:4" gives 1
            // loader, 4 savers and the list 2, 3: the scan skips the middle part, and atoi stops
            // at the second colon.
            std::sscanf(optarg, "%d:%*[^:]:%d", &loadJobs, &saveJobs);
            const char* colon = std::strchr(optarg, ':');
            processJobs = ParseCommaList(colon ? colon + 1 : nullptr);
            break;
        }
        case 'O':
            overlap = std::atoi(optarg);
            break;
        case 'x':
            tta = true;
            break;
        default:
            return -1; // -f, -v, -h and anything unknown
        }
    }

    if (!call->source && inputPath.empty()) return -1;
    if (!call->destination && outputPath.empty()) return -1;
    // Lists for -t and -j must have one entry per GPU. Without -g there is one slot, so "-t
    // 200,100" alone is refused.
    const size_t gpuSlots = gpuIds.empty() ? 1 : gpuIds.size();
    if (!tileSizes.empty() && tileSizes.size() != gpuSlots) return -1;
    // 0 stands for "choose by heap budget"; any other size must be at least 32.
    for (int t : tileSizes)
        if (t != 0 && t < 32) return -1;
    if (loadJobs < 1 || saveJobs < 1) return -1;
    if (!processJobs.empty())
    {
        if (processJobs.size() != gpuSlots) return -1;
        for (int j : processJobs)
            if (j < 1) return -1;
    }
    if (!Contains(modelFolder, "data") && !Contains(modelFolder, "models") &&
        !Contains(modelFolder, "models2"))
        return -1;

    char path[4096];
    std::snprintf(path, sizeof path, "%s/%s.param", modelFolder.c_str(), modelName.c_str());
    const std::string paramPath = path;
    std::snprintf(path, sizeof path, "%s/%s.bin", modelFolder.c_str(), modelName.c_str());
    const std::string binPath = path;

    if (ncnn::create_gpu_instance() != 0) return -1;
    // Takes the GPU instance down on every return from here on. It is declared before processors,
    // and locals are destroyed in reverse order, so the networks go before the instance they run
    // on.
    struct InstanceHolder
    {
        ~InstanceHolder() { ncnn::destroy_gpu_instance(); }
    } instance;

    if (gpuIds.empty())
    {
        const int d = ncnn::get_default_gpu_index();
        if (d < 0) return -1;
        gpuIds.push_back(d);
    }
    const size_t gpus = gpuIds.size();
    if (processJobs.empty()) processJobs.assign(gpus, 2);
    if (tileSizes.empty()) tileSizes.assign(gpus, 0);
    const int cpus = std::max(1, ncnn::get_cpu_count());
    loadJobs = std::min(loadJobs, cpus);
    saveJobs = std::min(saveJobs, cpus);
    int processThreads = 0;
    for (size_t i = 0; i < gpus; i++)
    {
        // The index is checked before it is used to look up the GPU's details. More workers than
        // compute queues are not started: the default of 2 becomes 1 on a GPU with one queue.
        if (gpuIds[i] < 0 || gpuIds[i] >= ncnn::get_gpu_count()) return -1;
        const int queues = static_cast<int>(ncnn::get_gpu_info(gpuIds[i]).compute_queue_count());
        processJobs[i] = std::min(processJobs[i], queues);
        processThreads += processJobs[i];
    }

    for (size_t i = 0; i < gpus; i++)
    {
        if (tileSizes[i] != 0 || !Contains(modelFolder, "models")) continue;
        const ncnn::VulkanDevice* dev = ncnn::get_gpu_device(gpuIds[i]);
        if (!dev) return -1;
        tileSizes[i] = TileSizeForBudget(dev->get_heap_budget());
    }
    // A tile size still 0 cannot be tiled, and tiles start every tile - overlap pixels.
    for (size_t i = 0; i < gpus; i++)
        if (tileSizes[i] <= overlap) return -1;

    std::vector<unsigned char> param, bin;
    // The model's path is split again to find its archive: "/r/data/ultrasharp.param" means entry
    // "ultrasharp.param" in "/r/data/models.dat". The folder must end in "data", whichever name
    // passed the earlier check.
    const std::string folder = FolderOf(paramPath);
    if (!EndsWith(folder, "data") || !ReadModel(folder, BaseName(paramPath), BaseName(binPath), param, bin))
        return -1;

    std::vector<std::unique_ptr<EsrganProcessor>> processors;
    for (size_t i = 0; i < gpus; i++)
    {
        auto p = std::make_unique<EsrganProcessor>(gpuIds[i], tta);
        if (p->Load(reinterpret_cast<const char*>(param.data()), param.size(), bin.data(), bin.size()) != 0)
            return -1;
        p->scale = scale;
        p->tilesize = tileSizes[i];
        p->prepadding = 10;
        p->overlap = overlap;
        processors.push_back(std::move(p));
    }

    // LoadThread reads these to size the output, so they must be in place before it starts.
    call->scale = scale;
    call->loadJobs = loadJobs;
    call->tileSize = tileSizes[0];
    call->overlap = overlap;
    call->failed = false;

    std::vector<pthread_t> loaders, workers, savers;
    std::vector<ProcessArgs> workerArgs;
    // The threads keep pointers to the elements, so the vector must not reallocate. processThreads
    // is the sum of processJobs, the most that can be added.
    workerArgs.reserve(static_cast<size_t>(processThreads));
    bool started = StartThread(loaders, LoadThread, call);
    for (size_t i = 0; i < gpus && started; i++)
        for (int j = 0; j < processJobs[i] && started; j++)
        {
            workerArgs.push_back({call, processors[i].get()});
            started = StartThread(workers, ProcessThread, &workerArgs.back());
        }
    for (int j = 0; j < saveJobs && started; j++)
        started = StartThread(savers, SaveThread, call);

    // The loader has finished once this returns, so its task stands in the queue ahead of the end
    // markers. Each worker takes one marker and leaves, hence one per started thread.
    JoinAll(loaders);
    Task end;
    end.id = kEndOfWork;
    const size_t workerCount = workers.size();
    for (size_t i = 0; i < workerCount; i++)
        processQueue.Put(end);
    // The savers' markers may follow only now: a worker still running could put its task behind
    // them, and no saver would be left to take it.
    JoinAll(workers);
    const size_t saverCount = savers.size();
    for (size_t i = 0; i < saverCount; i++)
        saveQueue.Put(end);
    JoinAll(savers);
    processors.clear();
    return started && !call->failed ? 0 : -1;
}

bool RealEsrganMain(const Strings& arguments, const IntRect& area, ImageAccessor* source,
                    ImageAccessor* destination, void* progressTarget, RealEsrganProgressCallback progress)
{
    // The threads of a run share the inference library's objects, whose locks work only once
    // threading is on.
    ZelThreadLock::EnableThreading();
    ZEL_LOCK_SCOPE(mainLock);
    progressCallback = progress;
    progressTargetOfRun = progressTarget;

    // getopt takes writable strings, so the arguments are copied with their terminating zero. The
    // pointers are collected after the last copy, once storage no longer grows.
    std::vector<std::vector<char>> storage;
    std::vector<char*> argv;
    for (uint64_t i = 0; i < arguments.Count(); i++)
    {
        const char* text = arguments[i].c_str();
        storage.emplace_back(text, text + std::strlen(text) + 1);
    }
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    RealEsrganCall call;
    call.area = area;
    call.source = source;
    call.destination = destination;
    call.progressTarget = progressTarget;
    const int r = RealEsrganRun(static_cast<int>(storage.size()), argv.data(), &call);
    if (r >= 0) return true;

    // Covers refused arguments as well as failures midway, so a partly written result does not
    // remain. The format is asked for afresh because SaveThread may have changed it; one zero row
    // serves every line.
    if (destination)
    {
        const int w = destination->GetWidth(), h = destination->GetHeight();
        const int bpp = destination->GetPixelFormat().GetBytesPerPixel();
        if (w > 0 && h > 0 && bpp > 0)
        {
            std::vector<uint8_t> zeros(static_cast<size_t>(w) * bpp, 0);
            for (int y = 0; y < h; y++)
                destination->WriteRow(0, y, w, zeros.data(), AccessorKey(progressTarget));
        }
    }
    DebugLog("AI Enlargement failed.");
    return false;
}

bool RunRealEsrganOnImages(const Strings& arguments, ZelImage* source, ZelImage* destination,
                           void* progressTarget, RealEsrganProgressCallback progress)
{
    if (!source || !destination) return false;
    // Both accessors live on the stack, which is enough because the run joins its threads before
    // it returns.
    ZelImageAccessor in(source, kAccessRead);
    ZelImageAccessor out(destination, kAccessWrite);
    IntRect area(0, 0, static_cast<int32_t>(source->width), static_cast<int32_t>(source->height));
    return RealEsrganMain(arguments, area, &in, &out, progressTarget, progress);
}
