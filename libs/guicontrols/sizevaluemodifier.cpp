/*
 * Forwards the SizeValueModifier interface to a tcEditDimension, which the constructor creates and
 * a plain pointer holds, so that callers can read and set value, unit and text without knowing the
 * control's class.
 */
#include "libs/guicontrols/sizevaluemodifier.h"

#include "libs/guicontrols/base/tceditdimension.h"

EditSizeValueModifier::EditSizeValueModifier(wxWindow* parent, int unitCategory, uint32_t maxPixels,
                                             bool horizontal)
    : edit(new tcEditDimension(parent, unitCategory, maxPixels, horizontal))
{
}

int EditSizeValueModifier::GetSizeValueIndex()
{
    return edit->GetSizeValueIndex();
}

double EditSizeValueModifier::GetValue()
{
    return edit->GetValue();
}

int EditSizeValueModifier::GetUnit()
{
    return edit->GetUnit();
}

wxString EditSizeValueModifier::GetText()
{
    // Gives an empty text while the control has no inner edit field.
    return edit->GetEdit() ? edit->GetEdit()->GetValue() : wxString();
}

wxWindow* EditSizeValueModifier::GetControl()
{
    return edit;
}

void EditSizeValueModifier::SetValue(double value)
{
    edit->ShowValue(value, false);
}

void EditSizeValueModifier::SetText(const wxString& text)
{
    edit->SetText(text);
}

void EditSizeValueModifier::SetUnit(int unit, double reference, double resolution)
{
    edit->SetUnit(unit, reference, resolution);
}
