// The numeric entry control of every panel: a text field with up/down buttons and an optional
// unit label, holding a value kept inside a range. Changes are announced by a posted
// tcEVT_EDITRANGE_CHANGED command event (id: the control's id, object: the control); receivers
// read the value with GetValue.
#pragma once

#include <wx/event.h>
#include <wx/panel.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

class wxStaticText;

wxDECLARE_EVENT(tcEVT_EDITRANGE_CHANGED, wxCommandEvent);

class tcEditRange : public wxPanel
{
public:
    // The text field.
    class Edit : public wxTextCtrl
    {
    public:
        explicit Edit(tcEditRange* owner);
        bool ProcessEvent(wxEvent& event) override;

    private:
        void OnText(wxCommandEvent& event);
        void OnChar(wxKeyEvent& event);
        void OnSetFocus(wxFocusEvent& event);
        void OnKillFocus(wxFocusEvent& event);
        tcEditRange* owner;
        wxDECLARE_EVENT_TABLE();
    };

    // The up/down buttons; only their up and down events count.
    class Spin : public wxSpinButton
    {
    public:
        explicit Spin(tcEditRange* owner);

    private:
        void OnUp(wxSpinEvent& event);
        void OnDown(wxSpinEvent& event);
        tcEditRange* owner;
        wxDECLARE_EVENT_TABLE();
    };

    tcEditRange(wxWindow* parent, int id, int minIntegerDigits, int minDecimals, int maxDecimals,
                double value, double minimum, double maximum, double step, const wxString& unitLabel);
    // For the class-information factory only: no text field, no buttons.
    tcEditRange();
    ~tcEditRange() override;

    double GetValue() const { return value; }
    double GetMin() const { return minimum; }
    double GetMax() const { return maximum; }
    // Clamps and stores; with notify, OnValueChanged and then (unless it handled the change) one
    // posted event per actual change. The text field is left as it is.
    void SetValue(double value, bool notify);
    // SetValue, then the value is shown.
    void ShowValue(double value, bool notify);
    void UpdateText();
    void SetDigits(int minIntegerDigits, int minDecimals, int maxDecimals);
    // Neither re-clamps nor redraws.
    void SetRange(double minimum, double maximum);
    void SetStep(double step) { this->step = step; }
    // As if typed; a non-empty text enables the buttons.
    void SetText(const wxString& text);
    void SetUnitLabel(const wxString& text);
    // The field's text as a number: the user's locale first, then the C format with ',' and the
    // Arabic decimal separator read as '.'. The value is written only on success.
    bool ParseText(double& out) const;
    void OnKey(wxKeyEvent& event);
    // True: the change was handled and no event is posted.
    virtual bool OnValueChanged() { return false; }

    Edit* GetEdit() const { return edit; }
    Spin* GetSpin() const { return spin; }
    wxStaticText* GetUnitLabel() const { return unitLabel; }

private:
    Edit* edit = nullptr;
    Spin* spin = nullptr;
    wxStaticText* unitLabel = nullptr;
    double value = -1;
    double minimum = 0;
    double maximum = 0;
    double step = 1;
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;

    wxDECLARE_DYNAMIC_CLASS(tcEditRange);
};
