// The suite holders, handles and readers against the test host, which counts the suites they
// acquire and release and the host objects they leave alive.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/sdk/memorymanager.h"
#include "host/suites/hosthandles.h"
#include "host/suites/hostobjects.h"
#include "host/suites/hostreaders.h"
#include "host/suites/hostsuiteholder.h"
#include "testsupport/tempfolder.h"
#include "tools/ov9-host/testhost.h"

namespace
{
// A gray document with a background, two layers (the second the target) and an alpha channel.
const char* kManifest =
    "[document]\nmode = 1\nwidth = 4\nheight = 3\nbackground = 200\ntarget = 2\n"
    "[background]\nname = Hintergrund\n"
    "[layer 1]\nname = Ebene \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\nwidth = 2\nheight = 2\n"
    "[layer 2]\nname = Top\nx = 1\ny = 1\nwidth = 1\nheight = 1\nvisible = no\n"
    "[channel 1]\nname = Mask\n";

// Gives each test its own host with the manifest's document loaded, and fails any test that leaves
// a host object alive.
class HostSuites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::ofstream(folder / "doc.ini") << kManifest;
        std::string error;
        ASSERT_TRUE(host.document.Load(folder / "doc.ini", error)) << error;
        HostBasicSuite = host.Basic();
    }
    void TearDown() override
    {
        // The holders are globals and outlive the test. They must let go while HostBasicSuite
        // still points to this host, or the next test would find suite pointers from a host that
        // is gone.
        ReleaseHostSuites();
        HostBasicSuite = nullptr;
        EXPECT_EQ(host.LiveObjects(), 0u);
    }

    testsupport::TempFolder folder{"hostsuites"};
    TestHost host;
};

// Uses two suites and releases twice: the counts stay at 1 because the first release cleared the
// stored pointers.
TEST_F(HostSuites, ASecondReleaseReleasesNothing)
{
    DescriptorProcs();
    ControlProcs();
    ReleaseHostSuites();
    EXPECT_EQ(host.released[HOST_SUITE_ACTION_DESCRIPTOR], 1);
    EXPECT_EQ(host.released[HOST_SUITE_ACTION_CONTROL], 1);
    EXPECT_EQ(host.released.count(HOST_SUITE_ZSTRING), 0u); // never acquired, never released
    ReleaseHostSuites();
    EXPECT_EQ(host.released[HOST_SUITE_ACTION_DESCRIPTOR], 1);
    EXPECT_EQ(host.released[HOST_SUITE_ACTION_CONTROL], 1);
    // The next use acquires again.
    DescriptorProcs();
    EXPECT_EQ(host.acquired[HOST_SUITE_ACTION_DESCRIPTOR], 2);
}

// Covers both ways an acquisition can fail, the host refusing the suite and no basic suite being
// set, and both ways the error is reported, raised or returned.
TEST_F(HostSuites, AMissingSuiteRaisesItsErrorFromTheFirstUse)
{
    // The test host offers no channel ports.
    try
    {
        ChannelPortsProcs();
        FAIL() << "no exception";
    }
    catch (uint32_t code)
    {
        // The code travels as unsigned, so it is cast back before it is compared with the signed
        // host error.
        EXPECT_EQ(int32_t(code), kHostErrSuiteMissing);
    }
    EXPECT_EQ(ChannelPortsSuite.lastError, kHostErrSuiteMissing);
    EXPECT_EQ(ChannelPortsSuite.Acquire(false), kHostErrSuiteMissing);
    // With nobody to ask, Acquire returns its starting error. No suite was acquired in this test,
    // so TearDown has nothing to give back without the basic suite.
    HostBasicSuite = nullptr;
    EXPECT_EQ(ZStringSuite.Acquire(false), kHostErrParam);
    EXPECT_EQ(ZStringSuite.suite, nullptr);
}

