/*
 * Keeps the windows of a setting row in step with the setting's state and value, in both
 * directions. A change from the program arrives in OnChanged, which picks ShowOn, ShowMixed or
 * ShowOff to redraw the row. A change by the user goes the other way: the sub-control calls its
 * owner, which stores value and state directly. In CommonValue the edit is the hub, since a slider
 * move writes to the edit and the edit's change event then updates value, slider and choice. The
 * constructors create the windows as children of the given parent and put them into rowSizer.
 */
#include "libs/guicontrols/tristatecontainer.h"

#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/statline.h>
#include <wx/tokenzr.h>

#include "libs/i18n/translate.h"

// Dynamic creation needs the default constructors, which leave owner null; that is why the event
// handlers below test owner before using it.
wxIMPLEMENT_DYNAMIC_CLASS(CommonValueEdit, tcEditRange);
wxIMPLEMENT_DYNAMIC_CLASS(CommonValueSlider, wxSlider);
wxIMPLEMENT_DYNAMIC_CLASS(CommonValueChoice, wxChoice);

namespace
{

// Builds line, gap, middle, gap, line. The right line has proportion 1 and takes the remaining
// width. With a lineWidth of 0 the left line and its gap are both left out, so the middle starts
// at the row's edge.
void AddLines(wxBoxSizer* row, wxWindow* parent, wxWindow* middle, int lineWidth, int spacing)
{
    if (lineWidth > 0)
    {
        row->Add(new wxStaticLine(parent, wxID_ANY, wxDefaultPosition, wxSize(lineWidth, -1)), 0,
                 wxALIGN_CENTER_VERTICAL);
        row->AddSpacer(spacing);
    }
    row->Add(middle, 0, wxALIGN_CENTER_VERTICAL);
    row->AddSpacer(spacing);
    row->Add(new wxStaticLine(parent, wxID_ANY), 1, wxALIGN_CENTER_VERTICAL);
}

// The toolkit refuses an index past the items; such a value selects nothing.
void SelectChoice(wxChoice* choice, double v)
{
    // The fraction is cut off, so 2.9 selects item 2. Setting the selection this way sends no
    // choice event, so a redraw cannot come back as user input.
    const int i = int(v);
    choice->SetSelection(i >= 0 && unsigned(i) < choice->GetCount() ? i : wxNOT_FOUND);
}

int TextWidth(wxWindow* window, const wxString& text)
{
    wxClientDC dc(window);
    // A new DC does not carry the window's font, and the width would be measured in another one.
    dc.SetFont(window->GetFont());
    return dc.GetTextExtent(text).x;
}

} // namespace

TriStateContainer::TriStateContainer(wxWindow* parentWindow)
    : rowSizer(new wxBoxSizer(wxHORIZONTAL)), parent(parentWindow)
{
    // Written directly, without a redraw: the Show methods are pure virtual here and the derived
    // class has not made its windows yet.
    state = kActive;
    value = 0.0f;
    info = nullptr;
}

TriStateContainer::~TriStateContainer() = default;

void TriStateContainer::OnChanged(int32_t newState, float)
{
    // The value parameter is unused. The Show methods read the value member, which must hold the
    // new value when this is called. Any state besides kActive and kMixed is shown as off.
    if (newState == kActive)
        ShowOn();
    else if (newState == kMixed)
        ShowMixed();
    else
        ShowOff();
}

// The three-state style is needed for the undetermined mark. Without the extra style that allows
// it to the user, clicks switch between checked and unchecked, so mixed can be set from code only.
CheckedDelimiterContainer::CheckBox::CheckBox(CheckedDelimiterContainer* container, wxWindow* parent,
                                              const wxString& label)
    : wxCheckBox(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxCHK_3STATE, wxDefaultValidator,
                 wxS("check")),
      owner(container)
{
}

CheckedDelimiterContainer::CheckedDelimiterContainer(wxWindow* parent, const wxString& label, int lineWidth,
                                                     int spacing)
    : TriStateContainer(parent), checkBox(new CheckBox(this, parent, label))
{
    AddLines(rowSizer, parent, checkBox, lineWidth, spacing);
}

