// The pixels a job produces must not depend on what should not matter: the output format's row
// order, the output's bit depth, or the colour that fully transparent pixels happen to carry.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "common/jobs/jobaccessors.h"
#include "common/jobs/resamplejobmain.h"
#include "common/jobs/resizesavebase.h"
#include "common/jobs/tests/jobtestsupport.h"
#include "common/resamplers/bicubic.h"
#include "formats/codecregistry.h"
#include "formats/formatencoder.h"
#include "formats/imageinfo.h"
#include "formats/imagerow.h"
#include "formats/savesettings.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"
#include "zel/zelimage.h"

using namespace jobtest;

namespace
{

// The smallest save job that can run: it works on the calling thread, caches nothing and ignores
// progress. The output format can be forced; the default PixelFormat(0) is not valid and leaves
// the choice to the base class.
class PixelJob : public ResizeSaveBase
{
public:
    PixelJob() : ResizeSaveBase(false) {}
    bool IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&) override
    {
        return false;
    }
    void OnReset() override {}
    // False lets the job go on; Run expects it to reach the written state.
    bool OnProgress(float, float) override { return false; }
    void OnStopped() override {}
    PixelFormat GetOutputPixelFormat() override
    {
        return forcedFormat.IsValid() ? forcedFormat : ResizeSaveBase::GetOutputPixelFormat();
    }
    PixelFormat forcedFormat{0};
};

// Writes a file with the codec of the extension; fill writes one row of the given format.
bool WriteSource(const wxString& path, const char* extension, int width, int height, const PixelFormat& format,
                 const std::function<void(int y, uint8_t* row)>& fill, int32_t extraSampleType = 255)
{
    std::unique_ptr<FormatEncoder> encoder(CreateEncoderForExtension(extension));
    if (!encoder) return false;
    FileSys* fs = wxZelFileSys::Create();
    ZelFile* file = fs->Create(path);
    // Only needed to open the file, which stays usable after its file system object is gone.
    delete fs;
    if (!file) return false;
    tc::ImageInfo info;
    info.Set(width, height, format, 72, 72);
    info.extraSampleType = extraSampleType;
    // The first failure ends the loop, yet the encoder is closed in either case.
    bool ok = encoder->Open(file, info, 1, 1);
    ImageRow row(width, format);
    for (int y = 0; ok && y < height; ++y)
    {
        fill(y, row.GetData());
        ok = encoder->WriteNextRow(row);
    }
    encoder->Close(true);
    // The state is read after Close, so a failure while finishing the file counts too.
    return ok && encoder->GetState() != FormatBase::kFailed;
}

// PixelFormat(0) keeps the format stored in the file, which the tests on bit depth depend on. The
// result is null when the file can't be opened, so callers check it before use.
std::unique_ptr<ZelImage> Decode(const wxString& path, const PixelFormat& format)
{
    FileSys* fs = wxZelFileSys::Create();
    ZelFile* file = fs->OpenRead(path);
    delete fs;
    if (!file) return nullptr;
    std::unique_ptr<ZelImage> image(LoadImageFromFile(file, format));
    file->Close();
    return image;
}

size_t RowBytes(const ZelImage& image)
{
    // Rounds up to whole bytes and leaves out any padding at the end of a row: 37 pixels of 24
    // bits are 111 bytes, and 10 pixels of one bit would be 2.
    return (size_t(image.width) * size_t(image.format.GetBitsPerPixel()) + 7) / 8;
}

struct Difference
{
    int maximum = 0;
    double mean = 0;
    int64_t differing = 0;
};

// Compares byte by byte over the extent of the first image, so both must have the same size and
// format; callers check this first where it could differ. With 16-bit samples the counts are of
// bytes, but zero differing still means equal pixels.
Difference Compare(const ZelImage& a, const ZelImage& b)
{
    Difference d;
    int64_t sum = 0, count = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        for (size_t i = 0; i < RowBytes(a); ++i)
        {
            const int diff = std::abs(int(a.Row(y)[i]) - int(b.Row(y)[i]));
            d.maximum = std::max(d.maximum, diff);
            d.differing += diff != 0;
            sum += diff;
            ++count;
        }
    d.mean = count ? double(sum) / double(count) : 0;
    return d;
}

