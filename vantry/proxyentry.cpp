#include <cstring>

#include "host/suites/hosthandles.h"
#include "host/suites/hostobjects.h"
#include "host/suites/hostsuiteholder.h"
#include "vantry/vantry.h"
#include "zel/rowconvert.h"
#include "zel/zelmem.h"

ProxyReadBlock ReceivedReadBlock;
ProxyWriteBlock ReceivedWriteBlock;

namespace
{
constexpr int32_t kMaxSpace = 524288;

// A host call that fails ends the command: the error is kept and no further call is made.
#define HOST_CALL(data, call)                                                                                \
    do                                                                                                       \
    {                                                                                                        \
        const HostErr e_ = (call);                                                                           \
        if (e_ != kHostNoErr)                                                                                \
        {                                                                                                    \
            (data).hostError = int16_t(e_);                                                                  \
            return e_;                                                                                       \
        }                                                                                                    \
    } while (0)

bool RectUsable(const HostRect32& r, const HostPoint32& size)
{
    // Sizes are {v, h}: rows, then columns.
    return r.top >= 0 && r.left >= 0 && r.bottom > r.top && r.right > r.left && r.bottom <= size.v &&
           r.right <= size.h;
}

void DropBand(HiddenData& data)
{
    if (!data.sharedBand) ZelFree(data.band);
    data.sharedBand = false;
    data.band = nullptr;
    data.borrowedBand = nullptr;
    data.bandBytes = 0;
}

void ReadImage(HiddenData& data, HostActionDescriptor* descriptor)
{
    ProxyReadBlock& b = ReceivedReadBlock;
    if (!ReadProxyBlock(descriptor, kProxyReadImage, &b, sizeof b))
    {
        // Never hand back a band of an earlier command.
        b.buffer = 0;
        b.rowBytes = 0;
        data.answer = kProxyAnswerBad;
        return;
    }
    HostFilterRecord* r = CurrentFilterRecord;
    b.firstPlane = 0;
    b.lastPlane = int16_t(r->planes - 1);
    b.buffer = 0;
    b.rowBytes = 0;
    const HostRect32 rect{b.top, b.left, b.bottom, b.right};
    if (!RectUsable(rect, b.convert ? DocumentSize() : FilterImageSize()))
    {
        data.answer = kProxyAnswerBad;
        return;
    }
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Without the sender's wish for a band there is nowhere to put one.
    if (!b.allocate) return;

    if (!b.convert)
    {
        void* rows = nullptr;
        int32_t rowBytes = 0, columnBytes = 0;
        if (!GetFilterInputRows(rect, &rows, &rowBytes, &columnBytes) || rowBytes <= 0) return;
        const uint64_t bytes = uint64_t(rowBytes) * uint64_t(height);
        if (bytes > 0xFFFFFFFFull)
        {
            data.answer = kProxyAnswerBad;
            return;
        }
        // The record's rows follow each other rowBytes apart, which is the band's own layout:
        // they go into the shared band memory in one piece, or the answer takes them from there.
        SharedBand memory;
        if (uint8_t* shared = memory.Allocate(bytes))
        {
            ZelCopyRowsLarge(shared, rows, bytes, 1, int64_t(bytes), int64_t(bytes));
            data.band = shared;
            data.sharedBand = true;
            data.bandBytes = uint32_t(bytes);
            b.buffer = uint64_t(reinterpret_cast<uintptr_t>(shared));
            b.rowBytes = rowBytes;
            return;
        }
        data.borrowedBand = rows;
        data.bandBytes = uint32_t(bytes);
        b.buffer = 1;
        b.rowBytes = rowBytes;
        return;
    }

    int32_t depth = 0;
    const PixelFormat host = GetHostPixelFormat(true, &depth);
    if (!host.IsValid()) return;
    const PixelFormat announced = GetAnnouncedFormat(host);
    const bool convert = announced != host || DocumentHasIccProfile;
    const uint64_t bitsPerPixel =
        depth == 32 ? 32u * uint64_t(host.GetChannelCount()) : uint64_t(host.GetBitsPerPixel());
    const uint64_t sourceRowBytes = (bitsPerPixel * uint64_t(width) + 7) / 8;
    const uint64_t destinationRowBytes =
        convert ? (uint64_t(announced.GetBitsPerPixel()) * uint64_t(width) + 7) / 8 : sourceRowBytes;
    if (sourceRowBytes * uint64_t(height) > 0xFFFFFFFFull ||
        destinationRowBytes * uint64_t(height) > 0xFFFFFFFFull)
    {
        data.answer = kProxyAnswerBad;
        return;
    }
    // The band that goes back lies in the shared band memory when the host has it: the rows are
    // read or converted straight into it.
    SharedBand memory;
    uint8_t* shared = memory.Allocate((convert ? destinationRowBytes : sourceRowBytes) * uint64_t(height));
    auto hand = [&](uint8_t* band, uint64_t rowBytes)
    {
        data.band = band;
        data.sharedBand = band == shared;
        data.bandBytes = uint32_t(rowBytes * uint64_t(height));
        b.buffer = data.sharedBand ? uint64_t(reinterpret_cast<uintptr_t>(band)) : 1;
        b.rowBytes = int32_t(rowBytes);
    };
    uint8_t* source =
        !convert && shared ? shared : static_cast<uint8_t*>(ZelMalloc(sourceRowBytes * uint64_t(height)));
    if (!source) return;
    std::memset(source, 0, size_t(sourceRowBytes * uint64_t(height)));
    ReadDocumentRows(rect, source);
    if (!convert)
    {
        hand(source, sourceRowBytes);
        return;
    }
    uint8_t* destination =
        shared ? shared : static_cast<uint8_t*>(ZelMalloc(destinationRowBytes * uint64_t(height)));
    const bool ok =
        destination && ConvertDocumentRows(host, depth, source, int32_t(sourceRowBytes), announced,
                                           destination, int32_t(destinationRowBytes), width, height);
    ZelFree(source);
    if (!ok)
    {
        if (destination != shared) ZelFree(destination);
        return;
    }
    hand(destination, destinationRowBytes);
}

HostErr WriteImage(HiddenData& data, HostActionDescriptor* descriptor)
{
    ProxyWriteBlock& b = ReceivedWriteBlock;
    if (!ReadProxyBlock(descriptor, kProxyWriteImage, &b, sizeof b))
    {
        data.answer = kProxyAnswerBad;
        return kHostNoErr;
    }
    const HostRect32 rect{b.top, b.left, b.bottom, b.right};
    const int32_t height = rect.bottom - rect.top;
    if (!RectUsable(rect, FilterImageSize()) || !b.source || b.sourceRowBytes <= 0 ||
        uint64_t(b.sourceRowBytes) * uint64_t(height) > 0xFFFFFFFFull)
    {
        data.answer = kProxyAnswerBad;
        return kHostNoErr;
    }
    const uint64_t bytes = uint64_t(b.sourceRowBytes) * uint64_t(height);
    const uint8_t* band = nullptr;
    uint8_t* owned = nullptr;
    if (b.source != 1)
    {
        // The block points at the band: it is read in place, once it is known to lie in the
        // host's shared band memory (an address of the sender's process means nothing here).
        SharedBand memory;
        band = reinterpret_cast<const uint8_t*>(uintptr_t(b.source));
        if (!memory.procs || !memory.procs->Holds(band, bytes))
        {
            data.answer = kProxyAnswerBad;
            return kHostNoErr;
        }
    }
    else
    {
        // The band beside the block must be exactly the rows the block describes.
        const HostActionDescriptorProcs* d = DescriptorProcs();
        uint8_t has = 0;
        int32_t length = 0;
        if (d->HasKey(descriptor, kProxyKeyBand, &has) != kHostNoErr || !has ||
            d->GetDataLength(descriptor, kProxyKeyBand, &length) != kHostNoErr ||
            uint64_t(uint32_t(length)) != bytes || length <= 0)
        {
            data.answer = kProxyAnswerBad;
            return kHostNoErr;
        }
        owned = static_cast<uint8_t*>(ZelMalloc(uint64_t(uint32_t(length))));
        if (!owned || d->GetData(descriptor, kProxyKeyBand, owned) != kHostNoErr)
        {
            ZelFree(owned);
            data.answer = kProxyAnswerBad;
            return kHostNoErr;
        }
        band = owned;
    }
    void* out = nullptr;
    int32_t outRowBytes = 0, outColumnBytes = 0;
    if (!GetFilterOutputRows(rect, -1, -1, &out, &outRowBytes, &outColumnBytes) ||
        outRowBytes < b.sourceRowBytes)
    {
        ZelFree(owned);
        data.answer = kProxyAnswerBad;
        return kHostNoErr;
    }
    ZelCopyRowsLarge(out, band, uint64_t(b.sourceRowBytes), uint64_t(height), outRowBytes, b.sourceRowBytes);
    ZelFree(owned);
    EmptyFilterRects();
    return kHostNoErr;
}
} // namespace

