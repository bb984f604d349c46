#include <cmath>
#include <cstring>

#include "host/suites/hosthandles.h"
#include "vantry/vantry.h"
#include "zel/rowconvert.h"
#include "zel/zelmem.h"

namespace
{
bool IsCmyk(const PixelFormat& f)
{
    if (f.GetColourModel(true) == ColourModelCmyk) return true;
    return f.IsWordFormat() && CmsWordColourSpace(f.cmsFormat) == 6;
}
bool HasExtraChannel(const PixelFormat& f)
{
    return f.GetChannelCount() > f.GetColourChannelCount();
}
} // namespace

PixelFormat GetAnnouncedFormat(const PixelFormat& host)
{
    if (!IsCmyk(host) && !DocumentHasIccProfile) return host;
    if (!HasExtraChannel(host)) return PixelFormat(20);
    if (DocumentHasIccProfile) return PixelFormat::FromCmsFormat(0x44499);
    return PixelFormat(22);
}

void* OpenDocumentProfile()
{
    HostFilterRecord* r = CurrentFilterRecord;
    if (!r || !DocumentHasIccProfile) return nullptr;
    const char* bytes = LockHostHandle(r->handleProcs, r->iCCprofileData, false);
    if (!bytes) return nullptr;
    // The handle may hold fewer bytes than the record claims; never read past it.
    const int32_t held = GetHostHandleSize(r->handleProcs, r->iCCprofileData);
    const int32_t size = r->iCCprofileSize;
    if (size > 0 && held >= size) SetSourceIccProfile(bytes, uint32_t(size));
    UnlockHostHandle(r->handleProcs, r->iCCprofileData);
    return GetSourceIccProfile();
}

void CloseDocumentProfile()
{
    SetSourceIccProfile(nullptr, 0);
}

MultiLinearInterpolation::~MultiLinearInterpolation()
{
    ZelFree(table);
}

void MultiLinearInterpolation::Build(uint32_t n, uint32_t m, uint32_t k, double lo, double hi)
{
    low = lo;
    range = hi - lo;
    inputs = n;
    outputs = m;
    steps = k;
    step = k > 1 ? range / double(k - 1) : 0;
    uint64_t points = 1;
    for (uint32_t j = 0; j < n; ++j)
        points *= k;
    tableSize = uint32_t(uint64_t(m) * points);
    ZelFree(table);
    table = nullptr;
    scratch = nullptr;
    double* t = static_cast<double*>(ZelMalloc((uint64_t(n) + tableSize) * sizeof(double)));
    if (!t) return;
    table = t;
    scratch = t + tableSize;
    for (uint64_t i = 0; i < points; ++i)
    {
        uint64_t rest = i;
        for (uint32_t j = 0; j < n; ++j)
        {
            scratch[j] = low + step * double(rest % k);
            rest /= k;
        }
        Evaluate(scratch, table + i * m);
    }
}

void MultiLinearInterpolation::Lookup(const double* in, double* out) const
{
    if (!table)
    {
        for (uint32_t i = 0; i < outputs; ++i)
            out[i] = low;
        return;
    }
    double fraction[16] = {};
    uint64_t base = 0, stride = 1;
    const uint32_t n = inputs < 16 ? inputs : 16;
    for (uint32_t j = 0; j < n; ++j)
    {
        const double d = in[j] - low;
        uint32_t cell = 0;
        double f = 0;
        if (d <= 0)
            cell = 0;
        else if (d >= range)
            cell = steps - 1;
        else
        {
            const double t = d / step;
            cell = uint32_t(std::floor(t));
            f = t - cell;
            if (cell >= steps - 1) cell = steps - 1, f = 0;
        }
        fraction[j] = f;
        base += cell * stride;
        stride *= steps;
    }
    base *= outputs;
    for (uint32_t i = 0; i < outputs; ++i)
        out[i] = 0;
    for (uint32_t c = 0; c < (1u << n); ++c)
    {
        double weight = 1;
        uint64_t offset = 0, power = 1;
        for (uint32_t j = 0; j < n; ++j)
        {
            if (c & (1u << j))
            {
                weight *= fraction[j];
                offset += outputs * power;
            }
            else
                weight *= 1 - fraction[j];
            power *= steps;
        }
        if (weight < 0.00000001) continue;
        if (base + offset > uint64_t(tableSize) - outputs) continue;
        for (uint32_t i = 0; i < outputs; ++i)
            out[i] += weight * table[base + offset + i];
    }
}

void tcPluginFrame::CmykProfileInterpolation::Evaluate(const double* in, double* out)
{
    const HostFilterRecord* r = CurrentFilterRecord;
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t v = uint32_t(in[i]);
        const uint32_t component = sourceBits == 16 ? (v * 255u) >> 15 : v;
        if (request) request->colourComponents[i] = int16_t(component);
    }
    if (request && r && r->colourServices) r->colourServices(request);
    for (int i = 0; i < 3; ++i)
        out[i] = request ? double(request->colourComponents[i]) : 0;
}

