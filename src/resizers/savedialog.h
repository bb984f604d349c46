// The modal dialog every save runs under: one job from the main window, saving for print, a
// batch of jobs, and the automation run in which each host layer and alpha channel is a job.
// The jobs run one after the other, each on its own worker thread; the dialog shows the
// current job's progress and time, for several jobs also the whole run's, lets the user pause,
// continue and abort, and in a batch run outside automation it is the application's log.
#pragma once

#include <cstdint>

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/stopwatch.h>
#include <wx/string.h>

class BatchDoc;
class FilterDoc;
class SaveDialogResizer;
class wxButton;
class wxGauge;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

// Queued by a job's thread when the job has ended; handled on the GUI thread.
wxDECLARE_EVENT(ovEVT_SAVE_JOB_DONE, wxCommandEvent);

// Hours, minutes and seconds as "%H:%M:%S", two digits each, hours not wrapped at 24; the
// milliseconds are cut off.
wxString FormatElapsedTime(int64_t milliseconds);

class SaveDialog : public wxDialog
{
public:
    // A single run has exactly one job: the selected document, or the batch's first job.
    SaveDialog(wxWindow* parent, BatchDoc* batch, bool singleMode, bool forPrint);
    ~SaveDialog() override;
    SaveDialog(const SaveDialog&) = delete;
    SaveDialog& operator=(const SaveDialog&) = delete;

    // Runs every job under the modal loop; true when the run was not aborted and no job
    // failed.
    bool RunModal();
    FilterDoc* GetSingleJobDocument();

    // From the progress timer, on the GUI thread; calls from other threads are ignored.
    void UpdateJobProgress(float fraction);
    void UpdateTotalProgress(double fraction);
    // While the current runner is stopped and deleted.
    void OnJobStopped();
    void PauseRun();
    void ResumeRun();

    // What the run shows and where it stands.
    bool IsSingleMode() const { return singleMode; }
    uint64_t GetJobsStarted() const { return jobsStarted; }
    uint64_t GetJobCount() const;
    FilterDoc* GetCurrentJobDocument() const { return currentJob; }
    SaveDialogResizer* GetCurrentRunner() const { return runner; }
    bool IsAborted() const { return aborted; }
    int64_t GetTotalElapsedMs() const;
    wxTextCtrl* GetLogBox() const { return logBox; }
    wxStaticBox* GetCurrentGroup() const { return currentGroup; }
    wxStaticText* GetCurrentTimeLabel() const { return currentTime; }
    wxGauge* GetCurrentGauge() const { return currentGauge; }
    wxStaticBox* GetTotalGroup() const { return totalGroup; }
    wxStaticText* GetTotalTimeLabel() const { return totalTime; }
    wxGauge* GetTotalGauge() const { return totalGauge; }
    wxButton* GetPauseButton() const { return pauseButton; }
    wxButton* GetBrowseButton() const { return browseButton; }
    wxButton* GetAbortButton() const { return abortButton; }

private:
    void OnJobDone(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);
    void StartNextJob();
    void EndRun();
    void OnPreProcess(FilterDoc* job);
    // Takes the current runner's result; a failed job's reason goes to the log.
    void TakeResult(SaveDialogResizer* done);
    // The abort question; true when the run is to end.
    bool ConfirmAbort();
    void Relabel(wxButton* button, const wxString& text);
    void BuildLayout(wxWindow* parent);

    bool singleMode;
    // The whole run's time; it pauses with the run.
    wxStopWatch totalWatch;
    int32_t totalPauses = 0;
    FilterDoc* currentJob = nullptr;
    BatchDoc* batch;
    SaveDialogResizer* runner = nullptr;
    uint64_t jobsStarted = 0;
    wxTextCtrl* logBox = nullptr;
    wxStaticBox* currentGroup = nullptr;
    wxStaticText* currentCaption = nullptr;
    wxStaticText* currentTime = nullptr;
    wxGauge* currentGauge = nullptr;
    wxStaticBox* totalGroup = nullptr;
    wxStaticText* totalCaption = nullptr;
    wxStaticText* totalTime = nullptr;
    wxGauge* totalGauge = nullptr;
    wxButton* pauseButton = nullptr;
    wxButton* browseButton = nullptr;
    wxButton* abortButton = nullptr;
    bool aborted = false;
    bool lastJobSucceeded = true;
    bool forPrint;
    bool closeWhenDone;
    // The run fails when any of its jobs failed, not only the last: an earlier file not
    // written, or a host document left half resized, is no success.
    bool someJobFailed = false;
    bool automation;
    bool hostCanvasPrepared = false;
    wxString pauseText;
    wxString continueText;
    wxString abortText;

    wxDECLARE_EVENT_TABLE();
};

// The entries the shell calls through its hooks. They live in a namespace of their own: the
// shell's dispatching functions carry the same names.
namespace SaveDialogs
{
// The single save: with a selection of anything but one document it does nothing and
// answers true.
bool RunSaveDialog(wxWindow* parent, BatchDoc* batch, bool forPrint);
// Every job of the batch; a batch of one runs as a single save.
bool RunBatchSaveDialog(wxWindow* parent, BatchDoc* batch);
} // namespace SaveDialogs

// Puts the two entries into the shell's hooks; the other hooks stay as they are.
void InstallSaveDialogs();
