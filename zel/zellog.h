// The one way the system logs: the toolkit log at the given level (wxLOG_Error for failures,
// wxLOG_Message for what a job tells its user), tagged with the source ("common/oximage"),
// the line and the function, so a log viewer can tell where a record came from.
#pragma once

#include <wx/log.h>
#include <wx/string.h>

void ZelLog(wxLogLevel level, const char* source, int line, const char* function, const wxString& message);

#define OV_LOG(level, source, function, message) ZelLog((level), (source), __LINE__, (function), (message))
