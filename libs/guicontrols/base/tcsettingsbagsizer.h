// The look settings pages and small dialogs share: a two-column grid of right-aligned labels
// and controls with fixed margins, separator lines, rows that can be hidden without leaving a
// gap, and the OK/Cancel row under dialog content.
#pragma once

#include <wx/gbsizer.h>

class wxDialog;
class wxStaticText;

// The spacing between blocks of a settings page.
wxSize GetDialogSpacing();
// The outer margin of dialog content.
int GetDialogMargin();

// A new vertical sizer holding the content with its margins and the dialog's OK and Cancel
// buttons; the caller sets it on the dialog.
wxSizer* CreateDialogButtons(wxDialog* dialog, wxSizer* content, bool extraBottomSpace);

class tcSettingsBagSizer : public wxGridBagSizer
{
public:
    // Columns: 0 left margin, 1 labels, 2 gap, 3 controls, 4.. the extra columns, then the right
    // margin. Row 0 holds the top margin.
    tcSettingsBagSizer(wxWindow* window, int extraColumns = 0);

    wxWindow* GetWindow() const { return window; }
    // The row the next item goes to.
    int GetCurrentRow() const { return currentRow; }

    // Labels stay in the current row; the control that follows completes it.
    wxStaticText* AddLabel(const wxString& text);
    wxStaticText* AddLabelTop(const wxString& text);
    void AddLabelWindow(wxWindow* label, const wxSizerFlags& flags);

    void AddControl(wxWindow* control, const wxGBSpan& span = wxDefaultSpan, int indent = 0);
    void AddControlTop(wxWindow* control, const wxGBSpan& span = wxDefaultSpan, int indent = 0);
    void AddControlFlags(wxWindow* control, const wxSizerFlags& flags, const wxGBSpan& span = wxDefaultSpan);
    void AddSizer(wxSizer* sizer, const wxGBSpan& span = wxDefaultSpan, int indent = 0);
    void AddSizerTop(wxSizer* sizer, int indent = 0);
    void AddSizerFlags(wxSizer* sizer, const wxSizerFlags& flags, const wxGBSpan& span, bool endRow);
    // A line across every column in a row of its own.
    void AddSeparator();

    // Shows or hides whatever covers a cell of the row; the caller lays the page out again.
    void ShowRow(int row, bool show);

    // The grid placement, but rows without a shown item take no room, nor does their gap.
    void RepositionChildren(const wxSize& minSize) override;

private:
    void EndRow();
    int ColumnCount() const;

    wxWindow* window;
    int labelColumn = 1;
    int controlColumn = 3;
    int currentRow = 0;
};
