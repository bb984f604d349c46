/*
 * Turns edits in the size controls into changes of all selected documents, then writes the
 * documents' state back to the controls. Registered controls report to the event handlers, which
 * pack the edit into an oxSizeSettings and pass it to ApplySizeEdit; that applies it to each
 * document and notifies the views. UpdateControls covers the way back and leaves a field blank
 * where documents disagree. Entries 0 and 1 are pixel width and height, 2 and 3 the print size, 4
 * and 5 the two resolutions. An entry that is not set is implied by the others and computed on
 * demand.
 */
#include "libs/guicontrols/oxdestsizeviewbase.h"

#include <algorithm>

#include <wx/choice.h>

#include "common/jobs/filterdoc.h"
#include "common/jobs/oxfilterdocselection.h"
#include "common/jobs/oxupdateviewhint.h"
#include "common/oxsizesettings.h"
#include "formats/basicimageinfo.h"
#include "libs/guicontrols/base/tceditrange.h"
#include "libs/guicontrols/base/tcunitctrl.h"
#include "libs/guicontrols/sizevaluemodifier.h"
#include "libs/guicontrols/sizeviewshell.h"
#include "libs/units/units.h"

namespace
{

// What the size model assumes for a source that names no resolution.
constexpr double kAssumedDpi = 96.0;

double KnownDpi(double dpi)
{
    // Zero and negative values both count as no resolution, which also keeps the result usable as
    // a divisor.
    return dpi > 0 ? dpi : kAssumedDpi;
}

bool KeepsProportions(int mode)
{
    // In these modes one axis may be left unset because it follows from the other. Callers rely on
    // this to decide whether the second axis must be cleared or written out.
    return mode == 1 || mode == kSizeModeHeightFromWidth || mode == kSizeModeWidthFromHeight;
}

void ClearEntry(oxSizeSettings& settings, int index)
{
    settings.SetValue(index, Units::kNone, -1.0);
    settings.SetUnit(index, Units::kNone);
}

int UnitOfChoice(wxWindow* choice)
{
    auto* units = dynamic_cast<tcUnitCtrl*>(choice);
    // A null window also ends here, because dynamic_cast of null is null; callers check the result
    // with IsValid and fall back to a default unit.
    return units ? units->GetUnit() : Units::kNone;
}

int GroupDefaultUnit(int index)
{
    return Units::GetDefault(Units::GetSizeValueGroup(index));
}

// The output slot of the size computation that answers for an entry.
void AskFor(int index, oxSizeValue& value, oxSizeValue* slots[5])
{
    for (int i = 0; i < 5; ++i)
        slots[i] = nullptr;
    // ComputeDestSize takes five outputs, and a null one is not asked for. Entry 2 goes to
    // slots[2], while both resolutions, 4 and 5, use slots[4].
    slots[index < 4 ? index : 4] = &value;
}

oxUpdateViewHint SizeHint(int value, bool flag)
{
    return oxUpdateViewHint(6, value, flag);
}

} // namespace

oxDestSizeViewBase::~oxDestSizeViewBase()
{
    // Controls that outlive the view must not call it any more; a panel that went first has
    // emptied the lists.
    for (SizeValueModifier* m : modifiers)
    {
        wxWindow* control = m->GetControl();
        if (auto* edit = dynamic_cast<tcEditRange*>(control))
            edit->Unbind(tcEVT_EDITRANGE_CHANGED, &oxDestSizeViewBase::OnValueModifierChanged, this);
        else if (auto* choice = dynamic_cast<wxChoice*>(control))
            choice->Unbind(wxEVT_CHOICE, &oxDestSizeViewBase::OnValueModifierChanged, this);
    }
    for (wxWindow* c : unitChoices)
        c->Unbind(wxEVT_CHOICE, &oxDestSizeViewBase::OnUnitChoice, this);
}

void oxDestSizeViewBase::RegisterValueModifier(SizeValueModifier* modifier)
{
    // Only a modifier whose control was bound enters the list, so the destructor unbinds exactly
    // what was bound here. The list does not own the modifiers; they must stay alive until the
    // view is destroyed or ClearRegistrations is called.
    if (!modifier) return;
    wxWindow* control = modifier->GetControl();
    if (auto* edit = dynamic_cast<tcEditRange*>(control))
        edit->Bind(tcEVT_EDITRANGE_CHANGED, &oxDestSizeViewBase::OnValueModifierChanged, this);
    else if (auto* choice = dynamic_cast<wxChoice*>(control))
        choice->Bind(wxEVT_CHOICE, &oxDestSizeViewBase::OnValueModifierChanged, this);
    else
        return;
    modifiers.push_back(modifier);
}

