// Every layer and parameter the networks use, run through Net and Extractor on the processor
// and checked against the fp64 loops of reference.h on small tensors.
#include <gtest/gtest.h>

#include "libs/gfxlib/renv/ncnn/net.h"
#include "libs/gfxlib/renv/ncnn/netgraph.h"

#include "libs/gfxlib/renv/ncnn/tests/modelbuilder.h"
#include "libs/gfxlib/renv/ncnn/tests/reference.h"

#include <functional>

namespace
{

using reference::ModelBuilder;

// One row of the case table. build must append layers that read the blob "data" and end in a blob
// named "output", since the test extracts that name.
struct LayerCase
{
    const char* what;
    int c, h, w;                              // input
    std::function<void(ModelBuilder&)> build; // the graph after the Input layer "data"
};

// GoogleTest accepts only letters, digits and underscores here, so "prelu per channel" becomes
// "prelu_per_channel". Names must also stay unique, so two rows may not differ in punctuation
// alone.
std::string Name(const testing::TestParamInfo<LayerCase>& info)
{
    std::string s = info.param.what;
    for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
}

class LayerTest : public testing::TestWithParam<LayerCase>
{
};

TEST_P(LayerTest, MatchesFp64Loops)
{
    const LayerCase& tc = GetParam();
    // Fixed seeds for the weights and the input make a failing case repeatable.
    ModelBuilder b(7);
    b.Layer("Input", "in", {}, {"data"});
    tc.build(b);
    ncnn::Net net;
    ASSERT_EQ(net.load_param_mem(b.Text().c_str()), 0) << net.last_error() << "\n" << b.Text();
    ASSERT_EQ(net.load_model(b.Weights().data(), b.Weights().size()), 0) << net.last_error();

    const reference::Tensor input = reference::Random(tc.c, tc.h, tc.w, 11, -1.0, 1.0);
    // The reference walks the graph the net has just loaded, so both sides use the same parsed
    // parameters and weights and the comparison is about the computation.
    const reference::Tensor want = reference::Evaluate(net.graph(), input, "output");
    ASSERT_GT(want.c, 0);

    ncnn::Extractor ex = net.create_extractor();
    ASSERT_EQ(ex.input("data", reference::ToMat(input)), 0);
    ncnn::Mat out;
    ASSERT_EQ(ex.extract("output", out), 0) << ex.last_error();
    const reference::Tensor got = reference::FromMat(out);
    // The shapes are asserted first, so the element comparison below runs only on tensors of equal
    // size.
    ASSERT_EQ(got.c, want.c);
    ASSERT_EQ(got.h, want.h);
    ASSERT_EQ(got.w, want.w);
    EXPECT_LT(reference::MaxDiff(got, want), 1e-4);
}

// A convolution with the given shape; weights scaled so sums stay near 1.
void Conv(ModelBuilder& b, const std::string& name, const std::string& in, const std::string& out, int cin,
          int cout, int k, int pad, int bias, const std::string& extra = "", bool fp16 = true)
{
    // Weight count, also written to the text as parameter 6: 3 to 16 channels with a 3x3 kernel
    // gives 16 * 3 * 9 = 432.
    const int n = cout * cin * k * k;
    b.Layer("Convolution", name, {in}, {out},
            "0=" + std::to_string(cout) + " 1=" + std::to_string(k) + " 4=" + std::to_string(pad) + " 5=" +
                std::to_string(bias) + " 6=" + std::to_string(n) + (extra.empty() ? "" : " " + extra));
    // The builder appends to one byte stream, so weights have to be added in the order of the
    // layer lines. For 3 inputs and a 3x3 kernel the scale is 1 / sqrt(27), about 0.19.
    b.ConvWeights(n, bias ? cout : 0, fp16, 1.0 / std::sqrt(static_cast<double>(cin * k * k)));
}

// In the parameter texts "-23310=1,2.000000e-01" is array id 10 with one element, the leaky slope
// 0.2. The 1x1 case has 3 * 3 = 9 half weights, 18 bytes, which the builder pads to 20 so that the
// bias starts on a multiple of four.
const LayerCase kCases[] = {
    {"conv 3x3 pad 1 bias, 3 to 16 (fp16 weights)", 3, 9, 11,
     [](ModelBuilder& b) { Conv(b, "c", "data", "output", 3, 16, 3, 1, 1); }},
    {"conv fp32 weights, no bias, 5 to 7", 5, 6, 8,
     [](ModelBuilder& b) { Conv(b, "c", "data", "output", 5, 7, 3, 1, 0, "", false); }},
    {"conv leaky relu 0.2, 16 to 32", 16, 8, 8,
     [](ModelBuilder& b) { Conv(b, "c", "data", "output", 16, 32, 3, 1, 1, "9=2 -23310=1,2.000000e-01"); }},
    {"conv relu, 8 to 3", 8, 7, 5,
     [](ModelBuilder& b) { Conv(b, "c", "data", "output", 8, 3, 3, 1, 1, "9=1"); }},
    {"conv 1x1 pad 0 odd fp16 count", 3, 5, 5,
     [](ModelBuilder& b) { Conv(b, "c", "data", "output", 3, 3, 1, 0, 1); }},
    {"conv 3x3 pad 0 shrinks", 4, 6, 7,
     [](ModelBuilder& b) { Conv(b, "c", "data", "output", 4, 16, 3, 0, 1); }},
    {"prelu per channel", 16, 5, 6,
     [](ModelBuilder& b)
     {
         Conv(b, "c", "data", "x", 16, 16, 3, 1, 1);
         // One slope per channel, drawn partly below zero; the 16 floats must follow the weights
         // of the convolution above.
         b.Layer("PReLU", "p", {"x"}, {"output"}, "0=16");
         b.Floats(16, -0.5, 0.9);
     }},
    {"prelu one slope on 3 channels", 3, 5, 6,
     [](ModelBuilder& b)
     {
         // A single slope is shared by all three channels.
         b.Layer("PReLU", "p", {"data"}, {"output"}, "0=1");
         b.Floats(1, 0.1, 0.3);
     }},
    {"pixelshuffle 2 on 12 channels", 12, 4, 5,
     [](ModelBuilder& b) { b.Layer("PixelShuffle", "s", {"data"}, {"output"}, "0=2"); }},
    {"pixelshuffle 4 after conv to 48", 16, 3, 4,
     [](ModelBuilder& b)
     {
         // 48 channels are 3 * 4 * 4, so the shuffle yields 3 channels and turns 3x4 into 12x16.
         Conv(b, "c", "data", "x", 16, 48, 3, 1, 1);
         b.Layer("PixelShuffle", "s", {"x"}, {"output"}, "0=4");
     }},
    {"eltwise sum with coefficients", 16, 6, 6,
     [](ModelBuilder& b)
     {
         // Split gives each reader its own blob name, so "data" can feed both the convolution and
         // the sum. Array id 1 holds the two coefficients, making the output 0.2 * x + 1.0 * b.
         b.Layer("Split", "sp", {"data"}, {"a", "b"});
         Conv(b, "c", "a", "x", 16, 16, 3, 1, 1);
         b.Layer("Eltwise", "e", {"x", "b"}, {"output"}, "0=1 -23301=2,2.000000e-01,1.000000e+00");
     }},
    {"eltwise sum without coefficients, three inputs", 3, 4, 5,
     [](ModelBuilder& b)
     {
         b.Layer("Split", "sp", {"data"}, {"a", "b", "c"});
         Conv(b, "c1", "a", "x", 3, 3, 3, 1, 1);
         b.Layer("Eltwise", "e", {"x", "b", "c"}, {"output"}, "0=1");
     }},
    {"binaryop add", 16, 5, 7,
     [](ModelBuilder& b)
     {
         b.Layer("Split", "sp", {"data"}, {"a", "b"});
         Conv(b, "c", "a", "x", 16, 16, 3, 1, 1);
         b.Layer("BinaryOp", "add", {"b", "x"}, {"output"}, "0=0");
     }},
    {"concat of unaligned channels", 3, 5, 4,
     [](ModelBuilder& b)
     {
         b.Layer("Split", "sp", {"data"}, {"a", "b"});
         Conv(b, "c", "a", "x", 3, 5, 3, 1, 1);
         // 3 and 5 channels join to 8, so the second part starts at channel 3, off any multiple of
         // four.
         b.Layer("Concat", "cat", {"b", "x"}, {"output"}, "0=0");
     }},
    {"dense block: nested concats of 16-channel slices", 16, 6, 7,
     [](ModelBuilder& b)
     {
         // The input has three readers. Channel counts must add up by hand: z1 is 16 + 16 = 32,
         // the input of c2, and z2 is 3 * 16 = 48, the input of c3.
         b.Layer("Split", "s0", {"data"}, {"x0a", "x0b", "x0c"});
         Conv(b, "c1", "x0a", "y1", 16, 16, 3, 1, 1, "9=2 -23310=1,2.000000e-01");
         b.Layer("Split", "s1", {"y1"}, {"y1a", "y1b"});
         b.Layer("Concat", "k1", {"x0b", "y1a"}, {"z1"});
         Conv(b, "c2", "z1", "y2", 32, 16, 3, 1, 1, "9=2 -23310=1,2.000000e-01");
         b.Layer("Concat", "k2", {"x0c", "y1b", "y2"}, {"z2"});
         Conv(b, "c3", "z2", "output", 48, 32, 3, 1, 1);
     }},
    {"residual sum written into a later concat", 16, 5, 5,
     [](ModelBuilder& b)
     {
         b.Layer("Split", "s0", {"data"}, {"a", "b"});
         Conv(b, "c1", "a", "y", 16, 16, 3, 1, 1);
         b.Layer("Eltwise", "e", {"y", "b"}, {"r"}, "0=1 -23301=2,2.000000e-01,1.000000e+00");
         // The sum is needed twice, by the next convolution and by the concat, so its values must
         // survive while c2 runs.
         b.Layer("Split", "s1", {"r"}, {"r1", "r2"});
         Conv(b, "c2", "r1", "q", 16, 16, 3, 1, 1);
         b.Layer("Concat", "k", {"r2", "q"}, {"output"});
     }},
    {"interp nearest x2", 16, 4, 5,
     [](ModelBuilder& b) { b.Layer("Interp", "i", {"data"}, {"output"}, "0=1 1=2.0 2=2.0"); }},
    {"interp nearest x3 on 3 channels", 3, 4, 5,
     [](ModelBuilder& b) { b.Layer("Interp", "i", {"data"}, {"output"}, "0=1 1=3.0 2=3.0"); }},
    {"interp nearest x4", 3, 3, 2,
     [](ModelBuilder& b) { b.Layer("Interp", "i", {"data"}, {"output"}, "0=1 1=4.0 2=4.0"); }},
    {"interp bicubic x2", 3, 5, 6,
     [](ModelBuilder& b) { b.Layer("Interp", "i", {"data"}, {"output"}, "0=3 1=2.0 2=2.0"); }},
    {"interp bicubic x3 by 2", 16, 4, 4,
     [](ModelBuilder& b) { b.Layer("Interp", "i", {"data"}, {"output"}, "0=3 1=3.0 2=2.0"); }},
};

INSTANTIATE_TEST_SUITE_P(Layers, LayerTest, testing::ValuesIn(kCases), Name);

// A blob that is not the output can be extracted, and an extractor stops at the inputs given.
TEST(Extractor, ExtractsInnerBlobsAndRefusesUnknownNames)
{
    ModelBuilder b(3);
    b.Layer("Input", "in", {}, {"data"});
    Conv(b, "c1", "data", "mid", 3, 16, 3, 1, 1);
    Conv(b, "c2", "mid", "output", 16, 3, 3, 1, 1);
    ncnn::Net net;
    ASSERT_EQ(net.load_param_mem(b.Text().c_str()), 0) << net.last_error();
    ASSERT_EQ(net.load_model(b.Weights().data(), b.Weights().size()), 0) << net.last_error();
    const reference::Tensor input = reference::Random(3, 6, 6, 5);
    const reference::Tensor mid = reference::Evaluate(net.graph(), input, "mid");

    ncnn::Extractor ex = net.create_extractor();
    ASSERT_EQ(ex.input("data", reference::ToMat(input)), 0);
    ncnn::Mat out;
    ASSERT_EQ(ex.extract("mid", out), 0) << ex.last_error();
    EXPECT_LT(reference::MaxDiff(reference::FromMat(out), mid), 1e-4);

    // Unknown names must be reported as -1, even on an extractor that has already produced a
    // result.
    EXPECT_EQ(ex.input("nothing", reference::ToMat(input)), -1);
    EXPECT_EQ(ex.extract("nothing", out), -1);

    // Feeding the inner blob starts the run there, so "data" is never given, yet the output must
    // match a reference run from the input.
    ncnn::Extractor fromMid = net.create_extractor();
    ASSERT_EQ(fromMid.input("mid", reference::ToMat(mid)), 0);
    ASSERT_EQ(fromMid.extract("output", out), 0) << fromMid.last_error();
    EXPECT_LT(reference::MaxDiff(reference::FromMat(out), reference::Evaluate(net.graph(), input, "output")),
              1e-4);

    // Without the input the network has nothing to start from; a wrong channel count is named.
    ncnn::Extractor empty = net.create_extractor();
    EXPECT_EQ(empty.extract("output", out), -1);
    EXPECT_FALSE(empty.last_error().empty());
    ncnn::Extractor wrong = net.create_extractor();
    // Setting four channels where three are expected is accepted; the mismatch surfaces only when
    // extract runs the convolution.
    ASSERT_EQ(wrong.input("data", reference::ToMat(reference::Random(4, 6, 6, 5))), 0);
    EXPECT_EQ(wrong.extract("output", out), -1);
    EXPECT_NE(wrong.last_error().find("channels"), std::string::npos) << wrong.last_error();
}

TEST(Fp16, EveryHalfSurvivesTheRoundTripAndFloatsRoundToNearestEven)
{
    // The counter is 32 bits wide because a 16-bit one would wrap after 0xFFFF and never end the
    // loop.
    for (uint32_t h = 0; h < 0x10000; h++)
    {
        const float f = ncnn::float16_to_float32(static_cast<uint16_t>(h));
        // Many bit patterns are NaN, so the exact pattern is not required to survive; zeros of
        // both signs, subnormals and infinities are.
        if (std::isnan(f)) continue;
        ASSERT_EQ(ncnn::float32_to_float16(f), h) << std::hex << h;
    }
    // 65504 is the largest finite half, and 65520 lies halfway to the next step, so it becomes
    // infinity. At the small end 2^-24 is the least subnormal, and 2^-25, halfway to zero, goes to
    // the even zero.
    const struct
    {
        float f;
        uint16_t h;
    } cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.f, 0x7BFF},
        {65520.f, 0x7C00},
        {1.0f + 1.0f / 2048, 0x3C00}, // halfway, even stays
        {1.0f + 3.0f / 2048, 0x3C02}, // halfway, odd rounds up
        {5.96046448e-08f, 0x0001},
        {2.98023224e-08f, 0x0000},
        {1e-10f, 0x0000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ncnn::float32_to_float16(c.f), c.h) << c.f;
}

