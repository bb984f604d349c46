/*
 * Builds resize jobs from photographs and drives a save dialog from inside its own modal loop. A
 * test sets the handlers of a DialogScript and then shows the dialog: Enter runs before the loop
 * starts, so it only queues the work with CallAfter, and the loop picks it up. Waiting is done by
 * pumping events, which keeps the dialog alive while a script waits for it.
 */
#include "src/resizers/tests/savedialogtestsupport.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/msgdlg.h>

#include "common/jobs/filterdoc.h"
#include "libs/units/units.h"
#include "src/resizers/savedialog.h"
#include "testsupport/gui/guitest.h"
#include "vell/tests/velltestapp.h"

namespace savedialogtest
{
namespace gui = testsupport::gui;

fs::path Photo(const char* name)
{
    return fs::path("/usr/lib/python3/dist-packages/imageio/resources/images") / name;
}

// Gives null when MakeFileJob does, so a test must check the result before using it. Width and
// height get the same percentage, which keeps the proportions: 50 halves both sides.
FilterDoc* PhotoJob(VellTestApp& app, const fs::path& photo, const fs::path& folder, const std::string& name,
                    int method, double percent)
{
    FilterDoc* job = MakeFileJob(app, photo.string());
    if (!job) return nullptr;
    job->SetMethodByIndex(method);
    job->SetWidthValue(Units::kPixelPercent, percent);
    job->SetHeightValue(Units::kPixelPercent, percent);
    job->SetOutputFileName(wxFileName(wxString::FromUTF8((folder / name).string())));
    job->SetOutputFormat(wxS("png"));
    job->SetWhenFileExists(kFileExistsOverwrite);
    return job;
}

std::vector<std::string> FolderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // The overload with an error code reports a missing folder as false instead of throwing.
    if (!fs::is_directory(folder, error)) return names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting lets a test compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

void Press(wxWindow* button)
{
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    // The handler has run by the time ProcessEvent returns, and neither pointer nor X server takes
    // part.
    button->GetEventHandler()->ProcessEvent(click);
}

bool WaitForEnd(SaveDialog& dialog)
{
    // A hidden Pause button also means "not started", so this returns true at once when called
    // before the run has begun.
    return gui::PumpUntil([&] { return !dialog.GetPauseButton()->IsShown(); }, kRunLimitMs);
}

DialogScript::DialogScript()
{
    Register();
}

DialogScript::~DialogScript()
{
    Unregister();
}

int DialogScript::Enter(wxDialog* dialog)
{
    if (auto* save = dynamic_cast<SaveDialog*>(dialog))
    {
        ++saveDialogs;
        current = save;
        titleAtStart = save->GetTitle();
        save->CallAfter(
            [this, save]
            {
                if (script) script(*save);
                // A script that left the dialog open would keep the test waiting for ever.
                if (save->IsModal() && !gui::PumpUntil([&] { return !save->IsModal(); }, kRunLimitMs))
                {
                    ADD_FAILURE() << "the save dialog was still open after its script";
                    save->EndModal(wxID_CANCEL);
                }
            });
        // wxID_NONE lets the dialog open as usual; another value would become ShowModal's result
        // without the dialog being shown.
        return wxID_NONE;
    }
    auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
    if (!box) return wxID_NONE;
    ++questions;
    questionText = box->GetMessage();
    questionCaption = box->GetCaption();
    dialog->CallAfter(
        [this, dialog]
        {
            // Read in the queued call and not in Enter, since the native box need not exist before
            // its modal loop.
            GtkWidget* widget = static_cast<GtkWidget*>(dialog->GetHandle());
            if (!widget) return;
            gui::PumpUntil([&] { return gtk_widget_get_mapped(widget) != FALSE; });
            const int answer = question && current ? question(*current) : GTK_RESPONSE_NO;
            gtk_dialog_response(GTK_DIALOG(widget), answer);
        });
    return wxID_NONE;
}

void DialogScript::Exit(wxDialog* dialog)
{
    // A question closes while the save dialog is still open, so only the save dialog's own exit
    // clears the pointer.
    if (dialog == current) current = nullptr;
}

JobEventWatch::JobEventWatch(std::function<void(SaveDialog&)> handler) : seen(std::move(handler))
{
    wxEvtHandler::AddFilter(this);
}

JobEventWatch::~JobEventWatch()
{
    wxEvtHandler::RemoveFilter(this);
}

int JobEventWatch::FilterEvent(wxEvent& event)
{
    if (event.GetEventType() == ovEVT_SAVE_JOB_DONE)
        if (auto* dialog = dynamic_cast<SaveDialog*>(event.GetEventObject())) seen(*dialog);
    return Event_Skip;
}
} // namespace savedialogtest
