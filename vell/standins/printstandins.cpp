/*
 * Logs a translated notice and returns false at once; the callback and the job stay untouched.
 */
#include "vell/standins/printstandins.h"

#include <wx/log.h>

#include "libs/i18n/translate.h"

bool StandInShowPrintDialog(wxWindow*, int32_t, int32_t, ZelImage*, PrintResolutionCallback, FilterDoc*, double,
                            double)
{
    wxLogMessage(wxString(Translate(L"Printing is not available.")));
    return false;
}
