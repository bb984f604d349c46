// The proxy commands end to end: the sender in this process plays the filter's event on the
// test host, which runs vantry in its filter process and answers from its document.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <signal.h>
#include <sys/prctl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/proxycommand.h"
#include "host/suites/hostsuiteholder.h"
#include "tools/ov9-host/testhost.h"
#include "zel/zelmem.h"

// posix_spawn takes the environment as an argument. The test of the closing socket passes this
// one, so the child runs with the variables of the test process.
extern char** environ;

namespace
{
// The array reference of five accepts only literals of four characters and their terminator, so
// C("Zzzz") compiles and a code of another length does not.
constexpr HostType C(const char (&c)[5])
{
    return HostCode(c);
}

// A layer of the canvas's size (or the given rectangle) with samples from the pattern.
HostLayer Layer(int x, int y, int w, int h, int planes, const std::function<float(int, int, int)>& sample)
{
    HostLayer l;
    l.name = "layer";
    l.x = x, l.y = y, l.width = w, l.height = h;
    // Samples are kept plane by plane, each plane row after row. In a layer 5 wide the sample at
    // column 3 of row 2 has index 2 * 5 + 3 = 13. The sample function gets coordinates inside the
    // layer, not on the canvas: for a layer at (1, 1), sample(p, 0, 0) is the canvas pixel (1, 1).
    l.planes.assign(size_t(planes), std::vector<float>(size_t(w) * size_t(h)));
    for (int p = 0; p < planes; ++p)
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                l.planes[size_t(p)][size_t(j) * size_t(w) + size_t(i)] = sample(p, i, j);
    return l;
}

// Gives whole numbers from 0 to 255, so a sample turns into a byte without rounding. The three
// factors differ, so swapped planes, rows or columns show up in a comparison. For p = 1, x = 2, y
// = 1 the value is 74 + 11 + 59 = 144.
float Pattern(int p, int x, int y)
{
    return float((x * 37 + y * 11 + p * 59) % 256);
}

// An 8-bit RGB document: a background and one layer above it that is the target.
HostDocument RgbDocument(int w, int h)
{
    HostDocument d;
    d.mode = kHostModeRGB;
    d.width = w, d.height = h;
    d.resolution = 300;
    // The background is one flat colour, 10, 20, 30, and has no transparency plane.
    d.backgroundLayer = Layer(0, 0, w, h, 3, [](int p, int, int) { return float(10 * (p + 1)); });
    // Plane 3 is the transparency. It is 255 everywhere, so the layer covers the background
    // completely.
    d.layers.push_back(
        Layer(0, 0, w, h, 4, [](int p, int x, int y) { return p == 3 ? 255.0f : Pattern(p, x, y); }));
    // Target 0 is the background, so layers[0] is target 1; -1 means that there is no target.
    d.target = 1;
    return d;
}

// The length is passed on, so zero bytes in the data do not end the string and two results of
// different length never compare equal.
std::string Bytes(const void* data, size_t size)
{
    return std::string(static_cast<const char*>(data), size);
}

// Every test gets a host of its own, but the sender's side is global: HostBasicSuite,
// ProxySenderState and the escape reader outlive a test. SetUp and TearDown therefore put them
// into a known state around each one.
struct Proxy : ::testing::Test
{
    TestHost host;

    void SetUp() override
    {
        // The sender reaches its host through this global, so it has to be set before the first
        // command.
        HostBasicSuite = host.Basic();
        host.filterProgram = OV9_HOST;
        std::string error;
        ASSERT_TRUE(host.LoadPlugins(OV_PLUGINS_DIR, error)) << error;
        // Requests, write blocks and replies of an earlier test would otherwise still be in the
        // sender's state. Tests rely on this when they set only the fields they care about.
        ProxySenderState = ProxySender();
        host.document = RgbDocument(5, 3);
    }
    void TearDown() override
    {
        // The band goes first, while the sender's state still names it. The suites are released
        // here because the host they came from is a member of the fixture and is destroyed only
        // after TearDown.
        DropBand();
        SetProxyEscapeReader(nullptr);
        ReleaseHostSuites();
    }
    // A read leaves a band that belongs to the caller, with its address kept as an integer in the
    // reply. A test that reads more than once calls this between the reads. Clearing the address
    // keeps TearDown from freeing the same band again; without a band ZelFree gets a null pointer.
    void DropBand()
    {
        ZelFree(reinterpret_cast<void*>(uintptr_t(ProxySenderState.reply.buffer)));
        ProxySenderState.reply.buffer = 0;
    }
    // The pointer is good until DropBand frees the band. It is null when the last command left
    // none, so tests check the reply first.
    const uint8_t* Band() const
    {
        return reinterpret_cast<const uint8_t*>(uintptr_t(ProxySenderState.reply.buffer));
    }

