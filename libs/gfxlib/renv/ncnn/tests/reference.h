// Plain fp64 loops for every layer the networks use, and an evaluator of a parsed graph built
// from them: what the library's results are checked against.
#pragma once

#include "libs/gfxlib/renv/ncnn/mat.h"
#include "libs/gfxlib/renv/ncnn/netgraph.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace reference
{

// Supplies test inputs, conversions and slow, direct layer loops that give the expected values for
// the library's output. A Tensor holds its channels back to back in fp64 without padding; Random
// fills one, and ToMat and FromMat carry it to and from the library's Mat. Evaluate walks a parsed
// graph in layer order, hands each blob to the matching layer function and returns the named blob.
// MaxDiff then reduces two tensors to the one number the tests compare with a tolerance.
struct Tensor
{
    int c = 0, h = 0, w = 0;
    std::vector<double> v;
    Tensor() = default;
    Tensor(int c_, int h_, int w_) : c(c_), h(h_), w(w_), v(static_cast<size_t>(c_) * h_ * w_, 0.0) {}
    // Index order is channel, row, column: with h = 4 and w = 5, at(1, 2, 3) is element (1 * 4 +
    // 2) * 5 + 3 = 33. The indices are not range-checked.
    double& at(int q, int y, int x) { return v[(static_cast<size_t>(q) * h + y) * w + x]; }
    double at(int q, int y, int x) const { return v[(static_cast<size_t>(q) * h + y) * w + x]; }
};

// The same seed gives the same values under one standard library, filled in storage order, channel
// by channel.
inline Tensor Random(int c, int h, int w, unsigned seed, double lo = 0.0, double hi = 1.0)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    Tensor t(c, h, w);
    for (double& x : t.v)
        x = static_cast<float>(d(rng)); // representable in the fp32 the library gets
    return t;
}

inline ncnn::Mat ToMat(const Tensor& t)
{
    // Mat takes its sizes as width, height, channels, the reverse of Tensor. The copy goes through
    // channel(q) because a Mat may pad between channels, while the rows inside a channel are
    // contiguous.
    ncnn::Mat m(t.w, t.h, t.c);
    for (int q = 0; q < t.c; q++)
        for (int y = 0; y < t.h; y++)
            for (int x = 0; x < t.w; x++)
                m.channel(q)[y * t.w + x] = static_cast<float>(t.at(q, y, x));
    return m;
}

// Reads the elements as floats, so the Mat must hold fp32; widening to double loses nothing.
inline Tensor FromMat(const ncnn::Mat& m)
{
    Tensor t(m.c, m.h, m.w);
    for (int q = 0; q < t.c; q++)
        for (int y = 0; y < t.h; y++)
            for (int x = 0; x < t.w; x++)
                t.at(q, y, x) = m.channel(q)[y * t.w + x];
    return t;
}

inline double MaxDiff(const Tensor& a, const Tensor& b)
{
    // INFINITY fails any EXPECT_LT, so tensors of different shape can never pass as close.
    if (a.c != b.c || a.h != b.h || a.w != b.w) return INFINITY;
    double d = 0;
    for (size_t i = 0; i < a.v.size(); i++)
        d = std::max(d, std::fabs(a.v[i] - b.v[i]));
    return d;
}

