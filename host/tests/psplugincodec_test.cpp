// The host codec against the test host, without an application: the reader and the writer run
// on this (the GUI) thread, so every command is sent at once; vantry answers in the host's
// filter process.
#include <gtest/gtest.h>

#include <exiv2/exif.hpp>
#include <exiv2/xmp_exiv2.hpp>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/imageinfo.h"
#include "formats/imagerow.h"
#include "host/exportentry.h"
#include "host/hostdocmodel.h"
#include "host/psplugincodec.h"
#include "host/suites/hosthandles.h"
#include "host/suites/hostsuiteholder.h"
#include "libs/gfxlib/neuralstages.h"
#include "tools/ov9-host/testhost.h"
#include "zel/zelthread.h"

namespace
{
using Sample = std::function<float(int, int, int)>;

HostLayer Layer(int x, int y, int w, int h, int planes, const Sample& sample)
{
    HostLayer l;
    l.name = "layer";
    l.x = x, l.y = y, l.width = w, l.height = h;
    l.planes.assign(size_t(planes), std::vector<float>(size_t(w) * size_t(h)));
    for (int p = 0; p < planes; ++p)
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                l.planes[size_t(p)][size_t(j) * size_t(w) + size_t(i)] = sample(p, i, j);
    return l;
}

// A document of the mode whose target is one layer over the whole canvas (or the background).
HostDocument Document(int mode, int w, int h, const Sample& sample, bool targetBackground = false)
{
    HostDocument d;
    d.mode = mode;
    d.width = w, d.height = h;
    d.resolution = 200;
    const int colours = d.ColourChannels();
    d.backgroundLayer = Layer(0, 0, w, h, colours, sample);
    if (!targetBackground)
    {
        d.layers.push_back(Layer(0, 0, w, h, colours + 1, sample));
        d.target = 1;
    }
    else
        d.target = 0;
    return d;
}

// Samples a host of the depth holds, varied over planes and pixels; 16-bit ones stay even so
// that the file scale holds them exactly.
Sample Varied(int depth)
{
    return [depth](int p, int x, int y) -> float
    {
        const int v = (x * 37 + y * 11 + p * 59) % 256;
        if (depth == 8) return float(v);
        if (depth == 16) return float((v * 128) & ~1);
        return 0.1f + float(v) / 400.0f;
    };
}

struct Codec : ::testing::Test
{
    TestHost host;

