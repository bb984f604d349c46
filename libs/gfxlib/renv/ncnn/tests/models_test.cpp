// The two Real-ESRGAN networks through Net and Extractor, checked against an fp64 evaluation
// of the same parsed graph.
#include <gtest/gtest.h>

#include "libs/gfxlib/renv/ncnn/command.h"
#include "libs/gfxlib/renv/ncnn/gpu.h"
#include "libs/gfxlib/renv/ncnn/net.h"
#include "libs/gfxlib/renv/ncnn/netgraph.h"

#include "libs/gfxlib/renv/ncnn/tests/modelfiles.h"
#include "libs/gfxlib/renv/ncnn/tests/reference.h"

#include "zel/zelthread.h"

#include <functional>

namespace
{

// Checks the two networks end to end and then checks one network under concurrent use. The
// parameterised test loads a text and weight pair into a Net, evaluates the parsed graph with the
// fp64 reference loops, runs the same input through an Extractor and compares the two outputs. The
// second test lets three threads run a single loaded Net at once, each with its own Extractor, and
// compares their outputs with a later run made alone. Graph text is loaded before weights, since
// the weights are read into the layers that the text declares. Missing model files skip a test
// instead of failing it.
struct ModelCase
{
    // File stem shared by the .param and .bin files; the part after its first 11 characters
    // becomes the test name.
    const char* name;
    // Side of the square input; the output must be four times as large each way, so 32 gives 128 x
    // 128.
    int size;
    // Number of layers the parsed graph must hold, which shows up a parser that drops or merges
    // lines.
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
    // The length is passed because the vector holds the raw file bytes with no terminating NUL.
    ASSERT_EQ(net.load_param_mem(reinterpret_cast<const char*>(param.data()), param.size()), 0)
        << net.last_error();
    ASSERT_EQ(net.load_model(bin.data(), bin.size()), 0) << net.last_error();
    ASSERT_EQ(static_cast<int>(net.graph().layers.size()), mc.layers);

    // An image-like input on the network's 0..1 scale: smooth gradients with some texture.
    reference::Tensor input = reference::Random(3, mc.size, mc.size, 99, 0.0, 0.25);
    // The ramp keeps the sum inside 0..1: for size 32 its peak is 0.7 * (31 + 31 * 2) / 96, about
    // 0.68, and the noise adds at most 0.25. Casting the sum back to float matters, because the
    // reference and the library then start from identical values.
    for (int q = 0; q < 3; q++)
        for (int y = 0; y < mc.size; y++)
            for (int x = 0; x < mc.size; x++)
                input.at(q, y, x) =
                    static_cast<float>(input.at(q, y, x) + 0.7 * (x + y * q) / (mc.size * 3.0));
    // The reference walks the graph the Net itself parsed, so this comparison tests how the layers
    // are run, not how the text was read.
    const reference::Tensor want = reference::Evaluate(net.graph(), input, "output");

