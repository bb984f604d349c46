/*
 * Keeps the current printer's settings, the dialog's controls and the page preview in step. A
 * typical handler writes a setting to the printer, recentres the image if the choice says so, and
 * ends in Refit, which corrects the margins, lays the preview out anew and shows the result. The
 * settings live in the printer alone, with no copy here. Methods fetch the printer anew each time
 * they need it, because the setup dialogs replace it, and they must cope with there being none.
 */
#include "libs/printsys/tcprintdialog.h"

#include <wx/artprov.h>

#include "libs/guicontrols/base/tceditrangepd.h"
#include "libs/guicontrols/base/tcunitctrl.h"
#include "libs/i18n/translate.h"
#include "libs/printsys/pageviewcanvas.h"
#include "libs/printsys/printdialogs.h"
#include "libs/printsys/tcprinter.h"
#include "libs/units/numbertext.h"
#include "libs/units/units.h"

namespace
{
wxString T(const wchar_t* english)
{
    return wxString(Translate(english));
}

// The field's range and value in printer pixels, shown in its unit at the printer's
// resolution of that axis.
void ShowOffset(tcEditRangePD* field, int32_t minimum, int32_t maximum, int32_t value, int32_t resolution)
{
    // A printer without a usable resolution leaves the field the one it had.
    if (resolution > 0) field->resolution = resolution;
    field->minPixels = minimum;
    field->maxPixels = maximum;
    field->UpdateUnit();
    field->valuePixels = value;
    field->UpdateUnit();
}
} // namespace

tcPrintDialog::tcPrintDialog(wxWindow* parent, bool offsetSection) : PrintDialogBase(parent, wxID_ANY, T(L"Print"))
{
    // The size_t picks the sizer's Show by index. Item 2 is the offset section; item 1 within that
    // is the grid, hidden because the choice starts at Centered.
    m_optionsSizer->Show(size_t(2), offsetSection);
    m_offsetSizer->Show(size_t(1), false);
    // The fields take their unit from this control, so its selection comes first.
    m_unitCtrl->SetSelection(1);
    m_horizontalOffset->SetUnit(m_unitCtrl->GetUnit());
    m_verticalOffset->SetUnit(m_unitCtrl->GetUnit());
    // Command events travel up from child to parent, so binding at the dialog catches the unit
    // control and both offset fields.
    Bind(wxEVT_CHOICE, &tcPrintDialog::OnUnitChoice, this);
    Bind(tcEVT_EDITRANGE_CHANGED, &tcPrintDialog::OnOffsetChanged, this);
    Refresh();
    UpdateControls();
}

void tcPrintDialog::SetUp(int32_t width, int32_t height, int32_t resolutionX, int32_t resolutionY,
                          const ZelImage* preview)
{
    if (tcPrinter* printer = GetCurrentPrinter())
    {
        // An offset of -1 means centred. The printer outlives the dialog, so a custom offset from
        // an earlier print would otherwise still apply.
        printer->SetOffsetX(-1);
        printer->SetOffsetY(-1);
    }
    m_canvas->SetImage(width, height, preview);
    imageResolution = IntPoint(resolutionX, resolutionY);
    UpdateControls();
}

void tcPrintDialog::SetResizeResolutionCallback(PrintResolutionCallback cb, FilterDoc* context)
{
    callback = cb;
    callbackContext = context;
}

bool tcPrintDialog::IsCentered() const
{
    // Tests the index, not the text, which is translated.
    return m_offsetChoice->GetSelection() == 0;
}

void tcPrintDialog::CentreWhenCentered()
{
    tcPrinter* printer = GetCurrentPrinter();
    if (!printer || !IsCentered()) return;
    printer->SetOffsetX(-1);
    printer->SetOffsetY(-1);
}

void tcPrintDialog::Refit()
{
    // Runs twice on purpose: the first call corrects the printer's margins, which the layout then
    // uses; the second shows the printed size and page count that the new layout gives.
    UpdateControls();
    m_canvas->UpdateLayout();
    UpdateControls();
}

