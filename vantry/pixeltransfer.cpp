#include <algorithm>
#include <cstring>

#include "host/suites/hostpixelformats.h"
#include "host/suites/hostsuiteholder.h"
#include "vantry/vantry.h"

HostFilterRecord* CurrentFilterRecord = nullptr;
bool DocumentHasIccProfile = false;

namespace
{
PixelFormat W(uint32_t word)
{
    return PixelFormat::FromCmsFormat(word);
}

int ListLength(const HostChannelDesc* c)
{
    int n = 0;
    // A list longer than any document could be is a loop; stop walking it.
    for (; c && n < 4096; c = c->next)
        ++n;
    return n;
}

void SetRect(HostRect16& small, HostRect32* big, const HostRect32& r)
{
    if (UsesBigDocument())
        *big = r;
    else
        small = {int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
}
} // namespace

bool UsesBigDocument()
{
    const HostFilterRecord* r = CurrentFilterRecord;
    return r && r->bigDocumentData && r->bigDocumentData->PluginUsing32BitCoordinates;
}

HostPoint32 FilterImageSize()
{
    const HostFilterRecord* r = CurrentFilterRecord;
    if (!r) return {0, 0};
    if (UsesBigDocument()) return r->bigDocumentData->imageSize32;
    return {r->imageSize.v, r->imageSize.h};
}

HostPoint32 DocumentSize()
{
    const HostFilterRecord* r = CurrentFilterRecord;
    if (!r) return {0, 0};
    if (UsesBigDocument()) return r->bigDocumentData->wholeSize32;
    return {r->wholeSize.v, r->wholeSize.h};
}

PixelFormat GetHostPixelFormat(bool document, int32_t* depthOut)
{
    const HostFilterRecord* r = CurrentFilterRecord;
    if (!r) return PixelFormat();
    int mode = 0, count = 0;
    int32_t depth = 0;
    if (document)
    {
        const HostDocumentInfo* info = r->documentInfo;
        if (!info) return PixelFormat();
        mode = info->imageMode;
        depth = info->depth;
        count = info->mergedCompositeChannels ? ListLength(info->mergedCompositeChannels)
                                              : ListLength(info->alphaChannels);
        count += ListLength(info->mergedTransparency);
        DocumentHasIccProfile = r->canUseICCProfiles && r->iCCprofileData && r->iCCprofileSize != 0;
        // Rows of 32 bits a channel are floats; no profile is applied to them.
        if (depth == 32) DocumentHasIccProfile = false;
    }
    else
    {
        mode = r->imageMode;
        depth = r->depth;
        count = r->planes;
    }
    if (depthOut) *depthOut = depth;

    const PixelFormat format = HostPixelFormatFor(mode, depth, count, document);
    // A profiled CMYK document is read with its profile's own layout; only the primary rows.
    const PixelFormat primary = HostPixelFormatFor(mode, depth, -1, false);
    if (document && DocumentHasIccProfile && count == primary.GetChannelCount())
    {
        if (format == 23) return W(0x62021);
        if (format == 28) return W(0x62022);
    }
    return format;
}

bool GetFilterInputRows(const HostRect32& rect, void** data, int32_t* rowBytes, int32_t* columnBytes)
{
    *data = nullptr;
    *rowBytes = *columnBytes = 0;
    HostFilterRecord* r = CurrentFilterRecord;
    if (!r || !r->advanceState) return false;
    r->inLoPlane = 0;
    r->inHiPlane = int16_t(r->planes - 1);
    SetRect(r->inRect, r->bigDocumentData ? &r->bigDocumentData->inRect32 : nullptr, rect);
    if (r->advanceState() != kHostNoErr || !r->inData) return false;
    *data = r->inData;
    *rowBytes = r->inRowBytes;
    *columnBytes = r->inColumnBytes;
    return true;
}

bool GetFilterOutputRows(const HostRect32& rect, int16_t first, int16_t last, void** data, int32_t* rowBytes,
                         int32_t* columnBytes)
{
    *data = nullptr;
    *rowBytes = *columnBytes = 0;
    HostFilterRecord* r = CurrentFilterRecord;
    bool ok = r && r->advanceState;
    if (ok)
    {
        if (first == -1) first = 0;
        if (last == -1) last = int16_t(r->planes - 1);
        ok = first >= 0 && last >= first && last - first + 1 <= r->planes;
    }
    if (ok)
    {
        SetRect(r->outRect, r->bigDocumentData ? &r->bigDocumentData->outRect32 : nullptr, rect);
        r->outLoPlane = first;
        r->outHiPlane = last;
        ok = r->advanceState() == kHostNoErr && r->outData;
    }
    if (!ok)
    {
        SetErrorString("output pixels could not be retrieved");
        return false;
    }
    *data = r->outData;
    *rowBytes = r->outRowBytes;
    *columnBytes = r->outColumnBytes;
    return true;
}

void ReadDocumentRows(const HostRect32& rect, void* buffer)
{
    const HostFilterRecord* r = CurrentFilterRecord;
    if (!r || !r->documentInfo || !buffer) return;
    int32_t depth = 0;
    const PixelFormat format = GetHostPixelFormat(true, &depth);
    if (!format.IsValid()) return;
    const int channels = format.GetChannelCount();
    const int bytesPerChannel = depth == 32 ? 4 : (format.GetBitsPerChannel() + 7) / 8;
    const int bitsPerPixel = depth == 32 ? 32 * channels : format.GetBitsPerPixel();
    const HostChannelPortsProcs* ports = nullptr;
    try
    {
        ports = ChannelPortsProcs();
    }
    catch (...)
    {
        return;
    }
    if (!ports) return;

    auto readChannel = [&](const HostChannelDesc* c, int k)
    {
        // The buffer holds the format's channels only, each of the document's depth: another
        // channel would be written past a pixel's end.
        if (k >= channels || c->depth != depth) return;
        uint8_t canRead = 0;
        if (ports->CanRead(c->port, &canRead) != kHostNoErr || !canRead) return;
        if (rect.left < c->bounds.left || rect.top < c->bounds.top || rect.right > c->bounds.right ||
            rect.bottom > c->bounds.bottom)
            return;
        HostPixelMemoryDesc memory{static_cast<uint8_t*>(buffer) + size_t(k) * size_t(bytesPerChannel),
                                   bitsPerPixel * (rect.right - rect.left), bitsPerPixel, 0, c->depth};
        ports->ReadPixelsFromLevel(c->port, 0, &rect, &memory);
    };
    const HostDocumentInfo* info = r->documentInfo;
    int k = 0;
    const HostChannelDesc* list =
        info->mergedCompositeChannels ? info->mergedCompositeChannels : info->alphaChannels;
    for (const HostChannelDesc* c = list; c && k < 4096; c = c->next)
        readChannel(c, k++);
    if (info->mergedTransparency) readChannel(info->mergedTransparency, k);
}

void EmptyFilterRects()
{
    HostFilterRecord* r = CurrentFilterRecord;
    if (!r) return;
    if (UsesBigDocument())
    {
        r->bigDocumentData->inRect32 = r->bigDocumentData->outRect32 =
            r->bigDocumentData->maskRect32 = {0, 0, 0, 0};
    }
    else
    {
        r->inRect = r->outRect = r->maskRect = {0, 0, 0, 0};
    }
}

void SetErrorString(const char* text)
{
    HostFilterRecord* r = CurrentFilterRecord;
    if (!r || !r->errorString || !text) return;
    const size_t n = std::min<size_t>(std::strlen(text), 254);
    std::memcpy(r->errorString + 1, text, n);
    r->errorString[0] = uint8_t(n);
    r->errorString[n + 1] = 0;
}
