// The document's output size worked out against its source, and the edits of the size entries
// that follow from it.
#include "common/jobs/filterdoc.h"

#include <cmath>

#include "libs/units/units.h"

namespace
{

// Calculates the output size from the size entries and the source's pixels and resolution, and
// rewrites the entries when an edit or a change of unit category calls for it. The getters all
// pass through ComputeDestSize, which hands a fresh description of the source to the base class.
// Entries lie in pairs, width before height, and an unset one holds -1 with no unit. Code that
// moves entries must calculate the new values before clearing the old ones, because the
// calculation reads those same entries.
constexpr int kPixelPair = 0;
constexpr int kPrintPair = 2;

// Output sizes are whole pixels; the tolerance keeps a value that only arithmetic noise put
// above a whole number from gaining a pixel.
int32_t WholePixels(double value)
{
    // For example, 800.0000004 stays 800, while 800.01 becomes 801.
    return static_cast<int32_t>(std::ceil(value - 0.000001));
}

} // namespace

void FilterDoc::SetSizeMode(int mode)
{
    // The mode is stored first because UpdateCropAspect reads it back.
    oxSizeSettings::SetSizeMode(mode);
    UpdateCropAspect();
}

oxSizeSource FilterDoc::GetSizeSource()
{
    const tc::BasicImageInfo info = GetImage().GetBasicInfo(false);
    oxSizeSource source;
    source.width = info.GetWidth();
    source.height = info.GetHeight();
    source.resolution = info.GetXDpi();
    return source;
}

void FilterDoc::ComputeDestSize(oxSizeValue* width, oxSizeValue* height, oxSizeValue* printWidth,
                                oxSizeValue* printHeight, oxSizeValue* resolution)
{
    // Callers pass null for results they don't want and set the unit of each value they do want
    // beforehand.
    oxSizeSettings::ComputeDestSize(GetSizeSource(), width, height, printWidth, printHeight, resolution);
}

void FilterDoc::GetDestSize(oxSizeValue* width, oxSizeValue* height)
{
    ComputeDestSize(width, height, nullptr, nullptr, nullptr);
}

void FilterDoc::GetDestPrintSize(oxSizeValue* printWidth, oxSizeValue* printHeight)
{
    ComputeDestSize(nullptr, nullptr, printWidth, printHeight, nullptr);
}

double FilterDoc::GetDestResolution(int unit)
{
    oxSizeValue r;
    r.unit = unit;
    ComputeDestSize(nullptr, nullptr, nullptr, nullptr, &r);
    return r.value;
}

void FilterDoc::GetDestPixelSize(int32_t& width, int32_t& height)
{
    oxSizeValue w, h;
    w.unit = Units::kPixels;
    h.unit = Units::kPixels;
    GetDestSize(&w, &h);
    double dw = w.value;
    double dh = h.value;
    // In Fit mode the calculated size is only the box. FitSize takes the source's size in fw and
    // fh and changes them in place to the size that goes into that box.
    if (GetSizeMode() == kSizeModeFit)
    {
        const oxSizeSource source = GetSizeSource();
        double fw = source.width;
        double fh = source.height;
        Units::FitSize(fw, fh, dw, dh, false);
        dw = fw;
        dh = fh;
    }
    width = WholePixels(dw);
    height = WholePixels(dh);
}

bool FilterDoc::IsDestTooLarge()
{
    int32_t w = 0, h = 0;
    GetDestPixelSize(w, h);
    // The casts make a negative size a huge number, so it counts as too large too; 65500 itself is
    // still accepted.
    return static_cast<uint32_t>(w) > 65500u || static_cast<uint32_t>(h) > 65500u;
}

void FilterDoc::UpdateCropAspect()
{
    oxImageTransform& t = image.GetTransform();
    // Any opened source can be cropped to the output's aspect, also one the user never
    // cropped by hand: that is what the Crop size mode is for.
    if (!image.IsValid() || t.imageWidth == 0 || t.imageHeight == 0) return;
    // -1 stands for no aspect and remains in every mode but Crop, or when an output side is not
    // positive. In Crop mode an output of 1200 x 800 gives 1.5.
    t.cropAspect = -1;
    if (GetSizeMode() == kSizeModeCrop)
    {
        int32_t w = 0, h = 0;
        GetDestPixelSize(w, h);
        if (w > 0 && h > 0) t.cropAspect = double(w) / double(h);
    }
}

