/*
 * Accessor behaviour is checked at three levels: the folding of positions outside the image, the
 * per-reader row cache and write buffer of ImageAccessor, and the shortcuts of ZelImageAccessor
 * that hand out pointers into the image. CountingAccessor stands under the base class and computes
 * pixels from their coordinates, so a wrong row or column shows in the value and an unneeded read
 * in its log. The ZelImageAccessor tests compare returned pointers with the bounds of the image
 * memory to tell direct access from a copy. Pixels of format 22 are handled as 4 bytes throughout.
 */
#include "libs/gfxlib/imageaccessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "libs/gfxlib/zelimageaccessor.h"

namespace
{
// A synthetic 32-bit image whose pixel (x, y) holds y * 1000 + x; it records every read.
class CountingAccessor : public ImageAccessor
{
public:
    int32_t w, h;
    std::vector<int32_t> rowsRead;
    // Reads of one pixel are counted here and left out of rowsRead, so a test that looks at
    // rowsRead has to request rows wider than one pixel.
    int singlePixelReads = 0;

    CountingAccessor(int32_t width, int32_t height) : w(width), h(height) { format = PixelFormat(22); }
    int32_t GetWidth() override { return w; }
    int32_t GetHeight() override { return h; }
    void ReadRowData(int32_t x, int32_t y, int32_t count, uint8_t* dst, GfxFilter*) override
    {
        // Folding has to be finished before this call: a position outside the image fails the test
        // here.
        EXPECT_TRUE(x >= 0 && x + count <= w && y >= 0 && y < h) << x << "," << y << "," << count;
        if (count == 1)
            singlePixelReads++;
        else
            rowsRead.push_back(y);
        for (int32_t i = 0; i < count; i++)
        {
            uint32_t v = static_cast<uint32_t>(y * 1000 + x + i);
            std::memcpy(dst + 4 * i, &v, 4);
        }
    }
    // Writes are dropped, as the write buffer test looks only at pointers and capacities.
    void WriteRowData(int32_t, int32_t, int32_t, const uint8_t*, GfxFilter*) override {}
};

// Both indices are relative to the requested window: r = 0 is its first row and i = 0 its first
// column.
uint32_t At(uint8_t** rows, int r, int i)
{
    uint32_t v;
    std::memcpy(&v, rows[r] + 4 * i, 4);
    return v;
}

// These addresses point to no object. They serve only as keys that tell readers apart, so code
// reached from these tests must not dereference them.
GfxFilter* const kReaderA = reinterpret_cast<GfxFilter*>(0x1000);
GfxFilter* const kReaderB = reinterpret_cast<GfxFilter*>(0x2000);
} // namespace