    void SetUp() override
    {
        HostBasicSuite = host.Basic();
        host.filterProgram = OV9_HOST;
        std::string error;
        ASSERT_TRUE(host.LoadPlugins(OV_PLUGINS_DIR, error)) << error;
        ProxySenderState = ProxySender();
        RowTransferFailure = 0;
        ResetHostFloatRange();
    }
    void TearDown() override
    {
        HostBandByteLimit = kHostBandBytes;
        CurrentHostRegions = HostRegions();
        ResetHostFloatRange();
        SetExportRecord(nullptr);
        ReleaseHostSuites();
    }
    static void Regions(const IntRect& source, const IntRect& destination, bool whole = false)
    {
        CurrentHostRegions.source = source;
        CurrentHostRegions.destination = destination;
        CurrentHostRegions.wholeDocument = whole;
        ProxySenderState.wholeDocument = whole;
    }
    static bool Header(PsPluginDecoder& d, int mode = 3)
    {
        d.imageInfo = new tc::ImageInfo();
        return d.ReadHeader(mode);
    }
    // Every row of the image in order; false when one fails.
    static bool ReadAll(PsPluginDecoder& d, std::vector<uint8_t>& out)
    {
        ImageRow row(*d.imageInfo);
        const size_t bytes = size_t(row.GetByteCount());
        out.clear();
        for (int r = 0; r < d.imageInfo->GetHeight(); ++r)
        {
            if (!d.ReadNativeRow(uint32_t(r), row)) return false;
            out.insert(out.end(), row.GetData(), row.GetData() + bytes);
        }
        return true;
    }
    static bool WriteAll(const tc::ImageInfo& info, const std::vector<uint8_t>& rows)
    {
        PsPluginEncoder e;
        if (!e.Open(nullptr, info, 1, 1)) return false;
        ImageRow row(info);
        const size_t bytes = size_t(row.GetByteCount());
        for (int r = 0; r < info.GetHeight(); ++r)
        {
            std::memcpy(row.GetData(), rows.data() + size_t(r) * bytes, bytes);
            if (!e.WriteNextRow(row)) return false;
        }
        e.Close(true);
        return true;
    }
    const HostLayer& Target() { return *host.document.LayerAt(host.document.target); }
};

TEST_F(Codec, RowsComeBandByBandFromTheSourceRegion)
{
    host.document = Document(kHostModeRGB, 6, 9, Varied(8));
    // Bands of two rows of the region's four-pixel width: rows 2-3, 4-5, 6-7 and the clipped 8.
    HostBandByteLimit = 2 * 4 * 4;
    Regions(IntRect(1, 2, 4, 7), IntRect(1, 2, 4, 7));
    PsPluginDecoder d;
    ASSERT_TRUE(Header(d));
    EXPECT_EQ(d.imageInfo->GetWidth(), 4);
    EXPECT_EQ(d.imageInfo->GetHeight(), 7);
    EXPECT_EQ(d.imageInfo->GetPixelFormat(), PixelFormat::FromCmsFormat(0x40099));
    EXPECT_DOUBLE_EQ(d.imageInfo->GetXDpi(), 200.0);

    const HostLayer& l = Target();
    auto expected = [&](int r)
    {
        std::vector<uint8_t> v;
        for (int x = 1; x < 5; ++x)
            for (int p = 0; p < 4; ++p)
                v.push_back(uint8_t(l.planes[size_t(p)][size_t(2 + r) * 6 + size_t(x)]));
        return v;
    };
    ImageRow row(*d.imageInfo);
    // In any order: the last row first (its band is the clipped one), then back inside bands.
    for (int r : {6, 0, 1, 5, 4, 3, 2, 6})
    {
        SCOPED_TRACE(r);
        const int plays = host.filterPlays;
        ASSERT_TRUE(d.ReadNativeRow(uint32_t(r), row));
        EXPECT_EQ(std::vector<uint8_t>(row.GetData(), row.GetData() + 16), expected(r));
        if (r == 6 && plays == 1)
        {
            EXPECT_EQ(ProxySenderState.request.top, 8);
            EXPECT_EQ(ProxySenderState.request.bottom, 9);
            EXPECT_EQ(ProxySenderState.request.left, 1);
            EXPECT_EQ(ProxySenderState.request.right, 5);
        }
    }
    // Rows within a held band cost no play; a row past the height fails without asking.
    const int plays = host.filterPlays;
    ASSERT_TRUE(d.ReadNativeRow(6, row));
    EXPECT_FALSE(d.ReadNativeRow(7, row));
    EXPECT_EQ(host.filterPlays, plays);
}

// A recorded run reads the whole document on a worker thread while the batch already points
// the process-wide regions, and the host's channel selection, at a later job: the reader still
// delivers the whole document it was opened for.
TEST_F(Codec, RowsComeFromWhatTheHeaderWasReadForAfterTheRegionsMoveOn)
{
    host.document = Document(kHostModeRGB, 5, 4, Varied(8), true);
    HostAlphaChannel mask;
    mask.name = "Mask";
    mask.plane.assign(20, 128.0f);
    host.document.channels.push_back(mask);
    Regions(IntRect(0, 0, 0, 0), IntRect(0, 0, 0, 0), true);
    std::vector<uint8_t> whole;
    {
        PsPluginDecoder d;
        ASSERT_TRUE(Header(d));
        ASSERT_TRUE(ReadAll(d, whole));
    }
    PsPluginDecoder late;
    ASSERT_TRUE(Header(late));
    // The alpha channel's job: a layer region, the channel alone selected.
    Regions(IntRect(0, 1, 5, 3), IntRect(0, 1, 5, 3));
    host.document.selectedChannels = {4};
    std::vector<uint8_t> rows;
    ASSERT_TRUE(ReadAll(late, rows));
    EXPECT_EQ(rows, whole);
    EXPECT_FALSE(ProxySenderState.wholeDocument) << "the batch's flag is put back";
}

// The recorded run's source is opened (and starts reading ahead) for the whole document before
// the jobs set their layers' regions; that reader must go on delivering the document it
// announced, not a layer's rows in another layout, which failed its rows.
TEST_F(Codec, AReaderKeepsTheRegionAndModeItWasOpenedFor)
{
    host.document = Document(kHostModeRGB, 6, 9, Varied(8));
    host.document.layers[0] =
        Layer(1, 2, 4, 5, 4, [](int p, int x, int y) { return float((x * 53 + y * 29 + p * 71) % 256); });
    // Bands of two whole-document rows (three bytes a pixel).
    HostBandByteLimit = 2 * 6 * 3;
    Regions(IntRect(0, 0, 0, 0), IntRect(0, 0, 0, 0), true);
    PsPluginDecoder whole;
    ASSERT_TRUE(Header(whole));
    std::vector<uint8_t> expected;
    ASSERT_TRUE(ReadAll(whole, expected));

    PsPluginDecoder early;
    ASSERT_TRUE(Header(early));
    ImageRow row(*early.imageInfo);
    ASSERT_TRUE(early.ReadNativeRow(0, row));
    // The layer's job sets its region while the early reader is still open.
    Regions(IntRect(1, 2, 4, 5), IntRect(2, 3, 6, 7));
    std::vector<uint8_t> later;
    ASSERT_TRUE(ReadAll(early, later));
    EXPECT_EQ(later, expected);
    // The job's own mode is what the next command sees.
    EXPECT_FALSE(ProxySenderState.wholeDocument);
}

TEST_F(Codec, SixteenBitSamplesDoubleAndComeBackExactly)
{
    const float samples[] = {32768, 16384, 0, 32767, 1, 2};
    host.document = Document(kHostModeRGB48, 2, 1,
                             [&](int p, int x, int) { return p == 3 ? 32768.0f : samples[x * 3 + p]; });
    Regions(IntRect(0, 0, 2, 1), IntRect(0, 0, 2, 1));
    PsPluginDecoder d;
    ASSERT_TRUE(Header(d));
    std::vector<uint8_t> rows;
    ASSERT_TRUE(ReadAll(d, rows));
    std::vector<uint16_t> read(rows.size() / 2);
    std::memcpy(read.data(), rows.data(), rows.size());
    EXPECT_EQ(read, (std::vector<uint16_t>{65535, 32768, 0, 65535, 65534, 2, 4, 65535}));

    // Written back: what was read returns exactly; 65535 is the host's white, 32768 its half.
    const HostLayer before = Target();
    ASSERT_TRUE(WriteAll(*d.imageInfo, rows));
    EXPECT_EQ(Target(), before);
    const std::vector<uint16_t> file = {65535, 32768, 0, 65535, 65534, 32767, 1, 65535};
    std::memcpy(rows.data(), file.data(), rows.size());
    ASSERT_TRUE(WriteAll(*d.imageInfo, rows));
    const HostLayer& after = Target();
    EXPECT_EQ(after.planes[0][0], 32768);
    EXPECT_EQ(after.planes[1][0], 16384);
    EXPECT_EQ(after.planes[2][0], 0);
    EXPECT_EQ(after.planes[0][1], 32767);
    EXPECT_EQ(after.planes[1][1], 16384);
    EXPECT_EQ(after.planes[2][1], 1);
}

TEST_F(Codec, FloatLayersMapTheirFirstBandsRange)
{
    struct Case
    {
        const char* name;
        Sample sample;
        double scale;
        std::vector<uint16_t> colours; // of pixel 0 of rows 0 and 1
    };
    // Row 0 spans 0.125..0.625 (scale 2); row 1 holds values outside that range, clamped.
    auto ranged = [](int p, int x, int y) -> float
    {
        if (p == 3) return 1.0f;
        if (y == 0) return x == 0 ? 0.25f : (x == 1 ? 0.125f : 0.625f);
        return x == 0 ? (p == 0 ? 0.0625f : 0.875f) : 0.5f;
    };
    const Case cases[] = {
        {"one value everywhere",
         [](int p, int, int) { return p == 3 ? 1.0f : 0.25f; },
         0.0,
         {0, 0, 0, 0, 0, 0}},
        {"later bands clamped", ranged, 2.0, {16383, 16383, 16383, 0, 65535, 65535}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.document = Document(kHostModeRGB96, 3, 2, c.sample);
        HostBandByteLimit = 3 * 8; // one row of the 16-bit file format a band
        Regions(IntRect(0, 0, 3, 2), IntRect(0, 0, 3, 2));
        PsPluginDecoder d;
        ASSERT_TRUE(Header(d));
        ASSERT_EQ(d.imageInfo->GetPixelFormat(), PixelFormat(kPixelArgb64));
        std::vector<uint8_t> rows;
        ASSERT_TRUE(ReadAll(d, rows));
        EXPECT_NEAR(GetHostDocumentFloatScale(), c.scale, 1e-9);
        EXPECT_NEAR(HostFloatMapping.scale, c.scale, 1e-9);
        const auto* v = reinterpret_cast<const uint16_t*>(rows.data());
        // Type 27 keeps red in the third value: the host's first plane lands there.
        const std::vector<uint16_t> got = {v[2], v[1], v[0], v[12 + 2], v[12 + 1], v[12 + 0]};
        EXPECT_EQ(got, c.colours);
        EXPECT_EQ(v[3], 65535) << "alpha is not offset";
    }
    // A whole-document read puts the range back to 0..1.
    Regions(IntRect(0, 0, 0, 0), IntRect(0, 0, 0, 0), true);
    PsPluginDecoder whole;
    ASSERT_TRUE(Header(whole));
    std::vector<uint8_t> rows;
    ASSERT_TRUE(ReadAll(whole, rows));
    EXPECT_EQ(GetHostDocumentFloatScale(), 1.0);
}

// Every host format the table gives, read at 100% and written back, leaves the layer as it was.
TEST_F(Codec, EveryHostFormatRoundTrips)
{
    struct Case
    {
        int mode;
        bool background;
    };
    const int modes[] = {kHostModeGray,  kHostModeGray16, kHostModeGray32, kHostModeRGB,  kHostModeRGB48,
                         kHostModeRGB96, kHostModeLab,    kHostModeLab48,  kHostModeCMYK, kHostModeCMYK64};
    std::vector<Case> cases;
    for (int m : modes)
        for (bool b : {false, true})
            cases.push_back({m, b});
    for (const Case& c : cases)
    {
        HostDocument probe;
        probe.mode = c.mode;
        const int depth = probe.Depth();
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.background ? " background" : " layer"));
        host.document = Document(c.mode, 5, 4, Varied(depth), c.background);
        Regions(IntRect(0, 0, 5, 4), IntRect(0, 0, 5, 4));
        const HostLayer before = Target();
        PsPluginDecoder d;
        ASSERT_TRUE(Header(d));
        std::vector<uint8_t> rows;
        ASSERT_TRUE(ReadAll(d, rows));
        ASSERT_TRUE(WriteAll(*d.imageInfo, rows));
        const HostLayer& after = Target();
        ASSERT_EQ(after.planes.size(), before.planes.size());
        const double tolerance = depth == 32 ? 2 * HostFloatMapping.span / 65535 : 0;
        for (size_t p = 0; p < before.planes.size(); ++p)
            for (size_t i = 0; i < before.planes[p].size(); ++i)
                ASSERT_NEAR(after.planes[p][i], before.planes[p][i], tolerance)
                    << "plane " << p << " sample " << i;
    }
}

