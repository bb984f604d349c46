/*
 * Builds a 256-point curve from the two percentages, which the base class turns into its lookup
 * table.
 */
#include "libs/gfxlib/dru_fixexposurecurve.h"

#include "libs/gfxlib/filterhost.h"

const char* const Dru_FixExposureCurve::kDescription =
    "\x01id\x02 0x109"
    "\x01name\x02 Fix Exposure Curve"
    "\x01params\x02 pct Brighten; def=50;pct Darken; def=50;"
    "\x01"
    "bitsperchannel\x02 8|16";

bool Dru_FixExposureCurve::MakeCurve()
{
    // Percentages as a share of half the range: 100 lifts black to full white at most.
    const double b = host ? host->params->GetDouble("Brighten") / 200 : 0;
    const double d = host ? host->params->GetDouble("Darken") / 200 : 0;
    curve.Clear();
    curve.Reserve(256);
    for (int i = 0; i < 256; i++)
    {
        // Both halves fade quadratically to 0.5 at levels 127 and 128, so they meet without a
        // jump. With both defaults of 50, level 0 gives 0.75 and level 255 gives 0.25.
        if (i <= 127)
        {
            const double q = (127 - i) / 127.0;
            curve.Append(0.5 + b * q * q);
        }
        else
        {
            const double q = (i - 128) / 127.0;
            curve.Append(0.5 - d * q * q);
        }
    }
    return true;
}
