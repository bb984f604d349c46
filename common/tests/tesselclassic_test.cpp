// The Tessel method over in-memory 16-bit images, and its engine on its own: the settings
// and presets it offers, the geometry and phases it chooses, the maps it builds, and results
// checked against plain evaluations of the Lanczos-3 and cubic Lagrange kernels written out
// in this file.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "common/filtersettinginfo.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "common/previewcache.h"
#include "common/resamplers/classickernels.h"
#include "common/resamplers/filtertessel.h"
#include "common/resamplers/tesselengine.h"
#include "common/resizerinterface.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

namespace
{
// Type codes handed to PixelFormat. Several tests index rows by hand and rely on the channel
// counts behind them: three samples a pixel for kRgb48, one for kGray16. A code with another count
// would make those loops read the wrong samples.
constexpr int kGray16 = 11;
constexpr int kRgb48 = 25;
constexpr int kRgba64 = 27;
constexpr double kPi = 3.14159265358979323846;

std::string S(const wxString& s)
{
    return std::string(s.utf8_str());
}

// Counts calls of WriteRowData and passes them on unchanged. The tests read the count as a number
// of rows, which holds as long as the method writes each destination row with one call. The
// counter is a plain int, so it also relies on those calls not overlapping between threads.
class CountingAccessor : public ZelImageAccessor
{
public:
    CountingAccessor(ZelImage* image) : ZelImageAccessor(image, kAccessReadWrite) {}
    void WriteRowData(int32_t x, int32_t y, int32_t count, const uint8_t* src, GfxFilter* writer) override
    {
        ++rowsWritten;
        ZelImageAccessor::WriteRowData(x, y, count, src, writer);
    }
    int rowsWritten = 0;
};

// Answers the abort test (true from the abortAt-th call on) and records the method's
// progress as the run goes.
class TestResizer : public ResizerInterface
{
public:
    bool CheckAbort() override
    {
        // The count comes first, so abortAt = 1 stops at the very first test, and once the limit
        // is reached the answer stays true because checks only grows. With abortAt = 0 the run is
        // never stopped. Progress is sampled on calls 1, 257, 513 and so on, which makes the first
        // sample the state at the first abort test.
        ++checks;
        if (watched && (checks & 255) == 1)
        {
            progress.push_back(watched->GetProgress());
            outputProgress.push_back(watched->GetOutputProgress());
        }
        return abortAt > 0 && checks >= abortAt;
    }
    bool IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&) override
    {
        return cacheable;
    }
    // The key ignores filter and geometry, so a test decides by hand which runs share a cache
    // entry: equal keys mean the same entry, and a test that changes the settings has to change
    // the key as well.
    uint32_t GetPreviewCacheKey(const Filter*, const FloatRect&, const IntRect&) override { return key; }
    int64_t checks = 0;
    int64_t abortAt = 0;
    bool cacheable = false;
    uint32_t key = 0x7e55;
    Filter* watched = nullptr;
    std::vector<float> progress, outputProgress;
};

// A smooth, photograph-like mix of gradients and soft shapes with a little grain, 8-bit values
// held in the high byte of 16-bit samples (so that the engine's bytes are exact).
std::unique_ptr<ZelImage> MakePhoto(int w, int h, int type, uint32_t seed, int grain = 6)
{
    auto img = std::make_unique<ZelImage>(w, h, PixelFormat(type));
    // The sequence of mt19937 is fixed by the C++ standard, and the grain below uses a plain
    // modulo instead of a library distribution, whose results may differ between implementations.
    // The same arguments therefore draw the same grain everywhere.
    std::mt19937 rng(seed);
    const int spp = PixelFormat(type).GetChannelCount();
    for (int y = 0; y < h; ++y)
    {
        auto* row = reinterpret_cast<uint16_t*>(img->Row(y));
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < spp; ++c)
            {
                double v = 120 + 70 * std::sin(x * 0.11 + c) * std::cos(y * 0.07 - c) +
                           40 * std::sin((x + y) * 0.03);
                // With grain 6 the remainder runs from 0 to 12 and the shift makes it -6 to 6. The
                // cast to int comes before the subtraction, which would otherwise wrap around in
                // unsigned arithmetic. The smooth part stays within 10 to 230, so the clamp below
                // matters for strong grain: 40 can reach -30 or 270.
                v += grain ? int(rng() % (2 * grain + 1)) - grain : 0;
                const int b = std::clamp(int(v), 0, 255);
                // Multiplying by 257 puts the byte in both halves of the sample: 200 becomes
                // 51400, or 0xC8C8. Shifting right by 8 and dividing by 257 both give 200 back,
                // and a sample made this way leaves no remainder modulo 257.
                row[x * spp + c] = uint16_t(b * 257);
            }
    }
    return img;
}

// The value is a whole 16-bit sample, not a byte. Tests that feed the image to the engine pass a
// multiple of 257; 1234 and 77 serve as fill for destinations, where they mark pixels that nobody
// wrote.
std::unique_ptr<ZelImage> MakeFlat(int w, int h, int type, int value)
{
    auto img = std::make_unique<ZelImage>(w, h, PixelFormat(type));
    const int spp = PixelFormat(type).GetChannelCount();
    for (int y = 0; y < h; ++y)
    {
        auto* row = reinterpret_cast<uint16_t*>(img->Row(y));
        for (int i = 0; i < w * spp; ++i)
            row[i] = uint16_t(value);
    }
    return img;
}

// Collects the samples row by row through Row, so padding between rows never enters the vector and
// two images of the same size and format can be compared with ==.
std::vector<uint16_t> Pixels(const ZelImage& img)
{
    const int spp = img.format.GetChannelCount();
    std::vector<uint16_t> v;
    for (uint32_t y = 0; y < img.height; ++y)
    {
        auto* row = reinterpret_cast<const uint16_t*>(img.Row(y));
        v.insert(v.end(), row, row + img.width * spp);
    }
    return v;
}

// Coordinates outside the image are moved to the nearest edge pixel. Reference and
// MemoryParams::ReadRow both depend on this when their taps or windows reach past the image, so
// the expected values and the engine's input repeat the edges in the same way.
int Byte(const ZelImage& img, int x, int y, int c)
{
    const int spp = img.format.GetChannelCount();
    x = std::clamp(x, 0, int(img.width) - 1);
    y = std::clamp(y, 0, int(img.height) - 1);
    return reinterpret_cast<const uint16_t*>(img.Row(y))[x * spp + c] >> 8;
}

// The limit avoids dividing zero by zero at the centre. It also catches every negative argument
// and returns 1 for it, so callers must pass an absolute value, as Lanczos3 does.
double Sinc(double v)
{
    return v < 1e-4 ? 1.0 : std::sin(kPi * v) / (kPi * v);
}
double Lanczos3(double d)
{
    const double a = std::fabs(d);
    return a < 3 ? Sinc(a) * Sinc(a / 3) : 0;
}
// The two cubic pieces meet at zero for distance 1. Halfway between pixels the inner taps weigh
// 0.5625 each and the outer ones -0.0625 each, which adds up to 1. The outer piece is negative, so
// a sum can overshoot the range of the source.
double Lagrange(double d)
{
    const double b = std::fabs(d);
    if (b < 1) return 1 - b * b - 0.5 * (b - b * b * b);
    if (b < 2) return ((2 - b) * (2 - b) * (2 - b) - (2 - b)) / 6;
    return 0;
}

