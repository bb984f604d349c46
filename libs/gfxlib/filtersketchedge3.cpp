/*
 * Darkens each pixel according to how sharply the image changes around it, leaving flat areas as
 * they are. ProcessLine builds one output row from three source rows, and GetSourceArea widens an
 * area by the same one-pixel border that this reads. Strength, threshold and steepness come from
 * the host's parameters, looked up by name for each line. The blending is done in fixed point,
 * where 16384 stands for 1.
 */
#include "libs/gfxlib/filtersketchedge3.h"

#include <cmath>
#include <cstring>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/imageaccessor.h"

const char* const FilterSketchEdge3::kDescription = "\x01id\x02 0x101f"
                                                    "\x01name\x02 Skedge"
                                                    "\x01params\x02 double Opacity; max=100; def=50;int "
                                                    "Multiply; min=1; max=2000; def=200;int Exponent; min=4; "
                                                    "max=32; def=12;";

void FilterSketchEdge3::GetSourceArea(IntRect& rect, int)
{
    rect.Inflate(1, 1, 1, 1);
}

void FilterSketchEdge3::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    ImageAccessor* src = Source(0);
    if (!src || !dest || width <= 0) return;
    FilterParams* p = host->params;
    const int64_t o = static_cast<int64_t>(16384 * p->GetDouble("Opacity") / 100);
    const double m = p->GetInt("Multiply") * 0.1;
    const double pw = p->GetInt("Exponent") * 0.1;

    const PixelFormat f = src->GetPixelFormat();
    const int n = f.GetColourChannelCount(), b = f.GetBitsPerChannel();
    const int bpp = f.GetBytesPerPixel(), channels = f.GetChannelCount();
    const int csize = b == 16 ? 2 : 1;
    // Whole pixels are copied below, so both images must use the same number of bytes per pixel.
    if (n <= 0 || channels <= 0 || dest->GetPixelFormat().GetBytesPerPixel() != bpp) return;
    const double G = std::pow(m, pw);
    // Averages over the colour channels and brings either depth to a 0..256 scale; for three 8-bit
    // channels it is 1/3.
    const double s = 256.0 / (n * std::pow(2.0, b));

    // The rectangle starts one pixel to the left, hence the i + 1 in the row offsets.
    IntRect rect(x - 1, y - 1, width + 2, 3);
    uint8_t** rows = src->GetRows(&rect, this);
    uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
    if (!rows || !out) return;
    auto value = [&](const uint8_t* pixel, int j) -> int64_t
    { return b == 16 ? reinterpret_cast<const uint16_t*>(pixel)[j] : pixel[j]; };
    for (int32_t i = 0; i < width; i++)
    {
        const uint8_t* above = rows[0] + static_cast<int64_t>(i + 1) * bpp;
        const uint8_t* centre = rows[1] + static_cast<int64_t>(i + 1) * bpp;
        const uint8_t* below = rows[2] + static_cast<int64_t>(i + 1) * bpp;
        const uint8_t* left = centre - bpp;
        const uint8_t* right = centre + bpp;
        int64_t V = 0, H = 0;
        for (int j = 0; j < n; j++)
        {
            V += value(above, j) - value(below, j);
            H += value(right, j) - value(left, j);
        }
        const double g2 = static_cast<double>(V * V + H * H) * s * s;
        // Equals 640 * (gradient / m)^pw; halving pw makes up for g2 being a square. At the
        // defaults m is 20, so a gradient of 20 gives 640, N = 16384 - 8192 * 640 / 16384 = 16064,
        // and a sample of 200 becomes 196.
        const double e = std::floor((10 / G) * 64 * std::pow(g2, pw / 2) + 0.5);
        // Anything beyond 16384 darkens fully; out-of-range values are simply large.
        const int64_t E = !(e < 16384) ? 16384 : static_cast<int64_t>(e);
        const int64_t N = 16384 - o * E / 16384;
        uint8_t* d = out + static_cast<int64_t>(i) * bpp;
        // Carries over the channels beyond the colour ones, which the loop does not write.
        std::memcpy(d, centre, static_cast<size_t>(bpp));
        for (int j = 0; j < n; j++)
        {
            if (csize == 2)
                reinterpret_cast<uint16_t*>(d)[j] = static_cast<uint16_t>((value(centre, j) * N) >> 14);
            else
                d[j] = static_cast<uint8_t>((value(centre, j) * N) >> 14);
        }
    }
    dest->FlushWriteBuffer(this);
}
