/*
 * Filters run here through Start, ProcessLines and Stop against a TestHost, and the tests check
 * the destination pixels, the call counters and the progress reports. AreaFilter supplies the
 * pixels: its ProcessLine counts the request and hands it to the base class, which gets the
 * content from ProcessArea. Further tests cover the registration of readers on source accessors,
 * which lasts from Start to Stop, and the rectangle arithmetic of GfxScalerFilter, which works
 * from the host's parameters without a started run.
 */
#include "libs/gfxlib/gfxfilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/tests/filtertesthost.h"

namespace
{
// Renders its whole area at once: pixel (x, y) of the destination becomes y * 1000 + x.
class AreaFilter : public GfxFilter
{
public:
    // Nothing resets these between runs, so the expected values in the tests are totals over all
    // runs of one instance.
    int areaCalls = 0, lineCalls = 0, configures = 0, prepares = 0, finishes = 0;
    ImageAccessor* lastAreaTarget = nullptr;

    void Configure() override { configures++; }
    void Prepare() override { prepares++; }
    void Finish() override { finishes++; }
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override
    {
        lineCalls++;
        GfxFilter::ProcessLine(x, y, width, dest);
    }
    // Positions come from the area member and are destination coordinates, so the accessor passed
    // in must accept them whether it is the real destination or a buffer. Each row is flushed
    // before the next one is requested.
    void ProcessArea(ImageAccessor* dest) override
    {
        areaCalls++;
        lastAreaTarget = dest;
        for (int32_t r = 0; r < area.height; r++)
        {
            int32_t y = area.y + r;
            uint32_t* row = reinterpret_cast<uint32_t*>(dest->GetWriteBuffer(area.x, y, area.width, this));
            for (int32_t i = 0; i < area.width; i++)
                row[i] = static_cast<uint32_t>(y * 1000 + area.x + i);
            dest->FlushWriteBuffer(this);
        }
    }
};

const char kOneInput[] = "\x01id\x02 1\x01params\x02 int A; def=4;";
} // namespace

TEST(GfxFilter, WholeAreaBufferingServesRowsInDestinationCoordinates)
{
    for (bool linesRequired : {true, false})
    {
        TestHost host(kOneInput);
        host.linesRequired = linesRequired;
        ZelImage dest(12, 9, PixelFormat(22), 0);
        // Zero marks a pixel as untouched; the smallest value written inside the area is 4003, so
        // the two cannot be confused.
        std::memset(dest.data, 0, static_cast<size_t>(dest.stride) * 9);
        ZelImageAccessor destAccessor(&dest, kAccessWrite);
        // The cast back to AreaFilter gives access to the counters; the test owns the filter and
        // deletes it before the host goes out of scope.
        std::unique_ptr<AreaFilter> f(static_cast<AreaFilter*>(CreateGfxFilter<AreaFilter>(&host, -1)));
        IntRect area(3, 4, 5, 4);
        PixelFormat fmt(22);
        // The second run on the same instance shows that no state of the first one, such as a
        // filled buffer, keeps the area from being rendered again.
        for (int run = 0; run < 2; run++)
        {
            f->Start(&area, 12, 9, &fmt);
            f->ProcessLines(&destAccessor);
            f->Stop();
        }
        EXPECT_EQ(f->configures, 2);
        EXPECT_EQ(f->prepares, 2);
        EXPECT_EQ(f->finishes, 2);
        // The buffer for the whole area must not outlive the run.
        EXPECT_EQ(f->wholeImage, nullptr);
        if (linesRequired)
        {
            // One render per run into the buffer, then every row copied out.
            EXPECT_EQ(f->areaCalls, 2);
            // Four rows in each of two runs; the rows after the first are copies, which is why
            // areaCalls stays at one per run.
            EXPECT_EQ(f->lineCalls, 8);
            EXPECT_NE(f->lastAreaTarget, &destAccessor);
        }
        else
        {
            // The first row tells the run to hand the destination over once.
            EXPECT_EQ(f->areaCalls, 2);
            EXPECT_EQ(f->lineCalls, 2);
            EXPECT_EQ(f->lastAreaTarget, &destAccessor);
        }
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 12; x++)
            {
                // The area (3, 4, 5, 4) covers columns 3 to 7 and rows 4 to 7, so pixel (3, 4)
                // must hold 4003 and its left neighbour 0.
                bool in = x >= 3 && x < 8 && y >= 4 && y < 8;
                EXPECT_EQ(*PixelAt<uint32_t>(dest, x, y), in ? static_cast<uint32_t>(y * 1000 + x) : 0u)
                    << x << "," << y << " linesRequired " << linesRequired;
            }
    }
}