TEST_F(Codec, TheOldLayerOutsideASmallerDestinationIsDeleted)
{
    struct Case
    {
        const char* name;
        IntRect source, destination;
        bool deletes;
    };
    const Case cases[] = {
        {"smaller destination", IntRect(0, 0, 6, 4), IntRect(0, 0, 3, 2), true},
        {"containing destination", IntRect(1, 1, 2, 2), IntRect(0, 0, 6, 4), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.document = Document(kHostModeRGB, 6, 4, [](int, int, int) { return 200.0f; });
        Regions(c.source, c.destination);
        tc::ImageInfo info;
        info.Set(c.destination.width, c.destination.height, PixelFormat::FromCmsFormat(0x40099), 72, 72);
        std::vector<uint8_t> rows(size_t(c.destination.width) * size_t(c.destination.height) * 4, 9);
        ASSERT_TRUE(WriteAll(info, rows));
        const HostLayer& l = Target();
        auto at = [&](int p, int x, int y)
        {
            const int lx = x - l.x, ly = y - l.y;
            if (lx < 0 || ly < 0 || lx >= l.width || ly >= l.height) return 0.0f;
            return l.planes[size_t(p)][size_t(ly) * size_t(l.width) + size_t(lx)];
        };
        EXPECT_EQ(at(0, 0, 0), 9);
        EXPECT_EQ(at(3, c.destination.width - 1, c.destination.height - 1), 9);
        // Outside the destination: transparent when deleted, the old pixels otherwise.
        EXPECT_EQ(at(3, 5, 3), c.deletes ? 0.0f : 9.0f);
        if (!c.deletes)
        {
            EXPECT_EQ(at(0, 5, 3), 9);
        }
        EXPECT_TRUE(host.document.selection.empty()) << "nothing stays selected";
    }
    // The destination cannot be selected: nothing is inverted or deleted, so the new layer stays.
    host.document = Document(kHostModeRGB, 6, 4, [](int, int, int) { return 200.0f; });
    Regions(IntRect(0, 0, 6, 4), IntRect(0, 0, 3, 2));
    const HostDocument before = host.document;
    host.FailCall(1);
    EXPECT_FALSE(ClearOutsideDestination());
    host.FailCall(0);
    EXPECT_EQ(host.document.layers, before.layers);
    EXPECT_TRUE(host.document.selection.empty());
}

TEST_F(Codec, FailedTransfersFailTheRowAndLeaveNoBand)
{
    host.document = Document(kHostModeRGB, 4, 4, Varied(8));
    HostBandByteLimit = 2 * 4 * 4;
    Regions(IntRect(0, 0, 4, 4), IntRect(0, 0, 4, 4));
    PsPluginDecoder d;
    ASSERT_TRUE(Header(d));
    ImageRow row(*d.imageInfo);
    // The first band's play fails: the row fails and the failure is recorded; the next read of
    // the same band asks again instead of reading a buffer that is gone.
    host.AnswerPlays(1, 1, kHostErrParam);
    EXPECT_FALSE(d.ReadNativeRow(1, row));
    EXPECT_EQ(RowTransferFailure, 1);
    const int plays = host.filterPlays;
    EXPECT_TRUE(d.ReadNativeRow(1, row));
    EXPECT_EQ(host.filterPlays, plays + 1);
    // The same when a band is held, whose buffer the next answer would have reused.
    RowTransferFailure = 0;
    host.AnswerPlays(1, 1, kHostErrParam);
    EXPECT_FALSE(d.ReadNativeRow(3, row));
    EXPECT_EQ(RowTransferFailure, 1);
    EXPECT_TRUE(d.ReadNativeRow(3, row));
    EXPECT_TRUE(d.ReadNativeRow(2, row));
    const HostLayer& l = Target();
    for (int x = 0; x < 4; ++x)
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(row.GetData()[x * 4 + p], uint8_t(l.planes[size_t(p)][size_t(2 * 4 + x)]));

    // A write whose band is refused fails its row and changes nothing; so does one that stops
    // before its last row. Neither leaks its band.
    RowTransferFailure = 0;
    const HostDocument before = host.document;
    tc::ImageInfo info;
    info.Set(4, 4, PixelFormat::FromCmsFormat(0x40099), 72, 72);
    std::vector<uint8_t> rows(4 * 4 * 4, 1);
    host.AnswerPlays(1, 1, kHostErrParam);
    EXPECT_FALSE(WriteAll(info, rows));
    EXPECT_EQ(RowTransferFailure, 1);
    EXPECT_EQ(host.document.layers, before.layers);
    {
        PsPluginEncoder e;
        ASSERT_TRUE(e.Open(nullptr, info, 1, 1));
        ImageRow one(info);
        std::memset(one.GetData(), 1, size_t(one.GetByteCount()));
        ASSERT_TRUE(e.WriteNextRow(one));
        e.Close(false);
    }
    EXPECT_EQ(host.document.layers, before.layers);
}

// A job's worker hands each band to a sending thread and goes on with the next one: a band that
// could not cross fails the first row of the band after it, records the transfer failure, and
// leaves the document as it was. Without an application nothing answers the sender, which is
// how its send fails here.
TEST_F(Codec, AWorkersBandThatCannotCrossFailsTheNextBand)
{
    tc::ImageInfo info;
    info.Set(3, 7, PixelFormat::FromCmsFormat(0x40099), 72, 72);
    std::vector<uint8_t> rows(3 * 7 * 4, 5);
    HostBandByteLimit = 2 * 3 * 4;
    host.document = Document(kHostModeRGB, 3, 7, [](int, int, int) { return 9.0f; });
    Regions(IntRect(0, 0, 3, 7), IntRect(0, 0, 3, 7));
    const HostDocument before = host.document;
    RowTransferFailure = 0;
    struct Writer : ZelThread
    {
        const tc::ImageInfo* info = nullptr;
        int failedRow = -1;
        int32_t failure = 0;
        void Run() override
        {
            PsPluginEncoder e;
            if (!e.Open(nullptr, *info, 1, 1)) return;
            ImageRow row(*info);
            std::memset(row.GetData(), 5, size_t(row.GetByteCount()));
            for (int r = 0; r < info->GetHeight() && failedRow < 0; ++r)
                if (!e.WriteNextRow(row)) failedRow = r;
            failure = RowTransferFailure;
        }
    } writer;
    writer.info = &info;
    ASSERT_EQ(writer.Start(), 0);
    ASSERT_TRUE(writer.Wait(20000));
    // Rows 0-1 went off with the second band's first row; the third band's first row finds out.
    EXPECT_EQ(writer.failedRow, 4);
    EXPECT_EQ(writer.failure, 1);
    EXPECT_EQ(host.document.layers, before.layers);
    RowTransferFailure = 0;
}

// The writer keeps one band buffer for all its bands: each band, also the shorter last one,
// must carry its own rows to its own place, and a band that fails to cross still frees it.
TEST_F(Codec, EveryBandOfAWriteLandsInPlace)
{
    tc::ImageInfo info;
    info.Set(3, 7, PixelFormat::FromCmsFormat(0x40099), 72, 72);
    std::vector<uint8_t> rows(3 * 7 * 4);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = uint8_t(i * 7 + 3);
    // Bands of two rows: 0-1, 2-3, 4-5 and the single row 6.
    HostBandByteLimit = 2 * 3 * 4;
    struct Case
    {
        const char* name;
        int failingBand; // -1: every band crosses
    };
    for (const Case& c : {Case{"all bands cross", -1}, Case{"the second band fails", 1},
                          Case{"the clipped last band fails", 3}})
    {
        SCOPED_TRACE(c.name);
        host.document = Document(kHostModeRGB, 3, 7, [](int, int, int) { return 9.0f; });
        Regions(IntRect(0, 0, 3, 7), IntRect(0, 0, 3, 7));
        RowTransferFailure = 0;
        if (c.failingBand >= 0) host.AnswerPlays(c.failingBand + 1, 1, kHostErrParam);
        const int plays = host.filterPlays;
        EXPECT_EQ(WriteAll(info, rows), c.failingBand < 0);
        EXPECT_EQ(RowTransferFailure, c.failingBand < 0 ? 0 : 1);
        // A failed band ends the write: no later band is sent.
        EXPECT_EQ(host.filterPlays - plays, c.failingBand < 0 ? 4 : c.failingBand + 1);
        const HostLayer& l = Target();
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 3; ++x)
                for (int p = 0; p < 4; ++p)
                {
                    const bool written = c.failingBand < 0 || y / 2 < c.failingBand;
                    const float want = written ? float(rows[size_t(y * 3 + x) * 4 + size_t(p)]) : 9.0f;
                    ASSERT_EQ(l.planes[size_t(p)][size_t(y * 3 + x)], want) << "row " << y << " x " << x;
                }
    }
}

