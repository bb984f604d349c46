/*
 * Checks the path from an image file to its pixels: the block layout of line images, the cache of
 * opened images, the progress dialog and the open functions for both kinds of store. The open
 * tests write small bitmaps with known pixels and read them back as a whole image and as a line
 * image, expecting the same result from both. The progress dialog factory, the memory budget and
 * the pixel limit are shared by the whole process, so the tests that change them put them back at
 * their end.
 */
#include <gtest/gtest.h>

#include <vector>

#include <wx/utils.h>

#include "formats/codecregistry.h"
#include "formats/formatdecoder.h"
#include "src/cache/cachedimage.h"
#include "src/cache/lineimage.h"
#include "src/cache/openimage.h"
#include "src/cache/openprogress.h"
#include "src/cache/tests/sourcetestfiles.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"
#include "zel/zelimage.h"

namespace
{

TEST(LineImage, BlocksOfAtLeast256KiB)
{
    struct Case
    {
        int32_t width, height;
        int type;
        uint32_t rowBytes, rowsPerBlock;
        uint64_t blocks;
    };
    // Rows per block are 256 KiB divided by the row size, rounded up: 262144 / 3000 gives 88. The
    // block count is height / rowsPerBlock + 1, so 88 rows get 2 blocks, 87 rows get 1, and 3 rows
    // of one row per block get 4.
    const std::vector<Case> cases = {
        {1000, 88, 20, 3000, 88, 2}, // one more block than needed at a multiple
        {1000, 87, 20, 3000, 88, 1},   {1000, 89, 20, 3000, 88, 2},
        {100000, 3, 22, 400000, 1, 4}, {3, 5, 5, 3, 87382, 1},
    };
    for (const Case& c : cases)
    {
        LineImage* image = LineImage::Create(c.width, c.height, PixelFormat(c.type));
        ASSERT_NE(image, nullptr) << c.width;
        EXPECT_EQ(image->rowBytes, c.rowBytes) << c.width;
        EXPECT_EQ(image->rowsPerBlock, c.rowsPerBlock) << c.width;
        EXPECT_EQ(image->blocks.Count(), c.blocks) << c.width;
        EXPECT_GE(uint64_t(image->rowBytes) * image->rowsPerBlock, LineImage::kMinBlockBytes) << c.width;
        // The last pixel lies inside the last block that holds rows.
        const uint8_t* last = image->GetPixelPtr(c.width - 1, c.height - 1);
        // Counted from the last row, not from the number of blocks: at height 88, row 87 is in
        // block 0 and block 1 holds no row.
        const uint64_t block = uint64_t(c.height - 1) / image->rowsPerBlock;
        const uint8_t* start = static_cast<const uint8_t*>(image->blocks.Get(block));
        EXPECT_LT(last + image->GetBitsPerPixel() / 8 - 1,
                  start + uint64_t(image->rowBytes) * image->rowsPerBlock)
            << c.width;
        delete image;
    }
}

TEST(LineImage, RefusesSizesTheBlocksCannotAddress)
{
    // 8 bytes a pixel: rows of 16 GiB do not fit the 32-bit row size.
    EXPECT_EQ(LineImage::Create(0x7FFFFFFF, 2, PixelFormat(27)), nullptr);
    EXPECT_EQ(LineImage::Create(0, 10, PixelFormat(20)), nullptr);
    EXPECT_EQ(LineImage::Create(10, -1, PixelFormat(20)), nullptr);
}

// Format 22 takes 4 bytes a pixel, so a 4 x 4 image counts as 64 bytes in the cache and a 2 x 2
// one as 16.
ZelImage* SmallImage(int w, int h)
{
    return ZelImage::New(w, h, PixelFormat(22));
}

TEST(OpenedImageCache, KeysLimitAndEviction)
{
    // The limit of 0 bytes still lets the newest image stay, whatever its size.
    DynList<CachedImage> cache(0);
    const wxDateTime t1(wxLongLong(1000000)), t2(wxLongLong(2000000));
    EXPECT_EQ(cache.Find("", "", t1), nullptr);

    cache.Add("a.bmp", "", t1, SmallImage(4, 4), nullptr, 100);
    ASSERT_NE(cache.Find("a.bmp", "", t1), nullptr);
    EXPECT_NE(cache.Find("./a.bmp", "png", t1), nullptr); // full paths compared, format no key
    // The modification time is part of the key, so a file changed since it was cached is not
    // found.
    EXPECT_EQ(cache.Find("a.bmp", "", t2), nullptr);
    EXPECT_EQ(cache.Find("A.bmp", "", t1), nullptr);
    EXPECT_EQ(cache.Find("a.bmp", "", t1, 101), nullptr); // rewritten to another size
    // A size of -1 matches an entry whatever size was stored with it.
    EXPECT_NE(cache.Find("a.bmp", "", t1, -1), nullptr);
    EXPECT_EQ(cache.usedBytes, 64);

    // With the limit 0 only the last image stays.
    cache.Add("b.bmp", "", t1, SmallImage(2, 2), nullptr);
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_EQ(cache.Find("a.bmp", "", t1), nullptr);
    EXPECT_NE(cache.Find("b.bmp", "", t1), nullptr);
    EXPECT_EQ(cache.usedBytes, 16);

    cache.SetMaxBytes(1000);
    // 16 + 64 bytes fit the limit of 1000, so this time nothing is evicted.
    cache.Add("c.bmp", "", t2, SmallImage(4, 4), nullptr);
    EXPECT_EQ(cache.Count(), 2u);
    // Entry 0 is the older one, b.bmp. Marking it hides it from Find although its name and time
    // still match.
    cache.Get(0)->unusable = true;
    EXPECT_EQ(cache.Find("b.bmp", "", t1), nullptr);
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.usedBytes, 0);
}

