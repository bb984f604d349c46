// The nine classic kernels over in-memory 16-bit images, checked against a plain
// pixel-by-pixel evaluation of the resampling rules written out in this file.
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "common/methodregistry.h"
#include "common/previewcache.h"
#include "common/resamplers/classickernels.h"
#include "common/resizerinterface.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

namespace
{
// Type codes for images of one, three and four channels. MakeImage, Sample and Pixels address rows
// as uint16_t, so a format added here must have 16-bit samples.
constexpr int kGray16 = 11;
constexpr int kRgb48 = 25;
constexpr int kRgba64 = 27;

// Counts the rows written to an image and can answer a preview-cache key.
class CountingAccessor : public ZelImageAccessor
{
public:
    CountingAccessor(ZelImage* image) : ZelImageAccessor(image, kAccessReadWrite) {}
    void WriteRowData(int32_t x, int32_t y, int32_t count, const uint8_t* src, GfxFilter* writer) override
    {
        ++rowsWritten;
        ZelImageAccessor::WriteRowData(x, y, count, src, writer);
    }
    // Counts calls, which equals rows as long as a method writes one whole row per call. It is a
    // plain int, so the writes must come from one thread at a time.
    int rowsWritten = 0;
};

class TestResizer : public ResizerInterface
{
public:
    bool CheckAbort() override
    {
        ++checks;
        // With abortAt 0 the run is never stopped. Otherwise call number abortAt and all later
        // ones answer true, so a stop once given is not taken back.
        return abortAt > 0 && checks >= abortAt;
    }
    bool IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&) override
    {
        return cacheable;
    }
    uint32_t GetPreviewCacheKey(const Filter*, const FloatRect&, const IntRect&) override { return key; }
    int checks = 0;
    int abortAt = 0;
    bool cacheable = false;
    uint32_t key = 0x1234;
};

// A flatValue of 0 or more fills every sample with it; the default -1 asks for noise. The
// generator's sequence is fixed by the C++ standard, so a seed gives the same image on each
// platform.
std::unique_ptr<ZelImage> MakeImage(int w, int h, int type, uint32_t seed, int flatValue = -1)
{
    auto img = std::make_unique<ZelImage>(w, h, PixelFormat(type));
    std::mt19937 rng(seed);
    const int spp = PixelFormat(type).GetChannelCount();
    for (int y = 0; y < h; ++y)
    {
        auto* row = reinterpret_cast<uint16_t*>(img->Row(y));
        for (int i = 0; i < w * spp; ++i)
            row[i] = uint16_t(flatValue >= 0 ? flatValue : int(rng() & 0xFFFF));
    }
    return img;
}

uint16_t Sample(const ZelImage& img, int x, int y, int c)
{
    const int spp = img.format.GetChannelCount();
    // Positions outside the image repeat the nearest edge sample: in a 9-pixel row, x = -2 reads
    // column 0 and x = 12 reads column 8.
    x = x < 0 ? 0 : (x >= int(img.width) ? int(img.width) - 1 : x);
    y = y < 0 ? 0 : (y >= int(img.height) ? int(img.height) - 1 : y);
    return reinterpret_cast<const uint16_t*>(img.Row(y))[x * spp + c];
}

