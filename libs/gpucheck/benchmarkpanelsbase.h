// The four pages of the GPU speed check as laid out by the dialog designer: each an untitled
// box with its text and a standard button row. The texts are placeholders that the pages of
// benchmarkpanels.h and benchmarkpanel.h replace; the button handlers pass the event on until a
// page overrides them.
#pragma once

#include <wx/panel.h>

class wxButton;
class wxGauge;
class wxHtmlWindow;
class wxStaticBoxSizer;
class wxStaticText;
class wxStdDialogButtonSizer;

class QuestionPanelBase : public wxPanel
{
public:
    explicit QuestionPanelBase(wxWindow* parent, wxWindowID id = wxID_ANY);

    wxStaticText* m_text = nullptr;
    wxButton* m_yes = nullptr;
    wxButton* m_no = nullptr;

protected:
    virtual void OnYes(wxCommandEvent& event) { event.Skip(); }
    virtual void OnNo(wxCommandEvent& event) { event.Skip(); }
};

class NoOtherAppsPanelBase : public wxPanel
{
public:
    explicit NoOtherAppsPanelBase(wxWindow* parent, wxWindowID id = wxID_ANY);

    wxStaticText* m_text = nullptr;
    wxButton* m_start = nullptr;
    wxButton* m_back = nullptr;

protected:
    virtual void OnStart(wxCommandEvent& event) { event.Skip(); }
    virtual void OnBack(wxCommandEvent& event) { event.Skip(); }
};

class BenchmarkPanelBase : public wxPanel
{
public:
    explicit BenchmarkPanelBase(wxWindow* parent, wxWindowID id = wxID_ANY);

    wxStaticBoxSizer* m_box = nullptr;
    wxStaticText* m_progressText = nullptr;
    wxGauge* m_gauge = nullptr;
    wxHtmlWindow* m_log = nullptr;
    wxButton* m_cancel = nullptr;

protected:
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }
};

class UnSupportedPanelBase : public wxPanel
{
public:
    explicit UnSupportedPanelBase(wxWindow* parent, wxWindowID id = wxID_ANY);

    wxStaticText* m_text = nullptr;
    wxButton* m_ok = nullptr;

protected:
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
};
