#include <filesystem>
#include <gtest/gtest.h>

#include "formats/codecregistry.h"
#include "libs/settings/settingsstore.h"
#include "libs/wxapp/printjobtitle.h"
#include "testsupport/tempfolder.h"
#include "vell/batchdoc.h"
#include "vell/savecurrentjob.h"
#include "vell/services/printservices.h"
#include "vell/tests/velltestapp.h"
#include "zel/zelimage.h"

namespace
{
namespace fs = std::filesystem;

int32_t StoredCount()
{
    int32_t count = -1;
    return ProductConfigReadInt(wxS("/SaveNameChangedCount"), &count) ? count : 0;
}

bool HasCount()
{
    int32_t count = -1;
    return ProductConfigReadInt(wxS("/SaveNameChangedCount"), &count);
}

// The current job of the batch: the source file, made for the application's batch.
FilterDoc* SetCurrentJob(VellTestApp& app, const std::string& source)
{
    FilterDoc* job = MakeFileJob(app, source);
    if (!job) return nullptr;
    job->SetMethodByIndex(4);
    app.GetBatch()->SetCurrentDocument(job, true);
    return job;
}
} // namespace

TEST(SaveName, TheResizedTagLearnsFromTheUser)
{
    testsupport::TempFolder folder("vellsave");
    const std::string source = folder / "photo.png";
    ASSERT_TRUE(WriteTestImage(source, 8, 6));
    const wxString where = wxString::FromUTF8(folder.Root().string());
    struct Step
    {
        const char* chosen;
        bool tagProposed;
        int32_t storedAfter; // 0: no entry
    };
    const Step steps[] = {
        {"photo (resized).tif", true, 0}, // kept with no counter: still none
        {"one.tif", true, 1},
        {"two.tif", true, 2},
        {"three.tif", true, 3},
        {"four.tif", false, 3}, // capped
        {"back (resized).tif", false, 2},
        {"five.tif", true, 3},
    };
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            app.SetOutputFormat(wxS("tif"));
            ASSERT_TRUE(SetCurrentJob(app, source));
            for (const Step& step : steps)
            {
                FileDialogAnswer answer(where, wxString::FromUTF8(step.chosen));
                EXPECT_TRUE(SaveImageCondAskName(&app)) << step.chosen;
                EXPECT_EQ(answer.count, 1);
                EXPECT_EQ(answer.proposedName,
                          step.tagProposed ? wxString("photo (resized).tif") : wxString("photo.tif"))
                    << step.chosen;
                EXPECT_EQ(StoredCount(), step.storedAfter) << step.chosen;
                EXPECT_EQ(HasCount(), step.storedAfter != 0) << step.chosen;
                EXPECT_TRUE(fs::exists(folder / step.chosen)) << step.chosen;
            }
            EXPECT_EQ(app.GetOutputFormat(), "tif");
            // A plain save leaves the job pointed at what it wrote.
            FilterDoc* job = app.GetBatch()->GetCurrentDocument();
            EXPECT_EQ(job->GetOutputFileName().GetFullName(), "five.tif");
            EXPECT_EQ(job->GetWhenFileExists(), kFileExistsOverwrite);
            EXPECT_EQ(job->GetIfNotResizing(), kNotResizingNone);
        }));
}

TEST(SaveName, SavingOverTheSourceCountsTwiceAndCancelSavesNothing)
{
    testsupport::TempFolder folder("vellsave");
    const std::string source = folder / "photo.png";
    ASSERT_TRUE(WriteTestImage(source, 8, 6));
    const wxString where = wxString::FromUTF8(folder.Root().string());
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            app.SetOutputFormat(wxS("png"));
            ASSERT_TRUE(SetCurrentJob(app, source));
            {
                FileDialogAnswer cancel(where, wxString());
                EXPECT_FALSE(SaveImageCondAskName(&app));
                EXPECT_FALSE(HasCount());
            }
            FileDialogAnswer over(where, wxS("photo.png"));
            EXPECT_TRUE(SaveImageCondAskName(&app));
            EXPECT_EQ(StoredCount(), 2);
            EXPECT_EQ(folder.Listing(), "photo.png");
        }));
}

TEST(SaveName, LargeOutputNeedsAFormatThatHoldsIt)
{
    testsupport::TempFolder folder("vellsave");
    const std::string source = folder / "wide.png";
    ASSERT_TRUE(WriteTestImage(source, 8, 2));
    const wxString where = wxString::FromUTF8(folder.Root().string());
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            FilterDoc* job = SetCurrentJob(app, source);
            ASSERT_TRUE(job);
            job->SetWidthValue(Units::kPixels, 65501);
            job->SetHeightValue(Units::kPixels, 1);
            {
                app.SetOutputFormat(wxS("jpg"));
                LogRecorder log;
                FileDialogAnswer answer(where, wxS("big.jpg"));
                EXPECT_FALSE(SaveImageCondAskName(&app));
                wxLog::FlushActive();
                ASSERT_EQ(log.records.size(), 1u);
                EXPECT_EQ(log.records[0].level, wxLOG_Error);
                EXPECT_EQ(log.records[0].text, "The selected output format does not support large images.\n\n"
                                               "For this resolution or file size we recommend using PNG or TIFF.");
                EXPECT_FALSE(fs::exists(folder / "big.jpg"));
            }
            app.SetOutputFormat(wxS("tif"));
            FileDialogAnswer answer(where, wxS("big.tif"));
            EXPECT_TRUE(SaveImageCondAskName(&app));
            wxLog::FlushActive();
            ASSERT_TRUE(fs::exists(folder / "big.tif"));
            EXPECT_GT(fs::file_size(folder / "big.tif"), 65501u);
        }));
}

