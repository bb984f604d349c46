/*
 * Forwards a message to wxLog::OnLog with its source, line and function attached.
 */
#include "zel/zellog.h"

void ZelLog(wxLogLevel level, const char* source, int line, const char* function, const wxString& message)
{
    wxLog::OnLog(level, message, wxLogRecordInfo(source, line, function, "ornaxo"));
}
