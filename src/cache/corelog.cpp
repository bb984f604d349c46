/*
 * Sends one error record to the wxWidgets log with its origin.
 */
#include "src/cache/corelog.h"

#include <wx/log.h>

void LogCoreError(const char* source, int line, const char* function, const wxString& message)
{
    wxLog::OnLog(wxLOG_Error, message, wxLogRecordInfo(source, line, function, "ornaxo"));
}
