// The original-image pane: the four lines of facts for no source, for given facts, and for the
// single selected job's real source; English and German.
#include <gtest/gtest.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/jobs/filterdoc.h"
#include "common/jobs/oxupdateviewhint.h"
#include "formats/basicimageinfo.h"
#include "libs/units/numbertext.h"
#include "libs/guicontrols/oxdestsizeview.h"
#include "libs/guicontrols/oxoriginalview.h"
#include "libs/guicontrols/sizeviews.h"
#include "libs/guicontrols/sizeviewshell.h"
#include "libs/guicontrols/tests/sizeviewfixture.h"
#include "libs/units/units.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"
#include "vell/batchdoc.h"

namespace
{
namespace gui = testsupport::gui;

// The figures are chosen so that each expected text can be worked out by hand: 4000 * 3000 pixels
// at 3 bytes are 36,000,000 bytes, or 34.33 MB, and at 300 pixels per inch the image measures
// 13.33 x 10 inch.
tc::BasicImageInfo Photo()
{
    tc::BasicImageInfo info;
    info.Set(4000, 3000, PixelFormat(kPixelRgb24), 300, 300);
    return info;
}

// What the pane shows, copied out as plain values so that expected and actual lines can be
// compared field by field.
struct Lines
{
    wxString size, format, dimensions, resolution;
    bool sizeShown;
};

// Takes a snapshot of the labels, so it has to run again after each update of the pane.
Lines Read(tcOriginalPanel* panel)
{
    // Aggregate initialisation goes by position: the order here has to follow the order of the
    // fields in Lines. The four texts share one type, so the compiler would not notice a swap.
    return {panel->GetSizeText()->GetLabel(), panel->GetFormatText()->GetLabel(),
            panel->GetDimensionsText()->GetLabel(), panel->GetResolutionText()->GetLabel(),
            panel->GetSizeText()->IsShown()};
}

// A frame holding the pane alone.
struct PaneFrame
{
    // Frame first, since it is the parent handed to the view, and shown last, so that the checks
    // run on a pane that is really on screen.
    PaneFrame()
    {
        frame = new wxFrame(nullptr, wxID_ANY, wxS("Original"), wxPoint(40, 40), wxSize(360, 160));
        view = new tcOriginalView(frame, false);
        gui::ShowAndWait(frame);
    }
    // Holds two raw pointers and frees both, so use it as a local and do not copy it. The view
    // goes while its parent frame still exists. Destroy() only queues a top-level window for
    // deletion, hence the event flush afterwards, which keeps one case's frame from lingering into
    // the next.
    ~PaneFrame()
    {
        delete view;
        frame->Destroy();
        gui::FlushEvents();
    }
    tcOriginalPanel* Panel() const { return view->GetOriginalPanel(); }
    wxFrame* frame;
    tcOriginalView* view;
};

} // namespace

// One pane for each table row, with the same image throughout; only the file size and the
// requested unit vary. The first figure of the size line is the uncompressed image, the second the
// file: 3,500,000 bytes are 3.34 MB.
TEST(OriginalView, FactsOfAnImage)
{
    // 5 * 2^30 is 5,368,709,120, more than 32 bits can hold, so this case fails if the file size
    // is narrowed anywhere on its way to the label. The cast comes before the shift because 5 <<
    // 30 would overflow an int.
    const uint64_t fiveGiB = uint64_t(5) << 30;
    struct Case
    {
        const char* what;
        uint64_t fileSize;
        bool byteSizes;
        int sizeUnit;
        Lines want;
    } cases[] = {
        {"inch",
         3500000,
         true,
         Units::kInch,
         {wxS("Size: 34.33 MB / 3.34 MB"), wxS("24 bit RGB"), wxS("13.33 x 10 inch"), wxS("300 pixels/inch"),
          true}},
        {"pixels",
         3500000,
         true,
         Units::kPixels,
         {wxS("Size: 34.33 MB / 3.34 MB"), wxS("24 bit RGB"), wxS("4000 x 3000 pixels"),
          wxS("300 pixels/inch"), true}},
        {"no file size",
         0,
         true,
         Units::kInch,
         {wxS("Size: 34.33 MB"), wxS("24 bit RGB"), wxS("13.33 x 10 inch"), wxS("300 pixels/inch"), true}},
        {"a file of 5 GiB",
         fiveGiB,
         true,
         Units::kInch,
         {wxS("Size: 34.33 MB / 5 GB"), wxS("24 bit RGB"), wxS("13.33 x 10 inch"), wxS("300 pixels/inch"),
          true}},
        {"a percentage asks for the remembered unit",
         3500000,
         true,
         Units::kPixelPercent,
         {wxS("Size: 34.33 MB / 3.34 MB"), wxS("24 bit RGB"), wxS("33.87 x 25.4 cm"), wxS("300 pixels/inch"),
          true}},
    };
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp& app)
        {
            // The remembered unit that the percentage case falls back to: 4000 / 300 * 2.54 gives
            // 33.87 cm and 3000 / 300 * 2.54 gives 25.4 cm. The other cases name a unit of their
            // own and must not be affected by it.
            app.SetSizeUnit(Units::kCentimetre);
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.what);
                // A new pane for every case, because a pane can carry state from one update to the
                // next, such as a hidden size line.
                PaneFrame f;
                const tc::BasicImageInfo info = Photo();
                // The last argument is kNone for every row, and the resolution is expected in
                // pixels/inch throughout, even where the dimensions are in pixels or centimetres.
                f.view->UpdateInfo(&info, c.fileSize, c.byteSizes, c.sizeUnit, Units::kNone);
                const Lines got = Read(f.Panel());
                EXPECT_EQ(got.size, c.want.size);
                EXPECT_EQ(got.format, c.want.format);
                EXPECT_EQ(got.dimensions, c.want.dimensions);
                EXPECT_EQ(got.resolution, c.want.resolution);
                EXPECT_TRUE(f.Panel()->IsEnabled());
            }
        }));
}

