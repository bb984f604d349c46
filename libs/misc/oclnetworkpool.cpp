/*
 * Measures OpenCL devices against the processor, remembers the verdicts in the shared settings,
 * and keeps a network and a context for each enabled device that proved worth using. Benchmark
 * records are loaded into configs; complete ones with verdict 2 also enter supported, and
 * RebuildNetworks turns the enabled ones into networks. While a record is incomplete no networks
 * are built; OCLBenchmarkTask then has a worker thread call RunOptimization, which measures,
 * saves, reloads and rebuilds. Contexts, networks and timings come through replaceable hooks. The
 * lists networks, networkDevices and networkContexts share one index and must change together.
 */
#include "libs/misc/oclnetworkpool.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <wx/app.h>
#include <wx/evtloop.h>

#include "libs/gfxlib/neuralstages.h"
#include "libs/misc/neuralnetwork.h"
#include "libs/misc/neuralnetwork_opencl.h"
#include "libs/settings/settingsstore.h"
#include "libs/wxfuncs/openclloader.h"
#include "zel/stopwatch.h"

namespace
{
OpenCLContext* RealCreateContext(OpenCLManager* manager, OpenCLDeviceInfo* device)
{
    return manager ? manager->CreateContext(device) : nullptr;
}

NeuralNetworkBase* RealCreateNetwork(int32_t capacity, int32_t minimum, int32_t chunk, OpenCLContext* context,
                                     OpenCLDeviceInfo* device, const int32_t* weightsBlob)
{
    auto* net = new NeuralNetworkOCL(capacity, minimum, chunk, context, device);
    // Loading the weights builds the device resources; a failure leaves the network not ready.
    if (weightsBlob) DeserializeNetwork(weightsBlob, net);
    // Not null even when the device resources failed: such a network reports a batch capacity of
    // 1, which is what BenchmarkDevice tests for. The caller owns the result.
    return net;
}

OCLPoolHooks hooks{&RealCreateContext, &RealCreateNetwork, &TimeNetwork};

OCLNetworkPool* globalPool = nullptr;

// Registered beside the pool pointer. Null counts as no networks, because DestroyOCLNetworkPool
// registers a null pool with this same function.
int32_t CountNetworks(const OCLNetworkPool* pool)
{
    return pool ? static_cast<int32_t>(pool->networks.Count()) : 0;
}

// 64-bit builds keep their records apart from 32-bit ones on the same machine.
constexpr const char* kBuildGroup = sizeof(void*) == 8 ? "64/" : "64on32/";
} // namespace

// A null member selects the real function, so an empty set of hooks restores normal behaviour. The
// hooks are read at each use without a lock, so change them before a pool is created or a
// measurement started.
void SetOCLPoolHooks(const OCLPoolHooks& h)
{
    hooks.createContext = h.createContext ? h.createContext : &RealCreateContext;
    hooks.createNetwork = h.createNetwork ? h.createNetwork : &RealCreateNetwork;
    hooks.timeNetwork = h.timeNetwork ? h.timeNetwork : &TimeNetwork;
}

OCLPoolHooks GetOCLPoolHooks()
{
    return hooks;
}

// ---- OCLBenchmarkConfig

OCLBenchmarkConfig::OCLBenchmarkConfig(const wxString& deviceIdText) : name(NameFor(deviceIdText)) {}

// Turns a device id into one path component of a settings key: "GPU 0: v1.2" becomes
// "GPU_0__v1_2". Replacing the slash matters most, as it would add a level to the key. Ids that
// differ only in replaced characters share a record.
wxString OCLBenchmarkConfig::NameFor(const wxString& idText)
{
    wxString out;
    for (wxUniChar c : idText)
    {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out += alnum ? c : wxUniChar('_');
    }
    return out;
}

