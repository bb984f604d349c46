#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include <wx/log.h>

#include "formats/formatdecoder.h"
#include "formats/imagerow.h"
#include "src/cache/lineimage.h"
#include "src/cache/openimage.h"
#include "src/cache/sourcepixels.h"
#include "src/cache/tests/sourcetestfiles.h"
#include "zel/memfile.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"
#include "zel/zelthread.h"

namespace
{

// Rows of a 24-bit pattern, each only once the test lets it through; a row may fail.
class GatedDecoder : public FormatDecoder
{
public:
    GatedDecoder(int w, int h) : width(w), height(h) {}

    std::atomic<int> allowed{0};
    int failAt = -1;
    int sleepMsPerRow = 0;

    bool ReadHeader(int) override
    {
        SetSizeAndFormat(width, height, PixelFormat(20));
        return true;
    }
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t row, ImageRow& out) override
    {
        while (allowed.load() <= int(row))
            ZelThread::Sleep(1);
        if (sleepMsPerRow) ZelThread::Sleep(uint32_t(sleepMsPerRow));
        if (int(row) == failAt) return false;
        uint8_t* p = out.GetData();
        for (int x = 0; x < width; ++x, p += 3)
        {
            const uint32_t c = PatternPixel(x, int(row));
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
        }
        return true;
    }

private:
    int width, height;
};

// Pixels of a gated decoder, decoding on their own thread; the decoder stays reachable.
std::shared_ptr<SourcePixels> StartGated(int w, int h, GatedDecoder*& decoder)
{
    ZelFile* file = MemFile::Create();
    decoder = new GatedDecoder(w, h);
    decoder->Attach(file);
    EXPECT_TRUE(decoder->Open());
    LineImage* lines = LineImage::Create(w, h, PixelFormat(20));
    ImageOpener opener;
    opener.decoder = decoder;
    opener.row = new ImageRow(w, PixelFormat(20), lines->GetPixelPtr(0, 0), nullptr);
    auto pixels = std::make_shared<SourcePixels>(nullptr, lines, false);
    pixels->StartDecoding(opener, file, "gated");
    EXPECT_EQ(opener.decoder, nullptr);
    EXPECT_EQ(opener.row, nullptr);
    return pixels;
}

bool RowIsPattern(const SourcePixels& pixels, int y)
{
    const uint8_t* p = pixels.GetPixelPtr(0, y);
    for (int x = 0; x < pixels.GetWidth(); ++x, p += 3)
        if (uint32_t(p[2] << 16 | p[1] << 8 | p[0]) != PatternPixel(x, y)) return false;
    return true;
}

TEST(SourcePixels, RowsAreReadableAsTheDecoderDeliversThem)
{
    GatedDecoder* decoder = nullptr;
    std::shared_ptr<SourcePixels> pixels = StartGated(50, 40, decoder);
    EXPECT_EQ(pixels->GetState(), SourcePixels::State::decoding);
    EXPECT_EQ(pixels->GetReadyRows(), 0);
    decoder->allowed = 10;
    ASSERT_TRUE(pixels->WaitForRows(10));
    // The rest is still to come, and the rows there are final.
    EXPECT_EQ(pixels->GetState(), SourcePixels::State::decoding);
    EXPECT_LE(pixels->GetReadyRows(), 10);
    for (int y = 0; y < 10; ++y)
        EXPECT_TRUE(RowIsPattern(*pixels, y)) << y;
    // A reader of a later row waits for it.
    std::atomic<bool> got{false};
    class Waiter : public ZelThread
    {
    public:
        Waiter(SourcePixels& p, std::atomic<bool>& g) : pixels(p), got(g) {}
        void Run() override { got = pixels.WaitForRows(40); }
        SourcePixels& pixels;
        std::atomic<bool>& got;
    } waiter(*pixels, got);
    ASSERT_EQ(waiter.Start(), 0);
    ZelThread::Sleep(20);
    EXPECT_FALSE(got.load());
    decoder->allowed = 1000;
    EXPECT_TRUE(waiter.Wait());
    EXPECT_TRUE(got.load());
    EXPECT_EQ(pixels->GetReadyRows(), 40);
    pixels->Stop();
    EXPECT_TRUE(pixels->IsComplete());
    for (int y = 0; y < 40; ++y)
        EXPECT_TRUE(RowIsPattern(*pixels, y)) << y;
    EXPECT_FALSE(pixels->WaitForRows(41));
}

// A reader of rows [0, rows) on a thread of its own.
class RowReader : public ZelThread
{
public:
    RowReader(SourcePixels& p, int64_t r) : pixels(p), rows(r) {}
    void Run() override
    {
        got = pixels.WaitForRows(rows);
        done = true;
    }
    SourcePixels& pixels;
    int64_t rows;
    std::atomic<bool> got{false}, done{false};
};

