// The print dialog and its page preview over fake current printers (A4 at 300 and 600 dpi),
// and the toolkit's printer and page setup dialogs, answered from inside their modal loops.
#include <gtest/gtest.h>
#include <memory>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/printdlg.h>
#include <wx/radiobox.h>
#include <wx/generic/prntdlgg.h>
#include <wx/textctrl.h>

#include "libs/guicontrols/base/tceditrangepd.h"
#include "libs/guicontrols/base/tcunitctrl.h"
#include "libs/printsys/pageviewcanvas.h"
#include "libs/printsys/printdialogs.h"
#include "libs/printsys/tcprintdialog.h"
#include "libs/printsys/tcwxprinter.h"
#include "libs/printsys/tests/fakeprinter.h"
#include "libs/units/units.h"
#include "testsupport/gui/guitest.h"
#include "zel/zelimage.h"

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

constexpr const char* kCat = "/usr/lib/python3/dist-packages/imageio/resources/images/chelsea.png";

// A4 at the resolution, with an unprintable border of a few millimetres.
FakePrinter* MakeA4(int dpi)
{
    auto* printer = new FakePrinter;
    printer->pageSize = IntPoint(2480 * dpi / 300, 3508 * dpi / 300);
    printer->resolution = IntPoint(dpi, dpi);
    printer->overlap = IntPoint(dpi / 2, dpi / 2);
    printer->hardTopLeft = IntPoint(50 * dpi / 300, 60 * dpi / 300);
    printer->hardBottomRight = IntPoint(70 * dpi / 300, 80 * dpi / 300);
    printer->userTopLeft = printer->hardTopLeft;
    printer->userBottomRight = printer->hardBottomRight;
    SetCurrentPrinter(printer);
    return printer;
}

// What the callback was asked and what it answers: the output at the new resolution.
struct CallbackSeen
{
    int calls = 0;
    double x = 0, y = 0;
    int32_t width = 0, height = 0;
};
CallbackSeen callbackSeen;

void RecordingCallback(FilterDoc*, double x, double y, int32_t* width, int32_t* height)
{
    ++callbackSeen.calls;
    callbackSeen.x = x;
    callbackSeen.y = y;
    *width = callbackSeen.width;
    *height = callbackSeen.height;
}

