/*
 * Builds one linear chain of image stages that scales and corrects a picture. Init creates the
 * stages without linking them; ConfigureGraph derives scale factors and strengths from the host's
 * parameters, drops the old connections and appends the stages that the settings call for.
 * AppendStage grows the chain through lastStage, which must be null when a new chain begins. The
 * scalers then receive their areas, each taking over the size and margin left by the one before,
 * and the output rectangle is mapped back towards the source.
 */
#include "libs/gfxlib/tesselmax.h"

#include <cmath>

#include "libs/gfxlib/cachefilter.h"
#include "libs/gfxlib/downsampler.h"
#include "libs/gfxlib/dummyfilter.h"
#include "libs/gfxlib/filterfixexposure.h"
#include "libs/gfxlib/filmgrain.h"
#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/filtersketchedge3.h"
#include "libs/gfxlib/filtervibrance.h"
#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/imageaccessor.h"
#include "libs/gfxlib/lnvview2.h"
#include "libs/gfxlib/neuralstages.h"
#include "libs/gfxlib/reducejpegartifacts.h"
#include "libs/gfxlib/subfilterhost.h"
#include "libs/gfxlib/unsharpmasking.h"
#include "libs/gfxlib/usmdetail.h"

const char* const TesselMax::kDescription =
    "\x01id\x02 0xA002"
    "\x01name\x02 Tessel Max"
    "\x01params\x02"
    "double sourceX; min=0; max=-1; double sourceY; min=0; max=-1; double sourceWidth; min=0; max=-1; "
    "double sourceHeight; min=0; max=-1; int destX; min=0; max=-1; int destY; min=0; max=-1; "
    "int destWidth; min=0; max=-1; int destHeight; min=0; max=-1;"
    "double Reduce Artifacts; max=100; def=25;"
    "double Sharpness; max=100; def=100;"
    "double Intensity; max=5; def=0;"
    "double Radius; max=10; def=0;"
    "pct    Enhance detail; def=0;"
    "double Film Grain; max=100; def=0;"
    "double Crispness; max=100; def=0;"
    "pct Vibrance; def=0;"
    "pct Brighten Shadows; def=0;"
    "pct Fix Overexposure; def=0;"
    "bool Preview Caching; def=false;"
    "text CacheTag; def=t;"
    "opt Type; items=CPU Only|CPU + GPU; def=0;";

namespace
{
FilterParams* ParamsOf(GfxFilter* f)
{
    return f && f->host ? f->host->params : nullptr;
}

// Replaces rect in place with the source area the stage needs for it, so successive calls walk
// back along the chain. A missing stage leaves rect as it was.
void MapBack(GfxFilter* stage, IntRect& rect)
{
    if (stage) stage->GetSourceArea(rect, 0);
}

// The crispness curve over the mean scale: none up to 1.03, full from 4, linear between the
// points in between.
double CrispFactor(double s)
{
    // The early returns handle both ends, so the search only meets values inside the table. For s
    // = 1.3 it stops at 1.5 and gives 0.15 + 0.2 * 0.2 / 0.4 = 0.25.
    static const double kPoints[5][2] = {{1.03, 0}, {1.1, 0.15}, {1.5, 0.35}, {2.0, 0.5}, {4.0, 1.0}};
    if (s <= kPoints[0][0]) return 0;
    if (s >= kPoints[4][0]) return 1;
    for (int i = 1; i < 5; i++)
    {
        if (kPoints[i][0] < s) continue;
        const double x0 = kPoints[i - 1][0], y0 = kPoints[i - 1][1];
        const double x1 = kPoints[i][0], y1 = kPoints[i][1];
        return y0 + (s - x0) * (y1 - y0) / (x1 - x0);
    }
    return 1;
}
} // namespace

