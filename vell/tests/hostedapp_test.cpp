/*
 * Runs the whole product as a host would start it, against a scripted host, and checks how each
 * kind of request ends. A test sets fields of the global host, RunHosted starts the product, the
 * functions put in by InstallHost answer from those fields and record what they are given, and the
 * ProductRun tells how the run finished. A body passed to RunHosted receives the main window, for
 * the tests that expect one. The fixture resets the host before each test but not between runs
 * within a test, so the recorded-run loop clears its counters itself.
 */
#include <gtest/gtest.h>
#include <wx/progdlg.h>

#include "common/jobs/cmdlinesetup.h"
#include "common/jobs/filterdoc.h"
#include "common/methodregistry.h"
#include "common/oximage.h"
#include "formats/codecregistry.h"
#include "libs/gfxlib/neuralstages.h"
#include "libs/settings/settingsstore.h"
#include "libs/wxapp/hostedmode.h"
#include "libs/wxapp/services/aboutdialog.h"
#include "testsupport/gui/guitest.h"
#include "vell/batchdoc.h"
#include "vell/mainframe.h"
#include "vell/oxdocmanager.h"
#include "vell/services/hostservices.h"
#include "vell/tests/productrun.h"
#include "vell/tests/velltestapp.h"
#include "vell/windowgeometry.h"

namespace
{
namespace gui = testsupport::gui;

// The host document of an automation run: a background layer and three colour channels.
class FakeDocument : public AutomationData
{
public:
    bool HasBackgroundLayer() const override { return true; }
    int32_t GetLayerCount() const override { return 0; }
    int32_t GetChannelCount() const override { return 3; }
    int32_t GetChannelAlpha(int32_t) const override { return 0; }
    void ComputeHostGeometry(double, double, double) override {}
    wxString GetLayerName(int32_t) override { return wxString(); }
    void SelectChannel(int32_t) override {}
    void SelectColourChannels() override {}
    void ProbeLayer(int32_t) override {}
    bool IsLayerUsable(int32_t) override { return true; }
};

// What the fake host was asked and how it answers.
struct Host
{
    // The defaults describe an automation run that opens a window: nothing recorded, no about
    // request, and an image mode the host supports.
    bool automation = true;
    bool recorded = false;
    bool about = false;
    bool modeSupported = true;
    bool recordedApplies = true;
    int32_t result = 0;
    int written = 0;
    int applied = 0;
    // Put into the batch by the host's region preparation, before the open is queued.
    bool fillBatchBeforeOpen = false;
};
Host host;

// A job the recorded run leaves in its batch; it tells when the batch deletes it.
bool sentinelDeleted = false;
class SentinelJob : public FilterDoc
{
public:
    ~SentinelJob() override { sentinelDeleted = true; }
};

// Plays the host's part in a recorded run: the job reads the host image, is set to 200 % and
// writes back to the host. The source has to be set before the image can be prepared for reading,
// and a failure at either step ends the attempt with false. From ConfigureDocFromString a result
// of 0 or more counts as success. After a false answer the run is expected to open a window
// instead.
bool ApplyRecorded(FilterDoc* job)
{
    ++host.applied;
    if (!host.recordedApplies)
    {
        // Only the recorded run's own batch gets the sentinel, before any window exists.
        if (GetTesselApp() && !GetTesselApp()->GetMainWindow())
            if (auto* batch = dynamic_cast<BatchDoc*>(job->GetOwnerDocument())) batch->GetJobList().Add(new SentinelJob);
        return false;
    }
    if (!job->SetSource(wxS("plugin"), wxS("plugin"))) return false;
    if (!job->GetImage().PrepareRead(PixelFormat(), true)) return false;
    job->SetOutputFormat(wxS("plugin"));
    return ConfigureDocFromString(wxS("-i plugin -w 200%"), job, 0) >= 0;
}

// Gives an empty size either way. With fillBatchBeforeOpen set it first makes a new job the
// batch's current document, which must then keep the host image from being opened.
HostLayerSize PrepareRegion(int32_t, int32_t)
{
    if (!host.fillBatchBeforeOpen) return {};
    TesselApp* app = GetTesselApp();
    app->GetBatch()->SetCurrentDocument(CreateJobDocument(app, app->GetBatch()), true);
    return {};
}

void InstallHost()
{
    HostedMode::Enter();
    HostServices services{};
    // These functions read the global host when they are called, so a test may still change it
    // after SetUp has installed them.
    services.isAutomationMode = [] { return host.automation; };
    services.isRecordedRunWithoutDialog = [] { return host.recorded; };
    services.isAboutRequest = [] { return host.about; };
    services.isHostImageModeSupported = [] { return host.modeSupported; };
    services.setHostResult = [](int32_t r) { host.result = r; };
    services.getExportDocumentName = [] { return wxString(wxS("Scan 7.psd")); };
    services.createHostCodec = &CreateFakeHostCodec;
    services.applyRecordedSettings = &ApplyRecorded;
    services.writeRecordedSettings = [](FilterDoc*) { ++host.written; };
    services.prepareHostLayerRegion = &PrepareRegion;
    SetHostServices(&services);
}

// The host enters the toolkit with no arguments at all.
ProductRun RunHosted(const std::function<void(TesselApp&, MainFrame&)>& body)
{
    return RunProduct({}, body, true);
}

struct AboutSeen
{
    int count = 0;
    wxString product;
    // The 99s and the true are values the test does not expect, so its checks for zero and for no
    // pool pass only if RecordAbout really ran.
    uint32_t codecs = 99;
    int64_t methods = 99;
    bool pool = true;
};
AboutSeen aboutSeen;

// Takes the place of the box and samples the registries and the pool at the moment it would be
// shown. After the run they would only tell what was left, not what had been started by then.
void RecordAbout(wxWindow*, const wxString& product, const wxString&, int32_t, const wxString&, const wxString&,
                 const wxArrayString&)
{
    ++aboutSeen.count;
    aboutSeen.product = product;
    aboutSeen.codecs = GetCodecCount();
    aboutSeen.methods = GetMethodCount();
    aboutSeen.pool = GetOCLNetworkPool() != nullptr;
}

class HostedRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = Host{};
        HostImage() = FakeHostImage{};
        sentinelDeleted = false;
        InstallHost();
    }
    void TearDown() override
    {
        SetHostServices(nullptr);
        // A test's local document is already destroyed when TearDown runs, so no pointer to it may
        // stay set.
        SetCurrentAutomationData(nullptr);
    }
};
} // namespace

