// Images onto device contexts: the channel order of each pixel size and drawing only the part
// of a large image that is asked for.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "libs/guicontrols/drawimage.h"
#include "zel/zelimage.h"

namespace
{

TEST(DrawImage, BitmapChannelsFollowThePixelSize)
{
    const struct
    {
        int type;
        uint8_t bytes[4];
        uint8_t red, green, blue;
    } cases[] = {
        {kPixelBgr24, {10, 20, 30, 0}, 10, 20, 30},
        {kPixelArgb32, {10, 20, 30, 0}, 30, 20, 10},
        {kPixelGray8, {77, 0, 0, 0}, 77, 77, 77},
    };
    for (const auto& c : cases)
    {
        ZelImage image(3, 2, PixelFormat(c.type));
        const int bytes = image.format.GetBitsPerPixel() / 8;
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                std::memcpy(image.Row(y) + x * bytes, c.bytes, size_t(bytes));
        std::unique_ptr<wxBitmap> bitmap(CreateBitmapFromImage(image));
        ASSERT_TRUE(bitmap && bitmap->IsOk());
        const wxImage out = bitmap->ConvertToImage();
        for (int x = 0; x < 3; ++x)
        {
            EXPECT_EQ(out.GetRed(x, 1), c.red) << c.type;
            EXPECT_EQ(out.GetGreen(x, 1), c.green) << c.type;
            EXPECT_EQ(out.GetBlue(x, 1), c.blue) << c.type;
            if (out.HasAlpha())
            {
                EXPECT_EQ(out.GetAlpha(x, 1), 255) << c.type;
            }
        }
    }
}

TEST(DrawImage, EveryPixelOfARowOfAnyWidthKeepsItsChannels)
{
    // Rows are converted several pixels a step with the last ones one by one: each width
    // below ends the steps differently. The images view a wider one, so a row is followed by
    // pixels that are not its own.
    for (const int type : {kPixelBgr24, kPixelArgb32})
        for (const int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 37})
        {
            ZelImage wide(width + 5, 3, PixelFormat(type));
            const int bytes = wide.format.GetBitsPerPixel() / 8;
            for (uint32_t y = 0; y < wide.height; ++y)
                for (uint32_t i = 0; i < wide.width * uint32_t(bytes); ++i)
                    wide.Row(y)[i] = uint8_t(i * 7 + y * 61 + 3);
            ZelImage image;
            image.AttachSubImage(wide, 0, 0, width, 3);
            std::unique_ptr<wxBitmap> bitmap(CreateBitmapFromImage(image));
            ASSERT_TRUE(bitmap && bitmap->IsOk());
            ASSERT_EQ(bitmap->GetWidth(), width);
            const wxImage out = bitmap->ConvertToImage();
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const uint8_t* p = image.Row(y) + x * bytes;
                    const uint8_t red = bytes == 4 ? p[2] : p[0], blue = bytes == 4 ? p[0] : p[2];
                    ASSERT_EQ(out.GetRed(x, y), red) << type << " width " << width << " at " << x << "," << y;
                    ASSERT_EQ(out.GetGreen(x, y), p[1]) << type << " width " << width << " at " << x << "," << y;
                    ASSERT_EQ(out.GetBlue(x, y), blue) << type << " width " << width << " at " << x << "," << y;
                    if (out.HasAlpha())
                    {
                        ASSERT_EQ(out.GetAlpha(x, y), 255) << type << " width " << width;
                    }
                }
        }
}

// Bitmaps of one size follow each other at every pan step, the pixels of one that went
// serving the next: each bitmap still alive keeps its own pixels, whichever went before.
TEST(DrawImage, BitmapsOfOneSizeKeepTheirOwnPixels)
{
    auto make = [](uint8_t value)
    {
        ZelImage image(40, 30, PixelFormat(kPixelBgr24));
        std::memset(image.data, value, size_t(image.stride) * image.height);
        return std::unique_ptr<wxBitmap>(CreateBitmapFromImage(image));
    };
    auto shows = [](const wxBitmap& bitmap, uint8_t value)
    {
        const wxImage out = bitmap.ConvertToImage();
        for (int y = 0; y < out.GetHeight(); ++y)
            for (int x = 0; x < out.GetWidth(); ++x)
                if (out.GetRed(x, y) != value || out.GetGreen(x, y) != value || out.GetBlue(x, y) != value)
                    return false;
        return true;
    };
    std::unique_ptr<wxBitmap> a = make(10), b = make(20);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(shows(*a, 10));
    a.reset();
    std::unique_ptr<wxBitmap> c = make(30);
    EXPECT_TRUE(shows(*b, 20));
    EXPECT_TRUE(shows(*c, 30));
    // A copy shares the pixels: they stay while the copy does.
    wxBitmap copy = *c;
    c.reset();
    std::unique_ptr<wxBitmap> d = make(40);
    EXPECT_TRUE(shows(copy, 30));
    EXPECT_TRUE(shows(*b, 20));
    EXPECT_TRUE(shows(*d, 40));
}

TEST(DrawImage, SmallPartOfALargeImageIsDrawnAlone)
{
    ZelImage image(1000, 1000, PixelFormat(kPixelBgr24));
    image.Fill(0xFFFFFFFFu);
    const struct
    {
        IntRect rect;
        bool outsideDrawn;
    } cases[] = {{IntRect(100, 100, 100, 100), false},
                 {IntRect(0, 0, 1000, 1000), true},
                 {IntRect(0, 0, 800, 600), true}};
    for (const auto& c : cases)
    {
        wxBitmap target(1000, 1000, 24);
        wxMemoryDC dc(target);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        DrawImageRectOnDC(image, dc, c.rect, 0, 0);
        dc.SelectObject(wxNullBitmap);
        const wxImage out = target.ConvertToImage();
        EXPECT_EQ(out.GetRed(150, 150), 255);
        EXPECT_EQ(out.GetRed(950, 950), c.outsideDrawn ? 255 : 0) << c.rect.width;
    }
}

} // namespace
