#include <gtest/gtest.h>

#include "libs/gfxlib/solidcolor.h"
#include "libs/gfxlib/subfilterhost.h"
#include "libs/gfxlib/subfilterimageaccessor.h"
#include "libs/gfxlib/tests/graphtestfilters.h"

namespace
{
// input -> producer -> {left, right} -> join -> result: a producer with two consumers.
struct Diamond
{
    TestHost host{"\x01id\x02 0x7200\x01name\x02 Diamond"};
    ZelImageAccessor source;
    TestGraph graph{&host, -1};
    ProbeFilter *producer, *left, *right, *join;

    explicit Diamond(ZelImage& src) : source(&src, kAccessRead)
    {
        host.sources = {&source};
        producer = graph.Add<ProbeFilter>(ProbeFilter::kDescription, &ProbeFilter::Create);
        left = graph.Add<ProbeFilter>(ProbeFilter::kDescription, &ProbeFilter::Create);
        right = graph.Add<ProbeFilter>(ProbeFilter::kDescription, &ProbeFilter::Create);
        join = graph.Add<ProbeFilter>(ProbeFilter::kTwoInputs, &ProbeFilter::Create);
        left->margin = 1;
        right->margin = 3;
        graph.wire = [this](TestGraph& g)
        {
            g.ConnectInput(0, producer, 0);
            g.Connect(producer, left, 0);
            g.Connect(producer, right, 0);
            g.Connect(left, join, 0);
            g.Connect(right, join, 1);
            g.Connect(join, &g, 0);
        };
    }
};
} // namespace

TEST(CombinedGfxFilter, ProducerOfTwoConsumersStartsOnceOverTheirUnion)
{
    ZelImage src(20, 12, PixelFormat(22), 0), dest(20, 12, PixelFormat(22), 0);
    FillPattern(src, 1);
    Diamond d(src);
    ZelImageAccessor out(&dest, kAccessWrite);
    const IntRect area(5, 4, 6, 5);
    d.graph.Run(&out, area);

    EXPECT_EQ(d.producer->starts, 1);
    EXPECT_EQ(d.producer->stops, 1);
    // The right branch reads three pixels around the area, the left one: the union.
    EXPECT_EQ(d.producer->startedArea, IntRect(2, 1, 12, 11));
    EXPECT_EQ(d.left->startedArea, area);
    EXPECT_EQ(d.join->rows, area.height);
    EXPECT_EQ(d.graph.OutputOf(d.producer)->expectedReaders, 2);
    // Every row is the sum of both branches: each consumer pulled its own copy.
    int wrong = 0;
    for (int32_t y = area.y; y < area.Bottom(); y++)
        for (int32_t i = area.x * 4; i < area.Right() * 4; i++)
            wrong += dest.Row(y)[i] != static_cast<uint8_t>(2 * src.Row(y)[i]);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(d.producer->rows, d.left->rows + d.right->rows);

    // The walk of the graph gives what the producer read, the requested area inside it.
    IntRect r = area;
    d.graph.GetSourceArea(r, 0);
    EXPECT_EQ(r, IntRect(2, 1, 12, 11));

    // A second run builds the edges again from scratch.
    d.graph.Run(&out, area);
    EXPECT_EQ(d.graph.configureCalls, 3); // two runs and the source-area question between
    EXPECT_EQ(d.graph.connections.Count(), 6u);
    EXPECT_EQ(d.producer->starts, 2);
}

TEST(CombinedGfxFilter, ProgressIsOneWeightedFractionAndAbortLatches)
{
    ZelImage src(8, 10, PixelFormat(22), 0), dest(8, 10, PixelFormat(22), 0);
    Diamond d(src);
    ZelImageAccessor out(&dest, kAccessWrite);
    d.graph.Run(&out, IntRect(0, 0, 8, 10));
    EXPECT_GT(d.host.progressReports, 0);
    EXPECT_LE(d.host.lastFraction, 1.0f);
    EXPECT_GT(d.host.lastFraction, 0.8f);

    // Smaller fractions than the best so far are ignored.
    SubFilterHost* h = d.graph.HostOf(d.join);
    const int before = d.host.progressReports;
    h->ReportProgress(0, 1, h->bestFraction / 2);
    EXPECT_EQ(d.host.progressReports, before);

    // Inputs resolve through the edges: -1 takes the first edge into the filter.
    EXPECT_EQ(d.graph.HostOf(d.join)->GetSourceAccessor(1, 0), d.graph.OutputOf(d.right));
    EXPECT_EQ(d.graph.HostOf(d.join)->GetSourceAccessor(-1, 0), d.graph.OutputOf(d.left));
    EXPECT_EQ(d.graph.HostOf(d.producer)->GetSourceAccessor(0, 0), &d.source);

    // The first abort seen inside the graph ends the run; the parent is not asked again.
    Diamond a(src);
    a.host.abortAfterChecks = 2;
    a.graph.Run(&out, IntRect(0, 0, 8, 10));
    EXPECT_EQ(a.join->rows, 2);
    EXPECT_EQ(a.host.abortChecks, 3);
    EXPECT_TRUE(a.graph.HostOf(a.left)->IsAborted());
    EXPECT_EQ(a.host.abortChecks, 3);
    EXPECT_EQ(a.producer->stops, 1);
}

TEST(CombinedGfxFilter, IntermediateRowsArriveInTheConsumersFormat)
{
    // A solid colour writes 32-bit ARGB; the graph runs at 16 bits per channel.
    TestHost host("\x01id\x02 0x7300\x01name\x02 Solid");
    TestGraph graph(&host, -1);
    GfxFilter* solid = graph.Add<GfxFilter>(SolidColor::kDescription, &SolidColor::Create);
    ProbeFilter* copy = graph.Add<ProbeFilter>(ProbeFilter::kDescription, &ProbeFilter::Create);
    GfxFilter* unused = graph.Add<GfxFilter>(SolidColor::kDescription, &SolidColor::Create);
    solid->host->params->SetInt(solid->host->params->FindParam("col"), static_cast<int32_t>(0xFF336699));
    graph.wire = [&](TestGraph& g)
    {
        g.Connect(solid, copy, 0);
        g.Connect(copy, &g, 0);
    };
    ZelImage dest(3, 2, PixelFormat(27), 0);
    ZelImageAccessor out(&dest, kAccessWrite);
    graph.Run(&out, IntRect(0, 0, 3, 2));
    for (int x = 0; x < 3; x++)
    {
        const uint16_t* p = PixelAt<uint16_t>(dest, x, 1);
        EXPECT_EQ(p[0], 0x9999);
        EXPECT_EQ(p[1], 0x6666);
        EXPECT_EQ(p[2], 0x3333);
        EXPECT_EQ(p[3], 0xFFFF);
    }
    EXPECT_EQ(graph.OutputOf(unused)->expectedReaders, 0);
    EXPECT_FALSE(graph.OutputOf(unused)->producerStarted);
}
