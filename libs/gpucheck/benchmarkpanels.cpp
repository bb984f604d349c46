/*
 * Fills the designed pages with their real texts and turns button clicks into calls on the dialog,
 * which does the page changes and ends the run. The page numbers used here must match the order in
 * which BenchmarkDialog adds its pages.
 */
#include "libs/gpucheck/benchmarkpanels.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "libs/gpucheck/benchmarkdialog.h"
#include "libs/i18n/translate.h"
#include "libs/misc/oclnetworkpool.h"

namespace
{
void SetWrapped(wxStaticText* label, const wxString& text)
{
    // The new label replaces the wrapped placeholder, so the wrapping has to be done again.
    label->SetLabel(text);
    label->Wrap(400);
}
} // namespace

QuestionPanel::QuestionPanel(wxWindow* parent, BenchmarkDialog* d, const wxString& question)
    : QuestionPanelBase(parent), dialog(d)
{
    SetWrapped(m_text, question);
    GetSizer()->Fit(this);
}

void QuestionPanel::OnYes(wxCommandEvent&)
{
    dialog->ShowPage(1);
}

void QuestionPanel::OnNo(wxCommandEvent&)
{
    // The refusal goes to the task first; code 0 then makes RunBenchmarkDialog return false.
    dialog->task->Refuse();
    dialog->EndWith(0);
}

NoOtherAppsPanel::NoOtherAppsPanel(wxWindow* parent, BenchmarkDialog* d, const wxString& text)
    : NoOtherAppsPanelBase(parent), dialog(d)
{
    SetWrapped(m_text, text);
    m_start->SetLabel(Translate(L"Start"));
    m_back->SetLabel(Translate(L"Back"));
    GetSizer()->Fit(this);
}

void NoOtherAppsPanel::OnStart(wxCommandEvent&)
{
    dialog->StartBenchmark();
}

void NoOtherAppsPanel::OnBack(wxCommandEvent&)
{
    dialog->ShowPage(0);
}

UnSupportedPanel::UnSupportedPanel(wxWindow* parent, BenchmarkDialog* d, const wxString& text)
    : UnSupportedPanelBase(parent), dialog(d)
{
    SetWrapped(m_text, text);
    GetSizer()->Fit(this);
}

void UnSupportedPanel::OnOK(wxCommandEvent&)
{
    dialog->EndWith(1);
}
