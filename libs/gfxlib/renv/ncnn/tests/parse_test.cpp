// Damaged model texts and weights are refused with a message and nothing is read past them.
// This binary runs under AddressSanitizer; every buffer handed to the library is a heap block of
// exactly the bytes under test, so a read past its end stops the run.
#include <gtest/gtest.h>

#include "libs/gfxlib/renv/ncnn/net.h"
#include "libs/gfxlib/renv/ncnn/netgraph.h"

#include "libs/gfxlib/renv/ncnn/tests/modelfiles.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{

// The text in a block without a terminating NUL.
int LoadText(ncnn::Net& net, const std::string& text)
{
    std::unique_ptr<char[]> block(new char[text.size() ? text.size() : 1]);
    std::memcpy(block.get(), text.data(), text.size());
    return net.load_param_mem(block.get(), text.size());
}

int LoadWeights(ncnn::Net& net, const std::vector<unsigned char>& bin, size_t n)
{
    std::unique_ptr<unsigned char[]> block(new unsigned char[n ? n : 1]);
    std::memcpy(block.get(), bin.data(), std::min(n, bin.size()));
    if (n > bin.size()) std::memset(block.get() + bin.size(), 0, n - bin.size());
    return net.load_model(block.get(), n);
}

class Damaged : public testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<unsigned char> p;
        if (!reference::ReadModelFile("realesrgan-x4fast.param", p) ||
            !reference::ReadModelFile("realesrgan-x4fast.bin", bin))
            GTEST_SKIP() << "model files missing in " OV_MODEL_CACHE " (run scripts/setup)";
        text.assign(p.begin(), p.end());
    }
    std::string Replace(const std::string& from, const std::string& to) const
    {
        std::string t = text;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) t.replace(at, from.size(), to);
        return t;
    }
    std::string text;
    std::vector<unsigned char> bin;
};

TEST_F(Damaged, TheIntactPairLoads)
{
    ncnn::Net net;
    ASSERT_EQ(LoadText(net, text), 0) << net.last_error();
    ASSERT_EQ(LoadWeights(net, bin, bin.size()), 0) << net.last_error();
}

TEST_F(Damaged, MutatedTextIsRefusedWithItsReason)
{
    const struct
    {
        const char* what;
        std::string text;
        const char* message; // part of the message
    } cases[] = {
        {"wrong magic", Replace("7767517", "7767518"), "magic"},
        {"empty", "", "magic"},
        {"more layers announced", Replace("72 73", "73 73"), "layers announced"},
        {"fewer blobs announced", Replace("72 73", "72 70"), "more blobs"},
        {"more blobs announced", Replace("72 73", "72 80"), "blobs announced"},
        {"unknown layer type", Replace("PixelShuffle", "DepthToSpace"), "DepthToSpace"},
        {"weight count not a multiple of the kernel", Replace("6=36864", "6=36800"), "weight count 36800"},
        {"weight count for another input width",
         Replace("Conv_2                   1 1 105 106 0=64 1=3 4=1 5=1 6=36864",
                 "Conv_2                   1 1 105 106 0=64 1=3 4=1 5=1 6=18432"),
         "does not match"},
        {"slopes for another channel count",
         Replace("PRelu_1                  1 1 102 105 0=64", "PRelu_1                  1 1 102 105 0=32"),
         "slopes"},
        {"blob read before it is made", Replace("1 1 input_splitncnn_1 102", "1 1 nowhere 102"), "nowhere"},
        {"blob read twice", Replace("1 1 105 106", "1 1 102 106"), "more than one"},
        {"array shorter than it says", Replace("0=1 1=4.000000e+00", "0=1 -23301=3,1.0,2.0 1=4.000000e+00"),
         "fewer values"},
        {"array length absurd", Replace("0=1 1=4.000000e+00", "0=1 -23301=99999999,1.0 1=4.000000e+00"),
         "array length"},
        {"parameter id out of range", Replace("0=64 1=3 4=1", "0=64 1=3 40=1"), "out of range"},
        {"value not a number", Replace("0=64 1=3 4=1", "0=64 1=x3 4=1"), "bad value"},
        {"stride 2", Replace("0=64 1=3 4=1", "0=64 1=3 3=2 4=1"), "stride"},
        {"interp bilinear", Replace("0=1 1=4.000000e+00", "0=2 1=4.000000e+00"), "resize type 2"},
        {"pixel shuffle that does not divide",
         Replace("0=48 1=3 4=1 5=1 6=27648", "0=40 1=3 4=1 5=1 6=23040"), "do not divide"},
        {"overlong word", Replace("Conv_0", std::string(300, 'C')), "longer than 256"},
    };
    for (const auto& c : cases)
    {
        ncnn::Net net;
        EXPECT_EQ(LoadText(net, c.text), -1) << c.what;
        EXPECT_NE(net.last_error().find(c.message), std::string::npos) << c.what << ": " << net.last_error();
        // Weights have nothing to go into after a refused text.
        EXPECT_EQ(LoadWeights(net, bin, bin.size()), -1) << c.what;
        EXPECT_FALSE(net.last_error().empty()) << c.what;
    }
}