bool ReadProxyBlock(HostActionDescriptor* descriptor, HostKey key, void* copy, uint32_t size)
{
    const HostActionDescriptorProcs* d = DescriptorProcs();
    uint8_t has = 0;
    int32_t length = 0;
    if (d->HasKey(descriptor, key, &has) != kHostNoErr || !has) return false;
    if (d->GetDataLength(descriptor, key, &length) != kHostNoErr || length < 0 || uint32_t(length) != size)
        return false;
    uint8_t buffer[64];
    if (size > sizeof buffer || d->GetData(descriptor, key, buffer) != kHostNoErr) return false;
    int32_t mark = 0;
    std::memcpy(&mark, buffer, 4);
    if (mark != 1) return false;
    std::memcpy(copy, buffer, size);
    return true;
}

bool FillDocumentInfo(HostFilterRecord* record, ProxyDocumentRecord* out, ProxySizePair* sizePair,
                      bool document)
{
    int32_t depth = 0;
    const PixelFormat host = GetHostPixelFormat(document, &depth);
    if (!host.IsValid() || !record) return false;
    const HostPoint32 size = document ? DocumentSize() : FilterImageSize();
    out->width = size.h;
    out->height = size.v;
    out->format = document ? GetAnnouncedFormat(host) : host;
    out->hRes = record->imageHRes;
    out->vRes = record->imageVRes;
    out->depth = depth;
    if (sizePair) *sizePair = {size.h, size.v};
    return true;
}

