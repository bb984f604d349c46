// The GPU speed check's window: a book of four pages (the question, the close-other-programs
// page, the measurement, and the page telling that no GPU can be used), and the call that
// shows it modally.
#pragma once

#include <wx/dialog.h>

class BenchmarkPanel;
class OCLBenchmarkTask;
class QuestionPanel;
class NoOtherAppsPanel;
class UnSupportedPanel;
class wxSimplebook;

class BenchmarkDialog : public wxDialog
{
public:
    // An empty unsupportedText leaves the last page out of the flow.
    BenchmarkDialog(wxWindow* parent, OCLBenchmarkTask* task, bool verbose, const wxString& title,
                    const wxString& questionText, const wxString& closeOthersText,
                    const wxString& progressText, const wxString& unsupportedText);

    // The "Start" action: the measurement on the measuring page, then the end or the last page.
    void StartBenchmark();
    void ShowPage(int page);
    // Ends a modal run with the code; a window shown without a modal loop is hidden.
    void EndWith(int code);
    bool IsMeasuring() const { return measuring; }

    OCLBenchmarkTask* task;
    wxSimplebook* book = nullptr;
    QuestionPanel* questionPage = nullptr;
    NoOtherAppsPanel* noOtherAppsPage = nullptr;
    BenchmarkPanel* benchmarkPage = nullptr;
    UnSupportedPanel* unsupportedPage = nullptr;
    bool hasUnsupportedPage;

private:
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);

    bool measuring = false;
};

// Shows the dialog fitted and centred and waits for its end; true when it ended with a
// non-zero code (the measurement ran to its end, or the no-GPU page was confirmed).
bool RunBenchmarkDialog(wxWindow* parent, OCLBenchmarkTask* task, bool verbose, const wxString& title,
                        const wxString& questionText, const wxString& closeOthersText,
                        const wxString& progressText, const wxString& unsupportedText);