TEST(GfxFilter, AbortBeforeTheFirstRow)
{
    TestHost host(kOneInput);
    // With 0 the very first check already reports an abort, so no row may be requested; -1 further
    // down turns aborting off.
    host.abortAfterChecks = 0;
    ZelImage dest(4, 4, PixelFormat(22), 0);
    ZelImageAccessor destAccessor(&dest, kAccessWrite);
    std::unique_ptr<AreaFilter> f(static_cast<AreaFilter*>(CreateGfxFilter<AreaFilter>(&host, -1)));
    IntRect area(0, 0, 4, 4);
    PixelFormat fmt(22);
    f->Start(&area, 4, 4, &fmt);
    f->ProcessLines(&destAccessor);
    EXPECT_TRUE(f->aborted);
    EXPECT_EQ(f->lineCalls, 0);
    EXPECT_EQ(host.progressReports, 0);
    // An aborted run is still closed by Stop: progress ends once and Finish is called once, just
    // as after a complete run.
    f->Stop();
    EXPECT_EQ(host.endProgressCalls, 1);
    EXPECT_EQ(f->finishes, 1);

    // The next run starts afresh; a buffering filter reports its first row (after which it
    // is no longer in line mode) and the end.
    host.abortAfterChecks = -1;
    f->Start(&area, 4, 4, &fmt);
    f->ProcessLines(&destAccessor);
    f->Stop();
    EXPECT_FALSE(f->aborted);
    EXPECT_EQ(f->lineCalls, 4);
    EXPECT_EQ(host.progressReports, 2);
    EXPECT_FLOAT_EQ(host.lastFraction, 1.0f);
}

TEST(GfxFilter, StartRegistersEveryInputWithItsSourceArea)
{
    class Grow : public GfxFilter
    {
    public:
        // The growth equals the input's index, so input 0 keeps the area as it is and input 1 asks
        // for one more pixel on each side, beyond the 4 x 4 image.
        void GetSourceArea(IntRect& r, int input) override { r.Inflate(input, input, input, input); }
    };
    const char twoInputs[] = "\x01input_num\x02 2";
    TestHost host(twoInputs);
    ZelImage a(4, 4, PixelFormat(22), 0), b(4, 4, PixelFormat(22), 0);
    ZelImageAccessor sa(&a, kAccessRead), sb(&b, kAccessRead);
    host.sources = {&sa, &sb};
    std::unique_ptr<GfxFilter> f(CreateGfxFilter<Grow>(&host, -1));
    IntRect area(0, 0, 4, 4);
    PixelFormat fmt(22);
    f->Start(&area, 4, 4, &fmt);
    // One reader per source after Start and none after Stop: a registration left behind would show
    // up as a count of 1 at the end.
    EXPECT_EQ(sa.GetReaderCount(), 1);
    EXPECT_EQ(sb.GetReaderCount(), 1);
    f->Stop();
    EXPECT_EQ(sa.GetReaderCount(), 0);
    EXPECT_EQ(sb.GetReaderCount(), 0);
}