// Export mode: the host's own loop hands the merged image over through the record.
struct ExportRun
{
    bool header = false;
    std::unique_ptr<tc::ImageInfo> info;
    std::vector<uint8_t> rows;
    bool rowsOk = false;
    bool withProfile = false;
    std::string profile;
};
ExportRun* CurrentRun = nullptr;

void ExportEntryUnderTest(int16_t selector, void* record, HostHandle*, int16_t* result)
{
    if (selector != kHostExportStart) return;
    auto* r = static_cast<HostExportRecord*>(record);
    HostParameterBlock block{result, r};
    ExportParameterBlock = &block;
    SetExportRecord(r);
    ExportRun& run = *CurrentRun;
    if (run.withProfile)
    {
        r->canUseICCProfiles = 1;
        r->iCCprofileSize = int32_t(run.profile.size());
        r->iCCprofileData = r->handleProcs->newProc(r->iCCprofileSize);
        std::memcpy(*r->iCCprofileData, run.profile.data(), run.profile.size());
    }
    {
        PsPluginDecoder d;
        d.imageInfo = new tc::ImageInfo();
        run.header = d.ReadHeader(3);
        if (run.header)
        {
            run.info = std::make_unique<tc::ImageInfo>(*d.imageInfo);
            ImageRow row(*d.imageInfo);
            run.rowsOk = true;
            for (int y = 0; y < d.imageInfo->GetHeight() && run.rowsOk; ++y)
            {
                run.rowsOk = d.ReadNativeRow(uint32_t(y), row);
                if (run.rowsOk)
                    run.rows.insert(run.rows.end(), row.GetData(), row.GetData() + row.GetByteCount());
            }
        }
        d.CloseFormat(false);
    }
    if (run.withProfile)
    {
        r->handleProcs->disposeProc(r->iCCprofileData);
        r->iCCprofileData = nullptr;
    }
    SetExportRecord(nullptr);
    ExportParameterBlock = nullptr;
}

