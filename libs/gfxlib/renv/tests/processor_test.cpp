// The tile processor with every shader variant: tiles with their margins, the network on the
// padded tile, the augmented copies and their average, colour through the network in R, G, B
// order whatever the pixel layout, alpha through the bicubic Interp of the scale.
#include <gtest/gtest.h>

#include "libs/gfxlib/renv/esrganprocessor.h"
#include "libs/gfxlib/renv/tests/tinymodels.h"

#include "libs/gfxlib/renv/ncnn/gpu.h"
#include "libs/gfxlib/renv/ncnn/layer.h"
#include "libs/gfxlib/renv/ncnn/paramdict.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{

struct Image
{
    int w = 0, h = 0, c = 0;
    std::vector<uint8_t> px;
    uint8_t* At(int x, int y) { return px.data() + (static_cast<size_t>(y) * w + x) * c; }
    const uint8_t* At(int x, int y) const { return px.data() + (static_cast<size_t>(y) * w + x) * c; }
};

Image RandomImage(int w, int h, int c, unsigned seed)
{
    Image img{w, h, c, std::vector<uint8_t>(static_cast<size_t>(w) * h * c)};
    std::mt19937 rng(seed);
    for (auto& b : img.px)
        b = static_cast<uint8_t>(rng());
    return img;
}

// Byte of network channel q (R, G, B) in a pixel of c bytes: R, G, B or B, G, R, A.
int ByteOf(int q, int c)
{
    return c == 4 ? 2 - q : q;
}

// Copy k of a W x H plane as the shaders make it: base pixel (x, y) goes to
int CopyIndex(int k, int x, int y, int W, int H)
{
    switch (k)
    {
    case 0:
        return y * W + x;
    case 1:
        return y * W + (W - 1 - x);
    case 2:
        return (H - 1 - y) * W + x;
    case 3:
        return (H - 1 - y) * W + (W - 1 - x);
    case 4:
        return x * H + y;
    case 5:
        return x * H + (H - 1 - y);
    case 6:
        return (W - 1 - x) * H + y;
    default:
        return (W - 1 - x) * H + (H - 1 - y);
    }
}

uint8_t ToByte(float v)
{
    v = v * 255.f + 0.5f;
    return static_cast<uint8_t>(std::clamp(v, 0.f, 255.f));
}