HostErr ExecuteProxyCommand(HiddenData& data)
{
    HostFilterRecord* r = CurrentFilterRecord;
    const HostActionDescriptorProcs* d = DescriptorProcs();
    HostDescriptorHandle descriptor;
    HOST_CALL(data, d->HandleToDescriptor(r->descriptorParameters->descriptor, descriptor.Receive()));
    uint8_t has = 0;
    HOST_CALL(data, d->HasKey(descriptor.Get(), kProxyKeyCommand, &has));
    if (!has)
    {
        data.answer = kProxyAnswerNoCommand;
        return kHostNoErr;
    }
    HostType type = 0, command = 0;
    HOST_CALL(data, d->GetEnumerated(descriptor.Get(), kProxyKeyCommand, &type, &command));
    data.command = command;
    if (command == kProxyDocumentInfo)
    {
        ProxyDocumentInfoBlock b;
        if (!ReadProxyBlock(descriptor.Get(), command, &b, sizeof b))
            data.answer = kProxyAnswerBad;
        else if (b.record)
        {
            data.hasRecord = FillDocumentInfo(r, &data.record, b.sizePair ? &data.sizePair : nullptr, true);
            data.hasSizePair = data.hasRecord && b.sizePair;
        }
    }
    else if (command == kProxyLayerInfo)
    {
        ProxyLayerInfoBlock b;
        if (!ReadProxyBlock(descriptor.Get(), command, &b, sizeof b))
            data.answer = kProxyAnswerBad;
        else if (b.record)
            data.hasRecord = FillDocumentInfo(r, &data.record, nullptr, false);
    }
    else if (command == kProxyReadImage)
        ReadImage(data, descriptor.Get());
    else if (command == kProxyWriteImage)
        return WriteImage(data, descriptor.Get());
    else
        data.answer = kProxyAnswerUnknown;
    return kHostNoErr;
}

