/*
 * Picks one source pixel for each destination pixel by the truncated mapping x * sourceWidth /
 * destWidth + sourceX, and likewise for rows. Prepare takes a snapshot of the parameters,
 * ProcessLine works from it, and Finish marks it stale. GetSourceArea and ProcessLine use the same
 * formula and margin, so a change to one must be made in the other.
 */
#include "libs/gfxlib/simplescaler.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/imageaccessor.h"
#include "zel/edgefold.h"
#include "zel/zelthread.h"

// \x01 opens a key and \x02 parts it from its value. The parameter names must match the strings
// passed to GetDouble and GetInt below.
const char* const SimpleScaler::kDescription = "\x01id\x02 0xD008"
                                               "\x01name\x02 Nearest neighbour scaling"
                                               "\x01overpartition"
                                               "\x01params\x02"
                                               "bool Jumble; def=false;"
                                               "bool ShowThreads; def=false;"
                                               "double sourceX; min=0; max=-1;"
                                               "double sourceY; min=0; max=-1;"
                                               "double sourceWidth; min=0; max=-1;"
                                               "double sourceHeight; min=0; max=-1;"
                                               "double destX; min=0; max=-1;"
                                               "double destY; min=0; max=-1;"
                                               "double destWidth; min=0; max=-1;"
                                               "double destHeight; min=0; max=-1;"
                                               "int slow; min=0; max=10; def=0;"
                                               "bool RandomDelays; def=false;";

namespace
{
// Truncation toward zero; values outside the int32 range (and NaN) give -2^31.
int32_t ToInt(double v)
{
    // The test is negated so that NaN, which fails both comparisons, also lands here. The open
    // bounds let a value such as -2147483648.5 through, as it still truncates to a valid int32.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

struct Area
{
    double sx, sy, sw, sh, dw, dh;
};

// Returns false for a zero destination size, since the callers divide by both sizes.
bool ReadArea(GfxFilterHost* host, Area& a)
{
    FilterParams* p = host->params;
    a.sx = p->GetDouble("sourceX");
    a.sy = p->GetDouble("sourceY");
    a.sw = p->GetDouble("sourceWidth");
    a.sh = p->GetDouble("sourceHeight");
    a.dw = p->GetDouble("destWidth");
    a.dh = p->GetDouble("destHeight");
    return a.dw != 0 && a.dh != 0;
}
} // namespace

SimpleScaler::SimpleScaler() : seed(std::rand()) {}

void SimpleScaler::Init()
{
    seed = std::rand();
}

// Without a host or with a zero destination size, valid stays false and ProcessLine leaves before
// it divides.
SimpleScaler::Settings SimpleScaler::ReadSettings()
{
    Settings t;
    Area a;
    if (!host || !ReadArea(host, a)) return t;
    FilterParams* p = host->params;
    t.valid = true;
    t.sx = a.sx;
    t.sy = a.sy;
    t.sw = a.sw;
    t.sh = a.sh;
    t.dw = a.dw;
    t.dh = a.dh;
    t.slow = p->GetInt("slow");
    t.jumble = p->GetInt("Jumble") != 0;
    t.showThreads = p->GetInt("ShowThreads") != 0;
    t.randomDelays = p->GetInt("RandomDelays") != 0;
    t.destX = p->GetInt("destX");
    t.destY = p->GetInt("destY");
    return t;
}

void SimpleScaler::Prepare()
{
    settings = ReadSettings();
    prepared = true;
}

void SimpleScaler::Finish()
{
    prepared = false;
}

// Turns a destination rectangle into the source rectangle it needs, in place. Without usable
// parameters the rectangle stays as it came.
void SimpleScaler::GetSourceArea(IntRect& rect, int)
{
    Area a;
    if (!host || !ReadArea(host, a)) return;
    int32_t x = ToInt(rect.x * a.sw / a.dw + a.sx);
    int32_t y = ToInt(a.sh * rect.y / a.dh + a.sy);
    // The right edge is mapped two destination pixels further and one source column is added. For
    // x 10, width 20 and a scale of 50 to 100 from 0, the left is 5, the right is 32 * 50 / 100 =
    // 16 and the width 12. The subtraction is done in 64 bits because two int32 values can differ
    // by more than an int32 holds.
    int64_t w = static_cast<int64_t>(ToInt((rect.x + rect.width + 2.0) * a.sw / a.dw + a.sx)) - x + 1;
    int64_t h = static_cast<int64_t>(ToInt((rect.y + rect.height + 2.0) * a.sh / a.dh + a.sy)) - y + 1;
    rect = IntRect(x, y, static_cast<int32_t>(w), static_cast<int32_t>(h));
}

void SimpleScaler::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    ImageAccessor* src = Source(0);
    // Outside a Start and Stop nothing has read the parameters yet.
    const Settings t = prepared ? settings : ReadSettings();
    if (!src || !dest || width <= 0 || !t.valid) return;
    const Area a{t.sx, t.sy, t.sw, t.sh, t.dw, t.dh};
    const int32_t slow = t.slow;
    const bool jumble = t.jumble, showThreads = t.showThreads, randomDelays = t.randomDelays;
    const int32_t destX = t.destX, destY = t.destY;

