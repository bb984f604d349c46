// The filter plug-in's own operations on records the tests build: pixel formats of host images,
// the error string, prepare, the output-row request, the colour grid and the conversion of
// read rows against Little CMS itself.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/suites/hosthandles.h"
#include "host/suites/hostsuiteholder.h"
#include "tools/ov9-host/testhost.h"
#include "vantry/vantry.h"
#include "zel/zelmem.h"

namespace
{
// Plain globals, because the record takes ordinary function pointers that leave no room for a
// fixture argument. SetUp zeroes them before each test.
int g_advanceCalls = 0;
// Reports success yet leaves the record's data pointers alone, so a caller that goes on to look
// for pixels finds none.
HostErr CountingAdvance()
{
    ++g_advanceCalls;
    return kHostNoErr;
}

int g_colourCalls = 0;
// Gathers each distinct level seen in all four components, so the grid tests can compare the whole
// set of node levels at once.
std::set<int> g_levelsAsked;
// The same rule as the test host's: R = C × K / 255 and so on, on host levels.
HostErr AnsweringColours(HostColourServicesInfo* info)
{
    ++g_colourCalls;
    for (int i = 0; i < 4; ++i)
        g_levelsAsked.insert(info->colourComponents[i]);
    const int k = info->colourComponents[3];
    // K in component 3 is left as it was. The product is computed as int and the division
    // truncates: 139 at K 115 gives 15985 / 255 = 62.
    for (int i = 0; i < 3; ++i)
        info->colourComponents[i] = int16_t(info->colourComponents[i] * k / 255);
    return kHostNoErr;
}

// A filter record of the test's own, current for the plug-in, with the test host's suites.
struct Record : ::testing::Test
{
    TestHost host;
    HostFilterRecord r{};
    HostBigDocument big{};
    HostDocumentInfo info{};
    // The channel descriptors link to each other by address, so the vector must not grow after
    // Document has filled it. Composite, transparency and alpha channels together have to fit in
    // its 16 slots.
    std::vector<HostChannelDesc> channels = std::vector<HostChannelDesc>(16);
    uint8_t errorString[256] = {};
    HostHandle profile = nullptr;

    void SetUp() override
    {
        HostBasicSuite = host.Basic();
        r.handleProcs = host.HandleProcs();
        r.sSPBasic = host.Basic();
        r.errorString = errorString;
        r.bigDocumentData = &big;
        r.documentInfo = &info;
        r.advanceState = CountingAdvance;
        r.colourServices = AnsweringColours;
        // Chooses the 32-bit rectangles in the big document record, which are the ones the tests
        // set and check.
        big.PluginUsing32BitCoordinates = 1;
        // Lets a test call helpers such as GetHostPixelFormat directly, without first passing
        // through VantryMain.
        CurrentFilterRecord = &r;
        g_advanceCalls = g_colourCalls = 0;
        g_levelsAsked.clear();
    }
    // The record dies with the fixture, so the global pointer to it is cleared here. The profile
    // flag is global too and would otherwise carry over into the next test.
    void TearDown() override
    {
        CurrentFilterRecord = nullptr;
        DocumentHasIccProfile = false;
    }

