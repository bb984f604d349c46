/*
 * Runs the application with chosen arguments through RunProduct and drives its main window from a
 * callback. Results are copied into locals of the test where they are checked after the run,
 * because the application is gone by then. Stored settings outlast a run, so a test can write one,
 * start the application and read it back afterwards. Replaced services, such as the view
 * factories, the URL opener or the about box, are process-wide and are put back once the run is
 * over. Launch classification and the layout test do without RunProduct.
 */
#include <filesystem>
#include <memory>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/image.h>

#include "common/gfxlibinterface/externalscaler.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/oxupdateviewhint.h"
#include "common/oximage.h"
#include "libs/misc/oclnetworkpool.h"
#include "libs/gfxlib/neuralstages.h"
#include "libs/settings/settingskeys.h"
#include "libs/settings/settingsstore.h"
#include "libs/units/units.h"
#include <gtk/gtk.h>

#include "libs/wxapp/services/aboutdialog.h"
#include "libs/wxapp/tests/testapp.h"
#include "libs/wxfuncs/openclloader.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"
#include "vell/appsettings.h"
#include "vell/batchdoc.h"
#include "vell/launcharguments.h"
#include "vell/mainframe.h"
#include "vell/openpaths.h"
#include "vell/oxdocmanager.h"
#include "vell/services/uiservices.h"
#include "vell/services/updateservices.h"
#include "libs/settings/weblinks.h"
#include "vell/standins/mainviewstandins.h"
#include "vell/tests/productrun.h"
#include "vell/tests/velltestapp.h"
#include "zel/zelthread.h"

namespace
{
namespace fs = std::filesystem;
namespace gui = testsupport::gui;

// Delivers a click without a mouse. The handler runs inside this call, so a caller can check its
// effect on the very next line.
void Press(wxButton* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// With the default of -1 the event's integer is left alone, as for a plain command. Passing 0 or 1
// gives the event the new state of a check item.
void SendMenu(MainFrame& frame, int id, int checked = -1)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(&frame);
    if (checked >= 0) event.SetInt(checked);
    frame.ProcessWindowEvent(event);
}

// Null when there is no batch as well as when the batch has no current job.
FilterDoc* CurrentJob(TesselApp& app)
{
    return app.GetBatch() ? app.GetBatch()->GetCurrentDocument() : nullptr;
}

// The job may not be there yet when a test body starts, so events are pumped until it is. The
// result is false when the time runs out; assert on it before using CurrentJob.
bool WaitForJob(TesselApp& app)
{
    return gui::PumpUntil([&] { return CurrentJob(app) != nullptr; }, 3000);
}

// Only the file name, without its folder. An empty string means that there is no job, which tests
// use as the expected value for a launch that opens nothing.
wxString OpenedName(TesselApp& app)
{
    FilterDoc* job = CurrentJob(app);
    return job ? wxFileName(job->GetImage().GetName()).GetFullName() : wxString();
}

// Records the hints the batch sends its views.
class HintRecorder : public wxView
{
public:
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView*, wxObject* hint) override
    {
        // The hint is copied, since the sender's object need not outlive the call. A null hint or
        // one of another type is passed over.
        if (auto* h = dynamic_cast<oxUpdateViewHint*>(hint)) hints.push_back(*h);
    }
    std::vector<oxUpdateViewHint> hints;
};

// A stored setting of the application, read or written in an application of its own.
wxString ReadSetting(int32_t key, bool* found = nullptr)
{
    wxString text;
    bool there = false;
    // The fallback text is empty, so the text alone can't tell a missing key from an empty value.
    // The function's result, passed out through found, can.
    EXPECT_TRUE(RunInApp([&](VellTestApp&) { there = GetAppSettingString(key, &text, wxString()); }));
    if (found) *found = there;
    return text;
}

void WriteSetting(int32_t key, const wxString& text)
{
    EXPECT_TRUE(RunInApp([&](VellTestApp&) { SetAppSettingString(key, text); }));
}

