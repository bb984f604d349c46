#include "libs/gpucheck/benchmarkdialog.h"

#include <wx/sizer.h>
#include <wx/simplebook.h>

#include "libs/gpucheck/benchmarkpanel.h"
#include "libs/gpucheck/benchmarkpanels.h"
#include "libs/misc/oclnetworkpool.h"

BenchmarkDialog::BenchmarkDialog(wxWindow* parent, OCLBenchmarkTask* t, bool verbose, const wxString& title,
                                 const wxString& questionText, const wxString& closeOthersText,
                                 const wxString& progressText, const wxString& unsupportedText)
    : wxDialog(parent, wxID_ANY, title), task(t), hasUnsupportedPage(!unsupportedText.empty())
{
    book = new wxSimplebook(this);
    questionPage = new QuestionPanel(book, this, questionText);
    noOtherAppsPage = new NoOtherAppsPanel(book, this, closeOthersText);
    benchmarkPage = new BenchmarkPanel(book, this, progressText, verbose);
    unsupportedPage = new UnSupportedPanel(book, this, unsupportedText);
    book->AddPage(questionPage, wxString(), true);
    book->AddPage(noOtherAppsPage, wxString());
    book->AddPage(benchmarkPage, wxString());
    book->AddPage(unsupportedPage, wxString());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(book, 1, wxEXPAND);
    SetSizerAndFit(sizer);
    // The book sizes only the page it shows; the others are laid out now as well, so that a
    // page shows whole the moment it is turned to.
    for (size_t i = 0; i < book->GetPageCount(); i++)
    {
        book->GetPage(i)->SetSize(book->GetClientSize());
        book->GetPage(i)->Layout();
    }
    Bind(wxEVT_CLOSE_WINDOW, &BenchmarkDialog::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &BenchmarkDialog::OnCharHook, this);
}

void BenchmarkDialog::ShowPage(int page)
{
    book->ChangeSelection(page);
    if (wxWindow* current = book->GetCurrentPage()) current->SetFocus();
}

void BenchmarkDialog::EndWith(int code)
{
    if (IsModal())
        EndModal(code);
    else
        Hide();
}

void BenchmarkDialog::StartBenchmark()
{
    // A second Start while one runs (a click queued behind the first) changes nothing.
    if (measuring || benchmarkPage->finished) return;
    measuring = true;
    ShowPage(2);
    benchmarkPage->Pump();
    const bool ran = task->Run(benchmarkPage);
    measuring = false;
    if (!ran)
        EndWith(0);
    else if (hasUnsupportedPage && !task->anySupported)
        ShowPage(3);
    else
        EndWith(1);
}

void BenchmarkDialog::OnClose(wxCloseEvent& event)
{
    if (measuring)
    {
        // The measuring thread is still using the page: it winds down first, and StartBenchmark
        // ends the dialog once it has.
        benchmarkPage->cancelled = true;
        if (event.CanVeto()) event.Veto();
        return;
    }
    if (benchmarkPage->finished)
        EndWith(benchmarkPage->cancelled ? 0 : 1);
    else
        // Closed before the measurement: nothing measured, nothing refused.
        EndWith(0);
}

void BenchmarkDialog::OnCharHook(wxKeyEvent& event)
{
    // Escape is the close request; left to the toolkit it would press a Cancel or OK button of
    // a page that is not shown.
    if (event.GetKeyCode() == WXK_ESCAPE)
        Close();
    else
        event.Skip();
}

bool RunBenchmarkDialog(wxWindow* parent, OCLBenchmarkTask* task, bool verbose, const wxString& title,
                        const wxString& questionText, const wxString& closeOthersText,
                        const wxString& progressText, const wxString& unsupportedText)
{
    BenchmarkDialog dialog(parent, task, verbose, title, questionText, closeOthersText, progressText,
                           unsupportedText);
    dialog.Fit();
    dialog.Centre();
    return dialog.ShowModal() != 0;
}
