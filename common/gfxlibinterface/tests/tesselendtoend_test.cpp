/*
 * Runs whole resampling jobs from command-line text to a written BMP and checks the file, its size
 * and the progress reported on the way. The fixture writes a generated photo, loads it back and
 * widens it to 16 bits, so that a direct engine run can start from the same pixels as the job.
 * RunPolled starts a threaded job and polls it from the test's thread until OnFinished sets the
 * atomic flag. One test then compares the file with the engine's own result; the others look at
 * presets and at the progress values the polls collected.
 */
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "common/gfxlibinterface/filtertesselmax.h"
#include "common/gfxlibinterface/filtertesselxlmt.h"
#include "common/gfxlibinterface/tests/bridgetestsupport.h"
#include "common/grainnoise.h"
#include "common/jobs/jobaccessors.h"
#include "common/jobs/resamplejobmain.h"
#include "common/jobs/tests/jobtestsupport.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "formats/codecregistry.h"
#include "formats/formatencoder.h"
#include "formats/imagerow.h"
#include "libs/gfxlib/filterparams.h"
#include "testsupport/sanitized.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"
#include "zel/zelthread.h"

using namespace bridgetest;
using namespace jobtest;

namespace
{

// The image must have 3 bytes per pixel, as the row copy relies on it. A file that can't be
// created or opened, or a row that fails, ends the writing through ok, while Close and
// DeleteFormat still run.
bool WritePhotoBmp(const wxString& path, const ZelImage& image)
{
    FormatEncoder* encoder = CreateEncoderForExtension("bmp");
    if (!encoder) return false;
    FileSys* fs = wxZelFileSys::Create();
    ZelFile* file = fs->Create(path);
    delete fs;
    tc::ImageInfo info;
    info.Set(int(image.width), int(image.height), image.format, 72, 72);
    bool ok = file && encoder->Open(file, info, 1, 1);
    ImageRow row(int(image.width), image.format);
    for (uint32_t y = 0; ok && y < image.height; ++y)
    {
        // Only the pixels are copied, not the stride: a row 120 wide gives 360 bytes.
        std::memcpy(row.GetData(), image.Row(y), size_t(image.width) * 3);
        ok = encoder->WriteNextRow(row);
    }
    encoder->Close(true);
    DeleteFormat(&encoder);
    return ok;
}

// Converts row by row into an image of the same size, to give the direct run the 16-bit pixels
// that the job works on.
std::unique_ptr<ZelImage> Widen(const ZelImage& image)
{
    const PixelFormat wide = image.format.WithBitsPerChannel(16);
    auto out = std::make_unique<ZelImage>(int(image.width), int(image.height), wide);
    for (uint32_t y = 0; y < image.height; ++y)
        ConvertPixelsTo16(image.Row(y), image.format, out->Row(y), wide, int32_t(image.width), nullptr);
    return out;
}

// The top left width x height of a 16-bit image, narrowed as the job narrows its rows.
std::unique_ptr<ZelImage> Narrow(const ZelImage& image, const PixelFormat& to, int width, int height)
{
    // The source must be at least width x height; columns and rows beyond that are dropped, which
    // matters for Tessel Max, whose engine image can be larger than the destination.
    auto out = std::make_unique<ZelImage>(width, height, to);
    for (int y = 0; y < height; ++y)
        ConvertPixelsFrom16(image.Row(y), image.format, out->Row(y), to, width);
    return out;
}

class TesselEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        photo = MakePhoto(120, 80, PixelFormat(20));
        ASSERT_TRUE(WritePhotoBmp(temp.Path(L"photo.bmp"), *photo));
        // The comparison starts from the reloaded file, not from photo, so both sides see what the
        // BMP reader delivers.
        loaded.reset(LoadImage(temp.Path(L"photo.bmp")));
        ASSERT_TRUE(loaded);
        wide = Widen(*loaded);
    }
    // Runs the document's job as the command line does, polling its progress.
    JobOutcome RunPolled(FilterDoc& doc, std::vector<float>* outputs)
    {
        // Threaded, so that Start returns while the run goes on and this thread is free to poll.
        SaveJob job(true);
        // Read through the job's own poll: the method copy goes with the run's end.
        job.outputs = outputs;
        job.ResetProgress();
        job.Start(&doc, nullptr);
        while (!job.finished)
        {
            // The run may finish during this sleep; the poll after it then adds a 0 behind the
            // real values.
            ZelThread::Sleep(2);
            job.PollProgress();
        }
        // Copied into the fixture because the job is destroyed on return, and the assertions print
        // the reason afterwards.
        reason = job.GetOutcomeReason();
        return job.GetOutcome();
    }

    TempFolder temp;
    std::unique_ptr<ZelImage> photo, loaded, wide;
    wxString reason;
};

