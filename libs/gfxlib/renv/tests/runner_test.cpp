// The runner as the tile generator drives it: the option checks, the model archive, the tile
// size from the heap budget, the output layout with an overlap, progress and stopping, and a run
// whose source does not fit in memory.
#include <gtest/gtest.h>

#include "libs/gfxlib/renv/realesrgan.h"
#include "libs/gfxlib/renv/tests/tinymodels.h"

#include "libs/gfxlib/imageaccessor.h"
#include "libs/gfxlib/renv/ncnn/gpu.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "testsupport/tempfolder.h"
#include "zel/zelimage.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{

// A tile size of zero means there is no usable device, the result ZeroWithoutADriver checks for,
// so the fixture can decide on skipping without making a Vulkan instance itself.
bool HaveGpu()
{
    return GetGpuTileSize() > 0;
}

// Takes std::string so that literals and the paths built by Folder can stand in one braced list.
Strings Args(std::initializer_list<std::string> list)
{
    Strings s;
    for (const auto& a : list)
        s.Add(a.c_str());
    return s;
}

// Writes the whole stride, so any padding after the pixels holds noise too and a comparison has to
// stop at width times bytes per pixel. The same seed gives the same bytes again.
void Fill(ZelImage& img, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int y = 0; y < static_cast<int>(img.height); y++)
        for (int x = 0; x < img.stride; x++)
            img.Row(y)[x] = static_cast<uint8_t>(rng());
}

// Looks at pixel bytes only, 120 a row for 40 pixels of three bytes; noise that Fill left in the
// padding does not count.
bool AllZero(const ZelImage& img)
{
    const int rowBytes = static_cast<int>(img.width) * img.format.GetBytesPerPixel();
    for (int y = 0; y < static_cast<int>(img.height); y++)
        for (int x = 0; x < rowBytes; x++)
            if (img.Row(y)[x] != 0) return false;
    return true;
}

// A temporary tree with model archives: <root>/data/models.dat and <root>/models/data/models.dat
// hold "id1" (identity, x1), "id4" (identity then nearest x4) and "empty" (no weights);
// <root>/models/x/models.dat a copy outside a "data" folder.
class Runner : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test meets a missing
        // archive.
        if (!HaveGpu()) GTEST_SKIP() << "no Vulkan device here";
        const tiny::Model id1 = tiny::IdentityThenNearest(1), id4 = tiny::IdentityThenNearest(4);
        // The "empty" entry has the valid network text of id1, so a run with it differs from a
        // good one only in its zero-length weights.
        const auto archive = tiny::Archive({{"id1.param", tiny::Bytes(id1.text)},
                                            {"id1.bin", id1.weights},
                                            {"id4.param", tiny::Bytes(id4.text)},
                                            {"id4.bin", id4.weights},
                                            {"empty.param", tiny::Bytes(id1.text)},
                                            {"empty.bin", {}}});
        for (const char* sub : {"data", "models/data", "models/x"})
        {
            std::filesystem::create_directories(tmp.Root() / sub);
            tiny::WriteFile(tmp / (std::string(sub) + "/models.dat"), archive);
        }
    }
    std::string Folder(const char* sub) const { return tmp / sub; }

    // Googletest builds a new fixture object for each test, so each test has a tree of its own.
    testsupport::TempFolder tmp{"renv"};
};