void TesselMax::Init()
{
    for (GfxFilter*& stage : artefactStages)
        stage = AddSubFilter(ReduceJpegArtifacts::kDescription, &ReduceJpegArtifacts::Create, 1);
    downsamplerA = AddSubFilter(DownSampler::kDescription, &DownSampler::Create, 1);
    downsamplerB = AddSubFilter(DownSampler::kDescription, &DownSampler::Create, 1);
    const NeuralScalerStage service = GetNeuralEnlargeServiceStage();
    serviceNeural = AddSubFilter(service.description, service.factory, 1);
    const NeuralScalerStage direct = GetNeuralEnlargeStage();
    directNeural = AddSubFilter(direct.description, direct.factory, 1);
    xlScaler = AddSubFilter(LnvView2::kDescription, &LnvView2::Create, 1);
    exposure = AddSubFilter(FilterFixExposure::kDescription, &FilterFixExposure::Create, 1);
    unsharpA = AddSubFilter(UnsharpMasking::kDescription, &UnsharpMasking::Create, 1);
    unsharpB = AddSubFilter(UnsharpMasking::kDescription, &UnsharpMasking::Create, 1);
    sketchEdges = AddSubFilter(FilterSketchEdge3::kDescription, &FilterSketchEdge3::Create, 1);
    vibrance = AddSubFilter(FilterVibrance::kDescription, &FilterVibrance::Create, 1);
    filmGrain = AddSubFilter(FilmGrain::kDescription, &FilmGrain::Create, 1);
    placeholder = AddSubFilter(DummyFilter::kDescription, &DummyFilter::Create, 1);
    enhancedDetail = AddSubFilter(UsmDetail::kDescription, &UsmDetail::Create, 1);
    tileCache = AddSubFilter(CacheFilter::kDescription, &CacheFilter::Create, 1);
}

void TesselMax::AppendStage(GfxFilter* stage)
{
    // A stage whose factory made nothing is left out rather than breaking the chain.
    if (!stage) return;
    // The first stage takes the graph's input 0, each later one the output of the stage before it.
    if (lastStage)
        Connect(lastStage, stage, 0);
    else
        ConnectInput(0, stage, 0);
    lastStage = stage;
}

// Judges by the width alone; ConfigureGraph repeats the same limits for the height, so the two
// must change together. Missing parameters or a zero source width give class 0.
int TesselMax::GetScaleClass(const FilterParams* params)
{
    if (!params) return 0;
    const double sw = params->GetDouble("sourceWidth");
    const double dw = params->GetInt("destWidth");
    const double r = sw != 0 ? dw / sw : 0;
    return r < 1.5 ? 0 : r < 3.5 ? 1 : 2;
}

