/*
 * Runs a modal dialog over a list of named entries whose rows stand in the same order as the
 * subclass's stored entries. ShowModal refills the list through Fill, then the handlers change the
 * list and call the subclass hooks Rename, Delete and Move. Those hooks get no row number but read
 * the shared member `selected`, so it has to name the right row before a hook is called. SelectRow
 * and OnItemSelected keep it in step with the highlighted row, and UpdateButtons derives from it
 * which buttons may be pressed.
 */
#include "libs/guicontrols/oxmanagedialog.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "libs/i18n/translate.h"

wxBEGIN_EVENT_TABLE(oxListCtrlAutoSizeCol, wxListCtrl)
    EVT_SIZE(oxListCtrlAutoSizeCol::OnSize)
wxEND_EVENT_TABLE()

oxListCtrlAutoSizeCol::oxListCtrlAutoSizeCol(wxWindow* parent, long style)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator, wxS("listCtrl"))
{
    InsertColumn(0, wxS("item"), wxLIST_FORMAT_LEFT);
    // Needs column 0 to exist already, since it sets that column's width.
    AutoSizeColumn();
}

// Takes the width of the whole control and, when the rows do not fit on one page, leaves out two
// scroll bar widths: a control 200 wide with a 15 wide bar gets a column of 170.
void oxListCtrlAutoSizeCol::AutoSizeColumn()
{
    int w = GetSize().x;
    if (GetItemCount() > GetCountPerPage()) w -= 2 * wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    // A negative width would not be taken as a size: wxListCtrl reads -1 and -2 as requests to
    // size the column by its content or header.
    if (w < 0) w = 0;
    SetColumnWidth(0, w);
}

void oxListCtrlAutoSizeCol::OnSize(wxSizeEvent& event)
{
    AutoSizeColumn();
    // Passes the event on so that the list control's own size handling still runs.
    event.Skip();
}

oxManageDialog::oxManageDialog()
    : wxDialog(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, wxS("dialog"))
{
    // wxLC_EDIT_LABELS is what lets OnRename open the in-place editor. The user can also start an
    // edit in the list itself, so OnEndLabelEdit must not rely on OnRename having run.
    list = new oxListCtrlAutoSizeCol(this, wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxLC_EDIT_LABELS |
                                               wxBORDER_SUNKEN);
    auto makeButton = [this](const wchar_t* text, int id)
    {
        return new wxButton(this, id, TranslateLabel(text), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, wxS("button"));
    };
    renameButton = makeButton(L"Rename", wxID_ANY);
    deleteButton = makeButton(L"Delete...", wxID_ANY);
    moveUpButton = makeButton(L"Move Up", wxID_ANY);
    moveDownButton = makeButton(L"Move Down", wxID_ANY);
    // The OK id ends the modal loop by itself.
    closeButton = makeButton(L"Close", wxID_OK);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(renameButton, 0, wxEXPAND | wxBOTTOM, 5);
    buttons->Add(deleteButton, 0, wxEXPAND | wxBOTTOM, 5);
    buttons->AddSpacer(10);
    buttons->Add(moveUpButton, 0, wxEXPAND | wxBOTTOM, 5);
    buttons->Add(moveDownButton, 0, wxEXPAND | wxBOTTOM, 5);
    buttons->AddSpacer(10);
    buttons->AddStretchSpacer(1);
    buttons->Add(closeButton, 0, wxEXPAND);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(list, 1, wxEXPAND | wxRIGHT, 5);
    row->Add(buttons, 0, wxEXPAND);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 1, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    // The fitted size becomes the minimum, so the resizable border can only enlarge the dialog.
    SetMinSize(GetSize());

    list->Bind(wxEVT_LIST_ITEM_SELECTED, &oxManageDialog::OnItemSelected, this);
    list->Bind(wxEVT_LIST_END_LABEL_EDIT, &oxManageDialog::OnEndLabelEdit, this);
    renameButton->Bind(wxEVT_BUTTON, &oxManageDialog::OnRename, this);
    deleteButton->Bind(wxEVT_BUTTON, &oxManageDialog::OnDelete, this);
    moveUpButton->Bind(wxEVT_BUTTON, &oxManageDialog::OnMoveUp, this);
    moveDownButton->Bind(wxEVT_BUTTON, &oxManageDialog::OnMoveDown, this);
}

int oxManageDialog::ShowModal()
{
    // Filling waits until here because it calls pure virtual methods, which the subclass cannot
    // answer while the base constructor runs.
    Fill();
    return wxDialog::ShowModal();
}