TEST_F(TesselEndToEnd, JobEqualsTheEngineRunDirectly)
{
    // Both methods with their default presets, up and down: the file the job writes is the
    // engine filter's result over the job's 16-bit rows (with Tessel XL's grain), narrowed.
    const struct
    {
        // Sizes are those of the 120 x 80 photo at each scale: 250% gives 300 x 200, 60% gives 72
        // x 48.
        const wchar_t* key;
        const wchar_t* size;
        int width, height;
    } cases[] = {{L"tesselmax", L"-w 200%", 240, 160},
                 {L"tesselmax", L"-w 50%", 60, 40},
                 {L"tesselxl", L"-w 250%", 300, 200},
                 {L"tesselxl", L"-w 60%", 72, 48}};
    for (const auto& c : cases)
    {
        ResampleJobMain doc;
        ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" " + c.size + L" -m " + c.key +
                                     L" -o out.bmp -ow"),
                  0);
        ASSERT_EQ(RunPolled(doc, nullptr), JobOutcome::written) << S(reason);
        std::unique_ptr<ZelImage> written(LoadImage(temp.Path(L"out.bmp")));
        ASSERT_TRUE(written);
        ASSERT_EQ(int(written->width), c.width);
        ASSERT_EQ(int(written->height), c.height);

        const FloatRect sr(0, 0, 120, 80);
        const IntRect dr(0, 0, c.width, c.height);
        std::unique_ptr<ZelImage> direct;
        // The document's own method object supplies the parameters, so the direct run has the
        // settings the job ran with.
        if (auto* max = dynamic_cast<FilterTesselMax*>(doc.GetMethod()))
        {
            // The engine works on the whole enlarged image, which the placement makes a pixel
            // wider and higher than the scaled source; dr limits the run to the part the job
            // wants.
            const FilterTesselMax::Placement p = FilterTesselMax::ComputePlacement(sr, dr, 120, 80);
            direct = RunDirectArea(FilterTesselMax::kFilterIndex, *wide, p.width, p.height, dr, wide->format,
                                   [&](FilterParams* params) { max->SetFilterParams(params, sr, dr, p, nullptr); });
        }
        else
        {
            auto* xl = dynamic_cast<FilterTesselXLMT*>(doc.GetMethod());
            ASSERT_NE(xl, nullptr);
            // With the mask on, the job would sharpen its rows, a step that this branch doesn't
            // repeat.
            ASSERT_FALSE(xl->IsOnByKey(L"nousm")) << "the default preset leaves the unsharp mask off";
            direct = RunDirectArea(FilterTesselXLMT::kFilterIndex, *wide, c.width, c.height, dr, wide->format,
                                   [&](FilterParams* params) { xl->SetFilterParams(params, sr, dr); });
            ASSERT_TRUE(direct);
            // An amount of 0 would let the comparison pass without testing the grain at all.
            const int32_t amount = FilterTesselXLMT::GrainAmount(xl->GetGrain(), 16);
            ASSERT_GT(amount, 0);
            // Three channels of two bytes each: 300 pixels take 1800 bytes.
            std::vector<uint8_t> row(size_t(c.width) * 6);
            for (int y = 0; y < c.height; ++y)
            {
                // The last argument changes with the row (0, 139, 278 and so on) and has to agree
                // with the job's, or the grain would fall differently. Apply writes to a separate
                // buffer, which is then copied back.
                GrainNoise::Apply(c.width, 16, 3, 6, direct->Row(y), row.data(), amount, y * 139);
                std::memcpy(direct->Row(y), row.data(), row.size());
            }
        }
        ASSERT_TRUE(direct);
        EXPECT_EQ(CountDifferingRows(*Narrow(*direct, loaded->format, c.width, c.height), *written), 0)
            << S(c.key) << " " << S(c.size);
    }
}

