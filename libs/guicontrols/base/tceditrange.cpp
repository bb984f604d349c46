/*
 * Keeps one number in step with a text field, a pair of buttons and the keyboard. Typed text goes
 * through ParseText into SetValue and stays as typed until the focus leaves; buttons and stepping
 * keys change the value and redraw the text at once. All these paths meet in SetValue, which
 * clamps, drops non-changes and announces the rest. The two child windows hold a pointer back to
 * the control and call into it.
 */
#include "libs/guicontrols/base/tceditrange.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/valtext.h>

#include "libs/units/numbertext.h"

wxDEFINE_EVENT(tcEVT_EDITRANGE_CHANGED, wxCommandEvent);

wxIMPLEMENT_DYNAMIC_CLASS(tcEditRange, wxPanel);

// clang-format off
wxBEGIN_EVENT_TABLE(tcEditRange::Edit, wxTextCtrl)
    EVT_TEXT(wxID_ANY, tcEditRange::Edit::OnText)
    EVT_CHAR(tcEditRange::Edit::OnChar)
    EVT_SET_FOCUS(tcEditRange::Edit::OnSetFocus)
    EVT_KILL_FOCUS(tcEditRange::Edit::OnKillFocus)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(tcEditRange::Spin, wxSpinButton)
    EVT_SPIN_UP(wxID_ANY, tcEditRange::Spin::OnUp)
    EVT_SPIN_DOWN(wxID_ANY, tcEditRange::Spin::OnDown)
wxEND_EVENT_TABLE()
    // clang-format on

    tcEditRange::Edit::Edit(tcEditRange* o)
    : owner(o)
{
    // Wide enough for four digits on each side of the decimal point, measured in the control's
    // font.
    const int width = o->GetTextExtent(wxS("####.####")).x;
    Create(o, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1), 0,
           wxTextValidator(wxFILTER_NUMERIC), wxS("text"));
}

bool tcEditRange::Edit::ProcessEvent(wxEvent& event)
{
    // A press in the field is offered to the control first, so owners can react to clicks on it.
    if (event.GetEventType() == wxEVT_LEFT_DOWN && owner->HandleWindowEvent(event)) return true;
    return wxTextCtrl::ProcessEvent(event);
}

void tcEditRange::Edit::OnText(wxCommandEvent& event)
{
    double number;
    if (owner->ParseText(number))
    {
        // The field is not redrawn here, as that would disturb the user's typing. With a range of
        // 0 to 100, typing "150" stores 1, 15 and then 100, while the field shows 150 until it
        // loses the focus. Text that is no number leaves the last value in place.
        owner->SetValue(number, true);
        owner->Enable(true);
    }
    event.Skip();
}

void tcEditRange::Edit::OnChar(wxKeyEvent& event)
{
    owner->OnKey(event);
}

void tcEditRange::Edit::OnSetFocus(wxFocusEvent& event)
{
    // Selecting everything lets the next key replace the number. The event is skipped because the
    // native field needs its focus events too.
    SelectAll();
    event.Skip();
}

void tcEditRange::Edit::OnKillFocus(wxFocusEvent& event)
{
    owner->UpdateText();
    event.Skip();
}

tcEditRange::Spin::Spin(tcEditRange* o) : owner(o)
{
    // The buttons' own position is not used; wrapping keeps both arrows sending events when that
    // position reaches an end.
    Create(o, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS | wxSP_WRAP,
           wxS("wxSpinButton"));
}

void tcEditRange::Spin::OnUp(wxSpinEvent&)
{
    owner->SetValue(owner->GetValue() + owner->step, true);
    // Redrawn even when the value did not change, so out-of-range text left in the field gives way
    // to the clamped value.
    owner->UpdateText();
}

void tcEditRange::Spin::OnDown(wxSpinEvent&)
{
    owner->SetValue(owner->GetValue() - owner->step, true);
    owner->UpdateText();
}

tcEditRange::tcEditRange() = default;

tcEditRange::tcEditRange(wxWindow* parent, int id, int minInt, int minDec, int maxDec, double initial,
                         double mn, double mx, double stp, const wxString& label)
{
    wxPanel::Create(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                    wxS("panel"));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    edit = new Edit(this);
    sizer->Add(edit, 1, wxALL | wxALIGN_CENTER_VERTICAL, 4);
    sizer->AddSpacer(2);
    spin = new Spin(this);
    // As high as the field, but GTK cannot draw its buttons below their own minimum height.
    spin->SetMinSize(wxSize(-1, std::max(edit->GetSize().y, spin->GetBestSize().y)));
    sizer->Add(spin, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 2);
    // Tab goes from field to field: the buttons are for the mouse, the arrow keys step already.
    spin->DisableFocusFromKeyboard();
    if (!label.empty())
    {
        sizer->Add(10, 0, 0, wxALIGN_CENTER, 0);
        unitLabel =
            new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxS("staticText"));
        sizer->Add(unitLabel, 0, wxALIGN_CENTER, 0);
    }
    SetSizerAndFit(sizer);

    // The digits must be set before UpdateText, which formats with them. The bounds and the value
    // are stored directly, so construction announces no change.
    SetDigits(minInt, minDec, maxDec);
    minimum = mn;
    maximum = mx;
    // When the bounds cross, the maximum wins.
    value = std::min(maximum, std::max(minimum, initial));
    UpdateText();
    step = stp;
}