// The source resampled at the centres of the destination pixels with a separable kernel of
// 2 x half taps, weights normalised, edges repeated; 8-bit results.
// Rows below the rectangle's last whole row read that row, as the method reads them.
std::vector<int> Reference(const ZelImage& src, const FloatRect& sr, int dw, int dh, double (*kernel)(double),
                           int half)
{
    // For the rectangle at y = 2 with height 15 this is row 17, although the image has rows down
    // to 28. For the full height of 29 it gives 29, one past the image, and Byte then moves it
    // back to 28.
    const int lastRow = int(std::floor(double(sr.y) + double(sr.height)));
    const int C = src.format.GetChannelCount();
    std::vector<int> out(size_t(dw) * dh * C);
    const double scaleX = double(sr.width) / dw, scaleY = double(sr.height) / dh;
    for (int t = 0; t < dh; ++t)
    {
        // Maps the centre of a destination row to source coordinates, where whole numbers are
        // pixel centres. At twice the size, row 0 gives 0.5 x 0.5 - 0.5 = -0.25, so y0 is -1 and
        // the upper taps lie above the image.
        const double py = (t + 0.5) * scaleY - 0.5 + sr.y;
        const int y0 = int(std::floor(py));
        for (int i = 0; i < dw; ++i)
        {
            const double px = (i + 0.5) * scaleX - 0.5 + sr.x;
            const int x0 = int(std::floor(px));
            for (int c = 0; c < C; ++c)
            {
                double sum = 0, wsum = 0;
                // With half = 3 the offsets run from -2 to 3, six taps around the position; with
                // half = 2 they run from -1 to 2. The kernel is not widened for reductions, so the
                // number of taps depends on half alone. Dividing by wsum below makes up for
                // weights that do not add up to exactly 1.
                for (int b = -half + 1; b <= half; ++b)
                    for (int a = -half + 1; a <= half; ++a)
                    {
                        const double w = kernel(x0 + a - px) * kernel(y0 + b - py);
                        sum += w * Byte(src, x0 + a, std::clamp(y0 + b, 0, lastRow), c);
                        wsum += w;
                    }
                out[(size_t(t) * dw + i) * C + c] = std::clamp(int(std::lround(sum / wsum)), 0, 255);
            }
        }
    }
    return out;
}

// Gives each test a freshly registered method and a working object of it. Settings loaded with
// FromCommandLine stay in that object, so later runs in the same test use them until the next call
// replaces them.
class TesselTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The method is the first one registered, so index 0 creates it and the static_cast holds.
        // Registering anything before it would shift the index and make the cast wrong.
        RegisterMethod(new FilterTessel, nullptr);
        method.reset(static_cast<FilterTessel*>(CreateMethod(0)));
    }
    void TearDown() override
    {
        // The working object goes before the registry is emptied. Objects created inside a test
        // body are gone by now too, because its locals are destroyed before TearDown runs.
        method.reset();
        UnregisterMethods();
    }
    std::unique_ptr<ZelImage> Run(ZelImage& src, const FloatRect& sr, int dw, int dh,
                                  TestResizer* resizer = nullptr, int* rowsWritten = nullptr)
    {
        // The destination starts at zero, so after an aborted run the rows that were not reached
        // still read 0. Comparing two aborted results as whole images therefore also checks that
        // no row after the stop was touched.
        auto dst = MakeFlat(dw, dh, src.format.GetTypeCode(), 0);
        ZelImageAccessor in(&src, kAccessRead);
        CountingAccessor out(dst.get());
        // Stands in when the caller passes no resizer: it never aborts and reports the run as not
        // cacheable, so ordinary runs neither stop early nor depend on rows stored by others.
        TestResizer none;
        method->RunProcess(&in, sr, &out, IntRect(0, 0, dw, dh), resizer ? resizer : &none);
        if (rowsWritten) *rowsWritten = out.rowsWritten;
        return dst;
    }
    std::unique_ptr<FilterTessel> method;
};

TEST_F(TesselTest, SettingsRowsAndIdentity)
{
    EXPECT_EQ(method->GetId(), 0x7473636cu);
    EXPECT_EQ(method->GetKey(), L"tessel");
    EXPECT_EQ(method->GetName(), L"Tessel");
    // The order of the rows is part of the check, because other code addresses settings by index:
    // row 0 is the switch and row 3 the group whose member counts are read below. The size is
    // asserted before the loop, which indexes both lists together.
    const struct
    {
        const char* label;
        int32_t type;
        float min, max;
        const wchar_t *shortKey, *longKey;
    } rows[] = {
        {"Unsharp masking", FilterSettingInfo::kSwitch, -1, 1, L"nousm", L"disable-unsharpmasking"},
        {"Intensity", FilterSettingInfo::kSlider, 0, 5, L"in", L"intensity"},
        {"Radius", FilterSettingInfo::kSlider, 0, 10, L"ra", L"radius"},
        {"Fine-tuning", FilterSettingInfo::kGroup, -1, 1, L"", L""},
        {"Artificial Detail", FilterSettingInfo::kSlider, 0, 100, L"de", L"detail"},
        {"Strength", FilterSettingInfo::kSlider, 0, 100, L"st", L"strength"},
        {"Sensitivity", FilterSettingInfo::kSlider, 0, 100, L"se", L"sensitivity"},
        {"Use anti-aliasing", FilterSettingInfo::kCheck, 0, 1, L"aa", L"anti-aliasing"},
    };
    const auto* infos = GetMethodSettingInfos(method.get());
    ASSERT_NE(infos, nullptr);
    ASSERT_EQ(infos->size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const FilterSettingInfo& info = *(*infos)[i];
        EXPECT_STREQ(info.label, rows[i].label) << i;
        EXPECT_EQ(info.visible, 1) << i;
        EXPECT_EQ(info.type, rows[i].type) << i;
        EXPECT_EQ(info.min, rows[i].min) << i;
        EXPECT_EQ(info.max, rows[i].max) << i;
        EXPECT_STREQ(info.shortKey, rows[i].shortKey) << i;
        EXPECT_STREQ(info.longKey, rows[i].longKey) << i;
    }
    // The switch governs the two unsharp-mask sliders, the group the four fine-tuning rows.
    EXPECT_EQ(method->CountGroupMembers(0), 2);
    EXPECT_EQ(method->CountGroupMembers(3), 4);
}

