// The automation entry end to end: the test host calls the entry in this process, the entry
// enters the toolkit with a small application that records what it was started with and then
// completes or abandons the run, and vantry answers the probe from the host's filter process.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>

#include "host/automationentry.h"
#include "host/exportentry.h"
#include "host/proxycommand.h"
#include "host/psplugincodec.h"
#include "host/suites/hostsuiteholder.h"
#include "libs/wxapp/hostedmode.h"
#include "tools/ov9-host/testhost.h"

namespace
{
// Tests the automation and export entries by calling them in this process against a fake host. The
// toolkit makes the application registered in SetUp, whose OnInit copies the entry's globals into
// `seen` and then runs the test's `atInit` callback, so a test does its work inside the entry's
// call and checks it afterwards. What the host saw is read from its log, its document and its
// suite counts. A run counts as completed when the callback has cleared CurrentAutomationData.
// `seen`, `atInit` and the entry's own state are process globals, so the fixture resets them
// around each test.
constexpr HostType C(const char (&c)[5])
{
    return HostCode(c);
}

// What the application saw when it started; reset before each call.
struct Started
{
    int runs = 0;
    bool hosted = false;
    // Starts at -1 because 0 and 1 are both real answers here: an automation "Do It" gives 0 and
    // its about call gives 1.
    intptr_t about = -1;
    bool withData = false;
    int argc = -1;
};
Started seen;
// What the application does at its initialisation: complete the batch, or leave.
std::function<void()> atInit;

// Copies the globals while the run is still on, since the entry clears or changes them before the
// test can look.
class EntryTestApp : public HostedToolkitApp
{
public:
    bool OnInit() override
    {
        // Counted before the callback, so a run whose callback stops early at a failed ASSERT
        // still shows up as a run.
        ++seen.runs;
        seen.hosted = HostedMode::IsOn();
        seen.about = AboutRequest;
        seen.withData = CurrentAutomationData != nullptr;
        seen.argc = argc;
        // Calling an empty std::function throws, and several tests leave the callback unset to
        // stand for a user who just leaves.
        if (atInit) atInit();
        // The run ends here: no main loop.
        return false;
    }
};
wxAppConsole* CreateEntryTestApp()
{
    // The toolkit takes ownership of the application and deletes it, so each run gets a new
    // object.
    return new EntryTestApp;
}

HostLayer Layer(const char* name, int x, int y, int w, int h)
{
    HostLayer l;
    l.name = name;
    l.x = x, l.y = y, l.width = w, l.height = h;
    // Three colour planes and a coverage plane, all 200, so the layer is partly transparent:
    // 200/255. The sizes are widened before the multiplication.
    l.planes.assign(4, std::vector<float>(size_t(w) * size_t(h), 200.0f));
    return l;
}

// An 8 x 6 RGB picture with two overlapping layers. "one" covers columns 1 to 4 and rows 1 to 3,
// "two" columns 2 to 6 and rows 0 to 4, so (3,2) lies in both and (0,0) in neither; the export
// test relies on those two points.
HostDocument Document()
{
    HostDocument d;
    d.mode = kHostModeRGB;
    d.width = 8, d.height = 6;
    d.background = {255, 255, 255};
    d.backgroundLayer = Layer("Background", 0, 0, 8, 6);
    // The background keeps its colour planes only; it has no coverage.
    d.backgroundLayer.planes.resize(3);
    d.layers.push_back(Layer("one", 1, 1, 4, 3));
    d.layers.push_back(Layer("two", 2, 0, 5, 5));
    d.layers.back().visible = false;
    HostAlphaChannel alpha;
    alpha.name = "Alpha 1";
    // One value for each pixel: 8 * 6 = 48.
    alpha.plane.assign(48, 0);
    d.channels.push_back(alpha);
    // Layers count from 1 here, so the target is "two", the hidden one. That makes the restore
    // tests cover hiding it again.
    d.target = 2;
    return d;
}

struct AutomationEntry : ::testing::Test
{
    TestHost host;
    // Points into host.plugins, which owns the object. It stays valid when that vector grows,
    // because only the unique_ptr moves, not the plug-in.
    HostPlugin* self = nullptr;