void oxDestSizeViewBase::RegisterUnitChoice(wxWindow* choice)
{
    auto* list = dynamic_cast<wxChoice*>(choice);
    if (!list) return;
    unitChoices.push_back(choice);
    list->Bind(wxEVT_CHOICE, &oxDestSizeViewBase::OnUnitChoice, this);
}

void oxDestSizeViewBase::ClearRegistrations()
{
    // Nothing is unbound here, so this suits controls that are themselves being destroyed. A
    // control that lived on would still call the view, and the destructor could no longer find it
    // to unbind it.
    modifiers.clear();
    unitChoices.clear();
}

void oxDestSizeViewBase::OnValueModifierChanged(wxCommandEvent& event)
{
    // The modifier is found by the control that sent the event. A handled event is not skipped and
    // goes no further; one from an unlisted control is passed on.
    for (SizeValueModifier* m : modifiers)
        if (m->GetControl() == event.GetEventObject())
        {
            OnSizeValueEdited(m->GetSizeValueIndex(), m->GetUnit(), m->GetValue());
            return;
        }
    event.Skip();
}

void oxDestSizeViewBase::OnSizeValueEdited(int index, int unit, double value)
{
    if (!oxSizeSettings::IsEntry(index)) return;
    oxSizeSettings edit;
    // The edit carries a single entry, which is how ApplyToDocument tells a typed value from a
    // mere change of unit.
    edit.Clear();
    edit.SetValue(index, unit, value);
    ApplySizeEdit(edit, index, true);
}

void oxDestSizeViewBase::OnUnitChoice(wxCommandEvent& event)
{
    wxWindow* found = nullptr;
    for (wxWindow* c : unitChoices)
        if (c == event.GetEventObject()) found = c;
    auto* units = dynamic_cast<tcUnitCtrl*>(found);
    if (!units)
    {
        event.Skip();
        return;
    }
    // The new unit is handed to the shell before the documents are converted. The list's category
    // decides whether it is the size or the resolution unit; any other category changes nothing.
    const int unit = units->GetUnit();
    switch (units->GetCategory())
    {
    case Units::kCategoryPixels:
    case Units::kCategoryPrint:
    case Units::kCategoryAllSizes:
        SizeViewShell::SetSizeUnit(unit);
        break;
    case Units::kCategoryResolution:
        SizeViewShell::SetDensityUnit(unit);
        break;
    default:
        event.Skip();
        return;
    }
    OnSizeUnitChanged(unit);
}

void oxDestSizeViewBase::OnSizeUnitChanged(int unit)
{
    // Only units are set, for both axes, and no values: ApplyToDocument then converts what each
    // document has. Passing false for userEdit makes UpdateControls refresh the edited field too,
    // since its number changes with the unit.
    const int h = Units::GetSizeValueIndex(unit, true);
    const int v = Units::GetSizeValueIndex(unit, false);
    oxSizeSettings change;
    change.Clear();
    if (oxSizeSettings::IsEntry(h)) change.SetUnit(h, unit);
    if (oxSizeSettings::IsEntry(v)) change.SetUnit(v, unit);
    ApplySizeEdit(change, h, false);
}

double oxDestSizeViewBase::ResolutionDivisor(FilterDoc* doc, int newUnit, double sourceDpi)
{
    // The result is what a typed resolution is divided by to get the scale of the pixel size. With
    // nothing stored and a source of 96 ppi, typing 192 ppi gives 192 / 96 = 2; typing 200 percent
    // gives 200 / 100 = 2.
    if (doc->IsSet(oxSizeSettings::kResolution) &&
        doc->GetUnit(oxSizeSettings::kResolution) == Units::kResolutionPercent)
        return doc->GetValue(oxSizeSettings::kResolution);
    if (newUnit == Units::kResolutionPercent) return 100.0;
    if (doc->IsSet(oxSizeSettings::kResolution))
        return Units::ConvertResolution(doc->GetUnit(oxSizeSettings::kResolution), newUnit,
                                        doc->GetValue(oxSizeSettings::kResolution));
    return Units::ConvertResolution(Units::kPixelsPerInch, newUnit, KnownDpi(sourceDpi));
}