TEST(SourcePixels, ReadersWaitingForDifferentRowsWakeAsTheirRowsArrive)
{
    GatedDecoder* decoder = nullptr;
    std::shared_ptr<SourcePixels> pixels = StartGated(30, 60, decoder);
    const int64_t wanted[] = {7, 20, 21, 45};
    std::vector<std::unique_ptr<RowReader>> readers;
    for (int64_t rows : wanted)
    {
        readers.push_back(std::make_unique<RowReader>(*pixels, rows));
        ASSERT_EQ(readers.back()->Start(), 0);
    }
    // The rows come in steps; after each, exactly the readers of rows that are there are done.
    for (int step : {3, 7, 19, 21, 44, 60})
    {
        decoder->allowed = step;
        for (size_t i = 0; i < readers.size(); ++i)
            if (wanted[i] <= step)
            {
                while (!readers[i]->done.load())
                    ZelThread::Sleep(1);
                EXPECT_TRUE(readers[i]->got.load()) << wanted[i];
            }
        ZelThread::Sleep(10);
        for (size_t i = 0; i < readers.size(); ++i)
            if (wanted[i] > step)
            {
                EXPECT_FALSE(readers[i]->done.load()) << wanted[i] << " woke at " << step;
            }
    }
    for (auto& reader : readers)
        EXPECT_TRUE(reader->Wait());
    pixels->Stop();
    EXPECT_TRUE(pixels->IsComplete());

    // A failed decode wakes every reader still waiting, with no rows for any of them.
    LogRecorder log;
    std::shared_ptr<SourcePixels> failing = StartGated(30, 60, decoder);
    decoder->failAt = 30;
    std::vector<std::unique_ptr<RowReader>> late;
    for (int64_t rows : {31, 40, 60})
    {
        late.push_back(std::make_unique<RowReader>(*failing, rows));
        ASSERT_EQ(late.back()->Start(), 0);
    }
    decoder->allowed = 1000;
    for (auto& reader : late)
    {
        EXPECT_TRUE(reader->Wait());
        EXPECT_FALSE(reader->got.load()) << reader->rows;
    }
    failing->Stop();
    EXPECT_TRUE(failing->HasFailed());
}

TEST(SourcePixels, ARowThatCannotBeDecodedFailsTheRowsFromItOn)
{
    LogRecorder log;
    GatedDecoder* decoder = nullptr;
    std::shared_ptr<SourcePixels> pixels = StartGated(20, 30, decoder);
    decoder->failAt = 12;
    decoder->allowed = 1000;
    EXPECT_TRUE(pixels->WaitForRows(12));
    EXPECT_FALSE(pixels->WaitForRows(13));
    EXPECT_FALSE(pixels->WaitForRows(30));
    EXPECT_TRUE(pixels->HasFailed());
    EXPECT_EQ(pixels->GetReadyRows(), 12);
    pixels->Stop();
    EXPECT_TRUE(pixels->HasFailed());
    // Told on the decoder's thread, the message reaches the log when the main thread passes it on.
    wxLog::FlushActive();
    EXPECT_TRUE(log.Contains("Could not open file 'gated'."));
}

TEST(SourcePixels, StopEndsTheDecodeAndWakesItsReaders)
{
    GatedDecoder* decoder = nullptr;
    std::shared_ptr<SourcePixels> pixels = StartGated(20, 2000, decoder);
    decoder->sleepMsPerRow = 1;
    decoder->allowed = 100000;
    ASSERT_TRUE(pixels->WaitForRows(5));
    pixels->Stop();
    EXPECT_TRUE(pixels->WasStopped());
    EXPECT_LT(pixels->GetReadyRows(), 2000);
    EXPECT_FALSE(pixels->WaitForRows(2000));
    // Letting go of pixels that still decode stops their decoder too; its thread, let go of
    // where a lock may be held, is joined by the next join of ended decodes.
    std::shared_ptr<SourcePixels> other = StartGated(20, 2000, decoder);
    decoder->sleepMsPerRow = 1;
    decoder->allowed = 100000;
    ASSERT_TRUE(other->WaitForRows(2));
    other.reset();
    SourcePixels::JoinEndedDecodes();
}

TEST(SourcePixels, OpeningChecksAndAllocatesBeforeAnyRowIsRead)
{
    const std::string path = TempPath("ahead.bmp");
    ASSERT_TRUE(WriteBmp24(path, 37, 23, PatternPixel));
    wxZelFileSys fs;
    for (bool whole : {true, false})
    {
        std::shared_ptr<SourcePixels> pixels = OpenSourcePixels(fs.OpenRead(path), "", path, whole);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels->GetImage() != nullptr, whole);
        EXPECT_EQ(pixels->GetLineImage() != nullptr, !whole);
        ASSERT_TRUE(pixels->WaitForRows(23));
        for (int y = 0; y < 23; ++y)
            EXPECT_TRUE(RowIsPattern(*pixels, y)) << y << " whole " << whole;
    }
    // The pixel limit refuses the header's claim before anything is allocated or started.
    const uint64_t limit = FormatDecoder::GetPixelLimit();
    FormatDecoder::SetPixelLimit(37 * 23 - 1);
    {
        LogRecorder log;
        EXPECT_EQ(OpenSourcePixels(fs.OpenRead(path), "", path, false), nullptr);
        EXPECT_TRUE(log.Contains("larger than the"));
    }
    FormatDecoder::SetPixelLimit(limit);
    EXPECT_EQ(OpenSourcePixels(nullptr, "", path, true), nullptr);
}

} // namespace