// More than a display update: it also writes margins to the printer. Without a printer the offset
// fields keep their state, while the labels and the summary are still set.
void tcPrintDialog::UpdateControls()
{
    tcPrinter* printer = GetCurrentPrinter();
    IntPoint resolution(0, 0);
    if (printer)
    {
        // True asks for the margins in use, false for the border the printer can't print on.
        IntPoint userTopLeft = printer->GetMarginsTopLeft(true);
        IntPoint userBottomRight = printer->GetMarginsBottomRight(true);
        const IntPoint offset = printer->GetOffset();
        const IntPoint overlap = printer->GetOverlap();
        const IntPoint page = printer->GetPageSize();
        IntPoint hardTopLeft = printer->GetMarginsTopLeft(false);
        IntPoint hardBottomRight = printer->GetMarginsBottomRight(false);
        resolution = printer->GetResolution();

        // The warning row. An image resolution of 0 means SetUp has not run yet, and then there is
        // nothing to compare. After that a difference on either axis shows the row.
        m_mainSizer->Show(size_t(1), resolution != imageResolution && imageResolution.x != 0);

        // While the box is ticked, margins chosen in the page setup go back to 0 here. The local
        // copies are cleared too, as the offset ranges below are computed from them.
        if (m_ignoreMargins->GetValue())
        {
            hardTopLeft = IntPoint(0, 0);
            hardBottomRight = IntPoint(0, 0);
            userTopLeft = IntPoint(0, 0);
            userBottomRight = IntPoint(0, 0);
            printer->SetMarginLeft(0);
            printer->SetMarginTop(0);
            printer->SetMarginRight(0);
            printer->SetMarginBottom(0);
        }
        else
        {
            // Each side on its own: a margin inside the unprintable border would lose the
            // image's edge.
            if (userTopLeft.x < hardTopLeft.x)
            {
                // Raises the local copy and the printer's margin together: with a border of 100, a
                // margin of 50 becomes 100 and one of 150 stays.
                userTopLeft.x = hardTopLeft.x;
                printer->SetMarginLeft(userTopLeft.x);
            }
            if (userTopLeft.y < hardTopLeft.y)
            {
                userTopLeft.y = hardTopLeft.y;
                printer->SetMarginTop(userTopLeft.y);
            }
            if (userBottomRight.x < hardBottomRight.x)
            {
                userBottomRight.x = hardBottomRight.x;
                printer->SetMarginRight(userBottomRight.x);
            }
            if (userBottomRight.y < hardBottomRight.y)
            {
                userBottomRight.y = hardBottomRight.y;
                printer->SetMarginBottom(userBottomRight.y);
            }
        }

        // For a page 5100 wide with margins of 100 on both sides and an overlap of 300, the field
        // runs from 100 to 4599.
        ShowOffset(m_horizontalOffset, userTopLeft.x, page.x - userTopLeft.x - userBottomRight.x - overlap.x - 1,
                   offset.x, resolution.x);
        ShowOffset(m_verticalOffset, userTopLeft.y, page.y - userTopLeft.y - userBottomRight.y - overlap.y - 1,
                   offset.y, resolution.y);
    }

    m_offsetSizer->Show(size_t(1), !IsCentered());

    m_printerSetup->SetLabel(T(L"Printer Setup..."));
    m_pageSetup->SetLabel(T(L"Page Setup..."));
    m_warningText->SetLabel(T(L"DPI of printer and image don't match!"));
    m_adjustResolution->SetLabel(T(L"Adjust Resize Resolution"));
    m_ignoreMargins->SetLabel(T(L"Ignore unprintable margins"));
    m_overlapPages->SetLabel(T(L"Slightly overlap pages for easier cutting"));
    m_offsetLabel->SetLabel(T(L"Offset:"));
    // Entry 0 has to remain the centred one, since IsCentered relies on it.
    m_offsetChoice->SetString(0, T(L"Centered"));
    m_offsetChoice->SetString(1, T(L"Custom"));
    m_horizontalLabel->SetLabel(T(L"Horizontal:"));
    m_verticalLabel->SetLabel(T(L"Vertical:"));
    m_centerHorizontal->SetLabel(T(L"Center"));
    m_centerVertical->SetLabel(T(L"Center"));
    m_unitsLabel->SetLabel(T(L"Units:"));
    m_warningBitmap->SetBitmap(wxArtProvider::GetBitmap(wxART_WARNING, wxART_OTHER, wxSize(32, 32)));

    const int unit = m_unitCtrl->GetUnit();
    const IntPoint printed = m_canvas->GetPrintedSize();
    const PageLayout* layout = m_canvas->GetLayout();
    // No layout counts as 0 pages, which also disables the overlap box below.
    const int32_t pages = layout ? layout->columns * layout->rows : 0;
    double width = printed.x;
    double height = printed.y;
    // Print units turn pixels into a length at the printer's resolution, not the image's: 3000
    // pixels are 10 inches at 300 per inch but 5 inches at 600. Other units show the pixel counts
    // as they are.
    if (Units::IsInCategory(unit, Units::kCategoryPrint))
    {
        width = Units::PixelsToLength(unit, printed.x, resolution.x);
        height = Units::PixelsToLength(unit, printed.y, resolution.y);
    }
    // The numbered placeholders let a translation change the word order; the arguments must stay
    // in the order width, height, unit, pages.
    m_summary->SetLabel(wxString::Format(T(L"Image will be printed at %1$s x %2$s %3$s, %4$d pages."),
                                         FormatNumber(0, 0, 2, width), FormatNumber(0, 0, 2, height),
                                         Units::GetName(unit, false), int(pages)));

    m_overlapPages->Enable(pages >= 2);
    // Rows were shown or hidden and labels may have changed length, so the sizers must place
    // everything again.
    Layout();
}