// Works in two passes. The first stores a typed value and notes which entries need a new unit; the
// second computes those entries and writes them back. With a typed value alone the second pass has
// nothing to request and clears nothing.
void oxDestSizeViewBase::ApplyToDocument(FilterDoc* doc, const oxSizeSettings& source)
{
    const tc::BasicImageInfo info = doc->GetImage().GetBasicInfo(false);
    const int mode = doc->GetSizeMode();
    bool edited = false;
    bool clearing = false;
    bool requested[oxSizeSettings::kEntries] = {};
    int requestedUnit[oxSizeSettings::kEntries];
    for (int k = 0; k < oxSizeSettings::kEntries; ++k)
    {
        requestedUnit[k] = Units::kNone;
        if (!edited && source.IsSet(k))
        {
            edited = true;
            const double value = source.GetValue(k);
            const int unit = source.GetUnit(k);
            doc->SetLeadingEntry(k);
            if (k <= oxSizeSettings::kPrintHeight)
            {
                // A pixel entry replaces the print entries it competes with, and the reverse.
                const bool pixel = k <= oxSizeSettings::kHeight;
                // For pixel width, k = 0, same is the print width, 2, and other the print height
                // on the opposite axis. The second one goes only in the proportional modes, where
                // a leftover height would contradict the new width.
                const int same = pixel ? k + 2 : k - 2;
                const int other = Units::GetOtherAxisValue(same);
                if (KeepsProportions(mode)) doc->ResetDependentSize();
                ClearEntry(*doc, same);
                if (KeepsProportions(mode)) ClearEntry(*doc, other);
            }
            else if (k == oxSizeSettings::kResolution)
            {
                // The print size stays; the pixel size follows the resolution.
                const double divisor = ResolutionDivisor(doc, unit, info.GetXDpi());
                // This must run before the new resolution is stored below, because the divisor
                // comes from the old one. With 150 ppi stored and 300 typed, r is 2 and a set
                // width of 1000 pixels becomes 2000. A divisor of zero or less leaves the pixels
                // alone.
                if (divisor > 0)
                {
                    const double r = value / divisor;
                    for (int p = oxSizeSettings::kWidth; p <= oxSizeSettings::kHeight; ++p)
                        if (doc->IsSet(p)) doc->SetValue(p, doc->GetUnit(p), doc->GetValue(p) * r);
                }
            }
            // A value the other entries imply already is not stored.
            oxSizeSettings copy;
            doc->CopyTo(&copy);
            // With the entry removed from the copy, the computation yields what the remaining
            // entries give by themselves. The copy is taken after the competing entries were
            // cleared and the pixels rescaled, so it reflects the new state.
            ClearEntry(copy, k);
            oxSizeValue result;
            result.unit = unit;
            oxSizeValue* slots[5];
            AskFor(k, result, slots);
            copy.ComputeDestSize(doc->GetSizeSource(), slots[0], slots[1], slots[2], slots[3], slots[4]);
            // Only an exact match drops the entry; a value that differs by rounding is stored.
            if (result.value == value)
                ClearEntry(*doc, k);
            else
            {
                doc->SetValue(k, unit, value);
                // A second resolution that is set follows the first, so both axes keep the same
                // value and unit.
                if (k == oxSizeSettings::kResolution && doc->IsSet(oxSizeSettings::kSecondResolution))
                    doc->SetValue(oxSizeSettings::kSecondResolution, unit, value);
            }
        }
        else if (Units::IsValid(source.GetUnit(k)))
        {
            const bool size = k <= oxSizeSettings::kPrintHeight;
            if (size) clearing = true;
            // An entry is converted if it is set, or if its counterpart in the other group is.
            // When the unit goes from centimetres to pixels with only the print width set, the
            // pixel width is requested through that counterpart and the height stays implied.
            if (doc->IsSet(k) || (size && doc->IsSet(Units::GetCounterpartSizeValue(k))))
            {
                requested[k] = true;
                requestedUnit[k] = source.GetUnit(k);
            }
        }
    }
    doc->UpdateCropAspect();

    oxSizeValue values[oxSizeSettings::kEntries];
    for (int k = 0; k < oxSizeSettings::kEntries; ++k)
        values[k].unit = requestedUnit[k];
    // All values are computed before any is written, since the computation reads the entries that
    // the next loop overwrites or clears. Entries not requested pass null.
    doc->ComputeDestSize(requested[0] ? &values[0] : nullptr, requested[1] ? &values[1] : nullptr,
                         requested[2] ? &values[2] : nullptr, requested[3] ? &values[3] : nullptr,
                         requested[4] ? &values[4] : nullptr);
    if (requested[5]) values[5].value = doc->GetDestResolution(requestedUnit[5]);
    for (int k = 0; k < oxSizeSettings::kEntries; ++k)
    {
        if (requested[k])
            doc->SetValue(k, requestedUnit[k], values[k].value);
        else if (clearing && k <= oxSizeSettings::kPrintHeight)
            ClearEntry(*doc, k);
    }
    doc->UpdateCropAspect();
}

