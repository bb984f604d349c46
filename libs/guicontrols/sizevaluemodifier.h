// One value control of the size panel as the size view sees it: which size entry it edits
// (that depends on its unit), its value, unit and text, and how to show a value or switch the
// unit without sending a change.
#pragma once

#include <cstdint>

#include <wx/string.h>

class tcEditDimension;
class wxWindow;

class SizeValueModifier
{
public:
    virtual ~SizeValueModifier() = default;
    virtual int GetSizeValueIndex() = 0;
    virtual double GetValue() = 0;
    virtual int GetUnit() = 0;
    virtual wxString GetText() = 0;
    virtual wxWindow* GetControl() = 0;
    // Shows the value; no change is sent.
    virtual void SetValue(double value) = 0;
    // An empty text shows that there is no value.
    virtual void SetText(const wxString& text) = 0;
    // The reference pixels and the resolution set the range.
    virtual void SetUnit(int unit, double reference, double resolution) = 0;
};

// Over a tcEditDimension made as a child of the parent; the control belongs to the parent
// window, the modifier to whoever made it.
class EditSizeValueModifier : public SizeValueModifier
{
public:
    EditSizeValueModifier(wxWindow* parent, int unitCategory, uint32_t maxPixels, bool horizontal);

    int GetSizeValueIndex() override;
    double GetValue() override;
    int GetUnit() override;
    wxString GetText() override;
    wxWindow* GetControl() override;
    void SetValue(double value) override;
    void SetText(const wxString& text) override;
    void SetUnit(int unit, double reference, double resolution) override;

    tcEditDimension* GetEdit() const { return edit; }

private:
    tcEditDimension* edit;
};