// The box stays enabled when the group is off, because it is the switch that turns the group on
// again.
void CheckedDelimiterContainer::ShowOff()
{
    checkBox->Enable();
    checkBox->Set3StateValue(wxCHK_UNCHECKED);
}

void CheckedDelimiterContainer::ShowOn()
{
    checkBox->Enable();
    checkBox->Set3StateValue(wxCHK_CHECKED);
}

void CheckedDelimiterContainer::ShowMixed()
{
    checkBox->Enable();
    checkBox->Set3StateValue(wxCHK_UNDETERMINED);
}

LineDelimiterContainer::LineDelimiterContainer(wxWindow* parent, const wxString& label, int lineWidth,
                                               int spacing)
    : TriStateContainer(parent)
{
    // The text never changes with the state, so no pointer to it is kept.
    AddLines(rowSizer, parent, new wxStaticText(parent, wxID_ANY, label), lineWidth, spacing);
}

TriStateCheckBoxContainer::CheckBox::CheckBox(TriStateCheckBoxContainer* container, wxWindow* parent,
                                              const wxString& label)
    : wxCheckBox(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxCHK_3STATE, wxDefaultValidator,
                 wxS("check")),
      owner(container)
{
}

TriStateCheckBoxContainer::TriStateCheckBoxContainer(wxWindow* parent, const wxString& label)
    : TriStateContainer(parent), checkBox(new CheckBox(this, parent, label))
{
    rowSizer->Add(checkBox, 0, wxALIGN_CENTER_VERTICAL);
}

// Unlike the group switch, this box is disabled when off. It shows the undetermined mark in place
// of the stored value, which stays untouched and comes back with ShowOn.
void TriStateCheckBoxContainer::ShowOff()
{
    checkBox->Disable();
    checkBox->Set3StateValue(wxCHK_UNDETERMINED);
}

void TriStateCheckBoxContainer::ShowOn()
{
    checkBox->Enable();
    // The value is cut to a whole number and just 1 counts as checked: 1.0 is checked, 0 and 2 are
    // not.
    checkBox->Set3StateValue(int(value) == 1 ? wxCHK_CHECKED : wxCHK_UNCHECKED);
}

// Shows the same mark as the off state; being enabled is what tells the two apart and lets the
// user pick one value.
void TriStateCheckBoxContainer::ShowMixed()
{
    checkBox->Enable();
    checkBox->Set3StateValue(wxCHK_UNDETERMINED);
}

wxBEGIN_EVENT_TABLE(CommonValueEdit, tcEditRange)
    EVT_COMMAND(wxID_ANY, tcEVT_EDITRANGE_CHANGED, CommonValueEdit::OnEditChanged)
wxEND_EVENT_TABLE()

CommonValueEdit::CommonValueEdit(CommonValue* container, wxWindow* parent, double minimum, double maximum,
                                 double step)
    : tcEditRange(parent, wxID_ANY, 0, 2, 4, 4, minimum, maximum, step, wxString()), owner(container)
{
}

void CommonValueEdit::OnEditChanged(wxCommandEvent& event)
{
    // The owner is updated before the event travels on, so handlers further up already find the
    // new value and state in it.
    if (owner) owner->OnEditChanged();
    event.Skip();
}

wxBEGIN_EVENT_TABLE(CommonValueSlider, wxSlider)
    EVT_SCROLL(CommonValueSlider::OnScroll)
wxEND_EVENT_TABLE()

CommonValueSlider::CommonValueSlider(CommonValue* container, wxWindow* parent, int maximum)
    : wxSlider(parent, wxID_ANY, 0, 0, maximum, wxDefaultPosition, wxSize(100, -1),
               wxSL_HORIZONTAL | wxSL_AUTOTICKS, wxDefaultValidator, wxS("slider")),
      owner(container)
{
}

void CommonValueSlider::OnScroll(wxScrollEvent&)
{
    // Not passed on: the edit's posted change event carries the new value to the page.
    if (owner) owner->OnSliderMoved();
}

