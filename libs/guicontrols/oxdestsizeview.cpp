/*
 * Connects the size logic of the base class to the controls of one panel. The constructor creates
 * the panel on the parent, and the two then hold plain pointers to each other: whichever goes
 * first clears the other's pointer, so the methods test the panel before using it. Entry indexes
 * are mapped to fields and unit lists here, and document updates arrive through OnUpdate, which
 * refreshes the title, the fields and the button in that order.
 */
#include "libs/guicontrols/oxdestsizeview.h"

#include <wx/choice.h>

#include "common/jobs/oxfilterdocselection.h"
#include "common/jobs/oxupdateviewhint.h"
#include "common/oxsizesettings.h"
#include "libs/guicontrols/base/tcunitctrl.h"
#include "libs/guicontrols/oxdestsizepanel.h"
#include "libs/guicontrols/sizevaluemodifier.h"
#include "libs/units/units.h"

oxDestSizeView::oxDestSizeView(wxWindow* parent, bool withCrop)
    : panel(new oxDestSizePanel(parent, this, withCrop))
{
}

oxDestSizeView::~oxDestSizeView()
{
    if (panel) panel->ForgetView();
}

void oxDestSizeView::SetSizeUnit(int unit)
{
    if (!panel) return;
    if (tcUnitCtrl* choice = panel->GetSizeUnitChoice()) choice->SelectUnit(unit);
}

void oxDestSizeView::SetResolutionUnit(int unit)
{
    if (!panel) return;
    if (tcUnitCtrl* choice = panel->GetResolutionUnitChoice()) choice->SelectUnit(unit);
}

oxFilterDocSelection* oxDestSizeView::GetSizeDocument()
{
    // Gives null when no document is attached or it is of another type; the base class then leaves
    // everything unchanged.
    return dynamic_cast<oxFilterDocSelection*>(GetDocument());
}

void oxDestSizeView::SetAspectChoice(int sizeMode)
{
    if (!panel) return;
    int item = wxNOT_FOUND;
    if (sizeMode == kSizeModeAsSet)
        item = 1;
    else if (sizeMode == 1)
        item = 0;
    else if (sizeMode == kSizeModeCrop && panel->HasCropItem())
        item = 2;
    // A mode matching no item clears the selection, which is also how differing modes are shown.
    // SetSelection sends no wxEVT_CHOICE, so this does not start another mode change.
    panel->GetAspectChoice()->SetSelection(item);
}

SizeValueModifier* oxDestSizeView::GetValueModifier(int index)
{
    if (!panel) return nullptr;
    if (index == oxSizeSettings::kResolution) return panel->GetResolutionModifier();
    if (index == oxSizeSettings::kSecondResolution || !oxSizeSettings::IsEntry(index)) return nullptr;
    tcUnitCtrl* choice = panel->GetSizeUnitChoice();
    const int category = choice->GetCategory();
    // Pixel and print sizes share the same two fields, so an index resolves only while the unit
    // list is in its group, or covers all sizes.
    if (Units::GetSizeValueGroup(index) != category && category != Units::kCategoryAllSizes) return nullptr;
    const int unit = choice->GetUnit();
    if (category != Units::kCategoryAllSizes || (unit >= 0 && unit <= Units::kPoint))
        return Units::IsWidthValue(index) ? panel->GetWidthModifier() : panel->GetHeightModifier();
    return nullptr;
}

wxWindow* oxDestSizeView::GetUnitChoice(int index)
{
    if (!panel) return nullptr;
    if (index == oxSizeSettings::kResolution || index == oxSizeSettings::kSecondResolution)
        return panel->GetResolutionUnitChoice();
    if (!oxSizeSettings::IsEntry(index)) return nullptr;
    tcUnitCtrl* choice = panel->GetSizeUnitChoice();
    const int category = choice->GetCategory();
    // Same test as in GetValueModifier; keep the two in step, since UpdateControls and
    // ChangeSizeMode pair their results.
    if (Units::GetSizeValueGroup(index) != category && category != Units::kCategoryAllSizes) return nullptr;
    const int unit = choice->GetUnit();
    if (category != Units::kCategoryAllSizes || (unit >= 0 && unit <= Units::kPoint)) return choice;
    return nullptr;
}

void oxDestSizeView::UpdateAdjustButton()
{
    if (panel) panel->UpdateAdjustButton();
}

void oxDestSizeView::OnUpdate(wxView*, wxObject* hint)
{
    if (!panel) return;
    panel->UpdateHeader();
    // A null or foreign hint names no edited entry and so refreshes every field.
    if (auto* h = dynamic_cast<oxUpdateViewHint*>(hint))
        UpdateControls(h->kind, h->flag);
    else
        UpdateControls(Units::kNoSizeValue, true);
    UpdateAdjustButton();
}