    // A document of the mode and depth with composite channels, transparency and alpha channels.
    void Document(int mode, int depth, int composite, bool transparency, int alphas = 0)
    {
        // Drops the lists of an earlier call, since tests call Document several times on one
        // fixture.
        info = {};
        info.imageMode = int16_t(mode);
        info.depth = depth;
        // Runs on through all three lists, so each list takes the slots that follow the one before
        // it.
        int at = 0;
        auto list = [&](int n) -> HostChannelDesc*
        {
            // An empty list is a null head; no slot is used up for it.
            HostChannelDesc* first = n ? &channels[size_t(at)] : nullptr;
            for (int k = 0; k < n; ++k, ++at)
            {
                channels[size_t(at)] = {};
                channels[size_t(at)].depth = depth;
                channels[size_t(at)].bounds = {0, 0, 4, 4};
                // The port is the slot number plus one, which keeps it from being null and tells
                // TestRead what to write. RGB with transparency gets ports 1, 2, 3 and 4.
                channels[size_t(at)].port = reinterpret_cast<HostChannelPort>(intptr_t(at + 1));
                // The address of the next slot is taken before that slot is filled; the following
                // round fills it. The last channel of a list ends it with null.
                channels[size_t(at)].next = k + 1 < n ? &channels[size_t(at + 1)] : nullptr;
            }
            return first;
        };
        // The order of these three calls decides the port numbers, and the expected pixels in
        // DocumentRowsStayInsideTheFormat depend on it.
        info.mergedCompositeChannels = list(composite);
        info.mergedTransparency = list(transparency ? 1 : 0);
        info.alphaChannels = list(alphas);
    }
    // Copies the bytes into a new host handle and points the record at it. The handle stays with
    // the test: the ProfileRows tests dispose it themselves once they are done.
    void Profile(const std::vector<uint8_t>& bytes)
    {
        profile = host.NewHandle(int32_t(bytes.size()));
        std::memcpy(*profile, bytes.data(), bytes.size());
        r.iCCprofileData = profile;
        r.iCCprofileSize = int32_t(bytes.size());
        r.canUseICCProfiles = 1;
    }
};

using PixelFormats = Record;

// A document is described by its channel lists, a filter image by the mode, depth and planes of
// the record itself. Planes beyond the colour channels count as extra channels, so a gray image of
// two planes gets the same format as a gray document with transparency.
TEST_F(PixelFormats, HostImagesMapThroughTheTable)
{
    struct Case
    {
        const char* name;
        bool document;
        int mode, depth, channels; // document: composite channels
        bool transparency, icc;
        uint32_t word; // expected custom word, or 0
        int type;      // expected standard type when word is 0
        bool iccAfter;
    };
    // The words follow the Little CMS layout: bytes per sample in bits 0 to 2, channels from bit
    // 3, extra channels from bit 7, colour space from bit 16. 0x40199 therefore reads as RGB, 3
    // extra, 3 channels, 1 byte. The extra field has three bits and ends at 7, so eleven extra
    // planes have no word and the format must be invalid.
    const Case cases[] = {
        {"16-bit gray document with transparency", true, 10, 16, 1, true, false, 0x3008A, 0, false},
        {"16-bit gray filter image of two planes", false, 10, 16, 2, false, false, 0x3008A, 0, false},
        {"RGB filter image with three extra planes", false, 3, 8, 6, false, false, 0x40199, 0, false},
        {"RGB filter image with eleven extra planes", false, 3, 8, 14, false, false, 0, 0, false},
        {"32-bit RGB document with a profile", true, 16, 32, 3, false, true, 0, 24, false},
        {"CMYK document with a profile", true, 4, 8, 4, false, true, 0x62021, 0, true},
        {"CMYK document with a profile and transparency", true, 4, 8, 4, true, true, 0x600A1, 0, true},
        {"64-bit CMYK document with a profile", true, 13, 16, 4, false, true, 0x62022, 0, true},
        {"CMYK filter image of five planes", false, 4, 8, 5, false, false, 0x600A1, 0, false},
        {"RGB document", true, 3, 8, 3, false, false, 0, 19, false},
        {"indexed document", true, 2, 8, 1, false, false, 0, 0, false},
        {"Lab filter image at 8 bits", false, 9, 8, 3, false, false, 0xA0019, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears what an earlier case with a profile left in the record, so that the order of the
        // cases does not matter.
        r.iCCprofileData = nullptr;
        r.iCCprofileSize = 0;
        r.canUseICCProfiles = 0;
        // Four arbitrary bytes are enough, because choosing the format only needs a profile to be
        // present and does not parse it.
        if (c.icc) Profile({1, 2, 3, 4});
        if (c.document)
            Document(c.mode, c.depth, c.channels, c.transparency);
        else
        {
            r.imageMode = int16_t(c.mode);
            r.depth = int16_t(c.depth);
            r.planes = int16_t(c.channels);
        }
        int32_t depth = 0;
        // For a document this call also recomputes DocumentHasIccProfile, which is checked below.
        // The 32-bit RGB case shows that a profile in the record does not by itself set the flag.
        const PixelFormat f = GetHostPixelFormat(c.document, &depth);
        EXPECT_EQ(depth, c.depth);
        if (c.word)
            EXPECT_EQ(f, PixelFormat::FromCmsFormat(c.word));
        else if (c.type)
            EXPECT_EQ(f, PixelFormat(c.type));
        else
            EXPECT_FALSE(f.IsValid());
        // The flag belongs to document queries, so after a filter image query its value says
        // nothing about the case.
        if (c.document)
        {
            EXPECT_EQ(DocumentHasIccProfile, c.iccAfter);
        }
    }
}

// RGB without a profile is announced unchanged, while CMYK gets another format with or without
// one. For RGB with transparency, 0x44499 differs from 0x40099 only in the two swap bits of Little
// CMS, which turn R, G, B, A into B, G, R, A.
TEST_F(PixelFormats, AnnouncedFormatsFollowColourModelAndProfile)
{
    struct Case
    {
        const char* name;
        PixelFormat host;
        bool icc;
        PixelFormat announced;
    };
    const Case cases[] = {
        {"RGB without profile stays", PixelFormat(19), false, PixelFormat(19)},
        {"48-bit RGB without profile stays", PixelFormat(24), false, PixelFormat(24)},
        {"RGB with profile", PixelFormat(19), true, PixelFormat(20)},
        {"RGB with profile and transparency", PixelFormat::FromCmsFormat(0x40099), true,
         PixelFormat::FromCmsFormat(0x44499)},
        {"CMYK without profile", PixelFormat(23), false, PixelFormat(20)},
        {"CMYK with transparency, no profile", PixelFormat::FromCmsFormat(0x600A1), false, PixelFormat(22)},
        {"16-bit CMYK with profile", PixelFormat::FromCmsFormat(0x62022), true, PixelFormat(20)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set by hand in place of a document query, since GetAnnouncedFormat takes the profile's
        // presence from this global.
        DocumentHasIccProfile = c.icc;
        EXPECT_EQ(GetAnnouncedFormat(c.host), c.announced);
    }
}

using FilterRecordUse = Record;

TEST_F(FilterRecordUse, ErrorStringKeeps254Bytes)
{
    const std::string text(300, 'x');
    SetErrorString(text.c_str());
    // The buffer is a length byte, up to 254 characters and a closing zero, which together fill
    // its 256 bytes.
    EXPECT_EQ(errorString[0], 254);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(errorString + 1), 254), text.substr(0, 254));
    EXPECT_EQ(errorString[255], 0);
    SetErrorString("short");
    EXPECT_EQ(errorString[0], 5);
    // The comparison stops at the first zero, so it also proves that the shorter text is
    // terminated and the x characters of the longer one do not show behind it.
    EXPECT_STREQ(reinterpret_cast<char*>(errorString + 1), "short");
}

TEST_F(FilterRecordUse, PrepareLowersOnlyLargerSpace)
{
    // The cases sit on both sides of the limit: 524289 is lowered by one, 524288 stays, and a host
    // offering less is not raised.
    const struct
    {
        int32_t before, after;
    } cases[] = {{1000000, 524288}, {524289, 524288}, {524288, 524288}, {100000, 100000}};
    HostHandle data = nullptr;
    for (const auto& c : cases)
    {
        r.maxSpace = c.before;
        // A start value other than 0 shows that prepare really writes its result.
        int16_t result = 7;
        VantryMain(kHostFilterPrepare, &r, &data, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(r.maxSpace, c.after) << c.before;
    }
    // The parameter block lives in the data handle and points at the record.
    ASSERT_NE(data, nullptr);
    HostParameterBlock block;
    std::memcpy(&block, *data, sizeof block);
    EXPECT_EQ(block.record, &r);
    // Other selectors return at once and leave the result alone.
    int16_t result = 7;
    VantryMain(9, &r, &data, &result);
    EXPECT_EQ(result, 7);
}

TEST_F(FilterRecordUse, AStartWithoutDescriptorParametersExecutesNothing)
{
    r.descriptorParameters = nullptr;
    big.inRect32 = {0, 0, 2, 2};
    HostHandle data = nullptr;
    int16_t result = 7;
    // Taken while the data handle is still null, so the parameter block that the start call
    // creates shows up as exactly one more object.
    const size_t live = host.LiveObjects();
    VantryMain(kHostFilterStart, &r, &data, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_advanceCalls, 0);
    EXPECT_EQ(errorString[0], 0);
    // Only the parameter block's handle was made; the rectangles end the host's loop.
    EXPECT_EQ(host.LiveObjects(), live + 1);
    EXPECT_EQ(big.inRect32.bottom, 0);
    // Here the parameters exist but hold no descriptor. That counts as no command as well, and no
    // answer may be written into them.
    HostDescriptorParameters empty{};
    r.descriptorParameters = &empty;
    VantryMain(kHostFilterStart, &r, &data, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(empty.descriptor, nullptr);
}

TEST_F(FilterRecordUse, EveryFailingDescriptorCallEndsTheCommandWithItsCode)
{
    Document(kHostModeRGB, 8, 3, false);
    r.planes = 3;
    HostActionDescriptor request;
    HostValue command;
    command.type = kHostTypeEnumerated;
    command.unit = kProxyTypeCommand;
    command.enumValue = kProxyDocumentInfo;
    request.Put(kProxyKeyCommand, command);
    ProxyDocumentInfoBlock block;
    block.record = 1;
    block.sizePair = 1;
    HostValue data;
    data.type = kHostTypeRawData;
    data.bytes.assign(reinterpret_cast<const char*>(&block), sizeof block);
    // The block travels as raw bytes under a key equal to the command's own code, beside the value
    // that names the command.
    request.Put(kProxyDocumentInfo, data);
    // Serialised once and copied into a new handle each round, because a round that succeeds
    // overwrites the request with its answer.
    const std::vector<uint8_t> bytes = DescriptorToBytes(request);
    HostHandle data0 = nullptr;
    int16_t result = 0;
    // The parameter block's handle exists before the calls are counted.
    VantryMain(kHostFilterPrepare, &r, &data0, &result);
    const HostErr code = HostErr(HostCode("Fail"));
    bool reachedTheEnd = false;
    // Each round lets a later host call fail, until n lies beyond the last call the command makes
    // and the answer is complete. The limit of 40 only ends the loop if that never happens; the
    // check after it then fails.
    for (int n = 1; n < 40 && !reachedTheEnd; ++n)
    {
        SCOPED_TRACE(n);
        HostDescriptorParameters parameters{};
        parameters.descriptor = host.NewHandle(int32_t(bytes.size()));
        std::memcpy(*parameters.descriptor, bytes.data(), bytes.size());
        r.descriptorParameters = &parameters;
        // Counted after the descriptor handle was made, so that handle is part of both counts.
        const size_t live = host.LiveObjects();
        host.FailCall(n, code);
        VantryMain(kHostFilterStart, &r, &data0, &result);
        // Disarms the failure before the test itself turns to the host again to read the answer
        // and dispose the handle.
        host.FailCall(0);
        if (result == 0)
        {
            // The answer replaced the request: a block that could not be read is refused, else
            // every call went through.
            HostActionDescriptor answer;
            ASSERT_TRUE(DescriptorFromBytes(reinterpret_cast<const uint8_t*>(*parameters.descriptor),
                                            size_t(host.HandleSize(parameters.descriptor)), answer));
            ASSERT_NE(answer.Find(kProxyKeyResult), nullptr);
            const uint32_t code = answer.Find(kProxyKeyResult)->enumValue;
            // An accepted answer means no call failed in this round. The request asked for both
            // the record and the size pair, so both have to be there.
            if (code == kProxyAnswerOk)
            {
                reachedTheEnd = true;
                EXPECT_NE(answer.Find(kProxyKeyRecord), nullptr);
                EXPECT_NE(answer.Find(kProxyKeySize), nullptr);
            }
            else
            {
                EXPECT_EQ(code, kProxyAnswerBad);
                EXPECT_EQ(answer.Find(kProxyKeyRecord), nullptr);
            }
        }
        else
            EXPECT_EQ(result, int16_t(code));
        // Whatever failed, nothing the plug-in made is left but the descriptor handle.
        EXPECT_EQ(host.LiveObjects(), live);
        host.DisposeHandle(parameters.descriptor);
    }
    EXPECT_TRUE(reachedTheEnd);
    // The parameters were local to the loop, so the record must not keep pointing at them.
    r.descriptorParameters = nullptr;
}

TEST_F(FilterRecordUse, OutputRequestsBeyondThePlanesNeverReachTheHost)
{
    r.planes = 3;
    // Values other than null and zero, so the checks below prove that a refused request clears all
    // three outputs.
    void* data = reinterpret_cast<void*>(1);
    int32_t rowBytes = 9, columnBytes = 9;
    // With three planes the last valid index is 2, so asking for 0 to 3 goes one too far.
    EXPECT_FALSE(GetFilterOutputRows({0, 0, 2, 2}, 0, 3, &data, &rowBytes, &columnBytes));
    EXPECT_EQ(g_advanceCalls, 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(rowBytes, 0);
    EXPECT_STREQ(reinterpret_cast<char*>(errorString + 1), "output pixels could not be retrieved");
    // Planes -1 mean all of them; the host is asked once.
    errorString[0] = 0;
    // The counting advance succeeds but supplies no rows, hence false. The planes and the
    // rectangle are already in the record by then, which is what the checks below read.
    EXPECT_FALSE(GetFilterOutputRows({0, 0, 2, 2}, -1, -1, &data, &rowBytes, &columnBytes)); // no out data
    EXPECT_EQ(g_advanceCalls, 1);
    EXPECT_EQ(r.outLoPlane, 0);
    EXPECT_EQ(r.outHiPlane, 2);
    EXPECT_EQ(big.outRect32.bottom, 2);
}

// Channel ports of the test: each port reads its own number into every sample, byte by byte
// of the channel's depth.
HostErr TestCanRead(HostChannelPort, uint8_t* can)
{
    *can = 1;
    return kHostNoErr;
}
HostErr TestRead(HostChannelPort port, int32_t, const HostRect32* rect, const HostPixelMemoryDesc* m)
{
    const int bytes = m->depth / 8;
    // The memory starts at the rectangle's first pixel, so rows and columns count from zero
    // whatever its position. The strides are in bits, hence the division by 8.
    for (int y = 0; y < rect->bottom - rect->top; ++y)
        for (int x = 0; x < rect->right - rect->left; ++x)
            std::memset(static_cast<uint8_t*>(m->data) + y * m->rowBits / 8 + x * m->colBits / 8,
                        int(reinterpret_cast<intptr_t>(port)), size_t(bytes));
    return kHostNoErr;
}
const HostChannelPortsProcs kTestPorts = {TestCanRead, TestRead};

TEST_F(FilterRecordUse, DocumentRowsStayInsideTheFormat)
{
    host.channelPorts = &kTestPorts;
    // Makes the plug-in side fetch its suites again, so that it meets the ports set just above and
    // not suites held from before.
    ReleaseHostSuites();
    struct Case
    {
        const char* name;
        int composite;
        bool transparency;
        int oddDepthChannel; // index of a channel of another depth, or -1
        std::vector<uint8_t> pixel;
    };
    // With five composite channels the ports run from 1 to 5 and transparency has port 6. The
    // expected fourth byte is 4, so the fourth composite channel takes the last place and the rest
    // is dropped. A skipped channel keeps its place: its byte stays 0 and the later ones do not
    // move up.
    const Case cases[] = {
        {"RGB with transparency", 3, true, -1, {1, 2, 3, 4}},
        {"more composite channels than the format holds", 5, true, -1, {1, 2, 3, 4}},
        {"a channel of another depth is skipped", 3, true, 1, {1, 0, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Document(kHostModeRGB, 8, c.composite, c.transparency);
        // Has to follow Document, which gives every channel the document's depth.
        if (c.oddDepthChannel >= 0) channels[size_t(c.oddDepthChannel)].depth = 16;
        // Two pixels and a canary behind them.
        std::vector<uint8_t> buffer(2 * 4 + 8, 0);
        ReadDocumentRows({0, 0, 1, 2}, buffer.data());
        for (int p = 0; p < 2; ++p)
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + p * 4, buffer.begin() + p * 4 + 4), c.pixel);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 8, buffer.end()), std::vector<uint8_t>(8, 0));
    }
    // The host ends with this test, so the suites taken from it are given up first.
    ReleaseHostSuites();
}

using ColourGrid = Record;

TEST_F(ColourGrid, CmykRowsComeFromTheHostsAnswersOnATwelveStepGrid)
{
    // Pixels C, M, Y, K; the expected B, G, R are the host's rule at grid nodes and a linear
    // blend between them.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> cmyk;
        std::vector<uint8_t> bgr;
    };
    // Nodes lie 255 / 11 = 23.18 apart, and the host is asked for the truncated level. Cyan 46 is
    // 0.984 of the way from node 1 to node 2, so the blend is 23 + 0.984 × 23 = 45.6, stored as
    // 45. Cyan 23 gives 0.992 × 23 = 22.8, stored as 22. The full values check the upper edge,
    // where no further node exists.
    const Case cases[] = {
        {"all zero", {0, 0, 0, 0}, {0, 0, 0}},
        {"all full", {255, 255, 255, 255}, {255, 255, 255}},
        // The host is asked for level 46, but the node lies at 46.36: 46 blends 23 and 46.
        {"just below the third node", {46, 0, 255, 255}, {255, 0, 45}},
        {"last node in every channel but cyan", {0, 255, 255, 255}, {255, 255, 0}},
        // 23 lies just below the node at 255/11: between the answers for 0 and 23.
        {"just below the second node", {23, 0, 0, 255}, {0, 0, 22}},
    };
    // Shared by all cases, since the table is built on first use and the call count below depends
    // on that.
    tcPluginFrame::CmykProfileInterpolation grid;
    HostColourServicesInfo request{};
    request.infoSize = sizeof request;
    // The grid only points at the request, so the request has to live as long as the grid is used.
    grid.request = &request;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint8_t out[3] = {9, 9, 9};
        ConvertCmykRows(c.cmyk.data(), 8, 4, out, 3, false, 1, grid);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 3), c.bgr);
    }
    // The grid was built once, on the first row.
    EXPECT_EQ(g_colourCalls, 20736);
    EXPECT_EQ(g_levelsAsked, (std::set<int>{0, 23, 46, 69, 92, 115, 139, 162, 185, 208, 231, 255}));
}