class JobPixels : public ::testing::Test
{
protected:
    // The JPEG quality is a global that a test may change, so it is restored after each one.
    void SetUp() override { savedQuality = JpegSaveQuality; }
    void TearDown() override { JpegSaveQuality = savedQuality; }

    // Runs one job from the source with the options; the output's name goes after -o.
    bool Run(const wxString& source, const wxString& options, const wxString& output,
             const PixelFormat& forced = PixelFormat(0))
    {
        ResampleJobMain doc;
        // The -ow option is needed because the tests reuse output names; under the default policy
        // a second job would skip the existing file. Without -d the result lands beside the
        // source, where Decode looks for it. The output name isn't quoted and so must hold no
        // spaces.
        EXPECT_EQ(Configure(doc, L"-i \"" + source + L"\" " + options + L" -ow -o " + output), 0) << S(options);
        PixelJob job;
        job.forcedFormat = forced;
        // The job isn't threaded, so it has ended when Start returns and the outcome can be read
        // at once.
        job.Start(&doc, nullptr);
        EXPECT_EQ(job.GetOutcome(), JobOutcome::written) << S(options) << " " << S(job.GetOutcomeReason());
        return job.GetResult();
    }

    TempFolder temp;
    int32_t savedQuality = 0;
};

TEST_F(JobPixels, EveryOutputFormatGetsThePixelsOfPng)
{
    // A busy pattern for the lossless formats; JPEG gets a smooth slope that it can keep close
    // at full quality and that no mirror image matches.
    const wxString busy = temp.Path(L"photo.bmp");
    ASSERT_TRUE(WriteBmp(busy, 37, 29));
    const wxString smooth = temp.Path(L"smooth.bmp");
    ASSERT_TRUE(WriteSource(smooth, "bmp", 37, 29, PixelFormat(20),
                            [](int y, uint8_t* row)
                            {
                                // The largest value is 20 + 72 + 112 + 20 = 224, so nothing wraps
                                // past 255 and the slope stays smooth.
                                for (int x = 0; x < 37; ++x)
                                    for (int c = 0; c < 3; ++c)
                                        row[x * 3 + c] = uint8_t(20 + x * 2 + y * 4 + c * 10);
                            }));
    // Set before the jobs run; TearDown puts the old quality back.
    JpegSaveQuality = 100;
    // One size with different factors for the two sides, one reduction and one large enlargement.
    const wchar_t* sizes[] = {L"-w 137% -h 151%", L"-w 61%", L"-w 333%"};
    const wchar_t* methods[] = {L"lanczos", L"bilinear", L"nn"};
    const struct
    {
        const wchar_t* extension;
        bool lossless;
    } formats[] = {{L"tif", true}, {L"bmp", true}, {L"tga", true}, {L"jpg", false}};
    for (const wchar_t* size : sizes)
        for (const wchar_t* method : methods)
            for (const auto& format : formats)
            {
                const wxString source = format.lossless ? busy : smooth;
                const wxString options = wxString(size) + L" -m " + method;
                // The reference is made again for each format, since JPEG uses another source than
                // the lossless formats.
                ASSERT_TRUE(Run(source, options, L"reference.png"));
                std::unique_ptr<ZelImage> reference = Decode(temp.Path(L"reference.png"), PixelFormat(20));
                const wxString name = wxString(L"out.") + format.extension;
                ASSERT_TRUE(Run(source, options, name));
                std::unique_ptr<ZelImage> out = Decode(temp.Path(name), PixelFormat(20));
                ASSERT_TRUE(reference && out) << S(name);
                ASSERT_EQ(out->width, reference->width);
                ASSERT_EQ(out->height, reference->height);
                const Difference d = Compare(*out, *reference);
                if (format.lossless)
                {
                    EXPECT_EQ(d.differing, 0) << S(options) << " " << S(name) << ": up to " << d.maximum << " off";
                }
                else
                {
                    // JPEG can't match exactly, so only small errors are allowed. Upside down
                    // output would still fail: the slope rises by 4 a row, which makes about 112
                    // between the first and the last of the 29 rows.
                    EXPECT_LT(d.mean, 1.5) << S(options) << " " << S(name);
                    EXPECT_LT(d.maximum, 12) << S(options) << " " << S(name);
                }
            }
}

