// Output of the job the user works on: saving it to a file the user names (the suggested name
// carries a "(resized)" tag until the user has dropped it often enough), printing it, and
// rendering it to a temporary file. All three point the job at a file and format and run the
// save dialog.
#pragma once
#include <cstdint>
#include <wx/filename.h>
#include <wx/string.h>

class FilterDoc;
class TesselApp;

// 2 at the start of a single save, 0 once the job is prepared, 1 while the print dialog is
// up, 3 when it was cancelled; after a print run 0 on success, 2 on failure.
extern int32_t PrintStatus;
// Nesting count of paused live previews (GUI thread only).
extern int32_t PreviewPauseCount;

// True when the dialog may close (saved, or nothing to save), false to stay.
bool SaveImageCondAskName(TesselApp* app);
bool SaveSingleDocument(TesselApp* app, const wxFileName& file, const wxString& format, bool forPrint);
bool DoSaveSingleDocument(TesselApp* app, const wxFileName& file, const wxString& format, bool forPrint);
// The print dialog's resolution callback: the job's output resolution in pixels per inch,
// and the pixel size it leads to.
void OnPrintResolutionChanged(FilterDoc* job, double horizontal, double vertical, int32_t* width, int32_t* height);
void PausePreviews();
void ResumePreviews();
// The batch's single job, or null.
FilterDoc* GetCurrentJobDocument();