// Views that count how often they are deleted, over the stand-ins.
int viewsDeleted = 0;
template <class Interface>
class CountedView : public Interface
{
public:
    explicit CountedView(Interface* inner) : view(inner) {}
    ~CountedView() override { ++viewsDeleted; }
    wxWindow* GetWindow() override { return view->GetWindow(); }
    void AttachBatch(BatchDoc* batch) override { view->AttachBatch(batch); }

protected:
    std::unique_ptr<Interface> view;
};
// A method view has one more call to forward, so it needs a class of its own; the original view
// gets by with the template.
class CountedMethodView : public CountedView<MethodView>
{
public:
    using CountedView::CountedView;
    Filter* GetSelectedMethod() override { return view->GetSelectedMethod(); }
};
// Matches the signature of the table's entry, so its address can be installed there.
MethodView* CreateCountedMethodView(wxWindow* parent)
{
    return new CountedMethodView(StandInCreateMethodView(parent));
}
OriginalImageView* CreateCountedOriginalView(wxWindow* parent, int32_t flags)
{
    return new CountedView<OriginalImageView>(StandInCreateOriginalView(parent, flags));
}

// GoogleTest builds a new fixture for each test, so every test starts with a folder of its own.
class WindowRun : public ::testing::Test
{
protected:
    WindowRun() : folder("vellwindow") {}
    std::string Path(const char* name) const { return (folder.Root() / name).string(); }
    std::string Photo(const char* name, int w = 40, int h = 30) const
    {
        const std::string path = Path(name);
        // Lets a name carry folders, as in "tree/sub/d.png", without the test creating them first.
        fs::create_directories(fs::path(path).parent_path());
        // EXPECT rather than ASSERT, because an ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(WriteTestImage(path, w, h));
        return path;
    }
    testsupport::TempFolder folder;
};
} // namespace

TEST(LaunchArguments, JobOptionsRunTheJobAndEverythingElseOpensTheWindow)
{
    struct Case
    {
        std::vector<const char*> args;
        bool job;
        std::vector<const char*> paths;
    };
    // A leading --lr makes everything after it a path, even "-b.png" or "-x". The same option
    // after a path, as in "a.png --lr b.png", asks for a job instead. --noversion is dropped in
    // either letter case and doesn't decide the mode: alone it opens the window, before -i it
    // still runs the job. A job request carries no paths.
    const Case cases[] = {
        {{}, false, {}},
        {{"a.png", "b.png"}, false, {"a.png", "b.png"}},
        {{"--lr", "a.png", "-b.png"}, false, {"a.png", "-b.png"}},
        {{"--noversion", "--lr", "-x"}, false, {"-x"}},
        {{"--NOVERSION", "a.png"}, false, {"a.png"}},
        {{"--noversion"}, false, {}},
        {{"-i", "a.png", "-w", "200%"}, true, {}},
        {{"a.png", "-w", "2"}, true, {}},
        {{"a.png", "--lr", "b.png"}, true, {}},
        {{"--noversion", "-i", "a.png"}, true, {}},
    };
    for (const Case& c : cases)
    {
        wxArrayString args;
        for (const char* a : c.args)
            args.Add(a);
        const LaunchRequest request = ClassifyLaunch(args);
        // Names the failing case in the output by its arguments.
        SCOPED_TRACE(wxJoin(args, ' ').ToStdString());
        EXPECT_EQ(request.jobMode, c.job);
        // Has to stop here on a mismatch, since the loop indexes both lists by the expected count.
        ASSERT_EQ(request.paths.size(), c.paths.size());
        for (size_t i = 0; i < c.paths.size(); ++i)
            EXPECT_EQ(request.paths[i], c.paths[i]);
    }
}

