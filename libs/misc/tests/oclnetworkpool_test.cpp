// The device records and the network pool. The measurement is driven through the pool's hooks
// with fake networks whose time per vector each case chooses, so every outcome of a device's
// measurement can be made on any machine; the manager is PoCL's, with extra listed devices.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "libs/misc/neuralnetwork.h"
#include "libs/misc/oclnetworkpool.h"
#include "libs/misc/tests/fakenetwork.h"
#include "libs/gfxlib/neuralstages.h"
#include "libs/settings/appinfo.h"
#include "libs/settings/settingsstore.h"
#include "libs/wxfuncs/openclloader.h"
#include "testsupport/tempfolder.h"
#include "testsupport/toolkitenvironment.h"

namespace
{
// The initializer registers the environment before main starts the tests. GoogleTest owns the
// object from then on, so nothing here deletes it.
[[maybe_unused]] auto* const wxEnv = ::testing::AddGlobalTestEnvironment(new testsupport::ToolkitEnvironment);

// What the fake world answers; reset by every test.
struct World
{
    // Times are per vector and compared with each other, so their unit does not matter: 4.0
    // against a device's 1.0 is a speed ratio of 4.
    double cpuTime = 4.0;
    std::map<int32_t, double> deviceTimes; // per batch size; a missing size takes defaultTime
    double defaultTime = 1.0;
    // The default lies far above 32768, the largest batch tried, so set-ups succeed unless a case
    // lowers it.
    int32_t largestReady = 1 << 20;        // larger batches fail their set-up
    std::vector<int32_t> timed;            // the batch sizes timed, in order
    std::vector<OpenCLDeviceInfo*> contextsFor;
    // Raised and lowered by the counted classes below; a count that stays too high after a rebuild
    // or a shutdown shows an object that was not freed.
    int32_t networksAlive = 0;
    int32_t contextsAlive = 0;
};
// The hooks are free functions that get no test object, so what they answer and record has to be
// global.
World world;

class CountedContext : public OpenCLContext
{
public:
    CountedContext() { world.contextsAlive++; }
    ~CountedContext() override { world.contextsAlive--; }
};

class CountedNetwork : public FakeNetwork
{
public:
    using FakeNetwork::FakeNetwork;
    // Takes the place of the inherited constructor with the same parameters, so that creation is
    // counted to match the destructor.
    CountedNetwork(int32_t c, OpenCLDeviceInfo* d) : FakeNetwork(c, d) { world.networksAlive++; }
    ~CountedNetwork() override { world.networksAlive--; }
};

OpenCLContext* FakeContext(OpenCLManager*, OpenCLDeviceInfo* device)
{
    world.contextsFor.push_back(device);
    auto* c = new CountedContext;
    // The context is never opened. Its status is the text that must end up in the record of a
    // device whose first network cannot be set up.
    c->status = "clCreateContext failed:CL_DEVICE_NOT_AVAILABLE";
    return c;
}

NeuralNetworkBase* FakeCreate(int32_t capacity, int32_t, int32_t, OpenCLContext*, OpenCLDeviceInfo* device,
                              const int32_t*)
{
    // A failed set-up shows as a network of capacity 1, not as null. With largestReady 512, a
    // request for 1024 comes back with capacity 1 and the measurement stops there.
    return new CountedNetwork(capacity > world.largestReady ? 1 : capacity, device);
}

double FakeTime(int32_t, NeuralNetworkBase* net)
{
    const int32_t c = net->GetBatchCapacity();
    // Capacity 1 stands for the processor, so such a network gets the processor's time and is not
    // listed among the timed batch sizes.
    if (c < 2) return world.cpuTime;
    world.timed.push_back(c);
    auto it = world.deviceTimes.find(c);
    return it == world.deviceTimes.end() ? world.defaultTime : it->second;
}

class RecordingLog : public BenchmarkLog
{
public:
    bool IsCancelled() override
    {
        asked++;
        // A limit of 2 answers no twice and yes from the third question on; 0 cancels at the first
        // question and -1 never does. The count carries on across devices.
        return cancelAfter >= 0 && asked > cancelAfter;
    }
    void SetProgress(double p) override { progress.push_back(p); }
    // The prefix lets one list hold headings and plain text in the order they were written.
    void AddHeading(const wxString& t) override { lines.push_back("H:" + t.ToStdString()); }
    void AddText(const wxString& t) override { lines.push_back(t.ToStdString()); }
    void Finish() override { finished++; }
    void Pump() override { pumps++; }