// Handle procedures that count their calls.
int g_newCalls = 0;
// The counter tells whether a handle came from the record's procedures or from the fallback, since
// both end in NewHandle.
HostHandle CountingNew(int32_t size)
{
    ++g_newCalls;
    return NewHandle(size);
}
char* CountingLock(HostHandle h, uint8_t)
{
    HLock(h);
    return *h;
}
void CountingUnlock(HostHandle h)
{
    HUnlock(h);
}
// Fails on purpose: the record needs some procedure here to count as complete, and these tests
// expect no successful resize.
HostErr SetSize(HostHandle, int32_t)
{
    return kHostErrMemory;
}
int32_t Size(HostHandle h)
{
    return GetHandleSize(h);
}
void Dispose(HostHandle h)
{
    DisposeHandle(h);
}
// Stands in for a lock that fails, so that a handle can be made but not used.
char* FailingLock(HostHandle, uint8_t)
{
    return nullptr;
}

// A complete record: version 1, a count of 8 and eight procedure slots. The seventh slot is null,
// and the record still has to pass as usable.
HostHandleProcs Procs()
{
    return {1, 8, CountingNew, Dispose, Size, SetSize, CountingLock, CountingUnlock, nullptr, Dispose};
}

// Each case spoils one thing in a complete record, then checks both the verdict and that handles
// still work when the record is passed over.
TEST(HostHandles, ProcsAreUsedOnlyWhenCompleteAndOfVersionOne)
{
    struct Case
    {
        const char* name;
        void (*change)(HostHandleProcs&);
        bool usable;
        bool tooNew;
    };
    const Case cases[] = {
        {"complete", [](HostHandleProcs&) {}, true, false},
        {"version 2", [](HostHandleProcs& p) { p.version = 2; }, false, true},
        {"version 0", [](HostHandleProcs& p) { p.version = 0; }, false, false},
        {"seven procedures", [](HostHandleProcs& p) { p.count = 7; }, false, false},
        {"no new", [](HostHandleProcs& p) { p.newProc = nullptr; }, false, false},
        {"no set-size", [](HostHandleProcs& p) { p.setSizeProc = nullptr; }, false, false},
        {"no lock", [](HostHandleProcs& p) { p.lockProc = nullptr; }, false, false},
        {"no unlock", [](HostHandleProcs& p) { p.unlockProc = nullptr; }, false, false},
    };
    for (const Case& c : cases)
    {
        HostHandleProcs procs = Procs();
        c.change(procs);
        // Starts as the opposite of the expected value, so the check passes only if
        // HandleProcsUsable really writes it.
        bool tooNew = !c.tooNew;
        EXPECT_EQ(HandleProcsUsable(&procs, &tooNew), c.usable) << c.name;
        EXPECT_EQ(tooNew, c.tooNew) << c.name;

        // Whatever serves, the handle works; the record's procedures serve only when usable.
        g_newCalls = 0;
        HostHandle h = NewHostHandle(&procs, 24);
        ASSERT_NE(h, nullptr) << c.name;
        // A usable record makes the handle itself, one call; an unusable one leaves the counter at
        // 0 although the handle exists.
        EXPECT_EQ(g_newCalls, c.usable ? 1 : 0) << c.name;
        EXPECT_EQ(GetHostHandleSize(&procs, h), 24) << c.name;
        char* data = LockHostHandle(&procs, h, true);
        ASSERT_EQ(data, *h) << c.name;
        // Writes the whole 24 bytes, so a block smaller than its reported size would be overrun
        // here.
        std::memset(data, 7, 24);
        UnlockHostHandle(&procs, h);
        DisposeHostHandle(&procs, h);
    }
    // No record at all is unusable too, and the flag for a newer version may be left out.
    EXPECT_FALSE(HandleProcsUsable(nullptr));
}

