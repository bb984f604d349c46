/*
 * Checks how the jobs of a batch are made and run, first for the layers and alpha channels of a
 * host document, then for image files. The layer tests set a FakeHost as the current automation
 * data, put an edited job into the batch as the pattern, and read back the jobs made from it. The
 * file tests write real images, call StartBatch and look at what it leaves in the output folder.
 * The automation data points to a local FakeHost, so it has to be cleared before that host goes
 * out of scope.
 */
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/progdlg.h>

#include "libs/wxapp/runfunc.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"
#include "vell/batchdoc.h"
#include "vell/hostlayerjobs.h"
#include "vell/services/hostservices.h"
#include "vell/services/uiservices.h"
#include "vell/tests/velltestapp.h"
#include "zel/zelthread.h"

namespace
{
namespace fs = std::filesystem;
namespace gui = testsupport::gui;

// A host document as the host would describe it, recording what it was asked.
class FakeHost : public AutomationData
{
public:
    bool HasBackgroundLayer() const override { return background; }
    int32_t GetLayerCount() const override { return layers; }
    int32_t GetChannelCount() const override { return int32_t(channels.size()); }
    // The index is not checked: callers have to stay below GetChannelCount.
    int32_t GetChannelAlpha(int32_t channel) const override { return channels[size_t(channel)].alpha; }
    // The scales arrive as factors, not as percentages: 200 % by 150 % comes in as 2.0 and 1.5.
    void ComputeHostGeometry(double w, double h, double r) override
    {
        widthScale = w;
        heightScale = h;
        resolution = r;
    }
    wxString GetLayerName(int32_t layer) override { return layer == 2 ? wxString() : wxString::Format("L%d", layer); }
    void SelectChannel(int32_t channel) override { selected.push_back(channel); }
    // Noted as -1 in the same list as the single channels, so the order between the two kinds of
    // request is kept.
    void SelectColourChannels() override { selected.push_back(-1); }
    void ProbeLayer(int32_t layer) override { probed.push_back(layer); }
    bool IsLayerUsable(int32_t layer) override { return layer != unusable; }

    bool background = true;
    int32_t layers = 2;
    // No layer has the index -1, so by default all of them are usable.
    int32_t unusable = -1;
    struct Channel
    {
        int32_t alpha;
        int32_t visible;
    };
    std::vector<Channel> channels;
    double widthScale = 0, heightScale = 0, resolution = 0;
    std::vector<int32_t> selected, probed;
};

struct HostRecord
{
    int written = 0;
    bool automation = true;
    int started = 0;
    std::vector<int32_t> prepared;
};
// Global, because the service functions capture nothing and need a place to record into. A test
// that counts calls resets it first.
HostRecord hostRecord;

HostServices FakeHostServices()
{
    HostServices services{};
    services.isAutomationMode = [] { return hostRecord.automation; };
    services.prepareHostLayerRegion = [](int32_t layer, int32_t)
    {
        hostRecord.prepared.push_back(layer);
        return HostLayerSize{};
    };
    services.writeRecordedSettings = [](FilterDoc*) { ++hostRecord.written; };
    return services;
}

// The edited job of an automation run: the host document, at 200 % by 150 %.
FilterDoc* MakeEditedJob(VellTestApp& app)
{
    FilterDoc* edited = new tcPsFilterDoc;
    edited->SetSource(wxS("plugin"), wxS("plugin"));
    edited->SetValue(oxSizeSettings::kWidth, Units::kPixelPercent, 200);
    edited->SetValue(oxSizeSettings::kHeight, Units::kPixelPercent, 150);
    edited->SetMethodByIndex(4);
    // The functions under test are given the batch but not this job, so its settings reach them as
    // those of the current document.
    app.GetBatch()->SetCurrentDocument(edited, true);
    return edited;
}

// A job of another class becomes a null entry and is not left out, so the result keeps the order
// and the length of the batch's list.
std::vector<tcPsFilterDoc*> LayerJobs(BatchDoc* batch)
{
    std::vector<tcPsFilterDoc*> jobs;
    for (uint64_t i = 0; i < batch->GetJobList().Count(); ++i)
        jobs.push_back(dynamic_cast<tcPsFilterDoc*>(batch->GetJobList().Get(i)));
    return jobs;
}

// Takes the place of the dialog that runs the batch: it counts the start and reports success, and
// no job is run.
bool RunBatchInstead(wxWindow*, BatchDoc*)
{
    ++hostRecord.started;
    return true;
}
} // namespace