TEST_F(TesselTest, BuiltInPresetsAndTheirSettingsTexts)
{
    const struct
    {
        const wchar_t* name;
        const wchar_t* text;
    } presets[] = {
        {L"Generic", L"-in 1 -ra 2.5 -de 5 -st 50 -se 40 -aa 0"},
        {L"Photo - Regular", L"-in 2 -ra 2 -de 10 -st 50 -se 40 -aa 0"},
        {L"Photo - Detailed", L"-in 2.5 -ra 3 -de 5 -st 65 -se 60 -aa 0"},
        {L"Photo - Soft", L"-in 1 -ra 2 -de 5 -st 30 -se 35 -aa 0"},
        {L"Photo - Portrait", L"-in 2.25 -ra 2.75 -de 15 -st 75 -se 65 -aa 0"},
        {L"Photo - Grained", L"-in 1.5 -ra 1.75 -de 30 -st 40 -se 25 -aa 0"},
        {L"Graphics - Regular", L"-in 1 -ra 2.5 -de 10 -st 75 -se 70 -aa 0"},
        {L"Graphics - Strong Edges", L"-in 2.25 -ra 2.75 -de 10 -st 90 -se 85 -aa 0"},
        {L"Text", L"-in 3 -ra 3.5 -de 0 -st 100 -se 100 -aa 1"},
    };
    const std::vector<oxMethodPreset*> builtIn = GetBuiltInPresets(method.get());
    ASSERT_EQ(builtIn.size(), std::size(presets));
    for (size_t i = 0; i < builtIn.size(); ++i)
    {
        const oxMethodPreset& p = *builtIn[i];
        EXPECT_EQ(p.name, presets[i].name);
        // The text names six of the eight rows. The switch in row 0 and the group in row 3 leave
        // no trace in it while they are 1, so their values are checked separately below.
        EXPECT_EQ(p.ToCommandLine(false), presets[i].text) << i;
        ASSERT_EQ(p.GetCount(), 8u);
        for (uint64_t j = 0; j < p.GetCount(); ++j)
            EXPECT_EQ(p.GetState(int64_t(j)), 1) << i << " row " << j;
        EXPECT_EQ(p.GetValue(0), 1.0f);
        EXPECT_EQ(p.GetValue(3), 1.0f);
        // Only "Text" smooths staircases.
        EXPECT_EQ(p.IsOnByKey(L"aa"), i == 8) << i;
    }
    // A new working object starts from the first preset.
    EXPECT_EQ(method->ToCommandLine(false), presets[0].text);
}

// The engine's geometry, driven through parameters of its own.
class MemoryParams : public TesselParams
{
public:
    // Keeps a reference to the image, so the image must outlive this object. The tables are
    // allocated here and remembered in owned as well, which is the pointer the destructor frees.
    MemoryParams(const ZelImage& image, float sx, float sy, float sw, float sh, int dw, int dh) : src(image)
    {
        channels = image.format.GetChannelCount();
        sourceX = sx;
        sourceY = sy;
        sourceWidth = sw;
        sourceHeight = sh;
        destWidth = dw;
        destHeight = dh;
        tables = owned = CreateTesselTables();
    }
    ~MemoryParams() override { FreeTesselTables(owned); }
    // Stores the window that later ReadRow calls are relative to. The height is not needed, since
    // rows are asked for one at a time and Byte repeats the edge for any row outside the image.
    // Until this has been called width is 0 and ReadRow fills nothing.
    void SetSourceWindow(int32_t x, int32_t y, int32_t w, int32_t) override
    {
        x0 = x;
        y0 = y;
        width = w;
    }
    bool ReadRow(int32_t r, uint32_t* out) override
    {
        for (int32_t i = 0; i < width; ++i)
        {
            uint32_t word = 0;
            // Channel j goes into bits 8j to 8j + 7, and unused channels stay 0. A three-channel
            // pixel with 170 in each channel becomes 170 x 0x10101, or 0xAAAAAA.
            for (int j = 0; j < channels; ++j)
                word |= uint32_t(Byte(src, x0 + i, r + y0, j)) << (8 * j);
            out[i] = word;
        }
        return true;
    }
    bool WriteRow(int32_t, const uint32_t* pixels) override
    {
        // Counts the rows and lets sameAsFirst drop to false at the first pixel that differs; it
        // never returns to true. The flag means something only when the test has set firstPixel
        // before the run.
        ++written;
        for (int32_t i = 0; i < destWidth; ++i)
            if (pixels[i] != firstPixel) sameAsFirst = false;
        return true;
    }

    const ZelImage& src;
    TesselTables* owned;
    int32_t x0 = 0, y0 = 0, width = 0;
    int written = 0;
    uint32_t firstPixel = 0;
    bool sameAsFirst = true;
};

TEST(TesselEngineTest, BandSizeAndPhaseCountFollowTheGeometry)
{
    // The image may be far smaller than the rectangles below. Sizes and phases follow from the
    // rectangle and the destination, and reads past the image repeat its edge.
    const auto img = MakeFlat(8, 8, kRgb48, 0);
    // The band width here is the source width plus 64, rounded up to a multiple of 8: 100 gives
    // 164 and then 168, 2000 gives 2064, 10 gives 74 and then 80. The phase count is the smallest
    // power of two above p0, so 64 and 96 both give 128, 128 gives 256 and 320 gives 512, until
    // the cap of 16384 is reached.
    const struct
    {
        float sw, sh;
        int dw, dh;
        int32_t bandWidth, bandHeight, phases;
        bool cubic;
    } cases[] = {
        {100, 200, 200, 400, 168, 240, 256, false},   // 2x: p0 = 128; 390 rows fit, 240 kept
        {100, 100, 200, 200, 168, 168, 256, false},   // 164 rows rounded up to 168
        {100, 10, 200, 20, 168, 80, 256, false},      // 74 rows: never fewer than 80
        {2000, 100, 4000, 200, 2064, 80, 256, false}, // 262144 / (4 x 2064) = 31 rows: 80
        {100, 100, 50, 100, 168, 168, 128, true},     // reduced: p0 = 64
        {100, 100, 50, 500, 168, 168, 512, true},     // 16 x 500 / 100 = 80 > 64: p0 = 320
        {100, 100, 100, 100, 168, 168, 128, false},   // same size: p0 = 64
        {10, 10, 3000, 30, 80, 80, 16384, false},     // 300x: capped
        {99.5f, 50, 150, 50, 168, 120, 128, false},   // p0 = trunc(9600 / 99.5) = 96
    };
    for (const auto& c : cases)
    {
        MemoryParams params(*img, 0, 0, c.sw, c.sh, c.dw, c.dh);
        TesselEngine engine(&params);
        engine.Init();
        engine.Run(TesselEngine::kModeTessel);
        EXPECT_EQ(engine.GetBandWidth(), c.bandWidth) << c.sw << " x " << c.sh;
        EXPECT_EQ(engine.GetBandHeight(), c.bandHeight) << c.sw << " x " << c.sh;
        EXPECT_EQ(engine.GetPhaseCount(), c.phases) << c.dw << " x " << c.dh;
        EXPECT_EQ(1 << engine.GetPhaseBits(), c.phases);
        EXPECT_EQ(engine.SamplesCubic(), c.cubic) << c.dw;
        EXPECT_EQ(params.written, c.dh);
        // The parameters double as the engine's row position: after a complete run startRow equals
        // the destination height.
        EXPECT_EQ(params.startRow, c.dh);
    }
}