TEST_F(WindowRun, ThePhotoIsTheJobAndOkSavesItWhileCancelWritesNothing)
{
    const std::string photo = Photo("photo.png");
    wxString title, opened, describedSize;
    // A start value that the gauge is not expected to have, so a body that stops early can't pass
    // for a gauge at zero.
    int gauge = -1;
    // Stays in place for both runs. Its count is 1 after OK and must still be 1 after Cancel,
    // which shows that Cancel never asks for a file name.
    FileDialogAnswer answer(wxString::FromUTF8(folder.Root().string()), wxS("out.png"));
    ProductRun run = RunProduct({photo},
                                [&](TesselApp& app, MainFrame& frame)
                                {
                                    ASSERT_TRUE(WaitForJob(app));
                                    opened = OpenedName(app);
                                    title = frame.GetTitle();
                                    gauge = frame.GetGauge()->GetValue();
                                    EXPECT_TRUE(frame.IsShown());
                                    EXPECT_FALSE(gui::SaveScreenshot(&frame).empty());
                                    // Saving and leaving the modal loop both happen within the
                                    // press, which is why IsModal is already false on the next
                                    // line.
                                    Press(frame.GetOkButton());
                                    EXPECT_FALSE(frame.IsModal());
                                });
    EXPECT_TRUE(run.bodyRan);
    EXPECT_EQ(opened, "photo.png");
    EXPECT_EQ(title, "Ornaxo Vell 9.0.2");
    EXPECT_EQ(gauge, 0);
    EXPECT_EQ(answer.count, 1);
    EXPECT_EQ(run.entryResult, 0);
    // The type chosen in the dialog decides the format, whatever the name says: read it back
    // through the codecs.
    IntPoint size{0, 0};
    // The product's application has ended, so reading the file back takes an application of its
    // own.
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            FilterDoc* job = MakeFileJob(app, Path("out.png"));
            ASSERT_TRUE(job);
            EXPECT_TRUE(job->GetImage().PrepareRead(PixelFormat(0), true));
            size = job->GetImage().GetRegionSize();
            CloseJobDocument(job);
        }));
    EXPECT_GT(size.x, 0);
    EXPECT_GT(size.y, 0);
    // Both flags are taken when OnExit starts: the batch and the document manager must be gone
    // before that point.
    EXPECT_FALSE(run.batchAtExit);
    EXPECT_FALSE(run.docManagerAtExit);

    // Removes the first run's output, so that the file count at the end can only include what the
    // cancelled run wrote.
    fs::remove(Path("out.png"));
    run = RunProduct({photo},
                     [&](TesselApp& app, MainFrame& frame)
                     {
                         ASSERT_TRUE(WaitForJob(app));
                         Press(frame.GetCancelButton());
                         EXPECT_FALSE(frame.IsModal());
                     });
    EXPECT_EQ(run.entryResult, 0);
    EXPECT_EQ(answer.count, 1);
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder.Root()))
        if (entry.is_regular_file()) ++files;
    EXPECT_EQ(files, 1u) << "only the photo";
}

TEST_F(WindowRun, WhatTheCommandLineOpens)
{
    const std::string a = Photo("a.png");
    const std::string b = Photo("b.png");
    Photo("tree/sub/deep/c.png");
    Photo("tree/sub/d.png");
    // The folder reader's own order decides which file of a folder comes first.
    std::vector<FolderScanEntry> entries;
    // The images lie in subfolders only, so both entries have to come from descending into the
    // tree. The expected name is taken from this scan, as the order of a directory is not fixed.
    ASSERT_TRUE(RunInApp([&](VellTestApp&) { ScanFolder(wxString::FromUTF8(Path("tree")), true, entries); }));
    ASSERT_EQ(entries.size(), 2u);
    const wxString firstInTree = entries[0].file.GetFullName();
    struct Case
    {
        std::vector<std::string> args;
        wxString opened;
    };
    // Only the first path counts. With a and b given, a.png opens and b.png is ignored; with
    // missing.png first, b.png is not tried in its place, and OpenFile is not called at all.
    const Case cases[] = {
        {{a, b}, "a.png"},
        {{"--lr", a, b}, "a.png"},
        {{"--lr", Path("missing.png"), b}, ""},
        {{Path("tree")}, firstInTree},
        {{}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.opened.ToStdString());
        // Differs from the empty name, so the cases that open nothing fail if the body never ran.
        wxString opened = "(none)";
        const ProductRun run = RunProduct(c.args,
                                          [&](TesselApp& app, MainFrame&)
                                          {
                                              // An absence can't be waited for. When nothing
                                              // should open, the condition stays false and the
                                              // pump runs its full time, giving a late open the
                                              // chance to show up.
                                              if (!c.opened.empty())
                                                  WaitForJob(app);
                                              else
                                                  gui::PumpUntil([] { return false; }, 300);
                                              opened = OpenedName(app);
                                          });
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(run.opens, c.opened.empty() ? 0 : 1);
        EXPECT_EQ(run.entryResult, 0);
    }
}

