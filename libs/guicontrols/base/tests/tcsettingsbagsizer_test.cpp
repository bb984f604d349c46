/*
 * Measures a settings grid in pixels after a real layout: margins, gaps, label alignment, indent,
 * the separator and what happens when a row is hidden. The fixture builds three rows, fits page
 * and frame to them and remembers the row numbers, which the hiding test passes back to the grid.
 * Positions are valid only after Refit, so each change of visibility is followed by one. The last
 * test needs no fixture and covers rows left open and the button area of dialogs.
 */
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "libs/guicontrols/base/tcsettingsbagsizer.h"
#include "testsupport/gui/guitest.h"

namespace
{

namespace gui = testsupport::gui;

// A page of three label/control rows with a separator between the second and the third, the
// third control indented; the page is fitted to the grid's minimum size.
class SettingsGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, wxS("grid"));
        page = new wxPanel(frame);
        grid = new tcSettingsBagSizer(page);
        // The row number is read before the label is added, because adding the control finishes
        // the row and moves the current row on.
        for (int i = 0; i < 3; ++i)
        {
            if (i == 2)
            {
                separatorRow = grid->GetCurrentRow();
                grid->AddSeparator();
            }
            rows[i] = grid->GetCurrentRow();
            labels[i] = grid->AddLabel(i == 0 ? wxS("A much longer label:") : wxS("Short:"));
            // The widths grow by 40, 120, 160 and 200, so the indented third control is the one
            // that decides where the right margin lies.
            controls[i] =
                new wxTextCtrl(page, wxID_ANY, wxS("x"), wxDefaultPosition, wxSize(120 + 40 * i, -1));
            grid->AddControl(controls[i], wxDefaultSpan, i == 2 ? 1 : 0);
        }
        page->SetSizer(grid);
        Refit();
        gui::ShowAndWait(frame);
    }
    void TearDown() override
    {
        frame->Destroy();
        gui::FlushEvents();
    }
    void Refit()
    {
        // The order goes from the inside out: the page takes the grid's minimum size, the frame
        // takes the page's, and Layout then places the children.
        page->Fit();
        frame->Fit();
        page->Layout();
        gui::FlushEvents();
    }
    // The separator is looked up among the page's children by its class, which finds the right one
    // because the grid has just one line.
    wxStaticLine* Line() const
    {
        for (wxWindow* w : page->GetChildren())
            if (auto* line = wxDynamicCast(w, wxStaticLine)) return line;
        return nullptr;
    }

    wxFrame* frame = nullptr;
    wxPanel* page = nullptr;
    tcSettingsBagSizer* grid = nullptr;
    wxStaticText* labels[3] = {};
    wxTextCtrl* controls[3] = {};
    int rows[3] = {};
    int separatorRow = 0;
};

TEST_F(SettingsGrid, MarginsIndentAndSeparator)
{
    gui::SaveScreenshot(frame);
    // Counting starts at 1, since row 0 holds the top margin.
    EXPECT_EQ(rows[0], 1);
    EXPECT_EQ(labels[0]->GetPosition().x, 16);
    // Row 1 starts below the 12-pixel top margin and one 8-pixel gap.
    const int row1Height = grid->GetRowHeights()[1];
    // Label and control are each centred in the row height, so a lower label sits further down
    // than the taller text box.
    EXPECT_EQ(labels[0]->GetPosition().y, 20 + (row1Height - labels[0]->GetSize().y) / 2);
    EXPECT_EQ(controls[0]->GetPosition().y, 20 + (row1Height - controls[0]->GetSize().y) / 2);
    // Labels right-aligned against the 10-pixel gap before the controls.
    const int controlLeft = controls[0]->GetPosition().x;
    // GetRight names the last pixel inside the window, so 1 is added to get the edge itself.
    EXPECT_EQ(labels[1]->GetRect().GetRight() + 1, controlLeft - 10);
    EXPECT_EQ(labels[0]->GetRect().GetRight() + 1, controlLeft - 10);
    // One indent level moves the control by 24 pixels and leaves its label in place.
    EXPECT_EQ(controls[2]->GetPosition().x, controlLeft + 24);
    // The widest control ends 16 pixels before the right edge.
    EXPECT_EQ(page->GetClientSize().x - (controls[2]->GetRect().GetRight() + 1), 16);
    wxStaticLine* line = Line();
    ASSERT_NE(line, nullptr);
    // The line ignores the 16-pixel side margins and runs over the full width of the page.
    EXPECT_EQ(line->GetPosition().x, 0);
    EXPECT_EQ(line->GetSize().x, page->GetClientSize().x);
    // Column 0 and column 4 give the same item, so the separator spans all the cells between them.
    EXPECT_EQ(grid->FindItemAtPosition(wxGBPosition(separatorRow, 4)),
              grid->FindItemAtPosition(wxGBPosition(separatorRow, 0)));
}