// Calls LockParameterBlock twice with the same handle variable: the first call makes the handle,
// the second must reuse it and change only where the block points.
TEST(HostHandles, TheParameterBlockIsMadeOnceAndRepointedOnEveryCall)
{
    HostHandleProcs procs = Procs();
    HostHandle data = nullptr;
    // The starting values are not zero, so reading 0 afterwards shows that each call cleared the
    // result it was given.
    int16_t firstResult = 5, secondResult = 9;
    int firstRecord = 0, secondRecord = 0;
    g_newCalls = 0;
    HostParameterBlock* block = LockParameterBlock(&firstResult, &firstRecord, &procs, 16, &data);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(g_newCalls, 1);
    EXPECT_EQ(block->result, &firstResult);
    EXPECT_EQ(block->record, &firstRecord);
    EXPECT_EQ(firstResult, 0);
    HostHandle kept = data;
    block = LockParameterBlock(&secondResult, &secondRecord, &procs, 16, &data);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(data, kept);
    EXPECT_EQ(g_newCalls, 1);
    // The block is the handle's own memory, not a copy, so it lives no longer than the handle.
    EXPECT_EQ(reinterpret_cast<char*>(block), *kept);
    EXPECT_EQ(block->result, &secondResult);
    EXPECT_EQ(block->record, &secondRecord);
    EXPECT_EQ(secondResult, 0);
    DisposeHostHandle(&procs, data);
}

// Two failures with different ownership: a handle the caller brought stays the caller's, while one
// made during the call must not reach the caller.
TEST(HostHandles, ABlockThatCannotBeHadGivesNull)
{
    HostHandleProcs procs = Procs();
    int16_t result = 3;
    // An existing handle too small for the block: writing the two pointers would overrun it.
    HostHandle small = NewHostHandle(&procs, 8);
    HostHandle data = small;
    // 8 bytes against the 16 asked for is refused before anything is written, so the result keeps
    // its 3.
    EXPECT_EQ(LockParameterBlock(&result, nullptr, &procs, 16, &data), nullptr);
    EXPECT_EQ(data, small);
    EXPECT_EQ(result, 3);
    DisposeHostHandle(&procs, small);
    // A new handle that cannot be locked is disposed of and not stored.
    procs.lockProc = FailingLock;
    data = nullptr;
    g_newCalls = 0;
    EXPECT_EQ(LockParameterBlock(&result, nullptr, &procs, 16, &data), nullptr);
    EXPECT_EQ(g_newCalls, 1);
    EXPECT_EQ(data, nullptr);
}

