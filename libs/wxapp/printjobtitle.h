// The title of the next print job: the name (no folder, no extension) of the job's output
// file, set by the print command before the print dialog and read by the printer codec when
// it makes the print job. Empty at start.
#pragma once

#include <wx/string.h>

extern wxString PrintJobTitle;