TEST_F(TesselEndToEnd, EveryPresetUpAndDownWithRisingProgress)
{
    // Every preset both ways is the point, not the size: in the sanitizers' far slower runs a
    // photograph of a quarter of the pixels goes through the same runs.
    wxString input = temp.Path(L"photo.bmp");
    // Kept apart from photo because the size check at the end needs the width of the input really
    // used.
    uint32_t width = photo->width;
    if (testsupport::kSanitized)
    {
        std::unique_ptr<ZelImage> small = MakePhoto(60, 40, PixelFormat(20));
        input = temp.Path(L"small.bmp");
        ASSERT_TRUE(WritePhotoBmp(input, *small));
        width = small->width;
    }
    for (const wchar_t* key : {L"tesselxl", L"tesselmax"})
    {
        const Filter* method = GetMethod(FindMethod(key));
        for (const oxMethodPreset* preset : GetBuiltInPresets(method))
            for (const wchar_t* size : {L"-w 300%", L"-w 45%"})
            {
                ResampleJobMain doc;
                ASSERT_EQ(Configure(doc, L"-i \"" + input + L"\" " + size + L" -m " + key + L" -o out.bmp -ow"), 0);
                // Overwrites the settings one by one on the method that Configure put in the
                // document, so the preset has to be applied before the run.
                for (uint64_t i = 0; i < preset->GetCount(); ++i)
                    doc.GetMethod()->SetSetting(int64_t(i), *preset->GetSetting(i));
                std::vector<float> outputs;
                ASSERT_EQ(RunPolled(doc, &outputs), JobOutcome::written) << S(preset->name) << " " << S(reason);
                // Polls after the run read 0: no run to ask.
                size_t end = outputs.size();
                // For outputs of 0, 0.2, 0.7, 0 this leaves end at 3, and the drop to the last 0
                // isn't taken for falling progress.
                while (end > 0 && outputs[end - 1] == 0.0f)
                    --end;
                for (size_t i = 1; i < end; ++i)
                    ASSERT_GE(outputs[i], outputs[i - 1]) << S(preset->name) << " " << S(size);
                std::unique_ptr<ZelImage> written(LoadImage(temp.Path(L"out.bmp")));
                ASSERT_TRUE(written) << S(preset->name);
                // Character 3 is the first digit of the percentage, so '3' marks the 300% run. A
                // width of 120 becomes 360 or 54, and 60 becomes 180 or 27.
                EXPECT_EQ(written->width, size[3] == L'3' ? width * 3 : width * 45 / 100) << S(preset->name);
            }
    }
}

TEST_F(TesselEndToEnd, LargeRunReportsRowsWhileItGoesOn)
{
    // Long enough that polls every 2 ms see the run between its start and its end; the
    // sanitizers' instrumented run of a third of the size is still many times longer than that.
    const int scale = testsupport::kSanitized ? 1 : 3;
    // 900 x 600 enlarged to 3600 x 2400, or 300 x 200 to 1200 x 800 under the sanitizers.
    std::unique_ptr<ZelImage> big = MakePhoto(300 * scale, 200 * scale, PixelFormat(20));
    ASSERT_TRUE(WritePhotoBmp(temp.Path(L"big.bmp"), *big));
    ResampleJobMain doc;
    ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"big.bmp") + L"\" -w 400% -m tesselmax -o big-out.bmp -ow"), 0);
    std::vector<float> outputs;
    ASSERT_EQ(RunPolled(doc, &outputs), JobOutcome::written) << S(reason);
    int between = 0;
    // Zeros from before or after the run don't count; a single value strictly between 0 and 1
    // shows that progress came during the run.
    for (float v : outputs)
        between += v > 0 && v < 1;
    EXPECT_GT(between, 0);
}

} // namespace