inline Tensor Conv(const Tensor& in, const ncnn::GraphLayer& L)
{
    const int k = L.kernel, p = L.pad;
    // Stride and dilation are 1, so a 3 x 3 kernel with pad 1 keeps the size: 32 + 2 - 3 + 1 = 32.
    Tensor out(L.num_output, in.h + 2 * p - k + 1, in.w + 2 * p - k + 1);
    for (int o = 0; o < out.c; o++)
        for (int y = 0; y < out.h; y++)
            for (int x = 0; x < out.w; x++)
            {
                double s = L.bias.empty() ? 0.0 : L.bias[o];
                for (int i = 0; i < in.c; i++)
                    for (int ky = 0; ky < k; ky++)
                    {
                        const int sy = y + ky - p;
                        // Samples in the padding count as zero, so skipping them gives the same
                        // sum without reading outside the tensor.
                        if (sy < 0 || sy >= in.h) continue;
                        for (int kx = 0; kx < k; kx++)
                        {
                            const int sx = x + kx - p;
                            if (sx < 0 || sx >= in.w) continue;
                            // Weights are ordered by output, input, kernel row, kernel column.
                            // With 3 inputs and k = 3, output 1, input 2, row 0, column 1 is
                            // element ((1 * 3 + 2) * 3 + 0) * 3 + 1 = 46.
                            s += static_cast<double>(
                                     L.weights[((static_cast<size_t>(o) * in.c + i) * k + ky) * k + kx]) *
                                 in.at(i, sy, sx);
                        }
                    }
                // A fused activation acts on the finished sum, bias included: 1 cuts negatives to
                // zero, 2 scales them by the slope.
                if (L.activation == 1 && s < 0) s = 0;
                if (L.activation == 2 && s < 0) s *= L.activation_slope;
                out.at(o, y, x) = s;
            }
    return out;
}

inline Tensor PRelu(const Tensor& in, const std::vector<float>& slopes)
{
    Tensor out = in;
    for (int q = 0; q < in.c; q++)
    {
        // A single slope serves every channel; otherwise there must be one per channel.
        const double a = slopes.size() == 1 ? slopes[0] : slopes[q];
        for (int y = 0; y < in.h; y++)
            for (int x = 0; x < in.w; x++)
                if (out.at(q, y, x) < 0) out.at(q, y, x) *= a;
    }
    return out;
}

// Spreads each group of r * r channels over an r x r block of pixels, so the channel count must be
// a multiple of r * r. With r = 4, 48 channels become 3, and input channel 27 = 1 * 16 + 2 * 4 + 3
// lands in output channel 1 at row offset 2, column offset 3.
inline Tensor PixelShuffle(const Tensor& in, int r)
{
    Tensor out(in.c / (r * r), in.h * r, in.w * r);
    for (int q = 0; q < out.c; q++)
        for (int y = 0; y < in.h; y++)
            for (int x = 0; x < in.w; x++)
                for (int i = 0; i < r; i++)
                    for (int j = 0; j < r; j++)
                        out.at(q, y * r + i, x * r + j) = in.at(q * r * r + i * r + j, y, x);
    return out;
}

// Cubic convolution weight for a sample at distance d. Halfway between two pixels the four weights
// are -0.09375, 0.59375, 0.59375 and -0.09375, which add up to 1.
inline double Cubic(double d)
{
    const double a = -0.75;
    d = std::fabs(d);
    if (d < 1) return (a + 2) * d * d * d - (a + 3) * d * d + 1;
    if (d < 2) return a * d * d * d - 5 * a * d * d + 8 * a * d - 4 * a;
    return 0;
}

inline Tensor Interp(const Tensor& in, int type, double hs, double ws)
{
    Tensor out(in.c, static_cast<int>(in.h * hs), static_cast<int>(in.w * ws));
    for (int q = 0; q < in.c; q++)
        for (int y = 0; y < out.h; y++)
            for (int x = 0; x < out.w; x++)
            {
                // Type 1 repeats the nearest source pixel: at scale 4, output rows 0 to 3 read row
                // 0. Every other type takes the bicubic path below.
                if (type == 1)
                {
                    const int sy = std::min(static_cast<int>(std::floor(y / hs)), in.h - 1);
                    const int sx = std::min(static_cast<int>(std::floor(x / ws)), in.w - 1);
                    out.at(q, y, x) = in.at(q, sy, sx);
                    continue;
                }
                // Pixel centres are aligned: going from 6 rows to 12, output row 0 maps to 0.5 * 6
                // / 12 - 0.5 = -0.25, so y0 is -1 and the taps are rows -2 to 1.
                const double fy = (y + 0.5) * in.h / out.h - 0.5, fx = (x + 0.5) * in.w / out.w - 0.5;
                const int y0 = static_cast<int>(std::floor(fy)), x0 = static_cast<int>(std::floor(fx));
                double s = 0;
                for (int j = -1; j <= 2; j++)
                    for (int i = -1; i <= 2; i++)
                    {
                        // Only the pixel read is clamped, which repeats the border. The weights
                        // use the unclamped tap position, since clamping that too would change the
                        // distances.
                        const int sy = std::clamp(y0 + j, 0, in.h - 1), sx = std::clamp(x0 + i, 0, in.w - 1);
                        s += Cubic(fy - (y0 + j)) * Cubic(fx - (x0 + i)) * in.at(q, sy, sx);
                    }
                out.at(q, y, x) = s;
            }
    return out;
}

