/*
 * Runs the dialogs on the process's shared print records. Each function first calls
 * InitPrintSystem and copies the print data into the record its dialog works on. The two setup
 * dialogs then copy the result back and install a new current printer, which deletes the old one,
 * so a tcPrinter pointer fetched before such a call must not be used after it.
 */
#include "libs/printsys/printdialogs.h"

#include <wx/log.h>
#include <wx/printdlg.h>

#include "libs/i18n/translate.h"
#include "libs/printsys/tcprintdialog.h"
#include "libs/printsys/tcwxprinter.h"

namespace Printing
{

bool ShowPrintDialog(wxWindow* parent, int32_t width, int32_t height, ZelImage* preview,
                     PrintResolutionCallback callback, FilterDoc* context, double resolutionX, double resolutionY)
{
    InitPrintSystem();
    GetPrintDialogData()->SetPrintData(*GetPrintData());
    tcPrinter* printer = GetCurrentPrinter();
    // No printer counts as a page of 0 x 0, so one test covers both cases.
    const IntPoint page = printer ? printer->GetPageSize() : IntPoint(0, 0);
    if (page.x < 1 || page.y < 1)
    {
        // Without a word the print command would look like a cancel.
        wxLogError("%s", wxString(Translate(L"The printer reports no usable page size.")));
        return false;
    }
    tcPrintDialog dialog(parent, true);
    // Has to come before ShowModal: it also puts the printer's offsets back to centred.
    dialog.SetUp(width, height, int32_t(resolutionX), int32_t(resolutionY), preview);
    dialog.SetResizeResolutionCallback(callback, context);
    dialog.Centre();
    return dialog.ShowModal() == wxID_OK;
}

void ShowPrinterSetupDialog(wxWindow* parent)
{
    InitPrintSystem();
    wxPrintDialogData& dialogData = *GetPrintDialogData();
    dialogData.SetPrintData(*GetPrintData());
    // The job decides the pages and the printer codec where they go.
    dialogData.EnablePageNumbers(false);
    dialogData.EnablePrintToFile(false);
    wxPrintDialog dialog(parent, &dialogData);
    dialog.ShowModal();
    // A cancelled dialog hands back the data it was given.
    dialogData = dialog.GetPrintDialogData();
    *GetPrintData() = dialogData.GetPrintData();
    // Happens after a cancel too, and only once the records hold the final data.
    SetCurrentPrinter(new tcwxPrinter());
}

void ShowPageSetupDialog(wxWindow* parent)
{
    InitPrintSystem();
    wxPageSetupDialogData& setupData = *GetPageSetupDialogData();
    setupData.SetPrintData(*GetPrintData());
    wxPageSetupDialog dialog(parent, &setupData);
    dialog.ShowModal();
    setupData = dialog.GetPageSetupDialogData();
    *GetPrintData() = setupData.GetPrintData();
    // Keeps the print dialog's record in step with the page setup.
    GetPrintDialogData()->SetPrintData(setupData.GetPrintData());
    SetCurrentPrinter(new tcwxPrinter());
}

} // namespace Printing

void InstallPrintDialog()
{
    SetPrintDialogFunction(&Printing::ShowPrintDialog);
}
