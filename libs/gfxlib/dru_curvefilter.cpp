#include "libs/gfxlib/dru_curvefilter.h"

#include <cstring>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/filterrows.h"

void Dru_CurveFilter::Init()
{
    tableBits = 0;
    paramsHash = 0;
    interpolate = true;
}

void Dru_CurveFilter::Prepare()
{
    ImageAccessor* src = Source(0);
    if (!src || !host || !host->params) return;
    const int32_t h = static_cast<int32_t>(host->params->GetValuesHash());
    const int32_t bits = src->GetPixelFormat().GetBitsPerChannel();
    // A curve that was never made (or could not be) is tried again, so a value block that
    // happens to hash to the initial 0 still gets its curve.
    if (h != paramsHash || !curveValid)
    {
        curveValid = MakeCurve();
        paramsHash = h;
    }
    else if (bits == tableBits)
        return;
    BuildTable(bits);
}

void Dru_CurveFilter::BuildTable(int32_t bits)
{
    tableBits = bits;
    bits = bits < 1 ? 1 : bits > 16 ? 16 : bits;
    const uint32_t t = 1u << bits, u = t - 1;
    const uint32_t entryBytes = static_cast<uint32_t>((bits + 7) / 8);
    if (!table.Resize(entryBytes * t))
    {
        // Out of memory: no table, so rows are left unwritten, and the next run tries again.
        table.size = 0;
        tableBits = 0;
        return;
    }
    uint8_t* bytes = table.data;
    uint16_t* words = reinterpret_cast<uint16_t*>(table.data);
    const uint64_t n = curve.Count();
    const bool identity = !curveValid || n == 0;
    const double step = n > 0 ? static_cast<double>(n - 1) / u : 0;
    for (uint32_t i = 0; i < t; i++)
    {
        uint32_t v;
        if (identity)
            // No curve: the values pass through unchanged rather than through garbage.
            v = i;
        else
        {
            double value;
            if (t == n)
                value = curve[i];
            else
            {
                const double pos = i * step;
                uint64_t k = static_cast<uint64_t>(pos);
                if (k >= n) k = n - 1;
                value = curve[k];
                const double frac = pos - static_cast<double>(k);
                // The last level lands on the last point (up to rounding), which has no
                // right neighbour to blend with.
                if (frac > 1e-5 && interpolate && k + 1 < n) value += frac * (curve[k + 1] - curve[k]);
            }
            const double e = value * u + 0.5;
            v = !(e >= 0) ? 0 : e >= u ? u : static_cast<uint32_t>(e);
        }
        if (entryBytes == 1)
            bytes[i] = static_cast<uint8_t>(v);
        else
            words[i] = static_cast<uint16_t>(v);
    }
}

void Dru_CurveFilter::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    ImageAccessor* src = Source(0);
    const uint8_t* row;
    if (!dest || width <= 0 || table.size == 0 || !ReadInputRows(this, &src, 1, x, y, width, &row)) return;
    const PixelFormat sf = src->GetPixelFormat();
    const int channels = sf.GetChannelCount();
    const int wide = sf.GetBitsPerChannel() > 8 ? 2 : 1;
    const int sbpp = sf.GetBytesPerPixel(), dbpp = dest->GetPixelFormat().GetBytesPerPixel();
    // Every channel goes through the table; a destination pixel too small to take them
    // is not written.
    if (channels <= 0 || channels * wide > sbpp || channels * wide > dbpp) return;
    // A table made for the other entry width would be read out of step.
    const int32_t tb = tableBits < 1 ? 1 : tableBits > 16 ? 16 : tableBits;
    if ((tb > 8 ? 2 : 1) != wide) return;
    uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
    if (!out) return;
    // Padding bytes beyond the channels are carried over rather than left undefined.
    if (sbpp == dbpp && channels * wide < sbpp) std::memcpy(out, row, static_cast<size_t>(width) * sbpp);
    const uint32_t entries = table.size / static_cast<uint32_t>(wide);
    if (wide == 2)
    {
        const uint16_t* lut = reinterpret_cast<const uint16_t*>(table.data);
        if (entries >= 65536)
        {
            for (int32_t i = 0; i < width; i++, row += sbpp, out += dbpp)
                for (int c = 0; c < channels; c++)
                    reinterpret_cast<uint16_t*>(out)[c] = lut[reinterpret_cast<const uint16_t*>(row)[c]];
        }
        else
        {
            // A table for fewer than 16 bits: values beyond it take its last entry.
            for (int32_t i = 0; i < width; i++, row += sbpp, out += dbpp)
                for (int c = 0; c < channels; c++)
                {
                    uint32_t v = reinterpret_cast<const uint16_t*>(row)[c];
                    reinterpret_cast<uint16_t*>(out)[c] = lut[v < entries ? v : entries - 1];
                }
        }
    }
    else if (entries >= 256)
    {
        for (int32_t i = 0; i < width; i++, row += sbpp, out += dbpp)
            for (int c = 0; c < channels; c++)
                out[c] = table.data[row[c]];
    }
    else
    {
        for (int32_t i = 0; i < width; i++, row += sbpp, out += dbpp)
            for (int c = 0; c < channels; c++)
                out[c] = table.data[row[c] < entries ? row[c] : entries - 1];
    }
    dest->FlushWriteBuffer(this);
}
