// Every filter's own description text parses into the id, name, inputs and parameters it
// is meant to declare.
#include <gtest/gtest.h>

#include "libs/gfxlib/downsampler.h"
#include "libs/gfxlib/dru_blend.h"
#include "libs/gfxlib/dru_blendwithmask.h"
#include "libs/gfxlib/dru_brightnessoverlayfilter.h"
#include "libs/gfxlib/dru_extractbrightnessfilter.h"
#include "libs/gfxlib/dru_fixexposurecurve.h"
#include "libs/gfxlib/dummyfilter.h"
#include "libs/gfxlib/filterfixexposure.h"
#include "libs/gfxlib/filterinfo.h"
#include "libs/gfxlib/filterparams.h"
#include "libs/gfxlib/filtergrayscale.h"
#include "libs/gfxlib/filtersketchedge3.h"
#include "libs/gfxlib/filtervibrance.h"
#include "libs/gfxlib/simplescaler.h"
#include "libs/gfxlib/stretchcontrast.h"

// Each text is parsed in two stages: FilterInfo splits it into id, name, inputs, depths and the
// parameter section, and FilterParams then parses that section. The table restates what each text
// declares, so changing a description means changing its row as well.
TEST(FilterDescriptions, EveryFilterDeclaresWhatItReads)
{
    const struct
    {
        const char* description;
        uint32_t id;
        const char* name;
        int inputs;
        int params;
        uint8_t flags;
        // Number of bit depths listed, not a depth itself: 2 means that two bits-per-channel
        // entries were parsed.
        int depths;
    } cases[] = {
        {DownSampler::kDescription, 0xA001, "DownSampler", 1, 8, 0, 1},
        {SimpleScaler::kDescription, 0xD008, "Nearest neighbour scaling", 1, 12, kFilterOverPartition, 1},
        {Dru_Blend::kDescription, 0x9200, "Blend", 2, 2, 0, 2},
        {Dru_BlendWithMask::kDescription, 0x9210, "Blend With Mask", 3, 1, 0, 1},
        {FilterGrayScale::kDescription, 0x1006, "GrayScale", 1, 1, 0, 1},
        {DummyFilter::kDescription, 0xA004, "Dummy", 1, 2, 0, 1},
        {FilterSketchEdge3::kDescription, 0x101f, "Skedge", 1, 3, 0, 1},
        {FilterVibrance::kDescription, 0x101d, "Vibrance", 1, 1, 0, 1},
        {FilterFixExposure::kDescription, 0x1098, "Fix Exposure", 1, 3, 0, 1},
        {Dru_ExtractBrightnessFilter::kDescription, 0x1099, "Separate Brightness", 1, 0, 0, 2},
        {Dru_BrightnessOverlayFilter::kDescription, 0x109A, "Brightness Overlay", 2, 0, 0, 2},
        {Dru_FixExposureCurve::kDescription, 0x109, "Fix Exposure Curve", 1, 2, 0, 2},
        {StretchContrast::kDescription, 0xD022, "Stretch Contrast", 1, 2, 0, 2},
    };
    for (const auto& c : cases)
    {
        FilterInfo info(c.description);
        FilterParams params(info.params.c_str());
        EXPECT_EQ(info.id, c.id) << c.name;
        EXPECT_STREQ(info.name.c_str(), c.name);
        EXPECT_EQ(static_cast<int>(info.inputNames.Count()), c.inputs) << c.name;
        EXPECT_EQ(params.Count(), c.params) << c.name;
        EXPECT_EQ(info.flags, c.flags) << c.name;
        EXPECT_EQ(static_cast<int>(info.bitsPerChannel.Count()), c.depths) << c.name;
        // A matching count alone would let through a parameter whose type was not recognised, so
        // each type is checked too.
        for (int i = 0; i < params.Count(); i++)
            EXPECT_NE(params.GetType(i), kParamUnknown) << c.name << " parameter " << i;
    }
    // The temporary FilterInfo dies at the end of this statement, so the parameters must not
    // depend on its text afterwards.
    FilterParams blend(FilterInfo(Dru_Blend::kDescription).params.c_str());
    EXPECT_EQ(blend.GetInt("Opacity"), 256);
    EXPECT_STREQ(blend.GetValueText(blend.FindParam("Blend Method")).c_str(), "Normal");
    // A choice is stored as an index and shown as its text. This ties index 16 to Gamma: inserting
    // an entry before it in the description would shift the meaning of stored numbers and fail
    // here.
    blend.SetInt(blend.FindParam("Blend Method"), 16);
    EXPECT_STREQ(blend.GetValueText(blend.FindParam("Blend Method")).c_str(), "Gamma");
    FilterParams exposure(FilterInfo(FilterFixExposure::kDescription).params.c_str());
    EXPECT_EQ(exposure.GetInt("Brighten"), 50);
    EXPECT_EQ(exposure.GetInt("Darken"), 50);
    EXPECT_DOUBLE_EQ(exposure.GetDouble("Radius"), 21.0);
    FilterParams stretch(FilterInfo(StretchContrast::kDescription).params.c_str());
    EXPECT_DOUBLE_EQ(stretch.GetDouble("Black Point"), 0.0);
    EXPECT_DOUBLE_EQ(stretch.GetDouble("White Point"), 1.0);
    FilterInfo overlay(Dru_BrightnessOverlayFilter::kDescription);
    // Input order matters, since sources are handed over by position: the background is input 0
    // and the overlay input 1.
    EXPECT_STREQ(overlay.inputNames[0].c_str(), "Background");
    EXPECT_STREQ(overlay.inputNames[1].c_str(), "Overlay");
    FilterParams dummy(FilterInfo(DummyFilter::kDescription).params.c_str());
    // One above the lowest 32-bit integer; it has to come back unclamped. Written by index and
    // read by name, it also requires xoffset to be parameter 0.
    dummy.SetInt(0, -2147483647);
    EXPECT_EQ(dummy.GetInt("xoffset"), -2147483647);
}