namespace
{
struct PrintSeen
{
    int calls = 0;
    int32_t width = 0, height = 0;
    int previewWidth = 0, previewHeight = 0;
    wxString title;
    int32_t statusInside = -1;
    int32_t widthAt300 = 0, heightAt300 = 0;
    bool answer = false;
};
PrintSeen printSeen;

bool FakePrintDialog(wxWindow*, int32_t pixelWidth, int32_t pixelHeight, ZelImage* preview,
                     PrintResolutionCallback callback, FilterDoc* job, double, double)
{
    ++printSeen.calls;
    printSeen.width = pixelWidth;
    printSeen.height = pixelHeight;
    printSeen.previewWidth = preview->width;
    printSeen.previewHeight = preview->height;
    printSeen.title = PrintJobTitle;
    printSeen.statusInside = PrintStatus;
    callback(job, 300, 300, &printSeen.widthAt300, &printSeen.heightAt300);
    return printSeen.answer;
}
} // namespace

TEST(PrintJob, PrintDialogPreviewStatusAndRestoredOutput)
{
    testsupport::TempFolder folder("vellprint");
    const std::string source = folder / "print me.png";
    ASSERT_TRUE(WriteTestImage(source, 400, 1));
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            FilterDoc* job = SetCurrentJob(app, source);
            ASSERT_TRUE(job);
            job->SetOutputFileName(wxFileName(folder.Path("kept.png")));
            job->SetOutputFormat(wxS("png"));
            job->SetWhenFileExists(kFileExistsSkip);
            SetPrintDialogFunction(&FakePrintDialog);
            printSeen = PrintSeen{};
            // Cancelled in the print dialog: 3, nothing saved.
            EXPECT_EQ(app.PrintImage(), 3);
            EXPECT_EQ(printSeen.calls, 1);
            EXPECT_EQ(printSeen.width, 400);
            EXPECT_EQ(printSeen.height, 1);
            EXPECT_EQ(printSeen.previewWidth, 800);
            // 1 x 800 / 400 would be two rows; a wider source still gets one.
            EXPECT_EQ(printSeen.previewHeight, 2);
            EXPECT_EQ(printSeen.title, "kept");
            EXPECT_EQ(printSeen.statusInside, 1);
            EXPECT_EQ(job->GetValue(oxSizeSettings::kResolution), 300);
            EXPECT_TRUE(app.GetBatch()->IsModified());

            // Saved to a temporary TIFF: the job's own output comes back afterwards.
            printSeen.answer = true;
            wxFileName temporary;
            wxWindow* parent = reinterpret_cast<wxWindow*>(1);
            EXPECT_TRUE(app.SaveToTempFile(temporary, parent));
            EXPECT_EQ(parent, nullptr);
            EXPECT_TRUE(temporary.FileExists());
            EXPECT_GT(fs::file_size(temporary.GetFullPath().utf8_string()), 0u);
            EXPECT_EQ(PrintStatus, 0);
            EXPECT_EQ(job->GetOutputFileName().GetFullName(), "kept.png");
            EXPECT_EQ(job->GetOutputFormat(), "png");
            EXPECT_EQ(job->GetWhenFileExists(), kFileExistsSkip);
            wxRemoveFile(temporary.GetFullPath());
            EXPECT_EQ(PreviewPauseCount, 0);
        }));
    SetPrintDialogFunction(nullptr);
}

TEST(PrintJob, WidePreviewKeepsOneRowAndAnEmptyOutputIsRefused)
{
    testsupport::TempFolder folder("vellprint");
    const std::string source = folder / "strip.png";
    ASSERT_TRUE(WriteTestImage(source, 2000, 1));
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            FilterDoc* job = SetCurrentJob(app, source);
            ASSERT_TRUE(job);
            SetPrintDialogFunction(&FakePrintDialog);
            printSeen = PrintSeen{};
            EXPECT_EQ(app.PrintImage(), 3);
            EXPECT_EQ(printSeen.previewHeight, 1);

            // The stand-in dialog: printing is unavailable.
            SetPrintDialogFunction(nullptr);
            {
                LogRecorder log;
                EXPECT_EQ(app.PrintImage(), 3);
                wxLog::FlushActive();
                EXPECT_TRUE(log.Contains("Printing is not available."));
            }

            job->SetWidthValue(Units::kPixels, 0);
            SetPrintDialogFunction(&FakePrintDialog);
            printSeen = PrintSeen{};
            LogRecorder log;
            EXPECT_EQ(app.PrintImage(), 2);
            EXPECT_EQ(printSeen.calls, 0);
        }));
    SetPrintDialogFunction(nullptr);
}