TEST_F(JobPixels, DeepSourcesAreNarrowedOnceAfterFiltering)
{
    // Low bytes that differ from pixel to pixel, so that narrowing before filtering shows.
    const wxString source = temp.Path(L"deep.png");
    ASSERT_TRUE(WriteSource(source, "png", 41, 23, PixelFormat(25),
                            [](int y, uint8_t* row)
                            {
                                uint16_t* p = reinterpret_cast<uint16_t*>(row);
                                for (int x = 0; x < 41; ++x)
                                    for (int c = 0; c < 3; ++c)
                                        *p++ = uint16_t((x * 1543 + y * 2861 + c * 9001 + x * y * 97) & 0xFFFF);
                            }));
    const wchar_t* cases[] = {L"-w 137% -h 151% -m lanczos", L"-w 61% -m bicubic", L"-w 333% -m bilinear"};
    for (const wchar_t* options : cases)
    {
        // The same job twice, once at the depth of the source and once forced to 8 bits, so that
        // the moment of narrowing is the only thing that could differ.
        ASSERT_TRUE(Run(source, options, L"wide.png"));
        ASSERT_TRUE(Run(source, options, L"narrow.png", PixelFormat(20)));
        // Decoded in their own formats, because a conversion while loading would hide the depth
        // that is checked next.
        std::unique_ptr<ZelImage> wide = Decode(temp.Path(L"wide.png"), PixelFormat(0));
        std::unique_ptr<ZelImage> narrow = Decode(temp.Path(L"narrow.png"), PixelFormat(0));
        ASSERT_TRUE(wide && narrow);
        ASSERT_EQ(wide->format.GetBitsPerChannel(), 16) << "the wide output keeps the depth";
        ASSERT_EQ(narrow->format.GetBitsPerChannel(), 8);
        ASSERT_EQ(narrow->width, wide->width);
        int64_t differing = 0;
        for (uint32_t y = 0; y < wide->height; ++y)
        {
            // Each 8-bit sample must be the high byte of its 16-bit counterpart, 0x12FF giving
            // 0x12. Had the source been narrowed before filtering, its low bytes would be missing
            // from the sums and some samples would come out different.
            const uint16_t* w = reinterpret_cast<const uint16_t*>(wide->Row(y));
            const uint8_t* n = narrow->Row(y);
            for (uint32_t i = 0; i < wide->width * 3; ++i)
                differing += n[i] != (w[i] >> 8);
        }
        EXPECT_EQ(differing, 0) << S(options);
    }
}

// Transparent red on the left, opaque blue on the right.
void FringeRow(int, uint8_t* row)
{
    // Each word is alpha, red, green, blue from the top byte down: 0x00FF0000 is red with alpha 0
    // and 0xFF0000FF is opaque blue.
    uint32_t* p = reinterpret_cast<uint32_t*>(row);
    for (int x = 0; x < 8; ++x)
        p[x] = x < 4 ? 0x00FF0000u : 0xFF0000FFu;
}