// Three states that leave out part of the facts. The first two share one pane on purpose, to show
// what an update leaves behind; the third needs a new one.
TEST(OriginalView, NoImageByteSizesOffAndPixelsOnly)
{
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp&)
        {
            {
                PaneFrame f;
                // A null image disables the panel and puts dashes where the numbers were, with
                // inch as the unit when none is given. The size line keeps both halves as "- / -",
                // unlike an image without a file size, where the second half is dropped.
                f.view->UpdateInfo(nullptr, 0, true, Units::kNone, Units::kNone);
                const Lines got = Read(f.Panel());
                EXPECT_FALSE(f.Panel()->IsEnabled());
                EXPECT_EQ(got.size, wxS("Size: - / -"));
                EXPECT_EQ(got.format, wxS(""));
                EXPECT_EQ(got.dimensions, wxS("- x - inch"));
                EXPECT_EQ(got.resolution, wxS("-"));

                // Byte sizes off: the size line goes for good, the format line is empty.
                const tc::BasicImageInfo info = Photo();
                f.view->UpdateInfo(&info, 3500000, false, Units::kInch, Units::kNone);
                EXPECT_FALSE(f.Panel()->GetSizeText()->IsShown());
                EXPECT_EQ(f.Panel()->GetFormatText()->GetLabel(), wxS(""));
                EXPECT_EQ(f.Panel()->GetDimensionsText()->GetLabel(), wxS("13.33 x 10 inch"));
                // Asking for byte sizes again on the same pane does not bring the line back; only
                // a new pane starts with it visible.
                f.view->UpdateInfo(&info, 3500000, true, Units::kInch, Units::kNone);
                EXPECT_FALSE(f.Panel()->GetSizeText()->IsShown());
            }
            // Pixel sizes only: a print unit is not taken over, no resolution line.
            Units::SetSizeCategory(Units::kCategoryPixels);
            {
                // Built after the category was switched, so the pane sees the restriction from its
                // construction on.
                PaneFrame f;
                const tc::BasicImageInfo info = Photo();
                // Millimetres are requested, but with only pixel sizes allowed the pane settles on
                // pixels and shows the plain 4000 x 3000.
                f.view->UpdateInfo(&info, 3500000, true, Units::kMillimetre, Units::kNone);
                EXPECT_EQ(f.Panel()->GetSizeUnit(), Units::kPixels);
                EXPECT_EQ(f.Panel()->GetDimensionsText()->GetLabel(), wxS("4000 x 3000 pixels"));
                EXPECT_FALSE(f.Panel()->GetResolutionText()->IsShown());
            }
            // The category is set through a static call and outlives the pane, so it is put back
            // for the tests that follow. The checks above are EXPECTs, which do not return early,
            // so a failed one still reaches this line.
            Units::SetSizeCategory(Units::kCategoryAllSizes);
        }));
}

TEST(OriginalView, GermanNumbersAndUnitNames)
{
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp&)
        {
            // Declared before the pane, so the pane is built in German and is also destroyed
            // before the language changes back. Both the decimal comma and the unit names have to
            // follow the language.
            gui::LanguageScope german(gui::Language::German);
            PaneFrame f;
            const tc::BasicImageInfo info = Photo();
            f.view->UpdateInfo(&info, 3500000, true, Units::kInch, Units::kNone);
            const Lines got = Read(f.Panel());
            EXPECT_EQ(got.size, wxS("Größe: 34,33 MB / 3,34 MB"));
            EXPECT_EQ(got.dimensions, wxS("13,33 x 10 Zoll"));
            EXPECT_EQ(got.resolution, wxS("300 Pixel/Zoll"));
        }));
}

