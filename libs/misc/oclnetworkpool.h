// The process's OpenCL networks: one device network per enabled device whose stored
// measurement says it is worth using, the stored measurement records themselves, and the
// measurement run that fills them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>
#include <wx/string.h>

#include "libs/service/neuralnetworkocl.h"
#include "zel/ptrlist.h"
#include "zel/zelthread.h"

class OpenCLManager;
class OpenCLContext;
class OpenCLDeviceInfo;

// Where a measurement reports to; every call comes from the measuring thread except Finish
// and Pump, which the waiting GUI thread makes.
class BenchmarkLog
{
public:
    virtual ~BenchmarkLog() = default;
    virtual bool IsCancelled() = 0;
    virtual void SetProgress(double fraction) = 0;
    virtual void AddHeading(const wxString& text) = 0;
    virtual void AddText(const wxString& text) = 0;
    virtual void Finish() = 0;
    virtual void Pump() = 0;
    virtual bool IsCancelledAgain() { return IsCancelled(); }
};

// One device's stored measurement, in the configuration all of the maker's programs share.
class OCLBenchmarkConfig
{
public:
    explicit OCLBenchmarkConfig(const wxString& deviceIdText);

    // The stored key of one field: the group of this build, the record's name, the field.
    wxString Key(const char* field) const;
    void Load();
    // Writes all fields, only when something changed since the last Load or Save.
    void Save();
    // Everything but the name back to its default; the record is not marked changed.
    void Clear();
    bool IsComplete() const;

    void SetSupported(int32_t v);
    void SetOptimalParallelism(int32_t v);
    void SetMinimalParallelism(int32_t v);
    void SetSpeedRatio(double v);
    void SetStatus(const wxString& v);
    void SetRefusedByUser(bool v);
    void SetDriverError(bool v);

    // The name rule: every character that is not an ASCII letter or digit becomes "_".
    static wxString NameFor(const wxString& idText);
    // The stored form of a speed ratio: floor(ratio x 65536), computed in float.
    static int32_t StoredRatio(double ratio);

    wxString name;
    int32_t supported = -1;
    int32_t optimalParallelism = 0;
    int32_t minimalParallelism = 0;
    double speedRatio = 0;
    wxString status = "Uninitialized";
    bool refusedByUser = false;
    bool driverError = false;
    bool dirty = false;
};

struct SupportedDeviceInfo
{
    OCLBenchmarkConfig* config = nullptr;
    OpenCLDeviceInfo* device = nullptr;
};

// What the pool asks of the outside world when it opens contexts, makes device networks and
// times them; the defaults are the real ones. Tests put in their own to drive the measurement
// without a device.
struct OCLPoolHooks
{
    OpenCLContext* (*createContext)(OpenCLManager* manager, OpenCLDeviceInfo* device) = nullptr;
    // A device network with the built-in weights loaded (its set-up may have failed).
    NeuralNetworkBase* (*createNetwork)(int32_t capacity, int32_t minimum, int32_t chunk, OpenCLContext* context,
                                        OpenCLDeviceInfo* device, const int32_t* weightsBlob) = nullptr;
    double (*timeNetwork)(int32_t budgetMs, NeuralNetworkBase* network) = nullptr;
};
// Null members put the real one back.
void SetOCLPoolHooks(const OCLPoolHooks& hooks);
OCLPoolHooks GetOCLPoolHooks();

class OCLNetworkPool
{
public:
    OCLNetworkPool(OpenCLManager* manager, const int32_t* weightsBlob);
    ~OCLNetworkPool();
    OCLNetworkPool(const OCLNetworkPool&) = delete;
    OCLNetworkPool& operator=(const OCLNetworkPool&) = delete;

    void RefreshSupportedDevices();
    bool NeedsBenchmark() const;
    void RebuildNetworks();
    void SetOpenCLEnabled(bool on);
    void ResetBenchmarks();
    int32_t RefuseAll();
    void RunOptimization(BenchmarkLog* log);

    // First: the service takes this list. The pool owns the networks.
    OCLNetworkList networks;
    DynList<OCLBenchmarkConfig> configs;
    const int32_t* weightsBlob = nullptr;
    OpenCLManager* manager = nullptr;
    DynList<SupportedDeviceInfo> supported;
    wxString status;

private:
    void DeleteNetworks();

    // Per network, in the same order: its device's platform and device index (by value: the
    // manager may rebuild its device list under the pool) and the context it runs on (owned;
    // deleted after the network).
    std::vector<std::pair<int32_t, int32_t>> networkDevices;
    std::vector<OpenCLContext*> networkContexts;
};

void CreateOCLNetworkPool(OpenCLManager* manager, const int32_t* weightsBlob);
void DestroyOCLNetworkPool();
// GetOCLNetworkPool itself is the engine's (libs/gfxlib/neuralstages.h).
// Installs the pool's network count as the one the engine's graphs read.
void InstallOCLNetworkPoolCounter();

// The measurement of one device on an open context: the processor's time per vector, then
// batches of 16 to 32768. Results stay as given when the log reports a cancellation.
void BenchmarkDevice(BenchmarkLog* log, int32_t* minimal, int32_t* optimal, double* ratio, OpenCLContext* context,
                     const int32_t* weightsBlob, double progressBase, double progressSpan);
// Microseconds per evaluated vector, measured for at least budgetMs.
double TimeNetwork(int32_t budgetMs, NeuralNetworkBase* network);

class BenchmarkTask
{
public:
    virtual ~BenchmarkTask() = default;
    virtual bool Run(BenchmarkLog* log) = 0;
    virtual void Refuse() = 0;
};

class NNBenchmarkThread : public ZelThread
{
public:
    NNBenchmarkThread(OCLNetworkPool* p, BenchmarkLog* l) : ZelThread("benchmarkthread"), pool(p), log(l) {}
    void Run() override;

    OCLNetworkPool* pool;
    BenchmarkLog* log;
};

class OCLBenchmarkTask : public BenchmarkTask
{
public:
    explicit OCLBenchmarkTask(OCLNetworkPool* p) : pool(p) {}
    // Measures on its own thread while this one pumps the log; true unless cancelled.
    bool Run(BenchmarkLog* log) override;
    void Refuse() override;

    bool anySupported = false;
    OCLNetworkPool* pool;
};
