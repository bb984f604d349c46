// The reading and writing protocol, the write retry, codec messages and the scratch buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "formats/tga/tgacodec.h"
#include "formats/bmp/bmpcodec.h"
#include "testimages.h"
#include "zel/zelfile.h"

namespace
{

// A memory-backed file that accepts at most `limit` bytes per write call for the first
// `shortWrites` calls, and remembers whether it was closed.
class ShortWriteFile : public ZelFile
{
public:
    // closed may be null when the caller does not need to know. A shortWrites of 0 gives a file
    // that takes every write whole.
    ShortWriteFile(uint32_t limit, int shortWrites, bool* closed)
        : m_limit(limit), m_short(shortWrites), m_closed(closed)
    {
    }
    Bytes data;
    int writeCalls = 0;

    uint32_t Read(void*, uint32_t) override { return 0; }
    uint32_t Write(const void* src, uint32_t n) override
    {
        ++writeCalls;
        // The counter goes down on each call, even when n is within the limit. With limit 4 and
        // one short write, a write of 10 bytes takes 4, and the next call takes the remaining 6.
        if (m_short > 0)
        {
            --m_short;
            if (n > m_limit) n = m_limit;
        }
        const uint8_t* p = static_cast<const uint8_t*>(src);
        data.insert(data.end(), p, p + n);
        return n;
    }
    int64_t Tell() override { return int64_t(data.size()); }
    // The file only appends: Seek ignores its arguments and, like Tell, answers with the end of
    // the data.
    int64_t Seek(int64_t, int) override { return int64_t(data.size()); }

protected:
    void DoClose() override
    {
        // The object deletes itself here, so what a test wants to know after closing must be
        // copied out to the caller's variables first.
        if (m_closed) *m_closed = true;
        if (m_written) *m_written = data.size();
        delete this;
    }
    uint8_t* DoMap(int) override { return nullptr; }
    void DoUnmap() override {}
    wxString Name() override { return wxString(); }

private:
    uint32_t m_limit;
    int m_short;
    bool* m_closed;

public:
    // Receives the number of bytes written when the file is closed.
    size_t* m_written = nullptr;
};

// A decoder over rows held in memory, in any native format.
class MemoryDecoder : public FormatDecoder
{
public:
    // Each row must hold exactly w pixels in the format numbered type, since ReadNativeRow copies
    // it unconverted.
    MemoryDecoder(int w, int h, int type, std::vector<Bytes> rows)
        : m_w(w), m_h(h), m_type(type), m_rows(std::move(rows))
    {
    }
    bool ReadHeader(int mode) override
    {
        // The size and format are set only for a positive mode; otherwise the header is accepted
        // without them.
        if (mode > 0) SetSizeAndFormat(m_w, m_h, PixelFormat(m_type));
        return true;
    }
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t row, ImageRow& out) override
    {
        // Neither the row index nor the room in out is checked here. The base class has to stop at
        // the height and pass a row in the native format.
        std::memcpy(out.GetData(), m_rows[row].data(), m_rows[row].size());
        return true;
    }

private:
    int m_w, m_h, m_type;
    std::vector<Bytes> m_rows;
};

// An encoder that accepts only 24-bit RGB and keeps what it is given.
class RecordingEncoder : public FormatEncoder
{
public:
    std::vector<Bytes> written;
    // The addresses are kept for comparison only: they tell whether WriteRow was handed the
    // caller's own buffer or a converted copy.
    std::vector<const uint8_t*> pointers;
    uint32_t GetFormatCount() override { return 1; }
    const PixelFormat* GetFormats() override
    {
        // Static, because the caller goes on using the returned pointer after the call.
        static const PixelFormat formats[1] = {PixelFormat(20)};
        return formats;
    }
    bool BeginWrite() override { return true; }
    bool WriteRow(const ImageRow& row) override
    {
        pointers.push_back(row.GetConstData());
        // The bytes are copied because the row's buffer belongs to someone else and may change
        // after the call.
        written.emplace_back(row.GetConstData(), row.GetConstData() + row.GetByteCount());
        return true;
    }
};

} // namespace