    ncnn::Extractor ex = net.create_extractor();
    ASSERT_EQ(ex.input("data", reference::ToMat(input)), 0);
    ncnn::Mat out;
    ASSERT_EQ(ex.extract("output", out), 0) << ex.last_error();
    const reference::Tensor got = reference::FromMat(out);
    // The shape is checked first so that a wrong size is reported as such; MaxDiff would only
    // answer INFINITY.
    ASSERT_EQ(got.c, 3);
    ASSERT_EQ(got.h, mc.size * 4);
    ASSERT_EQ(got.w, mc.size * 4);
    // On the 0..1 scale 1e-3 is about a quarter of one 8-bit step (1/255 is about 0.0039).
    EXPECT_LT(reference::MaxDiff(got, want), 1e-3);
}

// The larger graph gets the smaller input, a quarter of the pixels, which limits the cost of the
// fp64 loops. Test names may not contain a hyphen, so substr(11) drops "realesrgan-" and leaves
// "x4fast" and "x4plus".
INSTANTIATE_TEST_SUITE_P(RealEsrgan, ModelTest,
                         testing::Values(ModelCase{"realesrgan-x4fast", 32, 72},
                                         ModelCase{"realesrgan-x4plus", 16, 999}),
                         [](const testing::TestParamInfo<ModelCase>& i)
                         { return std::string(i.param.name).substr(11); });

// Adapts a callable to ZelThread, so that a test can write its thread body as a lambda.
class FnThread : public ZelThread
{
public:
    explicit FnThread(std::function<void()> f) : ZelThread("ncnn test"), fn(std::move(f)) {}
    void Run() override { fn(); }
    std::function<void()> fn;
};

// Processing threads share one network: their runs, the first of which makes the plan while
// the other waits for it, give what a run alone gives; on the GPU each thread has its own
// command and allocators on the shared device.
TEST(SharedNet, ThreadsRunningOneNetworkGetWhatARunAloneGets)
{
    std::vector<unsigned char> param, bin;
    if (!reference::ReadModelFile("realesrgan-x4fast.param", param) ||
        !reference::ReadModelFile("realesrgan-x4fast.bin", bin))
        GTEST_SKIP() << "model files missing in " OV_MODEL_CACHE " (run scripts/setup)";
    // Without a GPU the test still runs its processor half; the flag switches off the GPU steps
    // below.
    const bool gpu = ncnn::create_gpu_instance() == 0;
    ncnn::Net net;
    ASSERT_EQ(net.load_param_mem(reinterpret_cast<const char*>(param.data()), param.size()), 0)
        << net.last_error();
    ASSERT_EQ(net.load_model(bin.data(), bin.size()), 0) << net.last_error();
    if (gpu)
    {
        ASSERT_EQ(net.set_vulkan_device(0), 0);
    }

    constexpr int kThreads = 3;
    std::vector<reference::Tensor> inputs;
    // Width and seed differ per thread (20, 21 and 22 wide), so an output delivered to the wrong
    // thread shows up in its shape as well as its values.
    for (int t = 0; t < kThreads; t++)
        inputs.push_back(reference::Random(3, 20, 20 + t, 40 + t));
    // Each thread writes only the elements at its own index and the vectors keep their size while
    // threads run, so no lock is needed.
    std::vector<ncnn::Mat> together(kThreads), gpuOut(kThreads);
    // Starting at -1 makes a thread that never stored a result count as failed.
    std::vector<int> results(kThreads, -1), gpuResults(kThreads, -1);
    {
        std::vector<std::unique_ptr<FnThread>> threads;
        // The loop index is captured by value, because t has moved on by the time a thread runs;
        // everything else is shared by reference and outlives this block.
        for (int t = 0; t < kThreads; t++)
            threads.push_back(std::make_unique<FnThread>(
                [&, t]()
                {
                    ncnn::Extractor ex = net.create_extractor();
                    ex.input("data", reference::ToMat(inputs[t]));
                    results[t] = ex.extract("output", together[t]);
                    if (!gpu) return;
                    const ncnn::VulkanDevice* dev = net.vulkan_device();
                    ncnn::VkAllocator* blob = dev->acquire_blob_allocator();
                    ncnn::VkAllocator* staging = dev->acquire_staging_allocator();
                    // A private copy of the options takes this thread's allocators; writing them
                    // into net.opt would change what the other threads see.
                    ncnn::Option opt = net.opt;
                    opt.blob_vkallocator = blob;
                    opt.staging_vkallocator = staging;
                    {
                        // The inner scope destroys the command, the extractor and both VkMats
                        // before the allocators that serve them are handed back.
                        ncnn::VkCompute cmd(dev);
                        ncnn::VkMat in, out;
                        cmd.record_upload(reference::ToMat(inputs[t]), in, opt);
                        ncnn::Extractor vx = net.create_extractor();
                        vx.set_blob_vkallocator(blob);
                        vx.set_staging_vkallocator(staging);
                        vx.input("data", in);
                        gpuResults[t] = vx.extract("output", out, cmd);
                        cmd.record_download(out, gpuOut[t], opt);
                        // A zero from extract is not enough, since the download is still only
                        // recorded at that point; a failed submission therefore overrides it.
                        if (cmd.submit_and_wait() != 0) gpuResults[t] = -1;
                    }
                    dev->reclaim_blob_allocator(blob);
                    dev->reclaim_staging_allocator(staging);
                }));
        // All threads are started before the first wait, otherwise the runs would follow one
        // another and never overlap.
        for (auto& th : threads)
            ASSERT_EQ(th->Start(), 0);
        for (auto& th : threads)
            EXPECT_TRUE(th->Wait(0));
    }
    for (int t = 0; t < kThreads; t++)
    {
        ASSERT_EQ(results[t], 0) << t;
        // This run happens after the threads have ended and serves as the yardstick for both the
        // processor and the GPU results.
        ncnn::Extractor ex = net.create_extractor();
        ex.input("data", reference::ToMat(inputs[t]));
        ncnn::Mat alone;
        ASSERT_EQ(ex.extract("output", alone), 0);
        EXPECT_LT(reference::MaxDiff(reference::FromMat(together[t]), reference::FromMat(alone)), 1e-5) << t;
        if (gpu)
        {
            ASSERT_EQ(gpuResults[t], 0) << t;
            EXPECT_LT(reference::MaxDiff(reference::FromMat(gpuOut[t]), reference::FromMat(alone)), 1e-5)
                << t;
        }
    }
    if (gpu) ncnn::destroy_gpu_instance();
}

} // namespace
