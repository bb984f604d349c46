// What the save dialog tests share: photographs to resize, jobs made from them, a script run
// inside the dialog's modal loop with the answer to the abort question, and a watch on the
// job events the dialog receives.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/modalhook.h>

class FilterDoc;
class SaveDialog;
class VellTestApp;

namespace savedialogtest
{
namespace fs = std::filesystem;

// Photographs from Debian's python3-imageio.
fs::path Photo(const char* name);

// Method indexes of the registry: Tessel, slow enough to be watched, paused and aborted
// while it runs (it hands its rows on, and tests for stops and pauses, on the job's thread),
// and the quickest one.
constexpr int kSlow = 3;
constexpr int kNearest = 12;

// A job of the application's batch (not yet in its job list) that writes the photograph,
// resized to the percentage, as PNG into the folder.
FilterDoc* PhotoJob(VellTestApp& app, const fs::path& photo, const fs::path& folder, const std::string& name,
                    int method, double percent);
// The names in a folder, sorted; none when it does not exist.
std::vector<std::string> FolderNames(const fs::path& folder);

// How long a run may take before a test gives up on it: the limit only keeps a broken test
// from hanging; the sanitizer builds run the jobs many times slower.
constexpr int kRunLimitMs = 300000;

// Presses a button as a click would.
void Press(wxWindow* button);
// Processes events until the run has ended (the Pause button is hidden); false when it
// still runs after a long limit.
bool WaitForEnd(SaveDialog& dialog);

// Runs a script inside the modal loop of every save dialog shown while it lives, and answers
// every abort question (on GTK a native box) with what the question handler returns
// (GTK_RESPONSE_YES or _NO); the handler runs inside the question's own loop.
class DialogScript : public wxModalDialogHook
{
public:
    DialogScript();
    ~DialogScript() override;

    std::function<void(SaveDialog&)> script;
    std::function<int(SaveDialog&)> question;

    int saveDialogs = 0;
    int questions = 0;
    wxString titleAtStart;
    wxString questionText;
    wxString questionCaption;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    SaveDialog* current = nullptr;
};

// Sees each job event before the dialog handles it: the dialog still shows the state of the
// job that has just ended.
class JobEventWatch : public wxEventFilter
{
public:
    explicit JobEventWatch(std::function<void(SaveDialog&)> seen);
    ~JobEventWatch() override;
    int FilterEvent(wxEvent& event) override;

private:
    std::function<void(SaveDialog&)> seen;
};
} // namespace savedialogtest