// What the processor must give, worked out on the processor in fp32: each tile cut with a
// margin of p clamped at the image edges, through the network (or the mean of its eight
// transformed copies), the margin dropped; alpha enlarged by the bicubic Interp.
Image Expected(const Image& in, ncnn::Net& net, int t, int p, int s, bool tta)
{
    Image out{in.w * s, in.h * s, in.c,
              std::vector<uint8_t>(static_cast<size_t>(in.w) * s * in.h * s * in.c)};
    ncnn::Layer* interp = nullptr;
    if (s > 1)
    {
        interp = ncnn::create_layer("Interp");
        ncnn::ParamDict pd;
        pd.set(0, 3);
        pd.set(1, static_cast<float>(s));
        pd.set(2, static_cast<float>(s));
        interp->load_param(pd);
    }
    for (int y0 = 0; y0 < in.h; y0 += t)
        for (int x0 = 0; x0 < in.w; x0 += t)
        {
            const int tw = std::min(t, in.w - x0), th = std::min(t, in.h - y0);
            const int W = tw + 2 * p, H = th + 2 * p;
            std::vector<float> mean(static_cast<size_t>(W) * s * H * s * 3, 0.f);
            const int copies = tta ? 8 : 1;
            for (int k = 0; k < copies; k++)
            {
                const bool tr = k >= 4;
                ncnn::Mat tile(tr ? H : W, tr ? W : H, 3, 4u, 1);
                for (int q = 0; q < 3; q++)
                    for (int y = 0; y < H; y++)
                        for (int x = 0; x < W; x++)
                        {
                            const int sx = std::clamp(x0 + x - p, 0, in.w - 1);
                            const int sy = std::clamp(y0 + y - p, 0, in.h - 1);
                            tile.channel(q)[CopyIndex(k, x, y, W, H)] =
                                in.At(sx, sy)[ByteOf(q, in.c)] / 255.f;
                        }
                ncnn::Extractor ex = net.create_extractor();
                ncnn::Mat res;
                EXPECT_EQ(ex.input("data", tile), 0);
                EXPECT_EQ(ex.extract("output", res), 0) << ex.last_error();
                for (int q = 0; q < 3; q++)
                    for (int y = 0; y < H * s; y++)
                        for (int x = 0; x < W * s; x++)
                            mean[(static_cast<size_t>(q) * H * s + y) * W * s + x] +=
                                res.channel(q)[CopyIndex(k, x, y, W * s, H * s)];
            }
            ncnn::Mat alpha, alphaBig;
            if (in.c == 4)
            {
                alpha.create(tw, th, 4u, 1);
                for (int y = 0; y < th; y++)
                    for (int x = 0; x < tw; x++)
                        static_cast<float*>(alpha.data)[y * tw + x] = in.At(x0 + x, y0 + y)[3];
                if (interp)
                    EXPECT_EQ(interp->forward(alpha, alphaBig, ncnn::Option()), 0);
                else
                    alphaBig = alpha;
            }
            for (int y = 0; y < th * s; y++)
                for (int x = 0; x < tw * s; x++)
                {
                    uint8_t* o = out.At(x0 * s + x, y0 * s + y);
                    for (int q = 0; q < 3; q++)
                        o[ByteOf(q, in.c)] = ToByte(
                            mean[(static_cast<size_t>(q) * H * s + y + p * s) * W * s + x + p * s] / copies);
                    if (in.c == 4)
                    {
                        const float a = static_cast<const float*>(alphaBig.data)[y * tw * s + x] + 0.5f;
                        o[3] = static_cast<uint8_t>(std::clamp(a, 0.f, 255.f));
                    }
                }
        }
    delete interp;
    return out;
}

class Processor : public testing::Test
{
protected:
    void SetUp() override
    {
        if (ncnn::create_gpu_instance() != 0) GTEST_SKIP() << "no Vulkan device here";
        created_ = true;
    }
    void TearDown() override
    {
        if (created_) ncnn::destroy_gpu_instance();
    }

    // Runs the processor with the given storage options; the output keeps the input's layout.
    static Image Run(const Image& in, const tiny::Model& model, bool fp16, bool int8, bool tta, int t, int s)
    {
        EsrganProcessor proc(ncnn::get_default_gpu_index(), tta);
        proc.net.opt.use_fp16_storage = fp16;
        proc.net.opt.use_int8_storage = int8;
        EXPECT_EQ(
            proc.Load(model.text.c_str(), model.text.size(), model.weights.data(), model.weights.size()), 0);
        proc.scale = s;
        proc.tilesize = t;
        proc.overlap = 0;
        ncnn::Mat input(in.w, in.h, const_cast<uint8_t*>(in.px.data()), static_cast<size_t>(in.c), in.c);
        ncnn::Mat output(in.w * s, in.h * s, static_cast<size_t>(in.c), in.c);
        std::memset(output.data, 0, static_cast<size_t>(in.w) * s * in.h * s * in.c);
        EXPECT_EQ(proc.Process(input, output), 0);
        Image out{in.w * s, in.h * s, in.c, {}};
        const uint8_t* b = static_cast<const uint8_t*>(output.data);
        out.px.assign(b, b + static_cast<size_t>(out.w) * out.h * out.c);
        return out;
    }

    bool created_ = false;
};

// Largest difference in levels; where, for the message.
int MaxDiff(const Image& a, const Image& b, size_t* where)
{
    int worst = 0;
    for (size_t i = 0; i < a.px.size(); i++)
    {
        const int d = std::abs(static_cast<int>(a.px[i]) - static_cast<int>(b.px[i]));
        if (d > worst)
        {
            worst = d;
            *where = i;
        }
    }
    return worst;
}

