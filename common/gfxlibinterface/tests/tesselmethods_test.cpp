/*
 * Checks how the three Tessel methods are found and chosen, and how their settings reach the
 * engine filters. Most tests create a method by key, give it command-line settings and read back
 * the FilterParams or the destination set-up it produces; others send a whole run through
 * recording accessors, a recording filter or a job. The GPU query, the cache release hook and the
 * filter registry are shared by the whole program, so a test that changes one puts it back before
 * it ends.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/gfxlibinterface/externalscaler.h"
#include "common/gfxlibinterface/filterexternal.h"
#include "common/gfxlibinterface/filtertesselmax.h"
#include "common/gfxlibinterface/filtertesselxlmt.h"
#include "common/gfxlibinterface/lnvviewimageaccessor.h"
#include "common/gfxlibinterface/tests/bridgetestsupport.h"
#include "common/grainnoise.h"
#include "common/jobaccessorinterface.h"
#include "common/jobs/cmdlinesetup.h"
#include "common/jobs/resamplejobmain.h"
#include "common/jobs/tests/jobtestsupport.h"
#include "common/methodregistry.h"
#include "common/previewcache.h"
#include "common/oxmethodpreset.h"
#include "common/unsharpmaskpostprocess.h"
#include "libs/gfxlib/filterparams.h"
#include "libs/gfxlib/gfxfilter.h"
#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/imageaccessor.h"
#include "libs/gfxlib/tesselmax.h"
#include "libs/gfxlib/zelimageaccessor.h"

using namespace bridgetest;
using namespace jobtest;

namespace
{

// Makes a new method through the registry and hands it over as the concrete type. Ownership moves
// only if the cast succeeds: release comes after the check, so an object of another type is still
// deleted by method, and the caller gets null along with a recorded test failure.
template <class T> std::unique_ptr<T> Create(const wchar_t* key)
{
    const int64_t index = FindMethod(key);
    EXPECT_GE(index, 0) << S(key);
    std::unique_ptr<Filter> method(CreateMethod(index));
    auto* typed = dynamic_cast<T*>(method.get());
    EXPECT_NE(typed, nullptr) << S(key);
    if (typed) method.release();
    return std::unique_ptr<T>(typed);
}

// The scope of a neural subsystem with a GPU: its tile size hook answers a size.
class GpuPresent
{
public:
    // The hook is global and the destructor clears it, so the GPU exists only within the enclosing
    // block. Left in place, it would change the default method and the availability seen by later
    // tests.
    GpuPresent() { SetExternalTileSizeQuery([]() -> int32_t { return 512; }); }
    ~GpuPresent() { SetExternalTileSizeQuery(nullptr); }
};

// The default is worked out at each call: it moves to the AI method while GpuPresent lives and
// returns to Tessel Max once it is gone.
TEST(TesselMethods, ComeFirstAndTesselMaxIsTheDefaultWithoutAGpu)
{
    const wchar_t* first[] = {L"tesselmaxai", L"tesselmax", L"tesselxl"};
    for (int64_t i = 0; i < 3; ++i)
        EXPECT_EQ(S(GetMethod(i)->GetKey()), S(first[i])) << i;
    // Indices 0 to 2 belong to the Tessel methods, so another method must come after 2.
    EXPECT_GT(FindMethod(L"lanczos"), 2);
    EXPECT_EQ(S(GetMethod(GetDefaultMethodIndex())->GetKey()), "tesselmax");
    {
        GpuPresent gpu;
        EXPECT_EQ(S(GetMethod(GetDefaultMethodIndex())->GetKey()), "tesselmaxai");
    }
    EXPECT_EQ(S(GetMethod(GetDefaultMethodIndex())->GetKey()), "tesselmax");
}

// Keys have no spaces while names do, so both "tesselmaxai" and "Tessel Max AI" must lead to the
// same method.
TEST(TesselMethods, FoundByKeyOrNameIgnoringCase)
{
    const struct
    {
        const wchar_t* text;
        const char* key;
    } cases[] = {{L"tesselxl", "tesselxl"},         {L"TESSELXL", "tesselxl"},  {L"tessel xl", "tesselxl"},
                 {L"TesselMax", "tesselmax"},       {L"Tessel Max", "tesselmax"}, {L"tesselmaxai", "tesselmaxai"},
                 {L"TESSEL MAX AI", "tesselmaxai"}, {L"Tessel Max AI", "tesselmaxai"}};
    for (const auto& c : cases)
    {
        const int64_t index = FindMethod(c.text);
        ASSERT_GE(index, 0) << S(c.text);
        EXPECT_EQ(S(GetMethod(index)->GetKey()), c.key) << S(c.text);
    }
    // The text begins with a full method name and still finds nothing: a match has to cover the
    // whole text, and -1 reports a miss.
    EXPECT_EQ(FindMethod(L"tessel max xl"), -1);
}

// Pins the number of presets, their first and last names, and chosen rows, so that a shifted or
// lost table entry shows up.
TEST(TesselMethods, BuiltInPresetsAndTheirExceptions)
{
    const struct
    {
        const wchar_t* key;
        size_t count;
        const char* first;
        const char* last;
    } lists[] = {{L"tesselxl", 9, "Generic", "Downsize - Detailed"},
                 {L"tesselmax", 19, "Generic", "Downsize - Extra Detailed"},
                 {L"tesselmaxai", 24, "General Photos", "Downsize - Extra Sharp"}};
    for (const auto& l : lists)
    {
        const Filter* method = GetMethod(FindMethod(l.key));
        const std::vector<oxMethodPreset*> builtIn = GetBuiltInPresets(method);
        ASSERT_EQ(builtIn.size(), l.count) << S(l.key);
        EXPECT_EQ(S(builtIn.front()->name), l.first);
        EXPECT_EQ(S(builtIn.back()->name), l.last);
        // "Custom-made" closes the full list but isn't among the built-in presets, whose last name
        // is checked just above.
        EXPECT_EQ(S(GetAllPresets(method).back()->name), "Custom-made");
        // Presets are applied by index, so each needs exactly one entry per setting of the method;
        // a shorter or longer one would no longer line up.
        for (const oxMethodPreset* p : builtIn)
            EXPECT_EQ(p->GetCount(), GetMethodSettingInfos(method)->size()) << S(p->name);
    }

    // Switched-off "Reveal fine details" takes its strength with it; the presets that sharpen
    // say so in their first three rows.
    const struct
    {
        // One entry is one setting: row is its index in the preset, state tells whether it is on,
        // and value is kept even when it is off. The "Text" preset of Tessel XL, for instance, has
        // row 4 off but still holding 30.
        const wchar_t* key;
        const wchar_t* preset;
        int32_t row, state;
        float value;
    } rows[] = {
        {L"tesselxl", L"Text", 3, 0, 1},
        {L"tesselxl", L"Text", 4, 0, 30},
        {L"tesselxl", L"Text", 8, 1, 75},
        {L"tesselxl", L"Generic", 0, 0, 1},
        {L"tesselxl", L"Generic", 2, 0, 2.5f},
        {L"tesselxl", L"Generic", 5, 1, 1},
        {L"tesselmax", L"Photo - Extra Detailed", 0, 1, 1},
        {L"tesselmax", L"Photo - Extra Detailed", 1, 1, 0.15f},
        {L"tesselmax", L"Photo - Extra Detailed", 2, 1, 10},
        {L"tesselmax", L"Photo - Extra Detailed", 7, 1, 28},
        {L"tesselmax", L"Graphics - Extra Detailed", 1, 1, 1.4f},
        {L"tesselmax", L"Graphics - Soft", 4, 0, 30},
        {L"tesselmax", L"Fix Overexposure", 12, 1, 50},
        {L"tesselmaxai", L"Detailed Photos - Soft", 9, 1, 2},
        {L"tesselmaxai", L"General Photos - Sharp", 5, 1, 17},
        {L"tesselmaxai", L"Human Faces (nearby and noisy)", 4, 1, 25},
    };
    for (const auto& r : rows)
    {
        const oxMethodPreset* p = FindPreset(GetMethod(FindMethod(r.key)), r.preset, false);
        ASSERT_NE(p, nullptr) << S(r.preset);
        EXPECT_EQ(p->GetState(r.row), r.state) << S(r.preset) << " row " << r.row;
        EXPECT_FLOAT_EQ(p->GetValue(r.row), r.value) << S(r.preset) << " row " << r.row;
    }
}

// The view gets either the sharpening step or the grain, not both: with the mask on, "-de 50"
// yields no grain.
TEST(TesselXL, DestinationViewGetsTheUnsharpMaskOrGrain)
{
    const struct
    {
        // Settings text without -nousm turns the mask on, although the default preset has it off.
        // A destType of 0 selects the 16-bit form of format 20. The amount grows with the depth:
        // 50 gives 128 at 8 bits, and 25 at 16 bits gives 16384, half of 128 x 256.
        const wchar_t* settings;
        int32_t destType;
        bool postProcess;
        int32_t grainAmount; // 0: no grain object
    } cases[] = {
        {L"-nousm -de 50", 20, false, 128},
        {L"-nousm -de 50", 20 + 0, false, 128},
        {L"-nousm -de 25", 0, false, 16384},
        {L"-nousm -de 0", 20, false, 0},
        {L"-de 50", 0, true, 0},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<FilterTesselXLMT> method = Create<FilterTesselXLMT>(L"tesselxl");
        ASSERT_TRUE(method->FromCommandLine(c.settings));
        const PixelFormat format = c.destType ? PixelFormat(c.destType) : PixelFormat(20).WithBitsPerChannel(16);
        ZelImage image(16, 8, format);
        ZelImageAccessor dest(&image, kAccessWrite);
        LnvViewImageAccessor view(&dest);
        GrainNoise noise;
        // The caller owns the returned object while the view merely points to it, so the two
        // pointers must be equal, and both are null when the mask is off. Being declared last, usm
        // is destroyed before the view, the noise and the image.
        std::unique_ptr<UnsharpMaskPostProcess> usm =
            method->SetUpDestinationView(view, noise, &dest, IntRect(0, 0, 16, 8));
        EXPECT_EQ(usm != nullptr, c.postProcess) << S(c.settings);
        EXPECT_EQ(view.GetPostProcess(), usm.get()) << S(c.settings);
        EXPECT_EQ(view.GetGrain() != nullptr, c.grainAmount != 0) << S(c.settings);
        EXPECT_EQ(view.GetGrainAmount(), c.grainAmount) << S(c.settings);
        if (usm) usm->Finish();
    }
}

// A stale partial tile is planted in the preview cache under the run's key. The result must match
// a run without the cache, and the cache must hold the complete tile afterwards.
TEST(TesselXL, SharpenedRunNeverResumesBelowAPartialTile)
{
    // The unsharp mask needs the rows above the first new one: a partial tile is run again
    // from the top, and the finished run stores the whole tile.
    std::unique_ptr<FilterTesselXLMT> method = Create<FilterTesselXLMT>(L"tesselxl");
    ASSERT_TRUE(method->FromCommandLine(L"-in 2 -ra 3 -de 0"));
    // Despite its name, this key is on when the unsharp mask is used; the -nousm switch turns it
    // off.
    ASSERT_TRUE(method->IsOnByKey(L"nousm"));
    std::unique_ptr<ZelImage> source = MakePhoto(40, 30, PixelFormat(20).WithBitsPerChannel(16));
    // Enlarges 40 x 30 to 100 x 75 with a new resizer for each run; only the cache arguments
    // differ between the two calls.
    auto run = [&](bool useCache, uint32_t key)
    {
        auto out = std::make_unique<ZelImage>(100, 75, source->format);
        // Cleared so that rows a run fails to write have a known content and can't match by
        // chance.
        std::memset(out->data, 0, size_t(out->stride) * 75);
        ZelImageAccessor in(source.get(), kAccessRead), dest(out.get(), kAccessWrite);
        TestResizer resizer;
        method->Process(&in, FloatRect(0, 0, 40, 30), &dest, IntRect(0, 0, 100, 75), &resizer, useCache, key);
        EXPECT_TRUE(resizer.failure.empty()) << S(resizer.failure);
        return out;
    };
    const std::unique_ptr<ZelImage> reference = run(false, 0);
    const uint32_t key = 0xB41D0300;
    // Rows 0 to 19 filled with 0x5A, which the scaler wouldn't produce from the photo. Had the run
    // resumed at row 20, they would remain in the output and the comparison would count them.
    ZelImage stale(100, 20, source->format);
    std::memset(stale.data, 0x5A, size_t(stale.stride) * 20);
    GetPreviewCache()->Store(&stale, IntRect(0, 0, 100, 20), key);
    const std::unique_ptr<ZelImage> resumed = run(true, key);
    EXPECT_EQ(CountDifferingRows(*resumed, *reference), 0);
    ZelImage probe(100, 75, source->format);
    // Lookup answers with the number of rows it has: 75 rather than 20 shows that the finished run
    // replaced the partial tile.
    EXPECT_EQ(GetPreviewCache()->Lookup(&probe, IntPoint(0, 0), key), 75);
}

// Parameters of the engine filters, as their descriptions define them.
const char* const kXLParams = "double sourceX; min=0; max=-1;double sourceY; min=0; max=-1;"
                              "double sourceWidth; min=0; max=-1;double sourceHeight; min=0; max=-1;"
                              "int destX; min=0; max=-1;int destY; min=0; max=-1;"
                              "int destWidth; min=0; max=-1;int destHeight; min=0; max=-1;"
                              "double sharpness; min=0; max=1.5;double edgeBoost; min=0; max=1;"
                              "double detailBoost; min=0; max=1;bool skinFilter; def=true;"
                              "int Enhance Detail; min=0; max=100; def=0;";
// The defaults matter to the tests below. CacheTag starts as "t", so reading "t" back means the
// method left it alone, whereas Type starts at 0 and a 1 must have been set by the method.
const char* const kMaxParams = "double sourceX; min=0; max=-1;double sourceY; min=0; max=-1;"
                               "double sourceWidth; min=0; max=-1;double sourceHeight; min=0; max=-1;"
                               "int destX; min=0; max=-1;int destY; min=0; max=-1;"
                               "int destWidth; min=0; max=-1;int destHeight; min=0; max=-1;"
                               "double Reduce Artifacts; max=100; def=25;double Sharpness; max=100; def=100;"
                               "double Intensity; max=5; def=0;double Radius; max=10; def=0;"
                               "pct Enhance detail; def=0;double Film Grain; max=100; def=0;"
                               "double Crispness; max=100; def=0;pct Vibrance; def=0;pct Brighten Shadows; def=0;"
                               "pct Fix Overexposure; def=0;bool Preview Caching; def=false;text CacheTag; def=t;"
                               "opt Type; items=CPU Only,CPU + GPU; def=0;";
// The first eight parameters are the two rectangles, as in the other descriptions: fractional for
// the source, whole pixels for the destination.
const char* const kAIParams = "double sourceX; min=0; max=-1;double sourceY; min=0; max=-1;"
                              "double sourceWidth; min=0; max=-1;double sourceHeight; min=0; max=-1;"
                              "int destX; min=0; max=-1;int destY; min=0; max=-1;"
                              "int destWidth; min=0; max=-1;int destHeight; min=0; max=-1;"
                              "int model; min=0; max=10; def=0;pct Enhance detail; def=0;"
                              "double Film Grain; max=100;double Sharpness; max=100;double Crispness; max=100;"
                              "pct Vibrance;pct Brighten Shadows;pct Fix Overexposure;";

// Sharpness isn't linear: 100 gives 1.5 but 25 gives 0.75, which fits 1.5 x sqrt(sh / 100). The
// two boosts are plain percentages, so 20 becomes 0.2.
TEST(TesselXL, ScalerParametersFromTheSettings)
{
    const struct
    {
        const wchar_t* settings;
        // A boost of -1 means that the case doesn't check it. In the second case -norfd wins over
        // -rf 40, and the enhancement is 0.
        double sharpness, edgeBoost, detailBoost;
        int32_t enhance;
    } cases[] = {
        {L"-sh 100 -eb 20 -db 60 -rf 40", 1.5, 0.2, 0.6, 40},
        {L"-sh 25 -eb 0 -db 100 -norfd -rf 40", 0.75, 0, 1, 0},
        {L"-sh 0 -rf 99", 0, -1, -1, 99},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<FilterTesselXLMT> method = Create<FilterTesselXLMT>(L"tesselxl");
        ASSERT_TRUE(method->FromCommandLine(c.settings));
        FilterParams params(kXLParams);
        method->SetFilterParams(&params, FloatRect(10.5f, 20, 300, 200), IntRect(0, 0, 600, 400));
        // A tolerance is needed since fractions such as 0.2 have no exact binary form and may
        // differ between float and double.
        EXPECT_NEAR(params.GetDouble("sharpness"), c.sharpness, 1e-6) << S(c.settings);
        if (c.edgeBoost >= 0)
        {
            EXPECT_NEAR(params.GetDouble("edgeBoost"), c.edgeBoost, 1e-6) << S(c.settings);
        }
        if (c.detailBoost >= 0)
        {
            EXPECT_NEAR(params.GetDouble("detailBoost"), c.detailBoost, 1e-6) << S(c.settings);
        }
        EXPECT_EQ(params.GetInt("Enhance Detail"), c.enhance) << S(c.settings);
        EXPECT_EQ(params.GetInt("skinFilter"), 1);
        EXPECT_DOUBLE_EQ(params.GetDouble("sourceX"), 10.5);
        EXPECT_EQ(params.GetInt("destWidth"), 600);
    }
}

// A job accessor of a given size that records its placements; reads give black, writes are
// dropped.
class RecordingJobAccessor : public JobAccessorInterface
{
public:
    // target decides what HasTargetImage answers, that is, whether the run counts as one into
    // memory. The 16-bit format makes a pixel 6 bytes, which ReadRowData relies on.
    RecordingJobAccessor(int32_t w, int32_t h, bool target = false) : width(w), height(h), inMemory(target)
    {
        SetPixelFormat(PixelFormat(20).WithBitsPerChannel(16));
    }
    // An area set through SetArea takes the place of the real size; a negative one gives the real
    // size back. An accessor of 800 x 600 reports 2001 after SetArea(200, 100, 2001, 1601) and 800
    // again after SetArea(0, 0, -1, -1).
    int32_t GetWidth() override { return widthOverride >= 0 ? widthOverride : width + xOffset; }
    int32_t GetHeight() override { return heightOverride >= 0 ? heightOverride : height + yOffset; }
    void ReadRowData(int32_t, int32_t, int32_t count, uint8_t* dst, GfxFilter*) override
    {
        std::memset(dst, 0, size_t(count) * 6);
    }
    void WriteRowData(int32_t, int32_t, int32_t, const uint8_t*, GfxFilter*) override {}
    // Calls are kept in order, so a test can check that a placement was set and later removed.
    void SetArea(int32_t x, int32_t y, int32_t w, int32_t h) override
    {
        areas.push_back(IntRect(x, y, w, h));
        xOffset = x, yOffset = y, widthOverride = w, heightOverride = h;
    }
    bool HasTargetImage() override { return inMemory; }
    // 12648430 in decimal, the text expected as the cache tag in the preview caching test.
    uint32_t GetSourceHash() override { return 0xC0FFEE; }

    std::vector<IntRect> areas;
    int32_t width, height;
    bool inMemory;
    int32_t xOffset = 0, yOffset = 0, widthOverride = -1, heightOverride = -1;
};

// Tessel Max computes on the enlarged whole image, so the destination has to be found inside it.
// The test checks the arithmetic first, then that Process applies it to the destination accessor.
TEST(TesselMax, DestinationPlacedInsideTheEnlargedImage)
{
    const struct
    {
        FloatRect source;
        int32_t sourceWidth, sourceHeight;
        IntRect dest;
        // In the third case 100 pixels become 250, a scale of 2.5. The source's left edge 33.3
        // lands at 83.25, so fx is 83, and offsetX is 83 - 40 = 43 because the destination starts
        // at 40. The enlarged width is 400 x 2.5 + 1 = 1001.
        FilterTesselMax::Placement expected;
    } cases[] = {
        {FloatRect(100, 50, 400, 300), 1000, 800, IntRect(0, 0, 800, 600), {200, 100, 200, 100, 2001, 1601}},
        {FloatRect(0, 0, 1000, 800), 1000, 800, IntRect(0, 0, 3000, 2400), {0, 0, 0, 0, 3001, 2401}},
        {FloatRect(33.3f, 10, 100, 50), 400, 300, IntRect(40, 12, 250, 125), {83, 25, 43, 13, 1001, 751}},
        // 60000 x 40000 pixels enlarged four times passes 2^31 in the products.
        {FloatRect(0, 0, 60000, 40000), 60000, 40000, IntRect(0, 0, 240000, 160000),
         {0, 0, 0, 0, 240001, 160001}},
    };
    for (const auto& c : cases)
    {
        const FilterTesselMax::Placement p =
            FilterTesselMax::ComputePlacement(c.source, c.dest, c.sourceWidth, c.sourceHeight);
        EXPECT_EQ(p.fx, c.expected.fx);
        EXPECT_EQ(p.fy, c.expected.fy);
        EXPECT_EQ(p.offsetX, c.expected.offsetX);
        EXPECT_EQ(p.offsetY, c.expected.offsetY);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
    }

    // The run sets the placement on the job's destination and takes it off again.
    std::unique_ptr<FilterTesselMax> method = Create<FilterTesselMax>(L"tesselmax");
    RecordingJobAccessor source(1000, 800), dest(800, 600);
    TestResizer resizer;
    method->Process(&source, FloatRect(100, 50, 400, 300), &dest, IntRect(0, 0, 800, 600), &resizer, false, 0);
    // The accessor outlives the run, so the second call must undo the first, or its next user
    // would see the enlarged size and a shifted origin.
    ASSERT_EQ(dest.areas.size(), 2u);
    EXPECT_EQ(dest.areas[0], IntRect(200, 100, 2001, 1601));
    EXPECT_EQ(dest.areas[1], IntRect(0, 0, -1, -1));
}

// Reads the parameters twice, from the default preset without a cache tag and from explicit
// settings with one. Each block has its own FilterParams, so nothing carries over from the first.
TEST(TesselMax, GraphParametersFromTheSettings)
{
    std::unique_ptr<FilterTesselMax> method = Create<FilterTesselMax>(L"tesselmax");
    // Only fx and fy are filled in, with values unlike the destination rectangle's 0, 0: destX and
    // destY must come from the placement.
    FilterTesselMax::Placement placement;
    placement.fx = 200;
    placement.fy = 100;
    {
        // The default preset, "Generic", for a job that writes a file.
        FilterParams params(kMaxParams);
        // The null tag stands for a run whose result isn't kept in memory: Preview Caching stays 0
        // and CacheTag keeps its default.
        method->SetFilterParams(&params, FloatRect(100, 50, 400, 300), IntRect(0, 0, 800, 600), placement, nullptr);
        EXPECT_EQ(params.GetInt("destX"), 200);
        EXPECT_EQ(params.GetInt("destY"), 100);
        EXPECT_EQ(params.GetInt("destWidth"), 800);
        EXPECT_DOUBLE_EQ(params.GetDouble("sourceY"), 50);
        EXPECT_DOUBLE_EQ(params.GetDouble("Intensity"), 0) << "unsharp masking off";
        EXPECT_EQ(params.GetInt("Enhance detail"), 30);
        EXPECT_DOUBLE_EQ(params.GetDouble("Film Grain"), 20);
        EXPECT_DOUBLE_EQ(params.GetDouble("Reduce Artifacts"), 6);
        EXPECT_DOUBLE_EQ(params.GetDouble("Sharpness"), 85);
        EXPECT_DOUBLE_EQ(params.GetDouble("Crispness"), 40);
        EXPECT_EQ(params.GetInt("Type"), 1);
        EXPECT_EQ(params.GetInt("Preview Caching"), 0);
        EXPECT_STREQ(params.GetText(params.FindParam("CacheTag")).c_str(), "t");
    }
    {
        ASSERT_TRUE(method->FromCommandLine(L"-in 2 -ra 4 -norfd -rf 70 -vi 25 -bs 50 -fo 10"));
        FilterParams params(kMaxParams);
        // Above 2^31 - 1 on purpose: formatted as a signed 32-bit number it would read -294967296.
        const uint32_t tag = 4000000000u;
        method->SetFilterParams(&params, FloatRect(0, 0, 10, 10), IntRect(0, 0, 20, 20), placement, &tag);
        // Intensity and Radius don't arrive as typed: 2 and 4 become 1.5 and 3, three quarters of
        // each.
        EXPECT_DOUBLE_EQ(params.GetDouble("Intensity"), 1.5);
        EXPECT_DOUBLE_EQ(params.GetDouble("Radius"), 3);
        EXPECT_EQ(params.GetInt("Enhance detail"), 0) << "reveal fine details off";
        EXPECT_EQ(params.GetInt("Vibrance"), 25);
        EXPECT_EQ(params.GetInt("Brighten Shadows"), 50);
        EXPECT_EQ(params.GetInt("Fix Overexposure"), 10);
        EXPECT_EQ(params.GetInt("Preview Caching"), 1);
        EXPECT_STREQ(params.GetText(params.FindParam("CacheTag")).c_str(), "4000000000");
    }
}

// Stands in for the graph at its index and records what the method asked of it; writes black.
struct GraphRecord
{
    // The values of -1 can't come from a real run here, so they reveal that Init wasn't reached.
    int32_t previewCaching = -1;
    std::string cacheTag;
    int32_t destWidth = -1;
};
// Global because the engine creates the filter through a plain factory function, which leaves the
// test no object of its own to pass in.
GraphRecord graphRecord;

class RecordingGraph : public GfxFilter
{
public:
    // The parameters are read here, from the host, by which time the method has set them.
    void Init() override
    {
        FilterParams* p = host->params;
        graphRecord.previewCaching = p->GetInt("Preview Caching");
        graphRecord.cacheTag = p->GetText(p->FindParam("CacheTag")).c_str();
        graphRecord.destWidth = p->GetInt("destWidth");
    }
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override
    {
        // The buffer can be null, in which case the fill is skipped. The length follows the
        // destination's format, so the filter works at either depth.
        uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
        if (out) std::memset(out, 0, size_t(width) * size_t(dest->GetPixelFormat().GetBytesPerPixel()));
        dest->FlushWriteBuffer(this);
    }
    static GfxFilter* Create(GfxFilterHost* host, int instance) { return CreateGfxFilter<RecordingGraph>(host, instance); }
};

// Swaps the real graph for the recording one and runs the method once for a file and once for
// memory.
TEST(TesselMax, PreviewCachingOnlyForResultsInMemory)
{
    // The graph's tile cache keeps preview tiles, tagged with the source's identity; a job that
    // writes a file or the host document leaves it off.
    std::unique_ptr<FilterTesselMax> method = Create<FilterTesselMax>(L"tesselmax");
    // Holds the registry for the length of the test, so that the replaced entry stays in force
    // across both Process calls.
    GfxFilterRegistry hold;
    RegisterGfxFilter(&RecordingGraph::Create, TesselMax::kDescription);
    for (bool inMemory : {false, true})
    {
        // Reset for each pass, or values left from the first could satisfy the checks of the
        // second.
        graphRecord = GraphRecord();
        RecordingJobAccessor source(100, 80), dest(200, 160, inMemory);
        TestResizer resizer;
        // useCache is false both times, so the engine's own caching must depend on the destination
        // having a target image and not on this argument.
        method->Process(&source, FloatRect(0, 0, 100, 80), &dest, IntRect(0, 0, 200, 160), &resizer, false, 0);
        EXPECT_TRUE(resizer.failure.empty()) << S(resizer.failure);
        EXPECT_EQ(graphRecord.destWidth, 200);
        EXPECT_EQ(graphRecord.previewCaching, inMemory ? 1 : 0);
        EXPECT_EQ(graphRecord.cacheTag, inMemory ? "12648430" : "t");
    }
    // Registers the real factory under the same description again; otherwise later runs of Tessel
    // Max would get the recording filter and black output.
    RegisterGfxFilter(&TesselMax::Create, TesselMax::kDescription);
    EXPECT_NE(GetRegisteredGfxFilterInfo(FilterTesselMax::kFilterIndex), nullptr);
}

// Availability is asked of the hook at each call, so the same method object changes its answer
// while GpuPresent lives.
TEST(TesselMaxAI, UnavailableWithoutAGpuAndFallsBackToTesselMax)
{
    std::unique_ptr<FilterExternal> method = Create<FilterExternal>(L"tesselmaxai");
    EXPECT_FALSE(method->IsAvailable());
    EXPECT_EQ(method->GetFallbackId(), MethodCode('t', 's', 'm', 'x'));
    EXPECT_EQ(S(method->GetUnavailableMessage()), "Tessel Max AI requires a GPU with Vulkan support");
    {
        GpuPresent gpu;
        EXPECT_TRUE(method->IsAvailable());
    }

    // The command line runs the fallback and says why.
    ResampleJobMain doc;
    // Configure still returns 0: a missing GPU is no error of the command line but swaps the
    // method and leaves a note. The job isn't started, so in.bmp needn't exist.
    ASSERT_EQ(Configure(doc, L"-i in.bmp -w 200% -m TesselMaxAI"), 0);
    EXPECT_EQ(S(doc.GetMethod()->GetKey()), "tesselmax");
    EXPECT_EQ(S(GetLastCommandLineNotes().unavailableMessage), "Tessel Max AI requires a GPU with Vulkan support");
    EXPECT_EQ(S(GetLastCommandLineNotes().fallbackMethod), "Tessel Max");
    {
        GpuPresent gpu;
        ResampleJobMain withGpu;
        ASSERT_EQ(Configure(withGpu, L"-i in.bmp -w 200% -m tesselmaxai"), 0);
        EXPECT_EQ(S(withGpu.GetMethod()->GetKey()), "tesselmaxai");
        // The notes belong to the latest command line: the fallback recorded by the call above
        // must be gone.
        EXPECT_TRUE(GetLastCommandLineNotes().fallbackMethod.empty());
    }
}

// The model setting loses its fraction and isn't rounded: 2.9 selects 2 and 0.5 selects 0. With
// -norfd the enhancement is 0 whatever -rf says.
TEST(TesselMaxAI, ScalerParametersFromTheSettings)
{
    const struct
    {
        const wchar_t* settings;
        int32_t model, enhance;
    } cases[] = {{L"-mo 2.9 -rf 20", 2, 20}, {L"-mo 4.9 -rf 20", 4, 20}, {L"-mo 0.5 -norfd -rf 60", 0, 0}};
    for (const auto& c : cases)
    {
        std::unique_ptr<FilterExternal> method = Create<FilterExternal>(L"tesselmaxai");
        ASSERT_TRUE(method->FromCommandLine(c.settings));
        FilterParams params(kAIParams);
        method->SetFilterParams(&params, FloatRect(1.5f, 2, 30, 40), IntRect(3, 4, 60, 80));
        EXPECT_EQ(params.GetInt("model"), c.model) << S(c.settings);
        EXPECT_EQ(params.GetInt("Enhance detail"), c.enhance) << S(c.settings);
        EXPECT_DOUBLE_EQ(params.GetDouble("sourceX"), 1.5);
        // Unlike Tessel Max, this method passes the destination rectangle's own position on.
        EXPECT_EQ(params.GetInt("destY"), 4);
        EXPECT_DOUBLE_EQ(params.GetDouble("Sharpness"), 100) << "the default preset's";
    }
}

// Global so that the hook's lambda, which captures nothing, can count in it.
int cacheReleases = 0;

// Runs the same document once as a preview and once as a save and counts the calls of the release
// hook. The count is expected although both runs fail, so the release doesn't depend on success.
TEST(TesselMaxAI, SaveReleasesTheScalerCachePreviewKeepsIt)
{
    TempFolder temp;
    ASSERT_TRUE(WriteBmp(temp.Path(L"photo.bmp"), 40, 30));
    SetExternalCacheRelease([] { ++cacheReleases; });
    for (bool save : {false, true})
    {
        cacheReleases = 0;
        ResampleJobMain doc;
        ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" -w 200% -o out.bmp -ow"), 0);
        // Set by index after Configure, because without a GPU the command line would replace the
        // method with Tessel Max.
        doc.SetMethodByIndex(FindMethod(L"tesselmaxai"));
        // Declared before the job, so the preview's target image is still there when the job is
        // destroyed.
        ZelImage target(80, 60, PixelFormat(20));
        std::unique_ptr<ResizeBase> job;
        if (save)
            job = std::make_unique<SaveJob>();
        else
        {
            job = std::make_unique<PreviewJob>();
            job->SetTargetImage(&target, FloatRect(0, 0, 40, 30), IntRect(0, 0, 80, 60));
        }
        job->ResetProgress();
        job->Start(&doc, nullptr);
        EXPECT_EQ(cacheReleases, save ? 1 : 0);
        // The stand-in of the scaler makes no filter: the job fails and says which.
        EXPECT_EQ(job->GetOutcome(), JobOutcome::failed);
        EXPECT_NE(S(job->GetOutcomeReason()).find("Tessel Max AI"), std::string::npos) << S(job->GetOutcomeReason());
    }
    // The hook is global and would go on counting in later tests.
    SetExternalCacheRelease(nullptr);
    // Only the input remains: the failed save must leave neither out.bmp nor a partly written file
    // behind.
    EXPECT_EQ(S(temp.Listing()), "photo.bmp");
}

} // namespace