// Puts one value of several types into a descriptor and reads each back through GetTypedValue,
// together with the calls it must refuse.
TEST_F(HostSuites, TypedValuesByType)
{
    HostDescriptorHandle d(true);
    const HostActionDescriptorProcs* p = DescriptorProcs();
    p->PutString(d.Get(), HostCode("Five"), "abcde");
    p->PutUnitFloat(d.Get(), HostCode("Unit"), kHostUnitPercent, 150);
    p->PutInteger(d.Get(), HostCode("Int "), -4);
    p->PutEnumerated(d.Get(), HostCode("Enum"), HostCode("Ordn"), HostCode("Trgt"));
    // Raw data has no case in GetTypedValue's switch, so this entry serves the unknown type check
    // below.
    p->PutData(d.Get(), HostCode("Data"), 3, "xyz");

    struct Case
    {
        const char* name;
        uint32_t capacity;
        HostErr err;
        const char* text; // what the buffer holds afterwards
    };
    const Case texts[] = {
        {"room for the terminator", 6, kHostNoErr, "abcde"},
        {"capacity equal to the length", 5, kHostErrParam, "#########"},
        {"shorter buffer", 3, kHostErrParam, "#########"},
    };
    for (const Case& c : texts)
    {
        char buffer[10];
        // Nine filler characters and a zero make the buffer a valid string even when nothing is
        // written, so a refused read shows as nine unchanged marks.
        std::memset(buffer, '#', sizeof buffer);
        buffer[9] = 0;
        uint32_t capacity = c.capacity;
        EXPECT_EQ(GetTypedValue(d.Get(), HostCode("Five"), buffer, &capacity), c.err) << c.name;
        // The length is reported in every case, also when the text did not fit.
        EXPECT_EQ(capacity, 5u) << c.name;
        EXPECT_STREQ(buffer, c.text) << c.name;
    }

    int32_t untouched = 77;
    // A missing key is a success that writes nothing, so only the kept 77 tells it from a real
    // read.
    EXPECT_EQ(GetTypedValue(d.Get(), HostCode("Miss"), &untouched, nullptr), kHostNoErr);
    EXPECT_EQ(untouched, 77);
    char raw[4];
    EXPECT_EQ(GetTypedValue(d.Get(), HostCode("Data"), raw, nullptr), kHostErrNotImplemented);

    double value = 0;
    HostType unit = 0;
    EXPECT_EQ(GetTypedValue(d.Get(), HostCode("Unit"), &value, nullptr), kHostErrParam); // unit is required
    EXPECT_EQ(GetTypedValue(d.Get(), HostCode("Unit"), &value, &unit), kHostNoErr);
    EXPECT_EQ(value, 150);
    EXPECT_EQ(unit, kHostUnitPercent);
    // The key exists here, so the null output is an error, unlike with a missing key.
    EXPECT_EQ(GetTypedValue(d.Get(), HostCode("Int "), nullptr, nullptr), kHostErrParam);
    int32_t integer = 0;
    EXPECT_EQ(GetTypedValue(d.Get(), HostCode("Int "), &integer, nullptr), kHostNoErr);
    EXPECT_EQ(integer, -4);
    HostType type = 0, enumerated = 0;
    EXPECT_EQ(GetTypedValue(d.Get(), HostCode("Enum"), &enumerated, nullptr), kHostErrParam);
    EXPECT_EQ(GetTypedValue(d.Get(), HostCode("Enum"), &enumerated, &type), kHostNoErr);
    EXPECT_EQ(type, HostCode("Ordn"));
    EXPECT_EQ(enumerated, HostCode("Trgt"));
}