// The resampling rules evaluated directly, one pixel at a time; `unclamped` receives the
// sums before clamping.
std::vector<uint16_t> Reference(const FilterGeneralInterpolation& k, const ZelImage& src, const FloatRect& sr,
                                int dw, int dh, std::vector<int32_t>* unclamped = nullptr)
{
    // Of T taps, H lie before the sample at or left of the position: 2 of 6, 1 of 4, 0 of 2. The
    // weight arrays below hold 8 entries, so T must not exceed that.
    const int T = k.GetSupport(), H = (T - 1) >> 1, C = src.format.GetChannelCount();
    // Positions are fixed-point with 4096 to a source pixel, and the step is truncated. Doubling
    // 40 pixels to 80 gives a step of 2048 and a start of (2048 - 4096) / 2 = -1024, a quarter
    // pixel left of the first sample, which lines up pixel centres instead of corners.
    const int stepX = int(double(sr.width) * 4096 / dw), stepY = int(double(sr.height) * 4096 / dh);
    const int startX = int(std::floor(sr.x * 4096.0)) + (stepX - 4096) / 2;
    const int startY = int(std::floor(sr.y * 4096.0)) + (stepY - 4096) / 2;
    // The shift rounds down for negative starts too: -1024 gives column -1, and the remaining
    // fraction 3072 / 4096 = 0.75 brings the position back to -0.25.
    const int c0 = (startX >> 12) - H;
    auto weights = [&](double frac, double* w)
    {
        double s = 0;
        for (int i = 0; i < T; ++i)
            s += w[i] = k.Kernel(double(i - H) - frac);
        // Scales the weights to a sum of 1 so that brightness is kept. A sum near zero or below is
        // left alone, as dividing by it would blow the weights up.
        if (s >= 0.0001)
            for (int i = 0; i < T; ++i)
                w[i] *= 1 / s;
    };
    std::vector<uint16_t> out(size_t(dw) * dh * C);
    if (unclamped) unclamped->assign(out.size(), 0);
    for (int r = 0; r < dh; ++r)
    {
        // Here the H leading taps are taken off the position itself, while for columns they are
        // already in c0. Whole pixels do not change the fraction.
        const int q = startY + r * stepY - H * 4096;
        double wy[8];
        weights((q & 0xFFF) / 4096.0, wy);
        for (int kx = 0; kx < dw; ++kx)
        {
            const int p = (startX & 0xFFF) + kx * stepX;
            double wx[8];
            weights((p & 0xFFF) / 4096.0, wx);
            for (int c = 0; c < C; ++c)
            {
                // Each combined weight is cut to an integer with 8192 for 1.0, and this order of
                // multiplication and truncation has to stay for results to agree bit for bit. A
                // full sample at full weight is 65535 x 8192, about a quarter of the int32_t
                // range, which leaves room for overshoot.
                int32_t acc = 0;
                for (int i = 0; i < T; ++i)
                    for (int j = 0; j < T; ++j)
                        acc += int32_t(wx[j] * (wy[i] * 8192)) *
                               Sample(src, c0 + (p >> 12) + j, (q >> 12) + i, c);
                // Rounds down, for negative sums as well: 4096 x 65535 becomes 32767, not 32768.
                const int32_t v = acc >> 13;
                const size_t at = (size_t(r) * dw + kx) * C + c;
                out[at] = uint16_t(v >= 65536 ? 65535 : (v <= 0 ? 0 : v));
                if (unclamped) (*unclamped)[at] = v;
            }
        }
    }
    return out;
}

// Copies samples row by row, so padding between rows would not enter a comparison.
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