TEST_F(HostedRun, AnAboutRequestShowsTheBoxAndStartsNothingElse)
{
    host.about = true;
    aboutSeen = AboutSeen{};
    SetAboutDialogFunction(&RecordAbout);
    const ProductRun run = RunHosted(nullptr);
    // The fixture does not take this function back, so it is done here, before later tests can
    // reach the recorder.
    SetAboutDialogFunction(nullptr);
    EXPECT_EQ(aboutSeen.count, 1);
    EXPECT_EQ(aboutSeen.product, "Ornaxo Vell");
    EXPECT_EQ(aboutSeen.codecs, 0u);
    EXPECT_EQ(aboutSeen.methods, 0);
    EXPECT_FALSE(aboutSeen.pool);
    EXPECT_FALSE(run.bodyRan);
    // A run that ends during start-up gives a non-zero result, while a completed recorded run
    // gives 0.
    EXPECT_NE(run.entryResult, 0);
    EXPECT_EQ(GetCodecCount(), 0u);
}

TEST_F(HostedRun, ExportOfAnUnsupportedImageModeSetsTheHostResultAndEnds)
{
    host.automation = false;
    host.modeSupported = false;
    const ProductRun run = RunHosted(nullptr);
    // The host learns of the refusal through setHostResult, in addition to the non-zero entry
    // result.
    EXPECT_EQ(host.result, -30201);
    EXPECT_NE(run.entryResult, 0);
    EXPECT_FALSE(run.bodyRan);
    EXPECT_EQ(GetCodecCount(), 0u);
}