TEST_F(Runner, RefusedRunsZeroTheDestinationAndReportFailure)
{
    const std::string data = Folder("data");
    // Apart from the empty list, each row is a small departure from the run that succeeds at the
    // end. The last row, for example, has tile 64 and overlap 64, which leaves a step of 0 from
    // one tile to the next.
    const struct
    {
        const char* what;
        Strings args;
    } cases[] = {
        {"empty list", Strings()},
        {"tile 16", Args({"-m", data, "-n", "id1", "-t", "16", "-s", "1"})},
        {"-f", Args({"-m", data, "-n", "id1", "-t", "64", "-s", "1", "-f", "png"})},
        {"-v", Args({"-v", "-m", data, "-n", "id1", "-t", "64", "-s", "1"})},
        {"-h", Args({"-m", data, "-n", "id1", "-t", "64", "-s", "1", "-h"})},
        {"unknown option", Args({"-q", "-m", data, "-n", "id1", "-t", "64", "-s", "1"})},
        {"folder with neither data nor models", Args({"-m", Folder(""), "-n", "id1", "-t", "64", "-s", "1"})},
        {"folder with models not ending in data",
         Args({"-m", Folder("models/x"), "-n", "id1", "-t", "64", "-s", "1"})},
        {"tile 0 without models in the folder", Args({"-m", data, "-n", "id1", "-t", "0", "-s", "1"})},
        {"model not in the archive", Args({"-m", data, "-n", "nothere", "-t", "64", "-s", "1"})},
        {"empty weights entry", Args({"-m", data, "-n", "empty", "-t", "64", "-s", "1"})},
        {"GPU id out of range", Args({"-m", data, "-n", "id1", "-t", "64", "-s", "1", "-g", "5"})},
        {"two tile sizes for one GPU", Args({"-m", data, "-n", "id1", "-t", "64,64", "-s", "1"})},
        {"no load jobs", Args({"-m", data, "-n", "id1", "-t", "64", "-s", "1", "-j", "0:1:1"})},
        {"no processing jobs", Args({"-m", data, "-n", "id1", "-t", "64", "-s", "1", "-j", "1:0:1"})},
        {"overlap as large as the tile", Args({"-m", data, "-n", "id1", "-t", "64", "-s", "1", "-O", "64"})},
    };
    for (const auto& c : cases)
    {
        // Both images are made anew for each case, so zeros written by one refused run cannot
        // satisfy the check of the next.
        ZelImage src(40, 30, PixelFormat(kPixelBgr24));
        Fill(src, 1);
        ZelImage dst(40, 30, PixelFormat(kPixelBgr24));
        // The destination starts as noise, so the zeros found afterwards must have been written by
        // the refused run.
        Fill(dst, 2);
        EXPECT_FALSE(RunRealEsrganOnImages(c.args, &src, &dst, nullptr, nullptr)) << c.what;
        EXPECT_TRUE(AllZero(dst)) << c.what;
    }
    // The same run with its options right succeeds: the cases fail for their own reason.
    ZelImage src(40, 30, PixelFormat(kPixelBgr24));
    Fill(src, 1);
    ZelImage dst(40, 30, PixelFormat(kPixelBgr24));
    // Names the job counts 1:1:1 outright, as the counterpart of the refused 0:1:1 and 1:0:1. With
    // the identity model at scale 1 the output must equal the source.
    ASSERT_TRUE(RunRealEsrganOnImages(Args({"-m", data, "-n", "id1", "-t", "64", "-s", "1", "-j", "1:1:1"}),
                                      &src, &dst, nullptr, nullptr));
    for (int y = 0; y < 30; y++)
        ASSERT_EQ(std::memcmp(src.Row(y), dst.Row(y), 40 * 3), 0) << y;
}

// With an overlap the output holds the tiles side by side: tile k of input pixels from
// k * (t - O) lands at k * t * s.
void ExpectTileLayout(const ZelImage& src, const ZelImage& dst, int t, int O, int s)
{
    const int c = src.format.GetBytesPerPixel();
    // O must be smaller than t, since the step divides below.
    const int step = t - O;
    const int sw = static_cast<int>(src.width), sh = static_cast<int>(src.height);
    // Rounds up, so a remainder gets a tile of its own: 300 pixels at step 80 give 379 / 80 = 4
    // tiles.
    const int tilesX = (sw + step - 1) / step, tilesY = (sh + step - 1) / step;
    // Every tile after the first repeats O input pixels, hence 4 * (300 + 20 * 3) = 1440 for the
    // first overlap test. A wrong size ends the function here, before the loops could read outside
    // dst.
    ASSERT_EQ(static_cast<int>(dst.width), s * (sw + O * (tilesX - 1)));
    ASSERT_EQ(static_cast<int>(dst.height), s * (sh + O * (tilesY - 1)));
    for (int ty = 0; ty < tilesY; ty++)
        for (int tx = 0; tx < tilesX; tx++)
        {
            const int x0 = tx * step, y0 = ty * step;
            // The last tile is cut at the image edge: from 240 it reaches to 300, not 340, and is
            // 60 wide.
            const int tw = std::min(x0 + t, sw) - x0, th = std::min(y0 + t, sh) - y0;
            for (int y = 0; y < th * s; y++)
                for (int x = 0; x < tw * s; x++)
                {
                    // Nearest enlargement repeats each input pixel s times each way: at scale 4,
                    // column 7 of tile 1 comes from input column 80 + 7 / 4 = 81.
                    const uint8_t* want = src.Row(y0 + y / s) + (x0 + x / s) * c;
                    // The output advances by the full tile and the input by the step, so that same
                    // column 7 lies at 400 + 7 = 407.
                    const uint8_t* got = dst.Row(ty * t * s + y) + (tx * t * s + x) * c;
                    for (int b = 0; b < 3; b++)
                        ASSERT_EQ(got[b], want[b]) << "tile " << tx << "," << ty << " at " << x << "," << y;
                }
        }
}

