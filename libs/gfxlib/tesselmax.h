// The Tessel Max graph: one chain whose stages are chosen at every run from the scale factors
// and the settings. The enlargement is split into a neural doubling or quadrupling, optional
// area downsampling before or after it, and the Tessel XL scaler for what remains; artefact
// reduction and exposure come before the scaling, sharpening, edges, colour and grain after
// it, and a tile cache at the end keeps preview tiles.
#pragma once

#include <vector>

#include "libs/gfxlib/combinedgfxfilter.h"
#include "libs/gfxlib/filterparams.h"
#include "zel/zelstring.h"

class TesselMax : public CombinedGfxFilter
{
public:
    static const char* const kDescription;

    GfxFilter* artefactStages[5] = {};
    GfxFilter* lastStage = nullptr;
    GfxFilter* downsamplerA = nullptr;
    GfxFilter* downsamplerB = nullptr;
    GfxFilter* serviceNeural = nullptr;
    GfxFilter* directNeural = nullptr;
    GfxFilter* xlScaler = nullptr;
    GfxFilter* exposure = nullptr;
    GfxFilter* unsharpA = nullptr;
    GfxFilter* unsharpB = nullptr;
    GfxFilter* sketchEdges = nullptr;
    GfxFilter* vibrance = nullptr;
    GfxFilter* filmGrain = nullptr;
    GfxFilter* placeholder = nullptr;
    GfxFilter* enhancedDetail = nullptr;
    GfxFilter* tileCache = nullptr;

    void Init() override;
    void ConfigureGraph() override;
    void AppendStage(GfxFilter* stage);

    // 0 below a factor of 1.5, 1 below 3.5, else 2: no neural step, doubling, quadrupling.
    static int GetScaleClass(const FilterParams* params);

    // The chain of the last configuration from input to output, one name per stage
    // ("exposure", "artefact", "downsampler A", "neural", "downsampler B", "placeholder",
    // "XL", "sketch edges", "unsharp B", "enhanced detail", "unsharp A", "vibrance",
    // "film grain", "tile cache"); a neural stage reads "neural x2" or "neural x4".
    std::vector<String> DescribeChain();

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<TesselMax>(host, instance);
    }

private:
    String StageName(const GfxFilter* stage);
    int neuralFactor = 1;
};