void TesselMax::ConfigureGraph()
{
    FilterParams* p = host ? host->params : nullptr;
    if (!p) return;

    // 1. Scale.
    const double sW = p->GetDouble("sourceWidth"), sH = p->GetDouble("sourceHeight");
    const double dW = p->GetInt("destWidth"), dH = p->GetInt("destHeight");
    // A zero source side has no scale; it is taken as 1 so that no stage divides by it.
    const double sx = sW != 0 ? dW / sW : 1, sy = sH != 0 ? dH / sH : 1;
    // Root mean square of both axis scales, used for the strength curves: 1 and 2 give about 1.58.
    // The scaling stages go by sx and sy instead.
    const double s = std::sqrt((sx * sx + sy * sy) / 2);
    ImageAccessor* source = host->GetSource(0, instance);
    const int32_t srcW = source ? source->GetWidth() : 0;
    const int32_t srcH = source ? source->GetHeight() : 0;

    // 2. Neural scaler.
    GfxFilter* neuralStage =
        p->GetInt("Type") != 0 && GetOCLNetworkPoolCount() > 0 && serviceNeural ? serviceNeural : directNeural;

    // 3. XL scaler.
    SetSubParam(xlScaler, "skinFilter", 1);
    SetSubParam(xlScaler, "sharpness", 1.4);
    SetSubParam(xlScaler, "edgeBoost", 0.4);
    SetSubParam(xlScaler, "detailBoost", 0.2);

    // 4. Values.
    const int32_t detail = p->GetInt("Enhance detail");
    const double ra = p->GetDouble("Reduce Artifacts", 1);
    const double sh = p->GetDouble("Sharpness", 1);
    const double bs = p->GetDouble("Brighten Shadows");
    const double fo = p->GetDouble("Fix Overexposure");
    const double in = p->GetDouble("Intensity");
    const double rad = p->GetDouble("Radius");
    const double fg = p->GetDouble("Film Grain");
    const double cr = p->GetDouble("Crispness");
    const int32_t vib = p->GetInt("Vibrance");
    const bool caching = p->GetInt("Preview Caching") != 0;

    // 5. Derived values.
    double blur = s >= 1 ? 1.3 + 3.8 * ((s < 8 ? s : 8) - 1) / 7 : 1.3;
    // Until here blur grows from 1.3 at scale 1 to 5.1 at 8 and above; 4.5 gives 1.3 + 3.8 * 3.5 /
    // 7 = 3.2. An sh of 0.5 then leaves 1.6, and 1 leaves none.
    blur *= 1 - sh;
    const double a = 4.7 * std::pow(ra, 1.2);
    int n = static_cast<int>(std::ceil(a));
    // Bounds n to the size of artefactStages, which is indexed with it below.
    n = n < 0 ? 0 : n > 5 ? 5 : n;
    // At a mean scale of 1.03 or less the factor is 0 and sketchEdges stays out of the chain. ci
    // ignores the scale, so unsharpB can still join.
    const double crisp = cr > 1e-7 ? cr * CrispFactor(s) : cr;
    const double ci = std::pow(cr / 100, 0.66666);
    const double grain = fg * GetHostDocumentFloatScale();

    // 6. Stage parameters.
    SetSubParam(sketchEdges, "Opacity", crisp);
    SetSubParam(sketchEdges, "Multiply", 200);
    SetSubParam(sketchEdges, "Exponent", 12);
    SetSubParam(vibrance, "Intensity", vib);
    // All but the last of the n stages run at 100 and the last takes the remainder: a = 2.3 gives
    // three stages with 100, 100 and 30.
    for (int i = 0; i < n; i++)
        SetSubParam(artefactStages[i], "Amount", i < n - 1 ? 100 : (a - (n - 1)) * 100);
    SetSubParam(exposure, "Brighten", bs);
    SetSubParam(exposure, "Darken", fo);
    SetSubParam(unsharpA, "Intensity", in);
    SetSubParam(unsharpA, "Radius", rad);
    SetSubParam(unsharpA, "Blur", blur);
    SetSubParam(filmGrain, "Film Grain", grain);
    SetSubParam(unsharpB, "Intensity", ci);
    SetSubParam(unsharpB, "Radius", 2);
    SetSubParam(unsharpB, "Blur", 0);

    // 7.
    ClearConnections();
    // Must go with clearing the connections: a pointer left from the previous run would link the
    // first stage to that old one instead of the graph's input.
    lastStage = nullptr;

    // 8. Scale classes and flags.
    const int hc = GetScaleClass(p);
    const int vc = sy < 1.5 ? 0 : sy < 3.5 ? 1 : 2;
    const double hf = 1 << hc, vf = 1 << vc;
    const bool downA = sx < 1 || sy < 1;
    // Marks an axis that the neural step overshoots: 1.7 is class 1, so it is doubled and
    // downsamplerB brings it back. Where the step falls short, as doubling does for 3, xl covers
    // the rest. With unequal axes both can apply.
    const bool hUp = hc != 0 && sx < hf;
    const bool vUp = vc != 0 && sy < vf;
    const bool downB = hUp || vUp;
    const bool neural = hc != 0 || vc != 0;
    const bool xl = sx > hf || sy > vf;
    const bool exposureOn = bs > 1e-7 || fo > 1e-7;
    const bool usmA = blur > 0 || (in > 0 && rad > 0);
    neuralFactor = neural ? static_cast<int>(hf > vf ? hf : vf) : 1;

    // 9. The chain.
    if (exposureOn) AppendStage(exposure);
    for (int i = 0; i < n; i++)
        AppendStage(artefactStages[i]);
    if (downA) AppendStage(downsamplerA);
    if (neural) AppendStage(neuralStage);
    if (downB) AppendStage(downsamplerB);
    if (xl)
    {
        // The XL scaler is not linked straight to the graph's input: with no stage before it, the
        // placeholder goes in between.
        if (!lastStage) AppendStage(placeholder);
        AppendStage(xlScaler);
    }
    if (crisp > 1e-7) AppendStage(sketchEdges);
    if (ci > 1e-7) AppendStage(unsharpB);
    if (detail != 0)
    {
        SetSubParam(enhancedDetail, "Amount", detail);
        AppendStage(enhancedDetail);
    }
    if (usmA) AppendStage(unsharpA);
    if (vib > 0) AppendStage(vibrance);
    if (grain > 0) AppendStage(filmGrain);
    if (caching)
    {
        SetSubParamText(tileCache, "CacheName", "TESSELMAX");
        // The tag combines the source and destination geometry with both scales, so tiles made for
        // another position or size carry another tag.
        String tag = p->ToString(nullptr, "sourceX|sourceY|destX|destY|sourceWidth|sourceHeight|destWidth|destHeight");
        tag += String::FormatDouble("1.0.3", sx);
        tag += String::FormatDouble("1.0.3", sy);
        SetSubParamText(tileCache, "CacheTag", tag.c_str());
        SetSubParam(tileCache, "SizePow2", 6);
        const uint32_t fullW = static_cast<uint32_t>(destWidth), fullH = static_cast<uint32_t>(destHeight);
        // Four times the 64-pixel tiles of the full output, counted with one extra row and column:
        // 1920 by 1080 gives 17 * 124 = 2108. The shifts must match SizePow2.
        const uint32_t maxTiles = ((fullH >> 6) + 1) * ((fullW >> 6) * 4 + 4);
        SetSubParam(tileCache, "MaxTiles", static_cast<double>(static_cast<int32_t>(maxTiles)));
        AppendStage(tileCache);
    }
    if (!lastStage) AppendStage(placeholder);
    if (lastStage) Connect(lastStage, this, 0);

    // 10. Areas: the scalers work on whole images, an intermediate one may carry a margin.
    const int32_t W = static_cast<int32_t>(sx * srcW), H = static_cast<int32_t>(sy * srcH);
    // Size of the current intermediate image and its offset inside the margin. Each scaler reads
    // them as its source area, then overwrites them for the next one.
    double cw = srcW, ch = srcH, px = 0, py = 0;
    if (downA)
    {
        // A margin is kept only if another scaler follows; the last one must fill the final area
        // from 0.
        const double m = neural || xl || downB ? 32 : 0;
        const double ow = sx < 1 ? W : srcW, oh = sy < 1 ? H : srcH;
        GfxScalerFilter::SetAreaParamsSnapped(ParamsOf(downsamplerA), 0, 0, srcW, srcH, m, m, ow, oh);
        cw = ow;
        ch = oh;
        px = py = m;
    }
    if (neural)
    {
        const bool follow = sx > hf || hUp;
        const double qx = follow ? px * hf : 0, qy = follow ? py * vf : 0;
        // This is 32 plus the fraction of qx: a margin of 32 doubled to 64 becomes 32 again, not
        // 64. When follow is false the margin is 0.
        const double mx = follow ? 32 - std::floor(qx) + qx : 0;
        const double my = follow ? 32 - std::floor(qy) + qy : 0;
        GfxScalerFilter::SetAreaParamsSnapped(ParamsOf(neuralStage), px, py, cw, ch, mx, my, hf * cw, vf * ch);
        cw = hf * cw;
        ch = vf * ch;
        px = mx;
        py = my;
    }
    if (downB)
    {
        const double tx = hUp ? 0 : px, ty = vUp ? 0 : py;
        const double mx = xl ? 32 - std::floor(tx) + tx : 0;
        const double my = xl ? 32 - std::floor(ty) + ty : 0;
        // Only an overshot axis gets its final size here. A 100 by 100 source at scales 1.7 and 3
        // arrives as 200 by 200, leaves as 170 by 200 and gets its height of 300 from the XL
        // scaler.
        const double width = hUp ? W : cw, height = vUp ? H : ch;
        GfxScalerFilter::SetAreaParamsSnapped(ParamsOf(downsamplerB), px, py, cw, ch, mx, my, width, height);
        cw = width;
        ch = height;
        px = mx;
        py = my;
    }
    // The final area is passed first and the incoming one second, the reverse of the snapped calls
    // above.
    if (xl) GfxScalerFilter::SetAreaParams(ParamsOf(xlScaler), 0, 0, W, H, px, py, cw, ch);

    // 11. Let the stages prepare for the area they will be asked for, last to first.
    IntRect rect(0, 0, W, H);
    // Runs against the order of the chain, since each result is the area asked of the stage
    // before. The conditions must match step 9, or an unlinked stage would alter the rectangle.
    if (grain > 0) MapBack(filmGrain, rect);
    if (vib > 0) MapBack(vibrance, rect);
    if (usmA) MapBack(unsharpA, rect);
    if (ci > 1e-7) MapBack(unsharpB, rect);
    if (crisp > 1e-7) MapBack(sketchEdges, rect);
    if (xl) MapBack(xlScaler, rect);
    if (downB) MapBack(downsamplerB, rect);
    if (neural) MapBack(neuralStage, rect);
    if (downA) MapBack(downsamplerA, rect);
    for (int i = n - 1; i >= 0; i--)
        MapBack(artefactStages[i], rect);
    if (exposureOn) MapBack(exposure, rect);
}

