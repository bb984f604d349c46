#include "vell/standins/savedialogstandins.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include <wx/log.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include "common/jobs/resizesavebase.h"
#include "libs/i18n/translate.h"
#include "vell/batchdoc.h"
#include "vell/hostlayerjobs.h"

namespace
{
class StandInSaveJob : public ResizeSaveBase
{
public:
    StandInSaveJob() : ResizeSaveBase(true) {}

    bool IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&) override { return false; }
    void OnReset() override {}
    bool OnProgress(float value, float) override
    {
        progress = value;
        return false;
    }
    void OnStopped() override {}
    void OnFinished() override { finished = true; }
    // Cancel does not wait for a job that had stopped on its own before: the outcome is read
    // once the worker has ended either way.
    void WaitForEnd() { worker.reset(); }

    std::atomic<bool> finished{false};
    std::atomic<float> progress{0};
};

// A placeholder of a host layer that cannot be processed has no source: nothing to write.
bool IsPlaceholder(FilterDoc* doc)
{
    auto* layerJob = dynamic_cast<tcPsFilterDoc*>(doc);
    return layerJob && !layerJob->IsUsable();
}

int ProgressValue(size_t index, size_t count, float progress)
{
    const double share = (double(index) + std::clamp(double(progress), 0.0, 1.0)) / double(count);
    return std::min(999, int(share * 1000.0));
}

bool RunJobs(wxWindow* parent, const std::vector<FilterDoc*>& docs)
{
    if (docs.empty()) return true;
    wxProgressDialog dialog(wxString(Translate(L"Saving")), wxString(), 1000, parent,
                            wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME);
    // The button ends the whole run, not only the job that is running.
    if (wxWindow* button = dialog.FindWindow(wxID_CANCEL)) button->SetLabel(wxString(Translate(L"Abort")));
    // The dialog reports a press only when Update returns, after everything else the same
    // pass of events does; a job that ends meanwhile would be kept. So the press itself
    // cancels the running job (the dialog still goes on to notice it).
    StandInSaveJob* running = nullptr;
    auto cancelRunning = [&running](wxEvent& event)
    {
        if (running) running->Cancel();
        event.Skip();
    };
    dialog.Bind(wxEVT_BUTTON, cancelRunning, wxID_CANCEL);
    dialog.Bind(wxEVT_CLOSE_WINDOW, cancelRunning);
    bool allSucceeded = true;
    bool aborted = false;
    for (size_t i = 0; i < docs.size() && !aborted; ++i)
    {
        FilterDoc* doc = docs[i];
        if (IsPlaceholder(doc)) continue;
        const wxString message =
            wxString::Format(wxString(Translate(L"Saving %u of %u: %s")), unsigned(i + 1), unsigned(docs.size()),
                             doc->GetOutputFileName().GetFullName());
        if (!dialog.Update(ProgressValue(i, docs.size(), 0), message))
        {
            aborted = true;
            break;
        }
        StandInSaveJob job;
        job.Start(doc, nullptr);
        running = &job;
        while (!job.finished)
        {
            wxMilliSleep(20);
            job.PollProgress();
            if (!dialog.Update(ProgressValue(i, docs.size(), job.progress), message))
            {
                // Waits for the worker, which removes the unfinished file on its way out.
                job.Cancel();
                aborted = true;
                break;
            }
        }
        running = nullptr;
        job.WaitForEnd();
        // What the worker logged waits for this thread to pass it on.
        wxLog::FlushActive();
        const JobOutcome outcome = job.GetOutcome();
        if (outcome == JobOutcome::failed)
        {
            allSucceeded = false;
            const wxString reason = job.GetOutcomeReason();
            wxLogError("%s", wxString::Format(wxString(Translate(L"Could not save '%s'.")), doc->GetOutputFullPath()) +
                                 (reason.empty() ? wxString() : wxS(" ") + reason));
        }
        else if (outcome == JobOutcome::cancelled)
        {
            aborted = true;
        }
    }
    return allSucceeded && !aborted;
}
} // namespace

bool StandInShowSaveOptionsDialog(wxWindow*, const wxString&, bool, const tc::BasicImageInfo&)
{
    return true;
}

bool StandInRunSaveDialog(wxWindow* parent, BatchDoc* batch, bool)
{
    if (!batch) return false;
    FilterDoc* single = batch->GetSingleDoc();
    if (!single) return false;
    return RunJobs(parent, {single});
}

bool StandInRunBatchSaveDialog(wxWindow* parent, BatchDoc* batch)
{
    if (!batch) return false;
    // A copy of the list: the run never changes the batch's own.
    std::vector<FilterDoc*> docs;
    DynList<FilterDoc>& jobs = batch->GetJobList();
    for (uint64_t i = 0; i < jobs.Count(); ++i) docs.push_back(jobs.Get(i));
    return RunJobs(parent, docs);
}