struct VariantCase
{
    const char* name;
    bool fp16, int8, tta;
};

class Variants : public Processor, public testing::WithParamInterface<VariantCase>
{
};

TEST_P(Variants, AgreeWithTheReferenceWithinOneLevel)
{
    const VariantCase& v = GetParam();
    const tiny::Model model = tiny::RandomConvThenNearest(2, 11);
    ncnn::Net ref;
    ASSERT_EQ(ref.load_param_mem(model.text.c_str()), 0);
    ASSERT_EQ(ref.load_model(model.weights.data(), model.weights.size()), 0);
    // Two tiles a side with narrower last ones; three bytes R, G, B and four B, G, R, A.
    for (int c : {3, 4})
    {
        const Image in = RandomImage(37, 29, c, 20 + c);
        const Image want = Expected(in, ref, 24, 10, 2, v.tta);
        const Image got = Run(in, model, v.fp16, v.int8, v.tta, 24, 2);
        ASSERT_EQ(got.px.size(), want.px.size());
        size_t at = 0;
        const int d = MaxDiff(got, want, &at);
        EXPECT_LE(d, 1) << v.name << ", " << c << " channels, byte " << at % c << " of pixel ("
                        << (at / c) % got.w << ", " << (at / c) / got.w << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Shaders, Variants,
                         testing::Values(VariantCase{"int8s", true, true, false},
                                         VariantCase{"fp16s", true, false, false},
                                         VariantCase{"plain", false, false, false},
                                         VariantCase{"int8s tta", true, true, true},
                                         VariantCase{"fp16s tta", true, false, true},
                                         VariantCase{"plain tta", false, false, true}),
                         [](const testing::TestParamInfo<VariantCase>& i)
                         {
                             std::string n = i.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST_F(Processor, AugmentationIsNotTheSingleRun)
{
    // The reference tells the two apart on this model, so the variant test above shows the
    // eight copies are really made and averaged.
    const tiny::Model model = tiny::RandomConvThenNearest(1, 11);
    ncnn::Net ref;
    ASSERT_EQ(ref.load_param_mem(model.text.c_str()), 0);
    ASSERT_EQ(ref.load_model(model.weights.data(), model.weights.size()), 0);
    const Image in = RandomImage(20, 16, 3, 5);
    size_t at = 0;
    EXPECT_GT(MaxDiff(Expected(in, ref, 64, 10, 1, false), Expected(in, ref, 64, 10, 1, true), &at), 3);
}

TEST_F(Processor, AlphaGoesThroughTheInterpOfTheScaleAndPassesAtScaleOne)
{
    for (int s : {1, 2, 3, 4})
    {
        const tiny::Model model = tiny::IdentityThenNearest(s);
        ncnn::Net ref;
        ASSERT_EQ(ref.load_param_mem(model.text.c_str()), 0);
        ASSERT_EQ(ref.load_model(model.weights.data(), model.weights.size()), 0);
        const Image in = RandomImage(23, 19, 4, 30 + s);
        const Image got = Run(in, model, true, true, false, 16, s);
        const Image want = Expected(in, ref, 16, 10, s, false);
        for (int y = 0; y < got.h; y++)
            for (int x = 0; x < got.w; x++)
            {
                const uint8_t* g = got.At(x, y);
                const uint8_t* w = want.At(x, y);
                const uint8_t* src = in.At(x / s, y / s);
                // Colour: the identity network with nearest enlargement, exactly.
                for (int b = 0; b < 3; b++)
                    ASSERT_EQ(g[b], src[b]) << "scale " << s << " at " << x << "," << y;
                if (s == 1)
                    ASSERT_EQ(g[3], src[3]) << x << "," << y;
                else
                    ASSERT_LE(std::abs(g[3] - w[3]), 1) << "scale " << s << " at " << x << "," << y;
            }
    }
}

} // namespace
