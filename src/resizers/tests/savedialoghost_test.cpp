// The automation run: every job a layer or alpha channel of the host document, which a fake
// host records.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/statbox.h>

#include "common/jobs/filterdoc.h"
#include "formats/formatencoder.h"
#include "libs/units/units.h"
#include "src/resizers/savedialog.h"
#include "src/resizers/savedialogresizer.h"
#include "src/resizers/tests/savedialogtestsupport.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/headeronlycodec.h"
#include "vell/batchdoc.h"
#include "vell/hostlayerjobs.h"
#include "vell/services/hostservices.h"
#include "vell/services/uiservices.h"
#include "vell/tests/velltestapp.h"
#include "zel/zelthread.h"

using namespace savedialogtest;
namespace gui = testsupport::gui;

namespace
{
// What the host was asked, in order, by the GUI thread and by the jobs' threads.
struct HostTrace
{
    // Guards calls and currentLayer, which the GUI thread and the jobs' threads both touch.
    // failingLayer and sizes are filled in before the app starts and only read after that.
    ZelThreadLock lock{"savedialoghost::trace"};
    std::vector<std::string> calls;
    int32_t currentLayer = -1;
    // -100 matches no layer index used in the table below, so by default no write fails.
    int32_t failingLayer = -100;
    // While closed, the host's rows are not taken: a job stands still in its first row.
    std::atomic<bool> rowsFlow{true};
    // A layer without an entry gets a default HostLayerSize. Layer 2 is in that position, as the
    // host scales it itself and no row is written for it.
    std::map<int32_t, HostLayerSize> sizes;

    void Add(const std::string& call)
    {
        ZelLockGuard guard(lock, __LINE__, __FILE__);
        calls.push_back(call);
    }
    // Returns a copy made under the lock, so the caller can search it while a job's thread goes on
    // adding calls.
    std::vector<std::string> Calls()
    {
        ZelLockGuard guard(lock, __LINE__, __FILE__);
        return calls;
    }
};
// The codec factory is handed over as a plain function and can carry no state, so the encoder it
// leads to finds the current case's record through this pointer. It must be set before the app
// runs.
HostTrace* trace = nullptr;

class TraceHostEncoder : public FormatEncoder
{
public:
    uint32_t GetFormatCount() override { return 1; }
    const PixelFormat* GetFormats() override
    {
        static const PixelFormat any[1] = {PixelFormat(0)};
        return any;
    }
    bool BeginWrite() override
    {
        const tc::ImageInfo* info = GetImageInfo();
        int32_t layer = 0;
        {
            // The inner scope releases the lock before Add takes it again below.
            ZelLockGuard guard(trace->lock, __LINE__, __FILE__);
            layer = trace->currentLayer;
        }
        trace->Add("write " + std::to_string(layer) + " " + std::to_string(info ? info->GetWidth() : -1) + "x" +
                   std::to_string(info ? info->GetHeight() : -1));
        // The call is recorded before the failure is reported, so a failing layer still shows up
        // in the trace.
        return layer != trace->failingLayer;
    }
    bool WriteRow(const ImageRow&) override
    {
        // Holds the job in its row until the flow opens or its thread is asked to end. The second
        // way out is what lets an abort finish while rowsFlow stays false; the sleep keeps the
        // wait from spinning.
        while (!trace->rowsFlow)
        {
            ZelThread* self = ZelThread::GetCurrent();
            if (self && self->TestDestroy()) return false;
            ZelThread::Sleep(2);
        }
        return true;
    }
};

// The host's document as the tests' plain grey picture, written back through the trace.
FormatCodec* CreateTraceHostCodec()
{
    return new testsupport::HeaderOnlyCodec("Plugin", "plugin", {40, 30, PixelFormat(21), 72, 72},
                                            [] () -> FormatEncoder* { return new TraceHostEncoder; });
}

class FakeHostDocument : public AutomationData
{
public:
    bool HasBackgroundLayer() const override { return true; }
    int32_t GetLayerCount() const override { return 2; }
    int32_t GetChannelCount() const override { return 4; }
    int32_t GetChannelAlpha(int32_t channel) const override { return channel == 3 ? 1 : 0; }
    void ComputeHostGeometry(double, double, double) override {}
    wxString GetLayerName(int32_t layer) override { return wxString::Format("L%d", int(layer)); }
    void SelectChannel(int32_t channel) override { trace->Add("channel " + std::to_string(channel)); }
    void SelectColourChannels() override { trace->Add("colour"); }
    void ProbeLayer(int32_t) override {}
    bool IsLayerUsable(int32_t) override { return true; }
    void PrepareHostCanvas() override { trace->Add("canvas"); }
    // Records the call first and then returns the error, so a failed scaling leaves the same trace
    // as a successful one.
    int32_t ScaleHostLayer() override
    {
        trace->Add("scale layer");
        return scaleError;
    }
    int32_t FinishHostDocumentSize() override
    {
        trace->Add("finish");
        return 0;
    }
    void ScaleHostGuides() override { trace->Add("guides"); }

