/*
 * Runs one edit on a document's source image, or its reverse, with Do and Undo both going through
 * Apply. Apply refuses to start while a navigator waits, warns the owner document's first view,
 * changes the image together with the preview rectangle and size entries that depend on it, then
 * marks the document modified and sends a closing hint. Crops pass through ApplyCrop in both
 * directions. The count of waiting navigators is one atomic shared by all commands.
 */
#include "common/jobs/oxfiltercommand.h"

#include <atomic>

#include "common/jobs/filterdoc.h"
#include "common/jobs/oxupdateviewhint.h"
#include "libs/units/units.h"

namespace
{

// How many navigators are waiting for their render threads right now.
std::atomic<int32_t> navigatorsStopping{0};

const wchar_t* KindName(int32_t kind)
{
    // The index is the Kind value, so the names must stay in the enum's order.
    static const wchar_t* const names[] = {L"",
                                           L"Crop",
                                           L"Crop-Extend",
                                           L"Flip Horizontal",
                                           L"Flip Vertical",
                                           L"Rotate Left",
                                           L"Rotate Right",
                                           L"Exposure",
                                           L"Reset Image"};
    return kind >= 1 && kind <= 8 ? names[kind] : L"";
}

// The hints of this file all carry kind 6 and a set flag.
constexpr int32_t kHintKind = 6;

} // namespace

void SetNavigatorStopping(bool stopping)
{
    if (stopping)
    {
        navigatorsStopping.fetch_add(1);
        return;
    }
    int32_t n = navigatorsStopping.load();
    // A failed exchange reloads n, so the loop retries with the current count and stops at 0; a
    // surplus call with false cannot make it negative.
    while (n > 0 && !navigatorsStopping.compare_exchange_weak(n, n - 1))
    {
    }
}

bool IsNavigatorStopping()
{
    return navigatorsStopping.load() > 0;
}

// Exposure and reset are created as not undoable, so the command processor offers no Undo for
// them.
oxFilterCommand::oxFilterCommand(int32_t k, FilterDoc* doc, wxView* view)
    : wxCommand(k != kExposure && k != kResetImage, KindName(k)), kind(k), document(doc), navigator(view)
{
}

bool oxFilterCommand::Apply(bool undo)
{
    // A Do that returns false is not kept in the command processor's history.
    if (IsNavigatorStopping() || !document) return false;
    wxDocument* owner = document->GetOwnerDocument();
    if (owner && owner->GetFirstView())
    {
        oxUpdateViewHint hint(oxUpdateViewHint::kBeforeChange, kHintKind, true);
        owner->GetFirstView()->OnUpdate(nullptr, &hint);
    }

    oxImage& image = document->GetImage();
    oxImageTransform& t = image.GetTransform();
    const int q = t.GetQuarterTurns();
    switch (kind)
    {
    case kCrop:
    case kCropExtend:
        if (!undo)
        {
            const FloatRect r = t.GetRegionFloatRect();
            previousRegion.rect = r;
            previousRegion.unit = 0;
            previousRegion.valid = true;
            const IntPoint size = image.GetRegionSize();
            // The selection refers to the turned and mirrored display, so the quarter turns are
            // taken back first: q = 1 gives (-1) & 3 = 3. The result is then scaled into the
            // current region: r.x = 0.5, r.width = 0.5 and s.x = 0.5 give 0.75 of the whole image.
            const FloatRect s = selection.Transform(size.x, size.y, (-q) & 3, t.flip).rect;
            const FloatRect crop(r.x + s.x * r.width, r.y + s.y * r.height, s.width * r.width,
                                 s.height * r.height);
            t.window = DoubleRect(0, 0, 1, 1);
            t.cropAspect = -1;
            if (!ApplyCrop(crop, kind == kCrop)) return false;
        }
        else if (!ApplyCrop(previousRegion.rect, kind == kCrop))
            return false;
        document->UpdateCropAspect();
        break;
    case kFlipHorizontal:
    case kFlipVertical:
    {
        // A mirror is its own inverse, so undo runs the same steps.
        const bool horizontal = kind == kFlipHorizontal;
        const int m = horizontal ? 0 : 2;
        document->TransformPreviewRect(m, true);
        // The mirror is always about the displayed axis.
        t.Rotate((q & 1) == 0 ? m : (horizontal ? 2 : 0), true);
        break;
    }
    case kRotateLeft:
    case kRotateRight:
    {
        const bool left = kind == kRotateLeft;
        // A left turn is 3 quarter turns and its undo 1, together a full 4.
        const int turns = undo ? (left ? 1 : 3) : (left ? 3 : 1);
        document->TransformPreviewRect(turns, false);
        document->SwapSizeEntries();
        t.Rotate(turns, false);
        document->UpdateCropAspect();
        break;
    }
    case kExposure:
        image.FlushCache();
        document->Modify(true);
        image.exposure = exposure;
        break;
    case kResetImage:
        if (undo) return false;
        document->TransformPreviewRect(4 - q, t.flip);
        t.Reset();
        t.SetImageSize(image.GetImageInfo());
        document->Clear();
        break;
    default:
        return false;
    }

    document->Modify(true);
    // Crops and flips sort below kRotateLeft and go just to the command's navigator, if it has
    // one.
    const bool everyone = kind >= kRotateLeft || !navigator;
    if (everyone)
    {
        if (owner)
        {
            oxUpdateViewHint hint(oxUpdateViewHint::kChangedForAll, kHintKind, true);
            owner->UpdateAllViews(nullptr, &hint);
        }
    }
    else
    {
        oxUpdateViewHint hint(oxUpdateViewHint::kChangedForNavigator, kHintKind, true);
        navigator->OnUpdate(navigator, &hint);
    }
    return true;
}

bool oxFilterCommand::ApplyCrop(const FloatRect& crop, bool scale)
{
    oxImage& image = document->GetImage();
    const IntPoint before = image.GetRegionSize();
    SourceRect rect;
    rect.rect = crop;
    rect.unit = 0;
    rect.valid = true;
    if (!image.GetTransform().SetCropRect(rect)) return false;
    document->SetPreviewRect(SourceRect());
    if (!scale) return true;
    const IntPoint after = image.GetRegionSize();
    if (before.x <= 0 || before.y <= 0) return true;
    // A region 4000 wide cut to 2000 gives sx = 0.5, so an absolute entry of 10 becomes 5. Even
    // entries follow the width, odd ones the height; negative values and relative units stay as
    // they are.
    const float sx = float(after.x) / float(before.x);
    const float sy = float(after.y) / float(before.y);
    for (int i = 0; i < oxSizeSettings::kEntries; ++i)
    {
        const double v = document->GetValue(i);
        const int unit = document->GetUnit(i);
        if (v < 0 || !Units::IsAbsolute(unit)) continue;
        document->SetValue(i, Units::kNone, v * ((i % 2) == 0 ? sx : sy));
    }
    return true;
}
