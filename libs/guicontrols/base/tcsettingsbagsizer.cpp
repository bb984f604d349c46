/*
 * Builds the shared settings grid row by row and places it so that hidden rows close up. The
 * constructor lays margin spacers in row 0; after that a label goes into currentRow and leaves it
 * open, and the control or sizer that follows goes into the same row and calls EndRow() unless
 * told not to. ShowRow() only changes which items are shown, and RepositionChildren() turns that
 * into positions at the next layout. CreateDialogButtons() does not use the grid and puts the OK
 * and Cancel row under a dialog's content.
 */
#include "libs/guicontrols/base/tcsettingsbagsizer.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "libs/i18n/translate.h"

namespace
{

// Pixels of left border for one indent step: indent 1 moves a control 24 pixels to the right,
// indent 2 moves it 48.
constexpr int kIndent = 24;

} // namespace

wxSize GetDialogSpacing()
{
    return wxSize(16, 16);
}

int GetDialogMargin()
{
    return 20;
}

wxSizer* CreateDialogButtons(wxDialog* dialog, wxSizer* content, bool extraBottomSpace)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddSpacer(14);
    // Proportion 1 gives the content the spare height, while the button row keeps its own.
    // GetDialogMargin() returns the same 20, but the number is written out here, so the two change
    // separately.
    sizer->Add(content, 1, wxEXPAND | wxLEFT | wxRIGHT, 20);
    sizer->AddSpacer(12);
    // This creates the buttons as children of the dialog, so the relabelling by id has to come
    // after it.
    wxSizer* buttons = dialog->CreateButtonSizer(wxOK | wxCANCEL);
    // The toolkit's stock labels follow its own catalogue; ours follow the program's language.
    if (wxWindow* ok = dialog->FindWindow(wxID_OK)) ok->SetLabel(Translate(L"OK"));
    if (wxWindow* cancel = dialog->FindWindow(wxID_CANCEL)) cancel->SetLabel(Translate(L"Cancel"));
    if (buttons) sizer->Add(buttons, 0, wxEXPAND | wxRIGHT, 8);
    if (extraBottomSpace) sizer->AddSpacer(20);
    return sizer;
}

tcSettingsBagSizer::tcSettingsBagSizer(wxWindow* w, int extra) : wxGridBagSizer(8, 0), window(w)
{
    // The spacers fix the widths of the margins and of the gap between labels and controls. With
    // extra 0 the right margin is column 4; with extra 2 it is column 6, which leaves columns 4
    // and 5 to the page.
    Add(16, 12, wxGBPosition(0, 0));
    Add(10, 0, wxGBPosition(0, labelColumn + 1));
    Add(16, 0, wxGBPosition(0, extra + 4));
    // Labels and controls share spare width equally; the margins and the gap keep their widths.
    AddGrowableCol(labelColumn, 1);
    AddGrowableCol(controlColumn, 1);
    AddGrowableRow(0, 1);
    currentRow = 1;
}

void tcSettingsBagSizer::EndRow()
{
    // Marked before the increment, so a row is registered as growable once, when it is complete.
    // Finished rows have the same weight as row 0, so spare height is spread evenly over them.
    AddGrowableRow(currentRow, 1);
    ++currentRow;
}

// Counted from the items because a separator needs the number while the page is still being built,
// before a layout has set m_cols. GetEndPos() gives the last column an item covers, hence the + 1:
// a right margin in column 4 makes 5 columns. Hidden items count too.
int tcSettingsBagSizer::ColumnCount() const
{
    int columns = 1;
    for (wxSizerItem* item : m_children)
    {
        int row, col;
        static_cast<wxGBSizerItem*>(item)->GetEndPos(row, col);
        columns = std::max(columns, col + 1);
    }
    return columns;
}