TEST_F(WindowRun, ASecondOpenReplacesTheJobAndRefreshesEveryView)
{
    const std::string a = Photo("a.png", 40, 30);
    const std::string b = Photo("b.png", 24, 12);
    RunProduct({a},
               [&](TesselApp& app, MainFrame&)
               {
                   ASSERT_TRUE(WaitForJob(app));
                   FilterDoc* first = CurrentJob(app);
                   HintRecorder recorder;
                   // Added once the first job is there, so the hints recorded are those of the
                   // second open, of which there must be exactly one.
                   app.GetBatch()->AddView(&recorder);
                   ASSERT_TRUE(app.OpenFile(wxString::FromUTF8(b), 0));
                   EXPECT_EQ(OpenedName(app), "b.png");
                   // The manager no longer holds the first job: it was closed.
                   const wxList& docs = app.GetDocManager()->GetDocuments();
                   // The closed job may be deleted by now. Its address is only compared, never
                   // followed.
                   EXPECT_EQ(docs.IndexOf(first), wxNOT_FOUND);
                   EXPECT_EQ(docs.IndexOf(CurrentJob(app)) != wxNOT_FOUND, true);
                   ASSERT_EQ(recorder.hints.size(), 1u);
                   EXPECT_EQ(recorder.hints[0].flags, 0xFFFF);
                   EXPECT_EQ(recorder.hints[0].kind, 6);
                   EXPECT_TRUE(recorder.hints[0].flag);
                   // A path that opens nothing keeps the job; why is shown at once.
                   MessageBoxAnswerer boxes(GTK_RESPONSE_OK);
                   EXPECT_FALSE(app.OpenFile(wxString::FromUTF8(Path("missing.png")), 0));
                   EXPECT_EQ(OpenedName(app), "b.png");
                   ASSERT_EQ(boxes.seen.size(), 1u);
                   EXPECT_TRUE(boxes.seen[0].message.Contains("missing.png")) << boxes.seen[0].message;
                   // The recorder lives on the stack, so the batch must drop it before the body
                   // ends. Clearing its document as well keeps the wxView destructor from going
                   // back to the batch.
                   app.GetBatch()->RemoveView(&recorder);
                   recorder.SetDocument(nullptr);
               });
}

TEST_F(WindowRun, MenusUndoAndRedoTheFlipAndSwitchTheAutomaticPreview)
{
    const std::string a = Photo("a.png");
    // Both start at the opposite of the expected value, so a body that never gets that far fails
    // the test.
    bool previewOff = true, previewOn = false;
    RunProduct({a},
               [&](TesselApp& app, MainFrame& frame)
               {
                   ASSERT_TRUE(WaitForJob(app));
                   // A reference into the job's image, so each check below reads the orientation
                   // as the last command left it: 4 after the flip, 0 after undo, 4 after redo.
                   const oxImageTransform& transform = CurrentJob(app)->GetImage().GetTransform();
                   SendMenu(frame, kMenuFlipHorizontal);
                   EXPECT_EQ(transform.GetOrientation(), 4);
                   SendMenu(frame, kMenuUndo);
                   EXPECT_EQ(transform.GetOrientation(), 0);
                   SendMenu(frame, kMenuRedo);
                   EXPECT_EQ(transform.GetOrientation(), 4);
                   SendMenu(frame, kMenuAutoPreview, 0);
                   previewOff = frame.GetNavigator()->GetAutoPreview();
               });
    EXPECT_FALSE(previewOff);
    bool found = false;
    // Switching off stores "0", while switching on again removes the key, as the second read
    // shows. A missing key therefore stands for an automatic preview that is on.
    EXPECT_EQ(ReadSetting(kKeyAutoPreview, &found), "0");
    EXPECT_TRUE(found);
    RunProduct({a},
               [&](TesselApp&, MainFrame& frame)
               {
                   SendMenu(frame, kMenuAutoPreview, 1);
                   previewOn = frame.GetNavigator()->GetAutoPreview();
               });
    EXPECT_TRUE(previewOn);
    ReadSetting(kKeyAutoPreview, &found);
    EXPECT_FALSE(found);
}

