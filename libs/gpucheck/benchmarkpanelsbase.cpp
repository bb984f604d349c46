/*
 * Builds the controls of the four pages, each in the same order: the frame, the contents, then the
 * buttons, whose helper also installs the sizer and fits the page. Control pointers are kept in
 * members so that derived pages can change labels later. Clicks go through virtual handlers, which
 * lets those pages supply the behaviour.
 */
#include "libs/gpucheck/benchmarkpanelsbase.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace
{
// The page's frame: an untitled box holding the page's controls, the button row under it.
wxStaticBoxSizer* AddBox(wxPanel* page, wxBoxSizer* outer, const wxString& label = wxString())
{
    auto* box = new wxStaticBoxSizer(wxVERTICAL, page, label);
    outer->Add(box, 1, wxEXPAND | wxALL, 10);
    return box;
}

wxStaticText* AddText(wxStaticBoxSizer* box, const wxString& text)
{
    // The label is a child of the static box, not of the page, as wxWidgets advises for controls
    // inside a wxStaticBoxSizer.
    auto* label = new wxStaticText(box->GetStaticBox(), wxID_ANY, text);
    label->Wrap(400);
    box->Add(label, 0, wxALL | wxEXPAND, 5);
    return label;
}

// Call this last: the final Fit measures only what the sizer holds by then. The page owns the
// sizer from SetSizer on.
void AddButtons(wxPanel* page, wxBoxSizer* outer, std::initializer_list<wxButton*> buttons)
{
    auto* row = new wxStdDialogButtonSizer;
    for (wxButton* b : buttons)
        row->AddButton(b);
    // Realize puts the buttons into the platform's usual order, and needs all of them added
    // before.
    row->Realize();
    outer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    page->SetSizer(outer);
    outer->Fit(page);
}
} // namespace

QuestionPanelBase::QuestionPanelBase(wxWindow* parent, wxWindowID id) : wxPanel(parent, id)
{
    auto* outer = new wxBoxSizer(wxVERTICAL);
    m_text = AddText(AddBox(this, outer), wxS("Question"));
    m_yes = new wxButton(this, wxID_YES);
    m_no = new wxButton(this, wxID_NO);
    m_yes->SetDefault();
    AddButtons(this, outer, {m_yes, m_no});
    // The lambda runs long after construction, so the virtual call reaches the derived page's
    // override.
    m_yes->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnYes(e); });
    m_no->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnNo(e); });
}

NoOtherAppsPanelBase::NoOtherAppsPanelBase(wxWindow* parent, wxWindowID id) : wxPanel(parent, id)
{
    auto* outer = new wxBoxSizer(wxVERTICAL);
    m_text = AddText(AddBox(this, outer), wxS("Dont run other apps please."));
    // The button sizer places buttons by their standard ids, so Start and Back borrow those of Yes
    // and No while showing labels of their own.
    m_start = new wxButton(this, wxID_YES, wxS("Start"));
    m_back = new wxButton(this, wxID_NO, wxS("Back"));
    m_start->SetDefault();
    AddButtons(this, outer, {m_start, m_back});
    m_start->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnStart(e); });
    m_back->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnBack(e); });
}

BenchmarkPanelBase::BenchmarkPanelBase(wxWindow* parent, wxWindowID id) : wxPanel(parent, id)
{
    auto* outer = new wxBoxSizer(wxVERTICAL);
    m_box = AddBox(this, outer, wxS("Running GPU Benchmark"));
    m_progressText = AddText(m_box, wxS("Running a benchmark"));
    // The range of 100 matches BenchmarkPanel::Pump, which turns a fraction such as 0.42 into 42.
    m_gauge = new wxGauge(m_box->GetStaticBox(), wxID_ANY, 100, wxDefaultPosition, wxSize(400, -1));
    m_box->Add(m_gauge, 0, wxALL | wxEXPAND, 5);
    m_log = new wxHtmlWindow(m_box->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxSize(400, 200));
    m_log->SetPage(wxS("<h>Checking the GPU Speed</h>"));
    m_box->Add(m_log, 1, wxALL | wxEXPAND, 5);
    m_cancel = new wxButton(this, wxID_CANCEL);
    AddButtons(this, outer, {m_cancel});
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnCancel(e); });
}

UnSupportedPanelBase::UnSupportedPanelBase(wxWindow* parent, wxWindowID id) : wxPanel(parent, id)
{
    auto* outer = new wxBoxSizer(wxVERTICAL);
    m_text = AddText(AddBox(this, outer), wxS("Not Supported"));
    m_ok = new wxButton(this, wxID_OK);
    m_ok->SetDefault();
    AddButtons(this, outer, {m_ok});
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnOK(e); });
}