tcEditRange::~tcEditRange()
{
    // The children go while the control they point to still exists. A deleted window takes itself
    // off its parent's list, so the panel does not delete it again.
    delete edit;
    edit = nullptr;
    delete spin;
    spin = nullptr;
}

void tcEditRange::SetValue(double v, bool notify)
{
    const double c = std::min(maximum, std::max(minimum, v));
    // The clamped value is compared: a step up from 100 with a maximum of 100 announces nothing.
    if (c == value) return;
    value = c;
    if (!notify) return;
    // The new value is already stored, so an override can read it with GetValue.
    if (OnValueChanged()) return;
    wxCommandEvent event(tcEVT_EDITRANGE_CHANGED, GetId());
    event.SetEventObject(this);
    // The event is queued, not handled here. After two quick changes both receivers' calls may
    // read the later value.
    AddPendingEvent(event);
}

void tcEditRange::ShowValue(double v, bool notify)
{
    SetValue(v, notify);
    UpdateText();
}

void tcEditRange::UpdateText()
{
    if (!edit) return;
    // ChangeValue sends no text event; SetValue would lead back into OnText and parse the rounded
    // text as a new value.
    edit->ChangeValue(FormatNumber(minIntegerDigits, minDecimals, maxDecimals, value));
    if (spin && !spin->IsEnabled()) spin->Enable(true);
}

void tcEditRange::SetDigits(int minInt, int minDec, int maxDec)
{
    minIntegerDigits = minInt;
    minDecimals = minDec;
    maxDecimals = maxDec;
}

void tcEditRange::SetRange(double mn, double mx)
{
    // The new bounds take effect at the next SetValue, so set them before showing a value that
    // depends on them.
    if (!edit) return;
    minimum = mn;
    maximum = mx;
}

void tcEditRange::SetText(const wxString& text)
{
    if (!edit) return;
    // SetValue of the text field does send a text event, so the text is parsed, clamped and
    // announced through OnText. An empty text blanks the field and keeps the number.
    edit->SetValue(text);
    if (!text.empty() && spin) spin->Enable(true);
}

void tcEditRange::SetUnitLabel(const wxString& text)
{
    // A control made without a label gets one on the first call.
    if (unitLabel)
        unitLabel->SetLabel(text);
    else
    {
        unitLabel =
            new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, wxS("staticText"));
        if (GetSizer()) GetSizer()->Add(unitLabel, 0, wxALIGN_CENTER, 0);
    }
    Fit();
}

bool tcEditRange::ParseText(double& out) const
{
    if (!edit) return false;
    const wxString text = edit->GetValue();
    double number;
    // Both readings refuse "nan", "inf" and hexadecimal: a pasted "nan" would otherwise clamp to
    // the minimum and post a change.
    if (ParseWholeDoubleLocale(text, number))
    {
        out = number;
        return true;
    }
    // Where the locale reading refuses "1,5", it is read here as "1.5".
    wxString c = text;
    c.Replace(wxS(","), wxS("."));
    c.Replace(wxString(wxUniChar(0x066B)), wxS("."));
    if (ParseWholeDoubleC(c, number))
    {
        out = number;
        return true;
    }
    return false;
}

void tcEditRange::OnKey(wxKeyEvent& event)
{
    // The modifiers multiply: Shift with Ctrl gives 20 steps, and Page Up with both gives 200.
    // Stepping starts from the stored value, not from the text.
    double m = event.ShiftDown() ? 2 : 1;
    if (event.ControlDown()) m *= 10;
    if (event.AltDown()) m *= 100;
    switch (event.GetKeyCode())
    {
    case WXK_UP:
    case WXK_NUMPAD_UP:
        ShowValue(value + m * step, true);
        return;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        ShowValue(value - m * step, true);
        return;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
        ShowValue(value + 10 * m * step, true);
        return;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
        ShowValue(value - 10 * m * step, true);
        return;
    case WXK_TAB:
    {
        wxNavigationKeyEvent nav;
        nav.SetFromTab(true);
        nav.SetDirection(!event.ShiftDown());
        nav.SetWindowChange(event.ControlDown());
        nav.SetEventObject(GetParent());
        // Names the whole control as the starting point, so navigation goes on to its sibling and
        // not to a window inside it.
        nav.SetCurrentFocus(this);
        if (GetParent()) GetParent()->GetEventHandler()->ProcessEvent(nav);
        // Where the toolkit moves the focus itself (GTK), the key passed on does it.
        event.Skip();
        return;
    }
    case WXK_ESCAPE:
        // Puts the stored value back in the field. Numbers accepted while typing are already
        // stored and are not undone. The key is passed on for others to handle.
        UpdateText();
        event.Skip();
        return;
    // Not skipped, so no space reaches the field.
    case WXK_SPACE:
        return;
    default:
        event.Skip();
    }
}