// A rectangle far above the image reads the image's top row throughout; the first band is
// read however far up the rectangle starts.
TEST(TesselEngineTest, RectanglesAboveTheImageReadItsEdge)
{
    const auto img = MakeFlat(30, 30, kRgb48, 170 * 257);
    for (float y : {-20.0f, -150.0f, -1000.0f})
    {
        MemoryParams params(*img, 0, y, 20, 20, 40, 40);
        // The image is flat, so every row that really comes from it gives this one packed pixel.
        // Any other value means that part of a band was used without having been filled. The top
        // byte is 0 because there are only three channels.
        params.firstPixel = 170 * 0x10101;
        RunTesselEngine(&params, TesselEngine::kModeTessel);
        EXPECT_EQ(params.written, 40) << y;
        EXPECT_TRUE(params.sameAsFirst) << y;
    }
}

TEST(TesselEngineTest, KernelTablesAreNormalisedFixedPoint)
{
    const auto img = MakeFlat(8, 8, kRgb48, 0);
    MemoryParams params(*img, 0, 0, 100, 100, 200, 200);
    TesselEngine engine(&params);
    engine.Init();
    const int32_t R = engine.GetPhaseCount();
    // Phase 0 sits on a pixel: Lanczos and Lagrange give it all the weight.
    EXPECT_EQ(engine.LanczosWeights(0)[2], 16384);
    EXPECT_EQ(engine.LagrangeWeights(0)[1], 16384);
    // B-spline at phase 0: 1/6, 2/3, 1/6.
    EXPECT_EQ(engine.BSplineWeights(0)[0], 2731);
    EXPECT_EQ(engine.BSplineWeights(0)[1], 10923);
    EXPECT_EQ(engine.BSplineWeights(0)[2], 2731);
    for (int32_t i = 0; i < R; i += 7)
    {
        int32_t l = 0, b = 0, g = 0;
        for (int j = 0; j < 6; ++j)
            l += engine.LanczosWeights(i)[j];
        for (int j = 0; j < 4; ++j)
        {
            b += engine.BSplineWeights(i)[j];
            g += engine.LagrangeWeights(i)[j];
        }
        EXPECT_NEAR(l, 16384, 6) << i; // each of the six rounded down
        EXPECT_NEAR(b, 16384, 2) << i;
        EXPECT_NEAR(g, 16384, 2) << i;
    }
    // The S-curve runs from 0 through the middle to one.
    EXPECT_EQ(engine.GetSCurve().front(), 0);
    EXPECT_EQ(engine.GetSCurve()[size_t(R / 2)], 8192);
    EXPECT_EQ(engine.GetSCurve().back(), 16384);
}

// Sensitivity sets the envelope cone: 0 keeps only its centre (minimum = maximum = the pixel,
// so nothing is shaped), 100 makes it flat (the plain 5 x 5 minimum and maximum).
TEST(TesselEngineTest, SensitivityBoundsTheEnvelope)
{
    const auto img = MakePhoto(40, 30, kRgb48, 3, 40);
    for (float factor : {1.0f, 0.0f})
    {
        MemoryParams params(*img, 0, 0, 40, 30, 80, 60);
        params.envelopeFactor = factor;
        TesselEngine engine(&params);
        engine.Init();
        const std::vector<int32_t>& cone = engine.GetCone();
        // The envelope factor runs against the Sensitivity setting: factor 1 is the narrow cone,
        // with weight only at index 12, the centre of the 5 x 5 grid (2 x 5 + 2). Factor 0 gives
        // full weight to all 25 entries.
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(cone[size_t(i)], factor == 1.0f ? (i == 12 ? 16384 : 0) : 16384) << i;
        engine.Run(TesselEngine::kModeTessel);
        const int32_t W = engine.GetBandWidth(), H = engine.GetBandHeight();
        // Map 0 holds the packed source pixels, maps 1 and 2 the lower and upper bounds built from
        // them, and all are read as the run left them. The margins in r and x keep the 5 x 5
        // neighbourhood below inside the band and leave out its outermost rows, which are not
        // compared.
        for (int32_t r = 4; r <= H - 5; ++r)
        {
            const uint32_t* px = engine.MapRow(0, r);
            const uint32_t* lo = engine.MapRow(1, r);
            const uint32_t* hi = engine.MapRow(2, r);
            for (int32_t x = 2; x < W - 2; ++x)
            {
                if (factor == 1.0f)
                {
                    ASSERT_EQ(lo[x], px[x]) << r << "," << x;
                    ASSERT_EQ(hi[x], px[x]) << r << "," << x;
                    continue;
                }
                for (int j = 0; j < 3; ++j)
                {
                    // The flat cone makes the bounds a plain minimum and maximum, so they can be
                    // recomputed here for each channel. The channels are independent: the smallest
                    // red and the smallest blue may come from different neighbours.
                    int mn = 255, mx = 0;
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx)
                        {
                            const int v = int((engine.MapRow(0, r + dy)[x + dx] >> (8 * j)) & 255);
                            mn = std::min(mn, v);
                            mx = std::max(mx, v);
                        }
                    ASSERT_EQ(int((lo[x] >> (8 * j)) & 255), mn) << r << "," << x;
                    ASSERT_EQ(int((hi[x] >> (8 * j)) & 255), mx) << r << "," << x;
                }
            }
        }
    }
}

TEST(TesselEngineTest, StrengthZeroLeavesNoEdges)
{
    const auto img = MakePhoto(40, 30, kRgb48, 4, 40);
    MemoryParams params(*img, 0, 0, 40, 30, 80, 60);
    // Map 3 is the edge map, and these two weights feed it. With both at zero it must be 0 over
    // the whole band, margins included, even though the strong grain gives the picture steep
    // gradients everywhere.
    params.gradientWeight = 0;
    params.laplacianWeight = 0;
    TesselEngine engine(&params);
    engine.Init();
    engine.Run(TesselEngine::kModeTessel);
    for (int32_t r = 0; r < engine.GetBandHeight(); ++r)
        for (int32_t x = 0; x < engine.GetBandWidth(); ++x)
            ASSERT_EQ(engine.MapRow(3, r)[x], 0u) << r << "," << x;
}

