/*
 * Tests the OpenCL layer from the cheapest level to the most realistic. Error names, ranking and
 * blacklist are pure functions checked against tables, and the crash guard is exercised in this
 * process with signals and a bad store. The device tables are filled once per process, so a
 * crashing driver and an empty vendor folder are tried in a child process, whose printed key=value
 * lines and settings file are read back. The last group runs the manager and contexts on PoCL; its
 * tests share this process's device tables, but each gets its own settings folder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <pthread.h>
#include <string>
#include <vector>

#include "libs/settings/appinfo.h"
#include "libs/settings/settingsstore.h"
#include "libs/wxfuncs/openclguard.h"
#include "libs/wxfuncs/openclloader.h"
#include "testsupport/tempfolder.h"
#include "testsupport/toolkitenvironment.h"
#include "zel/zelthread.h"

namespace
{

// Runs during static initialization, before the tests start. Googletest takes ownership of the
// environment, so nothing here deletes it; the variable exists just to make the registration
// happen.
[[maybe_unused]] auto* const wxEnv = ::testing::AddGlobalTestEnvironment(new testsupport::ToolkitEnvironment);

TEST(OpenCLErrorName, NamesEveryCodeOfTheTableAndNothingElse)
{
    // The rows sit on the edges of the named ranges: -12 and -30 have names while -13 and -29 fall
    // back to the unknown text, and so does -64 right after -63. Positive codes must fall back
    // too.
    const struct
    {
        int32_t code;
        const char* name;
    } rows[] = {
        {0, "CL_SUCCESS"},
        {-1, "CL_DEVICE_NOT_FOUND"},
        {-5, "CL_OUT_OF_RESOURCES"},
        {-12, "CL_MAP_FAILURE"},
        {-13, "unknown opencl error"},
        {-29, "unknown opencl error"},
        {-30, "CL_INVALID_VALUE"},
        {-36, "CL_INVALID_COMMAND_QUEUE"},
        {-46, "CL_INVALID_KERNEL_NAME"},
        {-54, "CL_INVALID_WORK_GROUP_SIZE"},
        {-63, "CL_INVALID_GLOBAL_WORK_SIZE"},
        {-64, "unknown opencl error"},
        {-1001, "CL_PLATFORM_NOT_FOUND_KHR"},
        {-9999, "NVIDIASPECIFIC invalid read or write to buffer (only from EnQueueNDRnageKernel)"},
        {7, "unknown opencl error"},
        {1, "unknown opencl error"},
    };
    for (const auto& r : rows)
        EXPECT_STREQ(OpenCLErrorName(r.code), r.name) << r.code;
}

// The two properties of a device that the score depends on. The name is borrowed, so the string
// behind it must outlive the call to Best.
struct FakeDevice
{
    const char* name;
    cl_device_type type;
};
// Positions in these vectors become the platform and device indices, so the order of a row is the
// order of enumeration.
struct FakePlatform
{
    const char* name;
    std::vector<FakeDevice> devices;
};

// The pair the enumeration would pick from these platforms.
std::pair<int32_t, int32_t> Best(const std::vector<FakePlatform>& platforms)
{
    // Starts at INT32_MIN with both indices -1, so a lone processor at -1000 is still picked, and
    // platforms without devices give {-1, -1}.
    OpenCLRanking ranking;
    for (size_t p = 0; p < platforms.size(); p++)
    {
        // The bonus belongs to the platform, so it is worked out once and added to the score of
        // each of its devices.
        const int32_t bonus = OpenCLPlatformBonus(platforms[p].name);
        for (size_t d = 0; d < platforms[p].devices.size(); d++)
            ranking.Offer(
                static_cast<int32_t>(p), static_cast<int32_t>(d),
                OpenCLDeviceScore(bonus, platforms[p].devices[d].name, platforms[p].devices[d].type));
    }
    return {ranking.bestPlatform, ranking.bestDevice};
}

constexpr cl_device_type kCpu = CL_DEVICE_TYPE_CPU;
constexpr cl_device_type kGpu = CL_DEVICE_TYPE_GPU;

TEST(OpenCLRanking, ProcessorsLoseAndTiesGoToTheFirstEnumerated)
{
    // In the first row the platform gives 1, so the processor scores 1 + 1 - 1000 = -998 and loses
    // to the plain device with 1. In the row where bonuses add up, the device on Q has 0 + 1 = 1
    // and the later one has 1 + 1 = 2, so {1, 0} wins. Ties stay with the earlier device because
    // only a strictly higher score replaces the best.
    const struct
    {
        const char* what;
        std::vector<FakePlatform> platforms;
        // Expected platform index, then device index.
        std::pair<int32_t, int32_t> best;
    } rows[] = {
        {"a processor with bonus words loses to a plain device",
         {{"NVIDIA CUDA", {{"GeForce AMD cpu", kCpu}, {"plain", kGpu}}}},
         {0, 1}},
        {"a processor on the first platform loses to a later platform's device",
         {{"Portable Computing Language", {{"pthread-haswell-AMD EPYC", kCpu}}}, {"Other", {{"x", kGpu}}}},
         {1, 0}},
        {"a processor combined with another type still scores less",
         {{"Other", {{"hybrid", kCpu | kGpu}, {"y", CL_DEVICE_TYPE_ACCELERATOR}}}},
         {0, 1}},
        {"only processors: the first of them", {{"P", {{"a", kCpu}, {"b", kCpu}}}}, {0, 0}},
        {"equal scores on one platform: the first", {{"P", {{"alpha", kGpu}, {"beta", kGpu}}}}, {0, 0}},
        {"equal scores across platforms: the first",
         {{"P", {{"alpha", kGpu}}}, {"Q", {{"beta", kGpu}}}},
         {0, 0}},
        {"equal bonus scores: the first", {{"P", {{"x", kGpu}, {"CUDA x", kGpu}, {"cuda y", kGpu}}}}, {0, 1}},
        {"platform and device bonus add up",
         {{"Q", {{"Radeon AMD", kGpu}}}, {"AMD Accelerated Parallel Processing", {{"gfx900 amd", kGpu}}}},
         {1, 0}},
        {"no device", {{"P", {}}}, {-1, -1}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Best(r.platforms), r.best) << r.what;
}

TEST(OpenCLRanking, EachBonusWordCountsInThePlatformOrTheDeviceName)
{
    // The mixed upper and lower case is deliberate: a match must not depend on how the maker
    // writes its name.
    const char* const words[] = {"NVIDIA", "Amd", "ATI", "accel", "GeForce", "CUDA"};
    for (const char* w : words)
    {
        const std::string inName = std::string("x ") + w + " y";
        // The plain platform comes first, so only a bonus can move the choice.
        EXPECT_EQ(Best({{"Plain", {{"d", kGpu}}}, {inName.c_str(), {{"d", kGpu}}}}), std::make_pair(1, 0))
            << w;
        // Both devices share one platform and so the same platform bonus; only the word in the
        // second device's own name can lift it from 0 to 1.
        EXPECT_EQ(Best({{"Plain", {{"d", kGpu}, {inName.c_str(), kGpu}}}}), std::make_pair(0, 1)) << w;
        EXPECT_EQ(OpenCLPlatformBonus(inName), 1) << w;
        EXPECT_EQ(OpenCLDeviceScore(0, inName, kGpu), 1) << w;
    }
    EXPECT_EQ(OpenCLPlatformBonus("Portable Computing Language"), 0);
    // 1 from the platform, 0 for the plain name, minus 1000 for the processor.
    EXPECT_EQ(OpenCLDeviceScore(1, "plain", kCpu), -999);
}

TEST(OpenCLBlacklist, WordsIgnoreCaseAndBlanksAndMatchEitherName)
{
    // The padded word stands first in one row and last in the next, so trimming has to work at
    // either end of the list. In "hd graphics" the inner blank is part of the word and must
    // survive. Words that are empty after trimming have to be dropped, since an empty string
    // occurs in every name and would exclude all devices.
    const struct
    {
        const char* list;
        const char* platform;
        const char* device;
        bool skipped;
    } rows[] = {
        {"  PORTABLE ,zzz", "Portable Computing Language", "pthread-haswell-AMD EPYC", true},
        {"zzz,  PORTABLE ", "Portable Computing Language", "pthread-haswell-AMD EPYC", true},
        {"zzz", "Portable Computing Language", "pthread-haswell-AMD EPYC", false},
        // A word found only in the platform's name skips each of its devices.
        {"computing", "Portable Computing Language", "first device", true},
        {"computing", "Portable Computing Language", "second device", true},
        {"HASWELL", "Portable Computing Language", "pthread-haswell-AMD EPYC", true},
        {"haswell", "Portable Computing Language", "pthread-zen", false},
        {"hd graphics", "Apple", "Intel(R) HD Graphics 630", true},
        // Nothing listed, or only blanks and commas, skips nothing.
        {"", "Portable Computing Language", "pthread", false},
        {" , ,,", "Portable Computing Language", "pthread", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(OpenCLBlacklisted(r.list, r.platform, r.device), r.skipped)
            << '"' << r.list << "\" " << r.platform << " / " << r.device;
}

// ---- the crash guard

volatile uintptr_t badAddress = 8;
// Atomic because the handler may run on a thread other than the one that reads the count.
std::atomic<int> previousHandlerCalls{0};
std::atomic<bool> previousHandlerOnMainThread{false};
// Set by HandlerScope, so the handler can tell whether it runs on the thread of the test.
pthread_t testThread;

// Returns normally, so a signal sent with raise lets its thread carry on. After a real fault the
// same instruction would run again and fault again, which is why the tests reach this handler
// through raise.
void PreviousHandler(int)
{
    previousHandlerCalls.fetch_add(1);
    previousHandlerOnMainThread.store(pthread_equal(pthread_self(), testThread) != 0);
}

// Puts PreviousHandler in place for both signals and restores the earlier handlers at the end.
// Create it before calling the guard, because the tests check that the guard hands back the
// handlers it found.
struct HandlerScope
{
    HandlerScope()
    {
        // Zeroed flags leave SA_SIGINFO off, which makes sa_handler the member that counts.
        struct sigaction a = {};
        a.sa_handler = &PreviousHandler;
        sigemptyset(&a.sa_mask);
        sigaction(SIGSEGV, &a, &oldSegv);
        sigaction(SIGBUS, &a, &oldBus);
        // The counter is global and outlives a test, so each scope starts it again from zero.
        previousHandlerCalls = 0;
        testThread = pthread_self();
    }
    ~HandlerScope()
    {
        sigaction(SIGSEGV, &oldSegv, nullptr);
        sigaction(SIGBUS, &oldBus, nullptr);
    }
    struct sigaction oldSegv, oldBus;
};

bool HandlerIsPrevious(int sig)
{
    // A null new action makes sigaction report the current handler without changing it. The
    // SA_SIGINFO flag is tested first because sa_handler and sa_sigaction may share storage.
    struct sigaction now = {};
    sigaction(sig, nullptr, &now);
    return !(now.sa_flags & SA_SIGINFO) && now.sa_handler == &PreviousHandler;
}

// A real fault: the store goes to address 8, which a process normally has not mapped. The address
// is read through a volatile, so the compiler cannot reason the store away.
void Fault(void*)
{
    *reinterpret_cast<volatile int*>(badAddress) = 1;
}

// raise delivers the signal to the calling thread, so the guard meets it on the thread it
// protects.
void RaiseBus(void*)
{
    raise(SIGBUS);
}

// The case without a crash; the 5 proves that the callback really ran.
void Return(void* arg)
{
    *static_cast<int*>(arg) = 5;
}

class FaultingThread : public ZelThread
{
public:
    FaultingThread() : ZelThread("faulting") {}
    void Run() override
    {
        // A sent signal comes back after the handler returns, unlike a real fault.
        raise(SIGSEGV);
        // Reached only if the handler returned to this thread. Had the guard jumped away from
        // here, the flag would stay false.
        done = true;
    }
    std::atomic<bool> done{false};
};

// Waits for the thread inside the guarded call, so the signal arrives while the guard's handlers
// are still installed.
void FaultOnAnotherThread(void* arg)
{
    auto* t = static_cast<FaultingThread*>(arg);
    t->Start();
    t->Wait();
}

TEST(CrashGuard, SurvivesAFaultOnTheGuardedThreadAndPutsTheHandlersBack)
{
    HandlerScope scope;
    EXPECT_TRUE(RunUnderCrashGuard(&Fault, nullptr));
    // A second guarded call right after a crash also shows that the guard can be used again.
    EXPECT_TRUE(RunUnderCrashGuard(&RaiseBus, nullptr));
    int value = 0;
    EXPECT_FALSE(RunUnderCrashGuard(&Return, &value));
    EXPECT_EQ(value, 5);
    // Still zero: the guard took both signals itself and passed neither on.
    EXPECT_EQ(previousHandlerCalls.load(), 0);
    EXPECT_TRUE(HandlerIsPrevious(SIGSEGV));
    EXPECT_TRUE(HandlerIsPrevious(SIGBUS));
    // The jump back left the signals unblocked: the previous handler sees the next one.
    raise(SIGSEGV);
    EXPECT_EQ(previousHandlerCalls.load(), 1);
}

TEST(CrashGuard, AFaultOnAnotherThreadGoesToThePreviousHandler)
{
    HandlerScope scope;
    FaultingThread thread;
    // False, because the guarded thread finished its callback; the signal on the other thread does
    // not count as a crash of the guarded call.
    EXPECT_FALSE(RunUnderCrashGuard(&FaultOnAnotherThread, &thread));
    EXPECT_TRUE(thread.done.load());
    EXPECT_EQ(previousHandlerCalls.load(), 1);
    EXPECT_FALSE(previousHandlerOnMainThread.load());
    EXPECT_TRUE(HandlerIsPrevious(SIGSEGV));
}

// ---- a child process with its own vendor folder

std::map<std::string, std::string> RunChild(const testsupport::TempFolder& folder, const std::string& vendors,
                                            int* exitStatus)
{
    // HOME and XDG_CONFIG_HOME point into the test's folder, so the child's settings land there
    // and not in the user's own. Error output is merged into the pipe, so it shows up in failure
    // messages.
    const std::string command = "env OCL_ICD_VENDORS='" + vendors + "' HOME='" + (folder / "home") +
                                "' XDG_CONFIG_HOME='" + (folder / "config") + "' '" OV_CRASH_CHILD "' 2>&1";
    std::map<std::string, std::string> values;
    FILE* pipe = popen(command.c_str(), "r");
    // *exitStatus is left alone here, so the caller's initial -1 makes its status check fail.
    if (!pipe) return values;
    char line[4096];
    std::string all;
    while (fgets(line, sizeof(line), pipe))
    {
        std::string s(line);
        all += s;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        // Splits at the first equals sign, so a value may contain more of them. Lines without one
        // are kept in the full output only.
        const size_t eq = s.find('=');
        if (eq != std::string::npos) values[s.substr(0, eq)] = s.substr(eq + 1);
    }
    *exitStatus = pclose(pipe);
    // Stored after the loop, so no line printed by the child can replace it.
    values["output"] = all;
    return values;
}

// The text of the product configuration file the child wrote (the only file in its folder).
std::string ChildProductConfig(const testsupport::TempFolder& folder)
{
    std::string text;
    const std::filesystem::path vendor = std::filesystem::path(folder / "config") / "Telmarc";
    // Iterating a missing folder would throw; an empty text lets the caller's search fail with a
    // readable message instead.
    if (!std::filesystem::exists(vendor)) return text;
    for (const auto& entry : std::filesystem::directory_iterator(vendor))
    {
        std::ifstream in(entry.path());
        text.append((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return text;
}

TEST(OpenCLChildProcess, ADriverCrashingInTheFirstPlatformQueryIsSurvived)
{
    testsupport::TempFolder folder("ovoclcrash");
    std::filesystem::create_directories(folder / "vendors");
    std::filesystem::create_directories(folder / "home");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the child starts. Its content names the library that the OpenCL loader should load.
    std::ofstream(folder / "vendors/fake.icd") << OV_FAKE_ICD << "\n";
    int status = -1;
    auto v = RunChild(folder, folder / "vendors", &status);
    EXPECT_EQ(status, 0) << v["output"];
    EXPECT_EQ(v["devices"], "0");
    EXPECT_EQ(v["status"], "OpenCL crashed on clGetPlatformIDs");
    // The second query keeps the crash's status and enters no OpenCL.
    EXPECT_EQ(v["again"], "0");
    EXPECT_EQ(v["secondStatus"], "OpenCL crashed on clGetPlatformIDs");
    EXPECT_EQ(v["callsOnSecond"], "0");
    EXPECT_EQ(v["available"], "0");
    EXPECT_EQ(v["listed"], "0");
    EXPECT_EQ(v["end"], "1") << v["output"];
    // The status must also reach the settings file, which is read after the child has ended.
    EXPECT_NE(ChildProductConfig(folder).find("Status=OpenCL crashed on clGetPlatformIDs"), std::string::npos)
        << ChildProductConfig(folder);
}

TEST(OpenCLChildProcess, AnEmptyVendorFolderReportsNoPlatform)
{
    testsupport::TempFolder folder("ovoclempty");
    std::filesystem::create_directories(folder / "vendors");
    std::filesystem::create_directories(folder / "home");
    int status = -1;
    auto v = RunChild(folder, folder / "vendors", &status);
    EXPECT_EQ(status, 0) << v["output"];
    EXPECT_EQ(v["devices"], "0");
    // With no vendor listed the loader itself answers -1001, so this is an ordinary error result
    // and not the crash path.
    EXPECT_EQ(v["error"], "-1001");
    EXPECT_EQ(v["status"], "CL_PLATFORM_NOT_FOUND_KHR");
    EXPECT_EQ(v["available"], "0");
    EXPECT_EQ(v["listed"], "0");
    EXPECT_NE(ChildProductConfig(folder).find("Status=CL_PLATFORM_NOT_FOUND_KHR"), std::string::npos)
        << ChildProductConfig(folder);
}

// ---- on PoCL

class OpenCLOnPocl : public ::testing::Test
{
protected:
    // The variables must point into the temporary folder before a manager reads or writes
    // settings. Each test gets a new fixture and so an empty folder.
    void SetUp() override
    {
        std::filesystem::create_directories(folder / "home");
        setenv("HOME", (folder / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        SetAppInfo(&app);
    }
    // The app object is a member and dies with the fixture, so the global pointer to it is cleared
    // first.
    void TearDown() override { SetAppInfo(nullptr); }

    static wxString Read(const char* key)
    {
        wxString v;
        // The default text tells a missing key apart from a stored empty value.
        ProductConfigReadString(key, &v, "(absent)");
        return v;
    }

    testsupport::TempFolder folder{"ovocl"};
    DefaultAppInfo app;
};

TEST_F(OpenCLOnPocl, WithoutProcessorDevicesNothingIsListed)
{
    OpenCLManager manager(false);
    // Availability concerns the platform, not the list: OpenCL was found although its one device
    // is a processor and is filtered out.
    EXPECT_TRUE(manager.available);
    EXPECT_NE(manager.handle, nullptr);
    EXPECT_EQ(manager.devices.Count(), 0u);
    EXPECT_EQ(Read("OpenCL/Status"), "Available.");
}

TEST_F(OpenCLOnPocl, WithProcessorDevicesThePoclDeviceIsListedAndEnabled)
{
    OpenCLManager manager(true);
    // An assertion that stops the test, because the next line takes the first entry.
    ASSERT_EQ(manager.devices.Count(), 1u);
    OpenCLDeviceInfo* d = manager.devices[0];
    EXPECT_EQ(d->platformIndex, 0);
    EXPECT_EQ(d->deviceIndex, 0);
    EXPECT_EQ(GetOpenCLPlatformName(0), "Portable Computing Language");
    const wxString device = OpenCLManager::GetDeviceInfo(manager.handle, 0, 0);
    EXPECT_FALSE(device.empty());
    // Platform name, device name, platform index and device index, joined by hyphens. The on/off
    // setting below is stored under this text, so changing the format would orphan saved choices.
    EXPECT_EQ(d->idText, "Portable Computing Language-" + device + "-0-0");
    EXPECT_TRUE(manager.IsDeviceEnabled(d));
    manager.SetDeviceEnabled(d, false);
    EXPECT_FALSE(manager.IsDeviceEnabled(d));
    EXPECT_EQ(Read(("OpenCL/use_" + d->idText).utf8_str()), "0");
    manager.SetDeviceEnabled(d, true);
    EXPECT_TRUE(manager.IsDeviceEnabled(d));
    EXPECT_EQ(GetOpenCLPlatformCount(manager.handle), 1);
    EXPECT_EQ(GetOpenCLDeviceCount(manager.handle), 1);
    EXPECT_EQ(GetOpenCLBestPlatform(), 0);
    EXPECT_EQ(GetOpenCLBestDevice(), 0);
}

TEST_F(OpenCLOnPocl, SwitchingOffAndOnRebuildsTheList)
{
    OpenCLManager manager(true);
    ASSERT_EQ(manager.devices.Count(), 1u);
    manager.SetUse(false);
    EXPECT_EQ(manager.devices.Count(), 0u);
    // Switching off drops the handle along with the list, so code that keeps the manager must
    // expect a null handle.
    EXPECT_EQ(manager.handle, nullptr);
    EXPECT_EQ(Read("OpenCL/use"), "0");
    // Switching off twice must be harmless, with no handle or devices left to release.
    manager.SetUse(false);
    EXPECT_EQ(manager.devices.Count(), 0u);
    manager.SetUse(true);
    EXPECT_EQ(Read("OpenCL/use"), "1");
    ASSERT_EQ(manager.devices.Count(), 1u);
    EXPECT_NE(manager.handle, nullptr);
    EXPECT_TRUE(manager.available);
    // A manager made while the setting is off lists nothing and keeps no handle.
    manager.SetUse(false);
    // The new manager picks up the stored setting although it is given no such argument.
    OpenCLManager off(true);
    EXPECT_FALSE(off.useOpenCL);
    EXPECT_EQ(off.devices.Count(), 0u);
    EXPECT_EQ(off.handle, nullptr);
}

TEST_F(OpenCLOnPocl, ABlacklistWordInAnotherCaseWithBlanksExcludesPocl)
{
    // Written before the manager is created, and a second manager is made after the next write,
    // because the list under test is the one built at construction.
    ProductConfigWriteString("OpenCL/Blacklist", "  PORTABLE ,zzz");
    OpenCLManager manager(true);
    EXPECT_TRUE(manager.available);
    EXPECT_EQ(manager.devices.Count(), 0u);
    ProductConfigWriteString("OpenCL/Blacklist", "zzz");
    OpenCLManager other(true);
    EXPECT_EQ(other.devices.Count(), 1u);
}

TEST_F(OpenCLOnPocl, ContextsOpenOnTheDeviceAndAnswerTheQueries)
{
    OpenCLManager manager(true);
    ASSERT_EQ(manager.devices.Count(), 1u);
    // CreateContext hands over ownership, so the unique_ptr deletes the context.
    std::unique_ptr<OpenCLContext> c(manager.CreateContext(manager.devices[0]));
    ASSERT_TRUE(c->isOpen) << c->status;
    EXPECT_NE(c->context, nullptr);
    EXPECT_NE(c->queue, nullptr);
    EXPECT_GE(c->GetMaxWorkItemSize(0), 1u);
    // Dimension 64 is beyond what the device has, so the query fails and answers 0.
    EXPECT_EQ(c->GetMaxWorkItemSize(64), 0u);
    EXPECT_GT(c->GetLocalMemSize(), 0u);
    EXPECT_GT(c->GetGlobalMemSize(), c->GetLocalMemSize());
    c->Close();
    EXPECT_FALSE(c->isOpen);
    EXPECT_EQ(c->queue, nullptr);

    // PoCL's one device is a processor: refused unless processors are allowed.
    OpenCLContext best;
    // -1 for both indices takes the ranking's best. Processors are marked down but not left out,
    // so the only device is still chosen, and it is the allowCpu argument that refuses it.
    EXPECT_FALSE(best.Open(-1, -1, false));
    EXPECT_FALSE(best.isOpen);
    // The same object can be opened after a refusal.
    EXPECT_TRUE(best.Open(-1, -1, true)) << best.status;
    EXPECT_EQ(best.platformIndex, 0);
    EXPECT_EQ(best.deviceIndex, 0);

    OpenCLContext wrong;
    // Only device 0 exists on this platform. The failure is reported through the return value and
    // a status that begins with the name of the OpenCL call.
    EXPECT_FALSE(wrong.Create(0, 3));
    EXPECT_TRUE(wrong.status.StartsWith("clCreateContext failed:")) << wrong.status;
}

} // namespace
