#include "libs/gpucheck/benchmarkpanel.h"

#include <algorithm>
#include <cmath>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "libs/gpucheck/benchmarkdialog.h"
#include "libs/i18n/translate.h"

BenchmarkPanel::BenchmarkPanel(wxWindow* parent, BenchmarkDialog* d, const wxString& progressText, bool v)
    : BenchmarkPanelBase(parent), verbose(v), dialog(d)
{
    m_box->GetStaticBox()->SetLabel(wxString());
    m_progressText->SetLabel(progressText);
    m_progressText->Wrap(400);
    m_progressText->Show(!progressText.empty());
    m_log->Show(verbose);
    GetSizer()->Fit(this);
}

bool BenchmarkPanel::IsCancelled()
{
    return cancelled.load();
}

void BenchmarkPanel::SetProgress(double fraction)
{
    progress.store(fraction);
}

void BenchmarkPanel::Queue(const wxString& html)
{
    {
        ZEL_LOCK_SCOPE(logLock);
        pendingLog += html;
    }
    // On the GUI thread the line may go on the screen at once.
    if (ZelThread::IsMainThread()) Pump();
}

void BenchmarkPanel::AddHeading(const wxString& text)
{
    if (verbose) Queue("<h>" + text + "</h>");
}

void BenchmarkPanel::AddText(const wxString& text)
{
    if (verbose) Queue("<p>" + text + "</p>");
}

void BenchmarkPanel::Pump()
{
    wxString lines;
    {
        ZEL_LOCK_SCOPE(logLock);
        lines.swap(pendingLog);
    }
    const double p = progress.load();
    if (p < 0)
        m_gauge->Pulse();
    else
        m_gauge->SetValue(std::clamp(static_cast<int>(std::floor(p * 100)), 0, 100));
    if (!lines.empty()) m_log->AppendToPage(lines);
    if (m_log->IsShown())
    {
        // Scrolling counts in the window's scroll units, not pixels.
        int x = 0, y = 0, unitX = 0, unitY = 0;
        m_log->GetVirtualSize(&x, &y);
        m_log->GetScrollPixelsPerUnit(&unitX, &unitY);
        if (unitY > 0) m_log->Scroll(-1, y / unitY);
    }
    Refresh();
    Update();
}

void BenchmarkPanel::Finish()
{
    m_cancel->SetLabel(Translate(L"Close"));
    SetProgress(1);
    Pump();
    finished = true;
}

void BenchmarkPanel::OnCancel(wxCommandEvent&)
{
    // Before the end the measurement only learns of it and winds down; after it, "Close"
    // ends the dialog as the window's close does.
    if (finished)
        dialog->EndWith(cancelled ? 0 : 1);
    else
        cancelled = true;
}
