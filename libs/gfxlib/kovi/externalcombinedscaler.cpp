/*
 * Builds a chain of sub-filters that scales an image and then finishes it. Init creates every
 * possible stage once; ConfigureGraph drops the old connections, reads the parameters and links
 * just the stages this run needs, with AppendStage extending the chain from input 0 and tail
 * marking its end. The tile size, shared by the whole process under one lock, decides whether the
 * neural scaler takes part: 0 leaves it out and puts the grayscale stage in front. DescribeChain
 * walks the finished connections to name the stages in order.
 */
#include "libs/gfxlib/kovi/externalcombinedscaler.h"

#include <cmath>

#include "libs/gfxlib/downsampler.h"
#include "libs/gfxlib/filmgrain.h"
#include "libs/gfxlib/filterfixexposure.h"
#include "libs/gfxlib/filtergrayscale.h"
#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/filtersketchedge3.h"
#include "libs/gfxlib/filtervibrance.h"
#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/kovi/externalscaleriic.h"
#include "libs/gfxlib/kovi/externaltilegenerator.h"
#include "libs/gfxlib/lnvview2.h"
#include "libs/gfxlib/neuralstages.h"
#include "libs/gfxlib/renv/realesrgan.h"
#include "libs/gfxlib/unsharpmasking.h"
#include "libs/gfxlib/usmdetail.h"
#include "zel/zelthread.h"

const char* const ExternalCombinedScaler::kDescription =
    "\x01id\x02 0xA012"
    "\x01name\x02 Tessel Max AI"
    "\x01params\x02"
    "double sourceX; min=0; max=-1; double sourceY; min=0; max=-1; double sourceWidth; min=0; max=-1; "
    "double sourceHeight; min=0; max=-1; int destX; min=0; max=-1; int destY; min=0; max=-1; int destWidth; "
    "min=0; max=-1; int destHeight; min=0; max=-1;int model;min=0;max=10;def=0;pct Brighten Shadows; "
    "def=0;pct Fix Overexposure; def=0;double Film Grain; def=0; max=100;double Crispness; max=100; "
    "def=0;double Intensity; max=5; def=0;double Radius; max=10; def=0;pct    Enhance detail; "
    "def=0;double Sharpness; max=100; def=100;pct Vibrance; def=0;";

namespace
{
ZelThreadLock& TileSizeLock()
{
    // Built on first use, so the lock exists no matter how early in the program it is needed.
    static ZelThreadLock lock;
    return lock;
}
// Negative means not determined yet, 0 means no network scaling, and a positive value is the tile
// size to use.
int32_t defaultTileSize = -1;
int32_t tileSizeOverride = -1;

FilterParams* ParamsOf(GfxFilter* f)
{
    return f && f->host ? f->host->params : nullptr;
}

void SetPos(GfxFilter* f, const char* name, int32_t x, int32_t y)
{
    FilterParams* p = ParamsOf(f);
    if (p) p->SetPos(p->FindParam(name), x, y);
}

// The crispness curve over the mean scale: none up to 1.03, full from 4, linear between the
// points in between.
double CrispFactor(double rms)
{
    static const double kPoints[5][2] = {{1.03, 0}, {1.1, 0.15}, {1.5, 0.35}, {2.0, 0.5}, {4.0, 1.0}};
    if (rms <= kPoints[0][0]) return 0;
    if (rms >= kPoints[4][0]) return 1;
    for (int i = 1; i < 5; i++)
    {
        if (rms > kPoints[i][0]) continue;
        const double x0 = kPoints[i - 1][0], y0 = kPoints[i - 1][1];
        const double x1 = kPoints[i][0], y1 = kPoints[i][1];
        // A mean scale of 1.3 falls between the points 1.1 and 1.5: 0.15 + 0.2 * 0.2 / 0.4 = 0.25.
        return y0 + (rms - x0) * (y1 - y0) / (x1 - x0);
    }
    return 1;
}
} // namespace