HostErr WriteProxyResult(HiddenData& data)
{
    HostFilterRecord* r = CurrentFilterRecord;
    const HostActionDescriptorProcs* d = DescriptorProcs();
    HostDescriptorHandle answer;
    HOST_CALL(data, d->Make(answer.Receive()));
    HOST_CALL(data, d->PutEnumerated(answer.Get(), kProxyKeyResult, kProxyTypeResult, data.answer));
    if (data.command == kProxyReadImage)
    {
        HOST_CALL(data,
                  d->PutData(answer.Get(), kProxyReadImage, sizeof ReceivedReadBlock, &ReceivedReadBlock));
        const void* band = data.band ? data.band : data.borrowedBand;
        if (band && ReceivedReadBlock.buffer && !data.sharedBand)
            HOST_CALL(data, d->PutData(answer.Get(), kProxyKeyBand, int32_t(data.bandBytes), band));
    }
    else if (data.command == kProxyWriteImage)
        HOST_CALL(data,
                  d->PutData(answer.Get(), kProxyWriteImage, sizeof ReceivedWriteBlock, &ReceivedWriteBlock));
    if (data.hasRecord)
        HOST_CALL(data, d->PutData(answer.Get(), kProxyKeyRecord, sizeof data.record, &data.record));
    if (data.hasSizePair)
        HOST_CALL(data, d->PutData(answer.Get(), kProxyKeySize, sizeof data.sizePair, &data.sizePair));
    HostDescriptorParameters* p = r->descriptorParameters;
    if (p->descriptor && r->handleProcs)
    {
        DisposeHostHandle(r->handleProcs, p->descriptor);
        p->descriptor = nullptr;
    }
    HOST_CALL(data, d->AsHandle(answer.Get(), &p->descriptor));
    return kHostNoErr;
}

HostErr RunProxyCommand()
{
    HostFilterRecord* r = CurrentFilterRecord;
    // Called from a menu, the filter has no command to run.
    if (!r || !r->descriptorParameters || !r->descriptorParameters->descriptor) return kHostNoErr;
    HiddenData data;
    HostErr err = kHostNoErr;
    try
    {
        err = ExecuteProxyCommand(data);
        if (err == kHostNoErr) err = WriteProxyResult(data);
    }
    catch (uint32_t code)
    {
        err = HostErr(code);
    }
    catch (...)
    {
        err = kHostErrMemory;
    }
    DropBand(data);
    return err;
}

void VantryMain(int16_t selector, void* record, HostHandle* dataHandle, int16_t* result)
{
    InitColourManagement();
    if (selector == kHostSelectorAbout)
    {
        if (record) HostBasicSuite = static_cast<HostAboutRecord*>(record)->sSPBasic;
        return;
    }
    if (selector != kHostFilterPrepare && selector != kHostFilterStart) return;
    HostFilterRecord* r = static_cast<HostFilterRecord*>(record);
    if (!r || !result) return;
    HostBasicSuite = r->sSPBasic;
    HostParameterBlock* block =
        LockParameterBlock(result, r, r->handleProcs, sizeof(HostParameterBlock), dataHandle);
    if (!block)
    {
        *result = int16_t(kHostErrMemory);
        return;
    }
    CurrentFilterRecord = r;
    if (r->bigDocumentData) r->bigDocumentData->PluginUsing32BitCoordinates = 1;
    if (selector == kHostFilterPrepare)
    {
        if (r->maxSpace > kMaxSpace) r->maxSpace = kMaxSpace;
        return;
    }
    const HostErr err = RunProxyCommand();
    if (err != kHostNoErr) *result = int16_t(err);
    if (r->errorString && r->errorString[0]) *result = int16_t(kHostErrFilterMessage);
    EmptyFilterRects();
}
