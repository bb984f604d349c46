// Taking a finished render over into its tile. Where the render view covers the whole tile its
// pixels move into the tile instead of being copied; everything that comes after must see what
// a copy would have left: the tile shows the render, and the render buffer still holds it, so a
// later render of the same area that writes only some rows shows the earlier render in the rest.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "libs/guicontrols/tests/navtestsupport.h"
#include "testsupport/toolkitenvironment.h"

namespace
{

[[maybe_unused]] auto* const wxEnv = ::testing::AddGlobalTestEnvironment(new testsupport::ToolkitEnvironment);

constexpr Argb32 kSource = 0xFF203040u;
constexpr Argb32 kFirst = 0xFF0000FFu;
constexpr Argb32 kSecond = 0xFFFF8000u;

uint32_t Pixel24(const ZelImage& image, int x, int y)
{
    const uint8_t* p = image.Row(y) + x * 3;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Rows [y0, y1) of the image, every third pixel, are all of one colour.
::testing::AssertionResult RowsAre(const ZelImage& image, int y0, int y1, Argb32 colour)
{
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < int(image.width); x += 3)
            if (Pixel24(image, x, y) != (colour & 0xFFFFFFu))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << Pixel24(image, x, y) << " not "
                       << (colour & 0xFFFFFFu);
    return ::testing::AssertionSuccess();
}

// A render that writes the upper half of its rows and ends without being cancelled (a method
// that fails part way).
void WriteUpperHalf(TestNavigator& n, Argb32 colour)
{
    n.renderBody = [&n, colour](tcNavSourceImage*, ZelImage* target, IntPoint*)
    {
        const uint32_t half = target->height / 2;
        target->FillRect(0, 0, int(target->width), int(half), colour, DrawFill);
        n.ShowRenderedRows(int32_t(half));
    };
}

// The application's navigator (an unchanged area is not refilled on the thread) on a flat
// 200 x 200 source, a 100 x 100 view; columns > 0 lays out that many tiles side by side first.
std::unique_ptr<ZelImage> ShowFlatSource(TestNavigator& n, int32_t columns = 0)
{
    n.refillEveryRender = false;
    std::unique_ptr<ZelImage> source(ZelImage::New(200, 200, PixelFormat(kPixelBgr24)));
    source->Fill(kSource);
    n.SetSourceImage(source.get(), true);
    if (columns > 0) n.SetTileLayout(columns, 1, 1);
    n.SetDestinationSize(200, 200);
    n.SetViewSize(100, 100);
    return source;
}

enum class Between
{
    nothing,   // the next render follows at once (a method change)
    quickView, // the quick view is drawn over the tiles first
    redraw,    // the view is drawn again without a quick view
};

TEST(NavigatorTakeover, ALaterRenderOfTheSameAreaStartsFromTheEarlierOne)
{
    const struct
    {
        const char* name;
        double zoom;
        int32_t columns;
        Between between;
    } cases[] = {
        {"whole tile, next render at once", 1.0, 1, Between::nothing},
        {"whole tile, quick view between", 1.0, 1, Between::quickView},
        {"whole tile, view drawn again between", 1.0, 1, Between::redraw},
        {"two tiles, next render at once", 1.0, 2, Between::nothing},
        {"two tiles, quick view between", 1.0, 2, Between::quickView},
        {"zoomed in (copied), next render at once", 2.0, 1, Between::nothing},
        {"zoomed in (copied), quick view between", 2.0, 1, Between::quickView},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestNavigator n;
        std::unique_ptr<ZelImage> source = ShowFlatSource(n, c.columns);
        n.SetZoom(c.zoom);

        n.colour = kFirst;
        ASSERT_TRUE(n.RenderRound());
        for (int64_t t = 0; t < n.GetTileCount(); ++t)
        {
            const ZelImage& tile = *n.GetTileImage(t);
            ASSERT_EQ(tile.width, 100u);
            EXPECT_TRUE(RowsAre(tile, 0, 100, kFirst)) << "tile " << t;
        }
        // The last render's view still shows that render.
        EXPECT_TRUE(RowsAre(*n.GetRenderView(), 0, int(n.GetRenderView()->height), kFirst));

        if (c.between == Between::quickView)
        {
            n.UpdateView(true);
            for (int64_t t = 0; t < n.GetTileCount(); ++t)
                EXPECT_TRUE(RowsAre(*n.GetTileImage(t), 0, 100, kSource)) << "tile " << t;
        }
        else if (c.between == Between::redraw)
        {
            n.UpdateView(false);
        }

        WriteUpperHalf(n, kSecond);
        ASSERT_TRUE(n.RenderRound());
        // The tile shows the view's rows: the new render's upper half, the earlier render's
        // pixels that its buffer still held below (at zoom 2 the tile's rows are twice as many).
        for (int64_t t = 0; t < n.GetTileCount(); ++t)
        {
            const ZelImage& tile = *n.GetTileImage(t);
            EXPECT_TRUE(RowsAre(tile, 0, 45, kSecond)) << "tile " << t;
            EXPECT_TRUE(RowsAre(tile, 55, 100, kFirst)) << "tile " << t;
        }

        // And once more, so a tile that took over pixels twice in a row is checked too.
        WriteUpperHalf(n, kFirst);
        ASSERT_TRUE(n.RenderRound());
        for (int64_t t = 0; t < n.GetTileCount(); ++t)
        {
            const ZelImage& tile = *n.GetTileImage(t);
            EXPECT_TRUE(RowsAre(tile, 0, 45, kFirst)) << "tile " << t;
            EXPECT_TRUE(RowsAre(tile, 55, 100, kFirst)) << "tile " << t;
        }
    }
}

// After a takeover the tile images are reallocated, dropped and drawn over by every path that
// does so; each must leave the render buffer its own pixels (ASan sees a buffer freed twice or
// used after it went) and the tiles what the quick view draws.
TEST(NavigatorTakeover, TilesThatHoldARenderCanBeResizedReplacedAndRedrawn)
{
    const struct
    {
        const char* name;
        void (*change)(TestNavigator&, ZelImage*);
    } cases[] = {
        {"view size", [](TestNavigator& n, ZelImage*) { n.SetViewSize(120, 90); }},
        {"tile layout", [](TestNavigator& n, ZelImage*) { n.SetTileLayout(2, 1, 1); }},
        {"same tile layout again", [](TestNavigator& n, ZelImage*) { n.SetTileLayout(1, 1, 1); }},
        {"render buffer format",
         [](TestNavigator& n, ZelImage*) { n.SetRenderBufferFormat(PixelFormat(kPixelArgb32)); }},
        {"source cleared and placed again",
         [](TestNavigator& n, ZelImage* source)
         {
             n.SetSourceImage(nullptr, true);
             n.SetSourceImage(source, false);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestNavigator n;
        std::unique_ptr<ZelImage> source = ShowFlatSource(n);
        n.colour = kFirst;
        ASSERT_TRUE(n.RenderRound());
        EXPECT_TRUE(RowsAre(*n.GetTileImage(0), 0, 100, kFirst));

        c.change(n, source.get());
        n.UpdateView(true);
        uint32_t vw = 0, vh = 0;
        n.GetViewSize(&vw, &vh);
        const IntRect area = ToIntRect(n.ConvertRect(n.GetVisibleRect(2), 2, 4));
        for (int64_t t = 0; t < n.GetTileCount(); ++t)
        {
            const ZelImage& tile = *n.GetTileImage(t);
            ASSERT_EQ(tile.width, vw);
            EXPECT_EQ(Pixel24(tile, area.x + area.width / 2, area.y + area.height / 2), kSource & 0xFFFFFFu)
                << "tile " << t;
        }
        // A full render afterwards still lands in every tile.
        n.colour = kSecond;
        n.renderBody = nullptr;
        ASSERT_TRUE(n.RenderRound());
        for (int64_t t = 0; t < n.GetTileCount(); ++t)
        {
            const ZelImage& tile = *n.GetTileImage(t);
            EXPECT_EQ(Pixel24(tile, area.x + area.width / 2, area.y + area.height / 2), kSecond & 0xFFFFFFu)
                << "tile " << t;
        }
    }
}

} // namespace

namespace
{

// A source whose every pixel differs from its neighbours, so a sample taken one pixel off shows.
std::unique_ptr<ZelImage> NoiseImage(int w, int h, int type)
{
    std::unique_ptr<ZelImage> image(ZelImage::New(w, h, PixelFormat(type)));
    const int bytes = image->format.GetBitsPerPixel() / 8;
    uint32_t v = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * bytes; ++x)
        {
            v = v * 1103515245u + 12345u;
            image->Row(y)[x] = uint8_t(v >> 16);
        }
    return image;
}

// The first approximation of a new area is what the render view holds when the render writes
// nothing: it must be the source's nearest pixels of the area, whether drawn from the source
// or taken from the quick view that has just drawn the same area.
TEST(NavigatorTakeover, TheFirstApproximationIsTheAreasNearestSourcePixels)
{
    const struct
    {
        const char* name;
        uint32_t destW, destH;
        double zoom, centerX, centerY;
        int type;
        bool quick; // the last view drawing was a quick view, not one without the source
    } cases[] = {
        {"enlarged 2x", 600, 400, 1.0, 0.5, 0.5, kPixelBgr24, true},
        {"enlarged 2x, off centre", 600, 400, 1.0, 0.31, 0.62, kPixelBgr24, true},
        {"same size", 300, 200, 1.0, 0.5, 0.5, kPixelBgr24, true},
        {"same size, off centre", 300, 200, 1.0, 0.27, 0.71, kPixelBgr24, true},
        {"reduced to half", 150, 100, 1.0, 0.5, 0.5, kPixelBgr24, true},
        {"enlarged 3x, odd sizes", 901, 599, 1.0, 0.43, 0.52, kPixelBgr24, true},
        {"zoomed in", 600, 400, 2.0, 0.5, 0.5, kPixelBgr24, true},
        {"zoomed out", 600, 400, 0.5, 0.5, 0.5, kPixelBgr24, true},
        {"view drawn without the source", 600, 400, 1.0, 0.5, 0.5, kPixelBgr24, false},
        {"source with alpha", 600, 400, 1.0, 0.5, 0.5, kPixelArgb32, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ZelImage> source = NoiseImage(300, 200, c.type);
        TestNavigator n;
        n.refillEveryRender = false;
        // The render writes nothing and is not cancelled: the tile takes over the
        // approximation alone.
        n.renderBody = [](tcNavSourceImage*, ZelImage*, IntPoint*) {};
        n.SetSourceImage(source.get(), true);
        n.SetRenderBufferFormat(PixelFormat(c.type));
        n.SetDestinationSize(c.destW, c.destH);
        n.SetViewSize(120, 90);
        n.SetZoom(c.zoom);
        n.SetCenter(c.centerX, c.centerY);
        n.UpdateView(true);
        if (!c.quick) n.UpdateView(false);
        n.StartRender();
        for (int i = 0; i < 20000 && n.GetRenderStatus() == ZelImageNavigator::kRendering; ++i)
            ZelThread::Sleep(1);

        const ZelImage& view = *n.GetRenderView();
        ASSERT_TRUE(view.HasPixels());
        const IntPoint origin = n.GetRenderOrigin();
        std::unique_ptr<ZelImage> expected(ZelImage::New(int(view.width), int(view.height), view.format));
        tcNavSourceImage adapter(source.get());
        DrawSourceRect(&adapter,
                       n.ConvertRect(FloatRect(float(origin.x), float(origin.y), float(view.width),
                                               float(view.height)),
                                     2, 1),
                       *expected, IntRect(0, 0, int32_t(view.width), int32_t(view.height)), false);
        const size_t rowBytes = size_t(view.width) * view.format.GetBitsPerPixel() / 8;
        for (uint32_t y = 0; y < view.height; ++y)
            ASSERT_EQ(std::memcmp(view.Row(y), expected->Row(y), rowBytes), 0) << "row " << y;
        n.StopRender();
    }
}

} // namespace