TEST(TesselEngineTest, ShapingSteepensInsideTheEnvelopeOnly)
{
    const auto img = MakeFlat(8, 8, kRgb48, 0);
    MemoryParams params(*img, 0, 0, 100, 100, 200, 200);
    TesselEngine engine(&params);
    engine.Init();
    // The lambda below passes 8 as the number of phase bits together with the engine's own curve.
    // The two must belong together, so the test stops here if the geometry ever gives another
    // number.
    ASSERT_EQ(engine.GetPhaseBits(), 8);
    const int32_t* curve = engine.GetSCurve().data();
    auto shape = [&](uint32_t v, uint32_t lo, uint32_t hi, uint32_t e)
    { return TesselEngine::ShapeWithinEnvelope(v, lo, hi, e, 1, curve, 8) & 255; };
    // In the first row 16 lies a quarter of the way from 0 to 64, so t is 4096. The shaped 3756
    // scales back to 3756 x 64 / 16384 = 14.67, cut to 14. The mirror case gives 12628 and 49.33,
    // cut to 49, so the two moves differ by one step although the curve is symmetric.
    const struct
    {
        uint32_t v, lo, hi, e, expected;
    } cases[] = {
        {16, 0, 64, 0, 14},                          // a fifth of one S-curve step: t 4096 -> 3756
        {16, 0, 64, 255, 0},                         // a full edge: about 3.3 steps, pushed to the low side
        {48, 0, 64, 0, 49},                          // the mirror case rises
        {32, 0, 64, 255, 32},                        // the middle stays
        {0, 0, 64, 255, 0},                          // the ends stay
        {64, 0, 64, 255, 64},  {70, 0, 64, 255, 70}, // outside the envelope: unchanged
        {30, 30, 30, 255, 30},                       // an empty envelope: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(shape(c.v, c.lo, c.hi, c.e), c.expected)
            << c.v << " in " << c.lo << ".." << c.hi << " e " << c.e;
}

TEST(TesselEngineTest, PatternsAndGradients)
{
    std::unique_ptr<TesselTables, void (*)(TesselTables*)> tables(CreateTesselTables(), FreeTesselTables);
    const int counts[] = {8, 16, 16, 24, 24, 32};
    for (int k = 0; k < AntiAliasPatternSet::kLevels; ++k)
    {
        const AntiAliasPatternSet::Level& level = tables->patterns.levels[k];
        EXPECT_EQ(level.count, counts[k]);
        EXPECT_EQ(level.threshold, 510 * k + 1275);
        ASSERT_EQ(level.detectors.size(), size_t(counts[k]));
        ASSERT_EQ(level.smoothers.size(), size_t(counts[k]));
        // Each base shape appears eight times: plain and mirrored, in four quarter turns. The
        // first n entries are the base shapes, the next n their mirror images, and each further
        // block of 2n is one turn on. Level 3 has 24 entries, so n is 3: entries 0 to 5 are 6 x 3,
        // entries 6 to 11 are 3 x 6.
        const int n = counts[k] / 8;
        for (int i = 0; i < counts[k]; ++i)
        {
            const PatternTemplate& d = level.detectors[size_t(i)];
            // Quarter turns alternate the shape; a detector sees nothing in a flat area.
            const bool turned = (i / (2 * n)) % 2 == 1;
            EXPECT_EQ(d.width, turned ? 3 : k + 3) << k << " " << i;
            EXPECT_EQ(d.height, turned ? k + 3 : 3) << k << " " << i;
            int sum = 0;
            for (int32_t w : d.weights)
                sum += w;
            EXPECT_EQ(sum, 0) << k << " " << i;
            // A smoother's weights add up to about 512, the unit of its fixed-point scale, with a
            // tolerance for the rounding of single weights. A sum clearly off that would brighten
            // or darken the pixels it replaces.
            int smooth = 0;
            for (int32_t w : level.smoothers[size_t(i)].weights)
                smooth += w;
            EXPECT_NEAR(smooth, 512, 2);
        }
        // Four turns bring a template back to itself.
        const PatternTemplate& first = level.detectors[0];
        const PatternTemplate back = first.Rotate().Rotate().Rotate().Rotate();
        EXPECT_EQ(back.weights, first.weights);
        EXPECT_EQ(back.anchorX, first.anchorX);
        EXPECT_EQ(back.anchorY, first.anchorY);
        EXPECT_EQ(level.detectors[size_t(n)].weights, first.Mirror().weights);
    }
    // Unit vectors, the same in every table.
    std::unique_ptr<TesselTables, void (*)(TesselTables*)> again(CreateTesselTables(), FreeTesselTables);
    for (int i = 0; i < GradientTable::kSize; ++i)
    {
        const GradientEntry& g = tables->gradients.entries[i];
        const double len = std::sqrt(double(g.x * g.x + g.y * g.y));
        ASSERT_NEAR(len, 16384, 2) << i;
        ASSERT_EQ(g.x, again->gradients.entries[i].x);
        ASSERT_EQ(g.y, again->gradients.entries[i].y);
    }
}

// Strength 0 and Sensitivity 0: no edges and an empty envelope, so an enlargement is pure
// Lanczos-3; a horizontal reduction is cubic Lagrange whatever the settings.
TEST_F(TesselTest, ResultsMatchThePlainKernels)
{
    const auto src = MakePhoto(37, 29, kRgb48, 11, 0);
    // The unsharp mask is off in all rows, as it would change the kernel's result. The row for 37
    // to 20 columns keeps strong edge settings because they must not matter there. The last row
    // enlarges the height but reduces the width, and the width decides: it expects the cubic
    // kernel.
    const struct
    {
        const wchar_t* settings;
        FloatRect sr;
        int dw, dh;
        bool lanczos;
    } cases[] = {
        {L"-nousm -st 0 -se 0 -de 0 -aa 0", FloatRect(0, 0, 37, 29), 74, 58, true},
        {L"-nousm -st 0 -se 0 -de 0 -aa 0", FloatRect(0, 0, 37, 29), 111, 40, true},
        {L"-nousm -st 0 -se 0 -de 0 -aa 0", FloatRect(3, 2, 20, 15), 50, 41, true},
        {L"-nousm -st 0 -se 0 -de 0 -aa 0", FloatRect(0, 0, 37, 29), 37, 29, true},
        {L"-nousm -st 80 -se 70 -de 0 -aa 0", FloatRect(0, 0, 37, 29), 20, 29, false},
        {L"-nousm -st 0 -se 0 -de 0 -aa 0", FloatRect(0, 0, 37, 29), 18, 60, false},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(method->FromCommandLine(c.settings));
        const auto out = Run(*src, c.sr, c.dw, c.dh);
        const std::vector<int> expected = c.lanczos ? Reference(*src, c.sr, c.dw, c.dh, Lanczos3, 3)
                                                    : Reference(*src, c.sr, c.dw, c.dh, Lagrange, 2);
        int worst = 0;
        for (int t = 0; t < c.dh; ++t)
            for (int i = 0; i < c.dw; ++i)
                for (int j = 0; j < 3; ++j)
                {
                    const uint16_t s = reinterpret_cast<const uint16_t*>(out->Row(t))[i * 3 + j];
                    // The method's output samples are bytes times 257 here, so dividing by 257
                    // recovers the byte without loss. The remaining difference of at most 1 allows
                    // for fixed-point weights against the floating-point reference.
                    ASSERT_EQ(s % 257, 0);
                    worst = std::max(worst, std::abs(s / 257 - expected[(size_t(t) * c.dw + i) * 3 + j]));
                }
        EXPECT_LE(worst, 1) << c.dw << " x " << c.dh;
    }
}

TEST_F(TesselTest, FlatAreasStayFlatWithEveryPreset)
{
    const std::vector<oxMethodPreset*> presets = GetBuiltInPresets(method.get());
    // The values cover the upper end too: 255 x 257 is 65535 in all four channels, where a kernel
    // sum slightly above one would overflow or wrap if it were not limited.
    const struct
    {
        int type, value;
        int dw, dh;
    } cases[] = {{kRgb48, 200 * 257, 90, 70}, {kGray16, 13 * 257, 30, 20}, {kRgba64, 255 * 257, 61, 100}};
    for (const auto& c : cases)
        for (const oxMethodPreset* p : presets)
        {
            // The engine's part; the unsharp mask has tests of its own.
            ASSERT_TRUE(method->FromCommandLine(p->ToCommandLine(false) + L" -nousm"));
            auto src = MakeFlat(30, 25, c.type, c.value);
            const auto out = Run(*src, FloatRect(0, 0, 30, 25), c.dw, c.dh);
            const std::vector<uint16_t> px = Pixels(*out);
            // Finds the first sample that differs. The message below dereferences odd, which is
            // valid because the text after EXPECT_TRUE is evaluated only on failure, when odd is
            // not the end.
            const auto odd = std::find_if(px.begin(), px.end(), [&](uint16_t v) { return v != c.value; });
            EXPECT_TRUE(odd == px.end())
                << S(p->name) << " type " << c.type << ": " << *odd << " at " << (odd - px.begin());
        }
}

TEST_F(TesselTest, RunsAreRepeatableAndStayNearTheSource)
{
    const auto src = MakePhoto(64, 48, kRgb48, 21);
    for (const oxMethodPreset* p : GetBuiltInPresets(method.get()))
    {
        ASSERT_TRUE(method->FromCommandLine(p->ToCommandLine(false)));
        for (const auto& size : {std::pair{160, 120}, std::pair{40, 30}})
        {
            const auto a = Run(*src, FloatRect(0, 0, 64, 48), size.first, size.second);
            // The same object runs twice in a row, so anything the first run left behind in it
            // would show up as a difference between the two pictures.
            const auto b = Run(*src, FloatRect(0, 0, 64, 48), size.first, size.second);
            EXPECT_EQ(Pixels(*a), Pixels(*b)) << S(p->name);
            // A resize of a smooth picture stays close to a plain interpolation of it.
            const std::vector<int> ref =
                Reference(*src, FloatRect(0, 0, 64, 48), size.first, size.second, Lanczos3, 3);
            const std::vector<uint16_t> px = Pixels(*a);
            double diff = 0;
            for (size_t i = 0; i < px.size(); ++i)
                diff += std::abs(px[i] / 257 - ref[i]);
            // The limit is wide because the reference is plain Lanczos-3 throughout, while these
            // runs add unsharp masking and the presets' detail and edge shaping, and the 40 x 30
            // size is a reduction that the engine samples with the cubic kernel. It catches
            // shifted or broken pictures, not small errors.
            EXPECT_LT(diff / double(px.size()), 15.0) << S(p->name) << " " << size.first;
        }
    }
}

// A hard staircase edge: anti-aliasing smooths it, and changes nothing away from it.
TEST_F(TesselTest, AntiAliasingSmoothsStaircasesOnly)
{
    auto src = MakeFlat(48, 40, kGray16, 30 * 257);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x)
            if (x > 8 + y / 3) reinterpret_cast<uint16_t*>(src->Row(y))[x] = 220 * 257;
    ASSERT_TRUE(method->FromCommandLine(L"-nousm -de 0 -st 100 -se 100 -aa 0"));
    const std::vector<uint16_t> plain = Pixels(*Run(*src, FloatRect(0, 0, 48, 40), 96, 80));
    ASSERT_TRUE(method->FromCommandLine(L"-nousm -de 0 -st 100 -se 100 -aa 1"));
    const std::vector<uint16_t> smooth = Pixels(*Run(*src, FloatRect(0, 0, 48, 40), 96, 80));
    int changed = 0, far = 0;
    for (int t = 0; t < 80; ++t)
        for (int i = 0; i < 96; ++i)
        {
            const size_t at = size_t(t) * 96 + i;
            if (plain[at] == smooth[at]) continue;
            ++changed;
            // The edge in destination pixels: x = 2 (8 + y / 3).
            const double edge = 2 * (8 + (t / 2) / 3);
            if (std::fabs(i - edge) > 12) ++far;
        }
    EXPECT_GT(changed, 80);
    EXPECT_EQ(far, 0);
}