TEST_F(JobPixels, TransparentPixelsLendNoColour)
{
    const wxString source = temp.Path(L"fringe.png");
    ASSERT_TRUE(WriteSource(source, "png", 8, 8, PixelFormat(22), FringeRow));
    // Nearest neighbour mixes no pixels, while the others blend across the edge, where the hidden
    // red could leak into the blue.
    const wchar_t* methods[] = {L"lanczos", L"bicubic", L"bspline",  L"catmullrom", L"mitchell",
                                L"bell",    L"hermite", L"bilinear", L"nn"};
    for (const wchar_t* method : methods)
    {
        ASSERT_TRUE(Run(source, wxString(L"-w 400% -m ") + method, L"out.png"));
        std::unique_ptr<ZelImage> out = Decode(temp.Path(L"out.png"), PixelFormat(22));
        ASSERT_TRUE(out);
        int visible = 0, tinted = 0;
        uint32_t example = 0;
        for (uint32_t y = 0; y < out->height; ++y)
            for (uint32_t x = 0; x < out->width; ++x)
            {
                uint32_t p;
                std::memcpy(&p, out->Row(y) + 4 * x, 4);
                // A pixel that is still fully transparent may carry whatever colour it likes.
                if ((p >> 24) == 0) continue;
                ++visible;
                // Every opaque neighbour is pure blue; a visible pixel may be nothing else.
                if ((p & 0x00FFFF00u) != 0 || (p & 0xFF) < 254)
                {
                    if (!tinted) example = p;
                    ++tinted;
                }
            }
        // Without this check an output that is transparent throughout would pass, as it has no
        // tinted pixels either.
        EXPECT_GT(visible, 0) << S(method);
        EXPECT_EQ(tinted, 0) << S(method) << ": e.g. 0x" << std::hex << example;
    }
}

TEST_F(JobPixels, OpaqueAlphaChangesNoColour)
{
    // The same pixels with and without an alpha channel give the same colour, so the alpha
    // weighting leaves each method's exact results alone where nothing is transparent.
    const wxString rgb = temp.Path(L"photo.bmp");
    ASSERT_TRUE(WriteBmp(rgb, 23, 17));
    const wxString rgba = temp.Path(L"opaque.png");
    ASSERT_TRUE(WriteSource(rgba, "png", 23, 17, PixelFormat(22),
                            [](int y, uint8_t* row)
                            {
                                uint32_t* p = reinterpret_cast<uint32_t*>(row);
                                for (int x = 0; x < 23; ++x)
                                    p[x] = 0xFF000000u | uint32_t(PatternValue(x, y, 0)) << 16 |
                                           uint32_t(PatternValue(x, y, 1)) << 8 | PatternValue(x, y, 2);
                            }));
    // Makes sure of the premise: read with an alpha channel, the bitmap and the PNG hold the same
    // bytes, alpha included. Otherwise a difference in the results would say nothing about the
    // weighting.
    std::unique_ptr<ZelImage> check = Decode(rgb, PixelFormat(22));
    std::unique_ptr<ZelImage> checkA = Decode(rgba, PixelFormat(22));
    ASSERT_TRUE(check && checkA);
    ASSERT_EQ(Compare(*check, *checkA).differing, 0) << "the two sources differ";
    const wchar_t* cases[] = {L"-w 137% -h 151% -m lanczos", L"-w 61% -m mitchell", L"-w 333% -m bicubic"};
    for (const wchar_t* options : cases)
    {
        ASSERT_TRUE(Run(rgb, options, L"plain.png"));
        ASSERT_TRUE(Run(rgba, options, L"alpha.png"));
        // Both results are read in the format with alpha, so the output of the plain source counts
        // as opaque and the comparison covers the alpha bytes as well.
        std::unique_ptr<ZelImage> plain = Decode(temp.Path(L"plain.png"), PixelFormat(22));
        std::unique_ptr<ZelImage> alpha = Decode(temp.Path(L"alpha.png"), PixelFormat(22));
        ASSERT_TRUE(plain && alpha);
        EXPECT_EQ(Compare(*plain, *alpha).differing, 0) << S(options);
    }
}

