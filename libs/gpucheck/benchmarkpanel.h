// The measuring page of the GPU speed check, and the log the measurement reports to.
// The measurement runs on its own thread, but GTK may be touched from the GUI thread only
// (the toolkit's GUI lock does not make that safe): lines from the measuring thread wait in a
// queue under a lock of their own, the progress is an atomic, and Pump, which the waiting GUI
// thread calls, puts both on the screen.
#pragma once

#include <atomic>
#include <wx/string.h>

#include "libs/gpucheck/benchmarkpanelsbase.h"
#include "libs/misc/oclnetworkpool.h"
#include "zel/zelthread.h"

class BenchmarkDialog;

class BenchmarkPanel : public BenchmarkPanelBase, public BenchmarkLog
{
public:
    // An empty progress text is not shown; the log lines are shown only when verbose.
    BenchmarkPanel(wxWindow* parent, BenchmarkDialog* dialog, const wxString& progressText, bool verbose);

    bool IsCancelled() override;
    void SetProgress(double fraction) override;
    void AddHeading(const wxString& text) override;
    void AddText(const wxString& text) override;
    // GUI thread: the button becomes "Close", the gauge full.
    void Finish() override;
    // GUI thread: the queued lines into the log, the gauge to the progress.
    void Pump() override;

    // Set by the GUI thread, read by the measuring thread between batch sizes.
    std::atomic<bool> cancelled{false};
    bool finished = false;
    // -1: not known yet (the gauge pulses).
    std::atomic<double> progress{-1};
    bool verbose;
    BenchmarkDialog* dialog;

protected:
    void OnCancel(wxCommandEvent& event) override;

private:
    void Queue(const wxString& html);

    ZelThreadLock logLock{"BenchmarkPanel::logLock"};
    wxString pendingLog;
};