String TesselMax::StageName(const GfxFilter* stage)
{
    if (stage == exposure) return "exposure";
    for (GfxFilter* a : artefactStages)
        if (stage == a) return "artefact";
    if (stage == downsamplerA) return "downsampler A";
    if (stage == downsamplerB) return "downsampler B";
    // Both variants share one name; a linked neural stage has a factor of 2 or 4, so anything but
    // 4 reads as x2.
    if (stage == serviceNeural || stage == directNeural) return neuralFactor == 4 ? "neural x4" : "neural x2";
    if (stage == placeholder) return "placeholder";
    if (stage == xlScaler) return "XL";
    if (stage == sketchEdges) return "sketch edges";
    if (stage == unsharpB) return "unsharp B";
    if (stage == enhancedDetail) return "enhanced detail";
    if (stage == unsharpA) return "unsharp A";
    if (stage == vibrance) return "vibrance";
    if (stage == filmGrain) return "film grain";
    if (stage == tileCache) return "tile cache";
    return "?";
}

std::vector<String> TesselMax::DescribeChain()
{
    std::vector<String> chain;
    const GfxFilter* at = nullptr; // the graph's input
    // The bound ends the walk even if the links formed a loop.
    for (uint64_t guard = 0; guard <= connections.Count(); guard++)
    {
        const ConnectionInfo* next = nullptr;
        for (uint64_t c = 0; c < connections.Count(); c++)
        {
            const ConnectionInfo* k = connections[c];
            // At the start there is no current stage and the edge from graph input 0 is wanted;
            // afterwards it is the edge leaving the stage just named.
            if (at ? k->from == at : (k->from == nullptr && k->fromInput == 0)) next = k;
        }
        if (!next || next->to == this) break;
        chain.push_back(StageName(next->to));
        at = next->to;
    }
    return chain;
}