wxStaticText* tcSettingsBagSizer::AddLabel(const wxString& text)
{
    auto* label =
        new wxStaticText(window, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, wxS("staticText"));
    Add(label, wxGBPosition(currentRow, labelColumn), wxDefaultSpan, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    return label;
}

wxStaticText* tcSettingsBagSizer::AddLabelTop(const wxString& text)
{
    auto* label =
        new wxStaticText(window, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, wxS("staticText"));
    Add(label, wxGBPosition(currentRow, labelColumn), wxDefaultSpan, wxALIGN_RIGHT | wxALIGN_TOP);
    return label;
}

void tcSettingsBagSizer::AddLabelWindow(wxWindow* label, const wxSizerFlags& flags)
{
    Add(label, wxGBPosition(currentRow, labelColumn), wxDefaultSpan, flags.GetFlags(),
        flags.GetBorderInPixels());
}

void tcSettingsBagSizer::AddControl(wxWindow* control, const wxGBSpan& span, int indent)
{
    Add(control, wxGBPosition(currentRow, controlColumn), span, wxALIGN_CENTER_VERTICAL | wxLEFT,
        indent * kIndent);
    EndRow();
}

void tcSettingsBagSizer::AddControlTop(wxWindow* control, const wxGBSpan& span, int indent)
{
    Add(control, wxGBPosition(currentRow, controlColumn), span, wxALIGN_TOP | wxLEFT, indent * kIndent);
    EndRow();
}

void tcSettingsBagSizer::AddControlFlags(wxWindow* control, const wxSizerFlags& flags, const wxGBSpan& span)
{
    Add(control, wxGBPosition(currentRow, controlColumn), span, flags.GetFlags(), flags.GetBorderInPixels());
    EndRow();
}

void tcSettingsBagSizer::AddSizer(wxSizer* sizer, const wxGBSpan& span, int indent)
{
    Add(sizer, wxGBPosition(currentRow, controlColumn), span, wxALIGN_CENTER_VERTICAL | wxLEFT,
        indent * kIndent);
    EndRow();
}

void tcSettingsBagSizer::AddSizerTop(wxSizer* sizer, int indent)
{
    Add(sizer, wxGBPosition(currentRow, controlColumn), wxDefaultSpan, wxALIGN_TOP | wxLEFT,
        indent * kIndent);
    EndRow();
}

void tcSettingsBagSizer::AddSizerFlags(wxSizer* sizer, const wxSizerFlags& flags, const wxGBSpan& span,
                                       bool endRow)
{
    Add(sizer, wxGBPosition(currentRow, controlColumn), span, flags.GetFlags(), flags.GetBorderInPixels());
    // With endRow false the row stays open for items in other columns, added through the base
    // class at GetCurrentRow(). The control cell itself is taken by then.
    if (endRow) EndRow();
}

void tcSettingsBagSizer::AddSeparator()
{
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->AddSpacer(10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* line = new wxStaticLine(window, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                                  wxS("staticLine"));
    row->Add(line, 1, wxALIGN_CENTER_VERTICAL, 0);
    box->Add(row, 0, wxEXPAND);
    box->AddSpacer(10);
    // The span is fixed now: the right margin spacer makes it reach the edge of the grid, but an
    // item added later beyond that edge does not widen it.
    Add(box, wxGBPosition(currentRow, 0), wxGBSpan(1, ColumnCount()), wxEXPAND);
    EndRow();
}

// Goes through the cells, so an item spanning several columns is found more than once, which does
// no harm. An item that spans several rows is hidden or shown as a whole.
void tcSettingsBagSizer::ShowRow(int row, bool show)
{
    const int columns = ColumnCount();
    for (int col = 0; col < columns; ++col)
        if (wxGBSizerItem* item = FindItemAtPosition(wxGBPosition(row, col))) item->Show(show);
}

void tcSettingsBagSizer::RepositionChildren(const wxSize& minSize)
{
    // Nothing can be placed until the minimum size calculation has filled the row heights and
    // column widths.
    if (m_rowHeights.empty() || m_colWidths.empty()) return;
    const wxPoint pt = GetPosition();
    const wxSize sz = GetSize();
    m_rows = int(m_rowHeights.GetCount());
    m_cols = int(m_colWidths.GetCount());
    AdjustForGrowables(sz, minSize);

    // Which rows hold something shown; the others, and the gap after them, take no room.
    std::vector<bool> occupied(size_t(m_rows), false);
    for (wxSizerItem* child : m_children)
    {
        if (!child->IsShown()) continue;
        int row, col, endRow, endCol;
        auto* item = static_cast<wxGBSizerItem*>(child);
        item->GetPos(row, col);
        item->GetEndPos(endRow, endCol);
        for (int r = std::max(0, row); r <= endRow && r < m_rows; ++r)
            occupied[size_t(r)] = true;
    }
    std::vector<int> rowPos(static_cast<size_t>(m_rows)), colPos(static_cast<size_t>(m_cols));
    int y = pt.y;
    for (int r = 0; r < m_rows; ++r)
    {
        rowPos[size_t(r)] = y;
        // A row without shown items gets the same position as the next one. With heights 12, 20,
        // 20, 20, a gap of 8 and row 2 hidden, the rows start at 0, 20, 48 and 48.
        if (occupied[size_t(r)]) y += m_rowHeights[r] + m_vgap;
    }
    int x = pt.x;
    for (int c = 0; c < m_cols; ++c)
    {
        colPos[size_t(c)] = x;
        x += m_colWidths[c] + m_hgap;
    }
    for (wxSizerItem* child : m_children)
    {
        if (!child->IsShown()) continue;
        auto* item = static_cast<wxGBSizerItem*>(child);
        int row, col, endRow, endCol;
        item->GetPos(row, col);
        item->GetEndPos(endRow, endCol);
        // Full heights and gaps can be added up here because the item itself marked its rows as
        // occupied above, so none of them was collapsed.
        int height = 0;
        for (int r = row; r <= endRow; ++r)
            height += m_rowHeights[r];
        height += (endRow - row) * m_vgap;
        int width = 0;
        for (int c = col; c <= endCol; ++c)
            width += m_colWidths[c];
        width += (endCol - col) * m_hgap;
        SetItemBounds(item, colPos[size_t(col)], rowPos[size_t(row)], width, height);
    }
}