// A dialog that records what it was told.
struct FakeDialog : OpenProgressDialog
{
    // Static because the progress code creates the dialog through the factory and the test never
    // holds a pointer to it.
    static int created, updates, pulses, lastStyle;
    // Makes both calls answer false, as when the user presses Cancel.
    static bool cancel;
    bool Update(int, const wxString&) override
    {
        ++updates;
        return !cancel;
    }
    bool Pulse(const wxString&) override
    {
        ++pulses;
        return !cancel;
    }
};
int FakeDialog::created, FakeDialog::updates, FakeDialog::pulses, FakeDialog::lastStyle;
bool FakeDialog::cancel;

OpenProgressDialog* MakeFake(const wxString&, const wxString&, int maximum, int style)
{
    EXPECT_EQ(maximum, 32000);
    ++FakeDialog::created;
    FakeDialog::lastStyle = style;
    return new FakeDialog();
}

TEST(OpenProgress, DelayedDialogAndThrottle)
{
    FakeDialog::created = FakeDialog::updates = FakeDialog::pulses = 0;
    FakeDialog::cancel = false;
    SetOpenProgressDialogFactory(&MakeFake);

    EnableOpenProgress(false);
    // A begin while progress is disabled leaves nothing running, so the update after it just
    // answers 1, carry on. Enabling progress later does not revive it.
    BeginOpenProgress("Opening image...", 1);
    EXPECT_EQ(UpdateOpenProgress(0.5f), 1);
    EnableOpenProgress(true);

    // Without a begin nothing runs.
    EXPECT_EQ(UpdateOpenProgress(0.5f), 1);
    BeginOpenProgress("Opening image...", 1);
    EXPECT_EQ(UpdateOpenProgress(0.5f), 1);
    EXPECT_EQ(FakeDialog::created, 0);
    // Sleeps past the delay before the dialog appears. Neither the begin nor an early update
    // creates it; the first update after the delay does.
    wxMilliSleep(1050);
    // A negative fraction means the amount done is unknown, so the dialog pulses instead of moving
    // its bar.
    EXPECT_EQ(UpdateOpenProgress(-1), 1);
    EXPECT_EQ(FakeDialog::created, 1);
    EXPECT_EQ(FakeDialog::lastStyle, 1 + 0x26);
    EXPECT_EQ(FakeDialog::pulses, 1);
    // While pulsing, updates come at most every 100 ms.
    EXPECT_EQ(UpdateOpenProgress(-1), 1);
    EXPECT_EQ(FakeDialog::pulses, 1);
    wxMilliSleep(120);
    // The sleep before this passed the 100 ms throttle, so the next update reaches the dialog and
    // brings its cancel back as 0.
    FakeDialog::cancel = true;
    EXPECT_EQ(UpdateOpenProgress(-1), 0);
    EXPECT_EQ(FakeDialog::pulses, 2);
    // A fraction of 1 ends the progress.
    EXPECT_EQ(UpdateOpenProgress(1), 1);
    EXPECT_EQ(UpdateOpenProgress(0.5f), 1);
    EXPECT_EQ(FakeDialog::created, 1);
    SetOpenProgressDialogFactory(nullptr);
}