TEST_F(TesselTest, VectorSumsGiveThePlainLoopsResults)
{
    const auto src = MakePhoto(45, 33, kRgba64, 17, 30);
    // The sizes cover a plain doubling, a rectangle with fractional origin, whose phases differ
    // from the first, and a reduced width, which takes the cubic path.
    const struct
    {
        FloatRect sr;
        int dw, dh;
    } sizes[] = {{FloatRect(0, 0, 45, 33), 90, 66},
                 {FloatRect(2.5f, 1.25f, 40, 30), 123, 47},
                 {FloatRect(0, 0, 45, 33), 30, 70}};
    for (const oxMethodPreset* p : GetBuiltInPresets(method.get()))
        for (const auto& size : sizes)
        {
            ASSERT_TRUE(method->FromCommandLine(p->ToCommandLine(false)));
            // The switch is static and so shared by all engines; it is turned on again after the
            // plain run to keep it from changing later tests. Results must be equal to the last
            // bit, so a vector path has to round exactly as the plain loops do.
            TesselEngine::SetVectorPathEnabled(true);
            const auto vector = Run(*src, size.sr, size.dw, size.dh);
            TesselEngine::SetVectorPathEnabled(false);
            const auto plain = Run(*src, size.sr, size.dw, size.dh);
            TesselEngine::SetVectorPathEnabled(true);
            EXPECT_EQ(Pixels(*vector), Pixels(*plain)) << S(p->name) << " " << size.dw << " x " << size.dh;
        }
}

