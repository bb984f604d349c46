/*
 * Builds the crop dialog in two layers: the base class creates the child windows, nests them in
 * sizers and binds their events, and the derived class fills in the texts, the picture and the
 * selection. The selection is copied from the caller's rectangle into the crop control at
 * construction, changes only inside that control while the dialog is open, and is copied back when
 * OK is pressed. Closing by Cancel therefore leaves the caller's rectangle as it was.
 */
#include "libs/guicontrols/cropwindow.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "libs/i18n/translate.h"

CropWindowBase::CropWindowBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                               const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, wxS("dialog"))
{
    // Only a minimum is given; wxDefaultSize leaves the maximum unlimited, so the dialog can still
    // be enlarged or maximized.
    SetSizeHints(wxSize(400, 400), wxDefaultSize);
    topSizer = new wxBoxSizer(wxHORIZONTAL);

    proportionPanel =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, wxS("panel"));
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    // The fields below are children of this box, and the box is a child of the panel, so hiding
    // the panel hides the whole group at once.
    auto* box = new wxStaticBox(proportionPanel, wxID_ANY, Translate(L"Image proportion"), wxDefaultPosition,
                                wxDefaultSize, 0, wxS("groupBox"));
    proportionBox = new wxStaticBoxSizer(box, wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    widthText = new wxTextCtrl(box, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, wxS("text"));
    row->Add(widthText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    slashText =
        new wxStaticText(box, wxID_ANY, wxS("/"), wxDefaultPosition, wxDefaultSize, 0, wxS("staticText"));
    row->Add(slashText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 1);
    heightText = new wxTextCtrl(box, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, wxS("text"));
    row->Add(heightText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    proportionBox->Add(row, 1, wxEXPAND | wxALL, 5);
    lockCheck = new wxCheckBox(box, wxID_ANY, Translate(L"Lock selection"), wxDefaultPosition, wxDefaultSize,
                               0, wxDefaultValidator, wxS("check"));
    proportionBox->Add(lockCheck, 0, wxALL, 5);
    panelSizer->Add(proportionBox, 0, wxEXPAND | wxALL, 5);
    proportionPanel->SetSizer(panelSizer);
    topSizer->Add(proportionPanel, 0, wxEXPAND | wxALL, 5);

    auto* right = new wxBoxSizer(wxVERTICAL);
    // This text and the Maximize label are placeholders that the derived constructor replaces with
    // translated ones.
    explanation = new wxStaticText(this, wxID_ANY, wxS("Crop explanation"), wxDefaultPosition, wxDefaultSize,
                                   0, wxS("staticText"));
    right->Add(explanation, 0, wxEXPAND | wxALL, 5);
    cropControl = new CropControl(this);
    cropControl->SetMinSize(wxSize(300, 300));
    // Proportion 1 gives the picture the extra height when the dialog grows; the other rows of
    // this column have 0 and keep their own height.
    right->Add(cropControl, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    maximizeButton = new wxButton(this, wxID_ANY, wxS("Maximize"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, wxS("button"));
    buttons->Add(maximizeButton, 0, wxALL, 5);
    buttons->AddStretchSpacer(1);
    buttonSizer = new wxStdDialogButtonSizer();
    okButton = new wxButton(this, wxID_OK);
    buttonSizer->AddButton(okButton);
    cancelButton = new wxButton(this, wxID_CANCEL);
    buttonSizer->AddButton(cancelButton);
    // Realize puts the added buttons in the platform's usual order, so it has to follow both
    // AddButton calls.
    buttonSizer->Realize();
    buttons->Add(buttonSizer, 0, wxEXPAND | wxALL, 5);
    right->Add(buttons, 0, wxEXPAND | wxALL, 5);
    topSizer->Add(right, 1, wxEXPAND | wxALL, 5);

    SetSizer(topSizer);
    Layout();
    Centre(wxBOTH);

    widthText->Bind(wxEVT_TEXT, &CropWindowBase::WidthTextSlot, this);
    heightText->Bind(wxEVT_TEXT, &CropWindowBase::HeightTextSlot, this);
    maximizeButton->Bind(wxEVT_BUTTON, &CropWindowBase::MaximizeSlot, this);
    cancelButton->Bind(wxEVT_BUTTON, &CropWindowBase::CancelSlot, this);
    okButton->Bind(wxEVT_BUTTON, &CropWindowBase::OkSlot, this);
}

CropWindowBase::~CropWindowBase()
{
    // Each Unbind must name the same event, method and handler object as its Bind. The children
    // still exist here, since wxWindow destroys them only after this body has run.
    widthText->Unbind(wxEVT_TEXT, &CropWindowBase::WidthTextSlot, this);
    heightText->Unbind(wxEVT_TEXT, &CropWindowBase::HeightTextSlot, this);
    maximizeButton->Unbind(wxEVT_BUTTON, &CropWindowBase::MaximizeSlot, this);
    cancelButton->Unbind(wxEVT_BUTTON, &CropWindowBase::CancelSlot, this);
    okButton->Unbind(wxEVT_BUTTON, &CropWindowBase::OkSlot, this);
}

// The rectangle is read here and its pointer kept for OnOK, so it must not be null and must
// outlive the dialog's use.
CropWindow::CropWindow(wxWindow* parent, const wxString& title, CropImageProvider* provider, DoubleRect* rect,
                       bool showProportion)
    : CropWindowBase(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                     wxDEFAULT_DIALOG_STYLE | wxMAXIMIZE_BOX | wxRESIZE_BORDER),
      result(rect)
{
    cropControl->SetImageProvider(provider);
    cropControl->SetSelection(*rect);
    if (!showProportion)
    {
        // Sizers skip hidden windows, so Layout hands the panel's width to the right column and
        // Fit then resizes the dialog to what remains.
        proportionPanel->Hide();
        Layout();
        Fit();
    }
    explanation->SetLabel(
        Translate(L"Please adjust the area that is being cropped to match the new image proportions:"));
    maximizeButton->SetLabel(Translate(L"Maximize"));
    okButton->SetDefault();
}

void CropWindow::OnMaximize(wxCommandEvent&)
{
    cropControl->Maximize();
}

void CropWindow::OnCancel(wxCommandEvent& event)
{
    // Skipping lets wxDialog's own handling of wxID_CANCEL close the dialog.
    event.Skip();
}

void CropWindow::OnOK(wxCommandEvent& event)
{
    *result = cropControl->GetSelection();
    // The result is written before this, so it is already in place when wxDialog's handling of
    // wxID_OK ends the dialog.
    event.Skip();
}