wxBEGIN_EVENT_TABLE(CommonValueChoice, wxChoice)
    EVT_CHOICE(wxID_ANY, CommonValueChoice::OnChoice)
wxEND_EVENT_TABLE()

CommonValueChoice::CommonValueChoice(CommonValue* container, wxWindow* parent, const wxArrayString& choices)
    : wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, choices, 0, wxDefaultValidator,
               wxS("choice")),
      owner(container)
{
}

void CommonValueChoice::OnChoice(wxCommandEvent& event)
{
    if (owner) owner->OnChoiceMade();
    event.Skip();
}

// A text starting with a bar selects the list form: "|Mode|Low|High" gives the label Mode and the
// items Low and High, with values 0 and 1. Any other text is the label of a numeric row and is
// used as it is, without translation.
CommonValue::CommonValue(wxWindow* parent, const wxString& text, float minimum, float maximum, double step)
    : TriStateContainer(parent)
{
    wxString shown = text;
    wxArrayString choices;
    if (text.StartsWith(wxS("|")))
    {
        // Empty parts are kept, since an item's position is its value and a dropped one would
        // shift those after it. An empty first part means a row without a label.
        wxArrayString parts = wxStringTokenize(text.Mid(1), wxS("|"), wxTOKEN_RET_EMPTY_ALL);
        shown = parts.IsEmpty() ? wxString() : wxString(Translate(parts[0].wc_str()));
        for (size_t i = 1; i < parts.size(); ++i)
            choices.Add(Translate(parts[i].wc_str()));
        choiceMode = 1;
    }
    if (!shown.empty())
        label = new wxStaticText(parent, wxID_ANY, shown + wxS(":"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxS("staticText"));

    // The edit comes first because ValueToPosition reads the range from it, and the slider's start
    // position needs that.
    edit = new CommonValueEdit(this, parent, minimum, maximum, step);

    const bool wholeSteps = step == 1.0;
    const wxString minText = wxString::Format(wxS("%.0f"), double(minimum));
    const wxString maxText = wxString::Format(wxS("%.0f"), double(maximum));
    const int minWidth = TextWidth(parent, wholeSteps ? wxString(wxS("00")) : minText + wxS("0"));
    const int maxWidth = TextWidth(parent, wholeSteps ? wxString(wxS("0000")) : maxText + wxS("0"));
    // The reserved width keeps the sliders of a page aligned; it never cuts the label's own
    // text (the toolkit's label wants a pixel more than the bare text extent).
    minLabel = new wxStaticText(parent, wxID_ANY, minText, wxDefaultPosition, wxDefaultSize,
                                wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    maxLabel = new wxStaticText(parent, wxID_ANY, maxText, wxDefaultPosition, wxDefaultSize,
                                wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    minLabel->SetMinSize(wxSize(std::max(minWidth, minLabel->GetBestSize().x), -1));
    maxLabel->SetMinSize(wxSize(std::max(maxWidth, maxLabel->GetBestSize().x), -1));

    // 160 positions suit the 0.125 step: over a range of 0 to 20 each position is one step. The
    // comparison is exact, which works because 0.125 has an exact binary form.
    const int sliderMax = step == 0.125 ? 160 : 100;
    slider = new CommonValueSlider(this, parent, sliderMax);
    slider->SetValue(ValueToPosition(4));
    // A range that ends at or below zero would divide by nothing or tick backwards: every fifth
    // position then.
    int frequency = maximum > 0 ? int(double(sliderMax) / double(maximum)) : 5;
    // Keeps ticks at least five positions apart: a maximum of 50 on 100 positions gives 2 and is
    // raised to 5, while 20 on 160 gives 8 and stays.
    if (frequency < 5) frequency = 5;
    slider->SetTickFreq(frequency);

    choice = new CommonValueChoice(this, parent, choices);
    SelectChoice(choice, 4);

    if (label)
    {
        // This spacer pushes the label to the right. In the list form the spacer at the end has a
        // hundred times its share, so label and list sit close to the left.
        rowSizer->AddStretchSpacer(1);
        rowSizer->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxBOTTOM, choiceMode ? 8 : 0);
    }
    if (choiceMode)
    {
        // Both forms create all the controls and hide those they don't use, so the other methods
        // can call them without null tests. The hidden ones are left out of the sizer and take no
        // room.
        edit->Hide();
        slider->Hide();
        minLabel->Hide();
        maxLabel->Hide();
        rowSizer->AddSpacer(4);
        rowSizer->Add(choice, 0, wxALIGN_CENTER_VERTICAL | wxBOTTOM, 8);
        rowSizer->AddStretchSpacer(100);
    }
    else
    {
        choice->Hide();
        rowSizer->Add(edit, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
        rowSizer->Add(minLabel, 0, wxALIGN_CENTER_VERTICAL);
        rowSizer->Add(slider, 0, wxALIGN_CENTER_VERTICAL);
        rowSizer->Add(maxLabel, 0, wxALIGN_CENTER_VERTICAL);
    }
    value = 4.0f;
}

// Maps linearly and cuts off the fraction: with a range of 0 to 20 on 160 positions, 4 gives 32
// and so does 4.1. The value isn't clamped to the range here.
int CommonValue::ValueToPosition(double x) const
{
    const double lo = edit->GetMin();
    const double hi = edit->GetMax();
    // An empty range has one place only.
    if (hi == lo) return 0;
    return int((x - lo) * double(slider->GetMax()) / (hi - lo));
}

double CommonValue::PositionToValue(int p) const
{
    const double lo = edit->GetMin();
    const double hi = edit->GetMax();
    return (hi - lo) * double(p) / double(slider->GetMax()) + lo;
}

void CommonValue::EnableControls(bool enable)
{
    // A hidden control counts as done, so the form in use decides. The early return spares
    // repeated enabling while the user types, as OnEditChanged calls this for every change. The
    // edit isn't handled here; ShowOff and ShowOn do that.
    const bool sliderDone = !slider->IsShown() || slider->IsEnabled() == enable;
    const bool choiceDone = !choice->IsShown() || choice->IsEnabled() == enable;
    if (sliderDone && choiceDone) return;
    if (choice->IsShown()) choice->Enable(enable);
    if (slider->IsShown())
    {
        slider->Enable(enable);
        minLabel->Enable(enable);
        maxLabel->Enable(enable);
    }
}

void CommonValue::ShowOff()
{
    edit->Disable();
    edit->SetText(wxString());
    EnableControls(false);
    // The text is blanked, but slider and choice keep showing the stored value in their disabled
    // state.
    slider->SetValue(ValueToPosition(value));
    SelectChoice(choice, value);
}

void CommonValue::ShowOn()
{
    if (!edit->IsEnabled()) edit->Enable();
    edit->ShowValue(value, false);
    slider->SetValue(ValueToPosition(value));
    SelectChoice(choice, value);
    EnableControls(true);
}

void CommonValue::ShowMixed()
{
    // The numeric form blanks the edit and disables the slider until OnEditChanged enables it with
    // a new value. The list form stays enabled with nothing selected, so that a choice can be
    // made.
    if (edit->IsShown())
    {
        edit->SetText(wxString());
        EnableControls(false);
    }
    if (choiceMode) choice->SetSelection(wxNOT_FOUND);
}

void CommonValue::OnSliderMoved()
{
    // The value member isn't set here. The edit is given the number and its change event leads to
    // OnEditChanged, which stores it.
    const float v = float(PositionToValue(slider->GetValue()));
    edit->ShowValue(v, true);
}

void CommonValue::OnEditChanged()
{
    const double v = edit->GetValue();
    slider->SetValue(ValueToPosition(v));
    // State and value are assigned directly instead of through a Set, which would end in ShowOn
    // and rewrite the edit's text while the user is typing.
    value = float(v);
    EnableControls(true);
    state = kActive;
    SelectChoice(choice, v);
}

void CommonValue::OnChoiceMade()
{
    // The item's index is the value, so the third item stores 2.0. Edit and slider are hidden in
    // this form and aren't updated.
    value = float(choice->GetSelection());
    EnableControls(true);
    state = kActive;
}
