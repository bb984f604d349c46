// The host document model, the export record and the recorded parameters against the test host
// in this process.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <exiv2/exif.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include "common/filter.h"
#include "common/jobs/cmdlinesetup.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/jobservices.h"
#include "formats/metadata/tcexiv.h"
#include "host/automationentry.h"
#include "host/exportentry.h"
#include "host/hostdocmodel.h"
#include "host/proxycommand.h"
#include "host/recordedparams.h"
#include "host/suites/hostsuiteholder.h"
#include "libs/units/units.h"
#include "testsupport/toolkitenvironment.h"
#include "tools/ov9-host/testhost.h"

namespace
{
// Brings up the job services on top of the toolkit and takes them down in the reverse order, so
// the toolkit is up for as long as the services are.
class Environment : public testsupport::ToolkitEnvironment
{
public:
    void SetUp() override
    {
        ToolkitEnvironment::SetUp();
        InitJobServices();
    }
    void TearDown() override
    {
        ShutdownJobServices();
        ToolkitEnvironment::TearDown();
    }
};
// Registered during static initialisation, before the tests run; GoogleTest takes ownership of the
// object and deletes it.
const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

// The parameter is an array of exactly five chars, four characters and the terminator, so a code
// of another length, such as "Oxd", does not compile.
constexpr HostType C(const char (&c)[5])
{
    return HostCode(c);
}

std::string S(const wxString& t)
{
    return std::string(t.utf8_str());
}

// Makes an opaque white layer: four planes, the three colours and then transparency, each w * h
// samples of 255.
HostLayer Layer(const char* name, int x, int y, int w, int h, bool visible = true)
{
    HostLayer l;
    l.name = name;
    l.x = x, l.y = y, l.width = w, l.height = h;
    l.planes.assign(4, std::vector<float>(size_t(w) * size_t(h), 255.0f));
    l.visible = visible;
    return l;
}

// Builds an RGB document to which tests add layers, channels and guides. Without a background the
// target keeps its default, so a test that depends on it sets it.
HostDocument Canvas(int w, int h, bool background)
{
    HostDocument d;
    d.mode = kHostModeRGB;
    d.width = w, d.height = h;
    d.hasBackground = background;
    d.background = {255, 255, 255};
    if (background)
    {
        d.backgroundLayer = Layer("Background", 0, 0, w, h);
        // The background has no transparency, so the fourth plane that Layer made is dropped.
        d.backgroundLayer.planes.resize(3);
        // Target 0 is the background; the document's own layers count from 1, so target 1 means
        // layers[0].
        d.target = 0;
    }
    return d;
}

// Gives each test its own host, while the tested code keeps its state in globals. SetUp therefore
// points the basic suite at the new host and resets the sender state, export record, recorded
// parameters and scale, so that no value from an earlier test carries over.
struct HostFixture : ::testing::Test
{
    TestHost host;
    void SetUp() override
    {
        HostBasicSuite = host.Basic();
        ProxySenderState = ProxySender();
        SetExportRecord(nullptr);
        RecordedActionParameters = nullptr;
        AutomationScalePercent = AutomationScale();
    }
    // Runs while the host member still exists, so the suites are released before the host goes.
    // The pointers are cleared because they may refer to the test's locals or to the host's
    // parameters.
    void TearDown() override
    {
        CurrentAutomationData = nullptr;
        RecordedActionParameters = nullptr;
        ReleaseHostSuites();
    }
    // Picks the commands the host carried out from its log, in order. rfind with position 0
    // matches only at the start of a line.
    std::vector<std::string> Plays() const
    {
        std::vector<std::string> out;
        for (const std::string& line : host.log)
            if (line.rfind("play ", 0) == 0) out.push_back(line);
        return out;
    }
};

// ---- document model ------------------------------------------------------------------------

using DocumentModel = HostFixture;

// The background counts as an entry of its own, so a document without layers still reads as one
// entry, index 0, which is both the start and the target.
TEST_F(DocumentModel, ABackgroundOnlyDocumentStartsAtTheBackgroundAndSelectsNothing)
{
    host.document = Canvas(8, 6, true);
    AutomationFilterData data;
    ASSERT_EQ(ReadHostDocument(data), 0);
    EXPECT_TRUE(data.hasBackground);
    EXPECT_EQ(data.layers.Count(), 1u);
    EXPECT_EQ(data.startLayer, 0);
    EXPECT_EQ(data.targetLayer, 0);
    EXPECT_EQ(data.layers[0]->kind, tcPsLayer::kPixels);
    EXPECT_EQ(data.layerBounds.data[0], IntRect(0, 0, 8, 6));
    // The count is taken after the reading, so the comparison below sees only what SelectLayer
    // plays.
    const size_t plays = Plays().size();
    EXPECT_TRUE(data.SelectLayer(0));
    EXPECT_EQ(Plays().size(), plays) << "selecting in a background-only document plays nothing";
}

// Entry 0 is there even without a background, as a placeholder of kind kNoLayer. That keeps a
// layer's index in data.layers equal to its number in the host: "a" is entry 1 with hostIndex 1.
TEST_F(DocumentModel, WithoutBackgroundEntryZeroIsNoLayerWithTheDocumentBounds)
{
    host.document = Canvas(10, 4, false);
    host.document.layers.push_back(Layer("a", 2, 1, 5, 3));
    host.document.target = 1;
    AutomationFilterData data;
    ASSERT_EQ(ReadHostDocument(data), 0);
    ASSERT_EQ(data.layers.Count(), 2u);
    EXPECT_FALSE(data.hasBackground);
    EXPECT_EQ(data.layers[0]->kind, tcPsLayer::kNoLayer);
    EXPECT_EQ(data.layers[1]->hostIndex, 1);
    EXPECT_EQ(data.layers[1]->bounds, IntRect(2, 1, 5, 3));
    EXPECT_EQ(data.startLayer, 1);
    ProxySenderState.documentSize = {10, 4};
    data.ComputeHostGeometry(1, 1, 72);
    // The placeholder still gets a rectangle, the full 10 by 4 canvas at the origin.
    EXPECT_EQ(data.layerBounds.data[0], IntRect(0, 0, 10, 4));
}

// The reading stops by throwing a pointer to AutomationFilterData, so the handler has to name that
// pointer type. If nothing is thrown, err stays 0 and the comparison at the end fails.
TEST_F(DocumentModel, ALayerWithoutBoundsEndsTheReading)
{
    host.document = Canvas(6, 6, true);
    host.document.layers.push_back(Layer("a", 0, 0, 2, 2));
    host.document.layers.back().hasBounds = false;
    AutomationFilterData data;
    HostErr err = 0;
    try
    {
        ReadHostDocument(data);
    }
    catch (AutomationFilterData* d)
    {
        err = d->lastHostError;
    }
    EXPECT_EQ(err, int32_t(HostCode("PiH0")));
}

TEST(ScaleHostRect, RoundsOutwardAndNeverBelowOnePixel)
{
    // The near edge is rounded down and the far edge up, and the size is their difference: 3 to 13
    // at 1.5 is 4.5 to 19.5, so 4 to 20, a width of 16. An empty side still becomes 1, as with x 5
    // and width 0 at 2, which gives x 10 and width 1. Negative positions round the same way.
    const struct
    {
        IntRect in;
        double sx, sy;
        IntRect out;
    } cases[] = {
        {{3, 3, 10, 10}, 1.5, 1.5, {4, 4, 16, 16}}, {{0, 0, 1, 1}, 0.1, 0.1, {0, 0, 1, 1}},
        {{5, 0, 0, 0}, 2, 2, {10, 0, 1, 1}},        {{-4, -2, 4, 2}, 2, 0.5, {-8, -1, 8, 1}},
        {{10, 10, 10, 10}, 1, 1, {10, 10, 10, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleHostRect(c.in, c.sx, c.sy), c.out) << c.in.x << "," << c.in.width << " at " << c.sx;
}

// Layers past the left and right edges, a hidden layer and an alpha channel, at 150 %: every
// number below is worked out by hand from the canvas 20 × 10.
TEST_F(DocumentModel, GeometryAndCanvasStepsOfLayersPastTheEdges)
{
    host.document = Canvas(20, 10, true);
    host.document.layers.push_back(Layer("left", -4, 2, 8, 4));
    host.document.layers.push_back(Layer("right", 16, 0, 8, 10));
    host.document.layers.push_back(Layer("hidden", 2, 2, 4, 4, false));
    HostAlphaChannel alpha;
    alpha.name = "mask";
    alpha.plane.assign(200, 0);
    host.document.channels.push_back(alpha);
    host.document.target = 1;
    AutomationFilterData data;
    ASSERT_EQ(ReadHostDocument(data), 0);
    // Four entries are the background and three layers; the four channels are red, green, blue and
    // the added alpha channel, the only one flagged alpha.
    ASSERT_EQ(data.layerBounds.count, 4u);
    ASSERT_EQ(data.channels.Count(), 4u);
    EXPECT_EQ(data.channels[3]->alpha, 1);
    EXPECT_EQ(data.channels[0]->alpha, 0);
    EXPECT_EQ(data.layers[3]->visible, 0);

    data.ComputeHostGeometry(1.5, 1.5, 300);
    // K = {0,0,20,10}; bounds union {-4,0,28,10}; scaled: left {-6,3,12,6}, right {24,0,12,15},
    // hidden {3,3,6,6}, canvas {0,0,30,15}: U = {-6,0,42,15}.
    EXPECT_EQ(data.canvasStep1, (IntSizePair{26, 10}));
    // The first step adds the 6 columns that the scaled left layer needs before the origin: 20 + 6
    // = 26, with the height unchanged because U starts at y 0. The second grows the right and
    // bottom sides to the whole of U.
    EXPECT_EQ(data.canvasStep2, (IntSizePair{42, 15}));
    // Index 0 is the background, then left, right and hidden. Sources are the original bounds and
    // destinations the scaled bounds, both moved right by the same 6 columns: the right layer goes
    // from 16 to 22 as source and from 24 to 30 as destination.
    const IntRect src[] = {{6, 0, 20, 10}, {2, 2, 8, 4}, {22, 0, 8, 10}, {8, 2, 4, 4}};
    const IntRect dst[] = {{6, 0, 30, 15}, {0, 3, 12, 6}, {30, 0, 12, 15}, {9, 3, 6, 6}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(data.sourceRects.data[i], src[i]) << i;
        EXPECT_EQ(data.destRects.data[i], dst[i]) << i;
        // Every destination lies inside the enlarged canvas.
        EXPECT_GE(dst[i].x, 0);
        // The limit is reached exactly by the right layer: 30 + 12 = 42.
        EXPECT_LE(dst[i].x + dst[i].width, data.canvasStep2.width);
    }
    // The way back mirrors the growth: taking the 6 left columns off gives 42 - 6 = 36, then the
    // right side is cut to the scaled canvas, 30.
    EXPECT_EQ(data.finalStep1, (IntSizePair{36, 15}));
    EXPECT_EQ(data.finalSize, (IntSizePair{30, 15}));

    // Each job's region: the layer's rectangles in the enlarged canvas; -1 the whole document.
    CurrentAutomationData = &data;
    // No data is passed, so CurrentAutomationData has to be set first. Entry 2 is the right layer,
    // and the returned size is that of its destination.
    const IntSizePair size = PrepareHostLayerRegion(2, false);
    EXPECT_EQ(size, (IntSizePair{12, 15}));
    EXPECT_FALSE(CurrentHostRegions.wholeDocument);
    EXPECT_EQ(CurrentHostRegions.source, src[2]);
    EXPECT_EQ(CurrentHostRegions.destination, dst[2]);
    EXPECT_EQ(PrepareHostLayerRegion(-1, false), (IntSizePair{0, 0}));
    EXPECT_TRUE(CurrentHostRegions.wholeDocument);
    // The whole document is expressed by the flag together with empty rectangles, so the
    // rectangles mean something only while the flag is false.
    EXPECT_EQ(CurrentHostRegions.source, IntRect(0, 0, 0, 0));
    HostExportRecord record{};
    SetExportRecord(&record);
    PrepareHostLayerRegion(2, false);
    EXPECT_TRUE(CurrentHostRegions.wholeDocument) << "export mode reads the whole document";
    EXPECT_EQ(CurrentHostRegions.destination, IntRect(0, 0, 0, 0));
    // The record is a local of the test, so the global pointer to it is cleared as soon as the
    // export case is done.
    SetExportRecord(nullptr);
    CurrentAutomationData = nullptr;

    // Emptied so that the list of events at the end holds only the commands of the two calls that
    // follow.
    host.log.clear();
    ASSERT_EQ(PrepareHostCanvas(data), 0);
    EXPECT_EQ(host.document.width, 42);
    EXPECT_EQ(host.document.height, 15);
    // The canvas grew by 6 on the left: every layer now sits at its source rectangle.
    EXPECT_EQ(host.document.layers[0].x, src[1].x);
    EXPECT_EQ(host.document.layers[1].x, src[2].x);
    EXPECT_EQ(host.document.layers[2].x, src[3].x);
    // Has to follow PrepareHostCanvas, since its steps are computed from the enlarged canvas of 42
    // by 15.
    ASSERT_EQ(FinishHostDocumentSize(data), 0);
    EXPECT_EQ(host.document.width, 30);
    EXPECT_EQ(host.document.height, 15);
    // The value handed to ComputeHostGeometry has reached the document.
    EXPECT_DOUBLE_EQ(host.document.resolution, 300);
    // The final steps take the 6 columns off the left again.
    EXPECT_EQ(host.document.layers[0].x, -4);
    EXPECT_EQ(host.document.layers[1].x, 16);
    std::vector<std::string> events;
    // Skips the five characters of "play " and keeps the four-character event code.
    for (const std::string& p : Plays())
        events.push_back(p.substr(5, 4));
    // Two canvas changes enlarge, two more shrink, and the image size command comes last.
    EXPECT_EQ(events, (std::vector<std::string>{"CnvS", "CnvS", "CnvS", "CnvS", "ImgS"}));
}

// ScaleHostLayer takes no arguments: the factors come from AutomationScalePercent and the place
// from CurrentHostRegions, so both are filled in first. The layer has to be the target as well.
TEST_F(DocumentModel, TheTransformMovesTheLayerToItsScaledPlace)
{
    host.document = Canvas(20, 10, true);
    host.document.layers.push_back(Layer("a", 2, 2, 4, 4));
    host.document.target = 1;
    AutomationScalePercent = {200, 200};
    CurrentHostRegions.source = IntRect(2, 2, 4, 4);
    CurrentHostRegions.destination = IntRect(4, 4, 8, 8);
    ASSERT_EQ(ScaleHostLayer(), 0);
    const HostLayer& l = host.document.layers[0];
    EXPECT_EQ(IntRect(l.x, l.y, l.width, l.height), IntRect(4, 4, 8, 8));
    // Stays false if no transform is logged at all; with several, the last one decides.
    bool offsetSeen = false;
    for (const std::string& line : host.log)
        if (line.rfind("play Trnf", 0) == 0)
            offsetSeen = line.find("Hrzn UntF #Pxl 4") != std::string::npos &&
                         line.find("Vrtc UntF #Pxl 4") != std::string::npos;
    // The offset is the distance the centre moves: from 2 + 4/2 = 4 to 4 + 8/2 = 8.
    EXPECT_TRUE(offsetSeen) << "offset = 8/2 + 4 - 2 - 4/2 = 4";
}

// The third field is true for a horizontal guide, whose position runs down the page and so takes
// the height's factor: 4 at 200 % is 8. The vertical one takes the width's: 8 at 150 % is 12. A
// percent position already follows the document and stays 50.
TEST_F(DocumentModel, GuidesFollowTheScaleExceptPercentOnes)
{
    host.document = Canvas(20, 10, true);
    host.document.guides = {
        {kHostUnitPixels, 4, true}, {kHostUnitPercent, 50, false}, {kHostUnitPixels, 8, false}};
    AutomationScalePercent = {150, 200};
    AutomationFilterData data;
    ScaleHostGuides(data);
    ASSERT_EQ(host.document.guides.size(), 3u);
    EXPECT_EQ(host.document.guides[0], (HostGuide{kHostUnitPixels, 8, true}));
    EXPECT_EQ(host.document.guides[1], (HostGuide{kHostUnitPercent, 50, false}));
    EXPECT_EQ(host.document.guides[2], (HostGuide{kHostUnitPixels, 12, false}));
}

TEST_F(DocumentModel, AGuideThatCannotBeReadLeavesAllGuides)
{
    host.document = Canvas(20, 10, true);
    const std::vector<HostGuide> before = {
        {kHostUnitPixels, 4, true}, {kHostUnitPixels, 6, false}, {kHostUnitPixels, 2, true}};
    AutomationScalePercent = {200, 200};
    AutomationFilterData data;
    // Counts the rounds in which a read failed, so that the test cannot pass without having met
    // that case.
    int failedReads = 0;
    // Fail each counted host call in turn; whenever a guide's Get failed, nothing may change.
    for (int n = 1; n < 40; ++n)
    {
        // Each round starts from the same guides and an empty log, because an earlier round may
        // have changed both.
        host.document.guides = before;
        host.log.clear();
        host.FailCall(n);
        ScaleHostGuides(data);
        // Disarms the failure before the checks, so it cannot strike a later call.
        host.FailCall(0);
        // A failed call is not logged: a read that failed shows as a missing get line.
        int gets = 0;
        bool deleted = false;
        for (const std::string& line : host.log)
        {
            if (line.rfind("get ", 0) == 0 && line.find("Gd  ") != std::string::npos) ++gets;
            if (line.rfind("play Dlt ", 0) == 0) deleted = true;
        }
        if (deleted)
        {
            // Four reads are the guide count plus the three guides. All of them have to succeed
            // before the first delete, since the old positions are lost after it.
            EXPECT_EQ(gets, 4) << "guides deleted after a failed read, failing call " << n;
        }
        // With all four reads done, the failure fell on another call or on none, and the guides
        // may have changed.
        if (gets == 4) continue;
        ++failedReads;
        EXPECT_EQ(host.document.guides, before) << "failing call " << n;
    }
    EXPECT_GE(failedReads, 3) << "the count and at least two guides were made to fail";
}

// Calls the host operations with no suite to be had and checks how each one reports it: false from
// those that return a bool, a non-zero code from those that return an error, and a quiet return
// from the rest.
TEST_F(DocumentModel, HostOperationsReportMissingSuitesAsFailures)
{
    host.document = Canvas(8, 8, true);
    host.document.layers.push_back(Layer("a", 0, 0, 8, 8));
    AutomationFilterData data;
    // The data is filled by hand: layerCount leaves out entry 0, so one layer goes with two
    // entries, and the layer is entry 1 as in a document that was read.
    data.layerCount = 1;
    data.layers.Append(new tcPsLayer);
    data.layers.Append(new tcPsLayer);
    data.layers[1]->hostIndex = 1;
    // No basic suite at all: every acquisition fails and raises inside; nothing may leave.
    HostBasicSuite = nullptr;
    // Drops the suites held so far; with the basic suite null, each operation below has to acquire
    // again and cannot.
    ReleaseHostSuites();
    EXPECT_FALSE(ShowHostLayer(1, true));
    EXPECT_FALSE(data.SelectLayer(1));
    EXPECT_FALSE(SelectHostChannel(1, false));
    EXPECT_FALSE(SetHostSelection(IntRect(0, 0, 2, 2)));
    EXPECT_FALSE(InvertHostSelection());
    EXPECT_FALSE(DeleteHostSelection());
    EXPECT_NE(SetHostCanvasSize(10, 10, true, false), 0);
    EXPECT_NE(PrepareHostCanvas(data), 0);
    EXPECT_NE(FinishHostDocumentSize(data), 0);
    EXPECT_NE(ScaleHostLayer(), 0);
    EXPECT_NO_THROW(ScaleHostGuides(data));
    EXPECT_NO_THROW(data.ProbeLayer(1));
    EXPECT_NO_THROW(PrepareHostLayerRegion(1, true));
    wxString text;
    EXPECT_FALSE(BuildRecordedCommandLine(text));
    EXPECT_FALSE(HasRecordedKey(C("Oxdw")));
    // Put back so that the release in TearDown runs with a basic suite, as in the other tests.
    HostBasicSuite = host.Basic();
}

TEST_F(DocumentModel, SelectionDescriptors)
{
    host.document = Canvas(8, 8, true);
    // The rectangle is x 1, y 2, width 3, height 4, so 12 of the 64 pixels are selected.
    ASSERT_TRUE(SetHostSelection(IntRect(1, 2, 3, 4)));
    ASSERT_EQ(host.document.selection.size(), 64u);
    int selected = 0;
    for (uint8_t b : host.document.selection)
        selected += b != 0;
    EXPECT_EQ(selected, 12);
    // The mask is stored row by row, 8 to a row: index 17 is the rectangle's top left pixel, and
    // index 9, checked next, lies just above it.
    EXPECT_TRUE(host.document.selection[size_t(2 * 8 + 1)]);
    EXPECT_FALSE(host.document.selection[size_t(1 * 8 + 1)]);
    ASSERT_TRUE(InvertHostSelection());
    selected = 0;
    for (uint8_t b : host.document.selection)
        selected += b != 0;
    // Inverting selects the rest, 64 - 12 = 52.
    EXPECT_EQ(selected, 52);
    // An empty rectangle is accepted and clears the selection; it is not reported as a failure.
    ASSERT_TRUE(SetHostSelection(IntRect(0, 0, 0, 0)));
    selected = 0;
    for (uint8_t b : host.document.selection)
        selected += b != 0;
    EXPECT_EQ(selected, 0);
}

// ---- export record -------------------------------------------------------------------------

struct ExportFixture : HostFixture
{
    // Zeroed as a whole, so a test sets only the fields it is about, and 32-bit coordinates are
    // off until one turns them on.
    HostExportRecord record{};
    // Passed by address to PluginMain and kept between calls. A test may put a handle of its own
    // in it beforehand; TearDown disposes of whatever it holds.
    HostHandle data = nullptr;
    int16_t result = 0;
    void SetUp() override
    {
        HostFixture::SetUp();
        record.sSPBasic = host.Basic();
        record.handleProcs = host.HandleProcs();
    }
    void TearDown() override
    {
        // Needs the host's handle functions, so it comes before the fixture below is taken down.
        if (data) host.DisposeHandle(data);
        SetExportRecord(nullptr);
        HostFixture::TearDown();
    }
};

using ExportRecord = ExportFixture;

TEST_F(ExportRecord, PrepareCapsMaxData)
{
    const struct
    {
        // The cases lie on both sides of the limit: 524288 passes unchanged, 524289 is lowered by
        // one, and a smaller request such as 100000 is not raised.
        int32_t in, out;
    } cases[] = {{1000000, 524288}, {100000, 100000}, {524288, 524288}, {524289, 524288}};
    for (const auto& c : cases)
    {
        record.maxData = c.in;
        PluginMain(kHostExportPrepare, &record, &data, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(record.maxData, c.out) << c.in;
        // With the export record in place the code is no longer in automation mode, the state
        // SetUp begins from.
        EXPECT_FALSE(IsAutomationMode());
    }
}

// Only the rectangle of the coordinate system in use is emptied. The other keeps its values, which
// is why both start out non-zero and each is compared with the flag and not just checked for
// zeros.
TEST_F(ExportRecord, ContinueEmptiesTheRectangle)
{
    for (bool big : {false, true})
    {
        record.HostSupports32BitCoordinates = big;
        record.PluginUsing32BitCoordinates = 0;
        record.theRect = {1, 2, 3, 4};
        record.theRect32 = {5, 6, 7, 8};
        PluginMain(kHostExportContinue, &record, &data, &result);
        // The plug-in answers the host's offer: it claims 32-bit coordinates exactly when the host
        // supports them.
        EXPECT_EQ(record.PluginUsing32BitCoordinates, big ? 1 : 0);
        const bool small0 = record.theRect.top == 0 && record.theRect.left == 0 &&
                            record.theRect.bottom == 0 && record.theRect.right == 0;
        const bool big0 = record.theRect32.top == 0 && record.theRect32.left == 0 &&
                          record.theRect32.bottom == 0 && record.theRect32.right == 0;
        EXPECT_EQ(small0, !big) << big;
        EXPECT_EQ(big0, big) << big;
    }
}

TEST_F(ExportRecord, NoParameterBlockGivesOutOfMemory)
{
    // A data handle smaller than the block: no block can be had.
    data = host.NewHandle(4);
    // Set above the limit on purpose: still 1000000 afterwards, it shows that the call stopped
    // before the cap was applied.
    record.maxData = 1000000;
    PluginMain(kHostExportPrepare, &record, &data, &result);
    EXPECT_EQ(result, kHostErrMemory);
    EXPECT_EQ(record.maxData, 1000000);
    EXPECT_TRUE(IsAutomationMode()) << "nothing else happens";
}

// Depth and plane count matter as well as the mode: CMYK with 4 planes and with 5 give different
// formats. A combination that is not supported, such as CMYK with 15 planes or mode 2, gives a
// default PixelFormat, while the depth is still handed back.
TEST_F(ExportRecord, PixelFormatsOfModesAndPlanes)
{
    const struct
    {
        int16_t mode, depth, planes;
        PixelFormat format;
    } cases[] = {
        {kHostModeCMYK, 8, 5, PixelFormat::FromCmsFormat(0x600A1)},
        {kHostModeCMYK, 8, 4, PixelFormat(23)},
        {kHostModeCMYK, 8, 15, PixelFormat()},
        {kHostModeRGB, 8, 6, PixelFormat::FromCmsFormat(0x40199)},
        {kHostModeRGB, 8, 4, PixelFormat::FromCmsFormat(0x40099)},
        {kHostModeRGB96, 32, 3, PixelFormat(24)},
        {kHostModeGray32, 32, 3, PixelFormat::FromCmsFormat(0x3010A)},
        {kHostModeLab, 8, 4, PixelFormat::FromCmsFormat(0xA4099)},
        {2, 8, 1, PixelFormat()},
    };
    for (const auto& c : cases)
    {
        record.imageMode = c.mode;
        record.depth = c.depth;
        record.planes = c.planes;
        SetExportRecord(&record);
        int32_t depth = 0;
        EXPECT_TRUE(HostModeToPixelFormat(false, &depth) == c.format) << c.mode << "/" << c.planes;
        EXPECT_EQ(depth, c.depth);
    }
}

TEST_F(ExportRecord, ImageSizeFollowsTheCoordinates)
{
    // The record holds the vertical size first, so {30, 40} is 40 wide and 30 high; the 32-bit
    // pair has the same order.
    record.imageSize = {30, 40};
    record.imageSize32 = {300000, 400000};
    SetExportRecord(&record);
    EXPECT_EQ(ExportHostImageSize().width, 40);
    EXPECT_EQ(ExportHostImageSize().height, 30);
    // From now on imageSize32 is the one read, although imageSize is still filled in.
    record.HostSupports32BitCoordinates = 1;
    SetExportRecord(&record);
    EXPECT_EQ(ExportHostImageSize().width, 400000);
    EXPECT_EQ(ExportHostImageSize().height, 300000);
}

TEST_F(ExportRecord, PropertiesDecodeAndALostSuiteIsNotAskedAgain)
{
    // An Exif block made by Exiv2 itself, and an XMP packet.
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Ornaxo";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    host.document.blobs["EXIF"] = std::string(blob.begin(), blob.end());
    Exiv2::XmpData xmpIn;
    xmpIn["Xmp.dc.title"] = "Test";
    std::string packet;
    ASSERT_EQ(Exiv2::XmpParser::encode(packet, xmpIn), 0);
    host.document.blobs["xmpd"] = packet;
    host.document.blobs["capt"] = "not datasets at all";
    SetExportRecord(&record);
    // The latch is a global that the fixture does not reset, so the test clears it both before and
    // after.
    HostPropertyLatch = false;
    {
        tcExiv meta;
        // Request 1 fills the Exif part and 8 the XMP part; 2 and 5 find nothing usable and return
        // false without setting the latch, or the later requests could not succeed.
        EXPECT_TRUE(ReadHostProperty(&meta, 1));
        EXPECT_TRUE(meta.HasExif());
        EXPECT_TRUE(ReadHostProperty(&meta, 8));
        EXPECT_TRUE(meta.HasXmp());
        EXPECT_FALSE(ReadHostProperty(&meta, 2));
        EXPECT_FALSE(ReadHostProperty(&meta, 5));
    }
    // Garbage Exif: Exiv2 refuses or throws; either way false.
    host.document.blobs["EXIF"] = std::string("\xff\xff\x00\x01garbage", 11);
    {
        // A new holder, so the Exif data decoded above cannot be mistaken for a result.
        tcExiv meta;
        EXPECT_FALSE(ReadHostProperty(&meta, 1));
    }
    // The suite is gone: latched, and the next request asks nothing.
    ReleaseHostSuites();
    HostBasicSuite = nullptr;
    tcExiv meta;
    EXPECT_FALSE(ReadHostProperty(&meta, 1));
    EXPECT_TRUE(HostPropertyLatch);
    // The suite could be acquired again now, so an unchanged call count shows that the latch alone
    // stops the request.
    HostBasicSuite = host.Basic();
    const int64_t calls = host.calls;
    EXPECT_FALSE(ReadHostProperty(&meta, 1));
    EXPECT_EQ(host.calls, calls);
    HostPropertyLatch = false;
}

// ---- recorded parameters -------------------------------------------------------------------

struct Recorded : HostFixture
{
    // Hands the host a descriptor as the recorded parameters and points the global there, which
    // the readers need before they find any key.
    void Record(const HostActionDescriptor& d)
    {
        host.SetParameters(&d);
        RecordedActionParameters = &host.parameters;
    }
    // Makes a number with a unit, the form in which the width and height keys are recorded.
    static HostValue UnitFloat(HostType unit, double v)
    {
        HostValue value;
        value.type = kHostTypeUnitFloat;
        value.unit = unit;
        value.number = v;
        return value;
    }
    // Makes a text value from raw bytes, so a test can also record text that is not valid UTF-8.
    static HostValue Text(const std::string& t)
    {
        HostValue value;
        value.type = kHostTypeText;
        value.bytes = t;
        return value;
    }
};

TEST_F(Recorded, CommandLineText)
{
    const std::string tooLong(5000, '1');
    // Each case records its keys and gives the whole text expected. A value that cannot be used,
    // such as a negative or infinite size, a size without a unit or one with further words behind
    // it, is left out together with its option, and the build still succeeds with the rest. In
    // "print width" the keys go in as Oxpw, Oxdw but come out as -w, -printw, so the order of
    // recording does not decide the order of options.
    const struct
    {
        const char* name;
        std::vector<std::pair<HostKey, HostValue>> items;
        const char* text;
    } cases[] = {
        {"no keys", {}, "-i plugin "},
        {"pixels", {{C("Oxdw"), UnitFloat(kHostUnitPixels, 200)}}, "-i plugin -w 200pixels "},
        {"percent", {{C("Oxdw"), UnitFloat(kHostUnitPercent, 150)}}, "-i plugin -w 150% "},
        {"four decimals", {{C("Oxdh"), UnitFloat(kHostUnitPercent, 33.333333)}}, "-i plugin -h 33.3333% "},
        {"null unit is pixels", {{C("Oxdw"), UnitFloat(kHostUnitNone, 10)}}, "-i plugin -w 10pixels "},
        {"resolution", {{C("Oxrw"), Text("300 dpi")}}, "-i plugin -res 300dpi "},
        {"print width",
         {{C("Oxpw"), Text("10 inch")}, {C("Oxdw"), UnitFloat(kHostUnitPixels, 5)}},
         "-i plugin -w 5pixels -printw 10inch "},
        {"negative", {{C("Oxdw"), UnitFloat(kHostUnitPixels, -5)}}, "-i plugin "},
        {"not finite",
         {{C("Oxdw"), UnitFloat(kHostUnitPixels, std::numeric_limits<double>::infinity())}},
         "-i plugin "},
        {"nan", {{C("Oxdh"), UnitFloat(kHostUnitPercent, std::nan(""))}}, "-i plugin "},
        {"an option hidden in a size", {{C("Oxrw"), Text("300 dpi -o /tmp/x")}}, "-i plugin "},
        {"no unit", {{C("Oxpw"), Text("10")}}, "-i plugin "},
        {"too long", {{C("Oxpw"), Text(tooLong + "inch")}}, "-i plugin "},
        {"not utf-8", {{C("Oxrm"), Text("Lanc\xff\xfezos")}}, "-i plugin "},
        {"method", {{C("Oxrm"), Text("Lanczos")}}, "-i plugin --method=\"Lanczos\" "},
        {"quote in the method",
         {{C("Oxrm"), Text("L\" --settings=\"x")}},
         "-i plugin --method=\"L\\\" --settings=\\\"x\" "},
    };
    for (const auto& c : cases)
    {
        HostActionDescriptor d;
        for (const auto& item : c.items)
            d.Put(item.first, item.second);
        Record(d);
        wxString text;
        ASSERT_TRUE(BuildRecordedCommandLine(text)) << c.name;
        EXPECT_EQ(S(text), c.text) << c.name;
    }
}

// Builds the text and splits it again as a job does, so the escaping is checked by the reader it
// is meant for. Backslashes need escaping too: if only the quote in x\" were escaped, the result
// x\\" would read as a backslash and a closing quote, and the rest would become an option of its
// own.
TEST_F(Recorded, HostileStringsSetOnlyTheirValue)
{
    HostActionDescriptor d;
    d.Put(C("Oxrm"), Text("Lanczos\" -o \"/tmp/elsewhere.png"));
    d.Put(C("Oxms"), Text("x\\\" --method=\"bilinear"));
    Record(d);
    wxString text;
    ASSERT_TRUE(BuildRecordedCommandLine(text));
    const wxArrayString args = SplitJobCommandLine(text);
    // Two words for the input and one for each recorded key; a value that broke out of its quotes
    // would add more.
    ASSERT_EQ(args.size(), 4u) << S(text);
    EXPECT_EQ(S(args[0]), "-i");
    EXPECT_EQ(S(args[1]), "plugin");
    EXPECT_EQ(S(args[2]), "--method=Lanczos\" -o \"/tmp/elsewhere.png");
    EXPECT_EQ(S(args[3]), "--settings=x\\\" --method=\"bilinear");
}

TEST_F(Recorded, ReadersNeedParametersAndTheKey)
{
    double v = 0;
    bool absolute = false;
    wxString t;
    // SetUp left no recorded parameters, so the readers return false before there is any
    // descriptor to search.
    EXPECT_FALSE(ReadRecordedUnitFloat(C("Oxdw"), v, absolute));
    wxString text;
    EXPECT_FALSE(BuildRecordedCommandLine(text)) << "no recorded parameters";
    HostActionDescriptor d;
    d.Put(C("Oxdw"), UnitFloat(kHostUnitPercent, 50));
    d.Put(C("Oxrm"), Text("Bicubic"));
    Record(d);
    EXPECT_TRUE(HasRecordedKey(C("Oxdw")));
    EXPECT_FALSE(HasRecordedKey(C("Oxdh")));
    ASSERT_TRUE(ReadRecordedUnitFloat(C("Oxdw"), v, absolute));
    EXPECT_EQ(v, 50);
    // A percent value is relative, so absolute comes back false.
    EXPECT_FALSE(absolute);
    EXPECT_FALSE(ReadRecordedUnitFloat(C("Oxdh"), v, absolute));
    ASSERT_TRUE(ReadRecordedString(C("Oxrm"), t));
    EXPECT_EQ(S(t), "Bicubic");
    EXPECT_FALSE(ReadRecordedString(C("Oxms"), t));
}

TEST_F(Recorded, WritingReplacesTheDescriptorAndRecordsInchesAsPixels)
{
    HostActionDescriptor old;
    old.Put(C("Oxdw"), UnitFloat(kHostUnitPixels, 1));
    Record(old);
    // Starts non-zero, so the 0 found afterwards must have been set by the write.
    host.parameters.recordInfo = 2;
    // Kept only to compare addresses and to ask the host whether the object still lives; it is not
    // dereferenced after the write.
    HostActionDescriptor* before = host.parameters.descriptor;

    FilterDoc doc;
    doc.SetValue(oxSizeSettings::kWidth, Units::kPixelPercent, 150);
    doc.SetValue(oxSizeSettings::kResolution, Units::kPixelsPerInch, 300);
    ASSERT_TRUE(WriteRecordedSettings(&doc));
    EXPECT_EQ(host.parameters.recordInfo, 0);
    ASSERT_NE(host.parameters.descriptor, nullptr);
    EXPECT_NE(host.parameters.descriptor, before);
    EXPECT_FALSE(host.IsLive(before)) << "the old descriptor is freed";
    const HostValue* w = host.parameters.descriptor->Find(C("Oxdw"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->unit, kHostUnitPercent);
    EXPECT_EQ(w->number, 150);
    // The height was never set in the document, so its key is left out and not written as a zero.
    EXPECT_EQ(host.parameters.descriptor->Find(C("Oxdh")), nullptr);
    const HostValue* r = host.parameters.descriptor->Find(C("Oxrw"));
    ASSERT_NE(r, nullptr);
    // The unit's name is asked from Units, so the expected text follows whatever name the library
    // uses.
    EXPECT_EQ(r->bytes, S(wxString::Format(wxS("300 %s"), Units::GetName(Units::kPixelsPerInch, true))));
    // Method and settings are recorded even though the document was given neither.
    ASSERT_NE(host.parameters.descriptor->Find(C("Oxrm")), nullptr);
    ASSERT_NE(host.parameters.descriptor->Find(C("Oxms")), nullptr);

    // Replayed: the recorded text configures a job the same way.
    wxString text;
    // The global still points at the host's parameters, whose descriptor is now the new one, so
    // the reader works on what was just written.
    ASSERT_TRUE(BuildRecordedCommandLine(text));
    EXPECT_NE(S(text).find("-w 150% "), std::string::npos) << S(text);
    EXPECT_NE(S(text).find("-res 300dpi "), std::string::npos) << S(text);
}

// Fails the first host call of a write, then the second and so on, until a write meets no failure.
// After each failed attempt the old descriptor, the record info and the number of live objects
// must be as before, so a write replaces everything or nothing.
TEST_F(Recorded, AFailedWriteLeavesTheDescriptor)
{
    HostActionDescriptor old;
    old.Put(C("Oxdw"), UnitFloat(kHostUnitPixels, 1));
    Record(old);
    host.parameters.recordInfo = 2;
    HostActionDescriptor* before = host.parameters.descriptor;
    FilterDoc doc;
    doc.SetValue(oxSizeSettings::kWidth, Units::kPixels, 640);
    // Taken before the first attempt, so objects left behind by any failed write would show in the
    // comparison.
    const size_t live = host.LiveObjects();
    int failures = 0;
    for (int n = 1; n < 40; ++n)
    {
        host.FailCall(n);
        const bool ok = WriteRecordedSettings(&doc);
        host.FailCall(0);
        // The first success means that n has passed the last call a write makes, and later rounds
        // would add nothing.
        if (ok) break;
        ++failures;
        EXPECT_EQ(host.parameters.descriptor, before) << n;
        EXPECT_EQ(host.parameters.recordInfo, 2) << n;
        EXPECT_EQ(host.LiveObjects(), live) << "nothing leaks on a failed write, failing call " << n;
    }
    // Guards against a loop that ends at once: at least three different calls must have been made
    // to fail.
    EXPECT_GE(failures, 3);
}
} // namespace