TEST(OriginalView, TheSingleJobsSourceThroughTheInstalledFactory)
{
    testsupport::TempFolder folder("originaljob");
    const std::string path = (folder.Root() / "photo.png").string();
    // Both files are written before the app starts, and the folder is declared outside the lambda
    // so that they stay on disk for as long as the jobs may read them.
    ASSERT_TRUE(WriteSourceImage(path, {400, 300, 300}));
    const std::string other = (folder.Root() / "other.png").string();
    ASSERT_TRUE(WriteSourceImage(other, {40, 30, 72}));
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp& app)
        {
            // Has to come before the two Create calls; the casts below confirm that they return
            // the adapters of this library.
            InstallSizeViews();
            auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("Views"), wxPoint(40, 40), wxSize(500, 400));
            OriginalImageView* original = CreateOriginalView(frame, 0);
            DestSizeView* size = CreateDestSizeView(frame, true);
            ASSERT_TRUE(dynamic_cast<OriginalViewAdapter*>(original));
            ASSERT_TRUE(dynamic_cast<DestSizeViewAdapter*>(size));
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(size->GetWindow(), 0, wxEXPAND);
            sizer->Add(original->GetWindow(), 1, wxEXPAND);
            frame->SetSizer(sizer);
            gui::ShowAndWait(frame);
            // The source's dimensions are expected in pixels further down, until the job gets size
            // entries of its own.
            size->SetSizeUnit(Units::kPixels);
            auto* panel = dynamic_cast<tcOriginalPanel*>(original->GetWindow());
            ASSERT_TRUE(panel);

            FilterDoc* job = MakeFileJob(app, path);
            ASSERT_TRUE(job);
            // The job is made current before the views are attached. No update is sent in between,
            // so attaching alone has to fill the pane.
            app.GetBatch()->SetCurrentDocument(job, true);
            original->AttachBatch(app.GetBatch());
            size->AttachBatch(app.GetBatch());
            const int64_t bytes = job->GetImage().GetFileSize();
            // A file size of zero would drop the second half of the size line, and the comparison
            // below would then fail for a misleading reason.
            ASSERT_GT(bytes, 0);
            // 400 * 300 * 3 bytes are 360,000, or 351.56 KB. The file's part is formatted from its
            // actual length, since the size of a PNG depends on the encoder.
            EXPECT_EQ(panel->GetSizeText()->GetLabel(), wxS("Size: 351.56 KB / ") + FormatByteSize(bytes));
            EXPECT_EQ(panel->GetFormatText()->GetLabel(), wxS("24 bit RGB"));
            EXPECT_EQ(panel->GetDimensionsText()->GetLabel(), wxS("400 x 300 pixels"));
            EXPECT_EQ(panel->GetResolutionText()->GetLabel(), wxS("300 pixels/inch"));

            // The units of the job's own entries come first.
            job->SetValue(oxSizeSettings::kPrintWidth, Units::kInch, 2);
            job->SetValue(oxSizeSettings::kResolution, Units::kPixelsPerCentimetre, 100);
            oxUpdateViewHint hint(6, 6, true);
            app.GetBatch()->UpdateAllViews(nullptr, &hint);
            EXPECT_EQ(panel->GetDimensionsText()->GetLabel(), wxS("1.33 x 1 inch"));
            EXPECT_EQ(panel->GetResolutionText()->GetLabel(), wxS("118.11 pixels/cm"));
            // Hints without the bit of the source's facts leave the pane alone.
            SizeViewShell::SetByteSizesQuery([] { return false; });
            // The 8 here shares no bit with the 6 of the hint above. The query already answers
            // false, so a size line that is still visible proves the pane skipped this update; the
            // next one, sent with the first hint, hides it.
            oxUpdateViewHint methodOnly(8, 6, true);
            app.GetBatch()->UpdateAllViews(nullptr, &methodOnly);
            EXPECT_TRUE(panel->GetSizeText()->IsShown());
            app.GetBatch()->UpdateAllViews(nullptr, &hint);
            EXPECT_FALSE(panel->GetSizeText()->IsShown());
            // The query is static as well and would otherwise stay in force after this test.
            SizeViewShell::SetByteSizesQuery(nullptr);

            // Two jobs: nothing single to show.
            FilterDoc* second = MakeFileJob(app, other);
            ASSERT_TRUE(second);
            app.GetBatch()->GetJobList().Add(second);
            // The same job is entered twice: two entries are enough to make the selection more
            // than a single job. The list is handed to the batch and not deleted here.
            auto* list = new DynList<FilterDoc>;
            list->Add(second);
            list->Add(second);
            app.GetBatch()->SetCurrentDocument(nullptr, false);
            app.GetBatch()->SetDocList(list);
            app.GetBatch()->GetJobList().Add(job);
            app.GetBatch()->UpdateAllViews(nullptr, &hint);
            // The pane falls back to the state it has for a null image, disabled and with dashes,
            // instead of keeping the facts of the job shown before.
            EXPECT_FALSE(panel->IsEnabled());
            EXPECT_EQ(panel->GetResolutionText()->GetLabel(), wxS("-"));

            // Teardown goes from the outside in: detach both views from the batch, delete them
            // while the frame still exists, then destroy the frame and flush its pending deletion.
            original->AttachBatch(nullptr);
            size->AttachBatch(nullptr);
            delete original;
            delete size;
            frame->Destroy();
            gui::FlushEvents();
            SetUiServices(nullptr);
        }));
}
