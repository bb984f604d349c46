// Until the user interface brings its save dialog, jobs run under a plain progress dialog:
// one after the other, each on its job thread, with an Abort button. A failed job is logged
// and the run goes on; Abort cancels the running job and starts no other. The result is true
// only when every job succeeded. No save options are asked for.
#pragma once
#include <wx/string.h>
#include "formats/imageinfo.h"

class BatchDoc;
class wxWindow;

bool StandInShowSaveOptionsDialog(wxWindow* parent, const wxString& formatKey, bool force,
                                  const tc::BasicImageInfo& info);
// The batch's single job (its current document, or the one selected).
bool StandInRunSaveDialog(wxWindow* parent, BatchDoc* batch, bool forPrint);
// Every job of the batch's job list, in order.
bool StandInRunBatchSaveDialog(wxWindow* parent, BatchDoc* batch);