void FilterDoc::ResetDependentSize()
{
    // Even entries are widths and odd ones heights, so the remainder tells which axis leads. The
    // other axis loses its pixel and print entries and follows the leader; the resolution entries
    // stay.
    if (leadingEntry % 2 == 0)
    {
        SetValue(kHeight, Units::kNone, -1.0), SetUnit(kHeight, Units::kNone);
        SetValue(kPrintHeight, Units::kNone, -1.0), SetUnit(kPrintHeight, Units::kNone);
        SetSizeMode(kSizeModeHeightFromWidth);
    }
    else
    {
        SetValue(kWidth, Units::kNone, -1.0), SetUnit(kWidth, Units::kNone);
        SetValue(kPrintWidth, Units::kNone, -1.0), SetUnit(kPrintWidth, Units::kNone);
        SetSizeMode(kSizeModeWidthFromHeight);
    }
}

void FilterDoc::SwapSizeEntries()
{
    for (int a = 0; a < kEntries; a += 2)
    {
        // Both entries of the pair are read before either is written. A width of 800 pixels with
        // no height becomes a height of 800 pixels with no width.
        const double va = GetValue(a), vb = GetValue(a + 1);
        const int ua = GetUnit(a), ub = GetUnit(a + 1);
        SetValue(a, vb >= 0 ? ub : Units::kNone, vb >= 0 ? vb : -1.0);
        SetValue(a + 1, va >= 0 ? ua : Units::kNone, va >= 0 ? va : -1.0);
    }
    // The following axis changes sides together with the entries; other modes treat both axes
    // alike here and are kept.
    if (GetSizeMode() == kSizeModeHeightFromWidth)
        SetSizeMode(kSizeModeWidthFromHeight);
    else if (GetSizeMode() == kSizeModeWidthFromHeight)
        SetSizeMode(kSizeModeHeightFromWidth);
}

void FilterDoc::MoveSizeToCategory()
{
    MoveGroup(Units::GetSizeCategory());
}

// Moves the size from one pair of entries to the other, so that it is expressed in the category's
// units. Only the axes that the other pair described are written.
void FilterDoc::MoveGroup(int c)
{
    if (c == Units::kCategoryResolution || c >= Units::kCategoryNone) return;
    // Every category except pixels that gets this far targets the print pair.
    const int k = c == Units::kCategoryPixels ? kPixelPair : kPrintPair;
    const int o = c == Units::kCategoryPixels ? kPrintPair : kPixelPair;
    const bool kSet = IsSet(k) || IsSet(k + 1);
    // Remembered now because store runs after clearOther, when the entries can no longer tell
    // which axes were set.
    const bool oWidth = IsSet(o), oHeight = IsSet(o + 1);
    if (!oWidth && !oHeight) return;

    // The computed values of K's entries for the axes O describes.
    auto compute = [&](int unit, double& w, double& h)
    {
        oxSizeValue vw, vh;
        vw.unit = unit;
        vh.unit = unit;
        if (k == kPixelPair)
            GetDestSize(&vw, &vh);
        else
            GetDestPrintSize(&vw, &vh);
        w = vw.value;
        h = vh.value;
    };
    auto clearOther = [&]()
    {
        SetValue(o, Units::kNone, -1.0), SetUnit(o, Units::kNone);
        SetValue(o + 1, Units::kNone, -1.0), SetUnit(o + 1, Units::kNone);
    };
    auto store = [&](int unit, double w, double h)
    {
        if (oWidth) SetWidthValue(unit, w);
        if (oHeight) SetHeightValue(unit, h);
    };

    double w = 0, h = 0;
    if (kSet)
    {
        const int u = IsSet(k) ? GetUnit(k) : GetUnit(k + 1);
        compute(u, w, h);
        // Pixel and print entries together imply a resolution: 3000 pixels across 10 inches mean
        // 300 per inch. Clearing one pair would lose it, so it is read first and stored as an
        // entry unless one is already set.
        const bool noResolution = !IsSet(kResolution) && !IsSet(kSecondResolution);
        const double r = noResolution ? GetDestResolution(Units::kPixelsPerInch) : 0;
        clearOther();
        store(u, w, h);
        if (noResolution) SetValue(kResolution, Units::kPixelsPerInch, r);
        return;
    }
    // A percentage on either axis moves the pair as percentages, so the size stays relative to the
    // source. This comes before the all-sizes check, so it applies to that category as well.
    const bool percent =
        (oWidth && Units::IsPercent(GetUnit(o))) || (oHeight && Units::IsPercent(GetUnit(o + 1)));
    if (percent)
    {
        const int u = k == kPixelPair ? Units::kPixelPercent : Units::kPrintPercent;
        compute(u, w, h);
        clearOther();
        store(u, w, h);
        return;
    }
    // Absolute pixel entries may stay where they are when all size units are allowed.
    if (c == Units::kCategoryAllSizes) return;
    // The target pair has no entry whose unit could be reused, so pixels or inches are the
    // default.
    const int u = c == Units::kCategoryPixels ? Units::kPixels : Units::kInch;
    compute(u, w, h);
    clearOther();
    store(u, w, h);
}
