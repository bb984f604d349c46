// The application's print command end to end: TesselApp::PrintImage on a photograph job, the
// print dialog put into the shell's print hook and answered from inside its modal loop, the
// job run into the printer codec and the pages printed by the PostScript printer into a file.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <wx/cmndata.h>
#include <wx/paper.h>

#include "common/jobs/filterdoc.h"
#include "libs/printsys/pageviewcanvas.h"
#include "libs/printsys/printdialogs.h"
#include "libs/printsys/printercodec.h"
#include "libs/printsys/tcprintdialog.h"
#include "libs/printsys/tcwxprinter.h"
#include "libs/printsys/tcwxprintjob.h"
#include "libs/printsys/tests/printsupport.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"
#include "vell/batchdoc.h"
#include "vell/savecurrentjob.h"
#include "vell/tests/velltestapp.h"

// The toolkit's libraries keep caches for the life of the process (fontconfig's font set,
// GLib's type system, the D-Bus connection GTK opens); the leak check reports them at exit.
// Only leaks allocated inside those libraries are held back.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libdbus-1.so\n"
           "leak:libgio-2.0.so\nleak:libpango\nleak:libgtk-3.so\nleak:libgdk-3.so\n";
}

namespace
{
namespace gui = testsupport::gui;
namespace fs = std::filesystem;
using namespace printtest;

constexpr const char* kCat = "/usr/lib/python3/dist-packages/imageio/resources/images/chelsea.png";

// The temporary folder of the toolkit, pointed elsewhere for a scope.
class TempDirScope
{
public:
    explicit TempDirScope(const fs::path& folder)
    {
        const char* old = std::getenv("TMPDIR");
        hadOld = old != nullptr;
        if (old) previous = old;
        fs::create_directories(folder);
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TempDirScope()
    {
        if (hadOld)
            setenv("TMPDIR", previous.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    bool hadOld = false;
    std::string previous;
};

// Both records the print dialog starts from send the pages into the file, on the small test
// paper (30 x 40 mm, no unprintable border).
void PrintIntoFile(const std::string& ps)
{
    PrintToFile(ps, true);
    *GetPrintData() = GetPrintDialogData()->GetPrintData();
}

// The cat photograph as the current job, printed 1000 x 665 pixels: two pages side by side on
// the small paper. Its own output settings are what the print must leave alone.
FilterDoc* PhotoJob(VellTestApp& app, const std::string& folder)
{
    FilterDoc* job = MakeFileJob(app, kCat);
    if (!job) return nullptr;
    job->SetMethodByIndex(4);
    app.GetBatch()->SetCurrentDocument(job, true);
    job->SetWidthValue(Units::kPixels, 1000);
    job->SetHeightValue(Units::kPixels, 665);
    job->SetOutputFileName(wxFileName(wxString::FromUTF8(folder), wxS("kept.png")));
    job->SetOutputFormat(wxS("png"));
    job->SetIfNotResizing(kNotResizingCopyOriginal);
    job->SetWhenFileExists(kFileExistsUniqueName);
    return job;
}

void ExpectOutputKept(FilterDoc* job)
{
    EXPECT_EQ(job->GetOutputFileName().GetFullName(), wxS("kept.png"));
    EXPECT_EQ(job->GetOutputFormat(), wxS("png"));
    EXPECT_EQ(job->GetIfNotResizing(), kNotResizingCopyOriginal);
    EXPECT_EQ(job->GetWhenFileExists(), kFileExistsUniqueName);
}

// What the dialog's preview showed when the user pressed OK.
struct Shown
{
    int dialogs = 0;
    int columns = 0;
    int rows = 0;
    std::vector<IntRect> dest;
    IntPoint printed;
};

// Answers the print dialog with OK or Cancel, recording its layout first.
class PrintDialogAnswer : public gui::ModalAnswerer
{
public:
    PrintDialogAnswer(Shown& shown, int button)
        : gui::ModalAnswerer(
              [&shown, button](wxDialog* dialog)
              {
                  auto* print = dynamic_cast<tcPrintDialog*>(dialog);
                  if (!print)
                  {
                      dialog->EndModal(wxID_CANCEL);
                      return;
                  }
                  ++shown.dialogs;
                  const PageLayout* layout = print->m_canvas->GetLayout();
                  if (layout)
                  {
                      shown.columns = layout->columns;
                      shown.rows = layout->rows;
                      for (int i = 0; i < layout->GetPageCount(); ++i)
                          shown.dest.push_back(layout->destRects.data[i]);
                  }
                  shown.printed = print->m_canvas->GetPrintedSize();
                  wxWindow* target = print->FindWindow(button);
                  wxCommandEvent event(wxEVT_BUTTON, button);
                  event.SetEventObject(target);
                  target->GetEventHandler()->ProcessEvent(event);
              })
    {
    }
};

bool IsWhite(const wxImage& page, int x, int y)
{
    return page.GetRed(x, y) == 255 && page.GetGreen(x, y) == 255 && page.GetBlue(x, y) == 255;
}

// The inked span of a row or a column of a page: first and last non-white pixel, -1 for none.
std::pair<int, int> InkedColumns(const wxImage& page, int y)
{
    int first = -1, last = -1;
    for (int x = 0; x < page.GetWidth(); ++x)
        if (!IsWhite(page, x, y))
        {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}
std::pair<int, int> InkedRows(const wxImage& page, int x)
{
    int first = -1, last = -1;
    for (int y = 0; y < page.GetHeight(); ++y)
        if (!IsWhite(page, x, y))
        {
            if (first < 0) first = y;
            last = y;
        }
    return {first, last};
}

struct HookScope
{
    HookScope()
    {
        InstallPrinterCodec();
        InstallPrintDialog();
    }
    ~HookScope() { SetPrintDialogFunction(nullptr); }
};

} // namespace

TEST(PrintCommand, PrintsThePagesTheDialogShowed)
{
    if (!HaveGhostscript()) GTEST_SKIP() << "needs gs";
    testsupport::TempFolder folder("ovprintcmd");
    const std::string ps = folder / "print.ps";
    const fs::path temporary = folder.Root() / "tmp";
    TempDirScope tmp(temporary);
    HookScope hooks;
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            PrintIntoFile(ps);
            FilterDoc* job = PhotoJob(app, folder.Root().string());
            ASSERT_TRUE(job);
            Shown shown;
            {
                PrintDialogAnswer answer(shown, wxID_OK);
                EXPECT_EQ(app.PrintImage(), 0);
            }
            ASSERT_TRUE(gui::PumpUntil([] { return tcwxPrintJob::GetLiveCount() == 0; }, 60000));
            EXPECT_EQ(shown.dialogs, 1);
            EXPECT_EQ(PrintStatus, 0);
            ExpectOutputKept(job);
            // Neither the job's temporary file nor a page spool is left.
            EXPECT_TRUE(fs::is_empty(temporary)) << fs::begin(fs::directory_iterator(temporary))->path();
            EXPECT_EQ(shown.printed, IntPoint(1000, 665));
            ASSERT_EQ(shown.columns, 2);
            ASSERT_EQ(shown.rows, 1);

            EXPECT_EQ(CountPages(ps), shown.columns * shown.rows);
            const std::vector<wxImage> pages = Rasterise(ps, "print-command", true);
            ASSERT_EQ(int(pages.size()), shown.columns * shown.rows);
            for (size_t i = 0; i < pages.size(); ++i)
            {
                SCOPED_TRACE("page " + std::to_string(i + 1));
                const IntRect& d = shown.dest[i];
                // Across the page the piece starts and ends where the preview put it.
                const std::pair<int, int> across = InkedColumns(pages[i], d.y + d.height / 2);
                EXPECT_EQ(across.first, d.x);
                EXPECT_EQ(across.second, d.x + d.width - 1);
                // Down the page too: gs is given the paper's height in whole points, as the
                // printer measures it.
                const std::pair<int, int> down = InkedRows(pages[i], d.x + d.width / 2);
                EXPECT_EQ(down.first, d.y);
                EXPECT_EQ(down.second, d.y + d.height - 1);
            }
        }));
}

TEST(PrintCommand, CancelPrintsNothingAndAPageWithoutSizeIsReported)
{
    testsupport::TempFolder folder("ovprintcmd");
    const std::string ps = folder / "print.ps";
    HookScope hooks;
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            PrintIntoFile(ps);
            FilterDoc* job = PhotoJob(app, folder.Root().string());
            ASSERT_TRUE(job);
            Shown shown;
            {
                PrintDialogAnswer answer(shown, wxID_CANCEL);
                EXPECT_EQ(app.PrintImage(), 3);
            }
            EXPECT_EQ(shown.dialogs, 1);
            EXPECT_EQ(PrintStatus, 3);
            EXPECT_FALSE(fs::exists(ps));
            ExpectOutputKept(job);

            // A paper of no size: the user is told, and no dialog comes up.
            wxThePrintPaperDatabase->AddPaperType(wxPAPER_NONE, wxS("ovtest-empty"), 0, 0);
            wxPrintData& data = GetPrintDialogData()->GetPrintData();
            data.SetPaperId(wxPAPER_NONE);
            *GetPrintData() = data;
            shown = Shown{};
            LogRecorder log;
            {
                PrintDialogAnswer answer(shown, wxID_OK);
                EXPECT_EQ(app.PrintImage(), 3);
            }
            wxLog::FlushActive();
            EXPECT_EQ(shown.dialogs, 0);
            ASSERT_EQ(log.records.size(), 1u);
            EXPECT_EQ(log.records[0].level, wxLOG_Error);
            EXPECT_EQ(log.records[0].text, wxS("The printer reports no usable page size."));
            EXPECT_FALSE(fs::exists(ps));
            ExpectOutputKept(job);
        }));
}