// The nine methods registered with their presets, unsharp masking switched off.
class ClassicTest : public ::testing::Test
{
protected:
    // Registration order fixes the indices the tests use: 0 lanczos, 1 bicubic, 2 bspline, 3
    // catmullrom, 4 mitchell, 5 bell, 6 hermite, 7 bilinear, 8 nn. Sharpening is off because
    // Reference evaluates the interpolation alone.
    void SetUp() override
    {
        for (Filter* f :
             std::initializer_list<Filter*>{new FilterLanczos, new FilterBicubic, new FilterBSpline,
                                            new FilterCatmullRom, new FilterMitchell, new FilterBell,
                                            new FilterHermite, new FilterBilinear, new FilterNearest})
            RegisterMethod(f, nullptr);
        for (int64_t i = 0; i < GetMethodCount(); ++i)
        {
            methods.emplace_back(static_cast<FilterGeneralInterpolation*>(CreateMethod(i)));
            methods.back()->FromCommandLine(L"-nousm");
        }
    }
    // The thread limit and the vector switch are static, so a value set in one test would carry
    // over into the next if it were not set back here.
    void TearDown() override
    {
        FilterGeneralInterpolation::SetMaxThreads(0);
        FilterGeneralInterpolation::SetVectorPathEnabled(true);
        methods.clear();
        UnregisterMethods();
    }
    // The destination is filled with a known value first, so a test can recognise rows the run
    // left untouched. Without a resizer the run is neither stopped nor cached.
    std::unique_ptr<ZelImage> Run(FilterGeneralInterpolation& m, ZelImage& src, const FloatRect& sr, int dw,
                                  int dh, TestResizer* resizer = nullptr, int* rowsWritten = nullptr,
                                  uint16_t fill = 0)
    {
        auto dst = MakeImage(dw, dh, src.format.GetTypeCode(), 0, fill);
        ZelImageAccessor in(&src, kAccessRead);
        CountingAccessor out(dst.get());
        TestResizer none;
        m.RunProcess(&in, sr, &out, IntRect(0, 0, dw, dh), resizer ? resizer : &none);
        if (rowsWritten) *rowsWritten = out.rowsWritten;
        return dst;
    }
    std::vector<std::unique_ptr<FilterGeneralInterpolation>> methods;
};

TEST_F(ClassicTest, MethodsAreRegisteredInOrderWithTheirIdentities)
{
    const char* keys[] = {"lanczos", "bicubic", "bspline",  "catmullrom", "mitchell",
                          "bell",    "hermite", "bilinear", "nn"};
    // Three kernel widths occur, so a test that picks methods 0, 4 and 8 covers 6, 4 and 2 taps.
    const int taps[] = {6, 4, 4, 4, 4, 4, 2, 2, 2};
    for (size_t i = 0; i < methods.size(); ++i)
    {
        EXPECT_EQ(methods[i]->GetKey(), keys[i]);
        EXPECT_EQ(methods[i]->GetSupport(), taps[i]);
    }
    EXPECT_EQ(methods[0]->GetId(), 0x6c616e63u);
    EXPECT_EQ(methods[8]->GetId(), 0x6e6e2020u);
    EXPECT_EQ(methods[8]->GetName(), L"Nearest Neighbour");
}

TEST_F(ClassicTest, TwoSampleCases)
{
    // Source x 0.5 at 1:1 puts the first destination pixel halfway between the two samples.
    struct Case
    {
        size_t method;
        uint16_t a, b;
        uint16_t expected;
    } const cases[] = {
        {7, 0, 65535, 32767},  // bilinear: 4096 x 65535 >> 13
        {8, 1000, 2000, 1000}, // nearest neighbour: -0.5 is inside the kernel, +0.5 is not
        {8, 65535, 0, 65535},
        {6, 0, 65535, 32767}, // hermite is symmetric too
    };
    // The position has the fraction 0.5, so the two taps sit at -0.5 and +0.5 on columns 0 and 1.
    // The image has one row at fraction 0, so the vertical pass adds nothing of its own.
    for (const Case& c : cases)
    {
        auto src = MakeImage(2, 1, kGray16, 0);
        auto* row = reinterpret_cast<uint16_t*>(src->Row(0));
        row[0] = c.a;
        row[1] = c.b;
        auto dst = Run(*methods[c.method], *src, FloatRect(0.5f, 0, 1, 1), 1, 1);
        EXPECT_EQ(Pixels(*dst)[0], c.expected) << c.method;
    }
}

