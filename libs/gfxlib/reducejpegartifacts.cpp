/*
 * Filters each pixel from a 5 x 5 window of 16-bit values, channel by channel. Prepare fixes the
 * 16-bit working format and the channel counts that ProcessLine relies on, so it must run first.
 * ProcessLine fetches the rows, widens 8-bit data, and passes each window through PreSmooth and,
 * for colour channels, FilterColourChannel, before blending the result with the original by the
 * amount. FilterColourChannel leaves early for flat windows and otherwise mixes three candidates:
 * the blurred value, the centre and an edge-directed value.
 */
#include "libs/gfxlib/reducejpegartifacts.h"

#include <cmath>
#include <cstring>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/imageaccessor.h"

const char* const ReduceJpegArtifacts::kDescription = "\x01id\x02 0xA00A"
                                                      "\x01name\x02 Reduce Jpeg Artifacts"
                                                      "\x01params\x02 double Amount; max=100; def=30;";

namespace
{
// Below this range or gradient (about 4.7 % of full scale) a neighbourhood counts as flat.
constexpr int32_t kFlat = 3084;
constexpr float kEdge = 6168.0f; // twice that: a real edge
constexpr float kStrong = 16448.0f;

int32_t Abs(int32_t v)
{
    return v < 0 ? -v : v;
}

int32_t Clamp16(int32_t v)
{
    return v < 0 ? 0 : v > 65535 ? 65535 : v;
}

// The quadratic B-spline weight of a grid point at distance d.
float SplineWeight(float d)
{
    const float a = std::fabs(d);
    if (a < 0.5f) return 0.75f - d * d;
    if (a < 1.5f) return 0.5f * (1.5f - a) * (1.5f - a);
    return 0.0f;
}

int ClampIndex(double v)
{
    return v < 0 ? 0 : v > 4 ? 4 : static_cast<int>(v);
}

// The neighbourhood interpolated at (column, row), both 0..4 with the centre at 2.
float Sample(const int32_t p[5][5], float column, float row)
{
    // The three nodes around the nearest one cover the spline's whole reach of 1.5 to either side,
    // and their weights sum to 1. Exactly on a node they are 0.125, 0.75 and 0.125, so sampling
    // smooths a little by itself. FilterColourChannel asks for points at most about 1.42 from the
    // centre per axis, which keeps the nodes within 0..4.
    const double nc = std::round(static_cast<double>(column)), nr = std::round(static_cast<double>(row));
    float sum = 0;
    for (int b = -1; b <= 1; b++)
    {
        const float wr = SplineWeight(row - static_cast<float>(nr + b));
        for (int a = -1; a <= 1; a++)
        {
            const float wc = SplineWeight(column - static_cast<float>(nc + a));
            sum += wr * wc * static_cast<float>(p[ClampIndex(nr + b)][ClampIndex(nc + a)]);
        }
    }
    return sum;
}
} // namespace

void ReduceJpegArtifacts::GetSourceArea(IntRect& rect, int)
{
    // The 5 x 5 window needs a margin of 2; the request here matches the margin of 3 that
    // ProcessLine reads, and the two must change together.
    rect.Inflate(3, 3, 3, 3);
}

void ReduceJpegArtifacts::Prepare()
{
    amount = host->params->GetDouble("Amount", 1.0);
    source = Source(0);
    // Without a source the format is a default one, and ProcessLine returns before using it.
    const PixelFormat f = source ? source->GetPixelFormat() : PixelFormat();
    workFormat = f.WithBitsPerChannel(16);
    model = workFormat.GetColourModel();
    rgb = model == ColourModelRgb || model == ColourModelBgr || model == ColourModelRgbAlpha;
    stride = workFormat.GetBytesPerPixel() / 2;
    channels = workFormat.GetChannelCount();
    colourChannels = workFormat.GetColourChannelCount();
    if (colourChannels > 16) colourChannels = 16;
}

int32_t ReduceJpegArtifacts::PreSmooth(const int32_t p[5][5])
{
    // The weights sum to 128, so their products sum to 16384 and the shift by 14 restores the
    // scale: a window of all 1000 gives 1000. The largest sum, 65535 * 16384, still fits in 32
    // bits.
    static const int32_t w[3] = {21, 86, 21};
    int32_t sum = 0;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            sum += w[r] * w[c] * p[r + 1][c + 1];
    return sum > 16383 ? sum >> 14 : 0;
}

