// The graph behind "Tessel Max AI": an enlargement first goes through the Real-ESRGAN scaler at
// a fixed factor of 4, the 4x result is brought to the destination size by the downsampler
// (or by the XL scaler when 4x is still too small), and the finishing stages follow. Without a
// GPU, or once a network run has failed, the chain runs without the network and starts with a
// grayscale stage, so such a result is plainly marked.
#pragma once

#include <cstdint>
#include <vector>

#include "libs/gfxlib/combinedgfxfilter.h"
#include "zel/zelstring.h"

class ExternalCombinedScaler : public CombinedGfxFilter
{
public:
    static const char* const kDescription;

    GfxFilter* reducer = nullptr;        // reduction straight from the source
    GfxFilter* downsampler = nullptr;    // reduction of the 4x network result
    GfxFilter* external = nullptr;       // the 4x network enlargement
    GfxFilter* xlScaler = nullptr;       // further enlargement to the destination size
    GfxFilter* exposure = nullptr;
    GfxFilter* unsharpFirst = nullptr;   // softening blur and sharpening
    GfxFilter* unsharpSecond = nullptr;  // sharpening from Crispness
    GfxFilter* sketchEdges = nullptr;
    GfxFilter* vibrance = nullptr;
    GfxFilter* filmGrain = nullptr;
    GfxFilter* enhancedDetail = nullptr;
    GfxFilter* grayscale = nullptr;
    GfxFilter* tail = nullptr;

    void Init() override;
    void ConfigureGraph() override;
    void AppendStage(GfxFilter* stage);

    // The GPU's default tile size, probed once per process; 0 without a usable GPU and, from
    // the first configuration after a failed network run, for the rest of the process.
    static int32_t GetDefaultTileSize();
    // True when the process's tile generator has run and a network run failed.
    static bool ExternalScalerHasFailed();
    // Tests: the probe's answer instead of the GPU's (negative: probe the GPU again).
    static void SetDefaultTileSizeForTesting(int32_t value);

    // The chain of the last configuration from input to output, one name per stage
    // ("grayscale", "reducer", "external", "downsampler", "XL", "exposure", "sketch edges",
    // "unsharp second", "enhanced detail", "unsharp first", "vibrance", "film grain").
    std::vector<String> DescribeChain();

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<ExternalCombinedScaler>(host, instance);
    }

private:
    String StageName(const GfxFilter* stage) const;
};
