/*
 * Checks how ZelImage computes strides, owns or borrows pixel memory and finds its rows. An image
 * either has a block of its own, held in ownedBuffer, or is a view with ownedBuffer null whose
 * data points into memory of someone else, which must then outlive it. Row addresses are data plus
 * y times a signed stride, so bottom-up images work with the same formula.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zel/zelimage.h"

namespace
{

TEST(ZelImage, DefaultStride)
{
    struct Row
    {
        uint32_t width;
        int type;
        int32_t stride;
    };
    // Width, format and expected stride in bytes. In these rows, formats 7, 8 and 9, with several
    // pixels to a byte, round up to a whole byte, while 14 and 20 round up to a multiple of four:
    // 3 pixels of type 20 need 9 bytes and get 12.
    const std::vector<Row> rows = {
        {3, 7, 1},   {9, 7, 2},  {8, 7, 1},   {3, 9, 2},  {3, 20, 12},
        {5, 22, 20}, {1, 25, 8}, {7, 14, 16}, {0, 22, 0}, {3, 8, 1},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.width) + " px type " + std::to_string(r.type));
        EXPECT_EQ(ZelImage::DefaultStride(r.width, PixelFormat(r.type)), r.stride);
        ZelImage image(static_cast<int>(r.width), 2, PixelFormat(r.type));
        EXPECT_EQ(image.stride, r.stride);
    }
    ZelImage empty;
    EXPECT_EQ(empty.width, 0u);
    EXPECT_EQ(empty.height, 0u);
    EXPECT_TRUE(empty.format == 21);
    EXPECT_EQ(empty.data, nullptr);
}

TEST(ZelImage, AllocateKeepsABlockOfTheSameSize)
{
    ZelImage image;
    // An empty size counts as success but allocates nothing, so a true result does not promise a
    // non-null data pointer.
    EXPECT_TRUE(image.Allocate(0, 10, PixelFormat(22)));
    EXPECT_EQ(image.ownedBuffer, nullptr);
    EXPECT_EQ(image.data, nullptr);

    ASSERT_TRUE(image.Allocate(10, 10, PixelFormat(22)));
    ASSERT_NE(image.data, nullptr);
    void* block = image.ownedBuffer;
    image.data[123] = 0x5A;
    // 10 x 10 with stride 40 and 20 x 5 with stride 80 both need 400 bytes, so the block is kept
    // together with its old content. Callers cannot expect cleared pixels after Allocate.
    ASSERT_TRUE(image.Allocate(20, 5, PixelFormat(22)));
    EXPECT_EQ(image.ownedBuffer, block);
    EXPECT_EQ(image.stride, 80);
    EXPECT_EQ(image.data[123], 0x5A);
    ASSERT_TRUE(image.Allocate(20, 6, PixelFormat(22)));
    EXPECT_EQ(image.stride, 80);
    EXPECT_EQ(image.height, 6u);
    ASSERT_NE(image.data, nullptr);
}

// Bottom-up storage puts row 0 at the block's last row, also when a kept block flips sign.
TEST(ZelImage, NegativeStridePlacesRowZeroAtTheLastRow)
{
    ZelImage image(10, 10, PixelFormat(22), -40);
    ASSERT_NE(image.ownedBuffer, nullptr);
    uint8_t* block = static_cast<uint8_t*>(image.ownedBuffer);
    // Row 0 lies (10 - 1) * 40 = 360 bytes into the block, and going down 9 rows at -40 reaches
    // its start.
    EXPECT_EQ(image.data - block, 360);
    EXPECT_EQ(image.Row(9), block);

    ASSERT_TRUE(image.Allocate(10, 10, PixelFormat(22), 40));
    EXPECT_EQ(image.ownedBuffer, block);
    EXPECT_EQ(image.data, block);
    // The row offset has to be worked out anew although the block stays: 4 * 80 = 320 now.
    ASSERT_TRUE(image.Allocate(20, 5, PixelFormat(22), -80));
    EXPECT_EQ(image.ownedBuffer, block);
    EXPECT_EQ(image.data - block, 320);
    // Writing every row stays inside the block.
    for (int y = 0; y < 5; ++y)
        std::memset(image.Row(y), y, 80);
    // The last row, y = 4, is stored first and row 0 last, ending at byte 399.
    EXPECT_EQ(block[0], 4);
    EXPECT_EQ(block[399], 0);
}

TEST(ZelImage, RowOffsetsUseSixtyFourBits)
{
    // A view over a tall image: row offsets beyond 2 GiB must not wrap.
    static uint8_t pixel[4];
    // Only addresses are computed from this view; its pixels are not read. The last row starts at
    // 39999 * 160000 = 6399840000, which needs more than 32 bits.
    ZelImage view(pixel, 40000, 40000, PixelFormat(22));
    EXPECT_EQ(view.stride, 160000);
    EXPECT_EQ(view.Row(39999) - view.data, int64_t(39999) * 160000);
    ZelImage sub;
    sub.AttachSubImage(view, 30000, 20000, 10, 10);
    EXPECT_EQ(sub.data - view.data, int64_t(20000) * 160000 + 120000);
    // A row too long for a 32-bit stride is refused instead of wrapping.
    ZelImage huge;
    // A pixel of this format takes 8 bytes, so the row would need almost 16 GiB, far beyond a
    // 32-bit stride.
    EXPECT_FALSE(huge.Allocate(0x7fffffff, 1, PixelFormat(27)));
    EXPECT_EQ(huge.data, nullptr);
    EXPECT_EQ(ZelImage::New(0x7fffffff, 1, PixelFormat(27)), nullptr);
}

TEST(ZelImage, ViewsCopiesAndSubImages)
{
    std::vector<uint8_t> foreign(4 * 3 * 2);
    for (size_t i = 0; i < foreign.size(); ++i)
        foreign[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> original = foreign;

    ZelImage view(foreign.data(), 3, 2, PixelFormat(22));
    EXPECT_EQ(view.ownedBuffer, nullptr);
    EXPECT_EQ(view.stride, 12);

    // With true the constructor copies the pixels into a block of its own; with false, as for
    // alias below, it only takes over the pointer.
    ZelImage copy(view, true);
    ASSERT_NE(copy.ownedBuffer, nullptr);
    EXPECT_NE(copy.data, foreign.data());
    EXPECT_EQ(std::memcmp(copy.data, foreign.data(), foreign.size()), 0);
    copy.data[0] = 0xEE;
    EXPECT_EQ(foreign, original);

    ZelImage alias(view, false);
    EXPECT_EQ(alias.data, foreign.data());
    EXPECT_EQ(alias.ownedBuffer, nullptr);

    // Detach turns a view into an owner by copying what it shows, so later writes no longer reach
    // the foreign memory. On an image that already owns its block it keeps that block.
    view.Detach();
    ASSERT_NE(view.ownedBuffer, nullptr);
    EXPECT_EQ(std::memcmp(view.data, original.data(), original.size()), 0);
    view.data[5] = 0xEE;
    EXPECT_EQ(foreign, original);
    void* owned = view.ownedBuffer;
    view.Detach();
    EXPECT_EQ(view.ownedBuffer, owned);

    ZelImage rgb(10, 4, PixelFormat(20));
    ZelImage sub;
    sub.AttachSubImage(rgb, 3, 2, 4, 2);
    // Two rows down and 3 pixels of 3 bytes to the right. The stride stays that of the parent,
    // since the rows are still spaced as there.
    EXPECT_EQ(sub.data, rgb.Row(2) + 9);
    EXPECT_EQ(sub.stride, rgb.stride);
    EXPECT_EQ(sub.width, 4u);
    EXPECT_EQ(sub.ownedBuffer, nullptr);
    ZelImage nibbles(10, 4, PixelFormat(9));
    sub.AttachSubImage(nibbles, 3, 1, 2, 2);
    // Three pixels of 4 bits are 12 bits, so the area begins in the middle of byte 1. The pointer
    // can only name the whole byte.
    EXPECT_EQ(sub.data, nibbles.Row(1) + 1);
}

TEST(ZelImage, AssignCopyReadsABottomUpSource)
{
    // Three rows of two 24-bit pixels, stored bottom-up with padding.
    uint8_t block[3 * 8];
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 8; ++i)
            block[(2 - row) * 8 + i] = static_cast<uint8_t>(row * 16 + i);
    ZelImage image;
    // Row 0 is stored last, at byte 16, so the source pointer starts there and walks back by 8.
    // The copy comes out top-down with stride 8, and only the 6 pixel bytes of each row are
    // compared, not the 2 of padding.
    image.AssignCopy(block + 16, 2, 3, PixelFormat(20), -8);
    ASSERT_NE(image.data, nullptr);
    EXPECT_EQ(image.stride, 8);
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(image.Row(row)[i], row * 16 + i) << row << "," << i;
    ZelImage* heap = ZelImage::New(4, 4, PixelFormat(27));
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->stride, 32);
    DeleteAndNull(&heap);
    EXPECT_EQ(heap, nullptr);
    // The pointer is already null here, and a second call has to accept that.
    DeleteAndNull(&heap);
}

} // namespace