int32_t ReduceJpegArtifacts::FilterColourChannel(const int32_t p[5][5], int32_t smoothed)
{
    // P(r, c): r the row offset (down), c the column offset (right) from the centre.
    auto P = [p](int r, int c) { return p[r + 2][c + 2]; };
    int32_t lo = P(0, 0), hi = lo;
    for (int r = -1; r <= 1; r++)
        for (int c = -1; c <= 1; c++)
        {
            lo = P(r, c) < lo ? P(r, c) : lo;
            hi = P(r, c) > hi ? P(r, c) : hi;
        }
    if (hi - lo <= kFlat) return smoothed;

    // One weighting of the differences serves both the gradient's size (absolute values)
    // and its direction (signed); f gives each difference.
    auto across = [&](auto f)
    {
        // The weights of these two-pixel differences sum to 16384, the divisor used below. A
        // vertical step from 0 to 10000 just right of the centre gives 14336 * 10000 / 16384 =
        // 8750. Even full-scale differences stay within 32 bits.
        return (f(P(-1, 1) - P(-1, -1)) + f(P(1, 1) - P(1, -1))) * 1536 +
               (f(P(-1, 0) - P(-1, -2)) + f(P(-1, 2) - P(-1, 0)) + f(P(1, 0) - P(1, -2)) + f(P(1, 2) - P(1, 0))) *
                   256 +
               (f(P(0, 0) - P(0, -2)) + f(P(0, 2) - P(0, 0))) * 1536 + f(P(0, 1) - P(0, -1)) * 9216;
    };
    auto down = [&](auto f)
    {
        return (f(P(1, -1) - P(-1, -1)) + f(P(1, 1) - P(-1, 1))) * 1536 +
               (f(P(0, -1) - P(-2, -1)) + f(P(2, -1) - P(0, -1)) + f(P(0, 1) - P(-2, 1)) + f(P(2, 1) - P(0, 1))) *
                   256 +
               (f(P(0, 0) - P(-2, 0)) + f(P(2, 0) - P(0, 0))) * 1536 + f(P(1, 0) - P(-1, 0)) * 9216;
    };
    auto same = [](int32_t v) { return v; };
    const float gx = static_cast<float>(across(Abs)) / 16384.0f;
    const float gy = static_cast<float>(down(Abs)) / 16384.0f;
    // U adds up absolute differences, so opposite slopes do not cancel. A one-pixel line through
    // the centre column has a U of a quarter of its height, while its signed gradient S below is
    // 0; comparing the two tells a real edge from a line or texture.
    const float U = std::sqrt(gx * gx + gy * gy);
    if (U <= static_cast<float>(kFlat)) return smoothed;

    float B = 0, S = 0, edge = 0;
    if (U > kEdge)
    {
        const float Sx = static_cast<float>(across(same)) / 16384.0f;
        const float Sy = -static_cast<float>(down(same)) / 16384.0f; // positive upwards
        // The sum of the absolute parts is never below the true length, so it serves as a cheap
        // first test and the square root is taken only when it passes.
        S = std::fabs(Sx) + std::fabs(Sy);
        if (S > kEdge) S = std::sqrt(Sx * Sx + Sy * Sy);
        if (S > kEdge)
        {
            // (t, v): the gradient direction as a unit vector; i below runs along the edge,
            // j across it.
            float t, v;
            if (std::fabs(Sy) < 1e-7f)
            {
                t = Sx > 0 ? 1.0f : -1.0f;
                v = 0;
            }
            else if (std::fabs(Sx) < 1e-7f)
            {
                t = 0;
                v = 1;
            }
            else
            {
                t = std::fabs(Sx) / S;
                v = std::fabs(Sy) / S;
                // Only the relative sign of the two parts is kept, so the vector may point the
                // opposite way. That does no harm, because the weights below are symmetric in i
                // and in j.
                if ((Sx < 0) != (Sy < 0)) t = -t;
            }
            float q[3][3]; // q[i + 1][j + 1]
            for (int i = -1; i <= 1; i++)
                for (int j = -1; j <= 1; j++)
                    q[i + 1][j + 1] = Sample(p, 2.0f + static_cast<float>(i) * v - static_cast<float>(j) * t,
                                             2.0f + static_cast<float>(i) * t + static_cast<float>(j) * v);
            // z measures how much the values bend along the edge. A straight edge gives 0; corners
            // and line ends give more, which moves weight to the centre sample so that they are
            // not smeared.
            float z = std::fabs(2 * q[1][1] - q[0][1] - q[2][1]) / 98688.0f;
            z = z < 1 ? z : 1;
            B = S / 37008.0f + z;
            B = B < 1 ? B : 1;
            // The ramp starts at 0 where S equals kEdge and reaches 1 at 10485.6, so the edge
            // result fades in without a jump. For S = 8750 and z = 0, B is 0.236 * 0.598, or about
            // 0.14.
            if (S < 10485.6f) B *= (S - kEdge) / 4317.6f;
            const float aT = static_cast<float>(z + 1.0 / 3.0);
            const float aU = (1 - aT) / 2;
            // With wc above 1 the side weights ws turn negative, which steepens the edge: B = 1
            // and z = 0 give 1.8 and -0.4. A weak edge with B below 0.2 is smoothed slightly
            // instead. The weights sum to 1 either way, so a level area keeps its value.
            const float wc = static_cast<float>(B + 0.8 + z);
            const float ws = (1 - wc) / 2;
            edge = wc * (aU * (q[0][1] + q[2][1]) + aT * q[1][1]) +
                   ws * (aU * (q[0][0] + q[2][0] + q[0][2] + q[2][2]) + aT * (q[1][0] + q[1][2]));
        }
    }

    const float centre = static_cast<float>(P(0, 0));
    float e = centre;
    if (U < kStrong)
    {
        // The centre takes over from the blurred value as U grows, completely at 3084 + 13364 =
        // 16448, which is kStrong. At U = 8750 the centre counts for 0.42.
        float f = (U - static_cast<float>(kFlat)) / 13364.0f;
        f = f < 1 ? f : 1;
        e = f * centre + (1 - f) * static_cast<float>(smoothed);
    }
    if (B > 0)
    {
        // S never exceeds U, so the squared ratio lowers the edge share where the differences
        // partly cancel. U is above kFlat here, so the division cannot be by zero.
        float f = B * (S / U) * (S / U);
        f = f < 1 ? f : 1;
        e = f >= 1 ? edge : f * edge + (1 - f) * e;
    }
    if (e > static_cast<float>(hi) || e < static_cast<float>(lo))
    {
        // The pull towards the bound grows with U up to 0.8 at 16448 and then falls again. At U =
        // 8224 it is 0.4, so an overshoot of 1000 shrinks to 600 here and to 58 in the integer
        // step below.
        const double W = U < kStrong ? 0.8 * U / 16448 : 0.8 - 0.2 * (U - 16448) / 16192;
        const double X = W < 1 ? W : 1;
        const double bound = e > static_cast<float>(hi) ? hi : lo;
        e = static_cast<float>(e * (1 - X) + bound * X);
    }
    int32_t v = Clamp16(static_cast<int32_t>(std::floor(e + 0.5f)));
    // Whatever still lies outside the local range is squeezed to a tenth of its distance.
    if (v < lo) v = lo - (((lo - v) * 6425) >> 16);
    if (v > hi) v = hi + (((v - hi) * 6425) >> 16);
    return Clamp16(v);
}

