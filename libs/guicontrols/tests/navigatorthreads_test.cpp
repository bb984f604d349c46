// The render thread against the GUI thread: a slow, cancellable render while the GUI side calls
// every setter and StopRender over and over. Run under ThreadSanitizer too. Each round renders
// a colour of its own, so a tile that shows an earlier round's colour has taken stale rows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/jobs/oxfiltercommand.h"
#include "libs/guicontrols/tests/navtestsupport.h"
#include "testsupport/toolkitenvironment.h"

namespace
{

[[maybe_unused]] auto* const wxEnv = ::testing::AddGlobalTestEnvironment(new testsupport::ToolkitEnvironment);

Argb32 RoundColour(int round)
{
    return 0xFF000000u | uint32_t(round * 37 % 256) << 16 | uint32_t(round * 91 % 256) << 8 |
           uint32_t(200 + round % 50);
}

uint32_t Rgb(Argb32 c)
{
    return c & 0xFFFFFFu;
}

uint32_t Pixel24(const ZelImage& image, int x, int y)
{
    const uint8_t* p = image.Row(y) + x * 3;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

TEST(NavigatorThreads, SettersStopASlowRenderAndNoTileShowsAnEarlierRound)
{
    TestNavigator n;
    n.rowDelayMs = 1;
    std::vector<std::unique_ptr<ZelImage>> sources;
    const int rounds = 60;
    for (int round = 0; round < rounds; ++round)
    {
        const Argb32 sourceColour = 0xFF101010u + uint32_t(round);
        sources.emplace_back(ZelImage::New(300, 200, PixelFormat(kPixelBgr24)));
        sources.back()->Fill(sourceColour);
        n.SetSourceImage(sources.back().get(), round % 7 == 0);
        n.colour = RoundColour(round);
        if (round % 3 == 0) n.SetTileLayout(1 + round % 2, 1, 1 + (round / 3) % 2);

        // Setters while this round renders, each one stopping the thread first.
        n.StartRender();
        ZelThread::Sleep(round % 5);
        switch (round % 10)
        {
        case 0:
            n.SetZoom(1.0 + (round % 4) * 0.25);
            break;
        case 1:
            n.SetCenter(0.3 + (round % 5) * 0.1, 0.5);
            break;
        case 2:
            n.SetViewSize(80 + round % 40, 60 + round % 30);
            break;
        case 3:
            n.SetDestinationSize(300 + round, 200 + round);
            break;
        case 4:
            n.SetNavigationSize(100, 100);
            break;
        case 5:
            n.UpdateView(true);
            break;
        case 6:
            n.CancelRender();
            break;
        case 7:
            n.StopRender();
            break;
        default:
            n.SetTileLayout(1, 1, 1);
            break;
        }
        EXPECT_FALSE(n.HasThread()) << round;
        EXPECT_FALSE(IsNavigatorStopping());
        // Taking part of the rows of a render and then changing the view.
        n.StartRender();
        for (int i = 0; i < 3; ++i)
        {
            ZelThread::Sleep(3);
            n.CheckRenderStatus();
        }
        n.SetCenter(0.45, 0.55);

        ASSERT_TRUE(n.RenderRound()) << round;
        uint32_t vw, vh;
        n.GetViewSize(&vw, &vh);
        const IntRect area = ToIntRect(n.ConvertRect(n.GetVisibleRect(2), 2, 4));
        for (int64_t t = 0; t < n.GetTileCount(); ++t)
        {
            const ZelImage& tile = *n.GetTileImage(t);
            ASSERT_EQ(tile.width, vw);
            for (int y = area.y; y < area.y + area.height; y += 7)
                for (int x = area.x; x < area.x + area.width; x += 5)
                    ASSERT_EQ(Pixel24(tile, x, y), Rgb(RoundColour(round)))
                        << "round " << round << " tile " << t << " at " << x << "," << y;
        }
    }
}

// Rows copied while the render runs come only from the render of the moment.
TEST(NavigatorThreads, RowsShownDuringARenderBelongToIt)
{
    TestNavigator n;
    n.rowDelayMs = 1;
    std::unique_ptr<ZelImage> source(ZelImage::New(200, 200, PixelFormat(kPixelBgr24)));
    source->Fill(0xFF101010u);
    n.SetSourceImage(source.get(), true);
    n.SetDestinationSize(200, 200);
    n.SetViewSize(100, 100);
    for (int round = 0; round < 20; ++round)
    {
        n.colour = RoundColour(round);
        n.StartRender();
        for (int i = 0; i < 10; ++i)
        {
            ZelThread::Sleep(2);
            n.CheckRenderStatus();
            const ZelImage& tile = *n.GetTileImage(0);
            for (int y = 0; y < 100; y += 3)
            {
                const uint32_t p = Pixel24(tile, 50, y);
                ASSERT_TRUE(p == 0x101010u || p == Rgb(RoundColour(round))) << round << " row " << y;
            }
        }
        n.UpdateView(true);
    }
}

} // namespace