// The ratio is stored as a whole number of 1/65536 steps, rounded down: 1.5 becomes 98304, and
// Load divides it back to 1.5. Values outside the int32_t range are clamped, since converting them
// would be undefined.
int32_t OCLBenchmarkConfig::StoredRatio(double ratio)
{
    const float scaled = static_cast<float>(ratio) * 65536.0f;
    const float f = std::floor(scaled);
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // also ends here.
    if (!(f > -2147483648.0f)) return INT32_MIN;
    if (f >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(f);
}

// For a 64-bit build and the name GPU_0, the field Supported gives
// "OpenCL/Benchmarks64/GPU_0/8/Supported". Changing any part of the path orphans the stored
// results and makes devices count as unmeasured again.
wxString OCLBenchmarkConfig::Key(const char* field) const
{
    return wxString("OpenCL/Benchmarks") + kBuildGroup + name + "/" + "8/" + field;
}

void OCLBenchmarkConfig::Load()
{
    // Defaults first, because a key that is absent from the store leaves its field untouched
    // below.
    Clear();
    int32_t v = 0;
    if (SharedConfigReadInt(Key("Supported"), &v)) supported = v;
    if (SharedConfigReadInt(Key("OptimalParallelism"), &v)) optimalParallelism = v;
    if (SharedConfigReadInt(Key("MinimalParallelism"), &v)) minimalParallelism = v;
    if (SharedConfigReadInt(Key("SpeedRatio"), &v)) speedRatio = v / 65536.0;
    SharedConfigReadString(Key("Status"), &status, "Uninitialized");
    if (SharedConfigReadInt(Key("RefusedByUser"), &v)) refusedByUser = v != 0;
    if (SharedConfigReadInt(Key("DriverError"), &v)) driverError = v != 0;
    dirty = false;
}

void OCLBenchmarkConfig::Save()
{
    if (!dirty) return;
    SharedConfigWriteInt(Key("Supported"), supported);
    SharedConfigWriteInt(Key("OptimalParallelism"), optimalParallelism);
    SharedConfigWriteInt(Key("MinimalParallelism"), minimalParallelism);
    SharedConfigWriteInt(Key("SpeedRatio"), StoredRatio(speedRatio));
    SharedConfigWriteString(Key("Status"), status);
    SharedConfigWriteInt(Key("RefusedByUser"), refusedByUser ? 1 : 0);
    SharedConfigWriteInt(Key("DriverError"), driverError ? 1 : 0);
    dirty = false;
}

void OCLBenchmarkConfig::Clear()
{
    // The verdicts: -1 not measured, 0 no usable result, 1 measured but less than 1.5 times as
    // fast as the processor, 2 worth using.
    supported = -1;
    optimalParallelism = 0;
    minimalParallelism = 0;
    speedRatio = 0;
    status = "Uninitialized";
    refusedByUser = false;
    driverError = false;
}

// Complete means there is nothing left to measure, not that the device is usable. A driver error,
// a refusal and the verdicts 0 and 1 all settle the matter; verdict 2 also needs its three
// figures, so a partly stored record is measured again.
bool OCLBenchmarkConfig::IsComplete() const
{
    if (driverError || refusedByUser) return true;
    if (supported == 0 || supported == 1) return true;
    if (supported == -1) return false;
    return optimalParallelism != 0 && minimalParallelism != 0 && speedRatio >= 0.00001;
}

// Like the other setters, this marks the record dirty even if the value is unchanged; the store
// sees nothing until Save.
void OCLBenchmarkConfig::SetSupported(int32_t v)
{
    supported = v;
    dirty = true;
}
void OCLBenchmarkConfig::SetOptimalParallelism(int32_t v)
{
    optimalParallelism = v;
    dirty = true;
}
void OCLBenchmarkConfig::SetMinimalParallelism(int32_t v)
{
    minimalParallelism = v;
    dirty = true;
}
void OCLBenchmarkConfig::SetSpeedRatio(double v)
{
    speedRatio = v;
    dirty = true;
}
void OCLBenchmarkConfig::SetStatus(const wxString& v)
{
    status = v;
    dirty = true;
}
void OCLBenchmarkConfig::SetRefusedByUser(bool v)
{
    refusedByUser = v;
    dirty = true;
}
void OCLBenchmarkConfig::SetDriverError(bool v)
{
    driverError = v;
    dirty = true;
}

// ---- OCLNetworkPool

OCLNetworkPool::OCLNetworkPool(OpenCLManager* m, const int32_t* blob) : weightsBlob(blob), manager(m)
{
    // The blob pointer is kept and handed to every network built later, so the weights must
    // outlive the pool.
    RefreshSupportedDevices();
    if (!NeedsBenchmark()) RebuildNetworks();
}

OCLNetworkPool::~OCLNetworkPool()
{
    DeleteNetworks();
    // The lists free only their own storage: the records and entries are deleted here.
    supported.DeleteAll();
    configs.DeleteAll();
}

void OCLNetworkPool::DeleteNetworks()
{
    // Each network before the context it runs on.
    for (uint64_t i = 0; i < networks.Count(); i++)
        delete networks[i];
    networks.Clear();
    for (OpenCLContext* c : networkContexts)
        delete c;
    networkContexts.clear();
    networkDevices.clear();
}

void OCLNetworkPool::RefreshSupportedDevices()
{
    // Entries in supported point at records in configs, so both lists are emptied together.
    // Pointers taken from either before this call are dead after it.
    supported.DeleteAll();
    configs.DeleteAll();
    if (!manager)
    {
        status = "No OpenCL detected.";
        return;
    }
    if (!manager->handle)
    {
        status = "OpenCL could not be found.";
        return;
    }
    for (uint64_t i = 0; i < manager->devices.Count(); i++)
    {
        OpenCLDeviceInfo* device = manager->devices[i];
        // One record for each device, in device order, whether usable or not: RunOptimization
        // pairs configs and devices by index.
        auto* config = new OCLBenchmarkConfig(device->idText);
        config->Load();
        configs.Add(config);
        if (config->IsComplete() && config->supported == 2)
        {
            auto* entry = new SupportedDeviceInfo;
            entry->config = config;
            entry->device = device;
            supported.Add(entry);
        }
    }
}

// False when there are no records, so a pool without a manager or with OpenCL switched off does
// not ask for a measurement.
bool OCLNetworkPool::NeedsBenchmark() const
{
    for (uint64_t i = 0; i < configs.Count(); i++)
        if (!configs[i]->IsComplete()) return true;
    return false;
}

void OCLNetworkPool::RebuildNetworks()
{
    std::vector<SupportedDeviceInfo*> enabled;
    for (uint64_t i = 0; i < supported.Count(); i++)
        if (manager && manager->IsDeviceEnabled(supported[i]->device)) enabled.push_back(supported[i]);
    // Existing networks are kept if the enabled devices are the same ones in the same order. If a
    // device failed to get a network last time, the counts differ and everything is rebuilt, which
    // gives it another try.
    if (enabled.size() == networks.Count())
    {
        bool same = true;
        for (size_t i = 0; i < enabled.size() && same; i++)
            same = enabled[i]->device->platformIndex == networkDevices[i].first &&
                   enabled[i]->device->deviceIndex == networkDevices[i].second;
        if (supported.Count() == 0 || same) return;
    }
    // The old networks go even if the next checks return, so an outdated set is not left in use.
    DeleteNetworks();
    if (NeedsBenchmark()) return;
    if (!manager || !manager->handle || supported.Count() == 0) return;
    for (SupportedDeviceInfo* s : enabled)
    {
        OpenCLContext* context = hooks.createContext(manager, s->device);
        NeuralNetworkBase* net = hooks.createNetwork(s->config->optimalParallelism, s->config->minimalParallelism,
                                                     256, context, s->device, weightsBlob);
        // The context has no network to serve and is not yet in networkContexts, so it must be
        // freed here. Skipping the device entirely keeps the three lists in step.
        if (!net)
        {
            delete context;
            continue;
        }
        networks.Add(net);
        // The index pair is stored rather than the entry's pointer, because
        // RefreshSupportedDevices deletes the entries while the networks live on.
        networkDevices.emplace_back(s->device->platformIndex, s->device->deviceIndex);
        networkContexts.push_back(context);
    }
}

// Switching off frees the networks and forgets the records in memory, but leaves the stored
// results, so switching on again reloads them without a new measurement.
void OCLNetworkPool::SetOpenCLEnabled(bool on)
{
    if (manager) manager->SetUse(on);
    if (!on)
    {
        DeleteNetworks();
        supported.DeleteAll();
        configs.DeleteAll();
        return;
    }
    RefreshSupportedDevices();
    RebuildNetworks();
}

void OCLNetworkPool::ResetBenchmarks()
{
    for (uint64_t i = 0; i < configs.Count(); i++)
    {
        configs[i]->Clear();
        configs[i]->Save();
    }
}

int32_t OCLNetworkPool::RefuseAll()
{
    for (uint64_t i = 0; i < configs.Count(); i++)
        configs[i]->SetRefusedByUser(true);
    return static_cast<int32_t>(configs.Count());
}

void OCLNetworkPool::RunOptimization(BenchmarkLog* log)
{
    const uint64_t n = manager ? manager->devices.Count() : 0;
    for (uint64_t i = 0; i < n && i < configs.Count(); i++)
    {
        OCLBenchmarkConfig* config = configs[i];
        // Still marked from an earlier run that did not come back from the driver.
        if (config->driverError) continue;
        std::unique_ptr<OpenCLContext> context(hooks.createContext(manager, manager->devices[i]));
        // Marked before the driver is exercised: a crash inside it leaves the device marked,
        // and it is never measured again.
        config->SetDriverError(true);
        config->Save();
        // These initial values are also the result of a cancelled measurement: BenchmarkDevice
        // then returns without writing its outputs, and optimal stays 0.
        int32_t minimal = 0, optimal = 0;
        double ratio = 0.5;
        // Each device gets an equal share of the progress bar: with two devices, the second starts
        // at 0.5 and spans 0.5.
        BenchmarkDevice(log, &minimal, &optimal, &ratio, context.get(), weightsBlob,
                        static_cast<double>(i) / static_cast<double>(n), 1.0 / static_cast<double>(n));
        config->SetMinimalParallelism(minimal);
        config->SetOptimalParallelism(optimal);
        config->SetSpeedRatio(ratio);
        config->SetDriverError(false);
        // Starts from the best verdict and lets the tests below lower it. The test for optimal
        // comes last because it must override the status and verdict of the ratio test, which a
        // failed or cancelled run also meets.
        config->SetSupported(2);
        if (ratio < 1.5)
        {
            config->SetStatus("Using the device is not faster than the CPU.");
            config->SetSupported(1);
        }
        if (optimal == 0)
        {
            if (log && log->IsCancelled())
            {
                config->SetStatus("Benchmark Cancelled");
                config->SetSupported(-1);
            }
            else
            {
                config->SetStatus(context ? context->status : wxString());
                config->SetSupported(0);
            }
        }
        // Must precede the refresh below, which discards these records and reads them back from
        // the store. It also clears the stored driver mark.
        config->Save();
    }
    RefreshSupportedDevices();
    RebuildNetworks();
}

// ---- the measurement

void BenchmarkDevice(BenchmarkLog* log, int32_t* minimalOut, int32_t* optimalOut, double* ratioOut,
                     OpenCLContext* context, const int32_t* weightsBlob, double progressBase, double progressSpan)
{
    if (log) log->AddHeading("Timing CPU calculations...");
    std::unique_ptr<NeuralNetwork> cpu(DeserializeNetwork(weightsBlob, nullptr));
    const double c = cpu ? hooks.timeNetwork(1000, cpu.get()) : 0;
    if (log) log->AddText(wxString::Format("%g", c));
    // Times are microseconds per vector. This is a ceiling as well as a start value: a batch size
    // taking 1000 or more is not accepted as a result.
    double best = 1000.0;
    int32_t optimal = 16, minimal = 16, n = 16;
    // Sizes double from 16 to 32768. Suppose the processor takes 20 and the device 50, 25, 10 and
    // 6 for 16, 32, 64 and 128, then between 6 and 20: minimal goes to 32, then 64, optimal ends
    // at 128, and the ratio is 20 / 6, about 3.3.
    for (int step = 1; step <= 12; step++)
    {
        if (log)
        {
            log->SetProgress(progressBase + step * progressSpan / 12);
            log->AddText(wxString::Format("Trying %d parallel calculations...", n));
        }
        std::unique_ptr<NeuralNetworkBase> net(hooks.createNetwork(n, n, minimal, context, nullptr, weightsBlob));
        // A size the device can't hold ends the search, but the results of the smaller sizes still
        // stand.
        if (!net || net->GetBatchCapacity() < 2) break;
        const double t = hooks.timeNetwork(1000, net.get());
        if (log) log->AddText(wxString::Format("%g", t));
        if (t < best)
        {
            if (log) log->AddText("fastest so far!");
            best = t;
            optimal = n;
        }
        if (t > c)
        {
            minimal = 2 * n;
            if (log) log->AddText(wxString::Format("still slower than cpu, set minimal to %d", minimal));
        }
        const bool cancelled = log && log->IsCancelled();
        n *= 2;
        net.reset();
        if (cancelled) return;
    }
    if (log) log->SetProgress(progressBase + progressSpan);
    // No size beat the ceiling, and 0 tells the caller so. Otherwise, a minimal above optimal is
    // replaced by n, the size that ended the search or, after all twelve steps, 65536.
    if (best == 1000.0) optimal = minimal = 0;
    *optimalOut = optimal;
    *minimalOut = minimal <= optimal ? minimal : n;
    *ratioOut = c / best;
}

// Returns microseconds per vector, so one-vector and batch networks compare directly: 50 batches
// of 1024 in 1000 ms give about 19.5. Failures return 1000000, far above the ceiling in
// BenchmarkDevice, so they can't win.
double TimeNetwork(int32_t budgetMs, NeuralNetworkBase* network)
{
    if (!network) return 1000000.0;
    const int32_t inputs = network->GetInputCount();
    StopWatch watch;
    watch.Start(0);
    if (network->GetBatchCapacity() < 2)
    {
        // The ten spare values let the start slide by 0 to 9, so successive calls see different
        // inputs without refilling the data.
        std::vector<double> data(static_cast<size_t>(inputs) + 10);
        for (double& v : data)
            v = (std::sin(static_cast<double>(std::rand())) + 1) / 2;
        int64_t calls = 0;
        int32_t elapsed = 0;
        watch.Start(0);
        do
        {
            // The clock is read only once per 128 calls, to keep its cost out of the result.
            for (int k = 0; k < 128; k++, calls++)
                network->Run(data.data() + calls % 10);
            elapsed = watch.TimeMs();
        } while (elapsed < budgetMs);
        return elapsed * 1000.0 / static_cast<double>(calls);
    }
    const int32_t c = network->GetBatchCapacity();
    const int32_t stride = network->GetInputStride();
    std::vector<float> data(static_cast<size_t>(inputs) * c + 10);
    for (float& v : data)
        v = static_cast<float>((std::sin(static_cast<double>(std::rand())) + 1) / 2);
    float* in = network->GetInputBuffer();
    if (!in) return 1000000.0;
    int64_t iterations = 0;
    int32_t elapsed = 0;
    watch.Start(0);
    do
    {
        const size_t offset = static_cast<size_t>(iterations % 10);
        // Vectors lie inputs apart in data but stride apart in the network's buffer. The copy is
        // timed on purpose with the batch, as real use has to fill the buffer too.
        for (int32_t v = 0; v < c; v++)
            std::copy_n(data.data() + offset + static_cast<size_t>(v) * inputs, inputs,
                        in + static_cast<size_t>(v) * stride);
        if (!network->RunBatch()) return 1000000.0;
        iterations++;
        elapsed = watch.TimeMs();
    } while (elapsed < budgetMs);
    return elapsed * 1000.0 / (static_cast<double>(c) * static_cast<double>(iterations));
}

// ---- the global pool

void CreateOCLNetworkPool(OpenCLManager* manager, const int32_t* weightsBlob)
{
    // The old pool goes first, so its networks and contexts are freed before the new pool creates
    // its own.
    DestroyOCLNetworkPool();
    globalPool = new OCLNetworkPool(manager, weightsBlob);
    SetOCLNetworkPool(globalPool, &CountNetworks);
}

void DestroyOCLNetworkPool()
{
    // Both pointers are cleared before the delete, so a lookup made during the destruction finds
    // no pool instead of a half-destroyed one.
    OCLNetworkPool* old = globalPool;
    globalPool = nullptr;
    SetOCLNetworkPool(nullptr, &CountNetworks);
    delete old;
}

// Registers the counter again while leaving the current pool pointer as it is.
void InstallOCLNetworkPoolCounter()
{
    SetOCLNetworkPool(GetOCLNetworkPool(), &CountNetworks);
}

// ---- the measuring task

void NNBenchmarkThread::Run()
{
    // Runs on the worker thread, so the log is written from here while the waiting thread pumps
    // it, and the pool's lists are replaced here too. Other threads must leave the pool alone
    // until the wait ends.
    if (pool) pool->RunOptimization(log);
}

namespace
{
// The window waiting for the measurement must still take its clicks and close requests: the
// window system's input is dispatched through the running loop directly. (A yield would do
// nothing when the wait itself began inside one, as when Start was pressed during a yield.)
// Pending toolkit events only where an application object exists.
void DispatchPendingToolkitEvents()
{
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app) return;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    // A bounded round: a stream of input must not keep the poll from pumping the log.
    for (int i = 0; loop && loop->IsRunning() && i < 200 && loop->Pending(); i++)
        loop->Dispatch();
    app->ProcessPendingEvents();
}
} // namespace

bool OCLBenchmarkTask::Run(BenchmarkLog* log)
{
    if (pool && pool->NeedsBenchmark())
    {
        NNBenchmarkThread thread(pool, log);
        // If the thread can't be started, the measurement is skipped and the log is still finished
        // below.
        if (thread.Start(5) == 0)
        {
            // Wait(200) is the poll's sleep: it returns early once the measurement has ended.
            while (!thread.Wait(200))
            {
                if (log) log->Pump();
                DispatchPendingToolkitEvents();
            }
        }
    }
    if (log) log->Finish();
    // Read only after the wait, because RunOptimization rebuilds supported on the other thread.
    anySupported = pool && pool->supported.Count() > 0;
    // False only for a cancellation; a run with nothing to measure or no supported device still
    // returns true, and anySupported tells those apart.
    return !(log && log->IsCancelled());
}

void OCLBenchmarkTask::Refuse()
{
    if (pool) pool->RefuseAll();
}