    int32_t cancelAfter = -1; // answers yes from this many questions on
    int32_t asked = 0;
    int32_t finished = 0;
    int32_t pumps = 0;
    std::vector<double> progress;
    std::vector<std::string> lines;
};

const int32_t* Blob()
{
    return reinterpret_cast<const int32_t*>(kBuiltinNetworkBlob);
}

class PoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the configuration moves: PoCL keeps the cache folder it found under HOME at its
        // first use for the whole process, and a test folder is gone after its test.
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        SetAppInfo(&app);
        // The world is reset before the hooks are installed, so no call can see values from the
        // previous test.
        world = World();
        SetOCLPoolHooks({&FakeContext, &FakeCreate, &FakeTime});
    }
    void TearDown() override
    {
        // Empty hooks bring back the real context, network and timing functions.
        SetOCLPoolHooks({});
        // The app member is destroyed right after TearDown, so the global pointer must be cleared
        // first.
        SetAppInfo(nullptr);
    }

    // A PoCL manager with `count` listed devices (the real one and made-up ones after it).
    std::unique_ptr<OpenCLManager> Manager(int count)
    {
        auto m = std::make_unique<OpenCLManager>(true);
        EXPECT_NE(m->handle, nullptr);
        // The devices the manager found are dropped, so the list holds just the entries made
        // below, device 0 included. They borrow the manager's library handle.
        m->devices.DeleteAll();
        for (int i = 0; i < count; i++)
        {
            auto* d = new OpenCLDeviceInfo;
            d->platformIndex = 0;
            d->deviceIndex = i;
            // The index is part of the text, which names the stored record, so each device keeps a
            // record of its own.
            d->idText = wxString::Format("Fake Platform-Device #%d-0-%d", i, i);
            d->handle = m->handle;
            m->devices.Add(d);
        }
        return m;
    }

    static void Store(OpenCLDeviceInfo* d, int32_t supported, int32_t optimal = 0, int32_t minimal = 0,
                      double ratio = 0, bool driverError = false)
    {
        // Writes straight to the shared file, not to a pool's copy, so it has to run before the
        // pool under test is constructed.
        OCLBenchmarkConfig c(d->idText);
        c.SetSupported(supported);
        c.SetOptimalParallelism(optimal);
        c.SetMinimalParallelism(minimal);
        c.SetSpeedRatio(ratio);
        c.SetDriverError(driverError);
        c.Save();
    }

    // Every listed device back to "not measured" in the stored file.
    static void ResetAll(OpenCLManager* m)
    {
        for (uint64_t i = 0; i < m->devices.Count(); i++)
        {
            OCLBenchmarkConfig c(m->devices[i]->idText);
            c.SetSupported(-1);
            c.Save();
        }
    }

    static std::vector<int32_t> NetworkDevices(OCLNetworkPool& pool)
    {
        std::vector<int32_t> out;
        for (uint64_t i = 0; i < pool.networks.Count(); i++)
            out.push_back(static_cast<CountedNetwork*>(pool.networks[i])->device->deviceIndex);
        return out;
    }

    testsupport::TempFolder folder{"ovpool"};
    DefaultAppInfo app;
};
} // namespace

TEST(OCLBenchmarkConfigTable, IsComplete)
{
    struct Case
    {
        int32_t supported, optimal, minimal;
        double ratio;
        bool refused, driverError, complete;
    };
    // An unmeasured record (-1) is incomplete whatever its numbers say, unless the user refused it
    // or the driver failed. 0 and 1 are final without batch sizes. 2 also needs both batch sizes
    // and a ratio of at least 0.00001: 0.000009 is just short of it. A refusal outweighs missing
    // numbers.
    const Case cases[] = {
        {-1, 0, 0, 0, false, false, false},      {-1, 64, 16, 2, false, false, false},
        {-1, 0, 0, 0, true, false, true},        {-1, 0, 0, 0, false, true, true},
        {0, 0, 0, 0, false, false, true},        {1, 0, 0, 0, false, false, true},
        {2, 64, 16, 2.0, false, false, true},    {2, 0, 16, 2.0, false, false, false},
        {2, 64, 0, 2.0, false, false, false},    {2, 64, 16, 0.000009, false, false, false},
        {2, 64, 16, 0.00001, false, false, true}, {2, 0, 0, 0, true, false, true},
        {3, 64, 16, 2.0, false, false, true},
    };
    for (const Case& c : cases)
    {
        OCLBenchmarkConfig config("x");
        config.supported = c.supported;
        config.optimalParallelism = c.optimal;
        config.minimalParallelism = c.minimal;
        config.speedRatio = c.ratio;
        config.refusedByUser = c.refused;
        config.driverError = c.driverError;
        EXPECT_EQ(config.IsComplete(), c.complete)
            << c.supported << " " << c.optimal << " " << c.minimal << " " << c.ratio << " " << c.refused << " "
            << c.driverError;
    }
}