TEST_F(ColourGrid, SixteenBitCmykAsksTheSameLevelsAndNarrowsTheExtraChannel)
{
    tcPluginFrame::CmykProfileInterpolation grid;
    HostColourServicesInfo request{};
    grid.request = &request;
    // Full level is 32768 for 16-bit host samples. The extra channel bypasses the grid and is only
    // scaled: 16384 is half and becomes 128.
    const struct
    {
        uint16_t cmyka[5];
        uint8_t bgra[4];
    } cases[] = {
        {{32768, 32768, 32768, 32768, 32768}, {255, 255, 255, 255}},
        {{0, 0, 0, 0, 0}, {0, 0, 0, 0}},
        {{32768, 0, 0, 32768, 16384}, {0, 0, 255, 128}},
        // Samples above the host's full level stay full.
        {{40000, 0, 0, 65535, 40000}, {0, 0, 255, 255}},
    };
    for (const auto& c : cases)
    {
        uint8_t out[4] = {};
        // Five samples of two bytes make the 10 bytes per source pixel; the four destination bytes
        // are B, G, R and the extra channel.
        ConvertCmykRows(reinterpret_cast<const uint8_t*>(c.cmyka), 16, 10, out, 4, true, 1, grid);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(c.bgra, c.bgra + 4)) << c.cmyka[0];
    }
    EXPECT_EQ(g_colourCalls, 20736);
    // The depth of the source does not change the questions: the host still gets levels from 0 to
    // 255.
    EXPECT_EQ(g_levelsAsked, (std::set<int>{0, 23, 46, 69, 92, 115, 139, 162, 185, 208, 231, 255}));
}