    // Plays a request of the test's own; the answer, if any, goes to *answer.
    HostErr Raw(const HostActionDescriptor& request, std::unique_ptr<HostActionDescriptor>* answer = nullptr)
    {
        // The request is copied to the heap and made known to the host for the length of the play.
        // The caller's descriptor stays as it was and can be used again.
        HostActionDescriptor* d = host.Track(new HostActionDescriptor(request));
        HostType event = 0;
        host.StringIDToTypeID(PROXY_EVENT_ID, &event);
        HostActionDescriptor* result = nullptr;
        const HostErr err = host.Play(&result, event, d, kHostPlaySilent);
        // The request leaves the host's tracking before it is deleted. The result goes the same
        // way: the unique_ptr takes it over and the host stops tracking it, so it is freed once,
        // by the test.
        host.Untrack(d);
        delete d;
        std::unique_ptr<HostActionDescriptor> owned(result);
        if (result) host.Untrack(result);
        if (answer) *answer = std::move(owned);
        return err;
    }
    // The command appears twice in a request: as the enumerated value under kProxyKeyCommand, and
    // as the key under which its block lies. A null block leaves the second entry out, which is
    // how the tests build a command without its block.
    static HostActionDescriptor Request(uint32_t command, const void* block, size_t size)
    {
        HostActionDescriptor d;
        HostValue cmd;
        cmd.type = kHostTypeEnumerated;
        cmd.unit = kProxyTypeCommand;
        cmd.enumValue = command;
        d.Put(kProxyKeyCommand, cmd);
        if (block) Data(d, command, block, size);
        return d;
    }
    // The bytes are copied into the value, so callers may pass local buffers and temporaries.
    static void Data(HostActionDescriptor& d, HostKey key, const void* data, size_t size)
    {
        HostValue v;
        v.type = kHostTypeRawData;
        v.bytes = Bytes(data, size);
        d.Put(key, v);
    }
    // Returns 0 when there is no answer, no result key or a result of another type, so a caller
    // can pass a null answer.
    static uint32_t Answer(const HostActionDescriptor* a)
    {
        const HostValue* v = a ? a->Find(kProxyKeyResult) : nullptr;
        return v && v->type == kHostTypeEnumerated ? v->enumValue : 0;
    }
    // The target layer's rows over the canvas rectangle, planes interleaved, 8-bit.
    std::string LayerRows(int top, int left, int bottom, int right)
    {
        // Only layers[0] is looked at. Tests of the background or of an alpha channel have to
        // state their expected bytes another way.
        const HostLayer& l = host.document.layers[0];
        std::string out;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                for (size_t p = 0; p < l.planes.size(); ++p)
                {
                    // Canvas coordinates become layer coordinates here, and a pixel outside the
                    // layer gives 0 in each plane. With the layer at (1, 1) and Pattern as its
                    // samples, canvas (0, 0) gives lx = -1 and so 0, 0, 0, 0, while canvas (2, 1)
                    // gives lx = 1, ly = 0 and so 37, 96, 155, 214.
                    const int lx = x - l.x, ly = y - l.y;
                    const bool in = lx >= 0 && ly >= 0 && lx < l.width && ly < l.height;
                    out += char(in ? int(l.planes[p][size_t(ly) * size_t(l.width) + size_t(lx)]) : 0);
                }
        return out;
    }
};

TEST_F(Proxy, InfoCommandsFillTheRecordAndTheProbeFillsNothing)
{
    ProxyDocumentRecord record{};
    ASSERT_EQ(SendProxyCommand(kProxyDocumentInfo, &record), 0);
    EXPECT_EQ(record.width, 5);
    EXPECT_EQ(record.height, 3);
    EXPECT_EQ(record.format, PixelFormat(19));
    // The resolution is a fixed-point number with 16 fraction bits: 300 becomes 300 * 65536 =
    // 19660800.
    EXPECT_EQ(record.hRes, 300 << 16);
    EXPECT_EQ(record.vRes, 300 << 16);
    EXPECT_EQ(record.depth, 8);
    // Besides filling the caller's record, the document info leaves the size in the sender's
    // state.
    EXPECT_EQ(ProxySenderState.documentSize.width, 5);
    EXPECT_EQ(ProxySenderState.documentSize.height, 3);

    // The target layer: its own format, colours and transparency.
    ProxyDocumentRecord layer{};
    ASSERT_EQ(SendProxyCommand(kProxyLayerInfo, &layer), 0);
    EXPECT_EQ(layer.format, PixelFormat::FromCmsFormat(0x40099));
    EXPECT_EQ(layer.width, 5);

    // The presence probe answers without a record; an unknown mode leaves the record as sent.
    EXPECT_EQ(SendProxyCommand(kProxyDocumentInfo, nullptr), 0);
    host.document.mode = 2; // indexed colour
    // The odd values make any write to the record visible. The command still returns 0 for the
    // unknown mode, so the return value alone does not tell a caller that the record was filled.
    ProxyDocumentRecord untouched{7, 8, PixelFormat(3), 9, 10, 11};
    const ProxyDocumentRecord before = untouched;
    EXPECT_EQ(SendProxyCommand(kProxyDocumentInfo, &untouched), 0);
    EXPECT_EQ(std::memcmp(&untouched, &before, sizeof before), 0);
}

// These requests are built by hand and go through Raw. A refusal is not an error of the play: Play
// returns 0 and the reason is in the answer code.
TEST_F(Proxy, MalformedRequestsGetTheirAnswer)
{
    ProxyDocumentInfoBlock info;
    // This is no address, only a value other than 0. The record travels back in the answer
    // descriptor, and the good case below succeeds with this same block.
    info.record = 1;
    uint8_t forty[40] = {1};
    ProxyDocumentInfoBlock unmarked = info;
    // The block has the right size and differs from the good one only in its mark, so the mark
    // alone decides this case.
    unmarked.mark = 2;
    struct Case
    {
        const char* name;
        HostActionDescriptor request;
        uint32_t answer;
    };
    const Case cases[] = {
        {"no command", HostActionDescriptor(), kProxyAnswerNoCommand},
        {"a 40-byte 'Pgdo'", Request(kProxyDocumentInfo, forty, sizeof forty), kProxyAnswerBad},
        {"a 'Pgdo' without its mark", Request(kProxyDocumentInfo, &unmarked, sizeof unmarked),
         kProxyAnswerBad},
        {"a 'Pgdo' without block", Request(kProxyDocumentInfo, nullptr, 0), kProxyAnswerBad},
        {"an unknown command", Request(C("Zzzz"), nullptr, 0), kProxyAnswerUnknown},
        {"a good 'Pgdo'", Request(kProxyDocumentInfo, &info, sizeof info), kProxyAnswerOk},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<HostActionDescriptor> answer;
        ASSERT_EQ(Raw(c.request, &answer), 0);
        EXPECT_EQ(Answer(answer.get()), c.answer);
        // Only a good request brings a record back.
        EXPECT_EQ(answer->Find(kProxyKeyRecord) != nullptr, c.answer == kProxyAnswerOk);
    }
}

// With wholeDocument off, a read takes the target layer instead of the merged image.
TEST_F(Proxy, ReadImageGivesEveryPlaneOfTheTargetLayer)
{
    // The layer covers part of the canvas: the rest reads as transparent.
    host.document.layers[0] = Layer(1, 1, 3, 2, 4, Pattern);
    ProxySenderState.wholeDocument = false;
    // The first four numbers are top, left, bottom and right, with bottom and right exclusive. The
    // last two are 2 and 2, yet the reply spans planes 0 to 3: a read brings them all whatever was
    // asked.
    ProxySenderState.request = {0, 0, 3, 5, 2, 2};
    ASSERT_EQ(SendProxyCommand(kProxyReadImage, nullptr), 0);
    const ProxyReadBlock& reply = ProxySenderState.reply;
    EXPECT_EQ(reply.firstPlane, 0);
    EXPECT_EQ(reply.lastPlane, 3);
    ASSERT_NE(reply.buffer, 0u);
    // Rows are packed without padding: 5 pixels of 4 planes are 20 bytes, and 3 rows make the 60
    // bytes compared below.
    ASSERT_EQ(reply.rowBytes, 5 * 4);
    EXPECT_EQ(Bytes(Band(), 3 * 20), LayerRows(0, 0, 3, 5));
    DropBand();

    // A band inside the image.
    ProxySenderState.request = {1, 2, 3, 4, 0, 0};
    // The rectangle starts inside the image, at row 1 and column 2. The first byte of the band is
    // the first pixel of the rectangle, not of the canvas.
    ASSERT_EQ(SendProxyCommand(kProxyReadImage, nullptr), 0);
    ASSERT_EQ(ProxySenderState.reply.rowBytes, 2 * 4);
    EXPECT_EQ(Bytes(Band(), 2 * 8), LayerRows(1, 2, 3, 4));
}

// The row length has to be exactly the width times the planes. With 5 * 4 = 20 bytes the write
// lands; with 21 it is refused, even though the band holds enough data for every row.
TEST_F(Proxy, WriteImageCopiesWholeRowsOnlyWhenTheyFit)
{
    struct Case
    {
        const char* name;
        int32_t extraRowBytes;
        int32_t result;
    };
    const Case cases[] = {
        {"rows wider than the host's", 1, int32_t(kProxyAnswerBad)},
        {"rows as wide as the host's", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.document = RgbDocument(5, 3);
        const HostDocument before = host.document;
        const int32_t rowBytes = 5 * 4 + c.extraRowBytes;
        std::vector<uint8_t> band(size_t(rowBytes) * 3);
        // The values run down from 200 and none repeats within the band, so a shifted row or plane
        // cannot pass as correct.
        for (size_t i = 0; i < band.size(); ++i)
            band[i] = uint8_t(200 - i);
        ProxyWriteBlock& w = ProxySenderState.write;
        w.top = 0, w.left = 0, w.bottom = 3, w.right = 5;
        w.sourceRowBytes = rowBytes;
        // The sender gets an address, not a copy, so the band has to live until the command
        // returns.
        w.source = uintptr_t(band.data());
        EXPECT_EQ(SendProxyCommand(kProxyWriteImage, nullptr), c.result);
        if (c.result != 0)
        {
            EXPECT_EQ(host.document, before);
            continue;
        }
        EXPECT_EQ(LayerRows(0, 0, 3, 5), Bytes(band.data(), band.size()));
        EXPECT_EQ(host.document.backgroundLayer, before.backgroundLayer);
    }
}

// The layer grows to the union of its old rectangle and the written one. It covered columns 1 to 2
// of row 1; the write covers columns 0 to 4 of rows 1 and 2, so it ends at (0, 1) with 5 by 2
// pixels.
TEST_F(Proxy, WritingOutsideTheLayerGrowsIt)
{
    host.document.layers[0] = Layer(1, 1, 2, 1, 4, Pattern);
    // The band has room for three rows of 20 bytes, while the write below takes two of them.
    std::vector<uint8_t> band(size_t(5 * 4) * 3, 77);
    ProxyWriteBlock& w = ProxySenderState.write;
    w.top = 1, w.left = 0, w.bottom = 3, w.right = 5;
    w.sourceRowBytes = 5 * 4;
    w.source = uintptr_t(band.data());
    ASSERT_EQ(SendProxyCommand(kProxyWriteImage, nullptr), 0);
    const HostLayer& l = host.document.layers[0];
    EXPECT_EQ(l.x, 0);
    EXPECT_EQ(l.y, 1);
    EXPECT_EQ(l.width, 5);
    EXPECT_EQ(l.height, 2);
    EXPECT_EQ(LayerRows(1, 0, 3, 5), std::string(40, char(77)));
}

// A selected alpha channel takes the place of the target layer for layer info, reads and writes
// alike, and has a single plane.
TEST_F(Proxy, ASelectedAlphaChannelIsTheFilterImage)
{
    HostAlphaChannel alpha;
    alpha.name = "mask";
    for (int i = 0; i < 15; ++i)
        alpha.plane.push_back(float(i * 10));
    host.document.channels.push_back(alpha);
    // Number 4 selects channels[0], as the samples changed at the end of this test show.
    host.document.selectedChannels = {4};
    ProxyDocumentRecord record{};
    ASSERT_EQ(SendProxyCommand(kProxyLayerInfo, &record), 0);
    EXPECT_EQ(record.format, PixelFormat(10));
    ProxySenderState.wholeDocument = false;
    ProxySenderState.request = {1, 1, 3, 4, 0, 0};
    ASSERT_EQ(SendProxyCommand(kProxyReadImage, nullptr), 0);
    EXPECT_EQ(ProxySenderState.reply.lastPlane, 0);
    ASSERT_EQ(ProxySenderState.reply.rowBytes, 3);
    // The samples are ten times their index in a plane 5 wide. Row 1, columns 1 to 3 are the
    // indexes 6 to 8, and row 2 gives 11 to 13.
    const uint8_t rows[6] = {60, 70, 80, 110, 120, 130};
    EXPECT_EQ(Bytes(Band(), 6), Bytes(rows, 6));

    const HostDocument before = host.document;
    const uint8_t written[2] = {1, 2};
    ProxyWriteBlock& w = ProxySenderState.write;
    // The write covers row 2, columns 3 and 4, which are the indexes 2 * 5 + 3 = 13 and 14. The
    // whole document is compared afterwards, so a change anywhere else would show.
    w.top = 2, w.left = 3, w.bottom = 3, w.right = 5;
    w.sourceRowBytes = 2;
    w.source = uintptr_t(written);
    ASSERT_EQ(SendProxyCommand(kProxyWriteImage, nullptr), 0);
    HostDocument expected = before;
    expected.channels[0].plane[13] = 1;
    expected.channels[0].plane[14] = 2;
    EXPECT_EQ(host.document, expected);
}

// Here the play itself fails, unlike a refused block, where Play returns 0. The answer descriptor
// still arrives and carries the bad code.
TEST_F(Proxy, AFailedOutputRequestFailsTheStartCallWithItsMessage)
{
    host.childFault = FilterFault::RefuseOutput;
    const HostDocument before = host.document;
    std::vector<uint8_t> band(20 * 3, 1);
    ProxyWriteBlock w;
    // The block and its band of 3 * 20 = 60 bytes fit the document, so the failure can come only
    // from the fault set above. A source of 1 goes with a band that lies beside the block in the
    // descriptor.
    w.bottom = 3, w.right = 5, w.sourceRowBytes = 20, w.source = 1;
    HostActionDescriptor request = Request(kProxyWriteImage, &w, sizeof w);
    Data(request, kProxyKeyBand, band.data(), band.size());
    std::unique_ptr<HostActionDescriptor> answer;
    EXPECT_EQ(Raw(request, &answer), kHostErrFilterMessage);
    EXPECT_EQ(Answer(answer.get()), kProxyAnswerBad);
    EXPECT_EQ(host.document, before);
}

// Each request has one thing wrong with it. All of them must get the bad answer, bring no band
// back and leave the document alone. The image is 5 wide and 3 high.
TEST_F(Proxy, HostileBlocksAreRefusedWithoutBand)
{
    auto read = [](int32_t top, int32_t left, int32_t bottom, int32_t right, bool convert)
    {
        ProxyReadBlock b;
        b.allocate = 1;
        b.top = top, b.left = left, b.bottom = bottom, b.right = right;
        b.convert = convert;
        // If the block is sent back, buffer and rowBytes must both be 0. A value that only echoed
        // the request would make the sender take 1 for the address of a band.
        b.buffer = 1; // what the receiver must never hand back on its own
        b.rowBytes = 99;
        return Request(kProxyReadImage, &b, sizeof b);
    };
    // The band size is given apart from the rectangle and the row length, so a case can make them
    // disagree. Three rows of 20 bytes need exactly 60.
    auto write = [](int32_t bottom, int32_t right, int32_t rowBytes, size_t bandBytes)
    {
        ProxyWriteBlock w;
        w.bottom = bottom, w.right = right, w.sourceRowBytes = rowBytes, w.source = 1;
        HostActionDescriptor d = Request(kProxyWriteImage, &w, sizeof w);
        std::vector<uint8_t> band(bandBytes, 9);
        Data(d, kProxyKeyBand, band.data(), band.size());
        return d;
    };
    uint8_t shortRead[48] = {1};
    struct Case
    {
        const char* name;
        HostActionDescriptor request;
    };
    // The row length 0x7FFFFFFF times 3 rows is 6442450941, which does not fit in 32 bits, so the
    // size has to be computed in a wider type before it is compared with the band. The write past
    // the image has the 80 bytes its 4 rows need, so only the rectangle is wrong there.
    const Case cases[] = {
        {"an empty rectangle", read(1, 1, 1, 3, false)},
        {"an inverted rectangle", read(2, 3, 0, 1, true)},
        {"a rectangle past the image", read(0, 0, 3, 6, false)},
        {"a rectangle past the document", read(0, 0, 4, 5, true)},
        {"negative coordinates", read(-1, 0, 2, 2, true)},
        {"a 'Prim' of the wrong size", Request(kProxyReadImage, shortRead, sizeof shortRead)},
        {"a band one byte short", write(3, 5, 20, 59)},
        {"a band one byte long", write(3, 5, 20, 61)},
        {"rows over 32 bits", write(3, 5, 0x7FFFFFFF, 60)},
        {"a write past the image", write(4, 5, 20, 80)},
        {"an empty write", write(0, 5, 20, 0)},
    };
    const HostDocument before = host.document;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<HostActionDescriptor> answer;
        ASSERT_EQ(Raw(c.request, &answer), 0);
        EXPECT_EQ(Answer(answer.get()), kProxyAnswerBad);
        EXPECT_EQ(answer->Find(kProxyKeyBand), nullptr);
        // The answer may leave the block out. If it is there, it has its full size and names no
        // band.
        const HostValue* block = answer->Find(kProxyReadImage);
        if (block)
        {
            ProxyReadBlock back;
            ASSERT_EQ(block->bytes.size(), sizeof back);
            std::memcpy(&back, block->bytes.data(), sizeof back);
            EXPECT_EQ(back.buffer, 0u);
            EXPECT_EQ(back.rowBytes, 0);
        }
        EXPECT_EQ(host.document, before);
    }
    // The filter still works.
    ProxySenderState.request = {0, 0, 1, 1, 0, 0};
    ASSERT_EQ(SendProxyCommand(kProxyReadImage, nullptr), 0);
    EXPECT_NE(ProxySenderState.reply.buffer, 0u);
}

// After a cancelled play the sender reads the escape key until it is released and then plays
// again, up to twelve plays in all.
TEST_F(Proxy, CancelledPlaysAreRepeatedAtMostTwelveTimes)
{
    // The reader is a lambda without captures, so the counter it shares with the test has to be
    // static. It is set to 0 here because a static keeps its value when the test is run again.
    static int reads;
    reads = 0;
    // Escape is held for the first two reads.
    SetProxyEscapeReader([] { return ++reads <= 2; });
    struct Case
    {
        int cancelled;
        int32_t result;
        int plays;
        int reads;
    };
    // One cancelled play costs three reads: two find the key held, the third finds it released.
    // Each later one costs a single read, so eleven cost 3 + 10 = 13 and the twelfth play
    // succeeds. With twelve the reads stay at 13, because no read follows the last play allowed,
    // and the cancellation is returned.
    const Case cases[] = {{12, kHostErrCancelled, 12, 13}, {11, 0, 12, 13}, {1, 0, 2, 3}, {0, 0, 1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cancelled);
        reads = 0;
        // The host answers the given number of plays with the error itself; plays after that reach
        // the filter.
        host.AnswerPlays(1, c.cancelled, kHostErrCancelled);
        EXPECT_EQ(SendProxyCommand(kProxyDocumentInfo, nullptr), c.result);
        EXPECT_EQ(ProxySenderState.plays, c.plays);
        EXPECT_EQ(reads, c.reads);
    }
}

// The filter's answers are correct here; a hook changes them before the sender sees them. The
// sender has to leave out whatever does not have its exact size, without giving up the parts that
// do.
TEST_F(Proxy, AnswersThatLackWhatTheyShouldCarry)
{
    // Resizing cuts the value off or pads it with bytes of 1, so the contents stay plausible and
    // only the size is wrong.
    auto put = [](HostKey key, size_t size)
    {
        return [key, size](HostActionDescriptor& a)
        {
            HostValue* v = a.Find(key);
            if (v) v->bytes.resize(size, '\1');
        };
    };
    auto answer = [](uint32_t code)
    { return [code](HostActionDescriptor& a) { a.Find(kProxyKeyResult)->enumValue = code; }; };
    // The 'Prim' answer's band beside the block instead of in the shared band memory.
    auto byValue = [](size_t size)
    {
        return [size](HostActionDescriptor& a)
        {
            HostValue* v = a.Find(kProxyReadImage);
            if (!v || v->bytes.size() != sizeof(ProxyReadBlock)) return;
            // A buffer of 1 in the answer announces a band beside the block. The sender then has
            // to check that band's size itself.
            const uint64_t one = 1;
            std::memcpy(v->bytes.data() + offsetof(ProxyReadBlock, buffer), &one, sizeof one);
            Data(a, kProxyKeyBand, std::string(size, '\1').data(), size);
        };
    };
    // The result says little about the contents: a read whose block or band was dropped still
    // returns 0, so callers have to look at reply.buffer. The record and the size pair are judged
    // apart, and a bad size of one does not keep the other from being used.
    struct Case
    {
        const char* name;
        uint32_t command;
        bool record;
        std::function<void(HostActionDescriptor&)> tamper;
        int32_t result;
        bool recordFilled, sizeFilled;
    };
    const Case cases[] = {
        {"a 'Prim' block of 40 bytes", kProxyReadImage, false, put(kProxyReadImage, 40), 0, false, false},
        {"a 'Prim' block of 57 bytes", kProxyReadImage, false, put(kProxyReadImage, 57), 0, false, false},
        {"a band by value one byte short", kProxyReadImage, false, byValue(59), 0, false, false},
        {"a record of 31 bytes", kProxyDocumentInfo, true, put(kProxyKeyRecord, 31), 0, false, true},
        {"a size pair of 9 bytes", kProxyDocumentInfo, true, put(kProxyKeySize, 9), 0, true, false},
        {"a refused layer info", kProxyLayerInfo, true, answer(kProxyAnswerBad), int32_t(kProxyAnswerBad),
         false, false},
        {"a refused document info", kProxyDocumentInfo, true, answer(kProxyAnswerBad),
         int32_t(kProxyAnswerBad), false, false},
        {"a refused probe still answers", kProxyDocumentInfo, false, answer(kProxyAnswerBad), 0, false,
         false},
        {"no answer code", kProxyDocumentInfo, true, [](HostActionDescriptor& a) { a.items.clear(); },
         kHostErrParam, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without a fresh state the document size of an earlier case would still be there and
        // would hide a size that was not filled.
        ProxySenderState = ProxySender();
        ProxySenderState.request = {0, 0, 3, 5, 0, 0};
        ProxySenderState.wholeDocument = false;
        host.tamperAnswer = c.tamper;
        ProxyDocumentRecord record{7, 8, PixelFormat(3), 9, 10, 11};
        const ProxyDocumentRecord before = record;
        EXPECT_EQ(SendProxyCommand(c.command, c.record ? &record : nullptr), c.result);
        EXPECT_EQ(ProxySenderState.reply.buffer, 0u);
        EXPECT_EQ(ProxySenderState.reply.rowBytes, 0);
        EXPECT_EQ(ProxySenderState.documentSize.width, c.sizeFilled ? 5 : 0);
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record) != 0, c.recordFilled);
    }
    // A play answered without any result descriptor content fails on the missing key too.
    host.tamperAnswer = nullptr;
    // The host answers this one play with success and no contents. The sender must not take the
    // success code alone for an answer.
    host.AnswerPlays(1, 1, 0);
    EXPECT_EQ(SendProxyCommand(kProxyDocumentInfo, nullptr), kHostErrParam);
}