void ExternalCombinedScaler::Init()
{
    // The reducer and the downsampler are two instances of one class: the first does the whole job
    // when nothing is enlarged, the second brings an enlarged picture down to the destination
    // size. The order of creation does not set the order of processing; ConfigureGraph does.
    reducer = AddSubFilter(DownSampler::kDescription, &DownSampler::Create, 1);
    downsampler = AddSubFilter(DownSampler::kDescription, &DownSampler::Create, 1);
    external = AddSubFilter(ExternalScalerIIC::kDescription, &ExternalScalerIIC::Create, 1);
    xlScaler = AddSubFilter(LnvView2::kDescription, &LnvView2::Create, 1);
    exposure = AddSubFilter(FilterFixExposure::kDescription, &FilterFixExposure::Create, 1);
    unsharpFirst = AddSubFilter(UnsharpMasking::kDescription, &UnsharpMasking::Create, 1);
    unsharpSecond = AddSubFilter(UnsharpMasking::kDescription, &UnsharpMasking::Create, 1);
    sketchEdges = AddSubFilter(FilterSketchEdge3::kDescription, &FilterSketchEdge3::Create, 1);
    vibrance = AddSubFilter(FilterVibrance::kDescription, &FilterVibrance::Create, 1);
    filmGrain = AddSubFilter(FilmGrain::kDescription, &FilmGrain::Create, 1);
    enhancedDetail = AddSubFilter(UsmDetail::kDescription, &UsmDetail::Create, 1);
    grayscale = AddSubFilter(FilterGrayScale::kDescription, &FilterGrayScale::Create, 1);
}

// The first stage appended reads the combined filter's own input 0, each later one the output of
// the stage before it. A null stage is skipped and leaves the chain as it was.
void ExternalCombinedScaler::AppendStage(GfxFilter* stage)
{
    if (!stage) return;
    if (tail)
        Connect(tail, stage, 0);
    else
        ConnectInput(0, stage, 0);
    tail = stage;
}

int32_t ExternalCombinedScaler::GetDefaultTileSize()
{
    ZelLockGuard guard(TileSizeLock(), __LINE__, __FILE__);
    // GetGpuTileSize is asked only while the value is negative, so a result of 0 or more is kept
    // for later calls.
    if (defaultTileSize < 0) defaultTileSize = tileSizeOverride >= 0 ? tileSizeOverride : GetGpuTileSize();
    return defaultTileSize;
}

// Sets the value in force as well as the override, so it works even after a size has been
// determined. A negative value clears both, and the next GetDefaultTileSize asks the GPU again.
void ExternalCombinedScaler::SetDefaultTileSizeForTesting(int32_t value)
{
    ZelLockGuard guard(TileSizeLock(), __LINE__, __FILE__);
    tileSizeOverride = value;
    defaultTileSize = value;
}

bool ExternalCombinedScaler::ExternalScalerHasFailed()
{
    return ExternalTileGenerator::HasFailed();
}