TEST(HostLayers, OneJobPerLayerAndPerAlphaChannel)
{
    struct Case
    {
        bool background;
        std::vector<int32_t> layers;
    };
    // Two layers and a background give the indices 0, 1 and 2. Without a background the layers
    // still start at 1, as 0 is kept for it.
    const Case cases[] = {{true, {0, 1, 2}}, {false, {1, 2}}};
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            for (const Case& c : cases)
            {
                // A new batch for each case, so the jobs of the first are not counted with those
                // of the second.
                app.SetBatch(new BatchDoc);
                MakeEditedJob(app);
                FakeHost host;
                host.background = c.background;
                // The first three channels are colour, so only indices 3 and 4 get jobs, whatever
                // their second value is. That makes 3 + 2 = 5 jobs with a background and 2 + 2 = 4
                // without.
                host.channels = {{0, 1}, {0, 1}, {0, 1}, {1, 0}, {1, -1}};
                SetCurrentAutomationData(&host);
                AddHostLayerDocuments(&host, app.GetBatch());
                const auto jobs = LayerJobs(app.GetBatch());
                ASSERT_EQ(jobs.size(), c.layers.size() + 2);
                for (size_t i = 0; i < c.layers.size(); ++i)
                {
                    ASSERT_TRUE(jobs[i]);
                    EXPECT_EQ(jobs[i]->GetLayerIndex(), c.layers[i]);
                    // A job for a whole layer has no channel of its own, which -1 stands for.
                    EXPECT_EQ(jobs[i]->GetChannelIndex(), -1);
                    EXPECT_TRUE(jobs[i]->IsUsable());
                    EXPECT_EQ(jobs[i]->GetSourceKind(), "plugin");
                    EXPECT_EQ(jobs[i]->GetOwnerDocument(), app.GetBatch());
                }
                // The name of layer 2 is empty: "Layer" stands in.
                EXPECT_EQ(jobs[c.layers.size() - 1]->GetFilename(), "2:Layer");
                EXPECT_EQ(jobs[c.layers.size() - 2]->GetFilename(), "1:L1");
                // The alpha jobs follow the layer jobs. Their channel index counts all channels
                // from 0, giving 3 and 4, while their names count the alpha channels alone, from
                // 1. They carry layer 0 even when there is no background.
                const tcPsFilterDoc* alpha1 = jobs[c.layers.size()];
                const tcPsFilterDoc* alpha2 = jobs[c.layers.size() + 1];
                EXPECT_EQ(alpha1->GetChannelIndex(), 3);
                EXPECT_EQ(alpha2->GetChannelIndex(), 4);
                EXPECT_EQ(alpha1->GetLayerIndex(), 0);
                EXPECT_EQ(alpha1->GetFilename(), "0:Alpha channel 1");
                EXPECT_EQ(alpha2->GetFilename(), "0:Alpha channel 2");
                EXPECT_EQ(host.selected.back(), 4);
                EXPECT_TRUE(app.GetBatch()->IsModified());
                // The host ends with this pass of the loop, so the pointer to it has to go first.
                SetCurrentAutomationData(nullptr);
            }
        }));
}