TEST_F(Runner, OverlapLaysTheTilesSideBySideAndTheLastOneIsNarrower)
{
    // 300 x 300, tile 100, overlap 20, scale 4: step 80, four tiles a side, 1440 pixels a side,
    // tile k at 400 k, the last one 60 input pixels wide.
    ZelImage src(300, 300, PixelFormat(kPixelBgr24));
    Fill(src, 3);
    ZelImage dst(1440, 1440, PixelFormat(kPixelBgr24));
    ASSERT_TRUE(
        RunRealEsrganOnImages(Args({"-m", Folder("data"), "-n", "id4", "-t", "100", "-s", "4", "-O", "20"}),
                              &src, &dst, nullptr, nullptr));
    // The overlap must appear on both sides of a seam: input columns 80 to 99 fill output columns
    // 320 to 399 and again 400 to 479.
    ExpectTileLayout(src, dst, 100, 20, 4);
}

TEST_F(Runner, NoOverlapGivesThePlainEnlargementByteForByte)
{
    // Several tiles a row and a narrower last tile and row.
    ZelImage src(90, 70, PixelFormat(kPixelBgr24));
    Fill(src, 4);
    // The tiles are 32, 32 and 26 pixels wide and 32, 32 and 6 high.
    ZelImage dst(360, 280, PixelFormat(kPixelBgr24));
    ASSERT_TRUE(
        RunRealEsrganOnImages(Args({"-m", Folder("data"), "-n", "id4", "-t", "32", "-s", "4", "-O", "0"}),
                              &src, &dst, nullptr, nullptr));
    // Compares without regard to tiles, so a fault at a seam shows: output column 128, the first
    // of the second tile, must be input column 32.
    for (int y = 0; y < 280; y++)
        for (int x = 0; x < 360; x++)
            for (int b = 0; b < 3; b++)
                ASSERT_EQ(dst.Row(y)[x * 3 + b], src.Row(y / 4)[(x / 4) * 3 + b]) << x << "," << y;
}

TEST_F(Runner, TileZeroWithModelsInTheFolderTakesTheHeapBudgetSize)
{
    // The output width depends on the tile size, so the 320 pixels below are right only for a size
    // of 200.
    if (GetGpuTileSize() != 200) GTEST_SKIP() << "the budget of this GPU gives " << GetGpuTileSize();
    // 300 wide with overlap 20: a tile of 200 gives two tiles a row and 320 output pixels.
    ZelImage src(300, 40, PixelFormat(kPixelBgr24));
    Fill(src, 5);
    ZelImage dst(320, 40, PixelFormat(kPixelBgr24));
    ASSERT_TRUE(RunRealEsrganOnImages(
        Args({"-m", Folder("models/data"), "-n", "id1", "-t", "0", "-s", "1", "-O", "20"}), &src, &dst,
        nullptr, nullptr));
    // The tiles cover input columns 0 to 199 and 180 to 299, and 200 + 120 makes the 320. The
    // height of 40 needs a single row.
    ExpectTileLayout(src, dst, 200, 20, 1);
}

struct Progress
{
    std::vector<float> fractions;
    // A negative value never asks for a stop.
    int stopAfter = -1;
    static bool Report(void* target, float f)
    {
        auto* p = static_cast<Progress*>(target);
        p->fractions.push_back(f);
        // True asks the run to stop. The fraction is already stored by now, so stopAfter = 3 lets
        // three reports pass and stops at the fourth.
        return p->stopAfter >= 0 && static_cast<int>(p->fractions.size()) > p->stopAfter;
    }
};

TEST_F(Runner, ProgressCountsTilesAndAStopLeavesUnreachedRowsZero)
{
    ZelImage src(64, 96, PixelFormat(kPixelBgr24));
    Fill(src, 6);
    const Strings args = Args({"-m", Folder("data"), "-n", "id1", "-t", "32", "-s", "1"});
    {
        Progress p;
        ZelImage dst(64, 96, PixelFormat(kPixelBgr24));
        ASSERT_TRUE(RunRealEsrganOnImages(args, &src, &dst, &p, &Progress::Report));
        // Two tiles across and three down make six. Each report gives the share of tiles finished
        // before it, so the first is 0 and a full 1 is not reported.
        const std::vector<float> want = {0.f, 1.f / 6, 2.f / 6, 3.f / 6, 4.f / 6, 5.f / 6};
        ASSERT_EQ(p.fractions.size(), want.size());
        for (size_t i = 0; i < want.size(); i++)
            EXPECT_FLOAT_EQ(p.fractions[i], want[i]) << i;
    }
    {
        // Stopped in the second row of tiles: the first row is written, the rest is zero, and
        // the run itself counts as done.
        Progress p;
        // The fourth report, 3/6, falls after the first tile of the second row. Rows 32 to 63 must
        // still be zero, so a row of tiles that is only partly done must not reach the output.
        p.stopAfter = 3;
        ZelImage dst(64, 96, PixelFormat(kPixelBgr24));
        // Noise again, so that unreached rows count as zero only if the run cleared them.
        Fill(dst, 7);
        ASSERT_TRUE(RunRealEsrganOnImages(args, &src, &dst, &p, &Progress::Report));
        EXPECT_EQ(p.fractions.size(), 4u);
        for (int y = 0; y < 32; y++)
            ASSERT_EQ(std::memcmp(src.Row(y), dst.Row(y), 64 * 3), 0) << y;
        for (int y = 32; y < 96; y++)
            for (int x = 0; x < 64 * 3; x++)
                ASSERT_EQ(dst.Row(y)[x], 0) << x << "," << y;
    }
}

