// The "Adjust Crop" dialog: the user moves the region that is resized and changes its size
// while its aspect ratio stays locked. The base builds the layout and binds five handler slots
// that pass the event on; the dialog overrides them.
#pragma once

#include <wx/dialog.h>

#include "libs/guicontrols/cropcontrol.h"
#include "zel/zelgeometry.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxPanel;
class wxStaticBoxSizer;
class wxStaticText;
class wxStdDialogButtonSizer;
class wxTextCtrl;

class CropWindowBase : public wxDialog
{
public:
    CropWindowBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                   const wxSize& size, long style);
    ~CropWindowBase() override;

    CropControl* GetCropControl() const { return cropControl; }
    wxButton* GetMaximizeButton() const { return maximizeButton; }
    wxButton* GetOkButton() const { return okButton; }
    wxButton* GetCancelButton() const { return cancelButton; }
    wxPanel* GetProportionPanel() const { return proportionPanel; }
    wxStaticText* GetExplanation() const { return explanation; }

protected:
    virtual void OnWidthText(wxCommandEvent& event) { event.Skip(); }
    virtual void OnHeightText(wxCommandEvent& event) { event.Skip(); }
    virtual void OnMaximize(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

    wxBoxSizer* topSizer;
    wxPanel* proportionPanel;
    wxStaticText* slashText;
    wxCheckBox* lockCheck;
    wxButton* maximizeButton;
    wxStdDialogButtonSizer* buttonSizer;
    wxButton* okButton;
    wxButton* cancelButton;
    wxStaticBoxSizer* proportionBox;
    wxTextCtrl* widthText;
    wxTextCtrl* heightText;
    wxStaticText* explanation;
    CropControl* cropControl;

private:
    // The slots are virtual: the bound handlers reach the subclass's overrides through these.
    void WidthTextSlot(wxCommandEvent& event) { OnWidthText(event); }
    void HeightTextSlot(wxCommandEvent& event) { OnHeightText(event); }
    void MaximizeSlot(wxCommandEvent& event) { OnMaximize(event); }
    void CancelSlot(wxCommandEvent& event) { OnCancel(event); }
    void OkSlot(wxCommandEvent& event) { OnOK(event); }
};

class CropWindow : public CropWindowBase
{
public:
    // The rectangle is the first selection and, after OK, the result; the provider stays the
    // caller's.
    CropWindow(wxWindow* parent, const wxString& title, CropImageProvider* provider, DoubleRect* rect,
               bool showProportion);

protected:
    void OnWidthText(wxCommandEvent&) override {}
    void OnHeightText(wxCommandEvent&) override {}
    void OnMaximize(wxCommandEvent& event) override;
    void OnCancel(wxCommandEvent& event) override;
    void OnOK(wxCommandEvent& event) override;

private:
    DoubleRect* result;
};