TEST_F(WindowRun, StoredUnitsAreTakenWhenTheyNameAUnitAndWrittenBackAsShortNames)
{
    // Taken from the units library instead of written out, so the test holds whatever the default
    // is.
    const int defaultSize = Units::GetDefault(Units::kCategoryAllSizes);
    struct Case
    {
        wxString stored;
        int sizeUnit;
    };
    // The first two names are size units and are taken. "furlong" names no unit, and pixels per
    // inch is a known unit but not a size, so both end up at the default.
    const Case cases[] = {
        {Units::GetName(Units::kCentimetre, true), Units::kCentimetre},
        {Units::GetName(Units::kPoint, true), Units::kPoint},
        {wxS("furlong"), defaultSize},
        {Units::GetName(Units::kPixelsPerInch, true), defaultSize},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored.ToStdString());
        WriteSetting(kKeySizeUnit, c.stored);
        // The density is valid in every case, which shows that a rejected size unit leaves its
        // neighbour alone.
        WriteSetting(kKeyDensityUnit, Units::GetName(Units::kPixelsPerCentimetre, true));
        int sizeUnit = -1, densityUnit = -1;
        RunProduct({},
                   [&](TesselApp& app, MainFrame&)
                   {
                       sizeUnit = app.GetSizeUnit();
                       densityUnit = app.GetDensityUnit();
                   });
        EXPECT_EQ(sizeUnit, c.sizeUnit);
        EXPECT_EQ(densityUnit, Units::kPixelsPerCentimetre);
        // The run replaces text it could not use: after "furlong" the key holds the short name of
        // the default unit.
        EXPECT_EQ(ReadSetting(kKeySizeUnit), Units::GetName(c.sizeUnit, true));
        EXPECT_EQ(ReadSetting(kKeyDensityUnit), Units::GetName(Units::kPixelsPerCentimetre, true));
    }
}

TEST_F(WindowRun, ClosingTwiceTearsDownOnce)
{
    UiServices table = GetUiServices();
    table.createMethodView = &CreateCountedMethodView;
    table.createOriginalView = &CreateCountedOriginalView;
    // Installed before the run, because the main window asks the table for its views while it is
    // being built.
    SetUiServices(&table);
    viewsDeleted = 0;
    int deletedAfterFirst = -1;
    bool viewsGone = false, batchGone = false;
    const ProductRun run = RunProduct({Photo("a.png")},
                                      [&](TesselApp& app, MainFrame& frame)
                                      {
                                          ASSERT_TRUE(WaitForJob(app));
                                          // Closing must leave the frame object itself alive,
                                          // since the getters and the second Close below still use
                                          // it.
                                          frame.Close(true);
                                          // Taken between the two closes. Two views are counted,
                                          // so 2 here and 2 at the end mean that the second Close
                                          // deleted nothing more.
                                          deletedAfterFirst = viewsDeleted;
                                          viewsGone = !frame.GetNavigator() && !frame.GetMethodView() &&
                                                      !frame.GetOriginalView() && !frame.GetDestSizeView() &&
                                                      !frame.GetFrameView();
                                          batchGone = !app.GetBatch() && !app.GetDocManager();
                                          frame.Close(true);
                                      });
    // Comes before the checks, so the counting factories are gone whatever the checks find.
    SetUiServices(nullptr);
    EXPECT_EQ(deletedAfterFirst, 2);
    EXPECT_EQ(viewsDeleted, 2);
    EXPECT_TRUE(viewsGone);
    EXPECT_TRUE(batchGone);
    EXPECT_EQ(run.entryResult, 0);
}