TEST_F(TesselTest, ThreadedRunsGiveTheSameRows)
{
    const auto src = MakePhoto(70, 50, kRgb48, 23, 20);
    for (const wchar_t* settings :
         {L"-in 1 -ra 2.5 -de 30 -st 50 -se 40 -aa 0", L"-nousm -de 10 -st 90 -aa 1"})
        for (const auto& size : {std::pair{150, 110}, std::pair{50, 120}})
        {
            ASSERT_TRUE(method->FromCommandLine(settings));
            // The thread limit is static as well. It goes back to 0 after the runs and before the
            // comparison, so a mismatch does not leave a changed limit for later tests.
            TesselEngine::SetMaxThreads(1);
            const auto one = Run(*src, FloatRect(0, 0, 70, 50), size.first, size.second);
            TesselEngine::SetMaxThreads(5);
            const auto five = Run(*src, FloatRect(0, 0, 70, 50), size.first, size.second);
            TesselEngine::SetMaxThreads(0);
            EXPECT_EQ(Pixels(*one), Pixels(*five)) << S(settings) << " " << size.first;
        }
    // A run stopped part of the way leaves the same rows written, however many threads ran it.
    ASSERT_TRUE(method->FromCommandLine(L"-in 2 -ra 6 -de 10 -aa 0"));
    std::vector<uint16_t> stopped[2];
    int rows[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
    {
        TesselEngine::SetMaxThreads(k == 0 ? 1 : 8);
        TestResizer stop;
        // The stop comes at abort test 9000, written as 150 x 60 for a destination 150 wide. The
        // bounds on the row count below make sure that it falls inside the run; the exact row is
        // left open, but it has to be the same for one thread and for eight.
        stop.abortAt = 150 * 60;
        stopped[k] = Pixels(*Run(*src, FloatRect(0, 0, 70, 50), 150, 110, &stop, &rows[k]));
        TesselEngine::SetMaxThreads(0);
    }
    EXPECT_GT(rows[0], 20);
    EXPECT_LT(rows[0], 100);
    EXPECT_EQ(rows[0], rows[1]);
    EXPECT_EQ(stopped[0], stopped[1]);
}

TEST_F(TesselTest, OffsetRectanglesWriteOnlyTheirRows)
{
    const auto src = MakePhoto(30, 20, kRgb48, 8);
    for (int threads : {1, 4})
        for (const wchar_t* settings : {L"-in 2 -ra 2", L"-nousm"})
        {
            TesselEngine::SetMaxThreads(threads);
            ASSERT_TRUE(method->FromCommandLine(settings));
            const auto exact = Run(*src, FloatRect(0, 0, 30, 20), 45, 30);
            // The fill value marks pixels that must stay untouched. The rectangle starts at (7,
            // 11) and is 45 x 30, so it covers columns 7 to 51 and rows 11 to 40. Inside it the
            // picture must equal the run at the origin: the position may not influence the phases.
            auto big = MakeFlat(60, 50, kRgb48, 1234);
            ZelImageAccessor in(src.get(), kAccessRead);
            CountingAccessor out(big.get());
            TestResizer none;
            method->RunProcess(&in, FloatRect(0, 0, 30, 20), &out, IntRect(7, 11, 45, 30), &none);
            TesselEngine::SetMaxThreads(0);
            EXPECT_EQ(out.rowsWritten, 30);
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 60; ++x)
                    for (int c = 0; c < 3; ++c)
                    {
                        const uint16_t v = reinterpret_cast<const uint16_t*>(big->Row(y))[x * 3 + c];
                        const bool inside = x >= 7 && x < 52 && y >= 11 && y < 41;
                        const uint16_t want =
                            inside ? reinterpret_cast<const uint16_t*>(exact->Row(y - 11))[(x - 7) * 3 + c]
                                   : 1234;
                        ASSERT_EQ(v, want) << S(settings) << " at " << x << "," << y;
                    }
        }
}

// Five channels do not fit a packed pixel: such images are resized with the Lanczos kernel.
TEST_F(TesselTest, MoreThanFourChannelsTakeTheLanczosKernel)
{
    // The samples filled in below use the full 16 bits, not bytes times 257. The comparison with
    // the Lanczos method is exact on those samples, so a detour through packed bytes would be
    // noticed.
    const PixelFormat five = PixelFormat::FromCmsFormat(TYPE_CMYK5_16);
    ASSERT_EQ(five.GetChannelCount(), 5);
    auto src = std::make_unique<ZelImage>(23, 17, five);
    for (int y = 0; y < 17; ++y)
        for (int i = 0; i < 23 * 5; ++i)
            reinterpret_cast<uint16_t*>(src->Row(y))[i] = uint16_t((i * 977 + y * 3001) & 0xFFFF);
    // Registered after the method from SetUp, so it gets index 1; the key is asserted to make sure
    // of that. Both objects receive the same settings text, because unsharp masking is part of the
    // result being compared.
    RegisterMethod(new FilterLanczos, nullptr);
    std::unique_ptr<Filter> lanczos(CreateMethod(1));
    ASSERT_EQ(lanczos->GetKey(), L"lanczos");
    for (const wchar_t* settings : {L"-nousm", L"-in 2 -ra 2"})
    {
        ASSERT_TRUE(method->FromCommandLine(settings));
        ASSERT_TRUE(lanczos->FromCommandLine(settings));
        auto a = std::make_unique<ZelImage>(50, 40, five);
        auto b = std::make_unique<ZelImage>(50, 40, five);
        ZelImageAccessor in(src.get(), kAccessRead);
        CountingAccessor outA(a.get()), outB(b.get());
        TestResizer none;
        method->RunProcess(&in, FloatRect(0, 0, 23, 17), &outA, IntRect(0, 0, 50, 40), &none);
        lanczos->RunProcess(&in, FloatRect(0, 0, 23, 17), &outB, IntRect(0, 0, 50, 40), &none);
        EXPECT_EQ(outA.rowsWritten, 40);
        EXPECT_EQ(Pixels(*a), Pixels(*b)) << S(settings);
    }
}

TEST_F(TesselTest, EmptyRectanglesWriteNothing)
{
    const auto src = MakePhoto(20, 20, kRgb48, 2);
    const struct
    {
        FloatRect sr;
        int dw, dh;
    } cases[] = {{FloatRect(0, 0, 0, 20), 40, 40}, {FloatRect(0, 0, 20, 0), 40, 40},
                 {FloatRect(0, 0, 20, 20), 0, 40}, {FloatRect(0, 0, 20, 20), 40, 0},
                 {FloatRect(0, 0, 0, 0), 0, 0},    {FloatRect(0, 0, -5, 20), 40, 40}};
    for (const auto& c : cases)
    {
        auto dst = MakeFlat(40, 40, kRgb48, 77);
        ZelImageAccessor in(src.get(), kAccessRead);
        CountingAccessor out(dst.get());
        TestResizer resizer;
        // Goes through Process, the outer entry, where the other tests call RunProcess. Zero and
        // negative sizes on either side have to end without a single row written, and progress
        // must read 0 afterwards instead of dividing by an empty size.
        method->Process(&in, c.sr, &out, IntRect(0, 0, c.dw, c.dh), &resizer, false, 0);
        EXPECT_EQ(out.rowsWritten, 0);
        EXPECT_EQ(method->GetProgress(), 0.0f);
        EXPECT_EQ(method->GetOutputProgress(), 0.0f);
    }
    // With no engine parameters a query cannot fail either; the engine refuses them too.
    MemoryParams params(*src, 0, 0, 0, 20, 40, 40);
    RunTesselEngine(&params, TesselEngine::kModeTessel);
    EXPECT_EQ(params.written, 0);
}