// Shared path for typed values and unit changes. Automatic rendering is off while the documents
// are altered one by one and comes back on only after the views are updated; a return added in
// between would leave it off.
void oxDestSizeViewBase::ApplySizeEdit(const oxSizeSettings& source, int index, bool userEdit)
{
    oxFilterDocSelection* selection = GetSizeDocument();
    if (!selection || selection->GetDocCount() <= 0) return;
    SizeViewShell::EnableAutoRender(false);
    SizeViewShell::CancelPreview();
    const int64_t count = selection->GetDocCount();
    for (int64_t n = 0; n < count; ++n)
        if (FilterDoc* doc = selection->GetDoc(n)) ApplyToDocument(doc, source);
    UpdateAdjustButton();
    selection->Modify(true);
    oxUpdateViewHint hint = SizeHint(index, userEdit);
    // The null sender means that no view is left out, so this one is updated as well and refreshes
    // its controls through OnUpdate. The hint lives on the stack and is valid only during the
    // call.
    selection->UpdateAllViews(nullptr, &hint);
    SizeViewShell::EnableAutoRender(true);
}

void oxDestSizeViewBase::ChangeSizeMode(int mode)
{
    oxFilterDocSelection* selection = GetSizeDocument();
    if (!selection || selection->GetDocCount() <= 0) return;
    SizeViewShell::EnableAutoRender(false);
    SizeViewShell::CancelPreview();
    const int64_t count = selection->GetDocCount();
    for (int64_t n = 0; n < count; ++n)
    {
        FilterDoc* doc = selection->GetDoc(n);
        if (!doc) continue;
        // The old mode has to be read before SetSizeMode replaces it, as it tells whether an axis
        // was only implied.
        const int old = doc->GetSizeMode();
        if (mode == kSizeModeAsSet || mode == kSizeModeCrop || mode == kSizeModeFit)
        {
            doc->SetSizeMode(mode);
            if (KeepsProportions(old))
            {
                // The other axis was only implied so far: it keeps what the user saw.
                const IntPoint region = doc->GetImage().GetRegionSize();
                for (int j = oxSizeSettings::kWidth; j <= oxSizeSettings::kPrintHeight; ++j)
                {
                    if (!doc->IsSet(j)) continue;
                    const int o = Units::GetOtherAxisValue(j);
                    // A null control means that the entry's group is not the one on display, so
                    // there is no shown value to keep.
                    SizeValueModifier* control = GetValueModifier(o);
                    if (!control) continue;
                    int unit = UnitOfChoice(GetUnitChoice(o));
                    if (!Units::IsValid(unit)) unit = GroupDefaultUnit(o);
                    // UpdateControls blanks the field when the selected documents differ; the
                    // other axis is then worked out for each document from its own region.
                    if (!control->GetText().empty())
                        doc->SetValue(o, unit, control->GetValue());
                    else
                    {
                        double value = doc->GetValue(j);
                        const int jUnit = doc->GetUnit(j);
                        // A width of 10 cm on a 400 x 200 region gives a height of 10 * 200 / 400
                        // = 5 cm. A unit that is not absolute carries the same number to both
                        // axes, as does an empty region, which would otherwise mean dividing by
                        // zero.
                        if (Units::IsAbsolute(jUnit) && region.x > 0 && region.y > 0)
                            value = Units::IsWidthValue(j) ? value * region.y / region.x
                                                           : value * region.x / region.y;
                        doc->SetValue(o, jUnit, value);
                    }
                }
                doc->UpdateCropAspect();
            }
        }
        else if (mode == 1)
            doc->ResetDependentSize();
    }
    UpdateAdjustButton();
    selection->Modify(true);
    oxUpdateViewHint hint = SizeHint(6, true);
    selection->UpdateAllViews(nullptr, &hint);
    SizeViewShell::EnableAutoRender(true);
}

