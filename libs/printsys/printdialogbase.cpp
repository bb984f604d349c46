/*
 * Builds the print dialog's window in one pass: controls are made from top to bottom, put into
 * nested sizers, and only then is the window sized and its events bound. The order of the Add
 * calls matters beyond looks, because tcPrintDialog shows and hides whole sections by their index
 * in a sizer. The handlers are bound here through virtual methods, so the derived dialog supplies
 * the behaviour without binding these controls again.
 */
#include "libs/printsys/printdialogbase.h"

#include "libs/guicontrols/base/tceditrangepd.h"
#include "libs/guicontrols/base/tcunitctrl.h"
#include "libs/printsys/pageviewcanvas.h"
#include "libs/units/units.h"

PrintDialogBase::PrintDialogBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    // The dialog owns this sizer from SetSizer on, and each nested sizer belongs to the one it is
    // added to. The controls are children of the dialog, not of the sizers.
    m_mainSizer = new wxBoxSizer(wxVERTICAL);

    auto* setupRow = new wxBoxSizer(wxHORIZONTAL);
    m_printerSetup = new wxButton(this, wxID_ANY, wxS("Printer Setup..."));
    setupRow->Add(m_printerSetup, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_pageSetup = new wxButton(this, wxID_ANY, wxS("Page Setup..."));
    setupRow->Add(m_pageSetup, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // Takes the row's spare width, which pushes the units to the right edge.
    setupRow->AddStretchSpacer(1);
    m_unitsLabel = new wxStaticText(this, wxID_ANY, wxS("Units:"));
    setupRow->Add(m_unitsLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_unitCtrl = new tcUnitCtrl(this, Units::kCategoryAllSizes, false);
    setupRow->Add(m_unitCtrl, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_mainSizer->Add(setupRow, 0, wxEXPAND, 5);

    // Must stay the second item of m_mainSizer: UpdateControls shows or hides the row as item 1,
    // so a row inserted above it would be hidden in its place.
    m_warningSizer = new wxBoxSizer(wxHORIZONTAL);
    m_warningBitmap = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap);
    m_warningSizer->Add(m_warningBitmap, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_warningText = new wxStaticText(this, wxID_ANY, wxS("DPI of printer and image don't match!"));
    m_warningSizer->Add(m_warningText, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_adjustResolution = new wxButton(this, wxID_ANY, wxS("Adjust resize resolution"));
    m_warningSizer->Add(m_adjustResolution, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_mainSizer->Add(m_warningSizer, 0, wxEXPAND, 5);

    m_summary = new wxStaticText(this, wxID_ANY, wxS("Label"));
    m_mainSizer->Add(m_summary, 0, wxALL | wxEXPAND, 5);

    auto* body = new wxBoxSizer(wxHORIZONTAL);
    m_optionsSizer = new wxBoxSizer(wxVERTICAL);
    m_ignoreMargins = new wxCheckBox(this, wxID_ANY, wxS("Ignore unprintable margins."));
    // Ticked from the start, so the first UpdateControls, run by tcPrintDialog's constructor,
    // already sets the current printer's margins to 0.
    m_ignoreMargins->SetValue(true);
    m_optionsSizer->Add(m_ignoreMargins, 0, wxALL, 5);
    m_overlapPages = new wxCheckBox(this, wxID_ANY, wxS("Slightly overlap pages for easier cutting."));
    m_overlapPages->SetValue(true);
    m_optionsSizer->Add(m_overlapPages, 0, wxALL, 5);

    // A sizer of its own lets one Show call hide the whole offset section, while the grid inside
    // it can be hidden separately.
    m_offsetSizer = new wxBoxSizer(wxVERTICAL);
    auto* choiceRow = new wxBoxSizer(wxHORIZONTAL);
    m_offsetLabel = new wxStaticText(this, wxID_ANY, wxS("Offset:"));
    choiceRow->Add(m_offsetLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // The order counts: IsCentered tests for selection 0, and UpdateControls replaces the texts by
    // index.
    const wxString offsetItems[] = {wxS("Centered"), wxS("Custom...")};
    m_offsetChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, offsetItems);
    m_offsetChoice->SetSelection(0);
    choiceRow->Add(m_offsetChoice, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_offsetSizer->Add(choiceRow, 0, wxEXPAND, 5);

    // With 0 rows the grid counts them itself: six items in 3 columns make two rows of label,
    // field and Center button, so the order of adding decides the cell.
    m_offsetGrid = new wxFlexGridSizer(0, 3, 0, 0);
    m_horizontalLabel = new wxStaticText(this, wxID_ANY, wxS("Horizontal:"));
    m_offsetGrid->Add(m_horizontalLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_horizontalOffset = new tcEditRangePD(this, wxID_ANY);
    m_offsetGrid->Add(m_horizontalOffset, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_centerHorizontal = new wxButton(this, wxID_ANY, wxS("Center"));
    m_offsetGrid->Add(m_centerHorizontal, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_verticalLabel = new wxStaticText(this, wxID_ANY, wxS("Vertical:"));
    m_offsetGrid->Add(m_verticalLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_verticalOffset = new tcEditRangePD(this, wxID_ANY);
    m_offsetGrid->Add(m_verticalOffset, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_centerVertical = new wxButton(this, wxID_ANY, wxS("Center"));
    m_offsetGrid->Add(m_centerVertical, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_offsetSizer->Add(m_offsetGrid, 0, wxEXPAND, 5);
    m_optionsSizer->Add(m_offsetSizer, 0, wxEXPAND, 5);
    body->Add(m_optionsSizer, 0, wxEXPAND, 5);

    m_canvas = new PageViewCanvas(this);
    // Fit below works from minimum sizes, so this gives the preview its room when the dialog
    // opens.
    m_canvas->SetMinSize(wxSize(360, 280));
    body->Add(m_canvas, 1, wxALL | wxEXPAND, 5);
    // The only row with a proportion above 0: all height the user adds by resizing goes to it, and
    // within it the canvas takes the added width.
    m_mainSizer->Add(body, 1, wxEXPAND, 5);

    m_buttons = new wxStdDialogButtonSizer();
    // The standard ids let wxDialog end the modal loop itself; ShowPrintDialog then tests for
    // wxID_OK. Realize has to follow the last AddButton, since it arranges the buttons in the
    // platform's order.
    m_buttons->AddButton(new wxButton(this, wxID_OK));
    m_buttons->AddButton(new wxButton(this, wxID_CANCEL));
    m_buttons->Realize();
    m_mainSizer->Add(m_buttons, 0, wxALL | wxEXPAND, 5);

    SetSizer(m_mainSizer);
    Layout();
    m_mainSizer->Fit(this);
    // Comes after Fit, because centring needs the final size.
    Centre(wxBOTH);

    // A pointer to a virtual method calls the override, so these reach tcPrintDialog's handlers.
    // The unit control and the two offset fields are not bound here; tcPrintDialog catches their
    // events at the dialog.
    m_printerSetup->Bind(wxEVT_BUTTON, &PrintDialogBase::OnPrinterSetup, this);
    m_pageSetup->Bind(wxEVT_BUTTON, &PrintDialogBase::OnPageSetup, this);
    m_adjustResolution->Bind(wxEVT_BUTTON, &PrintDialogBase::OnAdjustResolution, this);
    m_ignoreMargins->Bind(wxEVT_CHECKBOX, &PrintDialogBase::OnIgnoreMargins, this);
    m_overlapPages->Bind(wxEVT_CHECKBOX, &PrintDialogBase::OnOverlapPages, this);
    m_offsetChoice->Bind(wxEVT_CHOICE, &PrintDialogBase::OnOffsetChoice, this);
    m_centerHorizontal->Bind(wxEVT_BUTTON, &PrintDialogBase::OnCenterHorizontal, this);
    m_centerVertical->Bind(wxEVT_BUTTON, &PrintDialogBase::OnCenterVertical, this);
}

PrintDialogBase::~PrintDialogBase() = default;