TEST(OCLBenchmarkConfigTable, NamesAndKeys)
{
    struct Case
    {
        const char* idText;
        const char* name;
    };
    // Letters and digits stay and the other characters each become one underscore. The two-byte
    // letter in the fourth row gives a single underscore, so replacement goes by character and not
    // by byte.
    const Case cases[] = {
        {"Portable Computing Language-cpu-haswell-0-0", "Portable_Computing_Language_cpu_haswell_0_0"},
        {"NVIDIA CUDA-GeForce GTX 1080 Ti-1-0", "NVIDIA_CUDA_GeForce_GTX_1080_Ti_1_0"},
        {"a.b/c\\d:e", "a_b_c_d_e"},
        {"Gr\xc3\xa4phik", "Gr_phik"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        OCLBenchmarkConfig config(wxString::FromUTF8(c.idText));
        EXPECT_EQ(config.name.ToStdString(), c.name);
        EXPECT_EQ(config.Key("OptimalParallelism").ToStdString(),
                  std::string("OpenCL/Benchmarks64/") + c.name + "/8/OptimalParallelism");
    }
}

TEST(OCLBenchmarkConfigTable, StoredRatios)
{
    struct Case
    {
        double ratio;
        int32_t stored;
    };
    // A ratio is stored as an integer in steps of 1/65536, cut off and not rounded: 3.25 * 65536 =
    // 212992, a third gives 21845.33 and is stored as 21845, and 0.00001 gives 0.66 and is stored
    // as 0.
    const Case cases[] = {{3.25, 212992}, {0, 0}, {1.5, 98304}, {0.5, 32768}, {1.0 / 3, 21845}, {0.00001, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(OCLBenchmarkConfig::StoredRatio(c.ratio), c.stored) << c.ratio;
}

TEST_F(PoolTest, ARecordIsStoredInTheSharedFileAndReadBack)
{
    OCLBenchmarkConfig c("Dev 1");
    // Nothing is stored yet, so Load has to leave the defaults and must not mark the record as
    // changed.
    c.Load();
    EXPECT_FALSE(c.dirty);
    EXPECT_EQ(c.supported, -1);
    EXPECT_EQ(c.status, "Uninitialized");
    c.SetSupported(2);
    c.SetOptimalParallelism(4096);
    c.SetMinimalParallelism(256);
    c.SetSpeedRatio(3.25);
    c.SetStatus("fine");
    EXPECT_TRUE(c.dirty);
    c.Save();
    EXPECT_FALSE(c.dirty);

    int32_t v = 0;
    ASSERT_TRUE(SharedConfigReadInt("OpenCL/Benchmarks64/Dev_1/8/OptimalParallelism", &v));
    EXPECT_EQ(v, 4096);
    ASSERT_TRUE(SharedConfigReadInt("OpenCL/Benchmarks64/Dev_1/8/SpeedRatio", &v));
    EXPECT_EQ(v, 212992);
    ASSERT_TRUE(SharedConfigReadInt("OpenCL/Benchmarks64/Dev_1/8/DriverError", &v));
    EXPECT_EQ(v, 0);

    OCLBenchmarkConfig back("Dev 1");
    back.Load();
    EXPECT_EQ(back.supported, 2);
    EXPECT_EQ(back.optimalParallelism, 4096);
    EXPECT_EQ(back.minimalParallelism, 256);
    // Exact equality works because 3.25 is a whole number of 1/65536 steps; a ratio such as 1/3
    // would come back slightly smaller.
    EXPECT_EQ(back.speedRatio, 3.25);
    EXPECT_EQ(back.status, "fine");
    EXPECT_TRUE(back.IsComplete());

    // Save writes only a changed record: an unchanged one leaves the file alone.
    SharedConfigWriteInt("OpenCL/Benchmarks64/Dev_1/8/Supported", 7);
    back.Save();
    ASSERT_TRUE(SharedConfigReadInt("OpenCL/Benchmarks64/Dev_1/8/Supported", &v));
    EXPECT_EQ(v, 7);
    // Clear keeps the name and does not mark the record changed.
    back.Clear();
    EXPECT_EQ(back.name, "Dev_1");
    EXPECT_EQ(back.supported, -1);
    EXPECT_FALSE(back.dirty);
}

// The measurement's outcomes, one device each.
TEST_F(PoolTest, MeasurementOutcomes)
{
    struct Case
    {
        const char* what;
        double cpuTime;
        std::map<int32_t, double> times;
        double defaultTime;
        int32_t largestReady;
        // supported ends as 0 when the set-up failed, 1 when the device works but is not worth
        // using, and 2 when it gets a network. minimal is twice the last batch size that was
        // slower than the processor, or 16 if none was.
        int32_t supported, optimal, minimal;
        const char* status;
        size_t networks;
    };
    // Batch sizes double from 16 to 32768. In "slower" even 32768 loses to the processor, so
    // minimal ends at 65536, while 4096 is still the fastest. In "faster" 128 is the last slower
    // size, giving 256, and 2048 wins with ratio 4.0 / 0.5 = 8. In "stops at 512" the request for
    // 1024 fails and the results so far count. In "barely" the ratio is 4 / 3 = 1.33, and as equal
    // times do not replace the first best, optimal stays 16.
    const Case cases[] = {
        // Every batch slower than the processor: works, not worth it, no network.
        {"slower", 2.0, {{4096, 3.0}}, 5.0, 1 << 20, 1, 4096, 65536, "Using the device is not faster than the CPU.",
         0},
        // Not ready at 16: failed, with the context's text.
        {"not ready", 2.0, {}, 1.0, 8, 0, 0, 0, "clCreateContext failed:CL_DEVICE_NOT_AVAILABLE", 0},
        // Faster from 256 on, fastest at 2048: supported with its batch sizes.
        {"faster", 4.0, {{16, 9}, {32, 8}, {64, 7}, {128, 6}, {256, 2}, {2048, 0.5}}, 1.0, 1 << 20, 2, 2048, 256,
         "Uninitialized", 1},
        // Fastest where the set-up still works; larger batches cannot be made.
        {"stops at 512", 4.0, {{512, 1.0}}, 2.0, 512, 2, 512, 16, "Uninitialized", 1},
        // Faster, but by less than 1.5.
        {"barely", 4.0, {}, 3.0, 1 << 20, 1, 16, 16, "Using the device is not faster than the CPU.", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Setting the alive counts to 0 is right here because the previous pass's pool, with its
        // networks and contexts, was destroyed at the end of that pass.
        world = World();
        world.cpuTime = c.cpuTime;
        world.deviceTimes = c.times;
        world.defaultTime = c.defaultTime;
        world.largestReady = c.largestReady;
        auto manager = Manager(1);
        // The cases share one device name and one configuration folder. Without the reset the pool
        // would load the previous case's finished record and see nothing to measure.
        ResetAll(manager.get());
        OCLNetworkPool pool(manager.get(), Blob());
        ASSERT_TRUE(pool.NeedsBenchmark());
        RecordingLog log;
        pool.RunOptimization(&log);
        ASSERT_EQ(pool.configs.Count(), 1u);
        OCLBenchmarkConfig* r = pool.configs[0];
        EXPECT_EQ(r->supported, c.supported);
        EXPECT_EQ(r->optimalParallelism, c.optimal);
        EXPECT_EQ(r->minimalParallelism, c.minimal);
        EXPECT_EQ(r->status.ToStdString(), c.status);
        // The mark set before the measurement must be gone after it, even when the set-up failed.
        EXPECT_FALSE(r->driverError);
        EXPECT_EQ(pool.networks.Count(), c.networks);
        EXPECT_FALSE(pool.NeedsBenchmark());
        // The measurement's context is gone once the device is done; a network keeps its own.
        EXPECT_EQ(world.contextsAlive, static_cast<int32_t>(c.networks));
        ASSERT_FALSE(log.progress.empty());
        // Progress reaches 1 even when the measurement stops early, as it does at 16 or after 512
        // in two of the cases.
        EXPECT_DOUBLE_EQ(log.progress.back(), 1.0);
        // Stored, as a fresh load sees it.
        OCLBenchmarkConfig stored(manager->devices[0]->idText);
        stored.Load();
        EXPECT_EQ(stored.supported, c.supported);
        EXPECT_EQ(stored.optimalParallelism, c.optimal);
    }
}

TEST_F(PoolTest, TheSizesTriedAndTheLogInOrder)
{
    world.cpuTime = 4.0;
    world.deviceTimes = {{16, 5.0}, {64, 1.0}};
    world.defaultTime = 2.0;
    auto manager = Manager(1);
    OCLNetworkPool pool(manager.get(), Blob());
    RecordingLog log;
    pool.RunOptimization(&log);
    std::vector<int32_t> sizes;
    for (int32_t n = 16; n <= 32768; n *= 2)
        sizes.push_back(n);
    // Twelve sizes in rising order, each timed once; the processor's own timing is not in this
    // list.
    EXPECT_EQ(world.timed, sizes);
    ASSERT_GE(log.lines.size(), 8u);
    EXPECT_EQ(log.lines[0], "H:Timing CPU calculations...");
    EXPECT_EQ(log.lines[1], "4");
    EXPECT_EQ(log.lines[2], "Trying 16 parallel calculations...");
    EXPECT_EQ(log.lines[3], "5");
    // The first size counts as the fastest so far although 5 is slower than the processor's 4,
    // because there is nothing earlier to beat. Being slower, it also moves minimal up to 32.
    EXPECT_EQ(log.lines[4], "fastest so far!");
    EXPECT_EQ(log.lines[5], "still slower than cpu, set minimal to 32");
    EXPECT_EQ(log.lines[6], "Trying 32 parallel calculations...");
    EXPECT_EQ(log.lines[7], "2");
    EXPECT_EQ(log.lines[8], "fastest so far!");
    // 64 is fastest with 1.0, and the later sizes at 2.0 do not replace it. 32 already beats the
    // processor, 2.0 against 4.0, so minimal stays where size 16 put it.
    EXPECT_EQ(pool.configs[0]->optimalParallelism, 64);
    EXPECT_EQ(pool.configs[0]->minimalParallelism, 32);
    EXPECT_DOUBLE_EQ(pool.configs[0]->speedRatio, 4.0);
    // Twelve steps, each 1/12 of the device's span, then the span's end.
    ASSERT_EQ(log.progress.size(), 13u);
    EXPECT_DOUBLE_EQ(log.progress[0], 1.0 / 12);
    EXPECT_DOUBLE_EQ(log.progress[11], 1.0);
}

TEST_F(PoolTest, ACancelLeavesTheDeviceUnmeasuredAndTheNextRunMeasuresItAgain)
{
    world.cpuTime = 4.0;
    world.defaultTime = 1.0;
    auto manager = Manager(2);
    OCLNetworkPool pool(manager.get(), Blob());
    RecordingLog cancelling;
    cancelling.cancelAfter = 2; // during the first device's third batch size
    pool.RunOptimization(&cancelling);
    for (uint64_t i = 0; i < 2; i++)
    {
        EXPECT_EQ(pool.configs[i]->supported, -1);
        EXPECT_EQ(pool.configs[i]->status, "Benchmark Cancelled");
        // The mark set before the measurement is taken back on a cancel. If it stayed, the record
        // would count as complete and the next run would skip the device.
        EXPECT_FALSE(pool.configs[i]->driverError);
    }
    // The second device was still opened, and stopped at its first batch size.
    EXPECT_EQ(world.contextsFor.size(), 2u);
    // The log is asked after a size has been timed: no after 16, no after 32, yes after 64. The
    // second device times 16 and gets the next yes.
    EXPECT_EQ(world.timed, (std::vector<int32_t>{16, 32, 64, 16}));
    EXPECT_TRUE(pool.NeedsBenchmark());
    EXPECT_EQ(pool.networks.Count(), 0u);

    world.timed.clear();
    RecordingLog log;
    pool.RunOptimization(&log);
    // Both devices start again from 16, so 2 * 12 sizes are timed.
    EXPECT_EQ(world.timed.size(), 24u);
    EXPECT_EQ(pool.configs[0]->supported, 2);
    EXPECT_EQ(pool.configs[1]->supported, 2);
    EXPECT_EQ(pool.networks.Count(), 2u);
}

TEST_F(PoolTest, AStoredDriverErrorSkipsTheDeviceInEveryRun)
{
    auto manager = Manager(2);
    // Still unmeasured but with the driver error set, which is enough to make the record complete
    // and keep the device from being tried.
    Store(manager->devices[0], -1, 0, 0, 0, true);
    OCLNetworkPool pool(manager.get(), Blob());
    // The second pass starts with both records complete, and device 0 has to stay untouched then
    // as well.
    for (int run = 0; run < 2; run++)
    {
        world.contextsFor.clear();
        RecordingLog log;
        pool.RunOptimization(&log);
        // Contexts are opened for the measurement and for the networks: never for device 0.
        ASSERT_FALSE(world.contextsFor.empty());
        for (OpenCLDeviceInfo* d : world.contextsFor)
            EXPECT_EQ(d, manager->devices[1]);
        EXPECT_TRUE(pool.configs[0]->driverError);
        EXPECT_TRUE(pool.configs[0]->IsComplete());
        EXPECT_EQ(pool.configs[1]->supported, 2);
    }
    EXPECT_EQ(NetworkDevices(pool), (std::vector<int32_t>{1}));
}

TEST_F(PoolTest, ADeviceIsMarkedBeforeItsMeasurement)
{
    // What a crash inside the driver would leave: the record saved with driverError set.
    static OpenCLDeviceInfo* seen = nullptr;
    auto manager = Manager(1);
    // The lambda below has no captures, so the device reaches it through the static, which must be
    // set before the pool runs.
    seen = manager->devices[0];
    SetOCLPoolHooks({&FakeContext,
                     [](int32_t c, int32_t, int32_t, OpenCLContext*, OpenCLDeviceInfo* d, const int32_t*)
                         -> NeuralNetworkBase* {
                         if (!d) // a measurement's network, not the pool's
                         {
                             // A fresh record is loaded because what counts is the stored file:
                             // the pool's copy in memory would be lost if the process died inside
                             // the driver.
                             OCLBenchmarkConfig stored(seen->idText);
                             stored.Load();
                             EXPECT_TRUE(stored.driverError);
                         }
                         return new CountedNetwork(c, d);
                     },
                     &FakeTime});
    OCLNetworkPool pool(manager.get(), Blob());
    RecordingLog log;
    pool.RunOptimization(&log);
    OCLBenchmarkConfig after(seen->idText);
    after.Load();
    // Once the measurement has ended the mark must be cleared in the file too, or the next start
    // would treat the device as broken.
    EXPECT_FALSE(after.driverError);
}

TEST_F(PoolTest, EnablingAndDisablingDevicesRebuildsTheNetworksInDeviceOrder)
{
    auto manager = Manager(3);
    for (int i = 0; i < 3; i++)
        Store(manager->devices[i], 2, 1024, 256, 3.0);
    OCLNetworkPool pool(manager.get(), Blob());
    EXPECT_EQ(pool.supported.Count(), 3u);
    EXPECT_EQ(NetworkDevices(pool), (std::vector<int32_t>{0, 1, 2}));
    // The networks are created with the stored optimal batch size, not the minimal one.
    EXPECT_EQ(static_cast<CountedNetwork*>(pool.networks[0])->capacity, 1024);

    // An unchanged set keeps its networks.
    NeuralNetworkBase* first = pool.networks[0];
    pool.RebuildNetworks();
    EXPECT_EQ(pool.networks[0], first);

    // Switching a device off alone does not touch the pool; its networks follow at the next
    // RebuildNetworks.
    manager->SetDeviceEnabled(manager->devices[1], false);
    pool.RebuildNetworks();
    EXPECT_EQ(NetworkDevices(pool), (std::vector<int32_t>{0, 2}));
    manager->SetDeviceEnabled(manager->devices[0], false);
    pool.RebuildNetworks();
    EXPECT_EQ(NetworkDevices(pool), (std::vector<int32_t>{2}));
    manager->SetDeviceEnabled(manager->devices[0], true);
    manager->SetDeviceEnabled(manager->devices[1], true);
    pool.RebuildNetworks();
    // Device 2 had the one network left, yet it comes last again: the order follows the device
    // list and not the order of enabling.
    EXPECT_EQ(NetworkDevices(pool), (std::vector<int32_t>{0, 1, 2}));
    // Exactly three of each, so the networks and contexts dropped in the earlier rebuilds were
    // freed.
    EXPECT_EQ(world.networksAlive, 3);
    EXPECT_EQ(world.contextsAlive, 3);

    // Off drops everything; on brings the records and networks back.
    pool.SetOpenCLEnabled(false);
    EXPECT_EQ(pool.networks.Count(), 0u);
    EXPECT_EQ(pool.configs.Count(), 0u);
    EXPECT_EQ(pool.supported.Count(), 0u);
    EXPECT_EQ(world.networksAlive, 0);
    EXPECT_EQ(world.contextsAlive, 0);
    pool.SetOpenCLEnabled(true);
    EXPECT_EQ(pool.configs.Count(), manager->devices.Count());
}

TEST_F(PoolTest, NoNetworksWhileAnyDeviceNeedsMeasuring)
{
    auto manager = Manager(2);
    Store(manager->devices[0], 2, 1024, 256, 3.0);
    OCLNetworkPool pool(manager.get(), Blob());
    EXPECT_TRUE(pool.NeedsBenchmark());
    // Device 0's stored record already counts as supported, but device 1 has no record, and that
    // holds back the networks of both.
    EXPECT_EQ(pool.supported.Count(), 1u);
    EXPECT_EQ(pool.networks.Count(), 0u);
    // Asking for a rebuild directly does not get round the wait for device 1.
    pool.RebuildNetworks();
    EXPECT_EQ(pool.networks.Count(), 0u);
}

TEST_F(PoolTest, RefuseAllCountsTheRecordsAndStoresNothing)
{
    auto manager = Manager(3);
    OCLNetworkPool pool(manager.get(), Blob());
    EXPECT_EQ(pool.RefuseAll(), 3);
    // A refused record counts as complete, so the pool stops asking although nothing was measured.
    EXPECT_FALSE(pool.NeedsBenchmark());
    for (uint64_t i = 0; i < 3; i++)
        EXPECT_TRUE(pool.configs[i]->dirty);
    OCLBenchmarkConfig stored(manager->devices[0]->idText);
    stored.Load();
    EXPECT_FALSE(stored.refusedByUser);
    // A second pool reads the file, where the refusal was not written, so the question comes back
    // with the next pool.
    OCLNetworkPool fresh(manager.get(), Blob());
    EXPECT_TRUE(fresh.NeedsBenchmark());
}

TEST_F(PoolTest, ResetBenchmarksSendsEveryDeviceBack)
{
    auto manager = Manager(2);
    Store(manager->devices[0], 2, 1024, 256, 3.0);
    // supported 1 needs no batch sizes to be complete, so neither device has to be measured at the
    // start.
    Store(manager->devices[1], 1);
    OCLNetworkPool pool(manager.get(), Blob());
    EXPECT_FALSE(pool.NeedsBenchmark());
    pool.ResetBenchmarks();
    EXPECT_TRUE(pool.NeedsBenchmark());
    EXPECT_EQ(pool.configs[0]->supported, -1);
    // The name is part of the storage key, so a reset has to keep it for later results to land
    // under the same device.
    EXPECT_EQ(pool.configs[0]->name, OCLBenchmarkConfig::NameFor(manager->devices[0]->idText));
}

TEST_F(PoolTest, StatusWithoutAManagerOrHandle)
{
    // A null manager is allowed. The pool then has nothing to measure and says so with a text of
    // its own, different from that of a manager switched off.
    OCLNetworkPool none(nullptr, Blob());
    EXPECT_EQ(none.status, "No OpenCL detected.");
    EXPECT_FALSE(none.NeedsBenchmark());
    auto manager = Manager(1);
    manager->SetUse(false);
    OCLNetworkPool off(manager.get(), Blob());
    EXPECT_EQ(off.status, "OpenCL could not be found.");
    EXPECT_EQ(off.configs.Count(), 0u);
}

TEST_F(PoolTest, TheGlobalPoolIsWhatTheGraphCounts)
{
    auto manager = Manager(2);
    Store(manager->devices[0], 2, 1024, 256, 3.0);
    Store(manager->devices[1], 2, 1024, 256, 3.0);
    CreateOCLNetworkPool(manager.get(), Blob());
    ASSERT_NE(GetOCLNetworkPool(), nullptr);
    EXPECT_EQ(GetOCLNetworkPoolCount(), 2);
    // A second creation replaces the first.
    manager->SetDeviceEnabled(manager->devices[0], false);
    CreateOCLNetworkPool(manager.get(), Blob());
    // Device 0 was disabled in between, so a count of 1 shows that the new pool is the one
    // answering. One network alive shows that the first pool freed both of its own.
    EXPECT_EQ(GetOCLNetworkPoolCount(), 1);
    EXPECT_EQ(world.networksAlive, 1);
    // The global pool does not end with this test's scope, so it is destroyed here, while the
    // local manager it was given still exists.
    DestroyOCLNetworkPool();
    EXPECT_EQ(GetOCLNetworkPool(), nullptr);
    EXPECT_EQ(GetOCLNetworkPoolCount(), 0);
    EXPECT_EQ(world.networksAlive, 0);
    EXPECT_EQ(world.contextsAlive, 0);
}

TEST_F(PoolTest, TheTaskMeasuresOnItsThreadAndRefusesThroughThePool)
{
    auto manager = Manager(1);
    OCLNetworkPool pool(manager.get(), Blob());
    OCLBenchmarkTask task(&pool);
    RecordingLog log;
    // Run answers true when it was not cancelled. The default times of 4.0 and 1.0 give a ratio of
    // 4, enough to support the device.
    EXPECT_TRUE(task.Run(&log));
    EXPECT_EQ(log.finished, 1);
    EXPECT_TRUE(task.anySupported);
    EXPECT_EQ(pool.configs[0]->supported, 2);
    // Nothing left to measure: Run only finishes.
    world.timed.clear();
    EXPECT_TRUE(task.Run(&log));
    EXPECT_TRUE(world.timed.empty());
    // Finish is called once for each Run, also when there was nothing to measure, so a log waiting
    // for the end is always released.
    EXPECT_EQ(log.finished, 2);

    pool.ResetBenchmarks();
    RecordingLog cancelled;
    cancelled.cancelAfter = 0;
    EXPECT_FALSE(task.Run(&cancelled));
    // The flag was true after the earlier runs, so a cancelled run must not leave the old answer
    // standing.
    EXPECT_FALSE(task.anySupported);

    task.Refuse();
    EXPECT_TRUE(pool.configs[0]->refusedByUser);
}

// ---- a real measurement of PoCL's processor device

namespace
{
class RealPocl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the configuration moves: PoCL keeps the cache folder it found under HOME at its
        // first use for the whole process, and a test folder is gone after its test.
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        SetAppInfo(&app);
        // No hooks: contexts, networks and timings are the real ones, so the results vary with the
        // machine and the test checks rules and ranges.
        SetOCLPoolHooks({});
    }
    void TearDown() override { SetAppInfo(nullptr); }
    testsupport::TempFolder folder{"ovpoolreal"};
    DefaultAppInfo app;
};
} // namespace

TEST_F(RealPocl, AMeasurementEndsWithACompleteRecord)
{
    OpenCLManager manager(true);
    ASSERT_EQ(manager.devices.Count(), 1u);
    OCLNetworkPool pool(&manager, Blob());
    ASSERT_TRUE(pool.NeedsBenchmark());
    EXPECT_EQ(pool.networks.Count(), 0u);
    RecordingLog log;
    pool.RunOptimization(&log);

    ASSERT_EQ(pool.configs.Count(), 1u);
    OCLBenchmarkConfig* r = pool.configs[0];
    EXPECT_TRUE(r->IsComplete());
    EXPECT_FALSE(r->driverError);
    // Either verdict is fine, since it depends on how fast this machine is. 0 would mean that the
    // set-up failed.
    EXPECT_TRUE(r->supported == 1 || r->supported == 2) << r->supported << " " << r->status;
    EXPECT_GT(r->speedRatio, 0.0);
    std::printf("PoCL measured: supported %d (%s), optimal %d, minimal %d, ratio %g\n", r->supported,
                static_cast<const char*>(r->status.utf8_str()),
                r->optimalParallelism, r->minimalParallelism, r->speedRatio);
    if (r->supported == 2)
    {
        EXPECT_GE(r->optimalParallelism, 16);
        EXPECT_LE(r->optimalParallelism, 32768);
        pool.RebuildNetworks();
        ASSERT_EQ(pool.networks.Count(), 1u);
        // A network that could not be set up on its device reports capacity 1, so 2 or more shows
        // one that the device really runs.
        EXPECT_GE(pool.networks[0]->GetBatchCapacity(), 2);
    }
    else
        EXPECT_EQ(r->status, "Using the device is not faster than the CPU.");
    // Stored as measured.
    OCLBenchmarkConfig stored(manager.devices[0]->idText);
    stored.Load();
    EXPECT_EQ(stored.supported, r->supported);
    // The ratio is left out of the comparison because storing it cuts it down to steps of 1/65536.
    EXPECT_EQ(stored.optimalParallelism, r->optimalParallelism);

    // The log: the processor's time, then per batch size from 16 up its heading and its time,
    // with the notes between them.
    ASSERT_GE(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[0], "H:Timing CPU calculations...");
    EXPECT_GT(std::stod(log.lines[1]), 0.0);
    // Walks the log in groups: the heading for the expected size, its time, then any notes up to
    // the next heading. The expected size doubles after each group, which also proves that no size
    // was skipped or repeated.
    int32_t expected = 16;
    size_t i = 2;
    while (i < log.lines.size())
    {
        ASSERT_EQ(log.lines[i], "Trying " + std::to_string(expected) + " parallel calculations...");
        ASSERT_LT(i + 1, log.lines.size());
        EXPECT_GT(std::stod(log.lines[i + 1]), 0.0) << log.lines[i + 1];
        i += 2;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the line begins with the heading's text.
        while (i < log.lines.size() && log.lines[i].rfind("Trying ", 0) != 0)
        {
            const std::string& l = log.lines[i];
            EXPECT_TRUE(l == "fastest so far!" || l == "still slower than cpu, set minimal to " + std::to_string(2 * expected))
                << l;
            i++;
        }
        expected *= 2;
    }
    // One doubling past 32768, so all twelve sizes were measured on the real device.
    EXPECT_EQ(expected, 65536);
    ASSERT_EQ(log.progress.size(), 13u);
    // Progress must never run backwards; the thirteen values are one per size and the end of the
    // device's span.
    for (size_t k = 1; k < log.progress.size(); k++)
        EXPECT_GE(log.progress[k], log.progress[k - 1]);
    EXPECT_DOUBLE_EQ(log.progress.back(), 1.0);
}