    void SetUp() override
    {
        // Must be set before any call, as the toolkit uses this function to make its application
        // when the entry starts it.
        wxApp::SetInitializerFunction(CreateEntryTestApp);
        seen = Started();
        atInit = nullptr;
        ProxySenderState = ProxySender();
        host.filterProgram = OV9_HOST;
        host.document = Document();
        host.parameters = {kHostPlaySilent, 0, nullptr};
    }
    void TearDown() override
    {
        // The callbacks capture locals of the test body by reference, and those are gone by now.
        atInit = nullptr;
        SetExportRecord(nullptr);
        // The fixture's members are destroyed after TearDown, so the host still exists during this
        // call.
        ReleaseHostSuites();
    }
    void LoadVantry()
    {
        std::string error;
        ASSERT_TRUE(host.LoadPlugins(OV_PLUGINS_DIR, error)) << error;
    }
    HostPlugin& Self()
    {
        if (!self)
        {
            auto p = std::make_unique<HostPlugin>();
            p->role = "automation";
            p->displayName = "Ornaxo Vell";
            p->automation = AutoPluginMain;
            // Taken before the move below, which leaves `p` null.
            self = p.get();
            host.plugins.push_back(std::move(p));
        }
        return *self;
    }
    int32_t Call(const char* caller, const char* selector)
    {
        return host.CallAutomation(Self(), caller, selector);
    }
    // Plays after the application ran, as event codes.
    std::vector<std::string> PlaysAfterApp(size_t from) const
    {
        std::vector<std::string> out;
        // A play's log line is "play " and then a four-character code, so five characters are
        // skipped and four kept. Short codes keep their padding, as in "Hd  ".
        for (size_t i = from; i < host.log.size(); ++i)
            if (host.log[i].rfind("play ", 0) == 0) out.push_back(host.log[i].substr(5, 4));
        return out;
    }
    bool SuitesBalanced() const
    {
        // Compares the counts name by name: a suite acquired twice and released once fails, and so
        // does one released more often than acquired.
        for (const auto& [name, count] : host.acquired)
        {
            auto it = host.released.find(name);
            if (it == host.released.end() || it->second != count) return false;
        }
        return true;
    }
    bool Logged(const std::string& prefix) const
    {
        for (const std::string& line : host.log)
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

void Complete()
{
    // A null pointer is the sign of a completed batch. If it is still set when the application
    // ends, the entry answers with an error instead of 0.
    CurrentAutomationData = nullptr;
}

TEST_F(AutomationEntry, AboutRunsTheApplicationWithTheRequestOnly)
{
    const HostDocument before = host.document;
    EXPECT_EQ(Call(HOST_CALLER_INTERFACE, HOST_SELECTOR_ABOUT), 0);
    EXPECT_EQ(seen.runs, 1);
    EXPECT_TRUE(seen.hosted);
    // The plain request value 1; the export entry's about call passes the address of the host's
    // record in the same variable.
    EXPECT_EQ(seen.about, 1);
    EXPECT_FALSE(seen.withData);
    EXPECT_EQ(seen.argc, 0) << "the toolkit is entered with an empty command line";
    // An about call opens no history scope, so it can leave no step behind.
    EXPECT_FALSE(Logged("suspend"));
    EXPECT_EQ(host.document, before);
    EXPECT_TRUE(SuitesBalanced());
}

TEST_F(AutomationEntry, OtherCallersAndSelectorsAnswerZero)
{
    // Known callers with a selector that is not theirs, and strings the entry does not know at
    // all.
    const struct
    {
        const char* caller;
        const char* selector;
    } cases[] = {{HOST_CALLER_HOST, HOST_SELECTOR_ABOUT},
                 {HOST_CALLER_INTERFACE, HOST_SELECTOR_DO_IT},
                 {"Someone", "Do It"},
                 {HOST_CALLER_HOST, "Undo"}};
    const HostDocument before = host.document;
    for (const auto& c : cases)
    {
        EXPECT_EQ(Call(c.caller, c.selector), 0) << c.caller << "/" << c.selector;
        EXPECT_TRUE(SuitesBalanced()) << c.caller << "/" << c.selector;
    }
    // The answer 0 alone could also mean a successful run, so the count shows that the application
    // was not started.
    EXPECT_EQ(seen.runs, 0);
    EXPECT_EQ(host.document, before);
}

TEST_F(AutomationEntry, ACompletedRunRestoresLayerAndChannelsInOneHistoryStep)
{
    LoadVantry();
    size_t appAt = 0;
    atInit = [&]
    {
        // Taken inside the application, so the plays the entry made while probing the document are
        // left out.
        appAt = host.log.size();
        // The batch selects something else, then completes.
        ASSERT_TRUE(CurrentAutomationData->SelectChannel(3));
        Complete();
    };
    EXPECT_EQ(Call(HOST_CALLER_HOST, HOST_SELECTOR_DO_IT), 0);
    EXPECT_EQ(seen.runs, 1);
    EXPECT_TRUE(seen.withData);
    EXPECT_EQ(seen.about, 0);
    EXPECT_EQ(host.document.history, (std::vector<std::string>{"Ornaxo Vell"}));
    // The batch's own select; then the target made current again, the hidden target hidden
    // again as no layer stays current, and the visible channels.
    const std::vector<std::string> after = PlaysAfterApp(appAt);
    // Seven plays: one select by the batch, one for the target, one hide, and four selects for the
    // three colour channels and "Alpha 1".
    EXPECT_EQ(after, (std::vector<std::string>{"slct", "slct", "Hd  ", "slct", "slct", "slct", "slct"}));
    EXPECT_EQ(host.document.target, 2);
    EXPECT_EQ(host.document.selectedChannels, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(host.document.layers[1].visible);
    EXPECT_EQ(CurrentAutomationData, nullptr);
    EXPECT_TRUE(SuitesBalanced());
}

TEST_F(AutomationEntry, WithoutTargetLayerOnlyTheChannelsAreRestored)
{
    LoadVantry();
    // -1 stands for no current layer.
    host.document.target = -1;
    size_t appAt = 0;
    atInit = [&]
    {
        appAt = host.log.size();
        Complete();
    };
    EXPECT_EQ(Call(HOST_CALLER_HOST, HOST_SELECTOR_DO_IT), 0);
    ASSERT_EQ(seen.runs, 1);
    // Only the four channel selects remain of the seven in the test above: no batch select, no
    // target select and no hide.
    EXPECT_EQ(PlaysAfterApp(appAt), (std::vector<std::string>{"slct", "slct", "slct", "slct"}));
    for (size_t i = appAt; i < host.log.size(); ++i)
        if (host.log[i].rfind("play slct", 0) == 0)
        {
            // A layer select and a channel select share the code "slct"; the rest of the line
            // tells them apart.
            EXPECT_NE(host.log[i].find("Chnl"), std::string::npos) << host.log[i];
        }
}

TEST_F(AutomationEntry, AnAbandonedRunIsCancelledRolledBackAndRestoresNothing)
{
    LoadVantry();
    const HostDocument before = host.document;
    size_t appAt = 0;
    atInit = [&]
    {
        appAt = host.log.size();
        // The user changed the canvas and left without running the batch.
        ASSERT_EQ(SetHostCanvasSize(20, 20, true, false), 0);
    };
    EXPECT_EQ(Call(HOST_CALLER_HOST, HOST_SELECTOR_DO_IT), kHostErrCancelled);
    // The canvas change is the only play, so no select or hide followed the abandoned run.
    EXPECT_EQ(PlaysAfterApp(appAt), (std::vector<std::string>{"CnvS"}));
    EXPECT_EQ(host.document, before) << "the host takes the step back";
    EXPECT_EQ(CurrentAutomationData, nullptr) << "no pointer to the gone data is left";
    EXPECT_TRUE(SuitesBalanced());
}

TEST_F(AutomationEntry, AFailedBandTransferIsTheResultOfTheIncompleteRun)
{
    LoadVantry();
    const HostDocument before = host.document;
    atInit = [&]
    {
        // A job's band cannot be read; its failure ends the run before the batch completes.
        host.AnswerPlays(1, 1, kHostErrParam);
        ProxyRowRequest band;
        band.bottom = 1, band.right = 1;
        EXPECT_FALSE(RequestPluginRows(band));
    };
    // The failed transfer gives 1 in place of the cancel code, although CurrentAutomationData was
    // left set just as in a cancelled run.
    EXPECT_EQ(Call(HOST_CALLER_HOST, HOST_SELECTOR_DO_IT), 1);
    EXPECT_EQ(host.document, before);
    // The next incomplete run without a failed transfer is a plain cancel again.
    atInit = nullptr;
    EXPECT_EQ(Call(HOST_CALLER_HOST, HOST_SELECTOR_DO_IT), kHostErrCancelled);
    EXPECT_TRUE(SuitesBalanced());
}

TEST_F(AutomationEntry, WithoutTheProxyPluginTheProbesErrorIsTheResult)
{
    // No vantry loaded: the proxy event has no plug-in.
    const int32_t result = Call(HOST_CALLER_HOST, HOST_SELECTOR_DO_IT);
    EXPECT_NE(result, 0);
    EXPECT_NE(result, kHostErrCancelled);
    // 'fbar' is the answer for a failure inside the history scope, as the last test shows; this
    // error must stay distinct from it.
    EXPECT_NE(result, int32_t(HostCode("fbar")));
    EXPECT_EQ(seen.runs, 0);
    EXPECT_TRUE(host.document.history.empty());
}

TEST_F(AutomationEntry, ALayerWithoutBoundsGivesItsCode)
{
    LoadVantry();
    // This is layer "one", not the target, so the check reaches beyond the current layer.
    host.document.layers[0].hasBounds = false;
    EXPECT_EQ(Call(HOST_CALLER_HOST, HOST_SELECTOR_DO_IT), int32_t(HostCode("PiH0")));
    EXPECT_EQ(seen.runs, 0);
}

TEST_F(AutomationEntry, TwoCallsInOneProcessRunTwice)
{
    LoadVantry();
    atInit = Complete;
    EXPECT_EQ(Call(HOST_CALLER_HOST, HOST_SELECTOR_DO_IT), 0);
    EXPECT_EQ(Call(HOST_CALLER_HOST, HOST_SELECTOR_DO_IT), 0);
    // `seen` is not reset between the calls, so the count adds up.
    EXPECT_EQ(seen.runs, 2);
    EXPECT_TRUE(seen.hosted) << "hosted mode stays on";
    EXPECT_EQ(host.document.history.size(), 2u);
}

TEST_F(AutomationEntry, RecordedRunWithoutDialog)
{
    HostActionParameters parameters{kHostPlaySilent, 0, nullptr};
    // The global keeps the address of a local, so it is set back to null before the test ends.
    RecordedActionParameters = &parameters;
    EXPECT_TRUE(IsRecordedRunWithoutDialog());
    parameters.playInfo = kHostPlayDialog;
    EXPECT_FALSE(IsRecordedRunWithoutDialog());
    parameters.playInfo = kHostPlaySilent;
    HostExportRecord record{};
    // A set record alone means export mode; its contents are all zero here.
    SetExportRecord(&record);
    EXPECT_FALSE(IsRecordedRunWithoutDialog()) << "export mode";
    SetExportRecord(nullptr);
    RecordedActionParameters = nullptr;
    EXPECT_FALSE(IsRecordedRunWithoutDialog());
    // A "Do It" from the host stores its parameters and clears the export record.
    SetExportRecord(&record);
    host.parameters.playInfo = kHostPlayDialog;
    // No vantry is loaded, so this call fails at the probe. The result is ignored because the
    // parameters are stored and the record cleared before that point.
    Call(HOST_CALLER_HOST, HOST_SELECTOR_DO_IT);
    EXPECT_EQ(RecordedActionParameters, &host.parameters);
    EXPECT_TRUE(IsAutomationMode());
    EXPECT_FALSE(IsRecordedRunWithoutDialog());
    RecordedActionParameters = nullptr;
}

TEST_F(AutomationEntry, TheProbeMarksALayerWithoutPixels)
{
    LoadVantry();
    host.document.layers[0].kind = HostLayer::NoPixels;
    // Filled during the run, since the automation data is gone once the call returns.
    std::vector<int> kinds;
    atInit = [&]
    {
        AutomationFilterData& data = *CurrentAutomationData;
        for (int32_t n : {1, 2})
        {
            // The layer is made current before it is probed, and both steps use the same number,
            // counted from 1.
            ASSERT_TRUE(data.MakeLayerCurrent(n));
            data.ProbeLayer(uint64_t(n));
            kinds.push_back(data.layers[uint64_t(n)]->kind);
        }
        EXPECT_FALSE(data.IsLayerUsable(1));
        EXPECT_TRUE(data.IsLayerUsable(2));
        Complete();
    };
    EXPECT_EQ(Call(HOST_CALLER_HOST, HOST_SELECTOR_DO_IT), 0);
    EXPECT_EQ(kinds, (std::vector<int>{tcPsLayer::kNoPixels, tcPsLayer::kPixels}));
}

struct ExportEntry : AutomationEntry
{
};

TEST_F(ExportEntry, AboutRunsTheApplicationWithTheHostsRecord)
{
    bool automation = true;
    // A non-null marker that is not dereferenced. Finding null afterwards proves that the callback
    // ran and read the global.
    const HostParameterBlock* block = reinterpret_cast<HostParameterBlock*>(1);
    atInit = [&]
    {
        automation = IsAutomationMode();
        block = ExportParameterBlock;
    };
    host.CallExportAbout(PluginMain);
    EXPECT_EQ(seen.runs, 1);
    EXPECT_TRUE(seen.hosted);
    EXPECT_EQ(seen.about, reinterpret_cast<intptr_t>(&host.aboutRecord));
    EXPECT_EQ(block, nullptr);
    EXPECT_TRUE(automation) << "the about call sets no record";
    EXPECT_TRUE(SuitesBalanced());
}

// The host's loop: prepare caps the buffer, start runs the application, which reads the merged
// image (colour, then coverage) and asks for one more band; continue ends the loop.
TEST_F(ExportEntry, TheHostsLoopEndsWhenContinueEmptiesTheRectangle)
{
    host.document.hasBackground = false;
    host.document.layers[1].visible = true;
    host.document.target = 1;
    // Above the cap, so prepare has to lower it: 1000000 becomes 524288, which is 512 * 1024.
    host.document.exportMaxData = 1000000;
    for (bool big : {false, true})
    {
        seen = Started();
        int32_t maxData = 0;
        bool automation = true;
        std::vector<uint8_t> firstPixel, insidePixel;
        ExportImageSize size;
        PixelFormat format;
        atInit = [&]
        {
            automation = IsAutomationMode();
            ASSERT_NE(ExportParameterBlock, nullptr);
            auto* r = static_cast<HostExportRecord*>(ExportParameterBlock->record);
            maxData = r->maxData;
            size = ExportHostImageSize();
            format = HostModeToPixelFormat(false, nullptr);
            // Planes 0 to 3 are asked for together, so colour and coverage arrive interleaved,
            // four bytes a pixel. The rectangle below is top, left, bottom, right, and has to be
            // set before advanceState, which fills the buffer for it.
            r->loPlane = 0;
            r->hiPlane = int16_t(r->planes - 1);
            if (r->PluginUsing32BitCoordinates)
                r->theRect32 = {0, 0, 6, 8};
            else
                r->theRect = {0, 0, 6, 8};
            ASSERT_EQ(r->advanceState(), 0);
            ASSERT_NE(r->data, nullptr);
            const auto* rows = static_cast<const uint8_t*>(r->data);
            firstPixel.assign(rows, rows + 4);
            // The pixel at column 3, row 2: two full rows down by the host's row stride, then 3 *
            // 4 = 12 bytes along. It is copied out because the buffer is not the test's to keep.
            const uint8_t* at = rows + 2 * r->rowBytes + 3 * 4;
            insidePixel.assign(at, at + 4);
        };
        EXPECT_EQ(host.CallExport(PluginMain, big), 0);
        EXPECT_FALSE(automation);
        EXPECT_EQ(maxData, 524288);
        EXPECT_EQ(size.width, 8);
        EXPECT_EQ(size.height, 6);
        EXPECT_TRUE(format == PixelFormat::FromCmsFormat(0x40099)) << "RGB with its coverage";
        // (0,0) lies outside both layers: nothing covers it. (3,2) is covered by both layers of
        // coverage 200/255: 255 * (1 - (55/255)^2) = 243.1.
        EXPECT_EQ(firstPixel, (std::vector<uint8_t>{0, 0, 0, 0})) << big;
        EXPECT_EQ(insidePixel, (std::vector<uint8_t>{200, 200, 200, 243})) << big;
        // The application leaves its rectangle set, so the host calls continue once, and that call
        // empties it.
        EXPECT_EQ(host.exportContinues, 1) << big;
        EXPECT_TRUE(Logged("export finish -> 0"));
        EXPECT_TRUE(SuitesBalanced());
        // Otherwise the finish line of the first pass would satisfy the check in the second.
        host.log.clear();
    }
}

TEST_F(ExportEntry, ASmallBufferIsKeptAndNoBandIsAsked)
{
    // Below the 524288 cap, so prepare must leave it alone; the cap only lowers.
    host.document.exportMaxData = 100000;
    int32_t maxData = 0;
    atInit = [&] { maxData = static_cast<HostExportRecord*>(ExportParameterBlock->record)->maxData; };
    EXPECT_EQ(host.CallExport(PluginMain), 0);
    EXPECT_EQ(maxData, 100000) << "a small buffer is kept";
    EXPECT_EQ(host.exportContinues, 0) << "no rectangle was asked for";
}

// A basic suite in front of the test host's: it can refuse one suite, or hand out a control
// suite whose SuspendHistory answers without running the procedure.
struct Front
{
    // The suite is a table of plain function pointers with no context argument, so its state has
    // to be static.
    static inline const HostBasicSuiteProcs* inner = nullptr;
    static inline const char* refuse = nullptr;
    static inline HostErr suspendAnswer = 0;
    static inline bool replaceSuspend = false;
    static inline HostActionControlProcs control{};

    static HostErr Acquire(const char* name, int32_t version, const void** suite)
    {
        // Refused without asking the host's suite, so no acquisition is counted that would need a
        // release.
        if (refuse && std::strcmp(name, refuse) == 0) return kHostErrSuiteMissing;
        const HostErr err = inner->AcquireSuite(name, version, suite);
        if (!err && replaceSuspend && std::strcmp(name, HOST_SUITE_ACTION_CONTROL) == 0)
        {
            // The whole table is copied and one entry replaced, so the other procedures remain the
            // host's. The copy is static because the caller keeps the pointer after this function
            // returns.
            control = *static_cast<const HostActionControlProcs*>(*suite);
            control.SuspendHistory = [](HostActionReference*, HostSuspendedProc, void*, HostZString)
            { return suspendAnswer; };
            *suite = &control;
        }
        return err;
    }
    // A replaced control suite is released by name as well, which keeps the host's counts
    // balanced.
    static HostErr Release(const char* name, int32_t version) { return inner->ReleaseSuite(name, version); }
    static int32_t IsEqual(const char* a, const char* b) { return inner->IsEqual(a, b); }
};
const HostBasicSuiteProcs kFront = {Front::Acquire, Front::Release, Front::IsEqual};

TEST_F(AutomationEntry, FailuresOfTheScopeAndOfSuites)
{
    LoadVantry();
    // Had the application been reached, it would complete the run and give 0, so a missed failure
    // shows in the result.
    atInit = Complete;
    Front::inner = host.Basic();
    const struct
    {
        const char* name;
        const char* refuse;
        bool replaceSuspend;
        HostErr suspendAnswer;
        int32_t result;
    } cases[] = {
        // The document read needs the descriptor suite: a failed acquisition inside the scope.
        {"descriptor suite missing", HOST_SUITE_ACTION_DESCRIPTOR, false, 0, int32_t(HostCode("fbar"))},
        // The plug-in's name is asked before the scope: outside the run.
        {"name suite missing", HOST_SUITE_UIHOOKS, false, 0, kHostErrParam},
        {"scope refused", nullptr, true, -4321, -4321},
        {"scope answered 0 but never ran", nullptr, true, 0, kHostErrParam},
    };
    for (const auto& c : cases)
    {
        Front::refuse = c.refuse;
        Front::replaceSuspend = c.replaceSuspend;
        Front::suspendAnswer = c.suspendAnswer;
        seen = Started();
        // The message is built by hand so that kFront, rather than the host's own basic suite,
        // reaches the entry.
        HostAutomationMessage message{{&Self(), &kFront}, &host.parameters};
        EXPECT_EQ(AutoPluginMain(HOST_CALLER_HOST, HOST_SELECTOR_DO_IT, &message), c.result) << c.name;
        EXPECT_EQ(seen.runs, 0) << c.name;
        EXPECT_TRUE(SuitesBalanced()) << c.name;
    }
    // These statics outlive the test, so they are put back.
    Front::refuse = nullptr;
    Front::replaceSuspend = false;
}
} // namespace