// Runs the whole graph from its Input layer's blob to `output`, every layer in fp64.
inline Tensor Evaluate(const ncnn::NetGraph& g, const Tensor& input, const std::string& output)
{
    // Holds just the blobs still waiting for their reader, keyed by blob index, which keeps memory
    // low on long graphs.
    std::map<int, Tensor> blobs;
    for (const ncnn::GraphLayer& L : g.layers)
    {
        // Returns a reference into the map, so the inputs may be erased only after the result is
        // complete; at() throws when a blob has not been produced yet.
        auto in = [&](size_t k) -> const Tensor& { return blobs.at(L.bottoms[k]); };
        Tensor out;
        switch (L.kind)
        {
        case ncnn::LayerKind::Input:
            out = input;
            break;
        case ncnn::LayerKind::Split:
            // Inserting into a std::map leaves references to other entries valid, so in(0) can be
            // copied to each top before it is erased. The continue then bypasses the code after
            // the switch, which stores a single output.
            for (int t : L.tops)
                blobs[t] = in(0);
            for (int b : L.bottoms)
                blobs.erase(b);
            continue;
        case ncnn::LayerKind::Concat:
        {
            int c = 0;
            for (size_t k = 0; k < L.bottoms.size(); k++)
                c += in(k).c;
            out = Tensor(c, in(0).h, in(0).w);
            size_t at = 0;
            for (size_t k = 0; k < L.bottoms.size(); k++)
            {
                // Channels lie back to back, so appending whole tensors joins them along the
                // channel axis; all inputs need the same height and width.
                std::copy(in(k).v.begin(), in(k).v.end(), out.v.begin() + static_cast<std::ptrdiff_t>(at));
                at += in(k).v.size();
            }
            break;
        }
        case ncnn::LayerKind::Convolution:
            out = Conv(in(0), L);
            break;
        case ncnn::LayerKind::PReLU:
            out = PRelu(in(0), L.slopes);
            break;
        case ncnn::LayerKind::PixelShuffle:
            out = PixelShuffle(in(0), L.upscale);
            break;
        case ncnn::LayerKind::Eltwise:
        case ncnn::LayerKind::BinaryOp:
            // Both kinds are evaluated as a weighted sum that starts at zero, with weight 1 for
            // each input when no coefficients are given.
            out = Tensor(in(0).c, in(0).h, in(0).w);
            for (size_t k = 0; k < L.bottoms.size(); k++)
            {
                const double a = L.coeffs.empty() ? 1.0 : L.coeffs[k];
                for (size_t i = 0; i < out.v.size(); i++)
                    out.v[i] += a * in(k).v[i];
            }
            break;
        case ncnn::LayerKind::Interp:
            out = Interp(in(0), L.resize_type, L.height_scale, L.width_scale);
            break;
        }
        if (L.kind != ncnn::LayerKind::Input)
            for (int b : L.bottoms)
                blobs.erase(b); // each blob has one reader
        // Returning here leaves the layers after the wanted blob unevaluated.
        if (g.blobs[L.tops[0]].name == output) return out;
        blobs[L.tops[0]] = std::move(out);
    }
    // An unmatched name yields an empty tensor, which MaxDiff reports as INFINITY against any
    // tensor with a real shape.
    return Tensor();
}

} // namespace reference