TEST_F(ClassicTest, RowsOfAnotherLayoutAreNeverWritten)
{
    // The rows are 16-bit samples: an 8-bit source or destination is left alone.
    struct Case
    {
        int sourceType, destType;
    } const cases[] = {{20, 25}, {25, 20}, {11, 25}};
    // The last pair has 16-bit samples on both sides but one channel against three, so the sample
    // size alone is not enough to accept a pair.
    for (const Case& c : cases)
    {
        ZelImage src(8, 8, PixelFormat(c.sourceType)), dst(16, 16, PixelFormat(c.destType));
        ZelImageAccessor in(&src, kAccessRead);
        CountingAccessor out(&dst);
        TestResizer none;
        methods[0]->RunProcess(&in, FloatRect(0, 0, 8, 8), &out, IntRect(0, 0, 16, 16), &none);
        EXPECT_EQ(out.rowsWritten, 0) << c.sourceType << " " << c.destType;
    }
    // Nor do source rectangles that cannot be stepped through.
    const float nan = std::nanf("");
    // In turn: a negative width, a zero height, a left edge that is not a number, a height whose
    // step (1e12 x 4096 / 16) exceeds 32 bits, and a left edge whose fixed-point position does.
    for (const FloatRect& sr : {FloatRect(0, 0, -8, 8), FloatRect(0, 0, 8, 0), FloatRect(nan, 0, 8, 8),
                                FloatRect(0, 0, 8, 1e12f), FloatRect(-3e9f, 0, 8, 8)})
    {
        ZelImage src(8, 8, PixelFormat(kRgb48)), dst(16, 16, PixelFormat(kRgb48));
        ZelImageAccessor in(&src, kAccessRead);
        CountingAccessor out(&dst);
        TestResizer none;
        methods[0]->RunProcess(&in, sr, &out, IntRect(0, 0, 16, 16), &none);
        EXPECT_EQ(out.rowsWritten, 0) << sr.x << " " << sr.width;
    }
}

TEST_F(ClassicTest, SameSizeReproducesOrBlurs)
{
    auto src = MakeImage(37, 23, kRgb48, 7);
    // At equal size every position has fraction 0. The methods marked true then take the centre
    // sample alone; bspline, mitchell and bell (2, 4 and 5) still give weight to the neighbours
    // and blur.
    const bool exact[] = {true, true, false, true, false, false, true, true, true};
    for (size_t i = 0; i < methods.size(); ++i)
    {
        auto dst = Run(*methods[i], *src, FloatRect(0, 0, 37, 23), 37, 23);
        if (exact[i])
            EXPECT_EQ(Pixels(*dst), Pixels(*src)) << i;
        else
            EXPECT_NE(Pixels(*dst), Pixels(*src)) << i;
    }
}

TEST_F(ClassicTest, EveryKernelMatchesThePlainEvaluation)
{
    // The whole factors repeat few column phases: the 1x case has one for all 50 pixels, three
    // runs of 16 and 2 left over; 4x and 8x have 20 pixels per phase, one run and 4 left over; the
    // last case has 19, one run and 3.
    struct Geometry
    {
        int sw, sh, type;
        FloatRect sr;
        int dw, dh;
    } const geometries[] = {
        {40, 30, kRgb48, FloatRect(0, 0, 40, 30), 80, 60}, // 2x
        {40, 30, kRgba64, FloatRect(3.3f, 1.7f, 20.5f, 17.25f), 57, 41},
        {64, 48, kGray16, FloatRect(0, 0, 64, 48), 21, 17}, // reduction
        {9, 7, kRgb48, FloatRect(-2, -1, 13, 9), 31, 5},    // reaching outside the source
        // Whole factors, where runs of 16 pixels of one column phase are computed together,
        // with the pixels beyond the last whole run left to the per-pixel path.
        {50, 20, kRgba64, FloatRect(0.5f, 0, 50, 20), 50, 20},       // 1x, shifted by half a pixel
        {30, 12, kGray16, FloatRect(1.25f, 0.5f, 20, 10), 80, 40},   // 4x
        {20, 6, kRgb48, FloatRect(0, 0, 20, 6), 160, 48},            // 8x
        {9, 7, kRgba64, FloatRect(-2, -1, 19, 9), 38, 18},           // 2x, reaching outside the source
    };
    for (const Geometry& g : geometries)
    {
        auto src = MakeImage(g.sw, g.sh, g.type, uint32_t(g.dw * 31 + g.dh));
        for (size_t i = 0; i < methods.size(); ++i)
        {
            // One expected image serves both paths, so vector and plain code must agree with the
            // reference to the last bit, not just with each other.
            const std::vector<uint16_t> expected = Reference(*methods[i], *src, g.sr, g.dw, g.dh);
            for (bool vector : {true, false})
            {
                FilterGeneralInterpolation::SetVectorPathEnabled(vector);
                auto dst = Run(*methods[i], *src, g.sr, g.dw, g.dh);
                EXPECT_EQ(Pixels(*dst), expected) << "method " << i << " vector " << vector << " " << g.dw;
            }
        }
    }
}

