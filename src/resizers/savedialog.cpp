/*
 * Runs a batch's jobs one after the other under a modal loop, driven by a queued event. RunModal
 * queues the first event before the loop starts; each event makes OnJobDone settle the runner that
 * has ended, if there is one, and StartNextJob start another, until the job count is reached and
 * EndRun gives the buttons their final state. Progress, pausing and the abort question all work on
 * the one current runner pointer, which is null between jobs and is cleared before a cancelled
 * runner is stopped.
 */
#include "src/resizers/savedialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "common/jobs/filterdoc.h"
#include "libs/i18n/translate.h"
#include "libs/units/units.h"
#include "libs/wxapp/assignmnemonics.h"
#include "libs/wxapp/platformhelpers.h"
#include "src/resizers/savedialogresizer.h"
#include "vell/batchdoc.h"
#include "vell/hostlayerjobs.h"
#include "vell/services/hostservices.h"
#include "vell/services/uiservices.h"
#include "zel/zelthread.h"

wxDEFINE_EVENT(ovEVT_SAVE_JOB_DONE, wxCommandEvent);

// Both entries accept any id; OnButton tells the buttons apart by pointer or by id.
wxBEGIN_EVENT_TABLE(SaveDialog, wxDialog)
    EVT_BUTTON(wxID_ANY, SaveDialog::OnButton)
    EVT_COMMAND(wxID_ANY, ovEVT_SAVE_JOB_DONE, SaveDialog::OnJobDone)
wxEND_EVENT_TABLE()

namespace
{
// Only a batch run outside automation has a log box that gains from more room, so only that dialog
// can be resized.
long DialogStyle(bool singleMode, bool automation)
{
    long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;
    if (!singleMode && !automation) style |= wxRESIZE_BORDER;
    return style;
}

// A time value label that keeps one width whatever it shows, so the row never jumps.
wxStaticText* MakeTimeLabel(wxWindow* parent)
{
    // The text given here is just the first value shown; the width comes from the wider sample
    // below, which leaves room for four-digit hours.
    auto* label = new wxStaticText(parent, wxID_ANY, wxS("00:00:00"), wxDefaultPosition, wxDefaultSize,
                                   wxST_NO_AUTORESIZE);
    const wxSize extent = label->GetTextExtent(wxS("5555:55:55"));
    label->SetMinSize(wxSize(extent.x, -1));
    return label;
}

void SetLabelIfChanged(wxStaticText* label, const wxString& text)
{
    // Reports come more often than the seconds change, so an equal text is left alone to save a
    // repaint.
    if (label && label->GetLabel() != text) label->SetLabel(text);
}

void SetGaugeIfChanged(wxGauge* gauge, double fraction)
{
    if (!gauge) return;
    // The gauges have a range of 1000: a fraction of 0.375 becomes 375, and anything above 1 stops
    // at 1000.
    const int value = int(std::clamp(fraction, 0.0, 1.0) * 1000.0);
    if (gauge->GetValue() != value) gauge->SetValue(value);
}
} // namespace

wxString FormatElapsedTime(int64_t milliseconds)
{
    // Negative times count as zero. For example, 3725900 ms is cut to 3725 seconds, which gives 1
    // hour, 62 % 60 = 2 minutes and 5 seconds, shown as 01:02:05.
    const int64_t seconds = std::max<int64_t>(milliseconds, 0) / 1000;
    return wxString::Format(wxS("%02lld:%02d:%02d"), (long long)(seconds / 3600), int(seconds / 60 % 60),
                            int(seconds % 60));
}