    const int32_t u0 = ToInt(x * a.sw / a.dw + a.sx);
    // The same margin as in GetSourceArea, so with a positive scale a row inside the announced
    // rectangle asks for no column outside it.
    const int32_t u1 = ToInt((x + width + 2.0) * a.sw / a.dw + a.sx);
    const int32_t row = ToInt(a.sy + a.sh * y / a.dh);
    const int64_t count = static_cast<int64_t>(u1) - u0 + 1;
    if (count <= 0 || count > INT32_MAX) return;
    IntRect rect(u0, row, static_cast<int32_t>(count), 1);
    uint8_t** rows = src->GetRows(&rect, this);
    // The destination offset moves only where the row is written; the source mapping above uses
    // the unshifted x and y.
    uint8_t* out = dest->GetWriteBuffer(x + destX, y + destY, width, this);
    if (!rows || !out) return;

    const PixelFormat df = dest->GetPixelFormat();
    const int channels = df.GetChannelCount(), bits = df.GetBitsPerChannel();
    const int sbpp = src->GetPixelFormat().GetBytesPerPixel(), dbpp = df.GetBytesPerPixel();
    if (bits == 8 || bits == 16)
    {
        for (int32_t i = 0; i < width; i++)
        {
            int64_t s = static_cast<int64_t>(ToInt((x + i) * a.sw / a.dw + a.sx)) - u0;
            // Clamped, so a rounded or out-of-range column still reads within the fetched span.
            s = FoldIntoRange(s, count, kFoldClamp);
            const uint8_t* sp = rows[0] + s * sbpp;
            uint8_t* dp = out + static_cast<int64_t>(i) * dbpp;
            for (int j = 0; j < channels; j++)
            {
                // The tint of a channel is one byte of the seed: 0x11223344 gives 0x44 for channel
                // 0 and 0x33 for channel 1. It stays the same for all pixels while the seed does.
                const int t = (static_cast<uint32_t>(seed) >> (8 * (j & 3))) & 0xFF;
                if (bits == 8)
                {
                    int v = sp[j];
                    if (jumble) v &= 0xF0;
                    // The mean of pixel and tint: 200 with tint 100 gives 150.
                    if (showThreads && j < 4) v = (v + t) >> 1;
                    dp[j] = static_cast<uint8_t>(v);
                }
                else
                {
                    int v = reinterpret_cast<const uint16_t*>(sp)[j];
                    if (jumble) v &= 0xC000;
                    // The 16-bit form of the same mean, with the tint scaled by 256 before
                    // halving. The largest result, 32767 + 255 * 128 = 65407, still fits.
                    if (showThreads && j < 4) v = (v >> 1) + t * 128;
                    reinterpret_cast<uint16_t*>(dp)[j] = static_cast<uint16_t>(v);
                }
            }
        }
    }
    // Both delays come before the flush, so a slowed row is also handed on late. The lowest bit of
    // the seed picks the random one, which lets instances run at different speeds.
    if (slow != 0) ZelThread::Sleep(static_cast<uint32_t>(slow));
    if (randomDelays) ZelThread::Sleep((seed & 1) ? 50 : 25);
    dest->FlushWriteBuffer(this);
}