TEST(GfxScalerFilter, SnapDestRect)
{
    const struct
    {
        // In the first case the destination spans 0.5 to 10.5 and grows to whole pixels 0 to 11.
        // One destination pixel covers 20 / 10 = 2 source pixels, so the source starts at 0 - 0.5
        // * 2 = -1 and is 11 * 2 = 22 wide. A rectangle already on whole pixels stays unchanged,
        // and a zero height leaves the source's vertical extent alone.
        DoubleRect source, dest;
        IntRect out;
        DoubleRect snapped;
    } cases[] = {
        {{0, 0, 20, 20}, {0.5, 0.5, 10, 10}, {0, 0, 11, 11}, {-1, -1, 22, 22}},
        {{4, 2, 10, 10}, {1, 2, 5, 5}, {1, 2, 5, 5}, {4, 2, 10, 10}},
        {{0, 0, 8, 4}, {0.25, 0, 2, 0}, {0, 0, 3, 0}, {-1, 0, 12, 4}},
    };
    for (const auto& c : cases)
    {
        IntRect out;
        // SnapDestRect changes the source rectangle in place, so it gets a copy of the constant
        // case.
        DoubleRect source = c.source;
        GfxScalerFilter::SnapDestRect(out, source, c.dest);
        EXPECT_EQ(out, c.out);
        EXPECT_DOUBLE_EQ(source.x, c.snapped.x);
        EXPECT_DOUBLE_EQ(source.y, c.snapped.y);
        EXPECT_DOUBLE_EQ(source.width, c.snapped.width);
        EXPECT_DOUBLE_EQ(source.height, c.snapped.height);
    }
}

TEST(GfxScalerFilter, SourceRectForDestFollowsTheAreaParameters)
{
    // The literal is split after \x02 because a hex escape takes in all hex digits that follow:
    // the d of double would become part of the escape.
    const char description[] = "\x01params\x02"
                               "double sourceX; min=0; max=-1; double sourceY; min=0; max=-1;"
                               "double sourceWidth; min=0; max=-1; double sourceHeight; min=0; max=-1;"
                               "int destX; min=0; max=-1; int destY; min=0; max=-1;"
                               "int destWidth; min=0; max=-1; int destHeight; min=0; max=-1;";
    TestHost host(description);
    // The scales are 40 / 10 = 4 across and 30 / 10 = 3 down. Snapping moves the source start back
    // by half a destination pixel, to 10 - 2 = 8 and 20 - 1.5 = 18.5.
    GfxScalerFilter::SetAreaParamsSnapped(host.params, 10, 20, 40, 30, 0.5, 0.5, 10, 10);
    EXPECT_EQ(host.params->GetInt("destWidth"), 11);
    EXPECT_DOUBLE_EQ(host.params->GetDouble("sourceX"), 8);
    std::unique_ptr<GfxFilter> f(CreateGfxFilter<GfxScalerFilter>(&host, -1));
    DoubleRect out;
    GfxScalerFilter::SourceRectForDest(out, f.get(), IntRect(5, 1, 2, 3));
    EXPECT_DOUBLE_EQ(out.x, 8 + 4.0 * 5);
    EXPECT_DOUBLE_EQ(out.width, 8);
    EXPECT_DOUBLE_EQ(out.y, 18.5 + 3.0 * 1);
    EXPECT_DOUBLE_EQ(out.height, 9);

    // No destination size: no scale, and no division by zero.
    GfxScalerFilter::SetAreaParams(host.params, 0, 0, 0, 0, 1, 2, 3, 4);
    // The same filter, neither recreated nor started, must follow the parameters just changed.
    GfxScalerFilter::SourceRectForDest(out, f.get(), IntRect(5, 1, 2, 3));
    // With a scale of 0 the offset of 5 columns adds nothing to the source start 1, and the width
    // becomes 2 * 0.
    EXPECT_DOUBLE_EQ(out.x, 1);
    EXPECT_DOUBLE_EQ(out.width, 0);
}