// Doubling 32768 would give 65536, which is 0 in 16 bits, so full level and everything above it
// must give 65535. Just below, 32767 still doubles to 65534.
TEST(HostSamples, SixteenBitSamplesWidenWithoutWrapping)
{
    const struct
    {
        uint32_t host, wide;
    } cases[] = {{0, 0},         {1, 2},         {16384, 32768}, {32767, 65534},
                 {32768, 65535}, {32769, 65535}, {65535, 65535}};
    for (const auto& c : cases)
        EXPECT_EQ(WidenHostSample(c.host), c.wide) << c.host;
}

TEST(Interpolation, AGridWithoutTableAnswersItsLowEnd)
{
    struct Linear : MultiLinearInterpolation
    {
        // Linear in both inputs, so interpolation has to reproduce it exactly between nodes as
        // well. The factor 10 makes swapped inputs visible.
        void Evaluate(const double* in, double* out) override { out[0] = in[0] + 10 * in[1]; }
    } grid;
    double out[1] = {5};
    const double in[2] = {1, 1};
    grid.low = 3;
    grid.outputs = 1;
    // Before Build there is no table; each output then gets the low end of the range, here 3.
    grid.Lookup(in, out);
    EXPECT_EQ(out[0], 3);
    grid.Build(2, 1, 3, 0, 2);
    const struct
    {
        double x, y, value;
    } cases[] = {{0, 0, 0}, {2, 2, 22}, {0.5, 1.5, 15.5}, {-1, 3, 20}, {1.25, 0, 1.25}};
    // Points outside the range are held at its edge: (-1, 3) is looked up as (0, 2) and gives 0 +
    // 10 × 2 = 20. Inside, (0.5, 1.5) gives 0.5 + 15 = 15.5.
    for (const auto& c : cases)
    {
        const double point[2] = {c.x, c.y};
        grid.Lookup(point, out);
        EXPECT_DOUBLE_EQ(out[0], c.value) << c.x << "," << c.y;
    }
}

