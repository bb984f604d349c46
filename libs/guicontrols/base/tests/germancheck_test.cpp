// English and German screenshots of windows with every control of this library, and the
// German check of each: every text shown is translated, no label is cut off.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>

#include "libs/guicontrols/base/oxcollapsiblepane.h"
#include "libs/guicontrols/base/pmessagedialog.h"
#include "libs/guicontrols/base/tceditdimension.h"
#include "libs/guicontrols/base/tceditrange.h"
#include "libs/guicontrols/base/tceditrangepd.h"
#include "libs/guicontrols/base/tcprefspanel.h"
#include "libs/guicontrols/base/tcsettingsbagsizer.h"
#include "libs/guicontrols/base/tctogglebutton.h"
#include "libs/guicontrols/base/tcunitctrl.h"
#include "libs/i18n/translate.h"
#include "libs/units/units.h"
#include "testsupport/gui/guitest.h"

namespace
{

namespace gui = testsupport::gui;

// A plain green picture for the toggle button; it carries no text, so it adds nothing to
// translate.
wxBitmap Icon()
{
    wxBitmap bitmap(16, 16);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxGREEN_BRUSH);
    dc.Clear();
    return bitmap;
}

class EveryControlPage : public tcPrefsPanel
{
public:
    // BuildLayout() is called here because a virtual call made while the base class is being
    // constructed would not reach this class's CreateControls(). The radios array is already
    // initialised by the time this body runs.
    explicit EveryControlPage(wxWindow* parent) : tcPrefsPanel(parent) { BuildLayout(); }
    void Apply() override {}
    void CreateControls() override
    {
        // The grid belongs to the base panel and must exist before this method is called. The
        // calls below follow its rhythm: a label opens a row and the next control or sizer closes
        // it.
        tcSettingsBagSizer* grid = settingsSizer;
        grid->AddLabel(Translate(L"Size:"));
        grid->AddControl(
            new tcEditRange(this, wxID_ANY, 0, 0, 2, 12.5, 0, 100, 1, Units::GetName(Units::kInch, false)));
        grid->AddLabel(Translate(L"Exposure:"));
        grid->AddControl(new tcUnitCtrl(this, Units::kCategoryPrint, true));
        grid->AddSeparator();
        grid->AddLabelTop(Translate(L"Preview zooming:"));
        // Label and sizer both use the top variants, so the label stands level with the top of the
        // group instead of being centred beside it.
        grid->AddSizerTop(BuildRadioGroup(this, radios, {Translate(L"Yes"), Translate(L"No")}));
        // No label precedes it, so the label cell of this row stays empty; indent 1 moves the box
        // 24 pixels into the control column.
        grid->AddControl(new wxCheckBox(this, wxID_ANY, Translate(L"Display save options next")),
                         wxDefaultSpan, 1);

        auto* pane = new oxCollapsiblePane(this, wxID_ANY, Translate(L"New size"), wxS("NewSize"));
        auto* content = new wxBoxSizer(wxHORIZONTAL);
        // The controls inside the collapsible pane are children of GetPane(), the window whose
        // sizer arranges them, not of the pane object itself.
        auto* toggle = new tcToggleButton(pane->GetPane(), wxID_ANY, Icon());
        toggle->SetToolTip(Translate(L"Navigation Tool"));
        // Set from code, the button appears pressed, and as allowRelease keeps its default of
        // false, a click would not release it.
        toggle->SetValue(true);
        content->Add(toggle, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
        auto* dimension = new tcEditDimension(pane->GetPane(), Units::kCategoryResolution, 30000, true);
        dimension->ShowValue(300, false);
        content->Add(dimension, 0, wxALL, 4);
        auto* print = new tcEditRangePD(pane->GetPane(), wxID_ANY);
        print->maxPixels = 3000;
        print->valuePixels = 600;
        print->SetUnit(Units::kCentimetre);
        content->Add(print, 0, wxALL, 4);
        pane->GetPane()->SetSizer(content);
        // Expand() makes the pane fill the width of the control column instead of keeping its best
        // width.
        grid->AddControlFlags(pane, wxSizerFlags().Expand());
    }
    wxRadioButton* radios[2] = {};
};

// Translate() runs while the windows are being built and the labels keep its result, so the check
// is given this function instead of a finished dialog: a window has to be created under the
// language it is to show.
wxWindow* BuildEveryControlDialog()
{
    auto* dialog = new wxDialog(nullptr, wxID_ANY, Translate(L"Message"));
    auto* content = new wxBoxSizer(wxVERTICAL);
    content->Add(new EveryControlPage(dialog), 1, wxEXPAND);
    // Fitting comes last, when the page and the buttons with their translated labels exist and can
    // be measured.
    dialog->SetSizerAndFit(CreateDialogButtons(dialog, content, true));
    gui::ShowAndWait(dialog);
    return dialog;
}

// Left as they are in German: "OK"; the unit abbreviations; and "pixels", which the print
// distance control shows untranslated until it switches units.
const std::set<wxString> kSame = {wxS("OK"), wxS("mm"), wxS("cm"), wxS("pixels")};

TEST(GermanCheck, DialogWithEveryControl)
{
    gui::CheckGermanWindow(BuildEveryControlDialog, kSame);
}

TEST(GermanCheck, RememberedMessageDialog)
{
    gui::CheckGermanWindow(
        []
        {
            MessageDialogOptions options;
            // Translated inside the lambda for the same reason as in the dialog above: the
            // language in force at each call decides the texts.
            options.choices = {Translate(L"Yes"), Translate(L"No")};
            // Index 0 presets the first choice, Yes.
            options.selection = 0;
            auto* dialog =
                new wxPMessageDialog(nullptr, Translate(L"Are you sure you want to abort?"),
                                     Translate(L"Warning"), wxYES_NO | wxICON_EXCLAMATION, options);
            gui::ShowAndWait(dialog);
            return static_cast<wxWindow*>(dialog);
        },
        kSame);
}

} // namespace