TEST_F(ClassicTest, ThreadedRunsGiveTheSameRows)
{
    // Large enough for the worker threads.
    auto src = MakeImage(300, 160, kRgb48, 3);
    const FloatRect sr(0.25f, 0.5f, 299, 159);
    for (size_t i : {size_t(0), size_t(4), size_t(8)})
    {
        FilterGeneralInterpolation::SetMaxThreads(1);
        // The single-threaded result is checked against Reference first; otherwise an error common
        // to all thread counts would go unnoticed.
        const std::vector<uint16_t> single = Pixels(*Run(*methods[i], *src, sr, 617, 333));
        EXPECT_EQ(single, Reference(*methods[i], *src, sr, 617, 333));
        for (int threads : {3, 8})
        {
            FilterGeneralInterpolation::SetMaxThreads(threads);
            EXPECT_EQ(Pixels(*Run(*methods[i], *src, sr, 617, 333)), single) << i << " " << threads;
        }
    }
}

TEST_F(ClassicTest, SharpenedThreadedRunsMatchTheRowByRowPostProcess)
{
    auto src = MakeImage(200, 120, kRgb48, 11);
    const FloatRect sr(0, 0, 200, 120);
    FilterGeneralInterpolation& m = *methods[0];
    for (const wchar_t* settings : {L"-in 1 -ra 2.5", L"-in 5 -ra 10", L"-in 2 -ra 0.5"})
    {
        ASSERT_TRUE(m.FromCommandLine(settings));
        FilterGeneralInterpolation::SetMaxThreads(1);
        const std::vector<uint16_t> single = Pixels(*Run(m, *src, sr, 507, 291));
        FilterGeneralInterpolation::SetMaxThreads(5);
        EXPECT_EQ(Pixels(*Run(m, *src, sr, 507, 291)), single) << wxString(settings);

        // Stopped at the first check (row 126 of 507-pixel rows): the rows the post process
        // still holds are not written, with or without workers.
        for (int threads : {1, 5})
        {
            FilterGeneralInterpolation::SetMaxThreads(threads);
            TestResizer stop;
            stop.abortAt = 1;
            int rows = 0;
            auto dst = Run(m, *src, sr, 507, 291, &stop, &rows, 3);
            // The number of rows the post process holds back, rounded down: 2 for -ra 2.5, 8 for
            // 10 and 1 for 0.5. Of the 126 rows interpolated before the stop, 124, 118 and 125 are
            // therefore written.
            const int e = int(0.99 + m.GetValueByKey(L"ra") * 0.75);
            EXPECT_EQ(rows, 126 - e) << threads;
            const std::vector<uint16_t> got = Pixels(*dst);
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + (126 - e) * 507 * 3, single.begin()))
                << threads;
        }
    }
}

// Two runs at once (a preview and a save) over one source, each on its own thread.
class RunThread : public ZelThread
{
public:
    RunThread(FilterGeneralInterpolation* m, ZelImage* s, ZelImage* d)
        : ZelThread("test-run"), method(m), src(s), dst(d)
    {
    }
    void Run() override
    {
        // Accessors and resizer belong to this run alone; the source image is the one object both
        // threads use, and it is opened for reading.
        ZelImageAccessor in(src, kAccessRead), out(dst, kAccessWrite);
        TestResizer none;
        method->RunProcess(&in, FloatRect(0, 0, float(src->width), float(src->height)), &out,
                           IntRect(0, 0, int(dst->width), int(dst->height)), &none);
    }
    FilterGeneralInterpolation* method;
    ZelImage* src;
    ZelImage* dst;
};

