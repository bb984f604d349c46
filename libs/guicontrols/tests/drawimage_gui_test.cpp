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
