#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "libs/misc/neuralnetwork_opencl.h"
#include "zel/zelhash.h"
#include "zel/zelthread.h"

namespace
{

// A context on PoCL's processor device, which the tests allow.
std::unique_ptr<OpenCLContext> OpenPocl()
{
    auto c = std::make_unique<OpenCLContext>();
    c->Open(-1, -1, true);
    return c;
}

const int32_t* BuiltinBlob()
{
    return reinterpret_cast<const int32_t*>(kBuiltinNetworkBlob);
}

// Fills n input vectors at the network's stride with values in 0..1 and runs them as one
// batch; answers the largest difference from RunFloat over all outputs.
double BatchAgainstRunFloat(NeuralNetworkOCL& net, int32_t n, int seed)
{
    Random random(seed);
    const int32_t inputs = net.GetInputCount();
    const int32_t outputs = net.GetOutputCount();
    const int32_t stride = net.GetInputStride();
    std::vector<float> vectors(static_cast<size_t>(n) * inputs);
    for (float& v : vectors)
        v = static_cast<float>(random.NextDouble(0, 1));
    float* in = net.GetInputBuffer();
    for (int32_t v = 0; v < n; v++)
        std::copy_n(vectors.data() + static_cast<size_t>(v) * inputs, inputs,
                    in + static_cast<size_t>(v) * stride);
    net.SetBatchCount(n);
    if (!net.RunBatch()) return 1e9;
    const std::vector<float> got(net.GetOutputBuffer(),
                                 net.GetOutputBuffer() + static_cast<size_t>(n) * outputs);
    double worst = 0;
    for (int32_t v = 0; v < n; v++)
    {
        const double* want = net.RunFloat(vectors.data() + static_cast<size_t>(v) * inputs);
        for (int32_t o = 0; o < outputs; o++)
            worst = std::max(worst, std::fabs(want[o] - got[static_cast<size_t>(v) * outputs + o]));
    }
    return worst;
}

std::string Plan(const std::vector<OCLLaunch>& log)
{
    std::string s;
    for (const OCLLaunch& l : log)
    {
        if (!s.empty()) s += " ";
        s += l.kernel;
        if (l.kernel != "CompactVectors")
            s += "(" + std::to_string(l.layer) + "x" + std::to_string(l.layerCount) + "/" +
                 std::to_string(l.layerSize) + ")";
        s += "[" + std::to_string(l.globalSize) + "/" + std::to_string(l.localSize) + "]";
    }
    return s;
}

TEST(NeuralNetworkOCL, TheBuiltinNetworkOnPoclEqualsRunFloat)
{
    auto context = OpenPocl();
    ASSERT_TRUE(context->isOpen) << context->status;
    NeuralNetworkOCL net(256, 16, 256, context.get(), nullptr);
    ASSERT_EQ(DeserializeNetwork(BuiltinBlob(), &net), &net);
    ASSERT_TRUE(net.ready) << net.errorText;
    EXPECT_EQ(net.stride, 64u);
    EXPECT_EQ(net.GetInputStride(), 64);
    EXPECT_EQ(net.GetBatchCapacity(), 256);
    EXPECT_EQ(net.GetMaxBatch(), 256);
    EXPECT_EQ(net.GetMinBatch(), 16);
    EXPECT_EQ(net.GetInputBuffer(), net.GetOutputBuffer());
    std::vector<OCLLaunch> log;
    net.launchLog = &log;
    EXPECT_LE(BatchAgainstRunFloat(net, 256, 1), 1e-5) << net.errorText;
    // Layer 1 alone, layers 2 to 5 of equal size in one launch padded to 32, layer 6, packing;
    // every group is whole and divides the batch.
    EXPECT_EQ(Plan(log), "CalcLayer(1x1/64)[16384/128] CalcMultiLayerWithSize(2x4/32)[8192/128] "
                         "CalcLayer(6x1/64)[16384/128] CompactVectors[256/128]");
    // Sixteen vectors still run a whole chunk; the vectors beyond them are ignored.
    log.clear();
    EXPECT_LE(BatchAgainstRunFloat(net, 16, 2), 1e-5) << net.errorText;
    EXPECT_EQ(net.batchCount, 256);
    EXPECT_EQ(log.size(), 4u);
}

TEST(NeuralNetworkOCL, LaunchPlansFollowTheLayerSizes)
{
    const struct
    {
        std::vector<int32_t> sizes;
        int32_t batch;
        const char* plan;
    } rows[] = {
        // No two equal neighbours: one launch per layer.
        {{49, 30, 20, 1},
         256,
         "CalcLayer(1x1/64)[16384/128] CalcLayer(2x1/64)[16384/128] CalcLayer(3x1/64)[16384/128] "
         "CompactVectors[256/128]"},
        // An even run leaves its result in the buffer it read from.
        {{10, 24, 24, 24, 3},
         256,
         "CalcLayer(1x1/32)[8192/128] CalcMultiLayerWithSize(2x2/32)[8192/128] CalcLayer(4x1/32)[8192/128] "
         "CompactVectors[256/128]"},
        // A run straight from the input, then an odd one.
        {{24, 24, 24, 24, 2},
         256,
         "CalcMultiLayerWithSize(1x3/32)[8192/128] CalcLayer(4x1/32)[8192/128] CompactVectors[256/128]"},
        // Layers wider than half the group limit: one vector a group; the packing's group steps
        // down by 32 from 128 to 32, then by 1 to 24, the first that divides 48.
        {{5, 70, 70, 1},
         48,
         "CalcLayer(1x1/80)[3840/80] CalcMultiLayerWithSize(2x1/80)[3840/80] CalcLayer(3x1/80)[3840/80] "
         "CompactVectors[48/24]"},
        // A batch with no divisor in the group limit but 1.
        {{16, 16, 1},
         17,
         "CalcMultiLayerWithSize(1x1/16)[272/16] CalcLayer(2x1/16)[272/16] CompactVectors[17/17]"},
    };
    auto context = OpenPocl();
    ASSERT_TRUE(context->isOpen) << context->status;
    for (const auto& r : rows)
    {
        NeuralNetworkOCL net(r.batch, 1, 1, context.get(), nullptr);
        net.Init(static_cast<int32_t>(r.sizes.size()), r.sizes.data(), 7, 0.3, 0.1);
        ASSERT_TRUE(net.ready) << net.errorText;
        net.UploadWeights();
        std::vector<OCLLaunch> log;
        net.launchLog = &log;
        EXPECT_LE(BatchAgainstRunFloat(net, r.batch, 3), 1e-5) << r.plan << net.errorText;
        EXPECT_EQ(Plan(log), r.plan);
    }
}

TEST(NeuralNetworkOCL, BatchSizesRoundToTheChunkWithinTheBounds)
{
    auto context = OpenPocl();
    ASSERT_TRUE(context->isOpen) << context->status;
    NeuralNetworkOCL net(4096, 16, 256, context.get(), nullptr);
    ASSERT_EQ(DeserializeNetwork(BuiltinBlob(), &net), &net);
    ASSERT_TRUE(net.ready) << net.errorText;
    const struct
    {
        int32_t capacity; // asked for
        int32_t gotCapacity;
        int32_t count; // asked for
        int32_t gotCount;
    } rows[] = {
        {1, 256, 300, 256},     {512, 512, 300, 512},     {300, 512, 1, 256},
        {4096, 4096, 300, 512}, {9000, 4096, 4096, 4096}, {-5, 256, 0, 256},
    };
    for (const auto& r : rows)
    {
        net.SetBatchCapacity(r.capacity);
        EXPECT_EQ(net.GetBatchCapacity(), r.gotCapacity) << r.capacity;
        net.SetBatchCount(r.count);
        EXPECT_EQ(net.batchCount, r.gotCount) << r.capacity << " " << r.count;
        ASSERT_TRUE(net.ready) << net.errorText;
    }
    // The rebuilt buffers serve a batch.
    net.SetBatchCapacity(512);
    EXPECT_LE(BatchAgainstRunFloat(net, 512, 4), 1e-5) << net.errorText;
}

TEST(NeuralNetworkOCL, AStrideAboveTheDevicesGroupLimitFallsBackToTheProcessor)
{
    auto context = OpenPocl();
    ASSERT_TRUE(context->isOpen) << context->status;
    const int32_t sizes[] = {3, 4100, 1};
    NeuralNetworkOCL net(256, 16, 256, context.get(), nullptr);
    net.Init(3, sizes, 11, 0.3, 0.1);
    EXPECT_EQ(net.stride, 4112u);
    EXPECT_FALSE(net.ready);
    EXPECT_NE(net.errorText.Find("MaxLocalWorkGroupSize too small for one of the kernels. ("), wxNOT_FOUND)
        << net.errorText;
    EXPECT_LT(net.maxLocal, 4112u);
    EXPECT_EQ(net.GetBatchCapacity(), 1);
    EXPECT_EQ(net.GetMaxBatch(), 1);
    net.SetBatchCapacity(512);
    EXPECT_EQ(net.GetBatchCapacity(), 1);
    const int64_t calls = ocl::CallCount();
    net.UploadWeights();
    EXPECT_FALSE(net.RunBatch());
    EXPECT_EQ(ocl::CallCount(), calls);
    // The processor evaluation is the plain network's.
    NeuralNetwork plain;
    plain.Init(3, sizes, 11, 0.3, 0.1);
    const float in[] = {0.2f, 0.5f, 0.9f};
    const double want = plain.RunFloat(in)[0];
    EXPECT_EQ(net.RunFloat(in)[0], want);
}

TEST(NeuralNetworkOCL, WithoutAnOpenContextNothingIsCalled)
{
    OpenCLContext closed;
    closed.status = "context status";
    NeuralNetworkOCL net(256, 16, 256, &closed, nullptr);
    const int64_t calls = ocl::CallCount();
    ASSERT_EQ(DeserializeNetwork(BuiltinBlob(), &net), &net);
    EXPECT_FALSE(net.ready);
    EXPECT_EQ(net.errorText, " context status");
    EXPECT_FALSE(net.RunBatch());
    EXPECT_EQ(net.GetBatchCapacity(), 1);
    EXPECT_EQ(ocl::CallCount(), calls);
    EXPECT_EQ(net.GetInputCount(), 49);
}

// Each thread drives its own network on its own context, as the service's workers do.
class BatchThread : public ZelThread
{
public:
    BatchThread(int seed) : ZelThread("oclbatch"), seed(seed) {}
    void Run() override
    {
        context = OpenPocl();
        if (!context->isOpen) return;
        net = std::make_unique<NeuralNetworkOCL>(256, 16, 256, context.get(), nullptr);
        if (DeserializeNetwork(BuiltinBlob(), net.get()) != net.get() || !net->ready) return;
        for (int i = 0; i < 4; i++)
            worst = std::max(worst, BatchAgainstRunFloat(*net, 256, seed + i));
        finished = true;
    }
    int seed;
    std::unique_ptr<OpenCLContext> context;
    std::unique_ptr<NeuralNetworkOCL> net;
    double worst = 0;
    bool finished = false;
};

TEST(NeuralNetworkOCL, TwoNetworksWithTheirOwnContextsRunOnTwoThreads)
{
    BatchThread a(10), b(20);
    a.Start();
    b.Start();
    a.Wait();
    b.Wait();
    EXPECT_TRUE(a.finished);
    EXPECT_TRUE(b.finished);
    EXPECT_LE(a.worst, 1e-5);
    EXPECT_LE(b.worst, 1e-5);
    a.net.reset();
    b.net.reset();
}

} // namespace
