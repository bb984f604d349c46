// The question, the close-other-programs page and the no-GPU page of the GPU speed check.
#pragma once

#include "libs/gpucheck/benchmarkpanelsbase.h"

class BenchmarkDialog;

class QuestionPanel : public QuestionPanelBase
{
public:
    QuestionPanel(wxWindow* parent, BenchmarkDialog* dialog, const wxString& question);

protected:
    // Yes: on to the close-other-programs page; No: every device refused for this run.
    void OnYes(wxCommandEvent& event) override;
    void OnNo(wxCommandEvent& event) override;

private:
    BenchmarkDialog* dialog;
};

class NoOtherAppsPanel : public NoOtherAppsPanelBase
{
public:
    NoOtherAppsPanel(wxWindow* parent, BenchmarkDialog* dialog, const wxString& text);

protected:
    void OnStart(wxCommandEvent& event) override;
    void OnBack(wxCommandEvent& event) override;

private:
    BenchmarkDialog* dialog;
};

class UnSupportedPanel : public UnSupportedPanelBase
{
public:
    UnSupportedPanel(wxWindow* parent, BenchmarkDialog* dialog, const wxString& text);

protected:
    void OnOK(wxCommandEvent& event) override;

private:
    BenchmarkDialog* dialog;
};