TEST_F(SettingsGrid, AHiddenRowTakesNoRoom)
{
    // All positions and the row height are read while the row is visible; afterwards there would
    // be nothing to compare with.
    const int secondTop = controls[1]->GetPosition().y;
    const int lineTop = Line()->GetPosition().y, lastTop = controls[2]->GetPosition().y;
    const int firstTop = controls[0]->GetPosition().y;
    const int rowHeight = grid->GetRowHeights()[rows[0]];
    grid->ShowRow(rows[0], false);
    EXPECT_FALSE(labels[0]->IsShown());
    EXPECT_FALSE(controls[0]->IsShown());
    Refit();
    gui::SaveScreenshot(frame);
    // A hidden row takes its 8-pixel gap along with its height, so everything below moves up by
    // both. If the gap stayed, each hidden row would leave a visible hole.
    EXPECT_EQ(controls[1]->GetPosition().y, secondTop - rowHeight - 8);
    EXPECT_EQ(Line()->GetPosition().y, lineTop - rowHeight - 8);
    EXPECT_EQ(controls[2]->GetPosition().y, lastTop - rowHeight - 8);
    grid->ShowRow(rows[0], true);
    Refit();
    // Showing the row again has to restore the old positions exactly, without any shift left
    // behind.
    EXPECT_EQ(controls[0]->GetPosition().y, firstTop);
    EXPECT_EQ(controls[1]->GetPosition().y, secondTop);
}

TEST(SettingsLayout, OpenRowsAndDialogButtons)
{
    EXPECT_EQ(GetDialogSpacing(), wxSize(16, 16));
    EXPECT_EQ(GetDialogMargin(), 20);
    auto* dialog = new wxDialog(nullptr, wxID_ANY, wxS("buttons"));
    // This grid is never set as the dialog's sizer, so it can live on the stack.
    tcSettingsBagSizer grid(dialog, 1);
    grid.AddLabelWindow(new wxStaticText(dialog, wxID_ANY, wxS("l")), wxSizerFlags().Right());
    // The last argument false keeps the row open, so that more cells can follow in it.
    grid.AddSizerFlags(new wxBoxSizer(wxHORIZONTAL), wxSizerFlags(), wxDefaultSpan, false);
    EXPECT_EQ(grid.GetCurrentRow(), 1);                              // the row stays open
    EXPECT_NE(grid.FindItemAtPosition(wxGBPosition(0, 5)), nullptr); // right margin after the extra column

    for (bool extra : {false, true})
    {
        auto* content = new wxBoxSizer(wxVERTICAL);
        content->Add(new wxStaticText(dialog, wxID_ANY, wxS("content")));
        wxSizer* all = CreateDialogButtons(dialog, content, extra);
        wxSizerItemList& items = all->GetChildren();
        // From the top come a 14-pixel spacer, the content with the dialog margin of 20, one more
        // item and the buttons with a border of 8. The extra flag appends a 20-pixel spacer at the
        // end.
        ASSERT_EQ(items.size(), extra ? 5u : 4u);
        EXPECT_EQ(items[0]->GetSize().y, 14);
        EXPECT_EQ(items[1]->GetBorder(), 20);
        EXPECT_EQ(items[3]->GetBorder(), 8);
        if (extra)
        {
            EXPECT_EQ(items.back()->GetSize().y, 20);
        }
        // Deleting the sizer frees its nested sizers, but the windows stay children of the dialog.
        delete all;
    }
    {
        gui::LanguageScope german(gui::Language::German);
        auto* content = new wxBoxSizer(wxVERTICAL);
        delete CreateDialogButtons(dialog, content, false);
        EXPECT_EQ(dialog->FindWindow(wxID_CANCEL)->GetLabel(), wxS("Abbrechen"));
    }
    dialog->Destroy();
}

} // namespace