TEST_F(Codec, ExportModeReadsTheRecordsImageAndProperties)
{
    host.document = Document(kHostModeRGB, 5, 3, Varied(8), true);
    host.document.exportMaxData = 5 * 3; // one row a band
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Ornaxo";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    host.document.blobs["EXIF"] = std::string(blob.begin(), blob.end());
    Exiv2::XmpData xmp;
    xmp["Xmp.dc.title"] = "Test";
    std::string packet;
    ASSERT_EQ(Exiv2::XmpParser::encode(packet, xmp), 0);
    host.document.blobs["xmpd"] = packet;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(srgb, nullptr, &size);
    std::string profile(size, '\0');
    cmsSaveProfileToMem(srgb, profile.data(), &size);
    cmsCloseProfile(srgb);

    ExportRun run;
    run.withProfile = true;
    run.profile = profile;
    CurrentRun = &run;
    EXPECT_EQ(host.CallExport(ExportEntryUnderTest), 0);
    ASSERT_TRUE(run.header);
    ASSERT_TRUE(run.info);
    EXPECT_EQ(run.info->GetWidth(), 5);
    EXPECT_EQ(run.info->GetHeight(), 3);
    EXPECT_EQ(run.info->GetPixelFormat(), PixelFormat(kPixelBgr24));
    EXPECT_DOUBLE_EQ(run.info->GetXDpi(), 200.0);
    ASSERT_TRUE(run.info->GetIccProfile());
    EXPECT_EQ(run.info->GetIccProfileName(), String("ICC Profile"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(run.info->GetIccProfileData()),
                          run.info->GetIccProfileSize()),
              profile);
    ASSERT_NE(run.info->metadata, nullptr);
    ASSERT_TRUE(run.rowsOk);
    std::vector<uint8_t> expected;
    const HostLayer& bg = host.document.backgroundLayer;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int p = 0; p < 3; ++p)
                expected.push_back(uint8_t(bg.planes[size_t(p)][size_t(y) * 5 + size_t(x)]));
    EXPECT_EQ(run.rows, expected);

    // The user aborts at the first check: the row fails and the call answers cancelled.
    host.document.abortAfter = 0;
    ExportRun aborted;
    CurrentRun = &aborted;
    EXPECT_EQ(host.CallExport(ExportEntryUnderTest), kHostErrCancelled);
    EXPECT_TRUE(aborted.header);
    EXPECT_FALSE(aborted.rowsOk);
    CurrentRun = nullptr;
}
} // namespace