TEST_F(WindowRun, TheGaugeFollowsThePreviewProgress)
{
    struct Case
    {
        double fraction;
        int value;
    };
    // The gauge counts thousandths and cuts off the rest: 0.9999 gives 999.9 and shows 999, 0.0015
    // gives 1.5 and shows 1. Rounding would show 1000 and 2, and a full gauge before the preview
    // is finished.
    const Case cases[] = {{0.0, 0}, {0.5, 500}, {0.9999, 999}, {1.0, 1000}, {0.0015, 1}};
    RunProduct({},
               [&](TesselApp&, MainFrame& frame)
               {
                   for (const Case& c : cases)
                   {
                       MainFrame::SetPreviewProgress(&frame, c.fraction);
                       EXPECT_EQ(frame.GetGauge()->GetValue(), c.value) << c.fraction;
                   }
                   // The last case left the gauge at 1, so the zero below comes from this call.
                   MainFrame::ClearPreviewProgress(&frame);
                   EXPECT_EQ(frame.GetGauge()->GetValue(), 0);
               });
}

TEST(MainWindowTexts, UsageListsWritableFormatsAndMarksOneDefaultMethod)
{
    wxString usage, logo;
    RunProduct({},
               [&](TesselApp& app, MainFrame&)
               {
                   usage = app.GetParser().GetUsageString();
               });
    // The zero switches off wxSplit's escape character, so a backslash in the text does not
    // swallow a line break.
    const wxArrayString lines = wxSplit(usage, '\n', 0);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Ornaxo Vell 9 9.0.2");
    EXPECT_TRUE(lines[1].StartsWith("Build date: "));
    const size_t formats = usage.find("Output format. Can be:");
    const size_t methods = usage.find("Resizing method that will be used. Can be:");
    ASSERT_NE(formats, wxString::npos);
    ASSERT_NE(methods, wxString::npos);
    // Holds just the text between the two headings, so that a method's name can neither satisfy
    // nor spoil a check on formats. The format heading has to come first for this to work.
    const wxString formatPart = usage.substr(formats, methods - formats);
    // The tab ties the match to the start of an entry; the extension inside another word would not
    // do.
    for (const char* written : {"tif", "png", "jpg", "bmp", "tga"})
        EXPECT_TRUE(formatPart.Contains(wxString("\t") + written)) << written;
    for (const char* notListed : {"plugin", "printer", "zelimage", "gif", "exr", "webp", "psd"})
        EXPECT_FALSE(formatPart.Contains(notListed)) << notListed;
    const wxString methodPart = usage.substr(methods);
    int defaults = 0;
    // Each search starts one character past the last hit, so the loop moves on and ends at npos.
    for (size_t at = methodPart.find(" [Default]"); at != wxString::npos; at = methodPart.find(" [Default]", at + 1))
        ++defaults;
    EXPECT_EQ(defaults, 1);
    // The line break right after the mark, and right after the name in the next check, shows that
    // one method carries the mark and the other doesn't.
    EXPECT_TRUE(methodPart.Contains("\t\t\ttesselmax (Tessel Max) [Default]\n"));
    EXPECT_TRUE(methodPart.Contains("\t\t\tnn (Nearest Neighbour)\n"));
}