TEST_F(HostedRun, RecordedRunsWriteTheRowsBackWithoutAWindow)
{
    host.recorded = true;
    FakeDocument document;
    // Several runs inside one host process, as a recorded action replayed in a loop.
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // Cleared in each pass, so the row and write counts below belong to one run and do not add
        // up over three.
        HostImage() = FakeHostImage{};
        host.written = 0;
        // The run clears this pointer itself, as checked below, so each pass has to set it again.
        SetCurrentAutomationData(&document);
        const ProductRun run = RunHosted(nullptr);
        EXPECT_EQ(run.entryResult, 0);
        EXPECT_FALSE(run.bodyRan);
        EXPECT_EQ(run.opens, 0);
        EXPECT_TRUE(run.exited);
        EXPECT_FALSE(run.batchAtExit);
        EXPECT_FALSE(run.docManagerAtExit);
        EXPECT_FALSE(run.mainWindowAtExit);
        // One layer job at 200 %: twice the rows, twice the width.
        EXPECT_EQ(HostImage().rowsWritten, 2 * FakeHostImage::kHeight);
        EXPECT_EQ(HostImage().lastRowWidth, 2 * FakeHostImage::kWidth);
        EXPECT_EQ(host.written, 1);
        EXPECT_EQ(GetCurrentAutomationData(), nullptr);
        // Both registries must be empty again, since the next pass starts in the same process.
        EXPECT_EQ(GetCodecCount(), 0u);
        EXPECT_EQ(GetMethodCount(), 0);
    }
}

TEST_F(HostedRun, RecordedSettingsThatCannotBeAppliedOpenTheWindowOnANewBatch)
{
    host.recorded = true;
    host.recordedApplies = false;
    // Both flags start at the failing value, so a body that never ran could not pass.
    bool sentinelGoneAtWindow = false;
    bool sentinelInWindowBatch = true;
    const ProductRun run = RunHosted(
        [&](TesselApp& app, MainFrame&)
        {
            // Sampled while the window is up: the recorded run's batch must be gone by then, not
            // just by the end of the run.
            sentinelGoneAtWindow = sentinelDeleted;
            sentinelInWindowBatch = app.GetBatch()->GetJobCount() != 0;
        });
    EXPECT_TRUE(run.bodyRan);
    EXPECT_TRUE(sentinelGoneAtWindow);
    EXPECT_FALSE(sentinelInWindowBatch);
    EXPECT_EQ(run.entryResult, 0);
}

TEST_F(HostedRun, TheHostImageOpensUnlessTheBatchAlreadyHoldsADocument)
{
    for (const bool filled : {false, true})
    {
        SCOPED_TRACE(filled);
        host.fillBatchBeforeOpen = filled;
        wxString opened;
        const ProductRun run = RunHosted(
            [&](TesselApp& app, MainFrame&)
            {
                // The open is queued, so an empty batch has to be waited for. With a filled batch
                // there is nothing to wait for, and flushing the events gives an unwanted open its
                // chance to show up.
                if (!filled)
                    gui::PumpUntil([&] { return app.GetBatch()->GetCurrentDocument() != nullptr; });
                else
                    gui::FlushEvents();
                if (FilterDoc* job = app.GetBatch()->GetCurrentDocument()) opened = job->GetSourceKind();
            });
        EXPECT_TRUE(run.bodyRan);
        EXPECT_EQ(run.opens, filled ? 0 : 1);
        // The host image opens through the host codec.
        if (!filled)
        {
            EXPECT_EQ(opened, "plugin");
        }
    }
}

TEST_F(HostedRun, TitleAndGeometryNameFollowTheMode)
{
    struct Case
    {
        bool automation;
        const char* title;
        const char* geometry;
    };
    const Case cases[] = {{true, "Ornaxo Vell 9.0.2", "Automation"}, {false, "Ornaxo Vell 9.0.2 Exporter", "Export"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.geometry);
        host.automation = c.automation;
        wxString title;
        const ProductRun run = RunHosted([&](TesselApp&, MainFrame& frame) { title = frame.GetTitle(); });
        EXPECT_TRUE(run.bodyRan);
        EXPECT_EQ(title, c.title);
        bool stored = false;
        // The stored geometry is looked up in a second app, once the hosted run has ended, under
        // the name that belongs to the mode.
        ASSERT_TRUE(RunInApp(
            [&](VellTestApp&)
            {
                wxString text;
                stored = ConfigReadString(kConfigProduct, WindowGeometryKey(c.geometry), &text, wxString());
            }));
        EXPECT_TRUE(stored) << "nothing stored under " << c.geometry;
    }
}