TEST(OpenImage, ReadsWholeAndLineImagesAlike)
{
    const std::string path = TempPath("open.bmp");
    // 37 pixels of 3 bytes make 111, which a bitmap pads to 112, so a reader that took the padding
    // for pixels would shift every row after the first.
    ASSERT_TRUE(WriteBmp24(path, 37, 23, PatternPixel));
    wxZelFileSys fs;
    for (bool whole : {true, false})
    {
        ZelFile* file = fs.OpenRead(path);
        ASSERT_NE(file, nullptr);
        ImageOpener opener;
        // Fills the opener with the decoder, the row and one of the two images. All of them are
        // the caller's to release, as is the file.
        ASSERT_TRUE(DoOpen(opener, file, whole));
        ZelImage* image = opener.image;
        LineImage* lines = opener.lineImage;
        ASSERT_EQ(image != nullptr, whole);
        ASSERT_EQ(lines != nullptr, !whole);
        for (int y = 0; y < 23; ++y)
        {
            for (int x = 0; x < 37; ++x)
            {
                const uint8_t* p = whole ? image->Row(y) + x * 3 : lines->GetPixelPtr(x, y);
                const uint32_t c = PatternPixel(x, y);
                // The lowest byte of the pattern value is stored first.
                ASSERT_EQ(p[2] << 16 | p[1] << 8 | p[0], c) << x << "," << y << " whole " << whole;
            }
        }
        // One of the two is null, which delete accepts.
        delete image;
        delete lines;
        delete opener.row;
        CloseAndDeleteDecoder(&opener.decoder);
        file->Close();
    }
}

TEST(OpenImage, UnknownFormatNameIsNotDetected)
{
    const std::string path = TempPath("known.bmp");
    ASSERT_TRUE(WriteBmp24(path, 4, 4, PatternPixel));
    wxZelFileSys fs;
    ZelFile* file = fs.OpenRead(path);
    ASSERT_NE(file, nullptr);
    LogRecorder log;
    // A format name that is given but unknown fails outright instead of falling back to detection,
    // although the file is a valid bitmap. The file stays open and remains the caller's.
    EXPECT_EQ(OpenImageFile(file, "nosuchformat"), nullptr);
    EXPECT_TRUE(log.Contains("Unrecognized file format"));
    // The same open file is used again, so reading has to restart at its first byte.
    file->Seek(0, 0);
    ZelImage* image = OpenImageFile(file, "");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 4u);
    delete image;
    file->Close();
}

TEST(OpenImage, BothStoresKeepToTheMemoryBudgetAndThePixelLimit)
{
    const std::string path = TempPath("budget.bmp");
    ASSERT_TRUE(WriteBmp24(path, 40, 30, PatternPixel));
    // Both limits are static, so they are kept here and restored below; otherwise later tests
    // would run under the tiny ones.
    const uint64_t budget = FormatDecoder::GetMemoryBudget();
    const uint64_t pixels = FormatDecoder::GetPixelLimit();
    wxZelFileSys fs;
    const struct
    {
        uint64_t budget, pixels;
        const char* says;
    } cases[] = {{40 * 30 * 3 - 1, pixels, "The image needs"}, {budget, 40 * 30 - 1, "larger than the 1199 pixels"}};
    for (const auto& c : cases)
        for (bool whole : {true, false})
        {
            FormatDecoder::SetMemoryBudget(c.budget);
            FormatDecoder::SetPixelLimit(c.pixels);
            ZelFile* file = fs.OpenRead(path);
            ASSERT_NE(file, nullptr);
            LogRecorder log;
            if (whole)
                EXPECT_EQ(OpenImageFile(file, ""), nullptr) << c.says;
            else
                EXPECT_EQ(OpenLineImageFile(file, ""), nullptr) << c.says;
            EXPECT_TRUE(log.Contains(c.says)) << c.says;
            file->Close();
        }
    FormatDecoder::SetMemoryBudget(budget);
    FormatDecoder::SetPixelLimit(pixels);
    // Opens the same file under the restored limits, which shows that the refusals came from the
    // limits and not from the file.
    ZelFile* file = fs.OpenRead(path);
    ZelImage* image = OpenImageFile(file, "");
    EXPECT_NE(image, nullptr) << "an image within both opens";
    delete image;
    file->Close();
}

} // namespace
