#include "host/proxycommand.h"

#include <cstring>

#include "host/suites/hostobjects.h"
#include "host/suites/hostsuiteholder.h"
#include "zel/zelmem.h"
#include "zel/zelthread.h"

ProxySender ProxySenderState;
int32_t RowTransferFailure = 0;

namespace
{
bool NoKeyHeld()
{
    return false;
}
ProxyKeyReader g_escapeHeld = NoKeyHeld;

void DropReplyBand()
{
    ProxySenderState.reply.buffer = 0;
    ProxySenderState.reply.rowBytes = 0;
    ProxySenderState.replyBytes = 0;
}

// Takes the spare band out of the sender's state; the caller owns it from here.
void* TakeSpareBand(uint64_t* bytes)
{
    void* spare = ProxySenderState.spareBand;
    *bytes = spare ? ProxySenderState.spareBytes : 0;
    ProxySenderState.spareBand = nullptr;
    ProxySenderState.spareBytes = 0;
    return spare;
}

// Copies the band of a 'Prim' answer into a buffer of the caller's, when its size is exactly the
// block's rows of its row bytes and no more than a band may be. The band lies where the block's
// buffer points, in the host's shared band memory, or (buffer 1) beside the block by value.
void ReadPrimBand(HostActionDescriptor* result, ProxyReadBlock& reply)
{
    const uint64_t answered = reply.buffer;
    const uint64_t wanted = reply.buffer && reply.rowBytes > 0 && reply.bottom > reply.top
                                ? uint64_t(reply.rowBytes) * uint64_t(int64_t(reply.bottom) - reply.top)
                                : 0;
    DropReplyBand();
    uint64_t spareBytes = 0;
    void* spare = TakeSpareBand(&spareBytes);
    if (wanted == 0 || wanted > kProxyMaxBand)
    {
        ZelFree(spare);
        return;
    }
    const HostActionDescriptorProcs* d = DescriptorProcs();
    const void* shared = nullptr;
    if (answered != 1)
    {
        // The address is the filter's word: only a band wholly inside the shared memory is read.
        SharedBand memory;
        shared = reinterpret_cast<const void*>(uintptr_t(answered));
        if (!memory.procs || !memory.procs->Holds(shared, wanted))
        {
            ZelFree(spare);
            return;
        }
    }
    else
    {
        uint8_t has = 0;
        int32_t length = 0;
        if (d->HasKey(result, kProxyKeyBand, &has) != kHostNoErr || !has ||
            d->GetDataLength(result, kProxyKeyBand, &length) != kHostNoErr ||
            uint64_t(uint32_t(length)) != wanted || length <= 0)
        {
            ZelFree(spare);
            return;
        }
    }
    uint64_t bytes = spareBytes;
    void* band = spare;
    if (!band || bytes < wanted)
    {
        ZelFree(spare);
        band = ZelMalloc(wanted);
        bytes = wanted;
    }
    if (!band) return;
    if (shared)
        ZelCopyRowsLarge(band, shared, wanted, 1, int64_t(wanted), int64_t(wanted));
    else if (d->GetData(result, kProxyKeyBand, band) != kHostNoErr)
    {
        ZelFree(band);
        return;
    }
    const int32_t rowBytes = int32_t(wanted / uint64_t(int64_t(reply.bottom) - reply.top));
    reply.buffer = uint64_t(reinterpret_cast<uintptr_t>(band));
    reply.rowBytes = rowBytes;
    ProxySenderState.replyBytes = bytes;
}

// Copies exactly size bytes under the key; false (and out untouched) for any other size.
bool ReadValue(HostActionDescriptor* result, HostKey key, void* out, int32_t size)
{
    const HostActionDescriptorProcs* d = DescriptorProcs();
    uint8_t has = 0;
    int32_t length = 0;
    uint8_t buffer[64];
    if (!result || size > int32_t(sizeof buffer) || d->HasKey(result, key, &has) != kHostNoErr || !has ||
        d->GetDataLength(result, key, &length) != kHostNoErr || length != size ||
        d->GetData(result, key, buffer) != kHostNoErr)
        return false;
    std::memcpy(out, buffer, size_t(size));
    return true;
}

int32_t Send(uint32_t command, ProxyDocumentRecord* record)
{
    ProxySender& s = ProxySenderState;
    const HostActionDescriptorProcs* d = DescriptorProcs();
    HostDescriptorHandle request(true);
    HostDescriptorHandle result;
    HostErr err = d->PutEnumerated(request.Get(), kProxyKeyCommand, kProxyTypeCommand, command);
    if (err != kHostNoErr) return err;

    if (command == kProxyDocumentInfo)
    {
        ProxyDocumentInfoBlock b;
        b.record = record ? 1 : 0;
        b.sizePair = 1;
        b.second = 1;
        err = d->PutData(request.Get(), command, sizeof b, &b);
    }
    else if (command == kProxyLayerInfo)
    {
        ProxyLayerInfoBlock b;
        b.record = record ? 1 : 0;
        err = d->PutData(request.Get(), command, sizeof b, &b);
    }
    else if (command == kProxyReadImage)
    {
        ProxyReadBlock b;
        b.allocate = 1;
        b.top = s.request.top, b.left = s.request.left, b.bottom = s.request.bottom,
        b.right = s.request.right;
        b.firstPlane = s.request.firstPlane, b.lastPlane = s.request.lastPlane;
        b.convert = s.wholeDocument ? 1 : 0;
        DropReplyBand();
        err = d->PutData(request.Get(), command, sizeof b, &b);
    }
    else if (command == kProxyWriteImage)
    {
        // The block points at the band in the host's shared band memory, where the filter reads
        // it; a host without such memory gets the band by value beside the block, whose source
        // field then only says so.
        ProxyWriteBlock b = s.write;
        const void* band = reinterpret_cast<const void*>(uintptr_t(s.write.source));
        const uint64_t bytes = uint64_t(b.sourceRowBytes > 0 ? b.sourceRowBytes : 0) *
                               uint64_t(b.bottom > b.top ? int64_t(b.bottom) - b.top : 0);
        if (band && bytes > kProxyMaxBand) return kHostErrParam;
        void* shared = nullptr;
        if (band && bytes > 0)
        {
            SharedBand memory;
            shared = memory.Allocate(bytes);
            if (shared) ZelCopyRowsLarge(shared, band, bytes, 1, int64_t(bytes), int64_t(bytes));
        }
        b.source = shared ? uint64_t(reinterpret_cast<uintptr_t>(shared)) : band ? 1 : 0;
        err = d->PutData(request.Get(), command, sizeof b, &b);
        if (err == kHostNoErr && band && bytes > 0 && !shared)
            err = d->PutData(request.Get(), kProxyKeyBand, int32_t(bytes), band);
    }
    if (err != kHostNoErr) return err;

    s.plays = 0;
    for (;;)
    {
        // The host may register the filter anew between plays; its event is asked for each time.
        HostType event = 0;
        err = ControlProcs()->StringIDToTypeID(PROXY_EVENT_ID, &event);
        if (err != kHostNoErr) return err;
        err = ControlProcs()->Play(result.Receive(), event, request.Get(), kHostPlaySilent);
        ++s.plays;
        if (err != kHostErrCancelled || s.plays >= kProxyMaxPlays) break;
        // The user may still hold the key that cancelled; wait until it is let go.
        while (g_escapeHeld())
            ZelThread::Sleep(50);
    }
    uint32_t answer = kProxyAnswerOk;
    if (err == kHostNoErr && result.Get())
    {
        HostType type = 0;
        err = d->GetEnumerated(result.Get(), kProxyKeyResult, &type, &answer);
    }
    // A refused write or info request must not read as success; the bare probe ('Pgdo' without a
    // record) only asks whether the filter answers at all.
    const bool answerMatters = command == kProxyWriteImage ||
                               ((command == kProxyLayerInfo || command == kProxyDocumentInfo) && record);
    if (err == kHostNoErr && answerMatters && answer != kProxyAnswerOk) err = HostErr(answer);
    if (err == kHostNoErr && record && (command == kProxyDocumentInfo || command == kProxyLayerInfo))
    {
        ProxyDocumentRecord filled;
        if (ReadValue(result.Get(), kProxyKeyRecord, &filled, sizeof filled)) *record = filled;
    }
    if (err == kHostNoErr && command == kProxyDocumentInfo)
    {
        ProxySizePair size;
        if (ReadValue(result.Get(), kProxyKeySize, &size, sizeof size)) s.documentSize = size;
    }
    if (command == kProxyReadImage)
    {
        if (result.Get() && ReadPrimReply(result.Get(), s.reply))
            ReadPrimBand(result.Get(), s.reply);
        else
            DropReplyBand();
    }
    return err;
}
} // namespace

bool ReadPrimReply(HostActionDescriptor* result, ProxyReadBlock& reply)
{
    ProxyReadBlock copy;
    if (!ReadValue(result, kProxyReadImage, &copy, sizeof copy) || copy.mark != 1) return false;
    reply = copy;
    return true;
}

int32_t SendProxyCommand(uint32_t command, ProxyDocumentRecord* record)
{
    int32_t result = 0;
    try
    {
        result = Send(command, record);
    }
    catch (uint32_t code)
    {
        if (command == kProxyReadImage) DropReplyBand();
        result = int32_t(code);
    }
    catch (...)
    {
        if (command == kProxyReadImage) DropReplyBand();
        result = kHostErrMemory;
    }
    // A spare band the answer did not take (the play failed, or no answer came) goes now.
    uint64_t unused = 0;
    ZelFree(TakeSpareBand(&unused));
    return result;
}

void SetProxyEscapeReader(ProxyKeyReader reader)
{
    g_escapeHeld = reader ? reader : NoKeyHeld;
}