void ConvertCmykRows(const uint8_t* source, int sourceBits, int sourceBytesPerPixel, uint8_t* destination,
                     int destinationBytesPerPixel, bool extraChannel, int count,
                     tcPluginFrame::CmykProfileInterpolation& grid)
{
    if (!grid.table)
    {
        // Built once per command; a grid whose table could not be had is asked for again,
        // which makes no host calls while the allocation keeps failing.
        grid.sourceBits = sourceBits;
        grid.destinationBits = 8;
        grid.Build(4, 3, 12, 0, sourceBits == 16 ? 32768 : 255);
    }
    for (int p = 0; p < count; ++p)
    {
        const uint8_t* s = source + size_t(p) * size_t(sourceBytesPerPixel);
        uint8_t* d = destination + size_t(p) * size_t(destinationBytesPerPixel);
        double in[4], out[3];
        uint32_t extra = 0;
        for (int i = 0; i < 4; ++i)
        {
            if (sourceBits == 16)
            {
                uint16_t v;
                std::memcpy(&v, s + 2 * i, 2);
                in[i] = v;
            }
            else
                in[i] = s[i];
        }
        grid.Lookup(in, out);
        d[0] = uint8_t(int(out[2]));
        d[1] = uint8_t(int(out[1]));
        d[2] = uint8_t(int(out[0]));
        if (extraChannel)
        {
            if (sourceBits == 16)
            {
                uint16_t v;
                std::memcpy(&v, s + 8, 2);
                // Host levels end at 32768; a larger sample is full, never a wrapped byte.
                const uint32_t h = v > 32768 ? 32768u : v;
                extra = (h - (h >> 15)) >> 7;
            }
            else
                extra = s[4];
            d[3] = uint8_t(extra);
        }
    }
}

bool ConvertDocumentRows(const PixelFormat& host, int32_t depth, const uint8_t* source,
                         int32_t sourceRowBytes, const PixelFormat& announced, uint8_t* destination,
                         int32_t destinationRowBytes, int32_t width, int32_t height)
{
    void* profile = DocumentHasIccProfile ? OpenDocumentProfile() : nullptr;
    const bool cmyk = IsCmyk(host);
    const bool extra = HasExtraChannel(host);
    const int bits = host.GetBitsPerChannel();
    const int channels = host.GetChannelCount();
    tcPluginFrame::CmykProfileInterpolation* grid = nullptr;
    HostColourServicesInfo request{};
    if (!profile && cmyk)
    {
        grid = new tcPluginFrame::CmykProfileInterpolation;
        request.infoSize = sizeof(HostColourServicesInfo);
        request.selector = kHostColourConvert;
        request.sourceSpace = kHostColourSpaceCMYK;
        request.resultSpace = kHostColourSpaceRGB;
        grid->request = &request;
    }
    bool ok = true;
    const size_t rowSamples = size_t(width) * size_t(channels);
    uint8_t* scratch = nullptr;
    if (!grid && depth != 32 && (bits == 16 || (cmyk && extra)))
    {
        scratch = static_cast<uint8_t*>(ZelMalloc(uint64_t(sourceRowBytes)));
        if (!scratch) ok = false;
    }
    for (int32_t y = 0; ok && y < height; ++y)
    {
        const uint8_t* s = source + size_t(y) * size_t(sourceRowBytes);
        uint8_t* d = destination + size_t(y) * size_t(destinationRowBytes);
        if (grid)
        {
            ConvertCmykRows(s, bits == 16 ? 16 : 8, host.GetBytesPerPixel(), d, announced.GetBytesPerPixel(),
                            extra, width, *grid);
            continue;
        }
        const void* row = s;
        if (scratch)
        {
            std::memcpy(scratch, s, size_t(sourceRowBytes));
            if (bits == 16)
            {
                uint16_t* w = reinterpret_cast<uint16_t*>(scratch);
                for (size_t i = 0; i < rowSamples; ++i)
                    w[i] = WidenHostSample(w[i]);
                if (cmyk && extra)
                    for (size_t i = 0; i < rowSamples; ++i)
                        if (i % size_t(channels) < 4) w[i] = uint16_t(65535 - w[i]);
            }
            else if (cmyk && extra)
            {
                for (size_t i = 0; i < rowSamples; ++i)
                    if (i % size_t(channels) < 4) scratch[i] = uint8_t(255 - scratch[i]);
            }
            row = scratch;
        }
        ok = ConvertPixelRow(host, row, d, announced, false, width, true, profile != nullptr);
    }
    ZelFree(scratch);
    delete grid;
    if (profile) CloseDocumentProfile();
    return ok;
}