    int32_t scaleError = 0;
};

HostServices AutomationHost()
{
    HostServices services{};
    services.isAutomationMode = [] { return true; };
    services.prepareHostLayerRegion = [](int32_t layer, int32_t)
    {
        // Add takes the lock for itself, so it has to come before the guard on the next line.
        trace->Add("region " + std::to_string(layer));
        ZelLockGuard guard(trace->lock, __LINE__, __FILE__);
        // This is how the encoder learns which layer it is writing: BeginWrite reads the value
        // back, and it decides both the "write N" text and whether the write fails.
        trace->currentLayer = layer;
        const auto found = trace->sizes.find(layer);
        return found == trace->sizes.end() ? HostLayerSize{} : found->second;
    };
    return services;
}

// Appends one job to the batch. Channel -1 stands for the layer's colours and shows in the trace
// as "colour", while 3 gives "channel 3". With resampled false the job gets no source, method or
// size, and the trace expects "scale layer" in place of a write.
tcPsFilterDoc* LayerJob(BatchDoc* batch, int32_t layer, int32_t channel, bool resampled)
{
    auto* job = new tcPsFilterDoc;
    job->SetLayerIndex(layer);
    job->SetChannelIndex(channel);
    job->SetUsable(resampled);
    job->SetOwnerDocument(batch);
    if (resampled)
    {
        // For layer 1 this gives "1:L1", the text the dialog title and the failure message are
        // checked against.
        job->SetSource(wxString::Format("%d:L%d", int(layer), int(layer)), wxS("plugin"));
        job->SetMethodByIndex(kNearest);
        job->SetWidthValue(Units::kPixelPercent, 200);
        job->SetHeightValue(Units::kPixelPercent, 200);
    }
    job->SetOutputFormat(wxS("plugin"));
    batch->GetJobList().Append(job);
    return job;
}
} // namespace

