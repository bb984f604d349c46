/*
 * Moves pixels between image rows and the host application, a band of rows at a time. In
 * automation mode the decoder plays proxy commands to the filter plug-in on the host's thread and
 * takes the band from ProxySenderState.reply; otherwise it advances the host's export record. The
 * encoder works only in automation mode, filling one band while a thread of its own sends the one
 * before. Both sides depend on CurrentHostRegions for origins, and on HostFloatData and
 * HostFloatMapping, which the reader must set before the writer can undo its conversion.
 * ReadHeader or BeginWrite has to come before the first row, because each fixes the number of rows
 * in a band.
 */
#include "host/psplugincodec.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "formats/metadata/tcexiv.h"
#include "host/exportentry.h"
#include "host/hostdocmodel.h"
#include "host/suites/hosthandles.h"
#include "libs/gfxlib/neuralstages.h"
#include "libs/wxapp/runfunc.h"
#include "zel/zelfile.h"
#include "zel/zelmem.h"
#include "zel/zelthread.h"

// True when the host holds 32 bits a channel but the image format has 16: band samples are then
// floats, while image rows stay 16-bit integers. ReadHeader sets it, and both the row reader and
// the row writer choose their sample size by it.
bool HostFloatData = false;
// The reader computes (v - offset) * scale and the writer value * span + offset. With offset -1,
// span 4 and scale 0.25, a host sample of 1 becomes 0.5 and is written back as 1.
HostFloatRange HostFloatMapping;
HostImageSize LastHostImageSize;
// Limits bands in automation mode only; in export mode the record's maxData takes its place.
uint32_t HostBandByteLimit = kHostBandBytes;
HostBandTimes BandTransferTimes;