TEST(EdgeIndex, FoldsOutsidePositions)
{
    const int W = 10;
    const struct
    {
        // Position, size, mode and expected index. Mirroring does not repeat the border pixel, so
        // over 10 pixels it has a period of 18 and position 20 lands on 2. With a size of 1 that
        // period would be 0, hence the two cases that must give 0; an unknown mode and an empty
        // size give 0 as well.
        int32_t a, n, mode, expect;
    } cases[] = {{-1, W, kEdgeMirror, 1},
                 {-2, W, kEdgeMirror, 2},
                 {W, W, kEdgeMirror, W - 2},
                 {2 * W, W, kEdgeMirror, 2},
                 {-1, W, kEdgeClamp, 0},
                 {-2, W, kEdgeClamp, 0},
                 {W, W, kEdgeClamp, W - 1},
                 {-1, W, kEdgeWrap, W - 1},
                 {-2, W, kEdgeWrap, W - 2},
                 {W, W, kEdgeWrap, 0},
                 {-7, 1, kEdgeMirror, 0},
                 {5, 1, kEdgeMirror, 0},
                 {-3, W, 7, 0},
                 {4, 0, kEdgeClamp, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(EdgeIndex(c.a, c.n, c.mode), c.expect) << c.a << " over " << c.n << " mode " << c.mode;
}

TEST(ImageAccessor, ReadRowFoldsColumnsAndRows)
{
    CountingAccessor acc(10, 5);
    acc.edgeModeX = kEdgeMirror;
    acc.edgeModeY = kEdgeWrap;
    uint32_t row[14];
    // Row 6 of 5 wraps to row 1, which gives the 1000s. Columns -2 and -1 mirror to 2 and 1, and
    // columns 10 and 11 to 8 and 7.
    acc.ReadRow(-2, 6, 14, reinterpret_cast<uint8_t*>(row), kReaderA);
    const uint32_t expect[14] = {1002, 1001, 1000, 1001, 1002, 1003, 1004,
                                 1005, 1006, 1007, 1008, 1009, 1008, 1007};
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(row[i], expect[i]) << i;
    EXPECT_EQ(acc.singlePixelReads, 0); // every folded pixel came from the part already read

    // A segment wholly left of the image: one single-pixel read per requested pixel.
    acc.edgeModeX = kEdgeClamp;
    acc.ReadRow(-9, 0, 4, reinterpret_cast<uint8_t*>(row), kReaderA);
    EXPECT_EQ(acc.singlePixelReads, 4);
    // The element held 1001 from the read before, so 0 proves that column -6 was really filled
    // from pixel (0, 0).
    EXPECT_EQ(row[3], 0u);
}

TEST(ImageAccessor, ScanlineCacheReadsOnlyNewRows)
{
    const struct
    {
        // Both windows are 10 rows high. Going from 8 to 10 keeps rows 10 to 17 and reads 18 and
        // 19; going from 12 to 10 keeps 12 to 19 and reads 10 and 11; from 30 nothing overlaps and
        // all ten are read.
        int32_t firstY, secondY;
        std::vector<int32_t> rowsRead; // by the second request
    } cases[] = {{8, 10, {18, 19}}, {12, 10, {10, 11}}, {30, 10, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
                 {10, 10, {}},      {9, 10, {19}},      {11, 10, {10}}};
    for (const auto& c : cases)
    {
        CountingAccessor acc(20, 50);
        acc.AddReader(nullptr, kReaderA);
        IntRect first(2, c.firstY, 6, 10), second(2, c.secondY, 6, 10);
        ASSERT_NE(acc.GetRows(&first, kReaderA), nullptr);
        // Forgets the reads of the first request, so that the log holds only what the second one
        // adds.
        acc.rowsRead.clear();
        uint8_t** rows = acc.GetRows(&second, kReaderA);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(acc.rowsRead, c.rowsRead) << c.firstY << " then " << c.secondY;
        // Rows kept from the first window must appear at their new place, so the order of the row
        // pointers is checked and not just the number of reads.
        for (int r = 0; r < 10; r++)
            EXPECT_EQ(At(rows, r, 0), static_cast<uint32_t>((c.secondY + r) * 1000 + 2)) << r;
    }
}

TEST(ImageAccessor, ReadersKeepSeparateCachesUntilTheyLeave)
{
    CountingAccessor acc(20, 50);
    acc.AddReader(nullptr, kReaderA);
    acc.AddReader(nullptr, kReaderB);
    IntRect a(0, 0, 5, 3), b(0, 20, 5, 3);
    acc.GetRows(&a, kReaderA);
    uint8_t** rowsB = acc.GetRows(&b, kReaderB);
    EXPECT_EQ(acc.caches.Count(), 2u);
    EXPECT_EQ(At(rowsB, 0, 0), 20000u);
    acc.rowsRead.clear();
    // Reader B's request for rows 20 to 22 came in between; with a shared window, A's rows would
    // have to be read again here.
    uint8_t** rowsA = acc.GetRows(&a, kReaderA);
    EXPECT_TRUE(acc.rowsRead.empty());
    EXPECT_EQ(At(rowsA, 2, 4), 2004u);
    // A different column start invalidates the window.
    IntRect shifted(1, 0, 5, 3);
    acc.GetRows(&shifted, kReaderA);
    EXPECT_EQ(acc.rowsRead.size(), 3u);
    // Leaving drops the cache of that reader alone; B's stays until B leaves too.
    acc.RemoveReader(kReaderA);
    EXPECT_EQ(acc.caches.Count(), 1u);
    acc.RemoveReader(kReaderB);
    EXPECT_EQ(acc.caches.Count(), 0u);
    EXPECT_EQ(acc.GetReaderCount(), 0);
}

TEST(ImageAccessor, WriteBufferIsReusedWhileNotMuchLarger)
{
    // The width leaves room for the 30000-pixel request within a single row.
    CountingAccessor acc(100000, 1);
    uint8_t* small = acc.GetWriteBuffer(0, 0, 100, kReaderA);
    // 100 pixels need 400 bytes and get 1024. The capacity grows in steps of 1024: 120000 bytes
    // below need 118 steps, which is 120832.
    EXPECT_EQ(acc.writeBufferCapacity, 1024u);
    EXPECT_EQ(acc.GetWriteBuffer(0, 0, 10, kReaderA), small);
    acc.GetWriteBuffer(0, 0, 30000, kReaderA); // 120000 bytes
    EXPECT_EQ(acc.writeBufferCapacity, 120832u);
    acc.GetWriteBuffer(0, 0, 10, kReaderA); // far too large now, beyond 64 KiB: replaced
    EXPECT_EQ(acc.writeBufferCapacity, 1024u);
}

TEST(ZelImageAccessor, DirectRowsOnlyStrictlyInside)
{
    ZelImage image(8, 6, PixelFormat(22), 0);
    for (uint32_t y = 0; y < 6; y++)
        for (uint32_t x = 0; x < 8; x++)
            reinterpret_cast<uint32_t*>(image.data + y * image.stride)[x] = y * 100 + x;
    ZelImageAccessor acc(&image, kAccessRead);
    acc.AddReader(nullptr, kReaderA);
    // In the 8 x 6 image the first rectangle covers columns 1 to 6 and leaves a border pixel on
    // all sides. The second one reaches column 7, the last, and that alone must force a copy.
    IntRect inside(1, 1, 6, 4), touching(2, 1, 6, 4);
    uint8_t** direct = acc.GetDirectRows(&inside, kReaderA);
    // Row 1, column 1: one stride plus one pixel of 4 bytes.
    EXPECT_EQ(direct[0], image.data + image.stride + 4);
    EXPECT_EQ(direct[3], image.data + 4 * image.stride + 4);
    uint8_t** copied = acc.GetDirectRows(&touching, kReaderA);
    EXPECT_TRUE(copied[0] < image.data || copied[0] >= image.data + 6 * image.stride);
    // Row 3 and column 5 of the window are row 4 and column 7 of the image, hence 407.
    EXPECT_EQ(At(copied, 3, 5), 407u);
    acc.RemoveReader(kReaderA);
    EXPECT_EQ(acc.caches.Count(), 0u);
}

TEST(ZelImageAccessor, DirectWriteOnlyInTheImageFormat)
{
    ZelImage image(4, 2, PixelFormat(22), 0);
    ZelImageAccessor same(&image, kAccessWrite);
    // Columns 1 to 3 reach the right edge of the image; unlike the direct reads above, a direct
    // write may touch the border.
    uint8_t* p = same.GetWriteBuffer(1, 1, 3, nullptr);
    EXPECT_EQ(p, image.data + image.stride + 4);
    same.FlushWriteBuffer(nullptr);
    EXPECT_FALSE(same.directWriteOpen);

    // A 16-bit accessor over an 8-bit image must not get a pointer into the image.
    ZelImageAccessor wide(&image, kAccessWrite);
    // From here on the accessor works with 8 bytes per pixel while the image keeps 4, so a row has
    // to pass through a buffer and is converted on flush.
    wide.SetPixelFormat(PixelFormat(27));
    uint8_t* q = wide.GetWriteBuffer(0, 0, 4, nullptr);
    EXPECT_TRUE(q < image.data || q >= image.data + 2 * image.stride);
    EXPECT_FALSE(wide.directWriteOpen);
    uint16_t* q16 = reinterpret_cast<uint16_t*>(q);
    // Four pixels of four channels. Value 6 is 0x1234 + 0x2000 + 6 = 0x323A and arrives in the
    // image as 0x32.
    for (int i = 0; i < 16; i++)
        q16[i] = static_cast<uint16_t>(0x1234 + 0x1000 * (i % 4) + i);
    wide.FlushWriteBuffer(nullptr);
    // The row arrives narrowed to the image's 8 bits: the high byte of every channel.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(image.data[i], (0x1234 + 0x1000 * (i % 4) + i) >> 8) << i;
    // Reading back widens each byte to 16 bits.
    uint16_t back[4];
    wide.ReadRowData(1, 0, 1, reinterpret_cast<uint8_t*>(back), nullptr);
    // Channel 2 of pixel 1 is byte 6 of the row. Multiplying by 257 repeats the byte in both
    // halves: 0x32 becomes 0x3232.
    EXPECT_EQ(back[2], image.data[6] * 257);
    // Neither does a row running past the image.
    uint8_t* r = same.GetWriteBuffer(2, 0, 4, nullptr);
    // Columns 2 to 5 do not fit into a width of 4, so a direct pointer would let the caller write
    // beyond the row.
    EXPECT_TRUE(r < image.data || r >= image.data + 2 * image.stride);
    same.FlushWriteBuffer(nullptr);
}

TEST(ZelImageAccessor, ConcurrentReadsCopyOnlyTheImageFormat)
{
    // The pixels start at 1 instead of 0, so a zero in the output can only mean a read outside the
    // image.
    ZelImage image(8, 3, PixelFormat(22), 0);
    for (uint32_t y = 0; y < 3; y++)
        for (uint32_t x = 0; x < 8; x++)
            reinterpret_cast<uint32_t*>(image.data + y * image.stride)[x] = y * 100 + x + 1;
    ZelImageAccessor acc(&image, kAccessRead);
    const struct
    {
        int type;
        int32_t x, y, count;
        bool handled;
        uint32_t first; // the first pixel read, when handled
    } cases[] = {
        {22, 2, 1, 4, true, 103}, // inside: the image's pixels
        {22, 6, 2, 3, true, 0},   // running past the right edge: zeros, as ReadRowData gives
        {22, 0, 3, 1, true, 0},   // below the image
        {27, 0, 0, 2, false, 0},  // another format needs a conversion: left to ReadRowData
    };
    for (const auto& c : cases)
    {
        uint32_t out[8];
        // The fill pattern shows which elements were written, both for a refused read and just
        // behind the last pixel.
        std::memset(out, 0xEE, sizeof(out));
        const bool handled = acc.ReadRowDataConcurrently(PixelFormat(c.type), c.x, c.y, c.count,
                                                         reinterpret_cast<uint8_t*>(out));
        EXPECT_EQ(handled, c.handled) << c.x << "," << c.y;
        if (!handled)
        {
            EXPECT_EQ(out[0], 0xEEEEEEEEu) << "nothing is written when the read is refused";
            continue;
        }
        EXPECT_EQ(out[0], c.first) << c.x << "," << c.y;
        EXPECT_EQ(out[c.count], 0xEEEEEEEEu) << "no pixel past the count";
        for (int32_t i = 0; i < c.count; i++)
        {
            // A first value of 0 stands for a row of zeros. In the case at column 6 this includes
            // columns 6 and 7, which lie inside the image: a read that does not fit gives no
            // pixels at all.
            EXPECT_EQ(out[i], c.first ? c.first + static_cast<uint32_t>(i) : 0u) << i;
        }
    }
    // The accessor's own format is untouched by such reads.
    EXPECT_EQ(acc.GetPixelFormat(), PixelFormat(22));
}