// The user's click or choice as the toolkit delivers it.
void Press(wxWindow* control)
{
    wxCommandEvent event(wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

void Toggle(wxCheckBox* box, bool on)
{
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

void Choose(wxChoice* choice, int item)
{
    choice->SetSelection(item);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(item);
    choice->GetEventHandler()->ProcessEvent(event);
}

struct DialogDeleter
{
    void operator()(wxDialog* d) const { d->Destroy(); }
};
using DialogPtr = std::unique_ptr<tcPrintDialog, DialogDeleter>;

DialogPtr MakeDialog(int32_t width, int32_t height, int32_t dpi, const ZelImage* preview = nullptr)
{
    DialogPtr dialog(new tcPrintDialog(nullptr, true));
    dialog->SetUp(width, height, dpi, dpi, preview);
    return dialog;
}

// The photograph as the application hands it to the dialog: 32-bit pixels.
std::unique_ptr<ZelImage> PhotoPreview(const char* path, int width)
{
    wxImage photo;
    // The toolkit's PNG reader warns about the file's colour profile.
    wxLogNull quiet;
    if (!photo.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) return nullptr;
    const int height = photo.GetHeight() * width / photo.GetWidth();
    photo.Rescale(width, height, wxIMAGE_QUALITY_BILINEAR);
    auto image = std::make_unique<ZelImage>(width, height, PixelFormat(21));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->PutPixelArgb32(x, y,
                                  0xff000000u | (uint32_t(photo.GetRed(x, y)) << 16) |
                                      (uint32_t(photo.GetGreen(x, y)) << 8) | photo.GetBlue(x, y));
    return image;
}

class PrintDialogTest : public ::testing::Test
{
protected:
    void TearDown() override { SetCurrentPrinter(nullptr); }
};

} // namespace

TEST_F(PrintDialogTest, ResolutionWarningAndAdjustingTheResizeResolution)
{
    struct Case
    {
        int printerDpi;
        int imageDpi;
        bool warning;
    };
    for (const Case& c : {Case{600, 300, true}, Case{300, 300, false}, Case{600, 0, false}})
    {
        SCOPED_TRACE(testing::Message() << "printer " << c.printerDpi << ", image " << c.imageDpi);
        MakeA4(c.printerDpi);
        DialogPtr dialog = MakeDialog(2362, 3543, c.imageDpi);
        EXPECT_EQ(dialog->m_mainSizer->IsShown(size_t(1)), c.warning);
    }

    MakeA4(600);
    DialogPtr dialog = MakeDialog(2362, 3543, 300);
    const wxBitmap warning = dialog->m_warningBitmap->GetBitmap();
    ASSERT_TRUE(warning.IsOk());
    EXPECT_EQ(warning.GetSize(), wxSize(32, 32));
    // Without a callback the button changes nothing.
    Press(dialog->m_adjustResolution);
    EXPECT_EQ(dialog->GetImageResolution(), IntPoint(300, 300));
    EXPECT_TRUE(dialog->m_mainSizer->IsShown(size_t(1)));

    callbackSeen = CallbackSeen{};
    callbackSeen.width = 4724;
    callbackSeen.height = 7086;
    dialog->SetResizeResolutionCallback(&RecordingCallback, nullptr);
    GetCurrentPrinter()->SetOffsetX(400);
    Press(dialog->m_adjustResolution);
    EXPECT_EQ(callbackSeen.calls, 1);
    EXPECT_EQ(callbackSeen.x, 600);
    EXPECT_EQ(callbackSeen.y, 600);
    EXPECT_EQ(dialog->GetImageResolution(), IntPoint(600, 600));
    EXPECT_FALSE(dialog->m_mainSizer->IsShown(size_t(1)));
    // The preview now prints the new output size, centred again.
    EXPECT_EQ(dialog->m_canvas->GetPrintedSize(), IntPoint(4724, 7086));
    EXPECT_EQ(GetCurrentPrinter()->GetOffset(), IntPoint(-1, -1));
}

TEST_F(PrintDialogTest, UserMarginsInsideTheUnprintableBorderAreRaisedSideBySide)
{
    // Hardware margins at 300 dpi: left 50, top 60, right 70, bottom 80.
    struct Case
    {
        IntPoint userTopLeft, userBottomRight;
        IntPoint topLeftAfter, bottomRightAfter;
    };
    const Case cases[] = {
        {{0, 0}, {10, 10}, {50, 60}, {70, 80}},
        // A wide left margin stays and does not keep the right one from being raised.
        {{200, 300}, {10, 5}, {200, 300}, {70, 80}},
        {{50, 60}, {69, 100}, {50, 60}, {70, 100}},
        {{49, 400}, {500, 79}, {50, 400}, {500, 80}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "user left " << c.userTopLeft.x << ", right " << c.userBottomRight.x);
        FakePrinter* printer = MakeA4(300);
        DialogPtr dialog = MakeDialog(2000, 3000, 300);
        dialog->m_ignoreMargins->SetValue(false);
        printer->userTopLeft = c.userTopLeft;
        printer->userBottomRight = c.userBottomRight;
        dialog->UpdateControls();
        EXPECT_EQ(printer->userTopLeft, c.topLeftAfter);
        EXPECT_EQ(printer->userBottomRight, c.bottomRightAfter);
        // The offset fields keep the image inside the user margins.
        EXPECT_EQ(dialog->m_horizontalOffset->minPixels, c.topLeftAfter.x);
        EXPECT_EQ(dialog->m_horizontalOffset->maxPixels,
                  2480 - c.topLeftAfter.x - c.bottomRightAfter.x - 150 - 1);
        EXPECT_EQ(dialog->m_verticalOffset->maxPixels, 3508 - c.topLeftAfter.y - c.bottomRightAfter.y - 150 - 1);
    }

    FakePrinter* printer = MakeA4(300);
    DialogPtr dialog = MakeDialog(2000, 3000, 300);
    // Checked at the start: the whole paper is used.
    EXPECT_EQ(printer->userTopLeft, IntPoint(0, 0));
    EXPECT_EQ(printer->userBottomRight, IntPoint(0, 0));
    EXPECT_EQ(GetPrintableRect(printer), IntRect(0, 0, 2480, 3508));
    Toggle(dialog->m_ignoreMargins, false);
    EXPECT_EQ(printer->userTopLeft, IntPoint(50, 60));
    EXPECT_EQ(printer->userBottomRight, IntPoint(70, 80));
    EXPECT_EQ(dialog->m_canvas->GetLayout()->printable, IntRect(50, 60, 2360, 3368));
    Toggle(dialog->m_ignoreMargins, true);
    EXPECT_EQ(printer->userTopLeft, IntPoint(0, 0));
    EXPECT_EQ(printer->userBottomRight, IntPoint(0, 0));
    EXPECT_EQ(dialog->m_canvas->GetLayout()->printable, IntRect(0, 0, 2480, 3508));
}

TEST_F(PrintDialogTest, OverlapFollowsTheBoxWhichNeedsTwoPages)
{
    FakePrinter* printer = MakeA4(300);
    DialogPtr dialog = MakeDialog(2362, 3543, 300);
    ASSERT_EQ(dialog->m_canvas->GetLayout()->GetPageCount(), 2);
    EXPECT_TRUE(dialog->m_overlapPages->IsEnabled());
    // The two rows of pages share as many image rows as the overlap.
    auto shared = [&] { return dialog->m_canvas->GetLayout()->rowEnds.data[0] - dialog->m_canvas->GetLayout()->rowStarts.data[1]; };
    Toggle(dialog->m_overlapPages, false);
    EXPECT_EQ(printer->overlap, IntPoint(0, 0));
    EXPECT_EQ(shared(), 0);
    Toggle(dialog->m_overlapPages, true);
    EXPECT_EQ(printer->overlap, IntPoint(150, 150));
    EXPECT_EQ(shared(), 150);

    // Half the resolution, rounded down.
    printer->resolution = IntPoint(301, 203);
    Toggle(dialog->m_overlapPages, false);
    Toggle(dialog->m_overlapPages, true);
    EXPECT_EQ(printer->overlap, IntPoint(150, 101));

    MakeA4(300);
    DialogPtr onePage = MakeDialog(1000, 1000, 300);
    EXPECT_EQ(onePage->m_canvas->GetLayout()->GetPageCount(), 1);
    EXPECT_FALSE(onePage->m_overlapPages->IsEnabled());
}

TEST_F(PrintDialogTest, SummaryInTheChosenUnit)
{
    MakeA4(300);
    DialogPtr dialog = MakeDialog(2362, 3543, 300);
    struct Case
    {
        int item;
        int unit;
        const char* summary;
    };
    const Case cases[] = {
        {2, Units::kMillimetre, "Image will be printed at 199.98 x 299.97 mm, 2 pages."},
        {0, Units::kPixels, "Image will be printed at 2362 x 3543 pixels, 2 pages."},
        {1, Units::kInch, "Image will be printed at 7.87 x 11.81 inch, 2 pages."},
        {3, Units::kCentimetre, "Image will be printed at 20 x 30 cm, 2 pages."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.summary);
        Choose(dialog->m_unitCtrl, c.item);
        EXPECT_EQ(dialog->m_unitCtrl->GetUnit(), c.unit);
        EXPECT_EQ(dialog->m_summary->GetLabel(), wxString::FromUTF8(c.summary));
        // The offset fields show the unit chosen.
        EXPECT_EQ(dialog->m_horizontalOffset->GetUnit(), c.unit);
        EXPECT_EQ(dialog->m_verticalOffset->GetUnit(), c.unit);
    }
}

TEST_F(PrintDialogTest, OffsetFieldsPlaceTheImageInPrinterPixels)
{
    FakePrinter* printer = MakeA4(600);
    DialogPtr dialog = MakeDialog(3000, 4000, 600);
    // Centred: the grid of offsets is hidden.
    EXPECT_FALSE(dialog->m_offsetSizer->IsShown(size_t(1)));
    Choose(dialog->m_offsetChoice, 1);
    EXPECT_TRUE(dialog->m_offsetSizer->IsShown(size_t(1)));
    ASSERT_EQ(dialog->m_unitCtrl->GetUnit(), Units::kInch);

    // An inch on the paper of a 600-dpi printer is 600 printer pixels, and 600 pixels show as
    // one inch.
    dialog->m_horizontalOffset->SetValue(1.0, true);
    gui::FlushEvents();
    dialog->m_verticalOffset->SetValue(0.5, true);
    gui::FlushEvents();
    EXPECT_EQ(printer->offset, IntPoint(600, 300));
    EXPECT_DOUBLE_EQ(dialog->m_horizontalOffset->GetValue(), 1.0);
    EXPECT_EQ(dialog->m_canvas->GetLayout()->destRects.data[0].x, 600);
    EXPECT_EQ(dialog->m_canvas->GetLayout()->destRects.data[0].y, 300);

    Press(dialog->m_centerHorizontal);
    EXPECT_EQ(printer->offset, IntPoint(-1, 300));
    Press(dialog->m_centerVertical);
    EXPECT_EQ(printer->offset, IntPoint(-1, -1));
    dialog->m_verticalOffset->SetValue(1.0, true);
    gui::FlushEvents();
    EXPECT_EQ(printer->offset, IntPoint(-1, 600));
    // Back to centred: both offsets are.
    Choose(dialog->m_offsetChoice, 0);
    EXPECT_EQ(printer->offset, IntPoint(-1, -1));
    EXPECT_FALSE(dialog->m_offsetSizer->IsShown(size_t(1)));
}

namespace
{
// The print records as the setup dialogs leave them.
struct Records
{
    int copies;
    wxPrintMode mode[3];
    int orientation[3];
    wxPaperSize paper[3];
};

Records ReadRecords()
{
    Records r;
    r.copies = GetPrintDialogData()->GetNoCopies();
    const wxPrintData* data[3] = {&GetPrintDialogData()->GetPrintData(), GetPrintData(),
                                  &GetPageSetupDialogData()->GetPrintData()};
    for (int i = 0; i < 3; ++i)
    {
        r.mode[i] = data[i]->GetPrintMode();
        r.orientation[i] = data[i]->GetOrientation();
        r.paper[i] = data[i]->GetPaperId();
    }
    return r;
}

// Puts the records back to one portrait A4 copy into a file, the same in all three.
void ResetRecords()
{
    InitPrintSystem();
    wxPrintData data;
    data.SetPrintMode(wxPRINT_MODE_FILE);
    data.SetPaperId(wxPAPER_A4);
    data.SetOrientation(wxPORTRAIT);
    data.SetNoCopies(1);
    *GetPrintData() = data;
    GetPrintDialogData()->SetPrintData(data);
    GetPrintDialogData()->SetNoCopies(1);
    GetPageSetupDialogData()->SetPrintData(data);
    InitPrintSystem();
}

// Marks the current printer, so that a new one is told from it even at the same address.
void MarkPrinter()
{
    GetCurrentPrinter()->SetOverlapX(7);
}
bool IsNewPrinter()
{
    return GetCurrentPrinter() && GetCurrentPrinter()->GetOverlap().x != 7;
}

void PressOk(wxDialog* dialog)
{
    wxWindow* ok = dialog->FindWindow(wxID_OK);
    ASSERT_NE(ok, nullptr);
    Press(ok);
}
} // namespace

TEST_F(PrintDialogTest, PrinterSetupCopiesItsChoicesBack)
{
    ResetRecords();
    MarkPrinter();
    bool pageNumbers = true, toFile = true;
    {
        gui::ModalAnswerer answer(
            [&](wxDialog* dialog)
            {
                auto* generic = dynamic_cast<wxGenericPrintDialog*>(dialog);
                ASSERT_NE(generic, nullptr);
                pageNumbers = generic->GetPrintDialogData().GetEnablePageNumbers();
                toFile = generic->GetPrintDialogData().GetEnablePrintToFile();
                generic->m_noCopiesText->SetValue(wxS("3"));
                PressOk(dialog);
            });
        Printing::ShowPrinterSetupDialog(nullptr);
        EXPECT_EQ(answer.Count(), 1);
    }
    EXPECT_FALSE(pageNumbers);
    EXPECT_FALSE(toFile);
    Records after = ReadRecords();
    EXPECT_EQ(after.copies, 3);
    // The dialog's OK without print-to-file sends the pages to the printer: the print data
    // of the dialog reached both records.
    EXPECT_EQ(after.mode[0], wxPRINT_MODE_PRINTER);
    EXPECT_EQ(after.mode[1], wxPRINT_MODE_PRINTER);
    EXPECT_TRUE(IsNewPrinter());

    // Cancelled: the records stay as they were.
    ResetRecords();
    MarkPrinter();
    const Records before = ReadRecords();
    {
        gui::ModalAnswerer answer(
            [&](wxDialog* dialog)
            {
                auto* generic = dynamic_cast<wxGenericPrintDialog*>(dialog);
                ASSERT_NE(generic, nullptr);
                generic->m_noCopiesText->SetValue(wxS("5"));
                dialog->EndModal(wxID_CANCEL);
            });
        Printing::ShowPrinterSetupDialog(nullptr);
        EXPECT_EQ(answer.Count(), 1);
    }
    after = ReadRecords();
    EXPECT_EQ(after.copies, before.copies);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(after.mode[i], before.mode[i]) << i;
        EXPECT_EQ(after.orientation[i], before.orientation[i]) << i;
        EXPECT_EQ(after.paper[i], before.paper[i]) << i;
    }
    EXPECT_TRUE(IsNewPrinter());
    SetCurrentPrinter(nullptr);
}

TEST_F(PrintDialogTest, PageSetupCopiesItsChoicesIntoAllThreeRecords)
{
    ResetRecords();
    const IntPoint portrait = GetCurrentPrinter()->GetPageSize();
    ASSERT_LT(portrait.x, portrait.y);
    MarkPrinter();
    {
        gui::ModalAnswerer answer(
            [&](wxDialog* dialog)
            {
                auto* generic = dynamic_cast<wxGenericPageSetupDialog*>(dialog);
                ASSERT_NE(generic, nullptr);
                generic->m_orientationRadioBox->SetSelection(1);
                PressOk(dialog);
            });
        Printing::ShowPageSetupDialog(nullptr);
        EXPECT_EQ(answer.Count(), 1);
    }
    const Records after = ReadRecords();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(after.orientation[i], wxLANDSCAPE) << i;
        EXPECT_EQ(after.paper[i], wxPAPER_A4) << i;
    }
    // The new printer has the paper across.
    ASSERT_TRUE(IsNewPrinter());
    EXPECT_EQ(GetCurrentPrinter()->GetPageSize(), IntPoint(portrait.y, portrait.x));
    SetCurrentPrinter(nullptr);
    ResetRecords();
    SetCurrentPrinter(nullptr);
}

// The dialog for a print of two pages side by side, with the photograph in its preview, the
// resolution warning and the offset fields shown, in English and in German.
TEST_F(PrintDialogTest, TwoPagePrintInEnglishAndGerman)
{
    const std::unique_ptr<ZelImage> preview = PhotoPreview(kCat, 800);
    ASSERT_TRUE(preview);
    gui::CheckGermanWindow(
        [&]() -> wxWindow*
        {
            MakeA4(300);
            auto* dialog = new tcPrintDialog(nullptr, true);
            dialog->SetUp(3600, 2400, 240, 240, preview.get());
            Toggle(dialog->m_ignoreMargins, false);
            Choose(dialog->m_offsetChoice, 1);
            dialog->SetSize(980, 640);
            gui::ShowAndWait(dialog);
            EXPECT_EQ(dialog->m_canvas->GetLayout()->columns, 2);
            EXPECT_EQ(dialog->m_canvas->GetLayout()->rows, 1);
            EXPECT_TRUE(dialog->m_mainSizer->IsShown(size_t(1)));
            return dialog;
        },
        {wxS("OK"), wxS("mm"), wxS("cm")});
}
