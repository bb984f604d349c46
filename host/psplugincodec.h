// The host plug-in codec: the application opens the path "plugin" like any image, and this
// codec reads the host document's pixels instead of a file and writes the result back into
// the document. Reading goes through the export record in export mode and through the proxy
// commands band by band in automation mode; writing is possible in automation mode only.
#pragma once

#include <cstdint>

#include "formats/formatcodec.h"
#include "formats/formatdecoder.h"
#include "formats/formatencoder.h"
#include "host/proxycommand.h"
#include "host/sdk/hostsdk.h"

class PsPluginCodec : public FormatCodec
{
public:
    bool IsInternal() const override { return true; }
    String GetDescription() const override;
    FormatDecoder* CreateDecoder() const override;
    FormatEncoder* CreateEncoder() const override;
    String GetExtensions() const override;

    static FormatCodec* Create();
};

class PsPluginDecoder : public FormatDecoder
{
public:
    ~PsPluginDecoder() override;

    void CloseFormat(bool finish) override;
    bool SupportsRandomAccess() override { return true; }
    bool ReadHeader(int mode) override;
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t row, ImageRow& out) override;

private:
    void DropBand();

    bool rangeKnown = false;
    // The region and mode the header was read for. A decoder opened before a job set its own
    // region (the recorded run's source reads ahead while the jobs start) goes on reading the
    // image it announced, not rows of another region in another layout.
    bool wholeDocument = true;
    int32_t regionY = 0;
    ProxyRowRequest band{-1, 0, -1, 0, -1, -1};
    uint32_t bandRows = 1;
    uint8_t* bandBuffer = nullptr;
    // Automation mode: the size of the band's buffer, which the next band is read into when it
    // fits.
    uint64_t bandCapacity = 0;
    int32_t bandFirstRow = 0;
    int32_t bandHeight = 0;
    int32_t bandRowBytes = 0;
};

class PsPluginEncoder : public FormatEncoder
{
public:
    ~PsPluginEncoder() override;

    void CloseFormat(bool finish) override;
    bool IsBottomUp() { return false; }
    uint32_t GetFormatCount() override { return 1; }
    const PixelFormat* GetFormats() override;
    bool BeginWrite() override;
    bool WriteRow(const ImageRow& row) override;

    // Sends the held band; false when the filter plug-in could not write it, and then the
    // buffer is freed. A band that went through keeps its buffer for the next band.
    // A job's worker hands the send to a thread of its own and goes on with the next band in
    // the second buffer, as the host copies the last one: the next FlushBand (and the last row)
    // first waits for that send, and a failed one fails the row then. One send at a time, so the
    // commands still never overlap.
    bool FlushBand();

private:
    class BandSend;
    void DropBand();
    // Waits for the band being sent, if any; false when it did not go through.
    bool FinishSend();

    int32_t top = -1, left = 0, bottom = -1, right = 0;
    int16_t firstPlane = 0, lastPlane = 0;
    uint32_t bandRows = 1;
    // The buffer stays from band to band (the first band is the largest): a fresh block of
    // tens of megabytes a band costs more in page faults than filling it.
    uint8_t* bandBuffer = nullptr;
    uint64_t bandCapacity = 0;
    // The band being sent while bandBuffer fills, and its sender.
    uint8_t* sendingBuffer = nullptr;
    uint64_t sendingCapacity = 0;
    BandSend* sending = nullptr;
    int32_t bandFirstRow = 0;
    int32_t bandRowBytes = 0;
};

// Whether the host document holds 32-bit floats that the codec maps into 16 bits, and the
// range it maps them from; shared by the reader and the writer so a layer goes back into the
// range it came from.
struct HostFloatRange
{
    double offset = 0, span = 1, scale = 1;
};
extern bool HostFloatData;
extern HostFloatRange HostFloatMapping;
// Puts the range back to 0..1 (scale 1), also for the grain amounts that follow it.
void ResetHostFloatRange();

// Bands of the proxy commands hold at most this many bytes of the file format's rows (float
// output twice that); tests make it small to see bands end and start.
constexpr uint32_t kHostBandBytes = 0x3000000;
extern uint32_t HostBandByteLimit;

// Band commands of the current run and the seconds they took, waits for the host's thread
// included; the automation entry clears them when a run starts and prints them at its end when
// the environment has OV_BAND_TIMES, which is how the speed figures separate the transfers.
struct HostBandTimes
{
    int32_t reads = 0, writes = 0;
    double readSeconds = 0, writeSeconds = 0;
};
extern HostBandTimes BandTransferTimes;

struct HostImageSize
{
    int32_t width = 0, height = 0;
};
// The source region's size when one is set, else the export record's image size.
HostImageSize GetHostImageSize();
extern HostImageSize LastHostImageSize;

bool ExportImageInfo(const HostExportRecord* record, tc::ImageInfo& info);
// Asks the host for the band through the export record; false with no buffer when it gives none.
bool AdvanceExportRows(const ProxyRowRequest& request, uint8_t** buffer, int32_t* rowBytes);
// Asks the filter plug-in for the band on the GUI thread. A failure records the row-transfer
// failure (RowTransferFailure = 1) and answers false. wholeDocument 0 or 1 reads the band in that
// mode whatever the current job's mode is (-1: the current one). reuse is a band buffer of the
// caller's (ZelMalloc, reuseBytes long) the answer is read into when it fits; it is taken over
// either way (it comes back as the band, or it is freed).
bool RequestPluginRows(const ProxyRowRequest& request, int wholeDocument = -1, void* reuse = nullptr,
                       uint64_t reuseBytes = 0);
// Deletes what the old layer left outside the destination, then deselects; stops at the
// first step that fails. Runs on the host's thread.
bool ClearOutsideDestination();