// An RGB profile of the test's own (gamma 1.8 on other primaries), so the conversion visibly
// differs from sRGB.
std::vector<uint8_t> MakeProfile(double gamma, double redX)
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsCIExyYTRIPLE primaries = {{redX, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    // The three entries are one and the same curve, so it is freed once. The profile keeps its own
    // copy.
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    // Without a buffer this call only reports the size needed; the second call writes the bytes.
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

// What Little CMS itself makes of RGBA rows with that profile, to sRGB, as B, G, R, A.
std::vector<uint8_t> Direct(const std::vector<uint8_t>& profile, const std::vector<uint8_t>& rgba)
{
    cmsHPROFILE in = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    // Little CMS leaves extra channels untouched unless told to copy them, so without the alpha
    // flag the A bytes would stay 0.
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGBA_8, out, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_COPY_ALPHA | cmsFLAGS_HIGHRESPRECALC);
    std::vector<uint8_t> bgra(rgba.size());
    // The last argument counts pixels, not bytes: 12 bytes are 3 pixels.
    cmsDoTransform(t, rgba.data(), bgra.data(), cmsUInt32Number(rgba.size() / 4));
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return bgra;
}

using ProfileRows = Record;

TEST_F(ProfileRows, RgbWithTransparencyConvertsAsLittleCmsDoesWithEachDocumentsOwnProfile)
{
    const std::vector<uint8_t> rgba = {200, 30, 90, 255, 10, 240, 120, 77, 128, 128, 128, 0};
    const PixelFormat format = PixelFormat::FromCmsFormat(0x40099);
    // Two documents in a row with different profiles: the second never uses the first's transform.
    for (const auto& bytes : {MakeProfile(1.8, 0.70), MakeProfile(2.6, 0.60)})
    {
        Profile(bytes);
        Document(kHostModeRGB, 8, 3, true);
        // Needed for more than the check: it sets DocumentHasIccProfile for this document, and
        // GetAnnouncedFormat on the next line depends on it.
        ASSERT_EQ(GetHostPixelFormat(true), format);
        const PixelFormat announced = GetAnnouncedFormat(format);
        ASSERT_EQ(announced, PixelFormat::FromCmsFormat(0x44499));
        std::vector<uint8_t> out(rgba.size(), 0);
        ASSERT_TRUE(ConvertDocumentRows(format, 8, rgba.data(), int32_t(rgba.size()), announced, out.data(),
                                        int32_t(out.size()), 3, 1));
        // The comparison is exact to the byte, so a change of intent or flags on either side can
        // break it through rounding alone.
        EXPECT_EQ(out, Direct(bytes, rgba));
        host.DisposeHandle(profile);
    }
}
TEST_F(ProfileRows, AProfileIsReadOnlyAsFarAsItsHandleHoldsIt)
{
    const std::vector<uint8_t> bytes = MakeProfile(1.8, 0.70);
    Profile(bytes);
    Document(kHostModeRGB, 8, 3, false);
    // Called for its side effect, the profile flag; the format is of no interest here.
    GetHostPixelFormat(true);
    ASSERT_TRUE(DocumentHasIccProfile);
    ASSERT_NE(OpenDocumentProfile(), nullptr);
    CloseDocumentProfile();
    // A record that claims more bytes than its handle holds opens nothing.
    r.iCCprofileSize = int32_t(bytes.size()) + 4096;
    EXPECT_EQ(OpenDocumentProfile(), nullptr);
    // Closing after a failed open is allowed, so callers need not tell the two cases apart.
    CloseDocumentProfile();
    host.DisposeHandle(profile);
}
} // namespace