TEST_F(Proxy, BandsCrossByAddressOnlyInsideTheSharedBandMemory)
{
    // The first play starts the filter process, and with it the memory both processes share.
    ProxySenderState.wholeDocument = false;
    ProxySenderState.request = {0, 0, 3, 5, 0, 0};
    ASSERT_EQ(SendProxyCommand(kProxyReadImage, nullptr), 0);
    ASSERT_NE(host.Filter(), nullptr);
    DropBand();
    uint8_t* const start = host.Filter()->Area().At(filterframes::kBandRegion);
    // The end is exclusive. A band of 60 bytes that starts at end - 59 has its last byte exactly
    // at end, one past the region.
    uint8_t* const end = start + filterframes::kRegionSize;
    uint8_t own[60];
    std::memset(own, 33, sizeof own);
    // This address is in the area both processes share, but in another of its regions. Being
    // mapped in both is not enough; the whole band has to be in the band region.
    const uint64_t inRegion = uint64_t(uintptr_t(host.Filter()->Area().At(filterframes::kInRegion)));

    // A 'Prim' answer whose band lies in the shared memory is read from there; one that names
    // any other address (which the filter process is free to write) leaves no band.
    struct ReadCase
    {
        const char* name;
        uint64_t buffer; // 0: as the filter answered
    };
    const ReadCase reads[] = {
        {"the band where the filter put it", 0},
        {"a band running one byte past the shared memory", uint64_t(uintptr_t(end - 59))},
        {"a band in the host's own memory", uint64_t(uintptr_t(own))},
        {"a band elsewhere in the filter's area", inRegion},
    };
    for (const ReadCase& c : reads)
    {
        SCOPED_TRACE(c.name);
        // Both flags start with the value that fails, so the test also notices when the hook is
        // never called.
        bool shared = false, byValue = true;
        // The hook refers to locals of this loop, so it is removed right after the command, before
        // they go out of scope. The assertions inside it end only the hook, not the test.
        host.tamperAnswer = [&](HostActionDescriptor& a)
        {
            HostValue* v = a.Find(kProxyReadImage);
            ASSERT_NE(v, nullptr);
            ProxyReadBlock b;
            ASSERT_EQ(v->bytes.size(), sizeof b);
            std::memcpy(&b, v->bytes.data(), sizeof b);
            const uint8_t* at = reinterpret_cast<const uint8_t*>(uintptr_t(b.buffer));
            shared = at >= start && at + 60 <= end;
            byValue = a.Find(kProxyKeyBand) != nullptr;
            if (c.buffer) b.buffer = c.buffer;
            std::memcpy(v->bytes.data(), &b, sizeof b);
        };
        EXPECT_EQ(SendProxyCommand(kProxyReadImage, nullptr), 0);
        host.tamperAnswer = nullptr;
        EXPECT_TRUE(shared) << "the filter answers with an address in the shared memory";
        EXPECT_FALSE(byValue) << "and without a band beside the block";
        if (c.buffer == 0)
        {
            ASSERT_NE(ProxySenderState.reply.buffer, 0u);
            // The sender copies the band out of the shared memory, so a later command that uses
            // the region again cannot change what the caller holds.
            EXPECT_NE(Band(), start) << "the band is the caller's own copy";
            EXPECT_EQ(Bytes(Band(), 60), LayerRows(0, 0, 3, 5));
        }
        else
        {
            EXPECT_EQ(ProxySenderState.reply.buffer, 0u);
            EXPECT_EQ(ProxySenderState.reply.rowBytes, 0);
        }
        DropBand();
    }

    // A 'Pwim' block is read where it points only inside the shared memory: the filter refuses
    // any other address, and the document stays as it was.
    const HostDocument before = host.document;
    struct WriteCase
    {
        const char* name;
        uint64_t source;
    };
    const WriteCase writes[] = {
        {"a source running one byte past the shared memory", uint64_t(uintptr_t(end - 59))},
        {"a source in the sender's own memory", uint64_t(uintptr_t(own))},
        {"a source elsewhere in the filter's area", inRegion},
    };
    for (const WriteCase& c : writes)
    {
        SCOPED_TRACE(c.name);
        ProxyWriteBlock w;
        w.bottom = 3, w.right = 5, w.sourceRowBytes = 20, w.source = c.source;
        std::unique_ptr<HostActionDescriptor> answer;
        // The block goes through Raw with the address as it stands. The sender would put its own
        // band into the shared memory and never send such an address.
        ASSERT_EQ(Raw(Request(kProxyWriteImage, &w, sizeof w), &answer), 0);
        EXPECT_EQ(Answer(answer.get()), kProxyAnswerBad);
        EXPECT_EQ(host.document, before);
    }
    // The sender's write crosses in the shared memory and lands.
    std::vector<uint8_t> band(60);
    // The bytes run from 1 to 178 without repeating, so they cannot be confused with what an
    // earlier read left in the region.
    for (size_t i = 0; i < band.size(); ++i)
        band[i] = uint8_t(3 * i + 1);
    ProxyWriteBlock& w = ProxySenderState.write;
    w.top = 0, w.left = 0, w.bottom = 3, w.right = 5, w.sourceRowBytes = 20;
    w.source = uintptr_t(band.data());
    ASSERT_EQ(SendProxyCommand(kProxyWriteImage, nullptr), 0);
    EXPECT_EQ(LayerRows(0, 0, 3, 5), Bytes(band.data(), band.size()));
    // The band starts at the beginning of the region and is still there after the command, which
    // is how this line can tell the way it took.
    EXPECT_EQ(Bytes(start, 60), Bytes(band.data(), band.size())) << "the band crossed in the shared memory";
}