TEST(HostLayers, UnusableLayerGivesAPlaceholderAndAbsoluteSizesBecomeTheEditedScale)
{
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            FilterDoc* edited = MakeEditedJob(app);
            FakeHost host;
            host.unusable = 1;
            SetCurrentAutomationData(&host);
            // Set by hand, since the jobs are made directly here and no StartAutomationBatch works
            // out the scale.
            HostScaleWidthPercent = 200;
            HostScaleHeightPercent = 150;
            edited->Clear();
            // An absolute width in place of the percentage. A layer can differ in size from the
            // whole image, so 90 pixels would not scale it alike; layer 2 must come out at the
            // global 200 % by 150 %.
            edited->SetWidthValue(Units::kPixels, 90);
            // An unusable layer still gives a job and not null, but one without a name and with
            // IsUsable false.
            tcPsFilterDoc* placeholder = CreateHostLayerDocument(&app, app.GetBatch(), 1, -1, -1);
            ASSERT_TRUE(placeholder);
            EXPECT_FALSE(placeholder->IsUsable());
            EXPECT_EQ(placeholder->GetLayerIndex(), 1);
            EXPECT_EQ(placeholder->GetChannelIndex(), -1);
            EXPECT_TRUE(placeholder->GetFilename().empty());
            // A job made by this call alone is not in the batch's list, so the test deletes it.
            delete placeholder;

            tcPsFilterDoc* layer = CreateHostLayerDocument(&app, app.GetBatch(), 2, -1, -1);
            ASSERT_TRUE(layer);
            EXPECT_EQ(layer->GetUnit(oxSizeSettings::kWidth), Units::kPixelPercent);
            EXPECT_EQ(layer->GetValue(oxSizeSettings::kWidth), 200);
            EXPECT_EQ(layer->GetValue(oxSizeSettings::kHeight), 150);
            delete layer;
            // The background keeps the edited job's own size.
            tcPsFilterDoc* background = CreateHostLayerDocument(&app, app.GetBatch(), 0, -1, -1);
            ASSERT_TRUE(background);
            EXPECT_EQ(background->GetUnit(oxSizeSettings::kWidth), Units::kPixels);
            EXPECT_EQ(background->GetValue(oxSizeSettings::kWidth), 90);
            delete background;
            // Each layer was probed once, in the order of the calls, the unusable one included.
            EXPECT_EQ(host.probed, (std::vector<int32_t>{1, 2, 0}));
            SetCurrentAutomationData(nullptr);
        }));
}

TEST(HostLayers, AutomationBatchWritesTheSettingsBackOnce)
{
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            hostRecord = HostRecord{};
            const HostServices services = FakeHostServices();
            SetHostServices(&services);
            UiServices ui{};
            // With the run replaced, the jobs can be examined as they stood when the batch was
            // started.
            ui.runBatchSaveDialog = &RunBatchInstead;
            SetUiServices(&ui);
            MakeEditedJob(app);
            FakeHost host;
            // Three colour channels and one alpha channel, with a background and two layers: 3 + 1
            // = 4 jobs.
            host.channels = {{0, 1}, {0, 1}, {0, 1}, {1, 1}};
            SetCurrentAutomationData(&host);
            EXPECT_TRUE(StartAutomationBatch(&app));
            EXPECT_DOUBLE_EQ(host.widthScale, 2.0);
            EXPECT_DOUBLE_EQ(host.heightScale, 1.5);
            EXPECT_DOUBLE_EQ(HostScaleWidthPercent, 200);
            EXPECT_EQ(hostRecord.written, 1);
            EXPECT_EQ(hostRecord.started, 1);
            EXPECT_EQ(GetCurrentAutomationData(), nullptr);
            EXPECT_TRUE(app.GetBatch()->GetCloseWhenDone());
            const auto jobs = LayerJobs(app.GetBatch());
            ASSERT_EQ(jobs.size(), 4u);
            for (tcPsFilterDoc* job : jobs)
            {
                EXPECT_EQ(job->GetOutputFormat(), "plugin");
                EXPECT_EQ(job->GetWhenFileExists(), kFileExistsUniqueName);
            }
            // The first call cleared the automation data, so the second finds no host: it returns
            // false, and neither count moves.
            EXPECT_FALSE(StartAutomationBatch(&app));
            EXPECT_EQ(hostRecord.written, 1);
            EXPECT_EQ(hostRecord.started, 1);
            // Both structs are locals of this function, so they are taken out before they end.
            SetHostServices(nullptr);
            SetUiServices(nullptr);
        }));
}