void ReduceJpegArtifacts::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    if (!source || !dest || width <= 0 || stride <= 0) return;
    dest->SetPixelFormat(workFormat);
    firstColumn = x;
    lastColumn = x + width - 1;
    const int32_t bits = source->GetPixelFormat().GetBitsPerChannel();
    // 16-bit rows are used as they come; 8-bit rows are widened to the same scale, which
    // the 16-bit destination then holds. Other depths have no 16-bit reading here.
    if (bits != 16 && bits != 8) return;
    IntRect r(x - 3, y - 3, width + 6, 7);
    uint8_t** rows = source->GetRows(&r, this);
    if (!rows) return;
    const int64_t values = static_cast<int64_t>(width + 6) * stride;
    const uint16_t* R[5];
    if (bits == 16)
    {
        // The fetched rows start at y - 3, so rows 1 to 5 are y - 2 to y + 2 and R[2] is the
        // current row.
        for (int k = 0; k < 5; k++)
            R[k] = reinterpret_cast<const uint16_t*>(rows[k + 1]);
    }
    else
    {
        const int32_t bpp = source->GetPixelFormat().GetBytesPerPixel();
        const int32_t n = bpp < stride ? bpp : stride;
        // Clearing first leaves zeros in the values that an 8-bit pixel does not supply. The
        // factor 257 maps 255 exactly to 65535.
        widened.assign(static_cast<size_t>(values) * 5, 0);
        for (int k = 0; k < 5; k++)
        {
            uint16_t* w = widened.data() + values * k;
            for (int32_t i = 0; i < width + 6; i++)
                for (int32_t c = 0; c < n; c++)
                    w[static_cast<int64_t>(i) * stride + c] =
                        static_cast<uint16_t>(rows[k + 1][static_cast<int64_t>(i) * bpp + c] * 257);
            R[k] = w;
        }
    }
    uint16_t* out = reinterpret_cast<uint16_t*>(dest->GetWriteBuffer(x, y, width, this));
    if (!out) return;
    // The amount in 128ths: 1 gives 128 and takes the filtered value unchanged, 0 gives back the
    // centre, and 0.5 gives 64, halfway between.
    const int32_t k = static_cast<int32_t>(std::floor(amount * 128 + 0.5));
    const int32_t colours = colourChannels < channels ? colourChannels : channels;
    int32_t p[5][5];
    for (int32_t i = 0; i < width; i++)
    {
        uint16_t* o = out + static_cast<int64_t>(i) * stride;
        // Padding beyond the channels is carried over from the centre.
        std::memcpy(o, R[2] + static_cast<int64_t>(i + 3) * stride, static_cast<size_t>(stride) * 2);
        for (int32_t ch = 0; ch < channels && ch < stride; ch++)
        {
            for (int r = 0; r < 5; r++)
                for (int c = 0; c < 5; c++)
                    p[r][c] = R[r][static_cast<int64_t>(i + 1 + c) * stride + ch];
            int32_t v = PreSmooth(p);
            // Channels after the colour ones, such as alpha, get only the light blur.
            if (ch < colours) v = FilterColourChannel(p, v);
            if (k != 128)
            {
                const int32_t C = p[2][2];
                v = Clamp16(C + ((k * (v - C)) >> 7));
            }
            o[ch] = static_cast<uint16_t>(v);
        }
    }
    dest->FlushWriteBuffer(this);
}
