// The value controls of a method page, one per setting row: a switch heading a group, a group
// heading, a numeric value (edit with slider, or a list of choices) and a check box. Each is a
// setting value itself (state and value), and every Set redraws its windows: on, off (the group
// is switched off) or mixed (the selected documents differ).
#pragma once

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "common/oxmethodsettingvalue.h"
#include "libs/guicontrols/base/tceditrange.h"

class TriStateContainer : public oxMethodSettingValue
{
public:
    explicit TriStateContainer(wxWindow* parent);
    ~TriStateContainer() override;
    TriStateContainer(const TriStateContainer&) = delete;
    TriStateContainer& operator=(const TriStateContainer&) = delete;

    void OnChanged(int32_t newState, float newValue) override;
    virtual void ShowOff() = 0;
    virtual void ShowOn() = 0;
    virtual void ShowMixed() = 0;

    // Holds the row's windows; the page adds it to its settings area, which then owns it.
    wxBoxSizer* rowSizer;

protected:
    wxWindow* parent;
};

class CheckedDelimiterContainer : public TriStateContainer
{
public:
    class CheckBox : public wxCheckBox
    {
    public:
        CheckBox(CheckedDelimiterContainer* owner, wxWindow* parent, const wxString& label);
        CheckedDelimiterContainer* owner;
    };

    CheckedDelimiterContainer(wxWindow* parent, const wxString& label, int lineWidth, int spacing);
    void ShowOff() override;
    void ShowOn() override;
    void ShowMixed() override;

    CheckBox* checkBox;
};

class LineDelimiterContainer : public TriStateContainer
{
public:
    LineDelimiterContainer(wxWindow* parent, const wxString& label, int lineWidth, int spacing);
    void ShowOff() override {}
    void ShowOn() override {}
    void ShowMixed() override {}
};

class TriStateCheckBoxContainer : public TriStateContainer
{
public:
    class CheckBox : public wxCheckBox
    {
    public:
        CheckBox(TriStateCheckBoxContainer* owner, wxWindow* parent, const wxString& label);
        TriStateCheckBoxContainer* owner;
    };

    TriStateCheckBoxContainer(wxWindow* parent, const wxString& label);
    void ShowOff() override;
    void ShowOn() override;
    void ShowMixed() override;

    CheckBox* checkBox;
};

class CommonValue;

class CommonValueEdit : public tcEditRange
{
public:
    CommonValueEdit() = default;
    CommonValueEdit(CommonValue* owner, wxWindow* parent, double minimum, double maximum, double step);
    CommonValue* owner = nullptr;

private:
    void OnEditChanged(wxCommandEvent& event);
    wxDECLARE_DYNAMIC_CLASS(CommonValueEdit);
    wxDECLARE_EVENT_TABLE();
};

class CommonValueSlider : public wxSlider
{
public:
    CommonValueSlider() = default;
    CommonValueSlider(CommonValue* owner, wxWindow* parent, int maximum);
    CommonValue* owner = nullptr;

private:
    void OnScroll(wxScrollEvent& event);
    wxDECLARE_DYNAMIC_CLASS(CommonValueSlider);
    wxDECLARE_EVENT_TABLE();
};

class CommonValueChoice : public wxChoice
{
public:
    CommonValueChoice() = default;
    CommonValueChoice(CommonValue* owner, wxWindow* parent, const wxArrayString& choices);
    CommonValue* owner = nullptr;

private:
    void OnChoice(wxCommandEvent& event);
    wxDECLARE_DYNAMIC_CLASS(CommonValueChoice);
    wxDECLARE_EVENT_TABLE();
};

class CommonValue : public TriStateContainer
{
public:
    CommonValue(wxWindow* parent, const wxString& label, float minimum, float maximum, double step);

    CommonValueEdit* GetEdit() const { return edit; }
    CommonValueSlider* GetSlider() const { return slider; }
    CommonValueChoice* GetChoice() const { return choice; }
    wxStaticText* GetLabel() const { return label; }
    wxStaticText* GetMinLabel() const { return minLabel; }
    wxStaticText* GetMaxLabel() const { return maxLabel; }
    bool IsChoiceMode() const { return choiceMode == 1; }

    int ValueToPosition(double x) const;
    double PositionToValue(int p) const;
    void EnableControls(bool enable);

    void ShowOff() override;
    void ShowOn() override;
    void ShowMixed() override;

    // The sub-controls' reactions to the user.
    void OnSliderMoved();
    void OnEditChanged();
    void OnChoiceMade();

private:
    wxStaticText* label = nullptr;
    CommonValueEdit* edit = nullptr;
    CommonValueSlider* slider = nullptr;
    CommonValueChoice* choice = nullptr;
    wxStaticText* minLabel = nullptr;
    wxStaticText* maxLabel = nullptr;
    int choiceMode = 0;
};