TEST_F(ClassicTest, SimultaneousRunsDoNotDisturbEachOther)
{
    auto src = MakeImage(120, 90, kRgb48, 21);
    // Each thread gets its own copy of a method, since settings and progress belong to the
    // instance. One run is sharpened and the other is not, and their sizes differ, so shared
    // working memory would show up in the pixels.
    std::unique_ptr<FilterGeneralInterpolation> a(
        static_cast<FilterGeneralInterpolation*>(methods[0]->CloneWithSettings()));
    std::unique_ptr<FilterGeneralInterpolation> b(
        static_cast<FilterGeneralInterpolation*>(methods[4]->CloneWithSettings()));
    ASSERT_TRUE(b->FromCommandLine(L"-in 1 -ra 2.5"));
    // Computed one after the other before any thread starts, as the undisturbed results to compare
    // with.
    auto expectA = Pixels(*Run(*a, *src, FloatRect(0, 0, 120, 90), 520, 300));
    auto expectB = Pixels(*Run(*b, *src, FloatRect(0, 0, 120, 90), 400, 340));
    for (int round = 0; round < 3; ++round)
    {
        auto dstA = MakeImage(520, 300, kRgb48, 0, 0), dstB = MakeImage(400, 340, kRgb48, 0, 0);
        RunThread ta(a.get(), src.get(), dstA.get()), tb(b.get(), src.get(), dstB.get());
        ASSERT_EQ(ta.Start(), 0);
        ASSERT_EQ(tb.Start(), 0);
        // Both threads must have ended before the destinations are read, and before they and the
        // thread objects go out of scope.
        ta.Wait();
        tb.Wait();
        EXPECT_EQ(Pixels(*dstA), expectA);
        EXPECT_EQ(Pixels(*dstB), expectB);
    }
}

TEST_F(ClassicTest, FlatFieldsStayFlatAndRingingIsClamped)
{
    for (size_t i = 0; i < methods.size(); ++i)
    {
        // All T x T weights are truncated toward zero, so positive ones lower the sum and negative
        // ones raise it; hence a bound on both sides. For 6 taps it is 40000 x 36 / 8192 = 175,
        // for 2 taps 19.
        const int T = methods[i]->GetSupport();
        auto flat = MakeImage(13, 11, kGray16, 0, 40000);
        for (uint16_t v : Pixels(*Run(*methods[i], *flat, FloatRect(0.3f, 0.6f, 12.1f, 9.7f), 29, 31)))
        {
            // Each truncated weight loses less than 1/8192 of the value.
            EXPECT_LE(v, 40000 + 40000 * T * T / 8192) << i;
            EXPECT_GE(v, 40000 - 40000 * T * T / 8192) << i;
        }
    }
    // A hard edge makes the sharp kernels overshoot both ends.
    auto edge = MakeImage(8, 4, kGray16, 0, 0);
    // Columns 0 to 3 stay black and 4 to 7 are at full value. All rows are alike, so overshoot
    // comes from the horizontal direction.
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            reinterpret_cast<uint16_t*>(edge->Row(y))[x] = 65535;
    for (size_t i : {size_t(0), size_t(3)})
    {
        std::vector<int32_t> raw;
        const FloatRect sr(0, 0, 8, 4);
        const std::vector<uint16_t> expected = Reference(*methods[i], *edge, sr, 29, 4, &raw);
        const std::vector<uint16_t> got = Pixels(*Run(*methods[i], *edge, sr, 29, 4));
        EXPECT_EQ(got, expected);
        bool over = false, under = false;
        for (size_t p = 0; p < raw.size(); ++p)
        {
            if (raw[p] > 65535)
            {
                over = true;
                EXPECT_EQ(got[p], 65535);
            }
            if (raw[p] < 0)
            {
                under = true;
                EXPECT_EQ(got[p], 0);
            }
        }
        // Makes sure the image really drove sums past both ends; without this the clamping checks
        // above could pass without having run.
        EXPECT_TRUE(over && under) << i;
    }
}