TEST(BatchStart, OutputsFollowTheBatchRules)
{
    testsupport::TempFolder folder("vellstart");
    const fs::path root = folder.Root() / "in";
    fs::create_directories(root / "deep" / "er");
    // The two inputs differ in how their names are carried over. The ending of x.JPEG already fits
    // the jpg format and is kept as written, while x.png becomes x.jpg.
    ASSERT_TRUE(WriteTestImage((root / "x.JPEG").string(), 6, 4));
    ASSERT_TRUE(WriteTestImage((root / "deep" / "er" / "x.png").string(), 6, 4));
    const fs::path out = folder.Root() / "out";
    fs::create_directories(out);
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            BatchDoc* batch = app.GetBatch();
            for (const char* name : {"x.JPEG", "deep/er/x.png"})
            {
                FilterDoc* job = MakeFileJob(app, (root / name).string());
                ASSERT_TRUE(job);
                // The part of a job's path below this folder is rebuilt under the output folder:
                // "deep/er" for the second job, nothing for the first.
                job->SetRootFolder(wxFileName::DirName(wxString::FromUTF8(root.string())));
                job->SetMethodByIndex(12);
                job->SetWidthValue(Units::kPixelPercent, 200);
                batch->GetJobList().Append(job);
            }
            batch->SetOutputFolder(wxString::FromUTF8(out.string()));
            batch->SetOutputFormat(wxS("jpg"));
            batch->SetWhenFileExists(kFileExistsOverwrite);
            batch->SetIfNotResizing(kNotResizingSkip);
            // Cleared just before the start, so a set flag afterwards comes from StartBatch, which
            // turns the overwrite rule into the unique-name rule.
            batch->Modify(false);
            EXPECT_TRUE(StartBatch(&app));
            EXPECT_EQ(batch->GetWhenFileExists(), kFileExistsUniqueName);
            EXPECT_TRUE(batch->IsModified());
            EXPECT_TRUE(fs::is_regular_file(out / "x.JPEG"));
            EXPECT_TRUE(fs::is_regular_file(out / "deep" / "er" / "x.jpg"));
            // None of these values was set on the job itself: starting the batch hands them down.
            // The job also stays in the list after it has run.
            FilterDoc* second = batch->GetJobList().Get(1);
            EXPECT_EQ(second->GetOutputFormat(), "jpg");
            EXPECT_EQ(second->GetWhenFileExists(), kFileExistsUniqueName);
            EXPECT_EQ(second->GetIfNotResizing(), kNotResizingSkip);
            EXPECT_TRUE(second->GetCreateSubfolders());
            EXPECT_EQ(batch->GetJobCount(), 2);

            // A folder that cannot be made: the message, and nothing runs.
            const fs::path blocker = folder.Root() / "file-not-folder";
            { std::FILE* f = std::fopen(blocker.c_str(), "w"); std::fclose(f); }
            // A regular file stands where the folder should go, so making the folder fails
            // whatever rights the test runs with.
            batch->SetOutputFolder(wxString::FromUTF8(blocker.string()));
            LogRecorder log;
            EXPECT_FALSE(StartBatch(&app));
            wxLog::FlushActive();
            // One message for two jobs: the first folder that fails ends the start.
            ASSERT_EQ(log.records.size(), 1u);
            // The first job lies in the root folder itself: its folder is the blocked one.
            EXPECT_EQ(log.records[0].text.utf8_string(), "Could not create folder '" + (blocker / "").string() + "'.");
            // The file in the way was neither replaced nor written to.
            EXPECT_EQ(fs::file_size(blocker), 0u);
        }));
}

namespace
{
// Presses Abort of the progress dialog, as the user would, once the second job is under way.
// The progress dialog lets only drawing and input through while it runs, so the check runs
// from the paint handler of a small window that keeps asking to be drawn again.
class AbortPresser : public wxFrame
{
public:
    AbortPresser(fs::path first, fs::path folder)
        : wxFrame(nullptr, wxID_ANY, "abort", wxPoint(0, 0), wxSize(60, 60)), firstOutput(first), out(folder)
    {
        Bind(wxEVT_PAINT, &AbortPresser::OnPaint, this);
        Show();
    }
    // Tells the test whether the press ever happened, and ends the repainting once it has.
    bool pressed = false;

private:
    void OnPaint(wxPaintEvent&)
    {
        // wxWidgets requires a wxPaintDC in a paint handler even when nothing is drawn; without it
        // the window would not count as painted.
        wxPaintDC dc(this);
        // The first output has to exist before a button is looked for, which keeps the press out
        // of the first job. Until a press succeeds, each paint asks for the next one, and that
        // makes this a polling loop.
        if (!pressed && fs::exists(firstOutput)) pressed = PressAbort();
        if (!pressed) Refresh();
    }
    // The gauge has passed the first third once the second job reports rows, and the dialog
    // asks for its answer again while that job runs: a press then lands inside it. (Waiting for
    // the job's output file raced the job's end on a quiet machine.)
    static bool SecondUnderWay(wxGenericProgressDialog* dialog)
    {
        // With a range of 300, three jobs take 100 each. Accepted are values above 100 and below
        // 150, the first half of the second job, so that enough of it is left to be stopped.
        return dialog->GetValue() > dialog->GetRange() / 3 && dialog->GetValue() < dialog->GetRange() / 2;
    }
    static bool PressAbort()
    {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxGenericProgressDialog*>(window); dialog && SecondUnderWay(dialog))
                if (wxWindow* button = dialog->FindWindow(wxID_CANCEL))
                {
                    // The press comes first: the picture takes longer than the whole second
                    // job on a quiet machine, which would be over before a press after it.
                    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
                    click.SetEventObject(button);
                    // ProcessEvent runs the handlers before it returns, and a command event
                    // travels up from the button to the dialog. A posted event would wait in the
                    // queue until later.
                    button->GetEventHandler()->ProcessEvent(click);
                    gui::SaveScreenshot(dialog);
                    return true;
                }
        // No dialog is up yet, or its gauge is outside the accepted part; the next paint tries
        // again.
        return false;
    }
    fs::path firstOutput, out;
};
} // namespace