TEST(MainWindowTexts, TheLayoutInEnglishAndGerman)
{
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            gui::CheckGermanWindow(
                [&]() -> wxWindow*
                {
                    auto* frame = new MainFrame(nullptr, wxDefaultPosition, wxDefaultSize);
                    // UpdateMainWindowTitle is given no window, so the frame is registered with
                    // the application before the title is set.
                    app.SetMainWindow(frame);
                    MainFrame::AttachBatch(frame, app.GetBatch());
                    UpdateMainWindowTitle();
                    gui::ShowAndWait(frame);
                    return frame;
                },
                {wxS("OK"), wxS("Ornaxo Vell 9.0.2")});
            // The application outlives this check and must not keep a pointer to the frame.
            app.SetMainWindow(nullptr);
        }));
}

namespace
{
// One entry for each recorded release, telling whether the thread locks were in force at that
// moment.
std::vector<bool> releaseSawThreading;
// Off until the body has finished its work, so releases during start-up leave no entries.
bool recordReleases = false;
// Installed as a plain function pointer, which can't carry state; hence the variables at file
// level.
void RecordRelease()
{
    if (recordReleases) releaseSawThreading.push_back(ZelThreadLock::IsThreadingEnabled());
}
// The work is empty on purpose: starting a thread is all the test needs.
class IdleWorker : public ZelThread
{
public:
    IdleWorker() : ZelThread("idleworker") {}
    void Run() override {}
};
} // namespace

TEST_F(WindowRun, ExitReleasesTheTileCacheWhileTheLocksStillLock)
{
    releaseSawThreading.clear();
    SetExternalCacheRelease(&RecordRelease);
    RunProduct({},
               [&](TesselApp&, MainFrame&)
               {
                   // A worker has run: the locks lock from now on.
                   IdleWorker worker;
                   worker.Start();
                   worker.Wait();
                   // The last step of the body, so whatever is recorded from here on belongs to
                   // the shutdown.
                   recordReleases = true;
               });
    recordReleases = false;
    SetExternalCacheRelease(nullptr);
    // front needs an entry, and an exit that released nothing would be a failure too.
    ASSERT_FALSE(releaseSawThreading.empty());
    // The exit's own release comes first, before the locks are switched off.
    EXPECT_TRUE(releaseSawThreading.front());
}

TEST_F(WindowRun, TheNetworkPoolIsBuiltOverTheApplicationsOpenCLManager)
{
    OpenCLManager* seen = nullptr;
    RunProduct({},
               [&](TesselApp& app, MainFrame&)
               {
                   OpenCLManager* manager = app.GetOpenCLManager();
                   ASSERT_NE(manager, nullptr);
                   // Kept for after the run, where it shows that the body got past its first
                   // check.
                   seen = manager;
                   // As on the command line: processor devices stay out. PoCL's platform is
                   // found all the same.
                   EXPECT_FALSE(manager->allowCpuDevices);
                   EXPECT_TRUE(manager->available);
                   wxString status;
                   ProductConfigReadString(wxS("OpenCL/Status"), &status);
                   EXPECT_EQ(status, wxS("Available."));
                   ASSERT_NE(GetOCLNetworkPool(), nullptr);
                   EXPECT_EQ(GetOCLNetworkPool()->manager, manager);
                   // A finished speed check rebuilds the pool over the same manager.
                   app.RecreateNetworkPool();
                   ASSERT_NE(GetOCLNetworkPool(), nullptr);
                   EXPECT_EQ(GetOCLNetworkPool()->manager, manager);
                   EXPECT_EQ(app.GetOpenCLManager(), manager);
               });
    EXPECT_NE(seen, nullptr);
    // The exit takes the pool with it before the manager goes.
    EXPECT_EQ(GetOCLNetworkPool(), nullptr);
}

namespace
{
// Kept at file level because the service tables take plain functions: only a lambda without
// captures converts to one. The reminder's answer, remind, is input to the run; the other fields
// are what came out.
struct ServiceCalls
{
    int preferences = 0;
    std::vector<wxString> checks;
    std::vector<wxString> urls;
    bool remind = false;
};
ServiceCalls calls;
} // namespace

