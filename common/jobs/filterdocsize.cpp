// The document's output size worked out against its source, and the edits of the size entries
// that follow from it.
#include "common/jobs/filterdoc.h"

#include <cmath>

#include "libs/units/units.h"

namespace
{

constexpr int kPixelPair = 0;
constexpr int kPrintPair = 2;

// Output sizes are whole pixels; the tolerance keeps a value that only arithmetic noise put
// above a whole number from gaining a pixel.
int32_t WholePixels(double value)
{
    return static_cast<int32_t>(std::ceil(value - 0.000001));
}

} // namespace

void FilterDoc::SetSizeMode(int mode)
{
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
    w.unit = 1;
    h.unit = 1;
    GetDestSize(&w, &h);
    double dw = w.value;
    double dh = h.value;
    if (GetSizeMode() == 5)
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
    return static_cast<uint32_t>(w) > 65500u || static_cast<uint32_t>(h) > 65500u;
}

void FilterDoc::UpdateCropAspect()
{
    oxImageTransform& t = image.GetTransform();
    if (!t.cropRect.valid) return;
    t.cropAspect = -1;
    if (GetSizeMode() == 4 && image.IsValid())
    {
        int32_t w = 0, h = 0;
        GetDestPixelSize(w, h);
        if (w > 0 && h > 0) t.cropAspect = double(w) / double(h);
    }
}

void FilterDoc::ResetDependentSize()
{
    if (leadingEntry % 2 == 0)
    {
        SetValue(1, 11, -1.0), SetUnit(1, 11);
        SetValue(3, 11, -1.0), SetUnit(3, 11);
        SetSizeMode(2);
    }
    else
    {
        SetValue(0, 11, -1.0), SetUnit(0, 11);
        SetValue(2, 11, -1.0), SetUnit(2, 11);
        SetSizeMode(3);
    }
}

void FilterDoc::SwapSizeEntries()
{
    for (int a = 0; a < 6; a += 2)
    {
        const double va = GetValue(a), vb = GetValue(a + 1);
        const int ua = GetUnit(a), ub = GetUnit(a + 1);
        SetValue(a, vb >= 0 ? ub : 11, vb >= 0 ? vb : -1.0);
        SetValue(a + 1, va >= 0 ? ua : 11, va >= 0 ? va : -1.0);
    }
    if (GetSizeMode() == 2)
        SetSizeMode(3);
    else if (GetSizeMode() == 3)
        SetSizeMode(2);
}

void FilterDoc::MoveSizeToCategory()
{
    MoveGroup(Units::GetSizeCategory());
}

void FilterDoc::MoveGroup(int c)
{
    if (c == 2 || c >= 4) return;
    const int k = c == 0 ? kPixelPair : kPrintPair;
    const int o = c == 0 ? kPrintPair : kPixelPair;
    const bool kSet = IsSet(k) || IsSet(k + 1);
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
        SetValue(o, 11, -1.0), SetUnit(o, 11);
        SetValue(o + 1, 11, -1.0), SetUnit(o + 1, 11);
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
        const bool noResolution = !IsSet(4) && !IsSet(5);
        const double r = noResolution ? GetDestResolution(8) : 0;
        clearOther();
        store(u, w, h);
        if (noResolution) SetValue(4, 8, r);
        return;
    }
    const bool percent =
        (oWidth && Units::IsPercent(GetUnit(o))) || (oHeight && Units::IsPercent(GetUnit(o + 1)));
    if (percent)
    {
        const int u = k == kPixelPair ? 0 : 2;
        compute(u, w, h);
        clearOther();
        store(u, w, h);
        return;
    }
    if (c == 3) return;
    const int u = c == 0 ? 1 : 3;
    compute(u, w, h);
    clearOther();
    store(u, w, h);
}