// The press lands while the second job reports its rows, inside the dialog's update, with more
// of that pass of events still to come (the screenshot): the job must stop at the press, not
// only once the dialog returns from its update, by which time a quick job has written its file.
TEST(BatchStart, AbortStopsTheRunningJobAndStartsNoOther)
{
    testsupport::TempFolder folder("vellabort");
    const fs::path in = folder.Root() / "in";
    const fs::path out = folder.Root() / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    ASSERT_TRUE(WriteTestImage((in / "a.png").string(), 40, 30));
    // Big enough to be caught while it runs.
    ASSERT_TRUE(WriteTestImage((in / "b.png").string(), 2000, 2000));
    ASSERT_TRUE(WriteTestImage((in / "c.png").string(), 40, 30));
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            BatchDoc* batch = app.GetBatch();
            for (const char* name : {"a.png", "b.png", "c.png"})
            {
                FilterDoc* job = MakeFileJob(app, (in / name).string());
                ASSERT_TRUE(job);
                job->SetMethodByIndex(4);
                // b.png grows from 2000 to 10000 pixels a side, which keeps the second job busy
                // long enough. The others double, so a.jpg is 80 pixels wide.
                job->SetWidthValue(Units::kPixelPercent, std::string(name) == "b.png" ? 500 : 200);
                batch->GetJobList().Append(job);
            }
            batch->SetOutputFolder(wxString::FromUTF8(out.string()));
            batch->SetOutputFormat(wxS("jpg"));
            auto* presser = new AbortPresser(out / "a.jpg", out);
            // This call returns only when the run has ended, so the press has to come from a paint
            // handled while it runs.
            EXPECT_FALSE(StartBatch(&app));
            EXPECT_TRUE(presser->pressed);
            // A top-level window is given up with Destroy, which puts off the deletion until its
            // pending events are done. The flag is read before that.
            presser->Destroy();
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
            // No partial b.jpg is left behind, and c.png was never begun.
            EXPECT_EQ(names, std::vector<std::string>{"a.jpg"});
            EXPECT_GT(fs::file_size(out / "a.jpg"), 0u);
            EXPECT_EQ(wxImage(wxString::FromUTF8((out / "a.jpg").string())).GetWidth(), 80);
            EXPECT_EQ(batch->GetJobCount(), 3);

            // Started again, all three are written; the first beside the one already there.
            batch->GetJobList().Get(1)->SetWidthValue(Units::kPixelPercent, 110);
            // b.png is now set to 110 %, so 2200 pixels a side and not 10000, which shortens this
            // run. The presser is gone, and nothing aborts it.
            EXPECT_TRUE(StartBatch(&app));
            names.clear();
            for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
            // A directory iterator gives no fixed order, so the names are sorted before they are
            // compared by position.
            std::sort(names.begin(), names.end());
            ASSERT_EQ(names.size(), 4u) << ::testing::PrintToString(names);
            EXPECT_EQ(names[0], "a.jpg");
            // The exact form of the unique name is left open: it only has to begin with "a" and
            // sort between a.jpg and b.jpg.
            EXPECT_EQ(names[1].rfind("a", 0), 0u);
            EXPECT_EQ(names[2], "b.jpg");
            EXPECT_EQ(names[3], "c.jpg");
            EXPECT_EQ(batch->GetJobCount(), 3);
        }));
}