TEST_F(JobPixels, AssociatedAlphaIsStraightenedWhereTheOutputWantsIt)
{
    // A TIFF whose colour is already weighted by its alpha, enlarged pixel for pixel: a PNG, BMP
    // or TGA gets the colour divided out (alpha 0 giving 0); a TIFF keeps it weighted and says so.
    const uint32_t pixels[4] = {0x80402000u, 0xFF804020u, 0x00000000u, 0x40202020u}; // ARGB, weighted
    const wxString source = temp.Path(L"weighted.tif");
    // The last argument, 1, is the extra sample type that marks the colour as weighted by alpha;
    // the helper's default is 255.
    ASSERT_TRUE(WriteSource(
        source, "tif", 4, 1, PixelFormat(22), [&](int, uint8_t* row) { std::memcpy(row, pixels, sizeof pixels); }, 1));
    // Colour times 255 over alpha, rounded: in the first pixel 0x40 gives 64 * 255 / 128 = 127.5,
    // so 0x80, and 0x20 gives 0x40. The opaque pixel stays as it is, and the one with alpha 0
    // stays 0 without a division.
    const uint32_t straight[4] = {0x80804000u, 0xFF804020u, 0x00000000u, 0x40808080u};
    for (const wchar_t* extension : {L"png", L"tga", L"tif"})
    {
        const wxString name = wxString(L"out.") + extension;
        ASSERT_TRUE(Run(source, L"-w 200% -m nn", name));
        std::unique_ptr<ZelImage> out = Decode(temp.Path(name), PixelFormat(22));
        ASSERT_TRUE(out) << S(name);
        const bool keepsWeighted = wxString(extension) == L"tif";
        // Nearest neighbour at 200% doubles each pixel, so output pixels 0 and 1 come from source
        // pixel 0, and 6 and 7 from pixel 3.
        for (int x = 0; x < 8; ++x)
        {
            uint32_t p;
            std::memcpy(&p, out->Row(0) + 4 * x, 4);
            EXPECT_EQ(p, keepsWeighted ? pixels[x / 2] : straight[x / 2]) << S(name) << " pixel " << x;
        }
    }
}

TEST_F(JobPixels, WorkersPrepareTheRowsOfASingleThread)
{
    // Large enough for the method's workers, which convert the rows into the output format
    // themselves (narrowed, alpha divided out, channels reordered, a palette-free BMP): the
    // files come out as from one thread.
    const wxString deep = temp.Path(L"deep.png"), translucent = temp.Path(L"translucent.png");
    ASSERT_TRUE(WriteSource(deep, "png", 150, 100, PixelFormat(25),
                            [](int y, uint8_t* row)
                            {
                                uint16_t* p = reinterpret_cast<uint16_t*>(row);
                                for (int x = 0; x < 150; ++x)
                                    for (int c = 0; c < 3; ++c)
                                        *p++ = uint16_t((x * 1543 + y * 2861 + c * 9001 + x * y * 97) & 0xFFFF);
                            }));
    ASSERT_TRUE(WriteSource(translucent, "png", 150, 100, PixelFormat(22),
                            [](int y, uint8_t* row)
                            {
                                uint32_t* p = reinterpret_cast<uint32_t*>(row);
                                for (int x = 0; x < 150; ++x)
                                    p[x] = uint32_t((x * 7 + y * 3) & 0xFF) << 24 | uint32_t(PatternValue(x, y, 0)) << 16 |
                                           uint32_t(PatternValue(x, y, 1)) << 8 | PatternValue(x, y, 2);
                            }));
    // The valid formats in the last column force the output's depth; PixelFormat(0) leaves it to
    // the job. The source member is a reference, so the two paths above must outlive the table.
    const struct
    {
        const wxString& source;
        const wchar_t* options;
        const wchar_t* extension;
        PixelFormat forced;
    } cases[] = {
        {deep, L"-w 400% -m lanczos -s -nousm", L"png", PixelFormat(0)},
        {deep, L"-w 400% -m lanczos -s -nousm", L"tif", PixelFormat(20)},
        {deep, L"-w 371% -h 403% -m bicubic -s -nousm", L"bmp", PixelFormat(0)},
        {deep, L"-w 400% -m mitchell -s -nousm", L"jpg", PixelFormat(0)},
        {translucent, L"-w 400% -m lanczos -s -nousm", L"png", PixelFormat(0)},
        {translucent, L"-w 389% -m catmullrom -s -nousm", L"tif", PixelFormat(0)},
    };
    for (const auto& c : cases)
    {
        const wxString one = wxString(L"one.") + c.extension, many = wxString(L"many.") + c.extension;
        // The thread limit is static and so applies to every job that follows until it is set
        // again. The two runs differ in nothing but this limit and the output name.
        FilterGeneralInterpolation::SetMaxThreads(1);
        ASSERT_TRUE(Run(c.source, c.options, one, c.forced));
        FilterGeneralInterpolation::SetMaxThreads(5);
        ASSERT_TRUE(Run(c.source, c.options, many, c.forced));
        FilterGeneralInterpolation::SetMaxThreads(0);
        std::unique_ptr<ZelImage> a = Decode(temp.Path(one), PixelFormat(0));
        std::unique_ptr<ZelImage> b = Decode(temp.Path(many), PixelFormat(0));
        ASSERT_TRUE(a && b) << S(c.options) << " " << S(c.extension);
        // Confirms that the enlargement took place at the intended scale: the smallest factor in
        // the table is 371%, and 150 * 3.71 is about 556.
        ASSERT_GE(a->width, 555u);
        // Compare goes through both images by the row size of the first, so the formats have to
        // agree before it is called.
        ASSERT_EQ(a->format, b->format);
        EXPECT_EQ(Compare(*a, *b).differing, 0) << S(c.options) << " " << S(c.extension);
    }
}