TEST_F(WindowRun, MenusAndTheStartupReminderReachTheirServices)
{
    calls = ServiceCalls{};
    calls.remind = true;
    UiServices ui = GetUiServices();
    ui.showPreferencesDialog = [](wxWindow*) { ++calls.preferences; };
    SetUiServices(&ui);
    UpdateServices updates{};
    updates.showUpdateReminder = [] { return calls.remind; };
    updates.doCheckForUpdatesDialog = [](const wxString& product, const wxString& version, const wxString& build,
                                         const wxString& oem)
    { calls.checks.push_back(product + "|" + version + "|" + build + "|" + oem); };
    SetUpdateServices(&updates);
    SetUrlOpener([](const wxString& url) { calls.urls.push_back(url); });
    RunProduct({},
               [&](TesselApp&, MainFrame& frame)
               {
                   // Written before the two page commands further down are sent.
                   SharedConfigWriteString(wxS("/Web/PageEndpoint"), wxS("https://pages.example/p"));
                   // The start-up reminder answered "check now": the check command follows.
                   EXPECT_TRUE(gui::PumpUntil([] { return !calls.checks.empty(); }));
                   // The command passes the installation's build code.
                   ProductConfigWriteString(wxS("Installation/BuildCode"), wxS("b17"));
                   SendMenu(frame, kMenuCheckForUpdates);
                   SendMenu(frame, kMenuPreferences);
                   SendMenu(frame, kMenuSupportPage);
                   SendMenu(frame, kMenuHomePage);
               });
    SetUrlOpener(nullptr);
    SetUpdateServices(nullptr);
    SetUiServices(nullptr);
    // The fields are product, version, build and OEM. The first check ran before a build code was
    // stored and ends in "||"; the second has "b17" in its place. The OEM is empty in both.
    EXPECT_EQ(calls.checks, (std::vector<wxString>{"Ornaxo Vell 9|9.0.2||", "Ornaxo Vell 9|9.0.2|b17|"}));
    EXPECT_EQ(calls.preferences, 1);
    ASSERT_EQ(calls.urls.size(), 2u);
    EXPECT_TRUE(calls.urls[0].Contains("page=support")) << calls.urls[0];
    EXPECT_TRUE(calls.urls[1].Contains("page=home")) << calls.urls[1];

    // Without the reminder's yes no check runs.
    calls = ServiceCalls{};
    SetUpdateServices(&updates);
    RunProduct({}, [&](TesselApp&, MainFrame&) { gui::PumpUntil([] { return false; }, 300); });
    SetUpdateServices(nullptr);
    EXPECT_TRUE(calls.checks.empty());
}

namespace
{
struct AboutCall
{
    wxWindow* parent = nullptr;
    wxString product, version, credits;
    int count = 0;
};
AboutCall about;
} // namespace

TEST_F(WindowRun, AboutShowsTheBoxOverTheMainWindow)
{
    about = AboutCall{};
    SetAboutDialogFunction(
        [](wxWindow* parent, const wxString& product, const wxString& version, int32_t, const wxString& credits,
           const wxString&, const wxArrayString&)
        {
            about.parent = parent;
            about.product = product;
            about.version = version;
            about.credits = credits;
            ++about.count;
        });
    // Used after the run only to compare addresses, as the frame is gone by then.
    wxWindow* frameSeen = nullptr;
    bool stillOpen = false;
    RunProduct({},
               [&](TesselApp&, MainFrame& frame)
               {
                   frameSeen = &frame;
                   // The replacement returns at once, so the press is over when the next line asks
                   // whether the main window is still modal. The box must not close the window
                   // beneath it.
                   Press(frame.GetAboutButton());
                   stillOpen = frame.IsModal();
               });
    SetAboutDialogFunction(nullptr);
    EXPECT_EQ(about.count, 1);
    EXPECT_EQ(about.parent, frameSeen);
    EXPECT_EQ(about.product, "Ornaxo Vell");
    EXPECT_EQ(about.version, "9.0.2");
    EXPECT_FALSE(about.credits.empty());
    EXPECT_TRUE(stillOpen);
}
