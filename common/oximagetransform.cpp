#include "common/oximagetransform.h"

#include <cmath>

#include <wx/arrstr.h>

#include "common/sizetext.h"
#include "formats/basicimageinfo.h"
#include "libs/i18n/translate.h"
#include "libs/units/numbertext.h"
#include "zel/zellog.h"

namespace
{

const char* const kSource = "common/oximage";

int32_t RoundHalfUp(double v)
{
    return static_cast<int32_t>(std::floor(v + 0.5));
}

// Pixel rectangle of a fractional rectangle; the products are single precision.
IntRect PixelsOf(const FloatRect& r, uint32_t w, uint32_t h)
{
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    return IntRect(RoundHalfUp(r.x * fw), RoundHalfUp(r.y * fh), RoundHalfUp(r.width * fw),
                   RoundHalfUp(r.height * fh));
}

// Rounding both the origin and the size up can reach one pixel past the image (0.25 and 0.75
// of 10 pixels give 3 + 8); the reads must stay inside it.
IntRect ClampedPixelsOf(const FloatRect& r, uint32_t w, uint32_t h)
{
    IntRect p = PixelsOf(r, w, h);
    const int32_t iw = static_cast<int32_t>(w), ih = static_cast<int32_t>(h);
    p.x = p.x < 0 ? 0 : (p.x > iw ? iw : p.x);
    p.y = p.y < 0 ? 0 : (p.y > ih ? ih : p.y);
    if (p.width > iw - p.x) p.width = iw - p.x;
    if (p.height > ih - p.y) p.height = ih - p.y;
    return p;
}

} // namespace

SourceRect oxImageTransform::WholeImageCrop()
{
    SourceRect whole(SourceRect::kUnitFractions);
    whole.rect = FloatRect(0, 0, 1, 1);
    return whole;
}

void oxImageTransform::Reset()
{
    *this = oxImageTransform();
}

void oxImageTransform::SetImageSize(const tc::BasicImageInfo& info)
{
    SetImageSize(static_cast<uint32_t>(info.GetWidth()), static_cast<uint32_t>(info.GetHeight()));
}