TEST(AlphaWeighting, RoundTripAndTransparentPixels)
{
    // Weighting is colour * alpha / 65535, rounded: 1000 at alpha 32768 gives 500, and dividing it
    // out gives 1000 again. Very small alpha loses the colour for good: 30000 at alpha 1 is 0.46,
    // which rounds to 0 and stays 0 on the way back.
    const struct
    {
        uint16_t colour, alpha, weighted, back;
    } cases[] = {
        {65535, 65535, 65535, 65535}, {1234, 65535, 1234, 1234}, // opaque: untouched
        {40000, 0, 0, 0},                                        // transparent: no colour at all
        {65535, 32768, 32768, 65535}, {30000, 1, 0, 0},          {1000, 32768, 500, 1000},
    };
    for (const auto& c : cases)
    {
        // Three colour samples followed by alpha. The checks look at the first and the last colour
        // sample, and alpha itself must come through unchanged.
        uint16_t px[4] = {c.colour, c.colour, c.colour, c.alpha};
        PremultiplyRow16(reinterpret_cast<uint8_t*>(px), PixelFormat(27), 1);
        EXPECT_EQ(px[0], c.weighted) << c.colour << "/" << c.alpha;
        EXPECT_EQ(px[3], c.alpha);
        UnpremultiplyRow16(reinterpret_cast<uint8_t*>(px), PixelFormat(27), 1);
        EXPECT_EQ(px[2], c.back) << c.colour << "/" << c.alpha;
    }
    // Colour a filter left above its alpha is held to the sample range.
    uint16_t over[4] = {60000, 60000, 60000, 30000};
    // 60000 * 65535 / 30000 would be 131070, twice what a sample can hold, so without the limit
    // the value would wrap.
    UnpremultiplyRow16(reinterpret_cast<uint8_t*>(over), PixelFormat(27), 1);
    EXPECT_EQ(over[0], 65535);
    // The result is the position of alpha among the samples of one pixel, counted from 0, or -1
    // for a format that has none.
    EXPECT_EQ(AlphaSampleIndex(PixelFormat(25)), -1);
    EXPECT_EQ(AlphaSampleIndex(PixelFormat(13)), 1);
}

} // namespace