TEST_F(Damaged, TruncatedTextIsRefusedWhereverItIsCut)
{
    // Any cut before the last layer line loses a layer line (or more) and must fail; cuts in the
    // last line must at least not read past the end.
    const size_t lastLine = text.rfind('\n', text.size() - 2) + 1;
    for (size_t n = 0; n < text.size(); n += (n < 64 ? 1 : 37))
    {
        ncnn::Net net;
        const int r = LoadText(net, text.substr(0, n));
        if (n < lastLine)
        {
            EXPECT_EQ(r, -1) << "cut at " << n;
            EXPECT_FALSE(net.last_error().empty()) << "cut at " << n;
        }
    }
}

TEST_F(Damaged, ShortWeightsAreRefusedWithoutReadingPastThem)
{
    ncnn::Net net;
    ASSERT_EQ(LoadText(net, text), 0) << net.last_error();
    // Every byte of the first layer's data, then cuts spread over the rest.
    for (size_t n = 0; n < bin.size(); n += (n < 3500 ? 1 : 9973))
    {
        ASSERT_EQ(LoadWeights(net, bin, n), -1) << "cut at " << n;
        ASSERT_NE(net.last_error().find("end inside"), std::string::npos) << n << ": " << net.last_error();
    }
    EXPECT_EQ(LoadWeights(net, bin, bin.size() - 1), -1);
    EXPECT_EQ(LoadWeights(net, bin, bin.size()), 0) << net.last_error();
}

TEST_F(Damaged, WeightsOfAnotherShapeOrStorageAreRefused)
{
    ncnn::Net net;
    ASSERT_EQ(LoadText(net, text), 0) << net.last_error();
    EXPECT_EQ(LoadWeights(net, bin, bin.size() + 4), -1);
    EXPECT_NE(net.last_error().find("left over"), std::string::npos) << net.last_error();

    std::vector<unsigned char> tag = bin;
    const uint32_t unknown = 0x12345678u;
    std::memcpy(tag.data(), &unknown, 4);
    EXPECT_EQ(LoadWeights(net, tag, tag.size()), -1);
    EXPECT_NE(net.last_error().find("unknown storage"), std::string::npos) << net.last_error();

    // fp16 data under the fp32 tag: the layers ask for twice the bytes and run out.
    std::memset(tag.data(), 0, 4);
    EXPECT_EQ(LoadWeights(net, tag, tag.size()), -1);
    EXPECT_FALSE(net.last_error().empty());

    // A network whose text asks for more weights than the file has.
    ncnn::Net wider;
    std::string wide = Replace("Conv_66                  1 1 233 234 0=48 1=3 4=1 5=1 6=27648",
                               "Conv_66                  1 1 233 234 0=192 1=3 4=1 5=1 6=110592");
    const size_t shuffle = wide.find("0=4", wide.find("DepthToSpace_67"));
    ASSERT_NE(shuffle, std::string::npos);
    wide.replace(shuffle, 3, "0=8");
    ASSERT_EQ(LoadText(wider, wide), 0) << wider.last_error();
    EXPECT_EQ(LoadWeights(wider, bin, bin.size()), -1);
    EXPECT_NE(wider.last_error().find("Conv_66"), std::string::npos) << wider.last_error();

    ncnn::Net none;
    EXPECT_EQ(LoadWeights(none, bin, bin.size()), -1);
    EXPECT_FALSE(none.last_error().empty());
}

} // namespace