void oxImageTransform::SetImageSize(uint32_t width, uint32_t height)
{
    Reset();
    imageWidth = width;
    imageHeight = height;
    pixelRect = IntRect(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

bool oxImageTransform::SetCropRect(const SourceRect& rect)
{
    // An empty crop would give a region without pixels, and every size computed from the
    // region divides by its sides.
    bool empty = !(rect.rect.width > 0) || !(rect.rect.height > 0);
    if (!empty && imageWidth != 0 && imageHeight != 0)
    {
        const IntRect p = ClampedPixelsOf(rect.rect, imageWidth, imageHeight);
        empty = p.width <= 0 || p.height <= 0;
    }
    if (empty)
    {
        OV_LOG(wxLOG_Error, kSource, "SetCropRect",
               wxString::Format(Translate(L"The crop rectangle %s;%s;%s;%s leaves no pixels of the image."),
                                FormatNumberC(0, 0, 7, rect.rect.x), FormatNumberC(0, 0, 7, rect.rect.y),
                                FormatNumberC(0, 0, 7, rect.rect.width),
                                FormatNumberC(0, 0, 7, rect.rect.height)));
        return false;
    }
    cropRect = rect;
    UpdatePixelRect();
    return true;
}

void oxImageTransform::UpdatePixelRect()
{
    pixelRect = ClampedPixelsOf(cropRect.rect, imageWidth, imageHeight);
}

int oxImageTransform::GetQuarterTurns() const
{
    return static_cast<int>(std::floor(rotation / 90.0 + 0.5)) & 3;
}

void oxImageTransform::Rotate(int quarterTurns, bool toggleFlip)
{
    if (toggleFlip) flip = !flip;
    const double turned = (quarterTurns & 3) * 90.0 + rotation;
    rotation = static_cast<float>((static_cast<int>(std::floor(turned / 90.0 + 0.5)) & 3) * 90);
}

void oxImageTransform::SetFlipRotation(bool flipped, float degrees)
{
    flip = flipped;
    rotation = static_cast<float>((static_cast<int>(std::floor(degrees / 90.0 + 0.5)) & 3) * 90);
}

IntRect oxImageTransform::GetRegionRect() const
{
    if (!(cropAspect > 0)) return pixelRect;
    const double X = pixelRect.x, Y = pixelRect.y, W = pixelRect.width, H = pixelRect.height;
    const double r = pixelRect.height == 0 ? 1.0 : W / H;
    const double t = ((GetQuarterTurns() & 1) ? 1.0 / cropAspect : cropAspect) / r;
    const double m = window.width > window.height ? window.width : window.height;
    double wf, hf;
    if (t > 1)
    {
        wf = m;
        hf = m / t;
    }
    else
    {
        wf = t * m;
        hf = m;
    }
    IntRect region(RoundHalfUp((window.x + window.width / 2 - wf / 2) * W) + pixelRect.x,
                   RoundHalfUp((window.y + window.height / 2 - hf / 2) * H) + pixelRect.y,
                   RoundHalfUp(wf * W), RoundHalfUp(hf * H));
    if (region.width <= 0) region.width = 1;
    if (region.height <= 0) region.height = 1;
    // A window larger than the crop must not reach outside it.
    if (region.width > pixelRect.width && pixelRect.width > 0) region.width = pixelRect.width;
    if (region.height > pixelRect.height && pixelRect.height > 0) region.height = pixelRect.height;
    if (region.x < X)
        region.x = pixelRect.x;
    else if (region.x > X + W - region.width)
        region.x = pixelRect.x + pixelRect.width - region.width;
    if (region.y < Y)
        region.y = pixelRect.y;
    else if (region.y > Y + H - region.height)
        region.y = pixelRect.y + pixelRect.height - region.height;
    return region;
}

FloatRect oxImageTransform::GetRegionFloatRect() const
{
    const FloatRect& c = cropRect.rect;
    if (!(cropAspect > 0)) return c;
    // The aspect window is laid out in the crop's own fractions; its proportions follow the
    // crop's pixel shape, so that the result has the crop aspect in pixels as GetRegionRect.
    const double pw = static_cast<double>(c.width) * imageWidth,
                 ph = static_cast<double>(c.height) * imageHeight;
    const double r = ph == 0 ? 1.0 : pw / ph;
    const double t = ((GetQuarterTurns() & 1) ? 1.0 / cropAspect : cropAspect) / r;
    const double m = window.width > window.height ? window.width : window.height;
    const double wf = t > 1 ? m : t * m;
    const double hf = t > 1 ? m / t : m;
    double x = (window.x + window.width / 2 - wf / 2) * c.width + c.x;
    double y = (window.y + window.height / 2 - hf / 2) * c.height + c.y;
    const double w = wf * c.width, h = hf * c.height;
    if (x < c.x)
        x = c.x;
    else if (x > c.x + c.width - w)
        x = c.x + c.width - w;
    if (y < c.y)
        y = c.y;
    else if (y > c.y + c.height - h)
        y = c.y + c.height - h;
    return FloatRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                     static_cast<float>(h));
}

DoubleRect oxImageTransform::MapCropRect(const DoubleRect& rect, bool inverse) const
{
    DoubleRect r = rect;
    const int q = GetQuarterTurns();
    int n;
    if (!inverse)
    {
        if (flip) r.x = 1 - (r.x + r.width);
        n = q;
    }
    else
        n = (-q) & 3;
    for (int i = 0; i < n; ++i)
        r = DoubleRect(1 - (r.y + r.height), r.x, r.height, r.width);
    if (inverse && flip) r.x = 1 - (r.x + r.width);
    return r;
}

wxString oxImageTransform::GetCommandLine() const
{
    wxString text;
    if (cropRect.valid)
    {
        const FloatRect& c = cropRect.rect;
        text += "--crop=\"" + FormatNumberC(0, 0, 7, c.x) + ";" + FormatNumberC(0, 0, 7, c.y) + ";" +
                FormatNumberC(0, 0, 7, c.width) + ";" + FormatNumberC(0, 0, 7, c.height) + "\" ";
    }
    if (flip) text += "--fliphorz ";
    if (GetQuarterTurns() != 0) text += "--rotate=\"" + wxString::FromCDouble(rotation, 2) + "\" ";
    return text;
}

bool SetCropRectFromString(oxImageTransform& transform, const wxString& text)
{
    const wxArrayString items = wxSplit(text, ';', 0);
    if (items.size() != 4)
    {
        OV_LOG(wxLOG_Error, kSource, "SetCropRectFromString",
               wxString::Format("Invalid2 rectangle format (\"%s\")", text));
        return false;
    }
    double v[4];
    for (int i = 0; i < 4; ++i)
    {
        wxString unit;
        if (!ParseSizeValue(items[i], v[i], unit, kSizeAllowZero))
        {
            OV_LOG(wxLOG_Error, kSource, "SetCropRectFromString",
                   wxString::Format("Invalid rectangle format (\"%s\")", text));
            return false;
        }
    }
    FloatRect r(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                static_cast<float>(v[3]));
    r.Intersect(FloatRect(0, 0, 1, 1));
    return transform.SetCropRect(SourceRect(r, SourceRect::kUnitFractions));
}