void ExternalCombinedScaler::ConfigureGraph()
{
    // 1. A failed network run turns the GPU off for the rest of the process.
    if (ExternalScalerHasFailed())
    {
        ZelLockGuard guard(TileSizeLock(), __LINE__, __FILE__);
        // Being 0 and not negative, this keeps GetDefaultTileSize from asking the GPU or the
        // override again.
        defaultTileSize = 0;
    }
    // 2.
    ClearConnections();
    // Must be reset together with the connections; otherwise the first stage appended would hang
    // on the last stage of the previous graph and not on the input.
    tail = nullptr;
    FilterParams* p = host ? host->params : nullptr;
    if (!p) return;

    // 3. Parameters.
    const double srcX = p->GetDouble("sourceX"), srcY = p->GetDouble("sourceY");
    const double srcW = p->GetDouble("sourceWidth"), srcH = p->GetDouble("sourceHeight");
    const int32_t dstX = p->GetInt("destX"), dstY = p->GetInt("destY");
    const int32_t dstW = p->GetInt("destWidth"), dstH = p->GetInt("destHeight");
    const int32_t model = p->GetInt("model");
    const double brighten = p->GetDouble("Brighten Shadows"), darken = p->GetDouble("Fix Overexposure");
    const double grainSetting = p->GetDouble("Film Grain");
    const bool hasCrispness = p->FindParam("Crispness") >= 0;
    const double crispness = p->GetDouble("Crispness");
    const double intensity = p->GetDouble("Intensity"), radius = p->GetDouble("Radius");
    const int32_t detail = p->GetInt("Enhance detail");
    const double sharpness = p->GetDouble("Sharpness", 1.0);
    const int32_t vib = p->GetInt("Vibrance");

    // 4. Scale factors (a side of 0 has no factor; it is taken as 1 so nothing divides by it).
    const double sx = srcW != 0 ? dstW / srcW : 1, sy = srcH != 0 ? dstH / srcH : 1;
    // The larger factor decides, so enlarging just one side already takes the enlarging branch.
    const double maxScale = sx > sy ? sx : sy;
    // The mean scale used for blur and crispness; factors 2 and 1 give the square root of 2.5,
    // about 1.58.
    const double rms = std::sqrt((sx * sx + sy * sy) / 2);

    // 5. Blur radius and sharpness factor of the first unsharp masking.
    const double R = rms < 1 ? 1.3 : 1.3 + 3.8 * ((rms < 8 ? rms : 8) - 1) / 7;
    const double S = sharpness > 1 ? 0 : sharpness < 0 ? 1 : 1 - sharpness;

    // 6.
    const int32_t tileSize = GetDefaultTileSize();
    if (tileSize == 0) AppendStage(grayscale);

    // 7. Scaling.
    if (maxScale <= 1)
    {
        // Reducing, or copying at scale 1, needs no network, so one stage maps source to
        // destination directly.
        GfxScalerFilter::SetAreaParams(ParamsOf(reducer), dstX, dstY, dstW, dstH, srcX, srcY, srcW, srcH);
        AppendStage(reducer);
    }
    else
    {
        double factor = 1;
        if (tileSize > 0)
        {
            AppendStage(external);
            const int32_t tile = tileSize > 199 ? 200 : tileSize;
            // Small tiles overlap by half their size, so the overlap cannot outgrow the tile: 40
            // gives 20, 49 gives 24, and from 50 on it stays at 25.
            const int32_t overlap = tileSize > 199 ? 25 : tileSize < 50 ? tileSize / 2 : 25;
            SetSubParam(external, "scale", 4);
            SetSubParam(external, "model", model);
            SetSubParam(external, "tilesize", tile);
            SetSubParam(external, "overlap", overlap);
            // The area is given in pixels of the fourfold enlarged picture, the start cut to a
            // whole pixel and the size rounded up: srcX 10.3 gives 41, srcW 100.1 gives 401.
            SetPos(external, "areaStart", int32_t(srcX * 4), int32_t(srcY * 4));
            SetPos(external, "areaSize", int32_t(std::ceil(srcW * 4)), int32_t(std::ceil(srcH * 4)));
            factor = 4;
        }
        // The network enlarges by exactly 4, so a last stage has to reach the real size. A source
        // of 100 by 100 becomes 400 by 400: a destination of 300 by 300 takes the downsampler, 500
        // by 500 the xlScaler. Without the network factor is 1 and the source itself is compared.
        GfxFilter* last = dstW > int32_t(srcW * factor) || dstH > int32_t(srcH * factor) ? xlScaler : downsampler;
        // This stage reads the network's output, so its source rectangle is multiplied by the same
        // factor. With factor 1 it is the original rectangle.
        GfxScalerFilter::SetAreaParams(ParamsOf(last), dstX, dstY, dstW, dstH, srcX * factor, srcY * factor,
                                       srcW * factor, srcH * factor);
        AppendStage(last);
    }

    // 8. Exposure.
    SetSubParam(exposure, "Brighten", brighten);
    SetSubParam(exposure, "Darken", darken);
    // 9. Crispness curve.
    double opacity = 0;
    // Crispness fades out with the scale: at 1.03 or below the opacity is 0 and the sketch edges
    // drop out, while at a mean scale of 1.3 a crispness of 40 gives 40 * 0.25 = 10.
    if (hasCrispness) opacity = crispness <= 1e-7 ? crispness : crispness * CrispFactor(rms);
    // 10.
    SetSubParam(sketchEdges, "Opacity", opacity);
    SetSubParam(sketchEdges, "Multiply", 200);
    SetSubParam(sketchEdges, "Exponent", 12);
    // 11.
    const double k = hasCrispness ? std::pow(crispness / 100, 0.66666) : 0;
    // Unlike the opacity above, k does not depend on the scale, so crispness still sharpens a
    // picture that is not enlarged. A crispness of 50 gives about 0.63.
    SetSubParam(unsharpSecond, "Intensity", k);
    SetSubParam(unsharpSecond, "Radius", 2);
    SetSubParam(unsharpSecond, "Blur", 0);
    // 12.
    SetSubParam(vibrance, "Intensity", vib);
    // 13.
    const double grain = grainSetting * GetHostDocumentFloatScale();
    SetSubParam(filmGrain, "Film Grain", grain);
    // 14.
    SetSubParam(unsharpFirst, "Intensity", intensity);
    SetSubParam(unsharpFirst, "Radius", radius);
    SetSubParam(unsharpFirst, "Blur", R * S);

    // 15. Finishing stages.
    if (brighten > 1e-7 || darken > 1e-7) AppendStage(exposure);
    // The order of these calls is the order of processing, whatever the variable names suggest:
    // unsharpSecond runs before unsharpFirst, and the grain comes last so that no sharpening acts
    // on it.
    if (opacity > 1e-7) AppendStage(sketchEdges);
    if (k > 1e-7) AppendStage(unsharpSecond);
    if (detail != 0)
    {
        SetSubParam(enhancedDetail, "Amount", detail);
        AppendStage(enhancedDetail);
    }
    // Either part is reason enough for this stage: a blur radius above 0, or a sharpening with
    // both intensity and radius set.
    if (R * S > 0 || (intensity > 0 && radius > 0)) AppendStage(unsharpFirst);
    if (vib > 0) AppendStage(vibrance);
    if (grain > 0) AppendStage(filmGrain);

    // 16.
    if (tail) Connect(tail, this, 0);
}

