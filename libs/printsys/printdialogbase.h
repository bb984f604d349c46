// The print dialog's controls and their layout, kept apart from its logic (tcPrintDialog).
// The texts here are the layout's placeholders: the dialog puts the translated ones in.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

class PageViewCanvas;
class tcEditRangePD;
class tcUnitCtrl;

class PrintDialogBase : public wxDialog
{
public:
    PrintDialogBase(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxS("Print"),
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    ~PrintDialogBase() override;

    // Main column: 0 the setup row, 1 the warning row, 2 the summary, 3 options and preview,
    // 4 OK and Cancel.
    wxBoxSizer* m_mainSizer;
    wxButton* m_printerSetup;
    wxButton* m_pageSetup;
    wxStaticText* m_unitsLabel;
    tcUnitCtrl* m_unitCtrl;
    wxBoxSizer* m_warningSizer;
    wxStaticBitmap* m_warningBitmap;
    wxStaticText* m_warningText;
    wxButton* m_adjustResolution;
    wxStaticText* m_summary;
    // Options column: 0 ignore margins, 1 overlap, 2 the offset section.
    wxBoxSizer* m_optionsSizer;
    wxCheckBox* m_ignoreMargins;
    wxCheckBox* m_overlapPages;
    // Offset section: 0 the choice row, 1 the grid of the two offsets.
    wxBoxSizer* m_offsetSizer;
    wxStaticText* m_offsetLabel;
    wxChoice* m_offsetChoice;
    wxFlexGridSizer* m_offsetGrid;
    wxStaticText* m_horizontalLabel;
    tcEditRangePD* m_horizontalOffset;
    wxButton* m_centerHorizontal;
    wxStaticText* m_verticalLabel;
    tcEditRangePD* m_verticalOffset;
    wxButton* m_centerVertical;
    PageViewCanvas* m_canvas;
    wxStdDialogButtonSizer* m_buttons;

protected:
    // Handler slots; here each lets the event go on.
    virtual void OnPrinterSetup(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPageSetup(wxCommandEvent& event) { event.Skip(); }
    virtual void OnAdjustResolution(wxCommandEvent& event) { event.Skip(); }
    virtual void OnIgnoreMargins(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOverlapPages(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOffsetChoice(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCenterHorizontal(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCenterVertical(wxCommandEvent& event) { event.Skip(); }
};