TEST(Pixels, RgbAndRgbaRoundTripAndClampOnTheWayBack)
{
    const unsigned char rgba[] = {0, 10, 200, 255, 1, 2, 3, 4, 250, 128, 64, 32};
    for (int type : {ncnn::Mat::PIXEL_RGB, ncnn::Mat::PIXEL_RGBA})
    {
        const int c = type == ncnn::Mat::PIXEL_RGBA ? 4 : 3;
        // The same 12 bytes serve as four RGB pixels or three RGBA pixels.
        const int w = 12 / c;
        ncnn::Mat m = ncnn::Mat::from_pixels(rgba, type, w, 1);
        ASSERT_EQ(m.c, c);
        ASSERT_EQ(m.w, w);
        // Interleaved bytes become one plane per channel: in RGB, pixel 1 of channel 2 comes from
        // byte 1 * 3 + 2 = 5.
        for (int x = 0; x < w; x++)
            for (int q = 0; q < c; q++)
                EXPECT_EQ(m.channel(q)[x], rgba[x * c + q]);
        unsigned char back[12] = {};
        m.to_pixels(back, type);
        EXPECT_EQ(std::memcmp(back, rgba, 12), 0);
    }
    ncnn::Mat m(3, 1, 3);
    // Three values per channel, so pixel 0 is -3, 255.5, 12.5 and must come back as 0, 255, 12.
    // NAN sits in channel 1 of pixel 2 and must give 0; a bare cast of it to a byte would be
    // undefined in C++.
    const float values[] = {-3.f, 0.99f, 254.6f, 255.5f, 1000.f, NAN, 12.5f, 0.f, 128.f};
    for (int q = 0; q < 3; q++)
        for (int x = 0; x < 3; x++)
            m.channel(q)[x] = values[q * 3 + x];
    unsigned char out[9] = {};
    m.to_pixels(out, ncnn::Mat::PIXEL_RGB);
    // Pixel x has channel q at out[x * 3 + q]; values clamp to 0..255 and truncate.
    const unsigned char want[9] = {0, 255, 12, 0, 255, 0, 254, 0, 128};
    EXPECT_EQ(std::memcmp(out, want, 9), 0);
}

} // namespace
