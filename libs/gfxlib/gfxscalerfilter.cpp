/*
 * Stores and applies the mapping between a source rectangle in fractional pixels and a destination
 * rectangle in whole pixels. The setters write it into a filter's eight area parameters, after
 * snapping the destination to whole pixels if asked, and SourceRectForDest reads the same
 * parameters back to find which source area a piece of the destination needs.
 */
#include "libs/gfxlib/gfxscalerfilter.h"

#include <cmath>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/filterparams.h"

void GfxScalerFilter::SetAreaParams(FilterParams* p, int32_t destX, int32_t destY, int32_t destW,
                                    int32_t destH, double sourceX, double sourceY, double sourceW,
                                    double sourceH)
{
    if (!p) return;
    p->SetInt(p->FindParam("destX"), destX);
    p->SetInt(p->FindParam("destY"), destY);
    p->SetInt(p->FindParam("destWidth"), destW);
    p->SetInt(p->FindParam("destHeight"), destH);
    p->SetDouble(p->FindParam("sourceX"), sourceX);
    p->SetDouble(p->FindParam("sourceY"), sourceY);
    p->SetDouble(p->FindParam("sourceWidth"), sourceW);
    p->SetDouble(p->FindParam("sourceHeight"), sourceH);
}

void GfxScalerFilter::SetAreaParamsFromRects(FilterParams* p, const DoubleRect& s, const IntRect& d)
{
    SetAreaParams(p, d.x, d.y, d.width, d.height, s.x, s.y, s.width, s.height);
}

void GfxScalerFilter::SetAreaParamsSnapped(FilterParams* p, double sx, double sy, double sw, double sh,
                                           double dx, double dy, double dw, double dh)
{
    DoubleRect source(sx, sy, sw, sh);
    IntRect dest;
    SnapDestRect(dest, source, DoubleRect(dx, dy, dw, dh));
    SetAreaParamsFromRects(p, source, dest);
}

// Widens the destination to whole pixels and moves the source along at the unchanged scale, so the
// picture does not shift. Source 0 to 40 on destination x 10.5, width 20 has scale 2; if the
// enclosing rectangle is x 10, width 21, the source becomes x -1, width 42. The source may
// therefore reach past the image edge.
void GfxScalerFilter::SnapDestRect(IntRect& out, DoubleRect& source, const DoubleRect& dest)
{
    out = dest.GetEnclosingIntRect();
    // An empty destination side has no scale; the source keeps that side as it is.
    if (dest.width != 0)
    {
        // Taken from the unrounded sizes, and before source.width is overwritten two lines below.
        double sx = source.width / dest.width;
        source.x += (out.x - dest.x) * sx;
        source.width = out.width * sx;
    }
    if (dest.height != 0)
    {
        double sy = source.height / dest.height;
        source.y += (out.y - dest.y) * sy;
        source.height = out.height * sy;
    }
}

// With sourceX 100, sourceWidth 400, destX 0 and destWidth 200 the scale is 2, so a destination
// piece at x 50, width 10 needs source x 200, width 20. A filter without host or parameters yields
// an empty rectangle at the origin.
void GfxScalerFilter::SourceRectForDest(DoubleRect& out, GfxFilter* filter, const IntRect& d)
{
    FilterParams* p = (filter && filter->host) ? filter->host->params : nullptr;
    double sourceX = 0, sourceY = 0, sourceW = 0, sourceH = 0;
    int32_t destX = 0, destY = 0, destW = 0, destH = 0;
    if (p)
    {
        sourceX = p->GetDouble("sourceX");
        sourceY = p->GetDouble("sourceY");
        sourceW = p->GetDouble("sourceWidth");
        sourceH = p->GetDouble("sourceHeight");
        destX = p->GetInt("destX");
        destY = p->GetInt("destY");
        destW = p->GetInt("destWidth");
        destH = p->GetInt("destHeight");
    }
    // A destination side of 0 has no scale: the source rectangle collapses to its origin.
    double kx = destW != 0 ? sourceW / destW : 0;
    double ky = destH != 0 ? sourceH / destH : 0;
    out.x = sourceX + kx * (d.x - destX);
    out.width = kx * d.width;
    out.y = sourceY + ky * (d.y - destY);
    out.height = ky * d.height;
}
