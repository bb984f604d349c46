/*
 * Lets the navigator draw from an oxImage by forwarding size, format and drawing calls to it.
 * Without an image the size is 0, drawing does nothing and a format hint comes back unchanged.
 * Only ScaleTo adds work of its own, going through an intermediate image when the source has to
 * shrink.
 */
#include "src/resizers/oxnavsourceimage.h"

#include <algorithm>

#include "common/oximage.h"
#include "zel/zelimage.h"

namespace
{

// Beyond this the thumbnail's intermediate image is sampled, not read pixel for pixel.
constexpr int32_t kIntermediateWidth = 1200;
constexpr int32_t kIntermediateHeight = 800;

} // namespace

tcNavSourceImage* oxNavSourceImage::Clone()
{
    // The clone points at the same image, which therefore has to outlive both objects.
    return new oxNavSourceImage(image);
}

bool oxNavSourceImage::IsValid()
{
    return image && image->IsValid();
}

uint32_t oxNavSourceImage::GetWidth()
{
    return image ? uint32_t(std::max(image->GetRegionSize().x, 0)) : 0;
}

uint32_t oxNavSourceImage::GetHeight()
{
    return image ? uint32_t(std::max(image->GetRegionSize().y, 0)) : 0;
}

PixelFormat oxNavSourceImage::GetFormat(const PixelFormat& hint)
{
    return image ? image->GetLineFormat(hint) : hint;
}

void oxNavSourceImage::Blit(const IntRect& sourceRect, ZelImage& target, int x, int y, uint32_t flags)
{
    if (image) image->Draw(sourceRect, target, x, y, flags);
}

void oxNavSourceImage::Stretch(const FloatRect& sourceRect, ZelImage& target, int x, int y, int width, int height,
                               uint32_t flags)
{
    if (image) image->DrawScaled(sourceRect, target, x, y, width, height, flags);
}

void oxNavSourceImage::ScaleTo(ZelImage& target, int x, int y, int width, int height, uint32_t flags)
{
    if (!image) return;
    const int32_t sw = int32_t(GetWidth()), sh = int32_t(GetHeight());
    if (sw <= 0 || sh <= 0) return;
    // Only a source that fits on both axes is stretched directly; one that is too large on either
    // takes the way below.
    if (sw <= width && sh <= height)
    {
        Stretch(FloatRect(0, 0, float(sw), float(sh)), target, x, y, width, height, flags);
        return;
    }
    ZelImage intermediate(image->GetLineFormat(target.format));
    // A 1200 x 800 source is still copied whole. One of 3000 x 600 is sampled down to 1200 x 600
    // first, which bounds the memory used.
    if (sw <= kIntermediateWidth && sh <= kIntermediateHeight)
    {
        if (!intermediate.Allocate(sw, sh, intermediate.format)) return;
        Blit(IntRect(0, 0, sw, sh), intermediate, 0, 0, 0);
    }
    else
    {
        // Each axis is clamped by itself; the averaging below restores the proportions.
        const int32_t iw = std::min(sw, kIntermediateWidth), ih = std::min(sh, kIntermediateHeight);
        if (!intermediate.Allocate(iw, ih, intermediate.format)) return;
        Stretch(FloatRect(0, 0, float(sw), float(sh)), intermediate, 0, 0, iw, ih, 0);
    }
    // The caller's flags apply to this last step only; the intermediate image is filled with flags
    // 0.
    intermediate.ScaleTo(target, x, y, width, height, flags);
}

bool oxNavSourceImage::Open()
{
    return image && image->PrepareRead(PixelFormat(0), true);
}

bool oxNavSourceImage::CanDraw(const PixelFormat& targetFormat)
{
    // Asks for the line format that suits the target, whereas Open passes format 0.
    return image && image->PrepareRead(image->GetLineFormat(targetFormat), true);
}
