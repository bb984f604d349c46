// A small modal dialog over a list of named entries: rename in place, delete, move up and down.
// The subclass stores every change at once; there is nothing to cancel.
#pragma once

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>

// A one-column report list whose column always spans the control.
class oxListCtrlAutoSizeCol : public wxListCtrl
{
public:
    oxListCtrlAutoSizeCol(wxWindow* parent, long style);
    void AutoSizeColumn();

private:
    void OnSize(wxSizeEvent& event);
    wxDECLARE_EVENT_TABLE();
};

class oxManageDialog : public wxDialog
{
public:
    oxManageDialog();

    // Fills the list and sets title and buttons, then runs the modal loop.
    int ShowModal() override;
    void Fill();
    wxString GetTitle() const override = 0;

    virtual bool CanMove() { return true; }
    virtual void GetItems(wxArrayString& items) = 0;
    // Stores the new name of the entry of row `selected`.
    virtual void Rename(const wxString& name) = 0;
    // Called after the two rows' texts were swapped; `selected` names the row the entry moved to.
    virtual void Move(bool) {}
    // Removes the stored entry of row `selected`.
    virtual void Delete() = 0;
    // A name the subclass could not store is refused like an empty one.
    virtual bool IsAcceptableName(const wxString&) { return true; }

    oxListCtrlAutoSizeCol* GetList() const { return list; }
    wxButton* GetRenameButton() const { return renameButton; }
    wxButton* GetDeleteButton() const { return deleteButton; }
    wxButton* GetMoveUpButton() const { return moveUpButton; }
    wxButton* GetMoveDownButton() const { return moveDownButton; }
    wxButton* GetCloseButton() const { return closeButton; }
    int GetSelected() const { return selected; }

    void UpdateButtons();
    // The handlers, reachable for tests that drive the dialog without a user.
    void OnItemSelected(wxListEvent& event);
    void OnEndLabelEdit(wxListEvent& event);
    void OnRename(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnMoveUp(wxCommandEvent& event);
    void OnMoveDown(wxCommandEvent& event);

protected:
    int selected = 0;

private:
    void SelectRow(int row);
    void SwapRows(int a, int b);

    oxListCtrlAutoSizeCol* list = nullptr;
    wxButton* renameButton = nullptr;
    wxButton* deleteButton = nullptr;
    wxButton* moveUpButton = nullptr;
    wxButton* moveDownButton = nullptr;
    wxButton* closeButton = nullptr;
};