namespace
{
// Keeps the mapping and the document's float scale in step; setting HostFloatMapping alone would
// leave the other with an old scale.
void SetFloatRange(double offset, double span, double scale)
{
    HostFloatMapping = {offset, span, scale};
    SetHostDocumentFloatScale(scale);
}

// The arguments and result of one command on their way to the host's thread. It lives on the stack
// of SendCommand, which therefore has to wait for the call. The result stays -1, a failure, until
// the command has run.
struct CommandCall
{
    uint32_t command = 0;
    ProxyDocumentRecord* record = nullptr;
    int32_t result = -1;
    int wholeDocument = -1; // 0 or 1: the mode of this command alone
    // A band buffer for a 'Prim' answer to reuse; the host's side takes it over.
    void* spare = nullptr;
    uint64_t spareBytes = 0;
};

bool SendOnHostThread(void* user)
{
    auto* call = static_cast<CommandCall*>(user);
    // The job's mode is set on this thread too; a command in another mode puts it back after.
    const bool mode = ProxySenderState.wholeDocument;
    // A negative value leaves the mode already in the sender's state.
    if (call->wholeDocument >= 0) ProxySenderState.wholeDocument = call->wholeDocument != 0;
    ProxySenderState.spareBand = call->spare;
    ProxySenderState.spareBytes = call->spareBytes;
    // SendProxyCommand uses up or frees the spare band, so the pointer is cleared here; otherwise
    // SendCommand would free the same buffer a second time.
    call->spare = nullptr;
    call->result = SendProxyCommand(call->command, call->record);
    ProxySenderState.wholeDocument = mode;
    return call->result == 0;
}

// The host may only be called on its own thread; a worker hands the command over and waits.
bool SendCommand(uint32_t command, ProxyDocumentRecord* record, int wholeDocument = -1, void* spare = nullptr,
                 uint64_t spareBytes = 0)
{
    CommandCall call;
    call.command = command;
    call.record = record;
    call.wholeDocument = wholeDocument;
    call.spare = spare;
    call.spareBytes = spareBytes;
    const bool sent = RunOnGuiThread(SendOnHostThread, &call, kRunWait | kRunBlockInput);
    // A call given up before it ran still holds its spare band.
    ZelFree(call.spare);
    return sent;
}

// A band the thread gave up on because it was asked to stop (the user aborted the run) belongs
// to the stop, which the run reports as a cancel; only a band that failed to cross is a transfer
// failure.
void NoteTransferFailure()
{
    // A thread without a ZelThread object has no stop request to look at, so its failure is
    // recorded as a transfer failure.
    const ZelThread* self = ZelThread::GetCurrent();
    if (self && self->stopRequested.load() != 0) return;
    RowTransferFailure = 1;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool ClearOnHostThread(void*)
{
    return ClearOutsideDestination();
}

// The source region's origin, or the document's when no region is set (export mode).
int32_t SourceX()
{
    // A source width of 0 is what marks the region as unset, here and wherever the source region
    // is used for a size.
    return CurrentHostRegions.source.width != 0 ? CurrentHostRegions.source.x : 0;
}
int32_t SourceY()
{
    return CurrentHostRegions.source.width != 0 ? CurrentHostRegions.source.y : 0;
}

// Whole rows that fit the limit, between 1 and the largest signed 32-bit number. A limit of
// 1,000,000 with rows of 3,000 bytes gives 333; a row of 2,000,000 bytes gives 1. A row size of 0
// avoids the division and takes the limit itself as the count.
uint32_t RowsPerBand(uint64_t limit, uint64_t rowBytes)
{
    const uint64_t rows = rowBytes ? limit / rowBytes : limit;
    // A row larger than the limit still moves, one row a band.
    return uint32_t(std::clamp<uint64_t>(rows, 1, 0x7FFFFFFF));
}

// The models whose 16-bit samples need no exchange of channels after conversion. Alpha RGB is
// handled apart by the callers, and a 16-bit row of a model in neither group is refused.
bool EndsMonochromeModel(ColourModel m)
{
    return m == ColourModelGray || m == ColourModelGrayAlpha || m == ColourModelBgr || m == ColourModelCmyk ||
           m == ColourModelLab;
}
} // namespace

void ResetHostFloatRange()
{
    // The identity mapping: samples pass unchanged apart from the later clamp.
    SetFloatRange(0, 1, 1);
}

// ---------------------------------------------------------------------------------------------
// The codec

String PsPluginCodec::GetDescription() const
{
    return String("Plugin");
}

FormatDecoder* PsPluginCodec::CreateDecoder() const
{
    return new PsPluginDecoder();
}

FormatEncoder* PsPluginCodec::CreateEncoder() const
{
    return new PsPluginEncoder();
}

String PsPluginCodec::GetExtensions() const
{
    return String("plugin");
}

FormatCodec* PsPluginCodec::Create()
{
    return new PsPluginCodec();
}

// ---------------------------------------------------------------------------------------------
// Host helpers

HostImageSize GetHostImageSize()
{
    // A set source region wins over the export record's size. The answer is also kept in
    // LastHostImageSize, so a call has that side effect.
    HostImageSize size;
    if (CurrentHostRegions.source.width != 0)
        size = {CurrentHostRegions.source.width, CurrentHostRegions.source.height};
    else
    {
        const ExportImageSize e = ExportHostImageSize();
        size = {e.width, e.height};
    }
    LastHostImageSize = size;
    return size;
}

// Fills info only when there is a record and its mode has a pixel format; on failure info is
// untouched. The resolutions are 16.16 fixed point: 4718592 / 65536 is 72.
bool ExportImageInfo(const HostExportRecord* record, tc::ImageInfo& info)
{
    if (!record) return false;
    const PixelFormat format = HostModeToPixelFormat(false, nullptr);
    if (format.GetTypeCode() == 0) return false;
    const HostImageSize size = GetHostImageSize();
    info.Set(size.width, size.height, format, record->imageHRes / 65536.0, record->imageVRes / 65536.0);
    return true;
}

// Has the host fill its own buffer with the requested rectangle and every plane. The buffer
// remains the host's and must not be freed by the caller. On failure both outputs are null and
// zero.
bool AdvanceExportRows(const ProxyRowRequest& request, uint8_t** buffer, int32_t* rowBytes)
{
    *buffer = nullptr;
    *rowBytes = 0;
    HostExportRecord* r = GetExportRecord();
    if (!r || !r->advanceState) return false;
    r->loPlane = 0;
    r->hiPlane = int16_t(r->planes - 1);
    // The 32-bit rectangle counts only when both the host supports it and the plug-in has switched
    // it on; otherwise the 16-bit one is filled.
    if (r->HostSupports32BitCoordinates && r->PluginUsing32BitCoordinates)
        r->theRect32 = {request.top, request.left, request.bottom, request.right};
    else
        r->theRect = {int16_t(request.top), int16_t(request.left), int16_t(request.bottom),
                      int16_t(request.right)};
    // An advance that succeeds but leaves no data is a failure too.
    if (r->advanceState() != kHostNoErr || !r->data) return false;
    *buffer = static_cast<uint8_t*>(r->data);
    *rowBytes = r->rowBytes;
    return true;
}

// Asks the filter for a band, which arrives in ProxySenderState.reply for the caller to take over.
// The reuse buffer is given away whatever the result, so the caller must not touch it again. The
// measured time includes waiting for the host's thread, and failed reads are counted.
bool RequestPluginRows(const ProxyRowRequest& request, int wholeDocument, void* reuse, uint64_t reuseBytes)
{
    ProxySenderState.request = request;
    const auto start = std::chrono::steady_clock::now();
    const bool sent = SendCommand(kProxyReadImage, nullptr, wholeDocument, reuse, reuseBytes);
    ++BandTransferTimes.reads;
    BandTransferTimes.readSeconds += SecondsSince(start);
    if (sent) return true;
    NoteTransferFailure();
    return false;
}

bool ClearOutsideDestination()
{
    const IntRect& destination = CurrentHostRegions.destination;
    // Only pixels of the source that lie outside the destination need clearing. A 100 by 100
    // source within a 120 by 120 destination at the same origin gives a union equal to the
    // destination, so nothing is done; with an 80 by 80 destination the union is larger and the
    // steps below run.
    IntRect both = CurrentHostRegions.source;
    both.Union(destination);
    if (both == destination) return true;
    // Each step needs the one before: inverting or deleting without the destination selected
    // would clear the new layer itself.
    if (!SetHostSelection(destination)) return false;
    if (!InvertHostSelection()) return false;
    if (!DeleteHostSelection()) return false;
    return SetHostSelection(IntRect(0, 0, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Reading

PsPluginDecoder::~PsPluginDecoder()
{
    DropBand();
}

void PsPluginDecoder::DropBand()
{
    // In automation mode the band is a ZelMalloc buffer the decoder owns; in export mode it is the
    // host's memory and is merely forgotten.
    if (IsAutomationMode()) ZelFree(bandBuffer);
    bandBuffer = nullptr;
    bandCapacity = 0;
    // With top and bottom equal no row falls inside, so the next read asks for a band. Left, right
    // and the planes are kept, because ReadNativeRow builds its next request from them.
    band.top = band.bottom = -1;
    bandHeight = 0;
    bandRowBytes = 0;
}

void PsPluginDecoder::CloseFormat(bool)
{
    if (IsAutomationMode())
        DropBand();
    else
    {
        bandBuffer = nullptr;
        band.top = band.bottom = -1;
        EmptyExportRect();
    }
}

// Mode 0 only tests that the file is empty, as the pixels come from the host and not from the
// file. Mode 1 stops before the metadata is read. Automation mode returns earlier still, with
// neither profile nor metadata.
bool PsPluginDecoder::ReadHeader(int mode)
{
    if (mode == 0) return file && file->Length() == 0;
    if (!imageInfo) return false;
    DropBand();
    int32_t width = 0;
    const HostExportRecord* record = IsAutomationMode() ? nullptr : GetExportRecord();
    if (IsAutomationMode())
    {
        ProxyDocumentRecord doc{};
        const bool whole = CurrentHostRegions.wholeDocument;
        // The command can succeed with an answer that carries no record, which leaves doc as
        // initialised above; hence the separate check of the format.
        if (!SendCommand(whole ? kProxyDocumentInfo : kProxyLayerInfo, &doc)) return false;
        if (!doc.format.IsValid()) return Report(kCodecError, "No support for this image mode.");
        int32_t w = doc.width, h = doc.height;
        // A set region replaces only the size; format and resolution still come from the answer.
        if (CurrentHostRegions.source.width != 0)
            w = CurrentHostRegions.source.width, h = CurrentHostRegions.source.height;
        SetSizeFormatAndDpi(w, h, doc.format, doc.hRes / 65536.0, doc.vRes / 65536.0);
        HostFloatData = doc.format.GetBitsPerChannel() == 16 && doc.depth == 32;
        width = w;
    }
    else
    {
        if (!ExportImageInfo(record, *imageInfo)) return false;
        HostFloatData = imageInfo->GetPixelFormat().GetBitsPerChannel() == 16 && record->depth == 32;
        width = imageInfo->GetWidth();
    }
    // The mode and the region's origin are copied, so that rows read later keep to them even if
    // the shared regions change for another job.
    wholeDocument = CurrentHostRegions.wholeDocument;
    regionY = SourceY();
    band.left = SourceX();
    band.right = band.left + width;
    band.top = band.bottom = -1;
    // Bits are rounded up to whole bytes: 10 pixels of 1 bit make (10 + 7) / 8 = 2 bytes.
    const uint64_t rowBytes =
        (uint64_t(imageInfo->GetPixelFormat().GetBitsPerPixel()) * uint64_t(width) + 7) / 8;
    if (IsAutomationMode())
    {
        // No plane range is chosen here; the request carries -1 for both ends to the filter.
        band.firstPlane = band.lastPlane = -1;
        bandRows = RowsPerBand(HostBandByteLimit, rowBytes);
        return true;
    }
    // The host hands 32-bit documents over as floats, four bytes a plane.
    const uint64_t hostRowBytes =
        record->depth == 32 ? uint64_t(record->planes) * 4 * uint64_t(width) : rowBytes;
    // A negative maxData counts as 0, which still gives bands of one row.
    bandRows = RowsPerBand(uint64_t(std::max(record->maxData, 0)), hostRowBytes);
    band.firstPlane = 0;
    band.lastPlane = int16_t(record->planes - 1);
    if (record->canUseICCProfiles && record->iCCprofileSize > 0 && record->iCCprofileData)
    {
        const char* p = LockHostHandle(record->handleProcs, record->iCCprofileData, false);
        // A handle that yields no pointer only costs the image its profile; the header still
        // succeeds. The unlock comes after the profile has been set, since the pointer is used
        // until then.
        if (p)
        {
            imageInfo->SetIccProfile(reinterpret_cast<const uint8_t*>(p), uint32_t(record->iCCprofileSize),
                                     "ICC Profile");
            UnlockHostHandle(record->handleProcs, record->iCCprofileData);
        }
    }
    if (mode == 1) return true;
    tcExiv metadata;
    bool found = ReadHostProperty(&metadata, 1);
    // The call stands before "|| found" on purpose: the other way round, a property found earlier
    // would keep this one from being read.
    found = ReadHostProperty(&metadata, 2) || found;
    found = ReadHostProperty(&metadata, 8) || found;
    // The image gets a clone because the local object ends with this method.
    if (found) imageInfo->SetMetadata(CloneMetadata(&metadata));
    return true;
}

// Rows may be asked for in any order. One outside the held band drops that band and fetches a new
// one starting at the row itself, so reading upwards costs a transfer for each row. The row is
// then converted from host samples to the format of out.
bool PsPluginDecoder::ReadNativeRow(uint32_t row, ImageRow& out)
{
    if (!imageInfo) return false;
    const int32_t height = imageInfo->GetHeight();
    // A row at or past the height has no pixels to read.
    if (int64_t(row) >= int64_t(height)) return false;
    const int32_t r = int32_t(row);
    const bool automation = IsAutomationMode();
    HostExportRecord* record = automation ? nullptr : GetExportRecord();
    if (!automation && !record) return false;
    const int32_t y = regionY + r;
    // y and the band's limits are document coordinates, with bottom exclusive, whereas r counts
    // from the top of the region.
    if (!bandBuffer || y < band.top || y >= band.bottom)
    {
        // In automation mode the held band's buffer goes to the next answer to be filled again.
        uint8_t* spare = nullptr;
        uint64_t spareBytes = 0;
        if (automation)
        {
            spare = bandBuffer;
            spareBytes = bandCapacity;
            // Cleared so that DropBand does not free the buffer about to be passed on; its size
            // was saved because DropBand zeroes the capacity.
            bandBuffer = nullptr;
        }
        DropBand();
        ProxyRowRequest request = band;
        request.top = regionY + r;
        // With the region at 50, 100 rows a band and a height of 250, row 200 asks for 250 up to
        // 300: the last band has 50 rows.
        request.bottom = regionY + int32_t(std::min<int64_t>(int64_t(r) + bandRows, height));
        uint8_t* buffer = nullptr;
        int32_t rowBytes = 0;
        uint64_t capacity = 0;
        if (automation)
        {
            if (!RequestPluginRows(request, wholeDocument ? 1 : 0, spare, spareBytes))
            {
                // Send reads a band out of the answer even when that answer brings an error, so a
                // failed request may still have left a buffer, and it belongs to this caller.
                ZelFree(reinterpret_cast<void*>(uintptr_t(ProxySenderState.reply.buffer)));
                ProxySenderState.reply.buffer = 0;
                return false;
            }
            buffer = reinterpret_cast<uint8_t*>(uintptr_t(ProxySenderState.reply.buffer));
            rowBytes = ProxySenderState.reply.rowBytes;
            capacity = ProxySenderState.replyBytes;
            // The band is ours now; the reply must not hand it out twice.
            ProxySenderState.reply.buffer = 0;
            ProxySenderState.reply.rowBytes = 0;
            ProxySenderState.replyBytes = 0;
            // A command can succeed without a usable band; the reply's address is then 0.
            if (!buffer) return false;
        }
        else if (!AdvanceExportRows(request, &buffer, &rowBytes))
            return false;
        // The band is recorded only once its buffer is there. After a failure above it stays
        // empty, and the next row asks again.
        band = request;
        bandBuffer = buffer;
        bandCapacity = capacity;
        bandFirstRow = r;
        bandHeight = request.bottom - request.top;
        bandRowBytes = rowBytes;
    }

    const PixelFormat& format = out.GetPixelFormat();
    const int c = format.GetChannelCount();
    const int b = format.GetBitsPerChannel();
    const ColourModel m = format.GetColourModel();
    const int n = out.GetWidth();
    // Samples from one pixel to the next. The filter's bands hold just the row's channels; the
    // export buffer interleaves all planes, so with 5 planes and 3 channels pixel 2 starts at
    // sample 10.
    const int stride = automation ? c : record->planes;
    const uint64_t sampleBytes = b == 8 ? 1 : (b == 16 ? (HostFloatData ? 4 : 2) : 0);
    // The band must hold what this row takes from it, not only what the destination holds.
    const uint64_t consumed = uint64_t(n) * uint64_t(stride) * sampleBytes;
    // For 100 pixels of 4 float channels the row takes 1600 bytes from the band though it fills
    // only 800 in out, so the larger figure decides. A stride below the channel count would read
    // into the next pixel.
    if (bandRowBytes < 0 || uint64_t(bandRowBytes) < std::max<uint64_t>(consumed, out.GetByteCount()) ||
        stride < c)
        return false;

    if (!automation && record->abortProc && record->abortProc())
    {
        // The cancel code goes into the host's result before the row fails, so that the stop is
        // reported as the user's.
        if (ExportParameterBlock && ExportParameterBlock->result)
            *ExportParameterBlock->result = kHostErrCancelled;
        return false;
    }

    const uint8_t* src = bandBuffer + size_t(r - bandFirstRow) * size_t(bandRowBytes);
    uint8_t* dst = out.GetData();
    if (b == 8)
    {
        const int type = format.GetTypeCode();
        if (c == 4 && m == ColourModelCmyk)
        {
            // The host's CMYK bytes are the complement of the row's: 30 becomes 225. The writer
            // applies the same rule and gets 30 back.
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < 4; ++k)
                    dst[i * 4 + k] = uint8_t(255 - src[size_t(i) * stride + k]);
        }
        else if (m == ColourModelCmyk)
        {
            // Also the five-byte CMYK with its extra channel: it meets this rule before its own
            // rule below, and the writer mirrors that, so the two stay exact inverses.
            const int k = std::min(stride, c);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < k; ++j)
                    dst[i * c + j] = uint8_t(255 - src[size_t(i) * stride + j]);
        }
        else if (format == kPixelArgb32)
        {
            for (int i = 0; i < n; ++i)
            {
                // The host's order is red, green, blue, alpha, and the row's blue comes first: 10,
                // 20, 30, 40 becomes 30, 20, 10, 40.
                const uint8_t* s = src + size_t(i) * stride;
                uint8_t* d = dst + i * 4;
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
            }
        }
        else if (format == kPixelBgr24 || format == kPixelGray8 || format == kPixelGrayAlpha8 ||
                 type != 0x600A1)
        {
            const int bpp = format.GetBytesPerPixel();
            // Without extra planes the row is copied in one piece; otherwise each pixel is copied
            // alone and the planes after its channels are skipped.
            if (stride == c)
                std::memcpy(dst, src, size_t(n) * size_t(bpp));
            else
                for (int i = 0; i < n; ++i)
                    std::memcpy(dst + i * bpp, src + size_t(i) * stride, size_t(bpp));
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const uint8_t* s = src + size_t(i) * stride;
                uint8_t* d = dst + i * 5;
                d[0] = uint8_t(255 - s[3]), d[1] = uint8_t(255 - s[2]), d[2] = uint8_t(255 - s[1]);
                d[3] = uint8_t(255 - s[0]), d[4] = 0;
            }
        }
        return true;
    }
    if (b != 16) return false;
    auto* d16 = reinterpret_cast<uint16_t*>(dst);
    // Exclusive-or with 0xFFFF equals 65535 minus the sample; with 0 it changes nothing.
    const uint16_t invert = m == ColourModelCmyk ? 0xFFFF : 0;
    if (HostFloatData)
    {
        const auto* f = reinterpret_cast<const float*>(src);
        const int k = format.GetColourChannelCount();
        const bool whole = wholeDocument;
        // A layer's float range is measured once, over the colour channels of the whole band held
        // at that moment, with alpha left out. It then stays fixed, since the writer must undo the
        // same mapping for every row.
        if (automation && !whole && !rangeKnown)
        {
            double lo = 1e30, hi = -1e30;
            const int pixels = band.right - band.left;
            for (int32_t j = 0; j < bandHeight; ++j)
            {
                const auto* rowf =
                    reinterpret_cast<const float*>(bandBuffer + size_t(j) * size_t(bandRowBytes));
                for (int i = 0; i < pixels; ++i)
                    for (int q = 0; q < k; ++q)
                    {
                        const double v = rowf[size_t(i) * stride + q];
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
            }
            const double span = hi - lo;
            // A flat band has a span near 0, where 1 / span would be huge or a division by zero.
            // Using the span itself as the scale maps its samples to about 0, and the writer
            // returns them to the offset.
            SetFloatRange(lo, span, span > 1e-10 ? 1 / span : span);
            rangeKnown = true;
        }
        else if (automation && whole && !rangeKnown)
        {
            // Once, at the first row: a whole-document reader still running beside a layer's
            // job must not undo the range that job measured.
            ResetHostFloatRange();
            rangeKnown = true;
        }
        // The exponent below is 1 / 1.65 and lifts 0.25 to about 0.43. Rows of a single layer skip
        // it, because the writer undoes only offset and span.
        const bool gamma = whole || !automation;
        const double offset = HostFloatMapping.offset, scale = HostFloatMapping.scale;
        for (int i = 0; i < n; ++i)
            for (int q = 0; q < c; ++q)
            {
                double v = f[size_t(i) * stride + q];
                if (q < k) v = (v - offset) * scale;
                v = std::clamp(v, 0.0, 1.0);
                if (gamma) v = std::pow(v, 0.6060606060606061);
                // The factor lies just under 65536, so truncation still gives 65535 for 1.0 and
                // cannot wrap round to 0.
                d16[i * c + q] = uint16_t(uint16_t(v * 65535.4) ^ invert);
            }
    }
    else
    {
        const auto* s16 = reinterpret_cast<const uint16_t*>(src);
        for (int i = 0; i < n; ++i)
            for (int q = 0; q < c; ++q)
            {
                const uint32_t s = s16[size_t(i) * stride + q];
                // Host samples run from 0 to 32768 and are doubled, less one from 32768 up: 100
                // becomes 200, 16384 becomes 32768, and 32768 becomes 65535, where plain doubling
                // would overflow to 0.
                d16[i * c + q] = uint16_t(uint16_t(2 * s - (s >= 32768 ? 1 : 0)) ^ invert);
            }
    }
    if (EndsMonochromeModel(m)) return true;
    if (m == ColourModelRgbAlpha)
    {
        if (format == kPixelArgb64)
            for (int i = 0; i < n; ++i)
                std::swap(d16[i * 4], d16[i * 4 + 2]);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Writing

// Sends the band in the 'Pwim' block from a thread of its own, which waits for the GUI thread
// as the worker would have, and gives up as the worker would when it is asked to stop.
class PsPluginEncoder::BandSend : public ZelThread
{
public:
    BandSend() : ZelThread("host band") {}
    void Run() override
    {
        const auto start = std::chrono::steady_clock::now();
        sent = SendCommand(kProxyWriteImage, nullptr);
        seconds = SecondsSince(start);
    }
    // These two are read by FinishSend only after the thread has ended, so they need no lock.
    bool sent = false;
    double seconds = 0;
};

PsPluginEncoder::~PsPluginEncoder()
{
    DropBand();
}

void PsPluginEncoder::DropBand()
{
    // The sending thread may still be reading sendingBuffer, so it has to end before either buffer
    // is freed. Its result is not looked at here; callers that need it call FinishSend first.
    FinishSend();
    ZelFree(bandBuffer);
    bandBuffer = nullptr;
    bandCapacity = 0;
    ZelFree(sendingBuffer);
    sendingBuffer = nullptr;
    sendingCapacity = 0;
    top = bottom = -1;
}

// Waits for the band under way, adds its time to the totals and tells whether it reached the
// filter. With nothing under way it returns true, so it can be called at any point.
bool PsPluginEncoder::FinishSend()
{
    if (!sending) return true;
    // The GUI thread never waits for its own send: it has the send give up. A worker asked to
    // stop does the same, since the GUI thread may be waiting for that worker to end.
    const bool gui = ZelThread::IsMainThread();
    ZelThread* self = ZelThread::GetCurrent();
    bool given = false;
    // The thread's end is what is waited for: a sender stopped before it began never sends.
    while (!sending->Wait(1))
        if (!given && (gui || (self && self->TestDestroy())))
        {
            // Asked for once; the loop then goes on waiting, because the object may be deleted
            // only after its thread has ended.
            sending->Stop(false);
            given = true;
        }
    const bool sent = sending->sent;
    ++BandTransferTimes.writes;
    BandTransferTimes.writeSeconds += sending->seconds;
    delete sending;
    sending = nullptr;
    // The band's buffer is about to be refilled or freed, so the shared block must stop pointing
    // at it.
    ProxySenderState.write.source = 0;
    return sent;
}

void PsPluginEncoder::CloseFormat(bool)
{
    // A write that stopped early still holds its band; nothing of it goes to the host.
    DropBand();
}

const PixelFormat* PsPluginEncoder::GetFormats()
{
    // Static, so that the returned pointer stays valid after the call.
    static const PixelFormat any(0);
    return &any;
}

// Prepares for a new image and must run before the first row: bandRows is set here and not again,
// while the edges and planes are renewed with each band.
bool PsPluginEncoder::BeginWrite()
{
    if (!IsAutomationMode() || !imageInfo) return false;
    DropBand();
    left = CurrentHostRegions.destination.x;
    firstPlane = 0;
    lastPlane = int16_t(imageInfo->GetPixelFormat().GetChannelCount() - 1);
    const uint64_t rowBytes =
        (uint64_t(imageInfo->GetPixelFormat().GetBitsPerPixel()) * uint64_t(imageInfo->GetWidth()) + 7) / 8;
    bandRows = RowsPerBand(HostBandByteLimit, rowBytes);
    return true;
}

// Hands the filled band over, after waiting for the previous one, since both would use the single
// block in ProxySenderState. In the background case true means only that the send has started; its
// failure shows at the next flush, or at the FinishSend after the last row.
bool PsPluginEncoder::FlushBand()
{
    if (!FinishSend())
    {
        DropBand();
        NoteTransferFailure();
        return false;
    }
    // Nothing to send is a success: the first row of an image comes here before any band exists.
    if (!bandBuffer || top < 0) return true;
    ProxyWriteBlock& w = ProxySenderState.write;
    w.mark = 1;
    w.top = top, w.left = left, w.bottom = bottom, w.right = right;
    w.firstPlane = firstPlane, w.lastPlane = lastPlane;
    w.source = uint64_t(uintptr_t(bandBuffer));
    w.sourceRowBytes = bandRowBytes;
    // Only a job's worker sends in the background: on the GUI thread (or any thread that has no
    // stop request to watch) the send is made and waited for here.
    if (!ZelThread::IsMainThread() && ZelThread::GetCurrent())
    {
        auto* send = new BandSend();
        if (send->Start() == 0)
        {
            sending = send;
            // The two buffers change places: the full one stays untouched while it is sent, and
            // the one sent earlier is filled next. The thread works from the address in the block,
            // which the swap does not alter.
            std::swap(bandBuffer, sendingBuffer);
            std::swap(bandCapacity, sendingCapacity);
            top = bottom = -1;
            return true;
        }
        // When no thread can be started the band is sent right here instead.
        delete send;
    }
    const auto start = std::chrono::steady_clock::now();
    const bool sent = SendCommand(kProxyWriteImage, nullptr);
    ++BandTransferTimes.writes;
    BandTransferTimes.writeSeconds += SecondsSince(start);
    w.source = 0;
    // The band is marked empty but its buffer is kept for the rows that follow.
    top = bottom = -1;
    if (sent) return true;
    DropBand();
    NoteTransferFailure();
    return false;
}

// Rows are taken in the order of rowCounter and converted straight into the band. A band is sent
// when the first row beyond it arrives, and the last one as soon as the last row is in.
bool PsPluginEncoder::WriteRow(const ImageRow& row)
{
    if (!imageInfo) return false;
    const int32_t height = imageInfo->GetHeight();
    const int32_t r = int32_t(rowCounter);
    if (r >= height) return false;
    const IntRect& destination = CurrentHostRegions.destination;
    const int32_t y = destination.y + r;
    const PixelFormat& format = row.GetPixelFormat();
    const int c = format.GetChannelCount();
    if (!bandBuffer || top < 0 || y < top || y >= bottom)
    {
        // Has to come before the edges below change, because the flush copies them into the block
        // for the old band.
        if (!FlushBand()) return false;
        top = destination.y + r;
        // With the destination at 20, 64 rows a band and a height of 100, row 64 opens a band from
        // 84 to 120, which is 36 rows.
        bottom = destination.y + int32_t(std::min<int64_t>(int64_t(r) + bandRows, height));
        left = destination.x;
        right = destination.x + imageInfo->GetWidth();
        bandFirstRow = r;
        firstPlane = 0;
        lastPlane = int16_t(c - 1);
        // Float bands take 32 bits a channel although the row holds 16: 100 pixels of 4 channels
        // need 1600 bytes.
        const uint64_t bits = HostFloatData ? uint64_t(32) * uint64_t(c) : uint64_t(format.GetBitsPerPixel());
        bandRowBytes = int32_t((bits * uint64_t(right - left) + 7) / 8);
        const uint64_t bytes = uint64_t(bandRowBytes) * uint64_t(bottom - top);
        // After the first swap with the sending buffer there is none to fill, so the second band
        // allocates its own; later bands reuse the pair.
        if (!bandBuffer || bandCapacity < bytes)
        {
            ZelFree(bandBuffer);
            bandBuffer = static_cast<uint8_t*>(ZelMalloc(bytes));
            bandCapacity = bandBuffer ? bytes : 0;
        }
        if (!bandBuffer)
        {
            top = bottom = -1;
            return false;
        }
    }
    uint8_t* target = bandBuffer + size_t(r - bandFirstRow) * size_t(bandRowBytes);
    // Samples a pixel takes in the band; it equals the channel count, as the planes run from 0 to
    // c - 1.
    const int v = lastPlane - firstPlane + 1;
    const int b = format.GetBitsPerChannel();
    const ColourModel m = format.GetColourModel();
    const int n = row.GetWidth();
    const uint8_t* src = row.GetConstData();
    bool converted = true;
    if (b == 8)
    {
        const int type = format.GetTypeCode();
        if (c == 4 && m == ColourModelCmyk)
        {
            for (int i = 0; i < n * 4; ++i)
                target[i] = uint8_t(255 - src[i]);
        }
        else if (m == ColourModelCmyk)
        {
            // The five-byte CMYK with its extra channel lands here as in the reader.
            const int k = std::min(c, v);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < k; ++j)
                    target[size_t(i) * v + j] = uint8_t(255 - src[i * c + j]);
        }
        else if (format == kPixelArgb32)
        {
            for (int i = 0; i < n; ++i)
            {
                const uint8_t* s = src + i * 4;
                uint8_t* t = target + i * 4;
                t[0] = s[2], t[1] = s[1], t[2] = s[0], t[3] = s[3];
            }
        }
        else if (format == kPixelBgr24 || format == kPixelGray8 || format == kPixelGrayAlpha8 ||
                 type != 0x600A1)
        {
            std::memcpy(target, src, size_t(n) * size_t(format.GetBytesPerPixel()));
        }
        else
        {
            // Unreached while the CMYK rule comes first; kept as the reader's five-byte inverse.
            for (int i = 0; i < n; ++i)
            {
                const uint8_t* s = src + i * 5;
                uint8_t* t = target + i * 5;
                t[0] = uint8_t(255 - s[3]), t[1] = uint8_t(255 - s[2]), t[2] = uint8_t(255 - s[1]);
                t[3] = uint8_t(255 - s[0]), t[4] = 0;
            }
        }
    }
    else if (b == 16)
    {
        const auto* s16 = reinterpret_cast<const uint16_t*>(src);
        const uint16_t invert = m == ColourModelCmyk ? 0xFFFF : 0;
        const bool swap = m == ColourModelRgbAlpha;
        if (!EndsMonochromeModel(m) && !swap)
            converted = false;
        else if (HostFloatData)
        {
            auto* f = reinterpret_cast<float*>(target);
            const int k = format.GetColourChannelCount();
            const double offset = HostFloatMapping.offset, span = HostFloatMapping.span;
            for (int i = 0; i < n; ++i)
                for (int q = 0; q < c; ++q)
                {
                    // Undoes the reader's steps in reverse: the CMYK complement first, then
                    // division to 0..1, then span and offset for the colour channels only. Alpha
                    // stays within 0..1.
                    double value = double(uint16_t(s16[i * c + q] ^ invert)) / 65535.0;
                    if (q < k) value = value * span + offset;
                    f[size_t(i) * v + q] = float(value);
                }
            if (swap)
                for (int i = 0; i < n; ++i)
                    std::swap(f[size_t(i) * v], f[size_t(i) * v + 2]);
        }
        else
        {
            auto* t16 = reinterpret_cast<uint16_t*>(target);
            for (int i = 0; i < n; ++i)
                for (int q = 0; q < c; ++q)
                {
                    // Rounded to the nearest host value, so that what the reader doubled
                    // comes back exactly and white stays 32768.
                    const uint32_t p = uint16_t(s16[i * c + q] ^ invert);
                    // 200 gives 6586367 / 65535 = 100 and 65535 gives 32768. The largest numerator
                    // is 2147483647, so 32 bits suffice.
                    t16[size_t(i) * v + q] = uint16_t((p * 32768u + 32767u) / 65535u);
                }
            if (swap && format == kPixelArgb64)
                for (int i = 0; i < n; ++i)
                    std::swap(t16[size_t(i) * v], t16[size_t(i) * v + 2]);
        }
    }
    if (!converted) return false;
    if (IsLastRow())
    {
        if (!FlushBand()) return false;
        // The flush may have left the last band in the background. Waiting here lets its failure
        // still fail this row, and makes sure the pixels are written before the area outside the
        // destination is cleared.
        if (!FinishSend())
        {
            DropBand();
            NoteTransferFailure();
            return false;
        }
        // No band follows the last one.
        DropBand();
        // Selections and deletions are host operations, so they run on the host's thread. Their
        // result does not change the row's, as all pixels have been delivered by now.
        RunOnGuiThread(ClearOnHostThread, nullptr, kRunWait | kRunBlockInput);
    }
    return true;
}