// Gathers the values and units of all selected documents, compares them and fills the fields of
// the group on display. The parameter edited names the entry that caused the update, or
// kNoSizeValue for none; userEdit says that its value was typed and must stay as it is.
void oxDestSizeViewBase::UpdateControls(int edited, bool userEdit)
{
    const bool full = edited == Units::kNoSizeValue || !userEdit;
    const int category = Units::GetSizeCategory();
    const bool pixelsAllowed = Units::IsInCategory(Units::kPixels, category);
    const bool printAllowed = Units::IsInCategory(Units::kInch, category);

    int defaults[oxSizeSettings::kEntries];
    for (int k = 0; k < oxSizeSettings::kEntries; ++k)
    {
        if (k <= oxSizeSettings::kPrintHeight)
        {
            // The unit now in the list comes first, so entries without a unit of their own keep
            // the user's choice. For resolutions without a valid choice, kNone results when print
            // units are not allowed.
            const int unit = UnitOfChoice(GetUnitChoice(k));
            defaults[k] = Units::IsValid(unit) ? unit : GroupDefaultUnit(k);
        }
        else
        {
            const int unit = UnitOfChoice(GetUnitChoice(k));
            defaults[k] = Units::IsValid(unit) ? unit : printAllowed ? Units::kPixelsPerInch : Units::kNone;
        }
    }

    oxFilterDocSelection* selection = GetSizeDocument();
    if (!selection || selection->GetDocCount() <= 0) return;
    const int64_t count = selection->GetDocCount();

    double maxWidth = 0, maxHeight = 0, maxXDpi = 0, maxYDpi = 0;
    for (int64_t n = 0; n < count; ++n)
        if (FilterDoc* doc = selection->GetDoc(n))
        {
            const tc::BasicImageInfo info = doc->GetImage().GetBasicInfo(false);
            maxWidth = std::max(maxWidth, double(info.GetWidth()));
            maxHeight = std::max(maxHeight, double(info.GetHeight()));
            maxXDpi = std::max(maxXDpi, info.GetXDpi());
            maxYDpi = std::max(maxYDpi, info.GetYDpi());
        }
    // The assumed resolution is applied to the maximum, not to each source: 0 and 300 give 300,
    // and only a selection with no known resolution gives 96.
    maxXDpi = KnownDpi(maxXDpi);
    maxYDpi = KnownDpi(maxYDpi);

    double shownValue[oxSizeSettings::kEntries];
    int shownUnit[oxSizeSettings::kEntries];
    bool valueMixed[oxSizeSettings::kEntries] = {};
    bool unitMixed[oxSizeSettings::kEntries] = {};
    int chosen[oxSizeSettings::kEntries];
    for (int k = 0; k < oxSizeSettings::kEntries; ++k)
        chosen[k] = Units::kNone;
    bool showPixels = true;
    int commonMode = -1;
    bool first = true;
    for (int64_t n = 0; n < count; ++n)
    {
        FilterDoc* doc = selection->GetDoc(n);
        if (!doc) continue;
        double value[oxSizeSettings::kEntries];
        int unit[oxSizeSettings::kEntries];
        for (int k = 0; k < oxSizeSettings::kEntries; ++k)
            if (doc->IsSet(k))
            {
                chosen[k] = doc->GetUnit(k);
                // The other axis takes the same unit, so with a width set in centimetres the
                // implied height is computed in centimetres too.
                chosen[Units::GetOtherAxisValue(k)] = doc->GetUnit(k);
            }
        for (int k = 0; k < oxSizeSettings::kEntries; ++k)
        {
            if (doc->IsSet(k))
            {
                value[k] = doc->GetValue(k);
                unit[k] = doc->GetUnit(k);
            }
            else
            {
                // A negative value means nothing to show; unless it is computed below, the field
                // ends up empty.
                value[k] = -1;
                unit[k] = Units::IsValid(chosen[k]) ? chosen[k] : defaults[k];
            }
        }

        const bool pixelSet = doc->IsSet(0) || doc->IsSet(1);
        const bool printSet = doc->IsSet(2) || doc->IsSet(3);
        if (pixelSet && printSet)
            showPixels = !printAllowed;
        else if (!pixelSet && !printSet)
        {
            const int choiceUnit = UnitOfChoice(GetUnitChoice(0));
            const int u = GetUnitChoice(0) ? choiceUnit : Units::kPixels;
            showPixels = Units::GetCategory(u) == Units::kCategoryPixels;
        }
        else if (pixelSet)
            showPixels = pixelsAllowed;
        else
            showPixels = !printAllowed;

        // First entry of the shown pair. Only its unset axes are computed; null is passed for a
        // set one, so the stored value is displayed unchanged.
        const int a = showPixels ? 0 : 2;
        if (!doc->IsSet(a) || !doc->IsSet(a + 1))
        {
            oxSizeValue w, h;
            w.unit = unit[a];
            h.unit = unit[a + 1];
            if (showPixels)
                doc->GetDestSize(doc->IsSet(a) ? nullptr : &w, doc->IsSet(a + 1) ? nullptr : &h);
            else
                doc->GetDestPrintSize(doc->IsSet(a) ? nullptr : &w, doc->IsSet(a + 1) ? nullptr : &h);
            if (!doc->IsSet(a)) value[a] = w.value, unit[a] = w.unit;
            if (!doc->IsSet(a + 1)) value[a + 1] = h.value, unit[a + 1] = h.unit;
        }
        if (printAllowed && !doc->IsSet(oxSizeSettings::kResolution) &&
            Units::IsValid(unit[oxSizeSettings::kResolution]))
            value[oxSizeSettings::kResolution] = doc->GetDestResolution(unit[oxSizeSettings::kResolution]);

        int mode = doc->GetSizeMode();
        // The proportional variants share one item in the aspect choice, so documents that differ
        // only in the leading axis do not count as mixed.
        if (KeepsProportions(mode)) mode = 1;
        if (first)
        {
            for (int k = 0; k < oxSizeSettings::kEntries; ++k)
                shownValue[k] = value[k], shownUnit[k] = unit[k];
            commonMode = mode;
            first = false;
        }
        else
        {
            for (int k = 0; k < oxSizeSettings::kEntries; ++k)
            {
                if (value[k] != shownValue[k]) valueMixed[k] = true;
                if (unit[k] != shownUnit[k]) unitMixed[k] = true;
            }
            if (mode != commonMode) commonMode = Units::kNoSizeValue;
        }
    }
    // No document could be read, so the arrays hold nothing and the controls stay as they are.
    if (first) return;

    // Width and height share one unit choice: a pair shows one unit or none.
    for (int a = 0; a < oxSizeSettings::kEntries; a += 2)
        if (unitMixed[a] || unitMixed[a + 1]) unitMixed[a] = unitMixed[a + 1] = true;
    // Values are compared as bare numbers: 10 cm and 10 inches look equal. A differing unit
    // therefore marks the value as mixed too, and the unit falls back to the default.
    for (int k = 0; k < oxSizeSettings::kEntries; ++k)
        if (unitMixed[k])
        {
            valueMixed[k] = true;
            shownUnit[k] = defaults[k];
        }

    for (int j = 0; j <= oxSizeSettings::kResolution; ++j)
    {
        const bool inShownGroup = j == oxSizeSettings::kResolution ? printAllowed
                                  : j <= oxSizeSettings::kHeight   ? showPixels
                                                                   : !showPixels;
        SizeValueModifier* control = GetValueModifier(j);
        if (!inShownGroup || !control) continue;
        const bool widthLike = j == 0 || j == 2 || j == 4;
        wxWindow* choice = GetUnitChoice(j);
        // Units are set once per pair, on the width's turn, and the height's along with it. This
        // precedes SetValue because the shown value is expressed in the shown unit. The height is
        // looked up as print first, then pixels, as either may be on display.
        if (widthLike && (edited == Units::kNoSizeValue || (j == edited && choice && !userEdit)))
        {
            control->SetUnit(shownUnit[j], maxWidth, maxXDpi);
            if (j == 0 || j == 2)
            {
                SizeValueModifier* height = GetValueModifier(3);
                if (!height) height = GetValueModifier(1);
                if (height) height->SetUnit(shownUnit[j + 1], maxHeight, maxYDpi);
            }
        }
        // The field being typed in is left alone, so that the user's text is not replaced during
        // input.
        if (!(userEdit && j == edited))
        {
            if (valueMixed[j] || shownValue[j] < 0)
                control->SetText(wxString());
            else
                control->SetValue(shownValue[j]);
        }
        // The unit list is set only in a full update, and not for the entry named as edited.
        if (full && j != edited && choice && widthLike)
            if (auto* units = dynamic_cast<tcUnitCtrl*>(choice)) units->SelectUnit(shownUnit[j]);
    }
    // With differing modes this passes kNoSizeValue in place of a mode.
    SetAspectChoice(commonMode);
}