// A source that claims more pixels than memory holds; its rows are never read.
class HugeSource : public ImageAccessor
{
public:
    // With the height this makes 2^40 pixels, or 3 TiB at three bytes each; each side fits an
    // int32_t, but the product does not.
    int32_t GetWidth() override { return 1 << 20; }
    int32_t GetHeight() override { return 1 << 20; }
    void ReadRowData(int32_t, int32_t, int32_t count, uint8_t* dst, GfxFilter*) override
    {
        std::memset(dst, 0, static_cast<size_t>(count) * 3);
        reads++;
    }
    void WriteRowData(int32_t, int32_t, int32_t, const uint8_t*, GfxFilter*) override {}
    // Lets the test tell a run that failed before reading from one that failed midway.
    int reads = 0;
};

TEST_F(Runner, ASourceTooLargeForMemoryFailsTheRun)
{
    HugeSource src;
    src.SetPixelFormat(PixelFormat(kPixelBgr24));
    ZelImage dst(64, 64, PixelFormat(kPixelBgr24));
    Fill(dst, 8);
    ZelImageAccessor out(&dst, kAccessWrite);
    const IntRect area(0, 0, src.GetWidth(), src.GetHeight());
    // Calls the accessor entry point directly, because RunRealEsrganOnImages takes a ZelImage,
    // which would need the memory for real.
    EXPECT_FALSE(RealEsrganMain(Args({"-m", Folder("data"), "-n", "id1", "-t", "64", "-s", "1"}), area, &src,
                                &out, nullptr, nullptr));
    EXPECT_EQ(src.reads, 0);
    EXPECT_TRUE(AllZero(dst));
}

TEST(GpuTileSize, TwoHundredOnLavapipe)
{
    if (ncnn::create_gpu_instance() != 0) GTEST_SKIP() << "no Vulkan device here";
    // The answer is kept as a bool because the device information belongs to the instance
    // destroyed next.
    const bool lavapipe = std::strstr(ncnn::get_gpu_info(0).device_name(), "llvmpipe") != nullptr;
    // Comes before the skip, so both ways out leave no instance behind.
    ncnn::destroy_gpu_instance();
    if (!lavapipe) GTEST_SKIP() << "a fact of lavapipe";
    EXPECT_EQ(GetGpuTileSize(), 200);
    // The second call must repeat the cached size.
    EXPECT_EQ(GetGpuTileSize(), 200);
}

// The loader reads VK_ICD_FILENAMES when the instance is made and the size is cached, so the
// check runs in a fresh process.
TEST(GpuTileSize, ZeroWithoutADriver)
{
    // The threadsafe style starts the test binary again for the child, where the default style may
    // only fork and inherit a loaded driver and a cached size.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if both size calls give 0 and the run is refused. The
    // environment changes stay in the child, and the empty pattern accepts whatever it prints.
    // Both variables are set because the Vulkan loader knows the driver list under either name.
    EXPECT_EXIT(
        {
            setenv("VK_ICD_FILENAMES", "/nonexistent/no_driver_icd.json", 1);
            setenv("VK_DRIVER_FILES", "/nonexistent/no_driver_icd.json", 1);
            const int first = GetGpuTileSize();
            ZelImage src(8, 8, PixelFormat(kPixelBgr24));
            ZelImage dst(8, 8, PixelFormat(kPixelBgr24));
            const bool ran = RunRealEsrganOnImages(Args({"-m", "/x/data", "-n", "a", "-t", "64"}), &src, &dst,
                                                   nullptr, nullptr);
            std::exit(first == 0 && GetGpuTileSize() == 0 && !ran ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