// These refusals come back as an error of the host, not as an answer code of the filter.
TEST_F(Proxy, TargetsWithoutPixelsAreRefusedByTheHost)
{
    const struct
    {
        const char* name;
        std::function<void(HostDocument&)> change;
    } cases[] = {
        {"a text layer", [](HostDocument& d) { d.layers[0].kind = HostLayer::Text; }},
        {"no target", [](HostDocument& d) { d.target = -1; }},
        {"a background that is not there", [](HostDocument& d) { d.hasBackground = false, d.target = 0; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each change is made to a fresh document, so the cases do not add up.
        host.document = RgbDocument(5, 3);
        c.change(host.document);
        ProxyDocumentRecord record{};
        EXPECT_EQ(SendProxyCommand(kProxyLayerInfo, &record), kHostErrNoLayerPixels);
    }
}

// This test does without the fixture because no plugin may be loaded: the event then has nobody to
// handle it.
TEST(ProxyWithoutFilter, AnUnregisteredEventIsRefused)
{
    TestHost host;
    HostBasicSuite = host.Basic();
    EXPECT_EQ(SendProxyCommand(kProxyDocumentInfo, nullptr), kHostErrNoPlugin);
    ReleaseHostSuites();
}

// A child that dies, hangs or sends a broken frame must not leave a half-done change. The host
// reports the failure, removes the child and starts another one for the next play.
TEST_F(Proxy, AFailingChildChangesNothingAndTheNextPlayGetsANewOne)
{
    // The stalled cases wait until this time runs out, so it is kept short for the test. The slow
    // child at the end has to finish within it.
    host.filterTimeoutMs = 2000;
    struct Case
    {
        const char* name;
        FilterFault fault;
        uint32_t command;
    };
    const Case cases[] = {
        {"killed in a read", FilterFault::Kill, kProxyReadImage},
        {"killed in a write", FilterFault::Kill, kProxyWriteImage},
        {"stalled in a read", FilterFault::Stall, kProxyReadImage},
        {"stalled in a write", FilterFault::Stall, kProxyWriteImage},
        {"a bad frame in a read", FilterFault::BadFrame, kProxyReadImage},
        {"a bad frame in a write", FilterFault::BadFrame, kProxyWriteImage},
        {"a frame too long in a read", FilterFault::HugeFrame, kProxyReadImage},
        {"a frame too long in a write", FilterFault::HugeFrame, kProxyWriteImage},
    };
    std::vector<uint8_t> band(20 * 3, 200);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.document = RgbDocument(5, 3);
        const HostDocument before = host.document;
        // The probe makes sure that a healthy child is running before the fault is set, so the
        // fault hits the command under test and the process id is known.
        ASSERT_EQ(SendProxyCommand(kProxyDocumentInfo, nullptr), 0);
        const pid_t first = host.Filter()->Child();
        ASSERT_GT(first, 0);

        // The read request and the write block are both filled for every case, and the command
        // picks the one it uses. Reads take the merged image here.
        ProxySenderState.request = {0, 0, 3, 5, 0, 0};
        ProxySenderState.wholeDocument = c.command == kProxyReadImage;
        ProxySenderState.write.bottom = 3, ProxySenderState.write.right = 5;
        ProxySenderState.write.sourceRowBytes = 20;
        ProxySenderState.write.source = uintptr_t(band.data());
        host.childFault = c.fault;
        EXPECT_EQ(SendProxyCommand(c.command, nullptr), kHostErrFilterFailed);
        EXPECT_EQ(ProxySenderState.reply.buffer, 0u);
        EXPECT_EQ(host.document, before);
        // The child is gone and reaped.
        EXPECT_EQ(host.Filter()->Child(), -1);
        // Signal 0 only asks whether the process exists. A dead child that nobody has waited for
        // still counts as existing, so the -1 shows that it was reaped as well.
        EXPECT_EQ(kill(first, 0), -1);

        host.childFault = FilterFault::None;
        // The same command works as soon as the fault is cleared; the caller does nothing to
        // restart the filter.
        EXPECT_EQ(SendProxyCommand(c.command, nullptr), 0);
        EXPECT_NE(host.Filter()->Child(), first);
        DropBand();
    }
    // A slow child still makes it.
    host.childFault = FilterFault::Slow;
    ProxySenderState.wholeDocument = true;
    EXPECT_EQ(SendProxyCommand(kProxyReadImage, nullptr), 0);
    EXPECT_NE(ProxySenderState.reply.buffer, 0u);
}

// A document of 8-bit CMYK host levels without profile: every read samples the host again.
TEST_F(Proxy, CmykReadsAskTheHostsColourServicesOnceAGridPerCommand)
{
    HostDocument d;
    d.mode = kHostModeCMYK;
    d.width = 4, d.height = 1;
    // One row per pixel, in the order C, M, Y, K. The last two hold levels that do not come back
    // exactly: 23 is expected as 22 and 128 as 127 in the bytes below.
    const float pixels[4][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {23, 0, 0, 255}, {255, 128, 0, 255}};
    d.backgroundLayer = Layer(0, 0, 4, 1, 4, [&](int p, int x, int) { return pixels[x][p]; });
    d.target = 0;
    host.document = d;
    ProxyDocumentRecord record{};
    ASSERT_EQ(SendProxyCommand(kProxyDocumentInfo, &record), 0);
    EXPECT_EQ(record.format, PixelFormat(20));
    ProxySenderState.request = {0, 0, 1, 4, 0, 0};
    for (int command = 0; command < 2; ++command)
    {
        ASSERT_EQ(SendProxyCommand(kProxyReadImage, nullptr), 0);
        EXPECT_EQ(host.colourCalls, 20736);
        ASSERT_EQ(ProxySenderState.reply.rowBytes, 12);
        // B, G, R of the host's rule R = C × K / 255; 23 blends the answers for 0 and 23.
        const uint8_t expected[12] = {0, 0, 0, 255, 255, 255, 0, 0, 22, 0, 127, 255};
        EXPECT_EQ(Bytes(Band(), 12), Bytes(expected, 12));
        DropBand();
    }
}

TEST_F(Proxy, TheMergedImageIsTheVisibleLayersOverTheBackground)
{
    HostDocument& d = host.document;
    d = RgbDocument(3, 1);
    // The layer starts at canvas column 1 and only its first pixel is opaque. Column 0 lies
    // outside it and column 2 is transparent, so both show the background, and only column 1 shows
    // 200.
    d.layers[0] =
        Layer(1, 0, 2, 1, 4, [](int p, int x, int) { return p == 3 ? (x == 0 ? 255.0f : 0.0f) : 200.0f; });
    // An opaque white layer on top would turn all three pixels white if its visibility were
    // ignored.
    HostLayer hidden = Layer(0, 0, 3, 1, 4, [](int, int, int) { return 255.0f; });
    hidden.visible = false;
    d.layers.push_back(hidden);
    ProxySenderState.request = {0, 0, 1, 3, 0, 0};
    ASSERT_EQ(SendProxyCommand(kProxyReadImage, nullptr), 0);
    ASSERT_EQ(ProxySenderState.reply.rowBytes, 9);
    const uint8_t withBackground[9] = {10, 20, 30, 200, 200, 200, 10, 20, 30};
    EXPECT_EQ(Bytes(Band(), 9), Bytes(withBackground, 9));
    DropBand();

    // Without background the merged image carries its transparency.
    d.hasBackground = false;
    ProxyDocumentRecord record{};
    ASSERT_EQ(SendProxyCommand(kProxyDocumentInfo, &record), 0);
    EXPECT_EQ(record.format, PixelFormat::FromCmsFormat(0x40099));
    ASSERT_EQ(SendProxyCommand(kProxyReadImage, nullptr), 0);
    ASSERT_EQ(ProxySenderState.reply.rowBytes, 12);
    // A pixel that nothing covers is 0 in all four bytes. This also holds for column 2, where the
    // layer has a colour of 200 but a transparency of 0.
    const uint8_t transparent[12] = {0, 0, 0, 0, 200, 200, 200, 255, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(Band(), 12), Bytes(transparent, 12));
}

// Builds an RGB profile whose primaries and gamma of 1.8 differ from sRGB, so converting with it
// changes the samples and a skipped conversion is noticed.
std::string MakeProfile()
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsCIExyYTRIPLE primaries = {{0.68, 0.32, 1}, {0.25, 0.69, 1}, {0.14, 0.06, 1}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
    // The one curve serves all three channels, so it is freed once, after the profile has been
    // made.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    // The first call has no buffer and only reports the size; the second writes into the string
    // that was sized by it.
    cmsSaveProfileToMem(p, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

TEST_F(Proxy, DocumentsWithProfilesOrFloatsAreDeliveredInTheAnnouncedFormat)
{
    // RGB with a profile and transparency: B, G, R, A through Little CMS to sRGB.
    HostDocument& d = host.document;
    d = RgbDocument(3, 1);
    d.hasBackground = false;
    d.icc = MakeProfile();
    // The samples go from 40 to 40 + 140 + 40 = 220, so they fit in a byte and differ between
    // pixels and planes.
    d.layers[0] =
        Layer(0, 0, 3, 1, 4, [](int p, int x, int) { return p == 3 ? 255.0f : float(40 + 70 * x + 20 * p); });
    ProxyDocumentRecord record{};
    ASSERT_EQ(SendProxyCommand(kProxyDocumentInfo, &record), 0);
    EXPECT_EQ(record.format, PixelFormat::FromCmsFormat(0x44499));
    ProxySenderState.request = {0, 0, 1, 3, 0, 0};
    ASSERT_EQ(SendProxyCommand(kProxyReadImage, nullptr), 0);
    ASSERT_EQ(ProxySenderState.reply.rowBytes, 12);
    uint8_t rgba[12];
    // Little CMS gets its pixels interleaved, so the planes are woven together first. The single
    // opaque layer is the whole merged image here, so its samples are what the filter converts.
    for (int x = 0; x < 3; ++x)
        for (int p = 0; p < 4; ++p)
            rgba[4 * x + p] = uint8_t(d.layers[0].planes[size_t(p)][size_t(x)]);
    cmsHPROFILE in = cmsOpenProfileFromMem(d.icc.data(), cmsUInt32Number(d.icc.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    // The bytes are compared exactly, so intent and flags matter as much as the profiles. Without
    // the alpha flag Little CMS would leave the fourth byte of each pixel unwritten, and the
    // comparison would read undefined values.
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGBA_8, out, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_COPY_ALPHA | cmsFLAGS_HIGHRESPRECALC);
    uint8_t direct[12];
    cmsDoTransform(t, rgba, direct, 3);
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    EXPECT_EQ(Bytes(Band(), 12), Bytes(direct, 12));
    DropBand();

    // 16-bit CMYK with a profile becomes 24-bit RGB.
    d.mode = kHostModeCMYK64;
    d.hasBackground = true;
    d.backgroundLayer = Layer(0, 0, 3, 1, 4, [](int, int, int) { return 0.0f; });
    // With the layers gone target 1 would name nothing, so the target moves to the background.
    d.layers.clear();
    d.target = 0;
    ASSERT_EQ(SendProxyCommand(kProxyDocumentInfo, &record), 0);
    EXPECT_EQ(record.format, PixelFormat(20));
    EXPECT_EQ(record.depth, 16);

    // 32-bit RGB: the rows are floats, 12 bytes a pixel, never converted.
    d = RgbDocument(3, 1);
    // A profile is set here too. The samples must still come back as they were stored, in plane
    // order, which shows that floats are not converted.
    d.mode = kHostModeRGB96;
    d.icc = MakeProfile();
    d.backgroundLayer =
        Layer(0, 0, 3, 1, 3, [](int p, int x, int) { return 0.25f * float(p) + 0.1f * float(x); });
    d.layers.clear();
    d.target = 0;
    ASSERT_EQ(SendProxyCommand(kProxyDocumentInfo, &record), 0);
    EXPECT_EQ(record.format, PixelFormat(24));
    EXPECT_EQ(record.depth, 32);
    ASSERT_EQ(SendProxyCommand(kProxyReadImage, nullptr), 0);
    ASSERT_EQ(ProxySenderState.reply.rowBytes, 36);
    float samples[9];
    // The band is raw bytes, so the floats are copied out instead of being read through a cast
    // pointer.
    std::memcpy(samples, Band(), sizeof samples);
    for (int x = 0; x < 3; ++x)
        for (int p = 0; p < 3; ++p)
            EXPECT_FLOAT_EQ(samples[3 * x + p], 0.25f * float(p) + 0.1f * float(x));
}

TEST_F(Proxy, ABandOf48MiBRoundTripsExactly)
{
    // 16-bit gray, 4096 × 6144: 0x3000000 bytes in one band each way.
    const int w = 4096, h = 6144;
    HostDocument d;
    d.mode = kHostModeGray16;
    d.width = w, d.height = h;
    // The document starts out all zero, so the pattern read back can come only from the write.
    d.backgroundLayer = Layer(0, 0, w, h, 1, [](int, int, int) { return 0.0f; });
    d.target = 0;
    host.document = std::move(d);
    std::vector<uint16_t> band(size_t(w) * size_t(h));
    // The multiplication scatters the values and the mask keeps them between 0 and 32767.
    // Neighbouring samples differ, so a lost or doubled part of the band is noticed.
    for (size_t i = 0; i < band.size(); ++i)
        band[i] = uint16_t((i * 2654435761u) >> 17) & 0x7FFF;
    ProxyWriteBlock& wr = ProxySenderState.write;
    wr.top = 0, wr.left = 0, wr.bottom = h, wr.right = w;
    // Each sample takes two bytes, so a row has 8192 bytes, and 6144 rows make 50331648.
    wr.sourceRowBytes = 2 * w;
    wr.source = uintptr_t(band.data());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(SendProxyCommand(kProxyWriteImage, nullptr), 0);
    const auto written = std::chrono::steady_clock::now();
    ProxySenderState.wholeDocument = false;
    ProxySenderState.request = {0, 0, h, w, 0, 0};
    ASSERT_EQ(SendProxyCommand(kProxyReadImage, nullptr), 0);
    const auto read = std::chrono::steady_clock::now();
    ASSERT_EQ(ProxySenderState.reply.rowBytes, 2 * w);
    EXPECT_EQ(std::memcmp(Band(), band.data(), band.size() * 2), 0);
    // The times are only printed. No limit is checked, so a slow machine does not fail the test.
    std::printf("48 MiB band: write %.0f ms, read %.0f ms\n",
                std::chrono::duration<double, std::milli>(written - start).count(),
                std::chrono::duration<double, std::milli>(read - written).count());
}

TEST(FilterChild, EndsWhenItsSocketCloses)
{
    int pair[2];
    // Both ends close on exec, so the child gets only the copy made as descriptor 3. If it also
    // inherited pair[0], its own copy would keep the connection open and it would never see the
    // end.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    const std::string bundle = std::string(OV_PLUGINS_DIR) + "/vantry.plugin",
                      parent = std::to_string(getpid());
    // The child is told the descriptor number of its socket and the id of this process as its
    // parent. The pointers refer to the strings above, which live until the spawn has returned.
    const char* argv[] = {OV9_HOST, "--filter-child", "3", bundle.c_str(), "120000", parent.c_str(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, OV9_HOST, &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    // This was the last descriptor of the host's end, so the child now reads the end of its
    // stream. It has to leave by itself with status 0, not by a signal.
    close(pair[0]);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
TEST(FilterChild, DiesWithItsHost)
{
    // Orphans come to this process, so it can reap the child once its host is gone.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The child belongs to the helper, so this process learns its id only through the pipe.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t helper = fork();
    ASSERT_GE(helper, 0);
    // The helper leaves only through _exit or by being killed. Returning from here would run the
    // remaining tests a second time in the forked copy.
    if (helper == 0)
    {
        // A host of its own whose child stalls in a read and so never sees the socket close.
        TestHost host;
        HostBasicSuite = host.Basic();
        host.filterProgram = OV9_HOST;
        std::string error;
        host.document = RgbDocument(2, 2);
        if (!host.LoadPlugins(OV_PLUGINS_DIR, error) || SendProxyCommand(kProxyDocumentInfo, nullptr) != 0)
            _exit(1);
        const pid_t child = host.Filter()->Child();
        // The id is sent before the fault is set, because the read below does not come back while
        // the child stalls.
        if (write(pipeEnds[1], &child, sizeof child) != sizeof child) _exit(1);
        host.childFault = FilterFault::Stall;
        ProxySenderState.request = {0, 0, 1, 1, 0, 0};
        SendProxyCommand(kProxyReadImage, nullptr);
        _exit(1);
    }
    // While this process held a write end itself, the read below could never reach the end of the
    // pipe if the helper gave up early.
    close(pipeEnds[1]);
    pid_t child = -1;
    ASSERT_EQ(read(pipeEnds[0], &child, sizeof child), ssize_t(sizeof child));
    close(pipeEnds[0]);
    // Wait until the child sits in its stall (the pause system call, 34 on x86-64).
    const std::string syscall = "/proc/" + std::to_string(child) + "/syscall";
    // Waits at most 1000 times 10 ms, about ten seconds, and then goes on in any case.
    for (int i = 0; i < 1000; ++i)
    {
        std::ifstream in(syscall);
        std::string number;
        in >> number;
        if (number == "34") break;
        usleep(10 * 1000);
    }
    // SIGKILL gives the helper no chance to clean up, so whatever ends the child is not the host's
    // own shutdown.
    kill(helper, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(helper, &status, 0), helper);
    bool reaped = false;
    // The child is handed to this process when the helper dies. The loop polls for about 30
    // seconds instead of blocking, so a child that survives fails the test and does not hang it.
    for (int i = 0; i < 3000 && !reaped; ++i)
    {
        if (waitpid(child, &status, WNOHANG) == child)
            reaped = true;
        else
            usleep(10 * 1000);
    }
    // The setting belongs to the whole process, so it is undone before the assertion below, which
    // would leave the test early.
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_TRUE(reaped);
    EXPECT_TRUE(WIFSIGNALED(status));
    // The child was paused and could not leave by itself, so it has to end by a signal and not
    // with an exit status.
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}
} // namespace