void oxManageDialog::Fill()
{
    SetTitle(GetTitle());
    wxArrayString items;
    GetItems(items);
    list->DeleteAllItems();
    for (size_t i = 0; i < items.size(); ++i)
        list->InsertItem(long(i), items[i]);
    selected = 0;
    if (!items.empty()) SelectRow(0);
    // Also with nothing listed: no button may then act on a row that is not there.
    UpdateButtons();
    if (!CanMove())
    {
        moveUpButton->Hide();
        moveDownButton->Hide();
        Layout();
    }
    // Comes last, because the number of rows decides whether room is left for the scroll bar.
    list->AutoSizeColumn();
}

void oxManageDialog::SelectRow(int row)
{
    list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // Whether the list reports a selection made by the program differs between its versions.
    selected = row;
    UpdateButtons();
}

// With three rows and row 2 selected, Move Up is enabled and Move Down is not, as 2 < 2 fails.
// With no rows and `selected` at 0 all four tests fail.
void oxManageDialog::UpdateButtons()
{
    const int n = list->GetItemCount();
    moveUpButton->Enable(n > 0 && selected != 0);
    moveDownButton->Enable(selected < n - 1);
    renameButton->Enable(selected < n);
    deleteButton->Enable(selected < n);
}

void oxManageDialog::OnItemSelected(wxListEvent& event)
{
    selected = int(event.GetIndex());
    UpdateButtons();
}

// Only opens the editor; the new name is checked and stored in OnEndLabelEdit.
void oxManageDialog::OnRename(wxCommandEvent&)
{
    if (selected < 0 || selected >= list->GetItemCount()) return;
    list->EditLabel(selected);
}

// Refuses a trimmed name that is empty, not acceptable to the subclass or already in the list. The
// row being edited is compared too, so an unchanged name is refused as well and simply stays. An
// accepted name is also vetoed, which keeps the control from writing the untrimmed text over the
// row.
void oxManageDialog::OnEndLabelEdit(wxListEvent& event)
{
    if (event.IsEditCancelled()) return;
    const wxString label = event.GetLabel().Strip(wxString::both);
    bool taken = label.empty() || !IsAcceptableName(label);
    for (int i = 0; !taken && i < list->GetItemCount(); ++i)
        taken = list->GetItemText(i) == label;
    if (taken)
    {
        event.Veto();
        return;
    }
    Rename(label);
    // The list shows the trimmed text, as stored.
    event.Veto();
    list->SetItemText(event.GetIndex(), label);
}

void oxManageDialog::OnDelete(wxCommandEvent&)
{
    const int n = list->GetItemCount();
    if (n == 0 || selected < 0 || selected >= n) return;
    const int answer = wxMessageBox(Translate(L"Are you sure you want to delete the selected preset?"),
                                    wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(),
                                    wxYES_NO | wxCANCEL | wxICON_WARNING, this);
    if (answer != wxYES) return;
    // Kept apart from `selected`, which selection events may change while the row is being
    // removed.
    const int removed = selected;
    // The stored entry goes first, while `selected` still names its row.
    Delete();
    list->DeleteItem(removed);
    const int left = list->GetItemCount();
    if (left > 0)
    {
        // The entry that moved up into the gap is selected, or the new last one: deleting row 2 of
        // three leaves two rows and selects row 1, deleting row 0 selects row 0 again.
        SelectRow(removed >= left ? left - 1 : removed);
        return;
    }
    UpdateButtons();
}

void oxManageDialog::SwapRows(int a, int b)
{
    const wxString textA = list->GetItemText(a);
    list->SetItemText(a, list->GetItemText(b));
    list->SetItemText(b, textA);
}

// Swaps the texts, moves the selection and only then calls Move, which expects `selected` to be
// the new row. From row 2 the subclass sees `selected` at 1 and true, so the entry came from row 1
// + 1.
void oxManageDialog::OnMoveUp(wxCommandEvent&)
{
    if (selected <= 0 || selected >= list->GetItemCount()) return;
    SwapRows(selected - 1, selected);
    SelectRow(selected - 1);
    Move(true);
}

void oxManageDialog::OnMoveDown(wxCommandEvent&)
{
    if (selected < 0 || selected + 1 >= list->GetItemCount()) return;
    SwapRows(selected, selected + 1);
    SelectRow(selected + 1);
    Move(false);
}
