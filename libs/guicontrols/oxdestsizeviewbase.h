// The view through which the user sets the output size of every selected job: it registers the
// size panel's value controls and unit choices, turns a typed value, a unit change or an aspect
// change into the same edit of every selected document, and shows the documents' sizes in the
// controls again. The size arithmetic between the six size entries lives here.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/docview.h>

class FilterDoc;
class oxFilterDocSelection;
class oxSizeSettings;
class SizeValueModifier;
class wxCommandEvent;

class oxDestSizeViewBase : public wxView
{
public:
    oxDestSizeViewBase() = default;
    ~oxDestSizeViewBase() override;

    virtual oxFilterDocSelection* GetSizeDocument() = 0;
    virtual void SetAspectChoice(int sizeMode) = 0;
    virtual SizeValueModifier* GetValueModifier(int index) = 0;
    // A tcUnitCtrl, or null.
    virtual wxWindow* GetUnitChoice(int index) = 0;
    virtual void UpdateAdjustButton() = 0;

    // Controls that are neither a tcEditRange nor a choice are not registered.
    void RegisterValueModifier(SizeValueModifier* modifier);
    // Only choices are registered.
    void RegisterUnitChoice(wxWindow* choice);
    void ClearRegistrations();
    const std::vector<SizeValueModifier*>& GetValueModifiers() const { return modifiers; }

    void ChangeSizeMode(int mode);
    // Applies the entries set in the source model (a value edit) or the units it carries (a
    // unit change) to every selected document; index is the entry announced in the hint.
    void ApplySizeEdit(const oxSizeSettings& source, int index, bool userEdit);
    void OnSizeValueEdited(int index, int unit, double value);
    void OnSizeUnitChanged(int unit);
    // Shows the documents' sizes; edited is the entry just typed in (6: none).
    void UpdateControls(int edited, bool userEdit);

protected:
    void OnValueModifierChanged(wxCommandEvent& event);
    void OnUnitChoice(wxCommandEvent& event);

private:
    // The divisor of a resolution edit; not above 0 leaves the pixel entries as they are.
    static double ResolutionDivisor(FilterDoc* doc, int newUnit, double sourceDpi);
    void ApplyToDocument(FilterDoc* doc, const oxSizeSettings& source);

    std::vector<SizeValueModifier*> modifiers;
    std::vector<wxWindow*> unitChoices;
};
