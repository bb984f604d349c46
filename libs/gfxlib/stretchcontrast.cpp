/*
 * Builds a 255-point curve that ramps between two levels taken from the parameters and is flat
 * outside them. MakeCurve only fills the curve of the base class.
 */
#include "libs/gfxlib/stretchcontrast.h"

#include "libs/gfxlib/filterhost.h"

// The last key is split after \x01 because a hex escape takes in all hex digits that follow, and
// the b would become part of it.
const char* const StretchContrast::kDescription = "\x01id\x02 0xD022"
                                                  "\x01name\x02 Stretch Contrast"
                                                  "\x01params\x02 double Black Point; min=0.0; max=1.0; "
                                                  "def=0.0;double White Point; min=0.0; max=1.0; def=1.0;"
                                                  "\x01"
                                                  "bitsperchannel\x02 8|16";

namespace
{
// A point of the range 0..1 as one of the curve's levels 0..255.
int32_t Level(const FilterParams* params, const char* name)
{
    double v = params ? params->GetDouble(name) : 0;
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    // The factor lets 1.0 reach 255 and 0.5 give 127.
    return static_cast<int32_t>(v * 255.9);
}
} // namespace

bool StretchContrast::MakeCurve()
{
    const FilterParams* params = host ? host->params : nullptr;
    const int32_t B = Level(params, "Black Point");
    const int32_t W = Level(params, "White Point");
    // 255 points spread over the whole table: point i stands for level i * 255 / 254.
    curve.Clear();
    curve.Reserve(255);
    for (int32_t i = 0; i < 255; i++)
    {
        double v;
        // With B 50 and W 150, point 100 gives 0.5. Equal levels make a hard step and never reach
        // the division.
        if (B <= W)
            v = i <= B ? 0.0 : i >= W ? 1.0 : static_cast<double>(i - B) / (W - B);
        else
            v = i <= W ? 1.0 : i >= B ? 0.0 : 1.0 - static_cast<double>(i - W) / (B - W);
        curve.Append(v);
    }
    return true;
}
