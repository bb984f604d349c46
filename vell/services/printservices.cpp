#include "vell/services/printservices.h"

#include "vell/standins/printstandins.h"

namespace
{
PrintDialogFunction printDialog = &StandInShowPrintDialog;
} // namespace

bool ShowPrintDialog(wxWindow* parent, int32_t pixelWidth, int32_t pixelHeight, ZelImage* preview,
                     PrintResolutionCallback callback, FilterDoc* job, double horizontal, double vertical)
{
    return printDialog(parent, pixelWidth, pixelHeight, preview, callback, job, horizontal, vertical);
}

void SetPrintDialogFunction(PrintDialogFunction function)
{
    printDialog = function ? function : &StandInShowPrintDialog;
}