// Reads the manifest's document through each kind of reference: the target, an index and the
// background layer.
TEST_F(HostSuites, PropertiesOfTheDocumentItsLayersAndTheBackground)
{
    int32_t layers = 0, item = 0;
    EXPECT_EQ(GetTargetProperty(HostCode("Dcmn"), HostCode("NmbL"), &layers, nullptr), kHostNoErr);
    EXPECT_EQ(layers, 2);
    // With a background, the item index of layer list entry 2 is 3.
    EXPECT_EQ(GetTargetProperty(HostCode("Lyr "), HostCode("ItmI"), &item, nullptr), kHostNoErr);
    EXPECT_EQ(item, 3);
    uint8_t visible = 1;
    // Layer 2 is the one the manifest hides. The variable starts at 1, so a read that wrote
    // nothing would be noticed.
    EXPECT_EQ(GetIndexedProperty(2, HostCode("Lyr "), HostCode("Vsbl"), &visible, nullptr), kHostNoErr);
    EXPECT_EQ(visible, 0);
    // The manifest has two layers, so index 3 is past the end.
    EXPECT_NE(GetIndexedProperty(3, HostCode("Lyr "), HostCode("Vsbl"), &visible, nullptr), kHostNoErr);

    HostActionDescriptor* whole = nullptr;
    ASSERT_EQ(GetIndexedProperty(1, HostCode("Lyr "), 0, &whole, nullptr), kHostNoErr);
    ASSERT_NE(whole, nullptr);
    // The name holds characters of two, three and four UTF-8 bytes, so it runs through each
    // multi-byte branch of AppendUtf8 and, for the last one, through a surrogate pair.
    EXPECT_STREQ(GetStringValue(whole, HostCode("Nm  "), "Layer").c_str(),
                 "Ebene \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_STREQ(GetStringValue(whole, HostCode("Miss"), "Layer").c_str(), "Layer");
    // Key 0 passed ownership to the test through a plain pointer; without this call TearDown would
    // count a live object.
    DescriptorProcs()->Free(whole);

    HostDescriptorHandle background;
    EXPECT_TRUE(GetBackgroundProperty(HostCode("Nm  "), background));
    EXPECT_STREQ(GetStringValue(background.Get(), HostCode("Nm  "), "Background").c_str(), "Hintergrund");
    // The holder from the read above is used again, now with a key the background does not have.
    EXPECT_FALSE(GetBackgroundProperty(HostCode("Nope"), background));
    host.document.hasBackground = false;
    EXPECT_FALSE(GetBackgroundProperty(HostCode("Nm  "), background));
}

// The manifest starts with layer 2 as the target, so reading 1 after the first selection proves
// that it moved.
TEST_F(HostSuites, SelectingAnElementAndReadingThePlayResult)
{
    EXPECT_EQ(SelectIndexedElement(HostCode("Lyr "), 1), kHostNoErr);
    EXPECT_EQ(host.document.target, 1);
    // An index past the layers must report an error and leave the target where it was.
    EXPECT_NE(SelectIndexedElement(HostCode("Lyr "), 9), kHostNoErr);
    EXPECT_EQ(host.document.target, 1);

    EXPECT_EQ(CheckPlayResult(nullptr), -1);
    HostDescriptorHandle result(true);
    EXPECT_EQ(CheckPlayResult(result.Get()), 0);
    // The presence of the key alone turns the answer to -1; its text is not looked at.
    DescriptorProcs()->PutString(result.Get(), HostCode("Msge"), "done");
    EXPECT_EQ(CheckPlayResult(result.Get()), -1);
}

// Every reader, run while the host fails its n-th call: whatever the failure, nothing the
// reader made stays alive.
void RunReaders()
{
    int32_t layers = 0;
    GetTargetProperty(HostCode("Dcmn"), HostCode("NmbL"), &layers, nullptr);
    // What a reader hands over goes straight into a holder, so a raised error frees it too.
    HostDescriptorHandle whole;
    // The later reads need the layer's descriptor, so they run only when it arrived. Other return
    // codes are ignored here, because the caller checks only for objects left alive.
    if (GetIndexedProperty(1, HostCode("Lyr "), 0, whole.Receive(), nullptr) == kHostNoErr)
    {
        GetStringValue(whole.Get(), HostCode("Nm  "), "Layer");
        HostDescriptorHandle bounds;
        HostType cls = 0;
        HostType boundsID = 0;
        ControlProcs()->StringIDToTypeID("bounds", &boundsID);
        GetTypedValue(whole.Get(), boundsID, bounds.Receive(), &cls);
    }
    char name[64];
    uint32_t capacity = sizeof name;
    GetIndexedProperty(1, HostCode("Chnl"), HostCode("ChnN"), name, &capacity);
    HostDescriptorHandle background;
    GetBackgroundProperty(HostCode("Nm  "), background);
    SelectIndexedElement(HostCode("Lyr "), 2);
}

// Measures how many host calls a clean run makes, then repeats the run once for each of them with
// that call failing. This reaches the error exits between the steps of the readers, including the
// raised ones.
TEST_F(HostSuites, ReadersFreeAllTheyOwnAsTheHostFailsEachCall)
{
    // The calls of one clean run: acquisitions included, since each run starts with none.
    const int64_t before = host.calls;
    RunReaders();
    // The suites go back before the calls are counted, so calls made by the release fall within
    // the range as well.
    ReleaseHostSuites();
    const int64_t clean = host.calls - before;
    // Guards against a loop that proves little because the readers gave up early even in the clean
    // run.
    ASSERT_GT(clean, 20);
    for (int n = 1; n <= clean; ++n)
    {
        host.FailCall(n);
        try
        {
            RunReaders();
        }
        catch (uint32_t)
        {
            // a suite that could not be acquired leaves as its code
        }
        // Releasing here makes the next run acquire its suites afresh, which keeps its call
        // numbers in line with the clean run up to the failing call.
        ReleaseHostSuites();
        EXPECT_EQ(host.LiveObjects(), 0u) << "host call " << n << " failing";
    }
    host.FailCall(0);
}
} // namespace
