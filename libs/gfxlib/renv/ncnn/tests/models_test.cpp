// The two Real-ESRGAN networks through Net and Extractor, checked against an fp64 evaluation
// of the same parsed graph.
#include <gtest/gtest.h>

#include "libs/gfxlib/renv/ncnn/net.h"
#include "libs/gfxlib/renv/ncnn/netgraph.h"

#include "libs/gfxlib/renv/ncnn/tests/modelfiles.h"
#include "libs/gfxlib/renv/ncnn/tests/reference.h"

namespace
{

struct ModelCase
{
    const char* name;
    int size;
    int layers;
};

class ModelTest : public testing::TestWithParam<ModelCase>
{
};

TEST_P(ModelTest, EqualsFp64EvaluationOfTheParsedGraph)
{
    const ModelCase& mc = GetParam();
    std::vector<unsigned char> param, bin;
    if (!reference::ReadModelFile(std::string(mc.name) + ".param", param) ||
        !reference::ReadModelFile(std::string(mc.name) + ".bin", bin))
        GTEST_SKIP() << "model files missing in " OV_MODEL_CACHE " (run scripts/setup)";

    ncnn::Net net;
    ASSERT_EQ(net.load_param_mem(reinterpret_cast<const char*>(param.data()), param.size()), 0) << net.last_error();
    ASSERT_EQ(net.load_model(bin.data(), bin.size()), 0) << net.last_error();
    ASSERT_EQ(static_cast<int>(net.graph().layers.size()), mc.layers);

    // An image-like input on the network's 0..1 scale: smooth gradients with some texture.
    reference::Tensor input = reference::Random(3, mc.size, mc.size, 99, 0.0, 0.25);
    for (int q = 0; q < 3; q++)
        for (int y = 0; y < mc.size; y++)
            for (int x = 0; x < mc.size; x++)
                input.at(q, y, x) = static_cast<float>(input.at(q, y, x) + 0.7 * (x + y * q) / (mc.size * 3.0));
    const reference::Tensor want = reference::Evaluate(net.graph(), input, "output");

    ncnn::Extractor ex = net.create_extractor();
    ASSERT_EQ(ex.input("data", reference::ToMat(input)), 0);
    ncnn::Mat out;
    ASSERT_EQ(ex.extract("output", out), 0) << ex.last_error();
    const reference::Tensor got = reference::FromMat(out);
    ASSERT_EQ(got.c, 3);
    ASSERT_EQ(got.h, mc.size * 4);
    ASSERT_EQ(got.w, mc.size * 4);
    EXPECT_LT(reference::MaxDiff(got, want), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(RealEsrgan, ModelTest,
                         testing::Values(ModelCase{"realesrgan-x4fast", 32, 72}, ModelCase{"realesrgan-x4plus", 16, 999}),
                         [](const testing::TestParamInfo<ModelCase>& i) {
                             return std::string(i.param.name).substr(11);
                         });

} // namespace
