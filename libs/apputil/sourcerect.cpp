/*
 * Maps a rectangle through a turn and mirror on whole pixels. Fractions are first scaled by the
 * old size, the orientation then maps the truncated pixel rectangle, and the result is divided by
 * the turned size. An unset rectangle is mapped too but stays unset.
 */
#include "libs/apputil/sourcerect.h"

#include "zel/orientation.h"

SourceRect SourceRect::Transform(uint32_t width, uint32_t height, int32_t quarterTurns, bool mirror) const
{
    FloatRect r = rect;
    if (unit == kUnitFractions)
    {
        r.x *= static_cast<float>(width);
        r.width *= static_cast<float>(width);
        r.y *= static_cast<float>(height);
        r.height *= static_cast<float>(height);
    }
    // Turning and then mirroring is mirroring and then turning the other way.
    const ImageOrientation o = ImageOrientation::Turned(quarterTurns)
                                   .Then(mirror ? ImageOrientation::Mirrored() : ImageOrientation());
    const IntPoint size(static_cast<int32_t>(width), static_cast<int32_t>(height));
    const IntPoint turned = o.MapSize(size);
    const int32_t sx = turned.x, sy = turned.y;

    const int32_t x0 = static_cast<int32_t>(r.x);
    const int32_t y0 = static_cast<int32_t>(r.y);
    // Last pixel covered, inclusive: x 25 and width 50 give 74, and 74 - 25 + 1 restores 50 below.
    const int32_t x1 = static_cast<int32_t>(r.x + r.width - 1);
    const int32_t y1 = static_cast<int32_t>(r.y + r.height - 1);
    const IntRect mapped = o.MapRect(IntRect(x0, y0, static_cast<int32_t>(int64_t(x1) - x0 + 1),
                                             static_cast<int32_t>(int64_t(y1) - y0 + 1)),
                                     size);

    SourceRect result;
    result.rect = FloatRect(static_cast<float>(mapped.x), static_cast<float>(mapped.y),
                            static_cast<float>(mapped.width), static_cast<float>(mapped.height));
    if (unit == kUnitFractions)
    {
        // Divides by the turned size, since an odd turn swaps the sides: the left half of 100 x
        // 50, turned once, is 50 x 50 in a 50 x 100 image, so 1 by 0.5.
        result.rect.x /= static_cast<float>(sx);
        result.rect.width /= static_cast<float>(sx);
        result.rect.y /= static_cast<float>(sy);
        result.rect.height /= static_cast<float>(sy);
    }
    result.unit = kUnitPixels;
    result.valid = valid;
    return result;
}
