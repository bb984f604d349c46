// Error reports of the resize core: the toolkit log at error level, tagged with the source
// ("common/oximage"), the line and the function, so a log viewer can tell where they came from.
#pragma once

#include <wx/string.h>

void LogCoreError(const char* source, int line, const char* function, const wxString& message);

#define OV_LOG_ERROR(source, function, message) LogCoreError((source), __LINE__, (function), (message))
