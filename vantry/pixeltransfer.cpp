#include <algorithm>
#include <cstring>

#include "host/suites/hostsuiteholder.h"
#include "vantry/vantry.h"

HostFilterRecord* CurrentFilterRecord = nullptr;
bool DocumentHasIccProfile = false;

namespace
{
struct FormatRow
{
    int16_t mode;
    int32_t depth;
    PixelFormat primary;
    PixelFormat alternate;
};

PixelFormat T(int type)
{
    return PixelFormat(type);
}
PixelFormat W(uint32_t word)
{
    return PixelFormat::FromCmsFormat(word);
}

const FormatRow* Table(size_t* count)
{
    static const FormatRow rows[] = {
        {kHostModeGray, 8, T(10), W(0x30089)},
        {kHostModeGray, 16, T(11), T(13)},
        {kHostModeGray16, 16, T(11), W(0x3008A)},
        {kHostModeGray32, 32, T(11), T(13)},
        {kHostModeRGB, 8, T(19), W(0x40099)},
        {kHostModeRGB, 16, T(24), W(0x4009A)},
        {kHostModeRGB48, 16, T(24), W(0x4009A)},
        {kHostModeRGB96, 32, T(24), T(27)},
        {kHostModeLab, 8, W(0xA0019), W(0xA4099)},
        {kHostModeLab, 16, W(0xA001A), W(0xA009A)},
        {kHostModeLab48, 16, W(0xA001A), W(0xA009A)},
        {kHostModeCMYK, 8, T(23), W(0x600A1)},
        {kHostModeCMYK, 16, T(28), T(28)},
        {kHostModeCMYK64, 16, T(28), W(0x600A2)},
    };
    *count = sizeof(rows) / sizeof(rows[0]);
    return rows;
}

int ListLength(const HostChannelDesc* c)
{
    int n = 0;
    // A list longer than any document could be is a loop; stop walking it.
    for (; c && n < 4096; c = c->next)
        ++n;
    return n;
}

bool ColourSpaceOfMode(int mode, uint32_t* space, int* colours)
{
    switch (mode)
    {
    case kHostModeGray:
    case kHostModeGray16:
    case kHostModeGray32:
        *space = 3, *colours = 1;
        return true;
    case kHostModeRGB:
    case kHostModeRGB48:
    case kHostModeRGB96:
        *space = 4, *colours = 3;
        return true;
    case kHostModeCMYK:
    case kHostModeCMYK64:
        *space = 6, *colours = 4;
        return true;
    case kHostModeLab:
    case kHostModeLab48:
        *space = 10, *colours = 3;
        return true;
    default:
        return false;
    }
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

    size_t n = 0;
    const FormatRow* rows = Table(&n);
    for (size_t i = 0; i < n; ++i)
    {
        const FormatRow& row = rows[i];
        if (row.mode != mode || row.depth != depth) continue;
        if (count != row.primary.GetChannelCount())
        {
            if (document) return row.alternate;
            if (count == row.alternate.GetChannelCount()) return row.alternate;
            const int bits = depth == 32 ? 16 : depth;
            if (bits != 8 && bits != 16) continue;
            uint32_t space = 0;
            int colours = 0;
            if (!ColourSpaceOfMode(mode, &space, &colours)) continue;
            const int extra = count - colours;
            if (extra < 0 || extra > 7) continue;
            return PixelFormat::FromCmsFormat(space << 16 | uint32_t(extra) << 7 | uint32_t(colours) << 3 |
                                              uint32_t(bits / 8));
        }
        if (document && DocumentHasIccProfile)
        {
            if (row.primary == 23) return W(0x62021);
            if (row.primary == 28) return W(0x62022);
        }
        return row.primary;
    }
    return PixelFormat();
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
