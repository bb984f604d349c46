// The title of the next print job: the name (no folder, no extension) of the job's output
// file, set by the application before the print dialog; the printer's encoder hands it to the
// printer when it makes the print job. GUI thread only.
#pragma once
#include <wx/string.h>

extern wxString PrintJobTitle;