TEST(SaveDialogAutomation, LayerJobsDriveTheHostDocument)
{
    struct Case
    {
        const char* name;
        int32_t failingLayer;
        int32_t scaleError;
        bool abort;
        bool result;
        std::vector<std::string> calls;
    };
    // Background, layer 1 (resized), layer 2 (scaled by the host), the alpha channel 3.
    const std::vector<std::string> all = {"canvas",      "region 0", "colour",  "write 0 80x60", "region 1",
                                          "colour",      "write 1 30x20", "region 2", "scale layer", "region 0",
                                          "channel 3",   "write 0 80x60", "finish", "guides"};
    std::vector<std::string> middleFails = all;
    // A failed job does not stop the batch: both failing cases expect the full trace, with
    // "finish" and "guides", and differ just in the result. An abort ends the trace after the
    // first write.
    const Case cases[] = {
        {"all succeed", -100, 0, false, true, all},
        {"a resized middle layer fails", 1, 0, false, false, all},
        {"the host's own scaling fails", -100, -128, false, false, all},
        {"aborted in the first job", -100, 0, true, false, {"canvas", "region 0", "colour", "write 0 80x60"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HostTrace record;
        trace = &record;
        record.failingLayer = c.failingLayer;
        // Layer 1 tells the host's size from the job's own: 200 percent of the 40x30 picture would
        // be 80x60, yet the trace must show 30x20.
        record.sizes = {{0, {80, 60}}, {1, {30, 20}}};
        // Closed before the run starts, so the first job cannot complete before the abort button
        // is pressed.
        record.rowsFlow = !c.abort;
        SetTestHostCodec(&CreateTraceHostCodec);
        ASSERT_TRUE(RunInApp(
            [&](VellTestApp& app)
            {
                InstallSaveDialogs();
                const HostServices services = AutomationHost();
                SetHostServices(&services);
                LogRecorder log;
                FakeHostDocument host;
                host.scaleError = c.scaleError;
                SetCurrentAutomationData(&host);
                BatchDoc* batch = app.GetBatch();
                batch->SetCloseWhenDone(true);
                // The order of these four jobs is the order of the expected trace. Layer 0 comes
                // twice, first for its colours and last for alpha channel 3.
                LayerJob(batch, 0, -1, true);
                tcPsFilterDoc* layer1 = LayerJob(batch, 1, -1, true);
                LayerJob(batch, 2, -1, false);
                LayerJob(batch, 0, 3, true);
                std::vector<wxString> titles;
                JobEventWatch watch(
                    [&](SaveDialog& d)
                    {
                        if (d.GetCurrentJobDocument()) titles.push_back(d.GetTitle());
                    });
                // Starts at the value that fails the check below, so a script that did not run is
                // noticed. The two counters after it work the same way.
                bool hasLog = true;
                uint64_t started = 0;
                int totalGauge = -1;
                DialogScript run;
                run.question = [](SaveDialog&) { return GTK_RESPONSE_YES; };
                run.script = [&](SaveDialog& d)
                {
                    hasLog = d.GetLogBox() != nullptr;
                    if (c.abort)
                    {
                        // Aborted while the job stands still in its first row: once its
                        // writer has begun, not merely once its runner exists.
                        ASSERT_TRUE(gui::PumpUntil(
                            [&]
                            {
                                // One copy is kept for the search, because begin() and end() from
                                // two separate Calls() results would belong to different vectors.
                                const std::vector<std::string> calls = record.Calls();
                                return d.GetCurrentRunner() != nullptr &&
                                       std::find(calls.begin(), calls.end(), "write 0 80x60") != calls.end();
                            }));
                        // Taken by hand while the job stands still, so the title checks have an
                        // entry even if the watch saw none.
                        titles.push_back(d.GetTitle());
                        Press(d.GetAbortButton());
                        return;
                    }
                    // The dialog may close by itself when done, so the wait ends on either sign:
                    // no longer modal, or the pause button hidden.
                    gui::PumpUntil([&] { return !d.IsModal() || !d.GetPauseButton()->IsShown(); }, kRunLimitMs);
                    started = d.GetJobsStarted();
                    totalGauge = d.GetTotalGauge()->GetValue();
                    if (d.IsModal()) Press(d.GetAbortButton());
                };
                EXPECT_EQ(RunBatchSaveDialog(nullptr, batch), c.result);
                EXPECT_TRUE(run.titleAtStart.empty());
                EXPECT_FALSE(hasLog);
                // Fatal, unlike the checks around it, because titles[0] is read below.
                ASSERT_FALSE(titles.empty());
                for (const wxString& title : titles)
                    EXPECT_TRUE(title.StartsWith(wxS("Resizing "))) << title;
                // The first job's own line.
                EXPECT_TRUE(titles[0].StartsWith(wxS("Resizing 0:L0 "))) << titles[0];
                // The abort script returns before reading the counters, so they still hold their
                // starting values in that case.
                if (!c.abort)
                {
                    // The host's own layer counts as a finished job.
                    EXPECT_EQ(started, 4u);
                    // The gauge must be full in the two failing cases as well, so a failed job
                    // counts as progress.
                    EXPECT_EQ(totalGauge, 1000);
                    // The size the host asked for, in pixels, both given.
                    EXPECT_EQ(layer1->GetSizeMode(), 0);
                    // LayerJob set 200 percent for both sides; the run must have replaced that
                    // with the 30x20 pixels from sizes.
                    EXPECT_EQ(layer1->GetUnit(oxSizeSettings::kWidth), Units::kPixels);
                    EXPECT_EQ(layer1->GetValue(oxSizeSettings::kWidth), 30);
                    EXPECT_EQ(layer1->GetUnit(oxSizeSettings::kHeight), Units::kPixels);
                    EXPECT_EQ(layer1->GetValue(oxSizeSettings::kHeight), 20);
                }
                EXPECT_EQ(record.Calls(), c.calls);
                // Delivers messages still waiting in wxLog, so that the recorder has them before
                // it is searched.
                wxLog::FlushActive();
                // Compared both ways: the message must appear when layer 1 fails and must be
                // absent otherwise, also when the host's own scaling fails.
                EXPECT_EQ(log.Contains(wxS("Could not save '1:L1'.")), c.failingLayer == 1);
                // host and services are locals of this lambda, so the pointers to them are
                // withdrawn before they go out of scope.
                SetCurrentAutomationData(nullptr);
                SetHostServices(nullptr);
                SetUiServices(nullptr);
            }));
        SetTestHostCodec(nullptr);
        trace = nullptr;
    }
}