void tcPrintDialog::OnPrinterSetup(wxCommandEvent&)
{
    Printing::ShowPrinterSetupDialog(this);
    // The setup dialog has installed a new printer, so the centring is written to that one.
    CentreWhenCentered();
    Refit();
}

void tcPrintDialog::OnPageSetup(wxCommandEvent&)
{
    Printing::ShowPageSetupDialog(this);
    CentreWhenCentered();
    Refit();
}

void tcPrintDialog::OnAdjustResolution(wxCommandEvent&)
{
    tcPrinter* printer = GetCurrentPrinter();
    if (!callback || !printer) return;
    const IntPoint resolution = printer->GetResolution();
    int32_t width = 0;
    int32_t height = 0;
    // The callback gets the printer's resolution and returns the new output size through the two
    // pointers. If it leaves them at 0, SetImage fits the image into the printable area.
    callback(callbackContext, resolution.x, resolution.y, &width, &height);
    // Now equal to the printer's, so UpdateControls hides the warning row.
    imageResolution = resolution;
    CentreWhenCentered();
    // The null image keeps the present thumbnail; only the printed size changes.
    m_canvas->SetImage(width, height, nullptr);
    UpdateControls();
}

void tcPrintDialog::OnIgnoreMargins(wxCommandEvent&)
{
    tcPrinter* printer = GetCurrentPrinter();
    if (!printer) return;
    if (m_ignoreMargins->GetValue())
    {
        printer->SetMarginLeft(0);
        printer->SetMarginRight(0);
        printer->SetMarginTop(0);
        printer->SetMarginBottom(0);
    }
    else
    {
        // Without the tick, the margins start at the unprintable border, the smallest that
        // UpdateControls accepts.
        const IntPoint topLeft = printer->GetMarginsTopLeft(false);
        const IntPoint bottomRight = printer->GetMarginsBottomRight(false);
        printer->SetMarginLeft(topLeft.x);
        printer->SetMarginRight(bottomRight.x);
        printer->SetMarginTop(topLeft.y);
        printer->SetMarginBottom(bottomRight.y);
    }
    UpdateControls();
    CentreWhenCentered();
    m_canvas->UpdateLayout();
    UpdateControls();
}

void tcPrintDialog::OnOverlapPages(wxCommandEvent&)
{
    tcPrinter* printer = GetCurrentPrinter();
    if (!printer) return;
    if (m_overlapPages->GetValue())
    {
        const IntPoint resolution = printer->GetResolution();
        // Half the resolution is half an inch: 300 pixels at 600 per inch.
        printer->SetOverlapX(resolution.x / 2);
        printer->SetOverlapY(resolution.y / 2);
    }
    else
    {
        printer->SetOverlapX(0);
        printer->SetOverlapY(0);
    }
    CentreWhenCentered();
    Refit();
}

void tcPrintDialog::OnOffsetChoice(wxCommandEvent&)
{
    // Going back to Centered discards the custom offsets. Choosing Custom changes none, so the
    // image stays put until a field or a Center button moves it.
    CentreWhenCentered();
    Refit();
    Layout();
}

void tcPrintDialog::OnCenterHorizontal(wxCommandEvent&)
{
    // Centres this axis only; the other keeps its offset and the choice stays at Custom.
    if (tcPrinter* printer = GetCurrentPrinter()) printer->SetOffsetX(-1);
    Refit();
}

void tcPrintDialog::OnCenterVertical(wxCommandEvent&)
{
    if (tcPrinter* printer = GetCurrentPrinter()) printer->SetOffsetY(-1);
    Refit();
}

void tcPrintDialog::OnUnitChoice(wxCommandEvent& event)
{
    // Bound at the dialog, so choice events of other controls can arrive here as well; those are
    // passed on.
    if (event.GetEventObject() != m_unitCtrl)
    {
        event.Skip();
        return;
    }
    // No new layout is needed for a unit change, as the offsets and the printed size are held in
    // pixels. The second UpdateControls shows the values after the fields have their new unit.
    UpdateControls();
    m_horizontalOffset->SetUnit(m_unitCtrl->GetUnit());
    m_verticalOffset->SetUnit(m_unitCtrl->GetUnit());
    Refresh();
    UpdateControls();
}

void tcPrintDialog::OnOffsetChanged(wxCommandEvent& event)
{
    tcPrinter* printer = GetCurrentPrinter();
    if (!printer) return;
    // Both fields send the same event, so the sender tells the axis. valuePixels is in printer
    // pixels whatever unit the field shows.
    if (event.GetEventObject() == m_verticalOffset)
        printer->SetOffsetY(m_verticalOffset->valuePixels);
    else if (event.GetEventObject() == m_horizontalOffset)
        printer->SetOffsetX(m_horizontalOffset->valuePixels);
    else
    {
        event.Skip();
        return;
    }
    Refit();
}