SaveDialog::SaveDialog(wxWindow* parent, BatchDoc* batchDoc, bool single, bool print)
    : singleMode(single), batch(batchDoc), forPrint(print), closeWhenDone(batchDoc && batchDoc->GetCloseWhenDone()),
      automation(HostCalls::IsAutomationMode())
{
    // The window is created here and not in the initializer list because its style depends on
    // members that must be set first.
    Create(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, DialogStyle(singleMode, automation));
    pauseText = Translate(L"Pause");
    continueText = Translate(L"Continue");
    abortText = Translate(L"Abort");
    if (!automation)
    {
        if (singleMode && forPrint)
            SetTitle(Translate(L"Saving for print..."));
        else if (singleMode)
        {
            FilterDoc* job = GetSingleJobDocument();
            SetTitle(wxString::Format(wxS("%s - %s"), Translate(L"Save"), job ? job->GetOutputFullPath() : wxString()));
        }
        else
            SetTitle(Translate(L"Batch"));
    }
    BuildLayout(parent);
}

void SaveDialog::BuildLayout(wxWindow* parent)
{
    if (!singleMode && !automation)
        logBox = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH);

    auto* column = new wxBoxSizer(wxVERTICAL);
    if (logBox) column->Add(logBox, 1, wxEXPAND);

    auto* current =
        new wxStaticBoxSizer(wxHORIZONTAL, this, Translate(singleMode ? L"Progress" : L"Current Progress"));
    // The label, time and gauge are made children of the box, so disabling the box in OnJobStopped
    // disables them too.
    currentGroup = current->GetStaticBox();
    auto* currentGrid = new wxFlexGridSizer(2, 0, 4);
    currentCaption = new wxStaticText(currentGroup, wxID_ANY, Translate(L"Elapsed Time:"));
    currentTime = MakeTimeLabel(currentGroup);
    currentGrid->Add(currentCaption, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    currentGrid->Add(currentTime, 0, wxALIGN_CENTER_VERTICAL);
    current->Add(currentGrid, 0, wxALIGN_CENTER_VERTICAL);
    current->AddSpacer(8);
    currentGauge = new wxGauge(currentGroup, wxID_ANY, 1000, wxDefaultPosition, wxSize(250, -1),
                               wxGA_HORIZONTAL | wxGA_SMOOTH);
    current->Add(currentGauge, 1, wxALIGN_CENTER_VERTICAL);
    // A single run has no log box above, so this group takes the spare height itself.
    column->Add(current, singleMode ? 1 : 0, wxEXPAND);
    column->AddSpacer(8);

    if (!singleMode)
    {
        auto* total = new wxStaticBoxSizer(wxHORIZONTAL, this, Translate(L"Total Progress"));
        totalGroup = total->GetStaticBox();
        auto* totalGrid = new wxFlexGridSizer(2, 30, 4);
        totalCaption = new wxStaticText(totalGroup, wxID_ANY, Translate(L"Elapsed Time:"));
        totalTime = MakeTimeLabel(totalGroup);
        totalGrid->Add(totalCaption, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
        totalGrid->Add(totalTime, 0, wxALIGN_CENTER_VERTICAL);
        total->Add(totalGrid, 0, wxALIGN_CENTER_VERTICAL);
        total->AddSpacer(8);
        totalGauge = new wxGauge(totalGroup, wxID_ANY, 1000, wxDefaultPosition, wxDefaultSize,
                                 wxGA_HORIZONTAL | wxGA_SMOOTH);
        total->Add(totalGauge, 1, wxALIGN_CENTER_VERTICAL);
        column->Add(total, 0, wxEXPAND);
    }

    pauseButton = new wxButton(this, wxID_ANY, pauseText);
    // No file manager here selects a file: the button says where it goes.
    browseButton =
        new wxButton(this, wxID_ANY, Translate(singleMode ? L"Browse to Resized Image" : L"Browse to Folder"));
    // The id stays the same when EndRun relabels the button, so one branch of OnButton serves both
    // aborting a run and closing a finished one.
    abortButton = new wxButton(this, wxID_OK, abortText);
    browseButton->Hide();
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(pauseButton);
    buttons->Add(browseButton);
    buttons->AddStretchSpacer();
    buttons->Add(abortButton);
    column->Add(buttons, 0, wxEXPAND | wxTOP, 10);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(column, 1, wxEXPAND | wxALL, 5);
    SetSizerAndFit(outer);
    if (logBox && parent)
    {
        // A run with a log opens larger than its fitted size: under a parent of 1200 x 800 it gets
        // 720 x 400.
        const wxSize area = parent->GetSize();
        SetSize(area.x * 60 / 100, area.y * 50 / 100);
    }
    AssignMnemonics(this, wxString());
    Centre(wxBOTH);
}

SaveDialog::~SaveDialog()
{
    // Only a loop ended from outside leaves a runner behind; its thread must not outlive the
    // dialog it reports to.
    if (SaveDialogResizer* left = runner)
    {
        // The member is cleared before the runner is stopped, so an OnJobStopped call made during
        // the stop returns at once and does not touch a dialog that is being destroyed.
        runner = nullptr;
        left->Cancel();
        left->StopAndDelete();
    }
}

uint64_t SaveDialog::GetJobCount() const
{
    // A single run counts one job even when no document can be found; StartNextJob then meets a
    // null job and records a failure.
    if (singleMode) return 1;
    return batch ? uint64_t(batch->GetJobCount()) : 0;
}

int64_t SaveDialog::GetTotalElapsedMs() const
{
    return int64_t(totalWatch.TimeInMicro().GetValue() / 1000);
}

FilterDoc* SaveDialog::GetSingleJobDocument()
{
    if (!batch) return nullptr;
    // Outside automation a lone selected document wins over the job list. Automation goes straight
    // to the first job of the list.
    if (!automation && batch->GetDocCount() == 1) return batch->GetSingleDoc();
    return batch->GetJobList().Count() > 0 ? batch->GetJobList().Get(0) : nullptr;
}

bool SaveDialog::RunModal()
{
    wxLog* ownLog = nullptr;
    wxLog* previousLog = nullptr;
    if (logBox)
    {
        ownLog = new wxLogTextCtrl(logBox);
        // SetActiveTarget hands back the old target without deleting it, so it can be put back
        // after the loop.
        previousLog = wxLog::SetActiveTarget(ownLog);
    }
    totalWatch.Start(0);
    totalPauses = 0;
    // The first job starts once the modal loop runs.
    auto* first = new wxCommandEvent(ovEVT_SAVE_JOB_DONE, 0);
    // wxQueueEvent takes ownership of the event, which is why it is made with new and not deleted
    // here.
    first->SetEventObject(this);
    wxQueueEvent(this, first);
    ShowModal();
    if (ownLog)
    {
        // What the jobs' threads logged last still belongs in the box.
        wxLog::FlushActive();
        // The old target goes back in before the box's log is deleted, or wxLog would be left
        // pointing at a deleted object.
        wxLog::SetActiveTarget(previousLog);
        delete ownLog;
    }
    // An empty batch starts no job; since lastJobSucceeded begins as true, such a run counts as a
    // success.
    return !aborted && lastJobSucceeded && !someJobFailed;
}

void SaveDialog::TakeResult(SaveDialogResizer* done)
{
    lastJobSucceeded = done->GetResult();
    if (lastJobSucceeded) return;
    // This is set before the outcome is looked at, so a skipped job also makes the whole run fail,
    // although it is logged as a plain message and not as an error.
    someJobFailed = true;
    FilterDoc* job = done->GetDocument();
    const JobOutcome outcome = done->GetOutcome();
    const wxString reason = done->GetOutcomeReason();
    // The runner keeps why a job did not write; the log says it for the user.
    if (outcome == JobOutcome::skipped)
    {
        if (!reason.empty()) wxLogMessage("%s", reason);
        return;
    }
    wxString name;
    // A job that does not write to a file is named by its document's file name instead of an
    // output path.
    if (job) name = IsOutputToFile(job) ? job->GetOutputFullPath() : job->GetFilename();
    wxString text = wxString::Format(Translate(L"Could not save '%s'."), name);
    if (!reason.empty()) text += wxS(" ") + reason;
    wxLogError("%s", text);
}

void SaveDialog::OnJobDone(wxCommandEvent&)
{
    // There is no runner for the event that opens the run, nor for a host-scaled layer, so those
    // go straight on to the next job.
    if (runner)
    {
        // The result, outcome and reason are read first because StopAndDelete ends the runner's
        // life.
        TakeResult(runner);
        // The runner reports its stop to this dialog while it is still the current one.
        runner->StopAndDelete();
        runner = nullptr;
    }
    // An event that a cancelled job had already queued can still arrive after an abort; this test
    // keeps it from starting another job.
    if (!aborted) StartNextJob();
}

void SaveDialog::StartNextJob()
{
    const uint64_t count = GetJobCount();
    // The jobs started so far have all ended at this point: with 2 of 4 started the bar goes to
    // 0.5. A count of zero gives a full bar and avoids the division.
    UpdateTotalProgress(count ? double(jobsStarted) / double(count) : 1.0);
    if (jobsStarted >= count)
    {
        EndRun();
        return;
    }
    // From here on jobsStarted is the current job's number counted from 1, as the group label
    // shows it, while the job list is indexed from 0.
    ++jobsStarted;
    HostLayerSize requested;
    FilterDoc* job = singleMode ? GetSingleJobDocument() : batch->GetJobList().Get(jobsStarted - 1);
    currentJob = job;
    if (!job)
    {
        // A missing job counts as failed but does not end the run; the call below moves on to the
        // next one.
        lastJobSucceeded = false;
        someJobFailed = true;
        StartNextJob();
        return;
    }
    if (automation && job->GetOutputFormat() == wxS("plugin"))
    {
        AutomationData* host = GetCurrentAutomationData();
        if (!hostCanvasPrepared)
        {
            // The host canvas is prepared once for the whole run, before the first job with this
            // output format.
            hostCanvasPrepared = true;
            if (host) host->PrepareHostCanvas();
        }
        auto* layerJob = dynamic_cast<tcPsFilterDoc*>(job);
        // A job with layer index -1 skips the layer handling and runs with its own size settings.
        if (layerJob && layerJob->GetLayerIndex() != -1)
        {
            if (layerJob->IsUsable())
            {
                // The size returned here is only kept for now; it is put into the job after
                // OnPreProcess.
                requested = HostCalls::PrepareHostLayerRegion(layerJob->GetLayerIndex(), 1);
                if (host)
                {
                    // Channel index -1 selects the colour channels together; any other value
                    // selects that one channel.
                    if (layerJob->GetChannelIndex() == -1)
                        host->SelectColourChannels();
                    else
                        host->SelectChannel(layerJob->GetChannelIndex());
                }
            }
            else
            {
                // A layer no job can resize: the host transforms it, and that is the job.
                HostCalls::PrepareHostLayerRegion(layerJob->GetLayerIndex(), 1);
                // A nonzero answer from the host marks this job as failed, and the run still
                // continues.
                if (host && host->ScaleHostLayer() != 0)
                {
                    lastJobSucceeded = false;
                    someJobFailed = true;
                }
                else
                    lastJobSucceeded = true;
                // No runner exists that could queue the event for this layer, so the handler is
                // called directly to move the run on.
                wxCommandEvent done(ovEVT_SAVE_JOB_DONE, 0);
                OnJobDone(done);
                return;
            }
        }
    }
    // This comes before the host's size replaces the job's own, so the title describes the
    // settings as the job holds them.
    OnPreProcess(job);
    if (requested.width != 0)
    {
        // A width of zero means that no host size was obtained, and the job keeps its settings.
        // Otherwise the old sizes are cleared first, so that only the two pixel values set here
        // apply.
        job->Clear();
        job->SetSizeMode(0);
        job->SetValue(oxSizeSettings::kWidth, Units::kPixels, requested.width);
        job->SetValue(oxSizeSettings::kHeight, Units::kPixels, requested.height);
    }
    // The runner becomes the current one before it is started, so its first progress report
    // already finds it in UpdateJobProgress.
    runner = new SaveDialogResizer(this);
    runner->ResetProgress();
    runner->Start(job, nullptr);
}

void SaveDialog::EndRun()
{
    if (automation)
    {
        // The host document gets its final size after every run that reaches its end, also
        // when a job failed: the layers done are in place by then.
        if (AutomationData* host = GetCurrentAutomationData())
        {
            host->FinishHostDocumentSize();
            host->ScaleHostGuides();
        }
    }
    const bool success = !aborted && lastJobSucceeded && !someJobFailed;
    // The runner is gone by now, so closing does not bring up the abort question. The dialog
    // object belongs to the function that called RunModal, so its controls still exist for the
    // lines that follow.
    if (success && closeWhenDone && IsModal()) Close();
    Relabel(abortButton, success ? Translate(L"Done") : Translate(L"Close"));
    abortButton->SetDefault();
    abortButton->SetFocus();
    Layout();
    // Pausing has no meaning once the run is over; hiding the button also gives its place to the
    // browse button.
    pauseButton->Hide();
    // The last job's file is there to be shown even when an earlier one failed.
    if (!aborted && lastJobSucceeded)
    {
        browseButton->Show();
        Layout();
    }
}

void SaveDialog::OnPreProcess(FilterDoc* job)
{
    if (!singleMode)
    {
        totalGroup->SetLabel(wxString::Format(wxS("%s (%d/%d)"), Translate(L"Total Progress"), int(jobsStarted),
                                              int(GetJobCount())));
        // With a log box the job is described there and the title stays as it is; only automation
        // runs put the description in the title.
        if (logBox)
        {
            // A blank line between the jobs' reports, none before the first.
            wxLogMessage("%s%d/%d", jobsStarted > 1 ? wxS("\n") : wxS(""), int(jobsStarted), int(GetJobCount()));
            Describe(job, Units::kInch, Units::kPixelsPerInch, false);
            return;
        }
    }
    if (automation) SetTitle(job->DescribeResizing());
}

void SaveDialog::UpdateJobProgress(float fraction)
{
    if (!ZelThread::IsMainThread()) return;
    if (runner) SetLabelIfChanged(currentTime, FormatElapsedTime(runner->GetElapsedMs()));
    SetGaugeIfChanged(currentGauge, fraction);
    const uint64_t count = GetJobCount();
    if (count == 0) return;
    // Jobs before the current one count as whole. In job 3 of 4 at half progress the total is 2/4
    // + 0.5/4 = 0.625.
    const double done = jobsStarted > 0 ? double(jobsStarted - 1) : 0.0;
    UpdateTotalProgress(done / double(count) + double(fraction) / double(count));
}

void SaveDialog::UpdateTotalProgress(double fraction)
{
    if (singleMode) return;
    // The whole run's time is rounded to the nearest second.
    SetLabelIfChanged(totalTime, FormatElapsedTime(GetTotalElapsedMs() + 500));
    SetGaugeIfChanged(totalGauge, fraction);
}

void SaveDialog::OnJobStopped()
{
    if (!runner) return;
    // A job can end between two timer reports, so success fills the gauge here; after a failure it
    // stays where it stopped.
    if (runner->GetResult()) UpdateJobProgress(1.0f);
    if (singleMode)
    {
        currentGroup->Disable();
        currentGauge->Hide();
        // A save for print ends its dialog without waiting for the user, whatever the result. The
        // code 0 carries no meaning, since RunModal answers from the job flags.
        if (forPrint && IsModal()) EndModal(0);
    }
}

void SaveDialog::PauseRun()
{
    if (!runner || runner->IsPaused()) return;
    runner->Pause();
    // Only the first pause stops the total watch, and the matching last resume starts it again.
    // The count is kept apart from the runner because a runner can end while its pause is still
    // counted.
    if (totalPauses++ == 0) totalWatch.Pause();
}

void SaveDialog::ResumeRun()
{
    if (!runner || !runner->IsPaused()) return;
    if (totalPauses > 0 && --totalPauses == 0) totalWatch.Resume();
    runner->Resume();
}

void SaveDialog::Relabel(wxButton* button, const wxString& text)
{
    button->SetLabel(text);
    // The new label gets a free letter of its own again.
    AssignMnemonics(this, wxString());
}

bool SaveDialog::ConfirmAbort()
{
    // Only what the question itself paused is resumed after a No: a run the user paused
    // stays paused.
    const bool pausedHere = !runner->IsPaused();
    // For a run the user has already paused this does nothing, so the count is not raised a second
    // time.
    PauseRun();
    const bool yes = AskYesNo(Translate(L"Are you sure you want to abort?"), this, wxString());
    // The question ran a loop of its own, in which the job may have finished, its runner been
    // deleted and the next job started: act on whatever runner is current now.
    if (!yes)
    {
        if (pausedHere)
        {
            // If the runner that was paused has ended meanwhile, a new one is not paused, and only
            // the total watch's pause is left to undo.
            if (runner && runner->IsPaused())
                ResumeRun();
            else if (totalPauses > 0 && --totalPauses == 0)
                totalWatch.Resume();
        }
        return false;
    }
    wxBusyCursor busy;
    aborted = true;
    lastJobSucceeded = false;
    if (SaveDialogResizer* cancelled = runner)
    {
        // With the member cleared first, OnJobStopped ignores this stop and no later event passes
        // the runner to TakeResult, so an aborted job is not logged as one that could not be
        // saved.
        runner = nullptr;
        cancelled->Cancel();
        cancelled->StopAndDelete();
    }
    return true;
}

void SaveDialog::OnButton(wxCommandEvent& event)
{
    const wxObject* source = event.GetEventObject();
    if (source == pauseButton)
    {
        if (runner)
        {
            if (runner->IsPaused())
            {
                Relabel(pauseButton, pauseText);
                ResumeRun();
            }
            else
            {
                PauseRun();
                Relabel(pauseButton, continueText);
            }
            // The new label may need a different width, so the button row is laid out again.
            Layout();
        }
    }
    else if (event.GetId() == wxID_OK || event.GetId() == wxID_CANCEL)
    {
        // Escape and the close box come here as presses of this button.
        if (runner && !ConfirmAbort()) return;
    }
    else if (source == browseButton && currentJob)
    {
        // currentJob is the last job started. A single run reveals the file itself, while a batch
        // opens the folder of that last job.
        const wxFileName output = currentJob->GetOutputFileName();
        if (singleMode)
            RevealInFinder(output);
        else
            RevealInFinder(wxFileName::DirName(output.GetPath(wxPATH_GET_VOLUME)));
    }
    // Passing the event on lets wxDialog's own handling of the OK and Cancel ids close the dialog;
    // a No to the abort question returns earlier and keeps it open.
    event.Skip();
}

namespace SaveDialogs
{
bool RunSaveDialog(wxWindow* parent, BatchDoc* batch, bool forPrint)
{
    if (!batch || batch->GetDocCount() != 1) return true;
    SaveDialog dialog(parent, batch, true, forPrint);
    return dialog.RunModal();
}

bool RunBatchSaveDialog(wxWindow* parent, BatchDoc* batch)
{
    if (!batch) return false;
    // With one job, GetSingleJobDocument picks what is saved, which is the selected document if
    // exactly one is selected.
    SaveDialog dialog(parent, batch, batch->GetJobCount() == 1, false);
    return dialog.RunModal();
}
} // namespace SaveDialogs

void InstallSaveDialogs()
{
    UiServices services = GetUiServices();
    services.runSaveDialog = &SaveDialogs::RunSaveDialog;
    services.runBatchSaveDialog = &SaveDialogs::RunBatchSaveDialog;
    SetUiServices(&services);
}