TEST(DecoderProtocol, RowsInOrderThenFalseWithCounterAtHeight)
{
    // MemoryDecoder never reads from the file, so an empty one is enough to attach.
    ZelFile* file = OpenMemory({});
    MemoryDecoder decoder(2, 2, 20, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
    decoder.Attach(file);
    ASSERT_TRUE(decoder.Open());
    EXPECT_EQ(decoder.GetState(), FormatBase::kOpen);

    struct Case
    {
        int type;
        Bytes row0;
    } cases[] = {
        {20, {1, 2, 3, 4, 5, 6}}, // native format: read straight into the caller's row
        {19, {3, 2, 1, 6, 5, 4}}, // 24 bit BGR from 24 bit RGB: first and third byte swapped
    };
    for (const Case& c : cases)
    {
        // Each case needs a fresh decoder because the rows are handed out once, in order. All of
        // them share the one empty file.
        MemoryDecoder d(2, 2, 20, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
        d.Attach(file);
        ASSERT_TRUE(d.Open());
        ImageRow row(2, PixelFormat(c.type));
        ASSERT_TRUE(d.ReadNextRow(row));
        EXPECT_EQ(Bytes(row.GetConstData(), row.GetConstData() + 6), c.row0) << c.type;
        ASSERT_TRUE(d.ReadNextRow(row));
        EXPECT_FALSE(d.ReadNextRow(row));
        EXPECT_EQ(d.rowCounter, 2u);
        // Asking again after the end must leave the counter at the height, not push it past.
        EXPECT_FALSE(d.ReadNextRow(row));
        EXPECT_EQ(d.rowCounter, 2u);
    }
    decoder.Close();
    EXPECT_EQ(decoder.GetState(), FormatBase::kClosed);
    // The test opened the file itself and closes it after the decoder is done with it.
    file->Close();
}

TEST(DecoderProtocol, ConvertsThroughTheNativeRowAndRefusesAWrongWidth)
{
    ZelFile* file = OpenMemory({});
    MemoryDecoder decoder(3, 1, 10, {{0, 128, 255}});
    decoder.Attach(file);
    ASSERT_TRUE(decoder.Open());
    ImageRow narrow(2, PixelFormat(22));
    // The refused read must not use up a row: the counter stays at 0, so the next call still
    // delivers row 0.
    EXPECT_FALSE(decoder.ReadNextRow(narrow));
    EXPECT_EQ(decoder.rowCounter, 0u);
    ImageRow row(3, PixelFormat(22));
    ASSERT_TRUE(decoder.ReadNextRow(row));
    // Each gray byte is repeated three times and followed by an opaque alpha, so 128 becomes 128,
    // 128, 128, 255.
    const Bytes expected = {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255};
    EXPECT_EQ(Bytes(row.GetConstData(), row.GetConstData() + 12), expected);
    decoder.Close();
    file->Close();
}

TEST(EncoderProtocol, RowsInTheChosenFormatPassAsIsOthersAreConvertedCopies)
{
    ZelFile* file = OpenMemory({});
    RecordingEncoder encoder;
    tc::ImageInfo info;
    // The image is described in format 22, which RecordingEncoder does not offer, so Open has to
    // settle on its only format, 20, and record that in the encoder's own information.
    info.Set(2, 2, PixelFormat(22), 96, 96);
    ASSERT_TRUE(encoder.Open(file, info, 1, 1));
    EXPECT_TRUE(encoder.GetImageInfo()->GetPixelFormat() == 20);

    Bytes rgb = {1, 2, 3, 4, 5, 6};
    ImageRow same(2, PixelFormat(20), rgb.data());
    ASSERT_TRUE(encoder.WriteNextRow(same));
    // The same address means that the row was passed through without a copy.
    EXPECT_EQ(encoder.pointers[0], rgb.data());

    Bytes argb = {10, 20, 30, 40, 50, 60, 70, 80};
    const Bytes argbBefore = argb;
    ImageRow other(2, PixelFormat(22), argb.data());
    ASSERT_TRUE(encoder.WriteNextRow(other));
    // Converting in place would overwrite the caller's pixels. The fourth byte of each pixel, 40
    // and 80, is dropped in the copy, while argb and its format stay as they were.
    EXPECT_NE(encoder.pointers[1], argb.data());
    EXPECT_EQ(encoder.written[1], (Bytes{10, 20, 30, 50, 60, 70}));
    EXPECT_EQ(argb, argbBefore);
    EXPECT_TRUE(other.GetPixelFormat() == 22);

    EXPECT_FALSE(encoder.WriteNextRow(same)); // past the last row
    encoder.Close(true);
    EXPECT_EQ(encoder.GetState(), FormatBase::kClosed);
    encoder.Close(true); // harmless to repeat
}

// Each TGA side is put one past the limit on its own, so a check of only one side would be
// noticed. The BMP case shows that the limit does not apply to every encoder.
TEST(EncoderProtocol, SmallImageEncodersRefuseSidesAbove65500BeforeWriting)
{
    StandardRegistry registry;
    struct Case
    {
        const char* key;
        int width, height;
        bool accepted;
    } cases[] = {
        {"tga", 65500, 65500, true},
        {"tga", 65501, 10, false},
        {"tga", 10, 65501, false},
        {"bmp", 65501, 65501, true},
    };
    for (const Case& c : cases)
    {
        MessageRecorder messages;
        bool closed = false;
        size_t written = 0;
        // With no short writes the file takes everything, so a refusal can come only from the size
        // check.
        ShortWriteFile* file = new ShortWriteFile(0xFFFFFFFF, 0, &closed);
        file->m_written = &written;
        FormatEncoder* encoder = CreateEncoderForExtension(c.key);
        ASSERT_NE(encoder, nullptr);
        tc::ImageInfo info;
        info.Set(c.width, c.height, PixelFormat(20), 96, 96);
        // Only Open is tried and no rows follow, so the huge sizes cost no pixel data in the test.
        bool ok = encoder->Open(file, info, 1, 1);
        EXPECT_EQ(ok, c.accepted) << c.key << " " << c.width << "x" << c.height;
        if (c.accepted)
        {
            EXPECT_TRUE(messages.errors.empty());
            EXPECT_GT(file->data.size(), 0u);
            // Close(false) ends the encoding but leaves the file open; CloseFile then closes it,
            // and the file deletes itself.
            encoder->Close(false);
            EXPECT_FALSE(closed);
            encoder->CloseFile();
        }
        else
        {
            EXPECT_EQ(messages.LastError(), "Image is too large for image format");
            // By now the file has been closed and has deleted itself, so only closed and written
            // may be examined here, not file.
            EXPECT_TRUE(closed);
            EXPECT_EQ(written, 0u); // refused before a byte was written
            EXPECT_EQ(encoder->GetState(), FormatBase::kFailed);
        }
        EXPECT_TRUE(closed);
        EXPECT_EQ(written > 0, c.accepted);
        DeleteFormat(&encoder);
        EXPECT_EQ(encoder, nullptr);
    }
}

// The hook is a plain function pointer and carries no state, so its answers and records are kept
// in statics that each case sets anew.
static int s_retryAnswers = 0;
static int s_retryQuestions = 0;
static std::string s_retryText;
static bool AnswerRetry(const char* text)
{
    ++s_retryQuestions;
    s_retryText = text;
    // The answer is yes s_retryAnswers times and no from then on: with 1, the first question gets
    // true and the second false.
    return s_retryAnswers-- > 0;
}

// The payload of 10 bytes meets a limit of 4. The first call takes 4, and after a yes the
// remaining 6 go out in the next call; writing from the start again would repeat the first 4 in
// the file.
TEST(WriteAll, RetriesOnlyWhileTheHookSaysSoAndContinuesAfterWrittenBytes)
{
    struct Case
    {
        bool hook;
        int yesAnswers;
        int shortWrites;
        bool result;
        int questions;
    } cases[] = {
        {false, 0, 1, false, 0}, // no hook: fail at once without asking
        {true, 1, 1, true, 1},   // one retry finishes the rest
        {true, 0, 1, false, 1},  // the user declines
        {true, 5, 0, true, 0},   // no short write, no question
    };
    const Bytes payload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (const Case& c : cases)
    {
        CodecWriteRetryHook = c.hook ? &AnswerRetry : nullptr;
        s_retryAnswers = c.yesAnswers;
        s_retryQuestions = 0;
        ShortWriteFile* file = new ShortWriteFile(4, c.shortWrites, nullptr);
        RecordingEncoder base;
        // WriteAll is tried by itself, so the file is put in place directly, without Open.
        base.file = file;
        EXPECT_EQ(base.WriteAll(payload.data(), uint32_t(payload.size())), c.result);
        EXPECT_EQ(s_retryQuestions, c.questions);
        if (c.result)
        {
            // The data must be compared before CloseFile, which deletes the file object.
            EXPECT_EQ(file->data, payload);
        }
        if (c.questions)
        {
            EXPECT_EQ(s_retryText, "File write error (disk full?)");
        }
        base.CloseFile();
    }
    // The hook is global and would otherwise still be set for the tests that run after this one.
    CodecWriteRetryHook = nullptr;
}

TEST(CodecMessages, LevelsHooksSwitchAndReportFlag)
{
    // Level -2 is recorded as an error and makes Report return false; level 1 is recorded as a
    // warning and returns true; 0 and -1 are recorded nowhere. Silencing, by the switch or by the
    // object's flag, removes the message but leaves the result as it is.
    struct Case
    {
        int level;
        bool enabled;
        bool reportFlag;
        bool result;
        size_t errors, warnings;
    } cases[] = {
        {-2, true, true, false, 1, 0},  {1, true, true, true, 0, 1},    {0, true, true, true, 0, 0},
        {-1, true, true, true, 0, 0},   {-2, false, true, false, 0, 0}, {1, false, true, true, 0, 0},
        {-2, true, false, false, 0, 0}, {1, true, false, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        MessageRecorder messages;
        // The argument says whether to silence, hence the negation. The guard ends with each pass
        // of the loop, which is why messages are enabled again after it.
        CodecMessagesOff quiet(!c.enabled);
        RecordingEncoder object;
        object.SetReportErrors(c.reportFlag);
        EXPECT_EQ(object.Report(c.level, "Unknown error"), c.result) << c.level;
        EXPECT_EQ(messages.errors.size(), c.errors) << c.level << c.enabled << c.reportFlag;
        EXPECT_EQ(messages.warnings.size(), c.warnings) << c.level << c.enabled << c.reportFlag;
    }
    EXPECT_TRUE(CodecMessagesEnabled());
    MessageRecorder messages;
    // A null text still gives the result of its level but no message.
    EXPECT_FALSE(ReportCodecMessage(-2, nullptr));
    EXPECT_TRUE(messages.errors.empty());
}

TEST(CodecMessages, SilencingKeepsToItsThreadAndRestoresTheOuterState)
{
    // One recorder receives the messages of both threads, while silencing affects only the thread
    // that asked for it.
    MessageRecorder messages;
    {
        CodecMessagesOff outer;
        {
            // A step that is silenced only sometimes must not switch messages back on inside
            // an outer silenced step.
            CodecMessagesOff inner(false);
            // The inner guard does not silence anything itself, so only the outer one can hold
            // this message back.
            ReportCodecWarning("inside both");
        }
        ReportCodecWarning("inside the outer");
        // Another thread reports while this one is silenced.
        std::thread other([] { ReportCodecWarning("from another thread"); });
        // Joining inside the outer guard's scope makes sure the other thread reports while this
        // one is silenced, and fixes the order of the two expected messages.
        other.join();
    }
    ReportCodecWarning("after");
    EXPECT_EQ(messages.warnings, (std::vector<std::string>{"from another thread", "after"}));
}

// A message is told at once and its repeats are only counted. The count comes out when a different
// message arrives or on a flush. Texts that differ only in their numbers count as repeats, under
// the first text's wording. Only neighbours are compared, so A, B, A, B is told in full, and a
// change of level also ends a run.
TEST(CodecMessages, RepeatsAreToldOnceWithACountAndDistinctMessagesAllArrive)
{
    struct Message
    {
        int level;
        const char* text;
    };
    struct Case
    {
        const char* what;
        std::vector<Message> reported;
        std::vector<std::string> errors, warnings;
    } cases[] = {
        {"the same error thrice",
         {{-2, "Bad strip"}, {-2, "Bad strip"}, {-2, "Bad strip"}},
         {"Bad strip", "Bad strip (repeated 2 times)"},
         {}},
        {"twice", {{1, "Odd tag"}, {1, "Odd tag"}}, {}, {"Odd tag", "Odd tag (repeated once)"}},
        {"numbers aside",
         {{-2, "Strip 1 of 30"}, {-2, "Strip 2 of 30"}, {-2, "Strip 17 of 30"}},
         {"Strip 1 of 30", "Strip 1 of 30 (and 2 more like it)"},
         {}},
        {"alternating", {{-2, "A"}, {-2, "B"}, {-2, "A"}, {-2, "B"}}, {"A", "B", "A", "B"}, {}},
        {"the count comes before the next message",
         {{-2, "A"}, {-2, "A"}, {-2, "B"}},
         {"A", "A (repeated once)", "B"},
         {}},
        {"same words at two levels", {{-2, "A"}, {1, "A"}, {-2, "A"}}, {"A", "A"}, {"A"}},
    };
    for (const Case& c : cases)
    {
        MessageRecorder messages;
        for (const Message& m : c.reported)
            ReportCodecMessage(m.level, m.text);
        // A run at the end of a case has no later message to bring out its count, so the flush
        // must come before the comparison.
        FlushCodecMessages();
        EXPECT_EQ(messages.errors, c.errors) << c.what;
        EXPECT_EQ(messages.warnings, c.warnings) << c.what;
    }

    // Each thread has its own last message: another thread's report neither counts as a
    // repeat of this thread's nor hides it.
    MessageRecorder messages;
    ReportCodecError("Shared words");
    std::thread other(
        []
        {
            ReportCodecError("Shared words");
            ReportCodecError("Shared words");
            // Each thread has to flush its own count; the flush further down tells only that of
            // the main thread.
            FlushCodecMessages();
        });
    other.join();
    ReportCodecError("Shared words");
    FlushCodecMessages();
    // In order: this thread's first report, the other thread's first, the other thread's repeat at
    // its flush, and this thread's repeat at the last flush.
    EXPECT_EQ(messages.errors,
              (std::vector<std::string>{"Shared words", "Shared words", "Shared words (repeated once)",
                                        "Shared words (repeated once)"}));
}

// 0x1B in 2-bit pixels is 00 01 10 11; reversed it is 11 10 01 00, or 0xE4. Inverting flips every
// bit of that result, which gives 0x1B again. With 4-bit pixels the two halves change places, so
// 0x12 becomes 0x21.
TEST(ReverseSubBytePixels, ReversesPixelOrderInsideEachByte)
{
    struct Case
    {
        uint8_t in;
        int bits;
        bool invert;
        uint8_t out;
    } cases[] = {
        {0x1B, 2, false, 0xE4}, {0x1B, 2, true, 0x1B}, {0x01, 1, false, 0x80},
        {0x12, 4, false, 0x21}, {0xF0, 4, true, 0xF0}, {0x0F, 1, true, 0x0F},
    };
    for (const Case& c : cases)
    {
        // The second byte shows that the whole given length is processed, not just the first byte.
        uint8_t b[2] = {c.in, c.in};
        ReverseSubBytePixels(b, 2, c.bits, c.invert);
        EXPECT_EQ(b[0], c.out) << int(c.in) << " " << c.bits;
        EXPECT_EQ(b[1], c.out);
    }
}

TEST(RowBuffer, GrowsForLargerRequestsAndKeepsALargeEnoughFirstBuffer)
{
    RecordingEncoder object;
    // Before anything has been allocated, a request for 0 bytes gives null; once there is a
    // buffer, the same request returns it.
    EXPECT_EQ(object.GetRowBuffer(0), nullptr);
    uint8_t* first = object.GetRowBuffer(100);
    ASSERT_NE(first, nullptr);
    std::memset(first, 7, 100);
    EXPECT_EQ(object.GetRowBuffer(10), first);
    EXPECT_EQ(object.GetRowBuffer(0), first);
    // Growing may move the buffer, so first must not be used after this call.
    uint8_t* grown = object.GetRowBuffer(1000);
    ASSERT_NE(grown, nullptr);
    // The buffer may be larger than requested, so only a lower bound is checked.
    EXPECT_GE(object.GetRowBufferSize(), 1000u);
    EXPECT_EQ(grown[99], 7);     // the bytes already there are kept
    std::memset(grown, 1, 1000); // AddressSanitizer checks the whole request is usable
}
