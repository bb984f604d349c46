/*
 * Checks that a filter run started through a job or a method's Process call gives the same pixels
 * as the engine run directly, and how progress, cancelling, missing filters and the preview cache
 * behave on the way. The job tests configure a ResampleJobMain, hand it an EngineMethod, start a
 * job and then read the method's record, which the job's copy of the method has to share. The
 * cache tests call Process themselves with a key. The gate row is static, so a test that lowers it
 * raises it again at its end.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "common/gfxlibinterface/filterhost.h"
#include "common/gfxlibinterface/lnvviewimageaccessor.h"
#include "common/gfxlibinterface/oxfiltermanager.h"
#include "common/gfxlibinterface/tests/bridgetestsupport.h"
#include "common/grainnoise.h"
#include "common/jobs/jobaccessors.h"
#include "common/jobs/resamplejobmain.h"
#include "common/jobs/tests/jobtestsupport.h"
#include "common/methodregistry.h"
#include "common/previewcache.h"
#include "libs/gfxlib/filterparams.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/rowconvert.h"
#include "zel/zelthread.h"

using namespace bridgetest;
using namespace jobtest;

namespace
{

// Positions in the registered filter list, which a filter inserted ahead of them would shift. Test
// filters do not disturb them, as ScopedTestFilter takes the last index.
constexpr int32_t kSimpleScalerIndex = 0;
constexpr int32_t kDownSamplerIndex = 3;

// The job's working copy of an image: the same colour model at 16 bits a channel.
std::unique_ptr<ZelImage> Widen(const ZelImage& image)
{
    const PixelFormat wide = image.format.WithBitsPerChannel(16);
    auto out = std::make_unique<ZelImage>(int(image.width), int(image.height), wide);
    // EXPECT is used since ASSERT needs a function returning void; a row that fails to convert is
    // reported and the remaining rows still follow.
    for (uint32_t y = 0; y < image.height; ++y)
        EXPECT_TRUE(ConvertPixelsTo16(image.Row(y), image.format, out->Row(y), wide, int32_t(image.width), nullptr));
    return out;
}

std::unique_ptr<ZelImage> Narrow(const ZelImage& image, const PixelFormat& to)
{
    auto out = std::make_unique<ZelImage>(int(image.width), int(image.height), to);
    for (uint32_t y = 0; y < image.height; ++y)
        EXPECT_TRUE(ConvertPixelsFrom16(image.Row(y), image.format, out->Row(y), to, int32_t(image.width)));
    return out;
}

// gtest builds a new fixture for each test, so a test starts with photo.bmp alone in its folder;
// the checks on Listing rely on that to show that a cancelled or failed job left nothing behind.
class BridgeJob : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(WriteBmp(temp.Path(L"photo.bmp"), 97, 61)); }
    wxString Input() { return L"-i \"" + temp.Path(L"photo.bmp") + L"\" "; }

    TempFolder temp;
};

TEST_F(BridgeJob, EngineRunThroughTheJobEqualsTheDirectRun)
{
    // Up with the nearest-neighbour scaler, down with area averaging: what the job writes is
    // the filter's own result over the job's 16-bit rows, narrowed once at the end.
    const struct
    {
        int32_t index;
        const wchar_t* size;
    } cases[] = {{kSimpleScalerIndex, L"-w 250%"}, {kDownSamplerIndex, L"-w 37%"}, {kDownSamplerIndex, L"-w 23 -h 50"}};
    std::unique_ptr<ZelImage> source(LoadImage(temp.Path(L"photo.bmp")));
    ASSERT_TRUE(source);
    const std::unique_ptr<ZelImage> wide = Widen(*source);
    for (const auto& c : cases)
    {
        ResampleJobMain doc;
        ASSERT_EQ(Configure(doc, Input() + c.size + L" -o out.bmp -ow"), 0);
        EngineMethod method;
        method.index = c.index;
        doc.SetMethodSettings(&method);
        SaveJob job;
        job.ResetProgress();
        job.Start(&doc, nullptr);
        ASSERT_EQ(job.GetOutcome(), JobOutcome::written) << S(job.GetOutcomeReason());
        std::unique_ptr<ZelImage> written(LoadImage(temp.Path(L"out.bmp")));
        ASSERT_TRUE(written);
        // The size comes from the written file, so the test does not repeat the job's own rounding
        // of a percentage such as 37% of 97, which is 35.89.
        std::unique_ptr<ZelImage> direct = RunDirect(c.index, *wide, FloatRect(0, 0, 97, 61), int(written->width),
                                                     int(written->height), wide->format);
        ASSERT_TRUE(direct);
        EXPECT_EQ(CountDifferingRows(*Narrow(*direct, source->format), *written), 0) << S(c.size);
        EXPECT_EQ(method.record->calls.load(), 1);
        EXPECT_EQ(method.record->startRow, 0);
        EXPECT_EQ(method.record->destHeight, int32_t(written->height));
    }
}

TEST_F(BridgeJob, ManagerOfTheRunCollectsIn256MiBAndSavesOnlyForSaveJobs)
{
    std::unique_ptr<ZelImage> source(LoadImage(temp.Path(L"photo.bmp")));
    ASSERT_TRUE(source);
    for (bool save : {true, false})
    {
        ResampleJobMain doc;
        ASSERT_EQ(Configure(doc, Input() + L"-w 200% -o out.bmp -ow"), 0);
        EngineMethod method;
        method.index = kSimpleScalerIndex;
        doc.SetMethodSettings(&method);
        ZelImage target(194, 122, source->format);
        std::unique_ptr<ResizeBase> job;
        if (save)
            job = std::make_unique<SaveJob>();
        else
            job = std::make_unique<PreviewJob>();
        if (!save) job->SetTargetImage(&target, FloatRect(0, 0, 97, 61), IntRect(0, 0, 194, 122));
        job->ResetProgress();
        job->Start(&doc, nullptr);
        EXPECT_EQ(job->GetOutcome(), JobOutcome::written) << S(job->GetOutcomeReason());
        EXPECT_EQ(method.record->saving, save);
        EXPECT_EQ(method.record->collectBytes, 0x10000000u);
        EXPECT_TRUE(method.record->rowProgress);
        // Outside the run the method has no manager to ask.
        EXPECT_EQ(job->GetMethodCopy()->GetProgress(), 0.0f);
        EXPECT_EQ(job->GetMethodCopy()->GetOutputProgress(), 0.0f);
    }
}

// A threaded job polled as the command line polls it.
class PollingJob : public SaveJob
{
public:
    PollingJob() : SaveJob(true) {}
    bool OnProgress(float progress, float output) override
    {
        samples.push_back({progress, output});
        return false;
    }
    std::vector<std::pair<float, float>> samples;
};

TEST_F(BridgeJob, ProgressRisesWhileTheRunGoesOn)
{
    ResampleJobMain doc;
    ASSERT_EQ(Configure(doc, Input() + L"-w 300% -o out.bmp -ow"), 0);
    EngineMethod method;
    method.index = kSimpleScalerIndex;
    // A few milliseconds a row, so the run lasts for many polls.
    method.extraParams = [](FilterParams* p) { p->SetInt(p->FindParam("slow"), 4); };
    doc.SetMethodSettings(&method);
    PollingJob job;
    job.ResetProgress();
    job.Start(&doc, nullptr);
    while (!job.finished)
    {
        ZelThread::Sleep(20);
        job.PollProgress();
    }
    EXPECT_EQ(job.GetOutcome(), JobOutcome::written) << S(job.GetOutcomeReason());
    // Polls after the run find no run to ask and read 0.
    size_t end = job.samples.size();
    // Samples such as 0, 0.3, 0.8, 0, 0 are cut after 0.8; otherwise the drop back to 0 would fail
    // the rising check below. If all samples are 0, end becomes 0 and the final check on between
    // fails.
    while (end > 0 && job.samples[end - 1].second == 0.0f)
        --end;
    int between = 0;
    for (size_t i = 0; i < end; ++i)
    {
        const auto [progress, output] = job.samples[i];
        EXPECT_GE(progress, 0.0f);
        EXPECT_LE(output, 1.0f);
        // Only values strictly inside 0 and 1 count, since a run that reported nothing until its
        // end could still show 0 and 1.
        if (output > 0 && output < 1) ++between;
        if (i > 0)
        {
            EXPECT_GE(output, job.samples[i - 1].second) << i;
        }
    }
    EXPECT_GT(between, 0) << "the rows delivered are reported while the run goes on";
}

TEST_F(BridgeJob, CancelEndsTheRunAndLeavesNoFile)
{
    ScopedTestFilter gate(&CreateGateFilter, kGateDescription);
    // The output is 122 rows high, so rows 0 to 39 pass and the progress to wait for is 40 / 122,
    // about 0.33. Rows from 40 on block in the filter until the run is aborted.
    GateFilterControl::gateRow = 40;
    ResampleJobMain doc;
    ASSERT_EQ(Configure(doc, Input() + L"-w 200% -o out.bmp -ow"), 0);
    EngineMethod method;
    method.index = gate.index;
    doc.SetMethodSettings(&method);
    PollingJob job;
    job.ResetProgress();
    job.Start(&doc, nullptr);
    // The rows above the gate arrive; the run then waits for the cancel.
    while (job.samples.empty() || job.samples.back().second < 40.0f / 122)
    {
        ZelThread::Sleep(5);
        job.PollProgress();
    }
    job.Cancel();
    // There is no wait between Cancel and this check, so Cancel has to return with the job already
    // finished.
    EXPECT_TRUE(job.finished);
    EXPECT_EQ(job.GetOutcome(), JobOutcome::cancelled);
    EXPECT_EQ(S(temp.Listing()), "photo.bmp");
    GateFilterControl::gateRow = 1 << 30;
}

// Covers two ways to have no filter: a registered entry whose factory returns null, and an index
// that is not registered. DescribeFailure takes the name from the filter's info in the first case
// and, having no info in the second, prints the index, hence 999 in the message.
TEST_F(BridgeJob, FilterThatCannotBeMadeFailsTheJobWithAMessage)
{
    ScopedTestFilter missing(&CreateNothing, kMissingDescription);
    const struct
    {
        int32_t index;
        const char* named;
    } cases[] = {{missing.index, "Missing test"}, {999, "999"}};
    for (const auto& c : cases)
    {
        for (bool threaded : {false, true})
        {
            ResampleJobMain doc;
            ASSERT_EQ(Configure(doc, Input() + L"-w 200% -o out.bmp -ow"), 0);
            EngineMethod method;
            method.index = c.index;
            doc.SetMethodSettings(&method);
            SaveJob job(threaded);
            job.ResetProgress();
            job.Start(&doc, nullptr);
            while (!job.finished)
                ZelThread::Sleep(5);
            EXPECT_EQ(job.GetOutcome(), JobOutcome::failed) << c.index;
            EXPECT_NE(S(job.GetOutcomeReason()).find(c.named), std::string::npos) << S(job.GetOutcomeReason());
            EXPECT_EQ(S(temp.Listing()), "photo.bmp");
        }
    }
}

// Direct Process calls with the preview cache, into an image in memory.
class BridgePreviewCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source = MakePhoto(60, 40, PixelFormat(20).WithBitsPerChannel(16));
        ASSERT_NE(GetPreviewCache(), nullptr);
    }
    // The run of the whole rectangle without the cache.
    std::unique_ptr<ZelImage> Reference()
    {
        auto out = std::make_unique<ZelImage>(kWidth, kHeight, source->format);
        ZelImageAccessor in(source.get(), kAccessRead), dest(out.get(), kAccessWrite);
        EngineMethod m;
        m.index = kSimpleScalerIndex;
        TestResizer resizer;
        m.Process(&in, FloatRect(0, 0, 60, 40), &dest, IntRect(0, 0, kWidth, kHeight), &resizer, false, 0);
        return out;
    }
    // The number of rows the cache holds for the key. The probe is a throwaway image, so the
    // test's own output stays out of it.
    int32_t CachedRows(uint32_t key)
    {
        ZelImage probe(kWidth, kHeight, source->format);
        return GetPreviewCache()->Lookup(&probe, IntPoint(0, 0), key);
    }

    static constexpr int kWidth = 150, kHeight = 100;
    std::unique_ptr<ZelImage> source;
};

TEST_F(BridgePreviewCache, WholeTileInTheCacheRunsNothing)
{
    const std::unique_ptr<ZelImage> reference = Reference();
    // Each cache test has its own key because they share one preview cache, and a tile stored by
    // one must not be found by another.
    const uint32_t key = 0xB41D0001;
    GetPreviewCache()->Store(reference.get(), IntRect(0, 0, kWidth, kHeight), key);
    ZelImage out(kWidth, kHeight, source->format);
    ZelImageAccessor in(source.get(), kAccessRead), dest(&out, kAccessWrite);
    EngineMethod m;
    m.index = kSimpleScalerIndex;
    TestResizer resizer;
    m.Process(&in, FloatRect(0, 0, 60, 40), &dest, IntRect(0, 0, kWidth, kHeight), &resizer, true, key);
    // With all 100 rows found, Process does not go on to ProcessGfx, so no call is recorded and
    // there is no run to report progress for.
    EXPECT_EQ(m.record->calls.load(), 0);
    EXPECT_EQ(m.GetProgress(), 0.0f);
    EXPECT_EQ(m.GetOutputProgress(), 0.0f);
    EXPECT_EQ(CountDifferingRows(out, *reference), 0);
}

TEST_F(BridgePreviewCache, PartialTileResumesBelowItsRowsAndIsCompleted)
{
    const std::unique_ptr<ZelImage> reference = Reference();
    const uint32_t key = 0xB41D0002;
    GetPreviewCache()->Store(reference.get(), IntRect(0, 0, kWidth, 37), key);
    ZelImage out(kWidth, kHeight, source->format);
    // Known zeros make a row that is neither copied from the cache nor computed show up as a
    // difference from the reference.
    std::memset(out.data, 0, size_t(out.stride) * kHeight);
    ZelImageAccessor in(source.get(), kAccessRead), dest(&out, kAccessWrite);
    EngineMethod m;
    m.index = kSimpleScalerIndex;
    TestResizer resizer;
    m.Process(&in, FloatRect(0, 0, 60, 40), &dest, IntRect(0, 0, kWidth, kHeight), &resizer, true, key);
    EXPECT_EQ(m.record->startRow, 37);
    EXPECT_EQ(CountDifferingRows(out, *reference), 0);
    EXPECT_EQ(CachedRows(key), kHeight);
}

TEST_F(BridgePreviewCache, CancelledRunStoresTheRowsItDelivered)
{
    // Cancelled once k rows have been delivered: exactly the k rows go into the cache, and a
    // run that delivered none stores nothing. A cancel is not a failure.
    ScopedTestFilter gate(&CreateGateFilter, kGateDescription);
    for (int32_t k : {23, 0})
    {
        const uint32_t key = 0xB41D0100 + uint32_t(k);
        GateFilterControl::gateRow = k;
        ZelImage out(kWidth, kHeight, source->format);
        ZelImageAccessor in(source.get(), kAccessRead), dest(&out, kAccessWrite);
        EngineMethod m;
        m.index = gate.index;
        TestResizer resizer;
        resizer.abort = [&]
        {
            // For 23 the abort comes once output progress reaches 0.23, and the gate at row 23
            // keeps further rows from arriving meanwhile. For 0 that test would hold at once, as 0
            // >= 0, so the run is left alone until abortTests reaches 3.
            return k > 0 ? m.GetOutputProgress() >= float(k) / kHeight : resizer.abortTests.load() >= 3;
        };
        const uint64_t tilesBefore = GetPreviewCache()->GetCount();
        m.Process(&in, FloatRect(0, 0, 60, 40), &dest, IntRect(0, 0, kWidth, kHeight), &resizer, true, key);
        EXPECT_EQ(CachedRows(key), k);
        if (k == 0)
        {
            // CachedRows alone could not tell a missing tile from an empty one; the tile count
            // does.
            EXPECT_EQ(GetPreviewCache()->GetCount(), tilesBefore);
        }
        EXPECT_TRUE(resizer.failure.empty()) << S(resizer.failure);
        for (int32_t y = 0; y < k; ++y)
            ASSERT_EQ(out.Row(y)[2], GateValue(0, y, 1)) << y; // channel 1, both bytes alike
    }
    GateFilterControl::gateRow = 1 << 30;
}

TEST(BridgeHost, DescriptionOfARegisteredIndexOrNone)
{
    GfxFilterRegistry hold;
    oxFilterManager manager(nullptr, nullptr);
    FilterHost host(&manager, nullptr);
    EXPECT_EQ(manager.GetHost(), &host);
    const struct
    {
        int32_t index;
        uint32_t id;
        bool hasParams;
    } cases[] = {{0, 0xD008, true}, {3, 0xA001, true}, {9, 0xA012, false}, {999, 0, false}};
    // One host serves all four cases in turn, so the later ones also show that a new description
    // replaces the old: index 9 must drop the parameters of index 3, and 999 must leave neither id
    // nor parameters.
    for (const auto& c : cases)
    {
        SetHostFilterDescription(&host, c.index);
        EXPECT_EQ(host.info->id, c.id) << c.index;
        EXPECT_EQ(host.params->Count() > 0, c.hasParams) << c.index;
    }
    EXPECT_EQ(CreateRegisteredGfxFilter(&host, 999, 0), nullptr);
}

TEST(LnvView, EightBitAccessorSeenAsSixteenBits)
{
    // Reads widen each sample (x 257), writes keep the high byte; grain goes on at the inner
    // accessor's depth with the position as seed.
    const PixelFormat rgb8(20);
    // 8 pixels of 3 channels make 24 samples a row. Values wrap in the byte: the last sample of
    // row 1 is 50 + 23 * 9 = 257, stored as 1, and the read check below wraps in the same way.
    ZelImage image(8, 3, rgb8);
    for (uint32_t y = 0; y < 3; ++y)
        for (int i = 0; i < 24; ++i)
            image.Row(y)[i] = uint8_t(y * 50 + i * 9);
    ZelImageAccessor inner(&image, kAccessReadWrite);
    LnvViewImageAccessor view(&inner);
    EXPECT_EQ(view.GetPixelFormat(), rgb8.WithBitsPerChannel(16));
    EXPECT_EQ(view.GetWidth(), 8);
    EXPECT_EQ(view.GetHeight(), 3);

    uint16_t row[24];
    view.ReadRowData(0, 1, 8, reinterpret_cast<uint8_t*>(row), nullptr);
    for (int i = 0; i < 24; ++i)
        ASSERT_EQ(row[i], uint8_t(50 + i * 9) * 257) << i;

    uint16_t written[15];
    // The low bytes tell truncation from rounding: the first value, 255, has the high byte 0,
    // while rounding 255 / 257 would give 1. The largest, 14 * 4000 + 255 = 56255, still fits 16
    // bits.
    for (int i = 0; i < 15; ++i)
        written[i] = uint16_t(i * 4000 + 255);
    view.WriteRowData(3, 2, 5, reinterpret_cast<const uint8_t*>(written), nullptr);
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(image.Row(2)[9 + i], written[i] >> 8) << i;

    GrainNoise noise;
    // 128 is half of the 8-bit range of 256. The view calls GrainNoise::Apply as a static
    // function, so the object itself serves only to switch the grain on.
    view.SetGrain(&noise, 128);
    view.WriteRowData(3, 0, 5, reinterpret_cast<const uint8_t*>(written), nullptr);
    uint8_t narrow[15], expected[15];
    for (int i = 0; i < 15; ++i)
        narrow[i] = uint8_t(written[i] >> 8);
    // Repeats the view's own order by hand: narrow first, then grain at 8 bits with the seed y *
    // 139 + x, which is 3 for row 0 and x 3.
    GrainNoise::Apply(5, 8, 3, 3, narrow, expected, 128, 0 * 139 + 3);
    EXPECT_EQ(std::memcmp(image.Row(0) + 9, expected, 15), 0);
    EXPECT_NE(std::memcmp(expected, narrow, 15), 0) << "the grain must show at 8 bits";
}

} // namespace