// Stages are told apart by pointer because some share a class, such as reducer and downsampler.
String ExternalCombinedScaler::StageName(const GfxFilter* stage) const
{
    if (stage == grayscale) return "grayscale";
    if (stage == reducer) return "reducer";
    if (stage == external) return "external";
    if (stage == downsampler) return "downsampler";
    if (stage == xlScaler) return "XL";
    if (stage == exposure) return "exposure";
    if (stage == sketchEdges) return "sketch edges";
    if (stage == unsharpSecond) return "unsharp second";
    if (stage == enhancedDetail) return "enhanced detail";
    if (stage == unsharpFirst) return "unsharp first";
    if (stage == vibrance) return "vibrance";
    if (stage == filmGrain) return "film grain";
    return "?";
}

// Follows the connections from input 0 up to this filter. Enlarging 100 by 100 to 300 by 300 with
// a positive tile size and no finishing stages gives "external", "downsampler"; with tile size 0
// it gives "grayscale", "XL".
std::vector<String> ExternalCombinedScaler::DescribeChain()
{
    std::vector<String> chain;
    const GfxFilter* at = nullptr;
    // Limits the walk to one step more than there are connections, so it ends even if they form a
    // loop.
    for (uint64_t guard = 0; guard <= connections.Count(); guard++)
    {
        const ConnectionInfo* next = nullptr;
        for (uint64_t c = 0; c < connections.Count(); c++)
        {
            const ConnectionInfo* e = connections[c];
            if (at ? e->from == at : (e->from == nullptr && e->fromInput == 0)) next = e;
        }
        // A link into this filter is the end of the chain and gets no name; a missing link ends
        // the list early.
        if (!next || next->to == this) break;
        chain.push_back(StageName(next->to));
        at = next->to;
    }
    return chain;
}
