// The dialogs of the user interface that saving and the batch start open: the save options
// of a format and the save/progress dialog for one job or the whole batch. The user interface
// installs its own at start-up; the stand-ins show no options and run the jobs under a plain
// progress dialog.
#pragma once
#include <wx/string.h>
#include "formats/imageinfo.h"

class BatchDoc;
class wxWindow;

struct UiServices
{
    bool (*showSaveOptionsDialog)(wxWindow* parent, const wxString& formatKey, bool force,
                                  const tc::BasicImageInfo& info);
    bool (*runSaveDialog)(wxWindow* parent, BatchDoc* batch, bool forPrint);
    bool (*runBatchSaveDialog)(wxWindow* parent, BatchDoc* batch);
};

// True when confirmed or not shown.
bool ShowSaveOptionsDialog(wxWindow* parent, const wxString& formatKey, bool force,
                           const tc::BasicImageInfo& info);
// Saves the batch's single job; true when it succeeded.
bool RunSaveDialog(wxWindow* parent, BatchDoc* batch, bool forPrint);
// Runs every job of the batch; true when all of them succeeded.
bool RunBatchSaveDialog(wxWindow* parent, BatchDoc* batch);

// The table is copied; null puts the stand-ins back.
void SetUiServices(const UiServices* services);
// The table in use, for an installer that replaces some entries and keeps the others.
const UiServices& GetUiServices();