TEST_F(TesselTest, ProgressRisesAndAbortStops)
{
    const auto src = MakePhoto(50, 40, kRgb48, 9);
    for (const wchar_t* settings : {L"-nousm -de 10", L"-in 3 -ra 3.5 -de 0 -st 100 -se 100 -aa 1"})
    {
        ASSERT_TRUE(method->FromCommandLine(settings));
        const bool aa = method->IsOnByKey(L"aa");
        // This watched run is left to finish, and its number of abort tests then serves as the
        // measure for the interrupted runs below: half of it lands in the middle whatever the
        // settings cost.
        TestResizer watch;
        watch.watched = method.get();
        int rows = 0;
        Run(*src, FloatRect(0, 0, 50, 40), 150, 120, &watch, &rows);
        EXPECT_EQ(rows, 120);
        ASSERT_GT(watch.progress.size(), 10u);
        // Anti-aliasing is counted as the first 8% of the run.
        EXPECT_FLOAT_EQ(watch.progress.front(), aa ? 0.08f : 0.0f);
        EXPECT_TRUE(std::is_sorted(watch.progress.begin(), watch.progress.end()));
        EXPECT_TRUE(std::is_sorted(watch.outputProgress.begin(), watch.outputProgress.end()));
        EXPECT_GT(watch.progress.back(), 0.95f);
        EXPECT_GT(watch.outputProgress.back(), 0.95f);
        // Without a run there is nothing to report.
        EXPECT_EQ(method->GetProgress(), 0.0f);

        // An abort in the middle of the rows ends the run there, and one at the very first
        // test writes nothing.
        for (int threads : {1, 4})
            for (int64_t at : {watch.checks / 2, int64_t(1)})
            {
                TesselEngine::SetMaxThreads(threads);
                TestResizer stop;
                stop.abortAt = at;
                Run(*src, FloatRect(0, 0, 50, 40), 150, 120, &stop, &rows);
                TesselEngine::SetMaxThreads(0);
                // Allows three more tests after the one that answered true, as many as there are
                // other threads when four are running. More would mean that some thread did not
                // notice the stop.
                EXPECT_LE(stop.checks, at + 3) << "the run goes on after the stop";
                if (at == 1)
                    EXPECT_EQ(rows, 0);
                else
                {
                    EXPECT_GT(rows, 10);
                    EXPECT_LT(rows, 110);
                }
            }
    }
}

TEST_F(TesselTest, PreviewRunsReuseStoredRows)
{
    const auto src = MakePhoto(60, 40, kRgb48, 5);
    const FloatRect sr(0, 0, 60, 40);
    // The cache is shared by the whole process, and the counts below are absolute. They hold while
    // no earlier test has stored anything, which is why the other runs leave cacheable at false.
    PreviewCache* cache = GetPreviewCache();
    ASSERT_NE(cache, nullptr);

    // Unsharp masking off: an interrupted render keeps its finished rows, the next one resumes
    // below them and ends with the same picture.
    ASSERT_TRUE(method->FromCommandLine(L"-nousm -de 0 -st 60 -se 50"));
    // Rendered with a resizer that is not cacheable, so this reference is a complete run of its
    // own and leaves no entry that the interrupted render could pick up.
    const std::vector<uint16_t> full = Pixels(*Run(*src, sr, 150, 100));
    TestResizer first;
    first.cacheable = true;
    first.abortAt = 150 * 40 + 5000;
    int rows = 0;
    Run(*src, sr, 150, 100, &first, &rows);
    ASSERT_GT(rows, 0);
    ASSERT_LT(rows, 100);
    EXPECT_EQ(cache->GetCount(), 1u);
    TestResizer second;
    second.cacheable = true;
    int resumedRows = 0;
    const auto resumed = Run(*src, sr, 150, 100, &second, &resumedRows);
    // The rows of both runs add up to the full 100, so none is computed twice. The destination is
    // new, yet the finished picture equals the full one: the stored rows are filled in without
    // passing through WriteRowData, and so they are not counted.
    EXPECT_EQ(resumedRows, 100 - rows);
    EXPECT_EQ(Pixels(*resumed), full);
    // The same key finds a complete entry now. No row is written through the accessor, but the
    // picture is still whole.
    const auto again = Run(*src, sr, 150, 100, &second, &rows);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(Pixels(*again), full);

    // Unsharp masking on: a cancelled run stores nothing, a finished one its whole tile.
    ASSERT_TRUE(method->FromCommandLine(L"-in 1 -ra 2 -de 0"));
    TestResizer sharpStop;
    sharpStop.cacheable = true;
    // The settings have changed, but the test's key does not follow them by itself. A new key
    // keeps this part away from the rows stored above without unsharp masking.
    sharpStop.key = 99;
    sharpStop.abortAt = 150 * 40 + 5000;
    Run(*src, sr, 150, 100, &sharpStop, &rows);
    EXPECT_EQ(cache->GetCount(), 1u);
    TestResizer sharp;
    sharp.cacheable = true;
    sharp.key = 99;
    // The whole picture is rendered, since the cancelled run left nothing to resume from. Its
    // entry raises the count to 2, and the repeat below writes no row at all.
    Run(*src, sr, 150, 100, &sharp, &rows);
    EXPECT_EQ(rows, 100);
    EXPECT_EQ(cache->GetCount(), 2u);
    Run(*src, sr, 150, 100, &sharp, &rows);
    EXPECT_EQ(rows, 0);
}

// The progress timer asks from its own thread while runs start and end.
class ProgressPoller : public ZelThread
{
public:
    explicit ProgressPoller(Filter* m) : ZelThread("tessel:poller"), method(m) {}
    void Run() override
    {
        // Asks without pausing, to hit the short moments in which a run begins or ends. Each of
        // the two values is at most 1, so the sum may reach 2, with a little room for rounding. A
        // bad value is only noted here and checked by the test after the thread has ended.
        while (!stop.load())
        {
            const float p = method->GetProgress() + method->GetOutputProgress();
            if (p < 0 || p > 2.0001f) bad = true;
            ++queries;
        }
    }
    // Not owned. The method must live until the thread has finished, so the test has to wait for
    // the thread before TearDown deletes the method.
    Filter* method;
    std::atomic<bool> stop{false};
    std::atomic<bool> bad{false};
    std::atomic<int64_t> queries{0};
};

TEST_F(TesselTest, ProgressQueriesRaceWithTheEndOfRuns)
{
    const auto src = MakePhoto(16, 12, kRgb48, 6);
    ASSERT_TRUE(method->FromCommandLine(L"-nousm -de 10"));
    ProgressPoller poller(method.get());
    poller.Start(3);
    // Many tiny runs with widths from 24 to 28 give the poller many beginnings and ends to collide
    // with. Nothing between Start and Wait may leave the test early, or the thread would go on
    // asking a method that TearDown deletes.
    for (int i = 0; i < 40; ++i)
        Run(*src, FloatRect(0, 0, 16, 12), 24 + i % 5, 18);
    // The flag must be set before waiting, as the thread's loop has no other way to end. The last
    // check makes sure that the poller ran at all; without it the test would pass even if no query
    // had been made.
    poller.stop = true;
    poller.Wait();
    EXPECT_FALSE(poller.bad.load());
    EXPECT_GT(poller.queries.load(), 0);
}

} // namespace