TEST_F(ClassicTest, AbortStopsBeforeTheRowOfTheCheck)
{
    // 1000 pixels a row: the first check comes before pixel 64000, the first of row 64.
    auto src = MakeImage(500, 100, kGray16, 9);
    for (int threads : {1, 6})
    {
        FilterGeneralInterpolation::SetMaxThreads(threads);
        TestResizer stop;
        stop.abortAt = 1;
        int rows = 0;
        auto dst = Run(*methods[7], *src, FloatRect(0, 0, 500, 100), 1000, 200, &stop, &rows, 7);
        // 64 rows with workers too: rows they may have computed ahead must not be written after
        // the stop.
        EXPECT_EQ(rows, 64) << threads;
        EXPECT_EQ(stop.checks, 1);
        // The first row after the stop still shows the fill value, and progress stands at 64 of
        // 200 rows, 0.32.
        EXPECT_EQ(reinterpret_cast<uint16_t*>(dst->Row(64))[0], 7);
        EXPECT_FLOAT_EQ(methods[7]->GetProgress(), 0.32f);

        // Without a stop the check runs every 64001 pixels.
        TestResizer count;
        Run(*methods[7], *src, FloatRect(0, 0, 500, 100), 1000, 200, &count, &rows);
        EXPECT_EQ(rows, 200);
        // 200000 pixels hold three intervals of 64001 (192003) but not a fourth (256004).
        EXPECT_EQ(count.checks, 3);
        EXPECT_FLOAT_EQ(methods[7]->GetProgress(), 1.0f);
    }
}

TEST_F(ClassicTest, PreviewRunsReuseStoredRows)
{
    auto src = MakeImage(60, 40, kRgb48, 5);
    const FloatRect sr(0, 0, 60, 40);
    FilterGeneralInterpolation& m = *methods[0];
    // This run is not cacheable, so it stores nothing and the interrupted run below starts without
    // held rows.
    const std::vector<uint16_t> full = Pixels(*Run(m, *src, sr, 1000, 130));

    // An interrupted render keeps its finished rows; the next run resumes below them.
    TestResizer first;
    first.cacheable = true;
    first.abortAt = 1;
    int rows = 0;
    Run(m, *src, sr, 1000, 130, &first, &rows);
    ASSERT_EQ(rows, 64);
    TestResizer second;
    second.cacheable = true;
    auto resumed = Run(m, *src, sr, 1000, 130, &second, &rows);
    // Only the 66 rows computed now pass through WriteRowData. The first 64 still have to be in
    // the image, as the comparison shows, so held rows reach it by a way that is not counted.
    EXPECT_EQ(rows, 130 - 64);
    EXPECT_EQ(Pixels(*resumed), full);

    // Now all rows are held: nothing is computed or written.
    auto again = Run(m, *src, sr, 1000, 130, &second, &rows);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(Pixels(*again), full);
    EXPECT_FLOAT_EQ(m.GetProgress(), 1.0f);

    // A sharpened run that stops early stores nothing.
    ASSERT_TRUE(m.FromCommandLine(L"-in 1 -ra 2"));
    TestResizer sharpStop;
    sharpStop.cacheable = true;
    // TestResizer's key does not follow the method's settings, so the sharpened runs need another
    // key; with the old one they would be given the unsharpened rows.
    sharpStop.key = 99;
    sharpStop.abortAt = 1;
    Run(m, *src, sr, 1000, 130, &sharpStop, &rows);
    TestResizer sharp;
    sharp.cacheable = true;
    sharp.key = 99;
    Run(m, *src, sr, 1000, 130, &sharp, &rows);
    // All 130 rows are written again under the same key, which proves that the stopped run left
    // nothing behind.
    EXPECT_EQ(rows, 130);
}
} // namespace
