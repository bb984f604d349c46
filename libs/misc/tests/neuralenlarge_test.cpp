/*
 * Checks the NeuralEnlarge filter against an independent calculation of each output pixel, and its
 * picture quality against classic kernels. ExpectEqualsReference runs the filter through
 * NeuralManager, builds a Reference with the same geometry and demands equal 16-bit samples,
 * margins included. Reference works by pull: a destination pixel asks for grid values, those ask
 * for network blocks, and a second pass asks the first. The quality tests halve a photo, enlarge
 * it again and compare the PSNR values. The last tests split the work into parts or over workers
 * and expect the same picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/filterparams.h"
#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/imageaccessor.h"
#include "libs/gfxlib/multithreadgfxfilterhost.h"
#include "libs/gfxlib/multithreadgfxfiltermanager.h"
#include "libs/gfxlib/neuralstages.h"
#include "libs/gfxlib/tests/filtertesthost.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "libs/misc/neuralenlarge.h"
#include "libs/misc/neuralnetwork.h"
#include "zel/zelimage.h"

namespace
{
// ---- A per-pixel evaluation written from the filter's formulas, with no caches ----

double Kernel(double t)
{
    // Cubic interpolation through four neighbours: 1 at distance 0 and 0 at distances 1 and 2, so
    // a position that falls exactly on a sample returns that sample. Beyond 2 nothing contributes.
    const double a = std::fabs(t);
    if (a < 1) return 0.5 * a * a * a - t * t - 0.5 * a + 1;
    if (a < 2) return -a * a * a / 6 + t * t - 11 * a / 6 + 1;
    return 0;
}

void FloatTaps(double p, float* w)
{
    // The taps sit at floor(p) - 1 to floor(p) + 2. For p = 2.25, f is -0.25 and the distances are
    // -1.25, -0.25, 0.75 and 1.75.
    const double f = std::floor(p) - p;
    double sum = 0;
    for (int i = 0; i < 3; i++)
    {
        w[i] = static_cast<float>(Kernel(f - 1 + i) * 255.999);
        sum += w[i];
    }
    // The last weight is what remains of 255.999, so rounding to float cannot change the total.
    // Applied on both axes the total is 255.999 x 255.999, about 65535.49, which takes a luminance
    // of 0..1 to the 16-bit range and leaves white at 65535 after truncation.
    w[3] = static_cast<float>(255.999 - sum);
}

void IntTaps(double p, int32_t* w)
{
    // The same taps as FloatTaps in 14-bit fixed point. Each weight is truncated, and the fourth
    // takes the remainder so that the four add up to exactly 16384 and a constant plane keeps its
    // value.
    const double f = std::floor(p) - p;
    int32_t sum = 0;
    for (int i = 0; i < 3; i++)
    {
        w[i] = static_cast<int32_t>(Kernel(f - 1 + i) * 16384);
        sum += w[i];
    }
    w[3] = 16384 - sum;
}

int FloorDiv(int a, int b)
{
    // Rounds towards minus infinity, where plain division would round towards zero. Taps left of
    // or above the image have negative coordinates: -1 by 2 has to give input pixel -1, sub-pixel
    // 1, and not input pixel 0.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

uint16_t Clamp16(double v)
{
    // Truncates before clamping and never rounds: 65535.9 gives 65535 and -0.5 gives 0.
    const double t = std::trunc(v);
    return static_cast<uint16_t>(t < 0 ? 0 : t > 65535 ? 65535 : t);
}

// The filter's result for one destination pixel at a time, calculated from the source image alone.
// The comparison is exact, so the mix of float, double and integer arithmetic and the places where
// values are truncated are part of the specification: changing a type or the order of a sum here
// can move a sample by one.
struct Reference
{
    // Borrowed, as is net; both must outlive the Reference.
    const ZelImage* src;
    ColourModel model;
    int channels;
    int colourCount; // of the working format
    // Position = index x step + origin, per axis, x first. step and origin lead to source pixels,
    // for the chroma; gstep and gorigin lead to the grid after all doublings, for the luminance.
    double step[2], origin[2], gstep[2], gorigin[2];
    // 1, 2 or 4 per axis.
    int factor[2];
    // The number of network passes, 0 to 2, set by the axis with the larger factor.
    int levels;
    NeuralNetwork* net;
    // Finished blocks by pass, x and y. Neighbouring pixels share most of their windows, and each
    // block of the second pass needs 49 values of the first, so without this the recursion would
    // repeat the same network runs many times over.
    std::map<std::tuple<int, int, int>, std::vector<double>> memo;
    int64_t runs = 0;

    bool Colour() const
    {
        // True where three samples are mixed into a luminance. Gray and Lab are left out because
        // their first sample already serves as the luminance, and the other samples are carried
        // along unchanged.
        return channels > 1 && (model == ColourModelRgb || model == ColourModelBgr || model == ColourModelRgbAlpha ||
                                model == ColourModelCmyk);
    }

    const uint16_t* Pixel(int x, int y) const
    {
        // Coordinates outside the image take the nearest edge pixel. This is the only clamp to the
        // source, so all callers may pass positions beyond the edges.
        x = x < 0 ? 0 : x >= static_cast<int>(src->width) ? static_cast<int>(src->width) - 1 : x;
        y = y < 0 ? 0 : y >= static_cast<int>(src->height) ? static_cast<int>(src->height) - 1 : y;
        // The step is the pixel's size in 16-bit samples and not the channel count, since a padded
        // format has a sample that belongs to no channel.
        return reinterpret_cast<const uint16_t*>(src->data + static_cast<int64_t>(y) * src->stride) +
               static_cast<int64_t>(x) * (src->format.GetBytesPerPixel() / 2);
    }

    void Rgb(const uint16_t* p, double& r, double& g, double& b) const
    {
        uint32_t s[3] = {p[0], p[1], p[2]};
        // Inverted cyan, magenta and yellow serve as red, green and blue, which is why CMYK counts
        // as red first below. In the RGB models the first sample is blue.
        if (model == ColourModelCmyk)
            for (uint32_t& v : s)
                v ^= 0xFFFF;
        const bool redFirst = model == ColourModelBgr || model == ColourModelCmyk;
        r = redFirst ? s[0] : s[2];
        g = s[1];
        b = redFirst ? s[2] : s[0];
    }

    double Y(int x, int y) const
    {
        const uint16_t* p = Pixel(x, y);
        if (!Colour()) return p[0] / 65535.0;
        double r, g, b;
        Rgb(p, r, g, b);
        return (0.299 * r + 0.587 * g + 0.114 * b) / 65535;
    }

    // The chroma and extra samples of a source pixel, as the filter's chroma lines hold them.
    std::vector<int32_t> Chroma(int x, int y) const
    {
        std::vector<int32_t> out;
        const uint16_t* p = Pixel(x, y);
        // The result must have channels - 1 entries, because Pixel sizes its sums by that and
        // indexes with it. RGB gives two chroma values and whatever follows sample 2; CMYK starts
        // at 3 so that K is carried along; Lab starts at 1 so that its second and third samples
        // are. For CMYK with one extra channel that makes 2 + 2 = 4 of 5.
        int first = colourCount;
        if (Colour())
        {
            double r, g, b;
            Rgb(p, r, g, b);
            out.push_back(Clamp16(-0.16874 * r - 0.33126 * g + 0.5 * b + 32767.5));
            out.push_back(Clamp16(0.5 * r - 0.41896 * g - 0.08131 * b + 32767.5));
            if (model == ColourModelCmyk) first = 3;
        }
        else if (model == ColourModelLab)
            first = 1;
        for (int k = first; k < channels; k++)
            out.push_back(p[k]);
        return out;
    }

    // Pass p's doubling per axis.
    int Doubles(int pass, int axis) const { return (pass == 0 ? factor[axis] >= 2 : factor[axis] == 4) ? 2 : 1; }

    double Input(int pass, int x, int y)
    {
        // Here the passes are chained: the second one reads the first one's output instead of the
        // source. Its coordinates may lie outside the picture, and Output passes them on until the
        // source clamp catches them.
        return pass == 0 ? Y(x, y) : Output(0, x, y);
    }

    // The four sub-pixels TL, TR, BR, BL of input pixel (x, y) of a pass.
    const std::vector<double>& Block(int pass, int x, int y)
    {
        auto key = std::make_tuple(pass, x, y);
        auto it = memo.find(key);
        if (it != memo.end()) return it->second;
        double w[49];
        // The window is 7 x 7 with the input pixel in the middle, at index 24.
        for (int r = 0; r < 7; r++)
            for (int c = 0; c < 7; c++)
                w[r * 7 + c] = Input(pass, x - 3 + c, y - 3 + r);
        double lo = w[0], hi = w[0];
        for (double v : w)
        {
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        const double range = hi - lo;
        // A window that is practically flat keeps its centre value for all four sub-pixels. It
        // skips the network, and it also avoids dividing by a range of zero further down.
        std::vector<double> values(4, w[24]);
        if (range >= 2e-5)
        {
            double F, E;
            // Low contrast is stretched to a span of F starting at E, placed so that it stays
            // within 0..1. With lo = 0.5 and range = 0.1, E is 0.5 - 0.55 x 0.2183 = 0.380 and the
            // window fills 0.380 to 0.698. With lo = 0.95 and range = 0.05, E would be 0.688, so
            // it is held at 0.6817 and the top lands on 1.
            if (range < 0.3183098861837907)
            {
                F = 0.3183098861837907;
                E = std::max(0.0, lo - (lo + range / 2) * (0.3183098861837907 - range));
                if (E + 0.3183098861837907 > 1) E = 0.6816901138162093;
            }
            else
            {
                // Enough contrast already: F / range is 1 and E is lo, so the window goes in as it
                // is.
                F = range;
                E = lo;
            }
            double n[49];
            for (int i = 0; i < 49; i++)
                n[i] = (w[i] - lo) * F / range + E;
            // Each pass adds up two network outputs, and an output of 0.5 stands for no change.
            // Subtracting 1 here takes off both halves: outputs 0.5 and 0.5 give the centre
            // itself, 0.6 and 0.5 give the centre plus 0.1.
            const double c = n[24] - 1;
            for (int k = 0; k < 4; k++)
            {
                // The network is only ever asked for the top left sub-pixel. For the others the
                // window is mirrored so that the wanted corner comes to the top left: k = 1 flips
                // the columns, k = 2 both, k = 3 the rows.
                const bool fx = k == 1 || k == 2, fy = k == 2 || k == 3;
                double m[49], t[49];
                for (int r = 0; r < 7; r++)
                    for (int col = 0; col < 7; col++)
                        m[r * 7 + col] = n[(fy ? 6 - r : r) * 7 + (fx ? 6 - col : col)];
                // Transposing leaves the top left corner where it is, so the second run estimates
                // the same sub-pixel from a differently oriented window.
                for (int r = 0; r < 7; r++)
                    for (int col = 0; col < 7; col++)
                        t[col * 7 + r] = m[r * 7 + col];
                const double r0 = net->Run(m)[0];
                double d;
                if (pass == 0)
                {
                    // The first pass sums the estimates from both orientations.
                    const double rt = net->Run(t)[0];
                    d = r0 + rt + c;
                    runs += 2;
                }
                else
                {
                    // The second pass runs the network once and counts the output twice, so that
                    // the same offset c fits.
                    d = 2 * r0 + c;
                    runs += 1;
                }
                // Takes the stretch back, then clamps, as the network may overshoot what a sample
                // can hold.
                const double v = (d - E) / F * range + lo;
                values[static_cast<size_t>(k)] = v < 0 ? 0 : v > 1 ? 1 : v;
            }
        }
        // The reference stays valid while other blocks are added, because a std::map does not move
        // its elements. Output relies on that.
        return memo[key] = values;
    }

    double Output(int pass, int ox, int oy)
    {
        const int dx = Doubles(pass, 0), dy = Doubles(pass, 1);
        // Splits an output position into the input pixel and the sub-pixel within it. With dx = 2,
        // ox = 5 is sub-pixel 1 of input pixel 2, and ox = -1 is sub-pixel 1 of input pixel -1.
        const int ix = FloorDiv(ox, dx), iy = FloorDiv(oy, dy);
        const int sx = ox - ix * dx, sy = oy - iy * dy;
        const std::vector<double>& b = Block(pass, ix, iy);
        const double tl = b[0], tr = b[1], br = b[2], bl = b[3];
        if (dx == 2 && dy == 2) return sy == 0 ? (sx == 0 ? tl : tr) : (sx == 0 ? bl : br);
        // An axis that this pass does not double gets the mean of the two sub-pixels lying across
        // it. The last return is for doubling in y only; a pass that doubles neither axis does not
        // occur, since levels follows the larger factor.
        if (dx == 2) return sx == 0 ? (tl + bl) / 2 : (tr + br) / 2;
        return sy == 0 ? (tl + tr) / 2 : (bl + br) / 2;
    }

    double Grid(int gx, int gy)
    {
        // Without a doubling the grid is the source itself. Otherwise the last pass is asked, and
        // it fetches what it needs from the pass before.
        if (levels == 0) return Y(gx, gy);
        return Output(levels - 1, gx, gy);
    }

    void Pixel(int X, int Y0, uint16_t* out)
    {
        // Every pixel is placed from its own column and row, wherever a part begins.
        const double gx = X * gstep[0] + gorigin[0], gy = Y0 * gstep[1] + gorigin[1];
        const double sx = X * step[0] + origin[0], sy = Y0 * step[1] + origin[1];
        float hw[4], vw[4];
        FloatTaps(gx, hw);
        FloatTaps(gy, vw);
        // Luminance: four rows of four grid values, across first and then down. The weights bring
        // the scale with them, so lum is already in 16-bit units.
        double lum = 0;
        for (int r = 0; r < 4; r++)
        {
            double h = 0;
            for (int t = 0; t < 4; t++)
                h += Grid(static_cast<int>(std::floor(gx)) - 1 + t, static_cast<int>(std::floor(gy)) - 1 + r) * hw[t];
            lum += vw[r] * h;
        }
        // Chroma and the extra channels never meet the network. They are interpolated straight
        // from the source grid, with sx and sy instead of gx and gy.
        int32_t hi[4], vi[4];
        IntTaps(sx, hi);
        IntTaps(sy, vi);
        const int extras = channels - 1;
        std::vector<int32_t> acc(static_cast<size_t>(extras > 0 ? extras : 0), 0);
        for (int r = 0; r < 4 && extras > 0; r++)
        {
            std::vector<int32_t> h(acc.size(), 0);
            for (int t = 0; t < 4; t++)
            {
                std::vector<int32_t> c =
                    Chroma(static_cast<int>(std::floor(sx)) - 1 + t, static_cast<int>(std::floor(sy)) - 1 + r);
                for (size_t e = 0; e < acc.size(); e++)
                    h[e] += c[e] * hi[t];
            }
            for (size_t e = 0; e < acc.size(); e++)
                acc[e] += vi[r] * (h[e] >> 14);
        }
        for (int32_t& a : acc)
            a >>= 14;
        size_t next = 0;
        int ch = 1;
        if (Colour())
        {
            // The constants take back the 32767.5 that Chroma added: 1.772 x 32767.5 = 58064.01,
            // 1.402 x 32767.5 = 45940.04 and (0.34414 + 0.71414) x 32767.5 = 34677.19. lum goes in
            // untruncated, so each channel is cut to an integer only once.
            const double cb = acc[0], cr = acc[1];
            uint16_t b = Clamp16(lum + 1.772 * cb - 58064.01);
            uint16_t g = Clamp16(lum - 0.34414 * cb - 0.71414 * cr + 34677.19);
            uint16_t r = Clamp16(lum + 1.402 * cr - 45940.04);
            if (model == ColourModelCmyk)
            {
                b ^= 0xFFFF;
                g ^= 0xFFFF;
                r ^= 0xFFFF;
            }
            const bool redFirst = model == ColourModelBgr || model == ColourModelCmyk;
            out[redFirst ? 2 : 0] = b;
            out[1] = g;
            out[redFirst ? 0 : 2] = r;
            // The two chroma sums are used up and three channels are written. In the other branch
            // nothing is used up yet, so acc[0] goes to channel 1.
            next = 2;
            ch = 3;
        }
        else
            out[0] = Clamp16(lum);
        for (; next < acc.size(); next++, ch++)
            out[ch] = static_cast<uint16_t>(acc[next] < 0 ? 0 : acc[next] > 65535 ? 65535 : acc[next]);
    }
};

// ---- Running the filter ----

class NeuralHost : public MultiThreadGfxFilterHost
{
public:
    // Borrowed, and set by RunNeural before each run. Only input 0 has a source.
    ImageAccessor* source = nullptr;
    NeuralHost(MultiThreadGfxFilterManager* m) : MultiThreadGfxFilterHost(m, NeuralEnlarge::kDescription) {}
    ImageAccessor* GetSourceAccessor(int input, int) override { return input == 0 ? source : nullptr; }
};

// Runs NeuralEnlarge on the number of threads the test sets. A filter's counters would be lost
// with it, so DestroyFilter adds them to the totals here; the totals are complete once Run has
// destroyed its filters, and they go on adding up if a manager is used again.
class NeuralManager : public MultiThreadGfxFilterManager
{
public:
    NeuralHost host;
    int64_t networkRuns = 0;
    int32_t tableBuilds = 0;
    NeuralManager() : host(this) {}
    MultiThreadGfxFilterHost* GetHost() override { return &host; }
    GfxFilter* CreateFilter(MultiThreadGfxFilterHost* h, int, int instance) override
    {
        return NeuralEnlarge::Create(h, instance);
    }
    FilterInfo* GetFilterInfo(int) override { return host.info; }
    void DestroyFilter(int, GfxFilter* f) override
    {
        // The cast is right because CreateFilter makes nothing but NeuralEnlarge objects.
        auto* n = static_cast<NeuralEnlarge*>(f);
        networkRuns += n->networkRuns;
        tableBuilds += n->tableBuilds;
        delete f;
    }
    bool IsCancelled() override { return false; }
    void SetProgress(int, double) override {}
};

// A seeded image with smooth areas, edges and noise, so windows are of every kind.
std::unique_ptr<ZelImage> TestImage(int w, int h, const PixelFormat& format)
{
    auto img = std::make_unique<ZelImage>(w, h, format, 0);
    const int n = format.GetBytesPerPixel() / 2;
    // A fixed seed gives the same picture on each call, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int y = 0; y < h; y++)
    {
        uint16_t* row = reinterpret_cast<uint16_t*>(img->data + static_cast<int64_t>(y) * img->stride);
        for (int x = 0; x < w; x++)
            for (int c = 0; c < n; c++)
            {
                seed = seed * 1664525u + 1013904223u;
                // A smooth wave first; then diagonal stripes, three of every nine positions,
                // replace it with a steep ramp and so make hard edges. Last comes noise from the
                // seed's top 12 bits, -2048 to 2047.
                double v = 32768 + 20000 * std::sin(0.7 * x + 1.3 * c) * std::cos(0.45 * y - c);
                if ((x + 2 * y + c) % 9 < 3) v = (x * 7 + c * 4000) % 65536;
                v += static_cast<double>(seed >> 20) - 2048;
                row[x * n + c] = static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
            }
    }
    return img;
}

// dstW and dstH are the area the filter fills. The margins lie around it on all sides, so a width
// of 20 with a margin of 3 needs an image 26 wide.
struct Geometry
{
    int srcW, srcH, dstW, dstH;
    int marginX = 0, marginY = 0;
};

// Runs the filter over a destination with a margin around the area, as the graph places it.
std::unique_ptr<ZelImage> RunNeural(const ZelImage& src, const Geometry& g, int threads, NeuralManager& manager)
{
    ZelImageAccessor source(const_cast<ZelImage*>(&src), kAccessRead);
    // The accessor is local to this call, so each run sets the host's pointer anew.
    manager.host.source = &source;
    GfxScalerFilter::SetAreaParams(manager.host.params, g.marginX, g.marginY, g.dstW, g.dstH, 0, 0, g.srcW, g.srcH);
    auto dest = std::make_unique<ZelImage>(g.dstW + 2 * g.marginX, g.dstH + 2 * g.marginY, src.format, 0);
    // ExpectEqualsReference counts on these zeros: a sample outside the area that is no longer 0
    // was written by mistake.
    std::memset(dest->data, 0, static_cast<size_t>(dest->stride) * dest->height);
    ZelImageAccessor destAccessor(dest.get(), kAccessWrite);
    manager.SetThreadCount(threads);
    const IntRect area(g.marginX, g.marginY, g.dstW, g.dstH);
    EXPECT_TRUE(manager.Run(0, &destAccessor, &area, true));
    return dest;
}

Reference MakeReference(const ZelImage& src, const Geometry& g, NeuralNetwork* net)
{
    Reference r{};
    r.src = &src;
    r.model = src.format.GetColourModel();
    r.channels = src.format.GetChannelCount();
    r.colourCount = src.format.GetColourChannelCount();
    r.net = net;
    const double sw[2] = {static_cast<double>(g.srcW), static_cast<double>(g.srcH)};
    const double dw[2] = {static_cast<double>(g.dstW), static_cast<double>(g.dstH)};
    const double dpos[2] = {static_cast<double>(g.marginX), static_cast<double>(g.marginY)};
    int exps[2];
    for (int a = 0; a < 2; a++)
    {
        // Pixel centres map to pixel centres. For 10 to 20, step is 0.5 and origin -0.25, so the
        // first pixel lies a quarter pixel before the first source centre. A margin of 3 shifts
        // the origin to -1.75, and column 3 then lands on -0.25 again.
        r.step[a] = sw[a] / dw[a];
        r.origin[a] = 0 + (r.step[a] - 1) / 2 - dpos[a] * r.step[a];
        // The enlargement is rounded to a whole number first: 1.2 gives 1 and no doubling, 2.5
        // gives 3 and one doubling, 3.5 gives 4 and two. The cubic step covers the rest: at 2.5
        // the doubled grid is read with a step of 0.4 x 2 = 0.8.
        const int u = static_cast<int>(std::floor(dw[a] / sw[a] + 0.5));
        r.factor[a] = u > 3 ? 4 : u >= 2 ? 2 : 1;
        exps[a] = r.factor[a] == 4 ? 2 : r.factor[a] == 2 ? 1 : 0;
        r.gstep[a] = r.step[a] * r.factor[a];
        r.gorigin[a] = 0 * r.factor[a] + (r.gstep[a] - 1) / 2 - dpos[a] * r.gstep[a];
    }
    r.levels = std::max(exps[0], exps[1]);
    return r;
}

std::unique_ptr<NeuralNetwork> BuiltinNetwork()
{
    return std::unique_ptr<NeuralNetwork>(
        DeserializeNetwork(reinterpret_cast<const int32_t*>(kBuiltinNetworkBlob), nullptr));
}

struct FormatCase
{
    const char* name;
    PixelFormat format;
};

PixelFormat Lab16()
{
    return PixelFormat::FromCmsFormat((10u << 16) | (3u << 3) | 2u);
}

void ExpectEqualsReference(const ZelImage& src, const Geometry& g, int threads, const std::string& what)
{
    // A fresh manager for each comparison, so that networkRuns belongs to this run alone.
    NeuralManager manager;
    std::unique_ptr<ZelImage> out = RunNeural(src, g, threads, manager);
    std::unique_ptr<NeuralNetwork> net = BuiltinNetwork();
    ASSERT_TRUE(net);
    Reference ref = MakeReference(src, g, net.get());
    const int n = src.format.GetChannelCount();
    std::vector<uint16_t> expected(static_cast<size_t>(n));
    int mismatches = 0;
    for (int y = 0; y < static_cast<int>(out->height); y++)
        for (int x = 0; x < static_cast<int>(out->width); x++)
        {
            const uint16_t* got = PixelAt<uint16_t>(*out, x, y);
            // The whole destination is compared, not just the area: inside it the formulas decide,
            // outside it the zeros from RunNeural must remain.
            const bool inside = x >= g.marginX && x < g.marginX + g.dstW && y >= g.marginY && y < g.marginY + g.dstH;
            if (inside)
                ref.Pixel(x, y, expected.data());
            else
                std::fill(expected.begin(), expected.end(), 0);
            for (int c = 0; c < n; c++)
                if (got[c] != expected[static_cast<size_t>(c)] && mismatches++ < 5)
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << " channel " << c << " is " << got[c]
                                  << ", the formulas give " << expected[static_cast<size_t>(c)];
        }
    EXPECT_EQ(mismatches, 0) << what;
    // Equal pixels alone would not show a network that runs without need, so a case without a
    // doubling must not run it at all.
    if (ref.levels == 0) EXPECT_EQ(manager.networkRuns, 0) << what;
    else EXPECT_GT(manager.networkRuns, 0) << what;
}
} // namespace

// The cases cover no, one and two passes, and axes that double a different number of times. In the
// 3.5 case they differ as well: 21 / 6 rounds to 4, but 17 / 5 = 3.4 rounds to 3, so x doubles
// twice and y once. The tall case is there for row offsets that go wrong only far from the top.
TEST(NeuralEnlarge, EqualsThePerPixelFormulasForEveryFactor)
{
    struct Case
    {
        const char* what;
        Geometry g;
    } cases[] = {
        {"0.7: reduction, no network", {20, 14, 14, 10}},
        {"1.2: plain cubic", {15, 10, 18, 12}},
        {"2: one doubling", {11, 8, 22, 16}},
        {"2.5: one doubling, cubic on the 2x grid", {10, 8, 25, 20}},
        {"3.5: two doublings", {6, 5, 21, 17}},
        {"4 x 1: both passes double x only", {6, 9, 24, 9}},
        {"1 x 4: both passes double y only", {7, 5, 7, 20}},
        {"4 x 2: x twice, y once", {6, 7, 24, 14}},
        {"4x on rows far below the first", {5, 80, 20, 320}},
    };
    const auto src = [](const Geometry& g) { return TestImage(g.srcW, g.srcH, PixelFormat(kPixelRgb48)); };
    for (const Case& c : cases)
    {
        auto image = src(c.g);
        ExpectEqualsReference(*image, c.g, 1, c.what);
    }
}

// One geometry for all formats, about 2.2 by 2.1, so that each goes through one doubling and then
// a cubic step at fractional positions. What differs is which samples make the luminance and how
// the others are carried.
TEST(NeuralEnlarge, EqualsThePerPixelFormulasForEveryPixelFormat)
{
    const FormatCase formats[] = {
        {"16-bit gray", PixelFormat(kPixelGray16)},
        {"gray and alpha", PixelFormat(kPixelGrayAlpha16)},
        {"RGB", PixelFormat(kPixelRgb48)},
        {"BGR", PixelFormat(kPixelBgr48)},
        {"RGB padded to 64 bits", PixelFormat(kPixelRgb64)},
        {"RGBA", PixelFormat(kPixelArgb64)},
        {"CMYK", PixelFormat(kPixelCmyk64)},
        {"CMYK and alpha", PixelFormat::FromCmsFormat((6u << 16) | (1u << 7) | (4u << 3) | 2u)},
        {"Lab", Lab16()},
    };
    const Geometry g{9, 7, 20, 15};
    // The custom CMYK word carries one extra channel besides K.
    ASSERT_EQ(formats[7].format.GetChannelCount(), 5);
    ASSERT_EQ(formats[7].format.GetColourModel(), ColourModelCmyk);
    for (const FormatCase& f : formats)
    {
        auto image = TestImage(g.srcW, g.srcH, f.format);
        ExpectEqualsReference(*image, g, 1, f.name);
    }
}

// Each case is compared with the formulas and not with another run, so an error that all thread
// counts share would show as well. The margins make the area start at a column and row other than
// 0.
TEST(NeuralEnlarge, ThreadsAndAMarginAroundTheAreaChangeNothing)
{
    struct Case
    {
        const char* what;
        Geometry g;
        int threads;
    } cases[] = {
        {"2x, 1 thread, margin", {10, 12, 20, 24, 3, 2}, 1},
        {"2x, 4 threads, margin", {10, 12, 20, 24, 3, 2}, 4},
        {"3.5x, 3 threads", {6, 9, 21, 31}, 3},
        {"2.5x, 5 threads, odd margin", {8, 10, 20, 25, 5, 7}, 5},
        {"2.5x, 1 thread, odd margin", {8, 10, 20, 25, 5, 7}, 1},
        {"2.5x, 5 threads", {8, 10, 20, 25}, 5},
    };
    for (const Case& c : cases)
    {
        auto image = TestImage(c.g.srcW, c.g.srcH, PixelFormat(kPixelArgb64));
        ExpectEqualsReference(*image, c.g, c.threads, c.what);
    }
}

// A constant window has range 0 and is answered without the network. The sizes give one doubling
// and, with 30 / 8 = 3.75, two. The first pixel may be off by one, but all others must equal it
// exactly, or the weights would leave a pattern on flat areas.
TEST(NeuralEnlarge, ConstantImageNeverRunsTheNetworkAndStaysConstant)
{
    for (const Geometry& g : {Geometry{12, 10, 24, 20}, Geometry{8, 8, 30, 30}})
    {
        auto image = std::make_unique<ZelImage>(g.srcW, g.srcH, PixelFormat(kPixelGray16), 0);
        for (int y = 0; y < g.srcH; y++)
            for (int x = 0; x < g.srcW; x++)
                *PixelAt<uint16_t>(*image, x, y) = 40000;
        NeuralManager manager;
        auto out = RunNeural(*image, g, 1, manager);
        EXPECT_EQ(manager.networkRuns, 0);
        // 40000 / 65535 through weights summing to 255.999 per axis comes back within one.
        const uint16_t first = *PixelAt<uint16_t>(*out, 0, 0);
        EXPECT_NEAR(first, 40000, 1);
        for (int y = 0; y < g.dstH; y++)
            for (int x = 0; x < g.dstW; x++)
                ASSERT_EQ(*PixelAt<uint16_t>(*out, x, y), first) << x << "," << y;
    }
}

// All rows of the area cover the same columns, so what is worked out for the first row has to
// serve the others. The counter adds up over filters, hence the single worker.
TEST(NeuralEnlarge, SameSpanOnEveryRowBuildsTheColumnTableOncePerRun)
{
    auto image = TestImage(10, 10, PixelFormat(kPixelRgb48));
    NeuralManager manager;
    RunNeural(*image, Geometry{10, 10, 20, 20}, 1, manager);
    EXPECT_EQ(manager.tableBuilds, 1);
}

// A source side that is zero, negative, infinite or not a number gives no usable step. The filter
// must then leave the destination alone, which the 0xAB pattern makes visible.
TEST(NeuralEnlarge, AreasWithoutASideWriteNothing)
{
    struct Case
    {
        const char* what;
        double sw, sh;
        int dw, dh;
    } cases[] = {
        {"zero source width", 0, 8, 16, 16},
        {"negative source height", 8, -8, 16, 16},
        {"source width not a number", std::nan(""), 8, 16, 16},
        {"infinite source height", 8, INFINITY, 16, 16},
    };
    auto image = TestImage(8, 8, PixelFormat(kPixelRgb48));
    for (const Case& c : cases)
    {
        TestHost host(NeuralEnlarge::kDescription);
        ZelImageAccessor source(image.get(), kAccessRead);
        host.sources.push_back(&source);
        GfxScalerFilter::SetAreaParams(host.params, 0, 0, c.dw, c.dh, 0, 0, c.sw, c.sh);
        ZelImage dest(16, 16, PixelFormat(kPixelRgb48), 0);
        std::memset(dest.data, 0xAB, static_cast<size_t>(dest.stride) * dest.height);
        RunFilter(&NeuralEnlarge::Create, host, dest);
        // GetSourceArea is asked on a filter that was never started. For sides that are not finite
        // it must report an empty width; for the finite ones no result is prescribed, the call
        // only has to return.
        std::unique_ptr<GfxFilter> f(NeuralEnlarge::Create(&host, -1));
        IntRect area(0, 0, 16, 16);
        f->GetSourceArea(area, 0);
        if (!std::isfinite(c.sw) || !std::isfinite(c.sh))
        {
            EXPECT_EQ(area.width, 0) << c.what;
        }
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                ASSERT_EQ(*PixelAt<uint16_t>(dest, x, y), 0xABAB) << c.what;
    }
    // Missing parameters read 0: a host without the area writes nothing either.
    TestHost bare("\x01id\x02 0xA007\x01name\x02 Adaptive Scaling");
    ZelImageAccessor source(image.get(), kAccessRead);
    bare.sources.push_back(&source);
    ZelImage dest(4, 4, PixelFormat(kPixelRgb48), 0);
    std::memset(dest.data, 0xAB, static_cast<size_t>(dest.stride) * dest.height);
    RunFilter(&NeuralEnlarge::Create, bare, dest);
    EXPECT_EQ(*PixelAt<uint16_t>(dest, 2, 2), 0xABAB);
}

TEST(NeuralEnlarge, AbortStopsBeforeWritingTheRow)
{
    auto image = TestImage(10, 10, PixelFormat(kPixelRgb48));
    TestHost host(NeuralEnlarge::kDescription);
    ZelImageAccessor source(image.get(), kAccessRead);
    host.sources.push_back(&source);
    // Set to zero checks, so the abort applies before any row is done and the pattern must survive
    // in all 20 rows.
    host.abortAfterChecks = 0;
    GfxScalerFilter::SetAreaParams(host.params, 0, 0, 20, 20, 0, 0, 10, 10);
    ZelImage dest(20, 20, PixelFormat(kPixelRgb48), 0);
    std::memset(dest.data, 0xAB, static_cast<size_t>(dest.stride) * dest.height);
    RunFilter(&NeuralEnlarge::Create, host, dest);
    for (int y = 0; y < 20; y++)
        ASSERT_EQ(*PixelAt<uint16_t>(dest, 0, y), 0xABAB) << y;
}

TEST(NeuralEnlarge, DescriptionAndSourceArea)
{
    EXPECT_NE(std::string(NeuralEnlarge::kDescription).find("opt Type; items=CPU Only|CPU+GPU; def=0;"),
              std::string::npos);
    TestHost host(NeuralEnlarge::kDescription);
    GfxScalerFilter::SetAreaParams(host.params, 0, 0, 200, 100, 10.5, 20.25, 100, 50);
    std::unique_ptr<GfxFilter> f(NeuralEnlarge::Create(&host, -1));
    // The scale is 0.5: x runs from 10.5 + 20 x 0.5 = 20.5 to 40.5. Widened to whole pixels that
    // is 20 to 41, and the filter asks for 9 more before and 12 more after, giving 11 with a width
    // of 42. In y, 25 to 41 becomes 16 with a height of 37.
    IntRect r(20, 10, 40, 30); // source 20.5 .. 40.5 by 25.25 .. 40.25
    f->GetSourceArea(r, 0);
    EXPECT_EQ(r.x, 20 - 9);
    EXPECT_EQ(r.y, 25 - 9);
    EXPECT_EQ(r.width, 41 - 20 + 21);
    EXPECT_EQ(r.height, 41 - 25 + 21);
}

TEST(NeuralEnlarge, RegisterNeuralFiltersInstallsTheDirectStage)
{
    // Holds only while nothing in the process has called RegisterNeuralFilters, so this test has
    // to run before ThreadedRunsEqualTheOneWorkerRun, which calls it too.
    EXPECT_NE(GetNeuralEnlargeStage().factory, &NeuralEnlarge::Create);
    RegisterNeuralFilters();
    const NeuralScalerStage stage = GetNeuralEnlargeStage();
    EXPECT_EQ(stage.factory, &NeuralEnlarge::Create);
    EXPECT_STREQ(stage.description, NeuralEnlarge::kDescription);
}

// ---- Quality on held-out photographs ----

#include <wx/init.h>

#include "formats/codecregistry.h"
#include "formats/standardcodecs.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"

namespace
{
// The same filter with the network switched off, which leaves its own cubic interpolation as the
// baseline. The switch is set before the filter is handed over, so no row is made with the
// network.
class NetworkOffManager : public NeuralManager
{
public:
    GfxFilter* CreateFilter(MultiThreadGfxFilterHost* h, int, int instance) override
    {
        auto* f = static_cast<NeuralEnlarge*>(NeuralEnlarge::Create(h, instance));
        f->networkEnabled = false;
        return f;
    }
};

std::unique_ptr<ZelImage> LoadRgb48(const std::string& path)
{
    // Set up on the first load and kept until the process ends. The toolkit is constructed before
    // UnregisterAllCodecs is registered, and exit handlers run in reverse, so the codecs go while
    // the toolkit is still up.
    static wxInitializer toolkit;
    static bool codecs = false;
    if (!codecs)
    {
        RegisterStandardCodecs();
        std::atexit(UnregisterAllCodecs);
        codecs = true;
    }
    std::unique_ptr<FileSys> fs(wxZelFileSys::Create());
    ZelFile* file = fs->OpenRead(wxString::FromUTF8(path.c_str()));
    // A file that cannot be opened gives null; one caller skips its test then, the other fails.
    if (!file) return nullptr;
    std::unique_ptr<ZelImage> img(LoadImageFromFile(file, PixelFormat(kPixelRgb48)));
    file->Close();
    return img;
}

// Luminance of a 16-bit RGB image (blue first), 0..1.
std::vector<double> Luminance(const ZelImage& img)
{
    std::vector<double> y(static_cast<size_t>(img.width) * img.height);
    for (uint32_t r = 0; r < img.height; r++)
        for (uint32_t x = 0; x < img.width; x++)
        {
            const uint16_t* p = PixelAt<uint16_t>(const_cast<ZelImage&>(img), static_cast<int>(x), static_cast<int>(r));
            y[static_cast<size_t>(r) * img.width + x] = (0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]) / 65535;
        }
    return y;
}

double Psnr(const std::vector<double>& a, const std::vector<double>& b, int w, int h)
{
    // The peak is 1, so this is 10 x log10(1 / mean squared error): an error of 0.01 everywhere
    // gives 40 dB. A border of 8 pixels is left out to keep edge handling from deciding the score,
    // so both sides must be longer than 16.
    double e = 0;
    int64_t n = 0;
    for (int y = 8; y < h - 8; y++)
        for (int x = 8; x < w - 8; x++)
        {
            const double d = a[static_cast<size_t>(y) * w + x] - b[static_cast<size_t>(y) * w + x];
            e += d * d;
            n++;
        }
    return 10 * std::log10(static_cast<double>(n) / e);
}

// The photo cropped to even sides and reduced by 2 with 2 x 2 means.
std::unique_ptr<ZelImage> Halve(const ZelImage& img)
{
    // Integer division drops an odd last column or row.
    const int w = static_cast<int>(img.width) / 2, h = static_cast<int>(img.height) / 2;
    auto out = std::make_unique<ZelImage>(w, h, PixelFormat(kPixelRgb48), 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++)
            {
                ZelImage& s = const_cast<ZelImage&>(img);
                const int sum = PixelAt<uint16_t>(s, 2 * x, 2 * y)[c] + PixelAt<uint16_t>(s, 2 * x + 1, 2 * y)[c] +
                                PixelAt<uint16_t>(s, 2 * x, 2 * y + 1)[c] + PixelAt<uint16_t>(s, 2 * x + 1, 2 * y + 1)[c];
                // Adding 2 rounds to the nearest value instead of down: a sum of 11 gives 3, not
                // 2.
                PixelAt<uint16_t>(*out, x, y)[c] = static_cast<uint16_t>((sum + 2) / 4);
            }
    return out;
}

// A classic separable 2x enlargement of a luminance plane with the given kernel of radius r,
// pixel centres on pixel centres, edges clamped.
std::vector<double> Classic2x(const std::vector<double>& in, int w, int h, double (*k)(double), int r)
{
    // One pass doubles one axis. It is used for x first and then for y on the already widened
    // plane, which is why the second call gets 2 * w.
    auto pass = [&](const std::vector<double>& src, int sw, int sh, bool alongX) {
        const int ow = alongX ? 2 * sw : sw, oh = alongX ? sh : 2 * sh;
        std::vector<double> out(static_cast<size_t>(ow) * oh);
        for (int y = 0; y < oh; y++)
            for (int x = 0; x < ow; x++)
            {
                // Output 0 lies at -0.25 and output 1 at 0.25, the same placement as the filter's
                // at 2x. Any other would shift the picture and lower the score for no fault of the
                // kernel.
                const double p = ((alongX ? x : y) + 0.5) / 2 - 0.5;
                const int base = static_cast<int>(std::floor(p));
                double sum = 0, wsum = 0;
                for (int t = base - r + 1; t <= base + r; t++)
                {
                    const double wt = k(p - t);
                    const int lim = alongX ? sw : sh;
                    const int c = t < 0 ? 0 : t >= lim ? lim - 1 : t;
                    sum += wt * (alongX ? src[static_cast<size_t>(y) * sw + c] : src[static_cast<size_t>(c) * sw + x]);
                    wsum += wt;
                }
                // Dividing by the sum of the weights keeps flat areas flat, since Lanczos weights
                // do not add up to exactly 1. The clamp cuts off overshoot at edges, as storing in
                // 16 bits would.
                out[static_cast<size_t>(y) * ow + x] = std::min(1.0, std::max(0.0, sum / wsum));
            }
        return out;
    };
    return pass(pass(in, w, h, true), 2 * w, h, false);
}

double Lanczos3(double x)
{
    x = std::fabs(x);
    // The formula is 0 / 0 at the centre, where its limit is 1.
    if (x < 1e-12) return 1;
    if (x >= 3) return 0;
    const double px = M_PI * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

double CatmullRom(double x)
{
    x = std::fabs(x);
    if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
    if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
    return 0;
}

// PSNR in dB against the original photo; higher is better.
struct Scores
{
    double neural, cubic, lanczos, catmullRom;
};

// Halves the photo, brings it back to size in four ways and measures each against the original.
// Both filter runs get the same small image and geometry, so their difference is the network's
// doing.
Scores Score(const ZelImage& photo)
{
    auto small = Halve(photo);
    const int w = static_cast<int>(small->width) * 2, h = static_cast<int>(small->height) * 2;
    const Geometry g{static_cast<int>(small->width), static_cast<int>(small->height), w, h};
    NeuralManager neural;
    NetworkOffManager cubic;
    const int threads = static_cast<int>(ZelThread::GetCPUCount());
    auto a = RunNeural(*small, g, threads, neural);
    auto b = RunNeural(*small, g, threads, cubic);
    std::vector<double> truth(static_cast<size_t>(w) * h);
    {
        std::vector<double> full = Luminance(photo);
        // Cuts the original to the enlarged size by rows, because an odd photo is one column
        // wider: 451 gives 225, then 450. The read index uses the photo's width and the write
        // index w.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                truth[static_cast<size_t>(y) * w + x] = full[static_cast<size_t>(y) * photo.width + x];
    }
    const std::vector<double> low = Luminance(*small);
    Scores s;
    s.neural = Psnr(Luminance(*a), truth, w, h);
    s.cubic = Psnr(Luminance(*b), truth, w, h);
    s.lanczos = Psnr(Classic2x(low, g.srcW, g.srcH, Lanczos3, 3), truth, w, h);
    s.catmullRom = Psnr(Classic2x(low, g.srcW, g.srcH, CatmullRom, 2), truth, w, h);
    // Makes sure the baseline really did without the network.
    EXPECT_EQ(cubic.networkRuns, 0);
    return s;
}
} // namespace

TEST(NeuralEnlargeQuality, BeatsItsOwnCubicOnHeldOutPhotos)
{
    const char* const dir = "/usr/lib/python3/dist-packages/imageio/resources/images/";
    double gain = 0;
    int count = 0;
    for (const char* name : {"astronaut.png", "chelsea.png"})
    {
        auto photo = LoadRgb48(std::string(dir) + name);
        // Without the sample photos there is nothing to measure, so the test is skipped and does
        // not fail.
        if (!photo) GTEST_SKIP() << dir << name << " is missing (python3-imageio)";
        const Scores s = Score(*photo);
        std::printf("%-16s NeuralEnlarge %.3f dB, own cubic %.3f dB, Lanczos 3 %.3f dB, Catmull-Rom %.3f dB\n", name,
                    s.neural, s.cubic, s.lanczos, s.catmullRom);
        // The network must win on each photo, and below by 0.3 dB on average, so one good photo
        // cannot hide a loss on another.
        EXPECT_GT(s.neural, s.cubic) << name;
        gain += s.neural - s.cubic;
        count++;
    }
    EXPECT_GE(gain / count, 0.3);
}

// The full table over the manifest's held-out photos, for the record: runs when
// OV_PHOTO_ROOT names a folder that tools/trainweights/unpack-photos.sh filled.
TEST(NeuralEnlargeQuality, TableOfEveryHeldOutPhoto)
{
    const char* root = std::getenv("OV_PHOTO_ROOT");
    if (!root) GTEST_SKIP() << "OV_PHOTO_ROOT is not set";
    FILE* m = std::fopen(OV_SOURCE_DIR "/tools/trainweights/manifest.txt", "r");
    ASSERT_NE(m, nullptr);
    char line[1024];
    double gain = 0;
    int count = 0;
    std::printf("| photo | NeuralEnlarge | own cubic | gain | Lanczos 3 | Catmull-Rom |\n|---|---|---|---|---|---|\n");
    while (std::fgets(line, sizeof line, m))
    {
        char pkg[256], ver[128], path[512], sha[128], role[32];
        // Five fields separated by blanks, each width one less than its buffer to leave room for
        // the terminating zero. Comment lines and lines with fewer fields are passed over.
        if (line[0] == '#' || std::sscanf(line, "%255s %127s %511s %127s %31s", pkg, ver, path, sha, role) != 5) continue;
        if (std::string(role) != "heldout") continue;
        auto photo = LoadRgb48(std::string(root) + "/" + path);
        // The folder was named on purpose, so a photo that cannot be opened is a failure here.
        ASSERT_TRUE(photo) << path;
        const Scores s = Score(*photo);
        std::printf("| %s | %.3f | %.3f | %+.3f | %.3f | %.3f |\n", path, s.neural, s.cubic, s.neural - s.cubic,
                    s.lanczos, s.catmullRom);
        EXPECT_GT(s.neural, s.cubic) << path;
        gain += s.neural - s.cubic;
        count++;
    }
    std::fclose(m);
    std::printf("mean gain over the own cubic: %+.3f dB on %d photos\n", gain / count, count);
    // With no held-out photo in the manifest this is 0 / 0, and as a comparison with NaN is false,
    // the test fails instead of passing on nothing.
    EXPECT_GE(gain / count, 0.3);
}

TEST(NeuralEnlarge, PartsThatSplitRowsGiveTheWholeRunsPixels)
{
    // Steps that are not powers of two: a column's position must not depend on the part's
    // first column.
    struct Case
    {
        const char* what;
        Geometry g;
        int split;
    } cases[] = {{"2.7x", {7, 9, 19, 23}, 7}, {"3.7x", {6, 5, 22, 19}, 9}, {"1.3x", {13, 11, 17, 14}, 5}};
    for (const Case& c : cases)
    {
        auto image = TestImage(c.g.srcW, c.g.srcH, PixelFormat(kPixelRgb48));
        TestHost host(NeuralEnlarge::kDescription);
        ZelImageAccessor source(image.get(), kAccessRead);
        host.sources.push_back(&source);
        GfxScalerFilter::SetAreaParams(host.params, 0, 0, c.g.dstW, c.g.dstH, 0, 0, c.g.srcW, c.g.srcH);
        ZelImage whole(c.g.dstW, c.g.dstH, PixelFormat(kPixelRgb48), 0);
        RunFilter(&NeuralEnlarge::Create, host, whole);
        ZelImage parts(c.g.dstW, c.g.dstH, PixelFormat(kPixelRgb48), 0);
        ZelImageAccessor partsAccessor(&parts, kAccessWrite);
        // One filter object does both parts, one after the other, so whatever it keeps from the
        // left part must not leak into the right one. At 2.7x the parts are columns 0 to 6 and 7
        // to 18.
        std::unique_ptr<GfxFilter> f(NeuralEnlarge::Create(&host, -1));
        for (IntRect r : {IntRect(0, 0, c.split, c.g.dstH), IntRect(c.split, 0, c.g.dstW - c.split, c.g.dstH)})
        {
            f->Start(&r, c.g.dstW, c.g.dstH, &parts.format);
            f->ProcessLines(&partsAccessor);
            f->Stop();
        }
        int shown = 0;
        for (int y = 0; y < c.g.dstH; y++)
            for (int x = 0; x < c.g.dstW; x++)
                for (int ch = 0; ch < 3; ch++)
                    if (PixelAt<uint16_t>(whole, x, y)[ch] != PixelAt<uint16_t>(parts, x, y)[ch] && shown++ < 4)
                        ADD_FAILURE() << c.what << ": pixel " << x << "," << y << " channel " << ch << " is "
                                      << PixelAt<uint16_t>(parts, x, y)[ch] << " in parts, "
                                      << PixelAt<uint16_t>(whole, x, y)[ch] << " whole";
        EXPECT_EQ(shown, 0) << c.what;
    }
}

#include "libs/gfxlib/tesselmax.h"

namespace
{
// Like NeuralHost, but with the graph's description, so that the enlargement runs as one stage
// inside Tessel Max.
class GraphHost : public MultiThreadGfxFilterHost
{
public:
    ImageAccessor* source = nullptr;
    explicit GraphHost(MultiThreadGfxFilterManager* m) : MultiThreadGfxFilterHost(m, TesselMax::kDescription) {}
    ImageAccessor* GetSourceAccessor(int input, int) override { return input == 0 ? source : nullptr; }
};

class GraphManager : public MultiThreadGfxFilterManager
{
public:
    GraphHost host;
    GraphManager() : host(this) {}
    MultiThreadGfxFilterHost* GetHost() override { return &host; }
    GfxFilter* CreateFilter(MultiThreadGfxFilterHost* h, int, int instance) override
    {
        return TesselMax::Create(h, instance);
    }
    FilterInfo* GetFilterInfo(int) override { return host.info; }
    void DestroyFilter(int, GfxFilter* f) override { delete f; }
    bool IsCancelled() override { return false; }
    void SetProgress(int, double) override {}
};
} // namespace

// The Tessel Max graph with the real stage installed, one doubling (2x) and two (4x): rows far
// below the first need source lines far from the image's first rows, and many workers must
// give the one-worker picture, every row written.
TEST(NeuralEnlargeInTesselMax, ThreadedRunsEqualTheOneWorkerRun)
{
    // Has to come before the managers run, because the graph takes its enlargement stage from what
    // is registered.
    RegisterNeuralFilters();
    const int w = 160, h = 120;
    auto src = TestImage(w, h, PixelFormat(kPixelRgb48));
    ZelImageAccessor source(src.get(), kAccessRead);
    for (int f : {2, 4})
    {
        ZelImage one(w * f, h * f, PixelFormat(kPixelRgb48), 0), many(w * f, h * f, PixelFormat(kPixelRgb48), 0);
        int threads = 1;
        for (ZelImage* d : {&one, &many})
        {
            GraphManager m;
            m.host.source = &source;
            GfxScalerFilter::SetAreaParams(m.host.params, 0, 0, w * f, h * f, 0, 0, w, h);
            ZelImageAccessor dest(d, kAccessWrite);
            m.SetThreadCount(threads);
            const IntRect area(0, 0, w * f, h * f);
            EXPECT_TRUE(m.Run(0, &dest, &area, true)) << f << "x, " << threads << " workers: " << m.lastResult;
            // The first round fills one with a single worker, the second fills many with eight.
            threads = 8;
        }
        int rows = 0;
        // Counts the rows that differ. Only width x 6 bytes are compared, three samples of two
        // bytes per pixel, because the padding up to the stride is not part of the picture.
        for (int y = 0; y < h * f; y++)
            rows += std::memcmp(one.data + static_cast<int64_t>(y) * one.stride,
                                many.data + static_cast<int64_t>(y) * many.stride, static_cast<size_t>(w * f) * 6) != 0;
        EXPECT_EQ(rows, 0) << f << "x";
    }
}
