// The GPU side on whatever Vulkan driver the machine has (lavapipe on the build machines):
// device facts, transfers in every storage, a shader with push constants, the bicubic Interp,
// and networks fed and read through VkMats.
#include <gtest/gtest.h>

#include "libs/gfxlib/renv/ncnn/command.h"
#include "libs/gfxlib/renv/ncnn/gpu.h"
#include "libs/gfxlib/renv/ncnn/layer.h"
#include "libs/gfxlib/renv/ncnn/net.h"
#include "libs/gfxlib/renv/ncnn/pipeline.h"

#include "libs/gfxlib/renv/ncnn/tests/modelbuilder.h"
#include "libs/gfxlib/renv/ncnn/tests/push_constants_test.spv.h"
#include "libs/gfxlib/renv/ncnn/tests/reference.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// Exercises the library's GPU side by sending data through it and comparing what comes back with
// values computed on the processor. The fixture holds one count on the GPU instance for the length
// of a test and supplies the default device, or skips the test when there is none. The tests
// record uploads, shader work and downloads into a VkCompute, and results may be read only after
// submit_and_wait has returned 0. Allocators are borrowed from the device and handed back once the
// VkMats using them are released. One last test checks the behaviour without a driver in a process
// of its own.
class Gpu : public testing::Test
{
protected:
    void SetUp() override
    {
        if (ncnn::create_gpu_instance() != 0) GTEST_SKIP() << "no Vulkan device here";
        // Set only after a successful create, because GoogleTest calls TearDown after a skipped
        // SetUp too and must not give back a count that was never taken.
        created_ = true;
        dev = ncnn::get_gpu_device(ncnn::get_default_gpu_index());
        ASSERT_NE(dev, nullptr);
    }
    void TearDown() override
    {
        if (created_) ncnn::destroy_gpu_instance();
    }
    // Borrowed from the library, not owned; the fixture's hold on the instance keeps it valid
    // during a test.
    ncnn::VulkanDevice* dev = nullptr;

private:
    bool created_ = false;
};

TEST_F(Gpu, LavapipeIsOneProcessorTypeGpuWithOneComputeQueueAnd2048MB)
{
    // The exact figures below hold for one software driver, recognised by "llvmpipe" in its device
    // name; on other devices the test is skipped.
    const bool lavapipe = std::strstr(ncnn::get_gpu_info(0).device_name(), "llvmpipe") != nullptr;
    if (!lavapipe)
        GTEST_SKIP() << "facts of lavapipe; this machine has " << ncnn::get_gpu_info(0).device_name();
    EXPECT_EQ(ncnn::get_gpu_count(), 1);
    EXPECT_EQ(ncnn::get_default_gpu_index(), 0);
    EXPECT_EQ(ncnn::get_gpu_info(0).type(), 3);
    EXPECT_EQ(ncnn::get_gpu_info(0).compute_queue_count(), 1u);
    EXPECT_EQ(dev->get_heap_budget(), 2048u);
    EXPECT_TRUE(ncnn::get_gpu_info(0).support_fp16_storage());
    EXPECT_TRUE(ncnn::get_gpu_info(0).support_int8_storage());
}

TEST_F(Gpu, OutOfRangeIndicesGiveNothingAndTheInstanceIsCounted)
{
    // Valid indices end at count - 1, so the count itself is the first one past the end.
    EXPECT_EQ(ncnn::get_gpu_device(ncnn::get_gpu_count()), nullptr);
    EXPECT_EQ(ncnn::get_gpu_device(-1), nullptr);
    // An index out of range still yields an info object that can be queried, here with zero
    // compute queues.
    EXPECT_EQ(ncnn::get_gpu_info(99).compute_queue_count(), 0u);
    EXPECT_GE(ncnn::get_cpu_count(), 1);

    // A second holder's destroy leaves the instance (and this fixture's device) in place.
    const int count = ncnn::get_gpu_count();
    // The fixture already holds one count, so this raises it to two and the destroy brings it back
    // to one.
    ASSERT_EQ(ncnn::create_gpu_instance(), 0);
    ncnn::destroy_gpu_instance();
    EXPECT_EQ(ncnn::get_gpu_count(), count);
    EXPECT_EQ(ncnn::get_gpu_device(0), ncnn::get_gpu_device(0));
    // Allocating through the device shows that it still works after the inner destroy, not merely
    // that the pointer is unchanged.
    ncnn::VkAllocator* a = dev->acquire_blob_allocator();
    ncnn::VkMat m(4, 4, 4u, 1, a);
    EXPECT_FALSE(m.empty());
    // The memory came from this allocator, so it goes back before the allocator does.
    m.release();
    dev->reclaim_blob_allocator(a);
    // The reclaimed allocator serves the next acquirer.
    EXPECT_EQ(dev->acquire_blob_allocator(), a);
    dev->reclaim_blob_allocator(a);
}

struct TransferCase
{
    const char* what;
    int dims, w, h, c;
    // Bytes per element; in the 2D cases an element is a whole pixel, 3 bytes for RGB and 4 for
    // RGBA.
    size_t elemsize;
    bool fp16storage;
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second testing::Test
// base beside the one from Gpu.
class Transfer : public Gpu, public testing::WithParamInterface<TransferCase>
{
};

TEST_P(Transfer, RoundTripKeepsTheValuesOfItsStorage)
{
    const TransferCase& tc = GetParam();
    ncnn::Option opt;
    opt.use_vulkan_compute = true;
    opt.use_fp16_storage = tc.fp16storage;
    opt.blob_vkallocator = dev->acquire_blob_allocator();
    opt.staging_vkallocator = dev->acquire_staging_allocator();

    ncnn::Mat src =
        tc.dims == 2 ? ncnn::Mat(tc.w, tc.h, tc.elemsize, 1) : ncnn::Mat(tc.w, tc.h, tc.c, tc.elemsize, 1);
    ASSERT_FALSE(src.empty());
    std::mt19937 rng(5);
    unsigned char* bytes = static_cast<unsigned char*>(src.data);
    // The 3D cases get real numbers because the fp16 check compares values, and random bits could
    // form a NaN, which equals nothing. The other cases are compared as bytes, so any pattern will
    // do.
    if (tc.elemsize == 4 && tc.dims == 3)
        for (int q = 0; q < src.c; q++)
            for (int i = 0; i < tc.w * tc.h; i++)
                src.channel(q)[i] = std::uniform_real_distribution<float>(-3.f, 3.f)(rng);
    else
        for (size_t i = 0; i < src.total() * src.elemsize; i++)
            bytes[i] = static_cast<unsigned char>(rng());

    ncnn::VkCompute cmd(dev);
    ncnn::VkMat gpu;
    cmd.record_upload(src, gpu, opt);
    ncnn::Mat back;
    // Both transfers go into one command, so the download reads what the upload before it wrote;
    // neither has run until the submission.
    cmd.record_download(gpu, back, opt);
    ASSERT_EQ(cmd.submit_and_wait(), 0);
    // Only 3D data with 4-byte elements is halved. The bytes_rgba case also has 4-byte elements
    // and fp16 storage switched on, but it is 2D and must keep its bytes.
    const bool halved = tc.fp16storage && tc.elemsize == 4 && tc.dims == 3;
    EXPECT_EQ(gpu.elemsize, halved ? 2u : tc.elemsize);
    ASSERT_EQ(back.elemsize, tc.elemsize);
    ASSERT_EQ(back.w, tc.w);
    ASSERT_EQ(back.h, tc.h);
    ASSERT_EQ(back.c, src.c);
    // Going channel by channel leaves out the padding that may lie between channels.
    for (int q = 0; q < src.c; q++)
    {
        const size_t plane = static_cast<size_t>(tc.w) * tc.h;
        if (halved)
        {
            // The expected value takes the same trip through fp16 on the processor, so the
            // comparison can be exact although precision was lost.
            for (size_t i = 0; i < plane; i++)
                ASSERT_EQ(back.channel(q)[i],
                          ncnn::float16_to_float32(ncnn::float32_to_float16(src.channel(q)[i])));
        }
        else
            ASSERT_EQ(std::memcmp(back.channel(q), src.channel(q), plane * tc.elemsize), 0);
    }

    // A download into an existing Mat of the same shape, viewing foreign memory, fills it.
    std::vector<unsigned char> foreign(back.total() * back.elemsize + 64, 0xEE);
    // The view covers all but the last 64 bytes of the buffer, which keep their 0xEE fill as a
    // marker for writes past the end.
    ncnn::Mat view = tc.dims == 2 ? ncnn::Mat(tc.w, tc.h, foreign.data(), back.elemsize, 1)
                                  : ncnn::Mat(tc.w, tc.h, tc.c, foreign.data(), back.elemsize, 1);
    cmd.record_download(gpu, view, opt);
    ASSERT_EQ(cmd.submit_and_wait(), 0);
    // An unchanged pointer proves that the download filled the caller's memory and did not
    // allocate a new block.
    EXPECT_EQ(view.data, foreign.data());
    for (int q = 0; q < src.c; q++)
        EXPECT_EQ(
            std::memcmp(view.channel(q), back.channel(q), static_cast<size_t>(tc.w) * tc.h * tc.elemsize), 0);
    EXPECT_EQ(foreign[back.total() * back.elemsize], 0xEE); // nothing written past it

    gpu.release();
    dev->reclaim_blob_allocator(opt.blob_vkallocator);
    dev->reclaim_staging_allocator(opt.staging_vkallocator);
}

// The sizes are deliberately uneven: 7 x 5 halves take 70 bytes per channel, which is no whole
// number of 32-bit words, and a row of 9 RGB pixels takes 27.
INSTANTIATE_TEST_SUITE_P(Storage, Transfer,
                         testing::Values(TransferCase{"fp32", 3, 7, 5, 3, 4u, false},
                                         TransferCase{"fp16", 3, 7, 5, 3, 4u, true},
                                         TransferCase{"bytes_rgb", 2, 9, 4, 1, 3u, true},
                                         TransferCase{"bytes_rgba", 2, 5, 3, 1, 4u, true}),
                         [](const testing::TestParamInfo<TransferCase>& i)
                         { return std::string(i.param.what); });

TEST_F(Gpu, ShaderWithPushConstantsWritesWhatTheLoopComputes)
{
    ncnn::Pipeline pipeline(dev);
    // This asks for 32 * 32 * 3 = 3072 invocations, which a device need not allow; the sizes the
    // pipeline keeps must multiply to no more than the device's limit.
    pipeline.set_optimal_local_size_xyz(32, 32, 3);
    EXPECT_LE(static_cast<uint64_t>(pipeline.local_size_x) * pipeline.local_size_y * pipeline.local_size_z,
              dev->info.max_workgroup_invocations());
    std::vector<ncnn::vk_specialization_type> spec(1);
    spec[0].i = -1;
    ASSERT_EQ(pipeline.create(push_constants_test_spv, sizeof(push_constants_test_spv), spec), 0);
    // The two counts belong to the shader, and the recording below has to match them: two bindings
    // and 13 constants.
    EXPECT_EQ(pipeline.binding_count, 2);
    EXPECT_EQ(pipeline.push_constant_count, 13);

    // A 37 x 19 x 3 tensor written at (5, 2) into a larger one: every constant plays a part.
    const int w = 37, h = 19, c = 3, ow = 45, oh = 24, ox = 5, oy = 2, kx = 3, ky = -7, kc = 1000, bias = 11;
    const reference::Tensor input = reference::Random(c, h, w, 8, -4.0, 4.0);
    ncnn::Option opt;
    ncnn::VkCompute cmd(dev);
    ncnn::VkMat in, out(ow, oh, c, 4u, 1, dev->default_blob_allocator());
    // The target is uploaded as zeros so that every element outside the written window has a known
    // value.
    ncnn::Mat zeros(ow, oh, c);
    zeros.fill(0.f);
    ncnn::VkMat cleared;
    cmd.record_upload(zeros, cleared, opt);
    cmd.record_upload(reference::ToMat(input), in, opt);
    // The channel steps are taken from the VkMats after their uploads are recorded, since padding
    // can make them larger than width times height. The order of the values must match the
    // shader's constants.
    const int values[13] = {
        w,  h,   static_cast<int>(in.cstep), ow, oh, static_cast<int>(cleared.cstep), ox, oy, kx, ky, c,
        kc, bias};
    std::vector<ncnn::vk_constant_type> k(13);
    for (int i = 0; i < 13; i++)
        k[i].i = values[i];
    cmd.record_pipeline(&pipeline, {in, cleared}, k, in);
    ncnn::Mat result;
    cmd.record_download(cleared, result, opt);
    ASSERT_EQ(cmd.submit_and_wait(), 0);
    for (int q = 0; q < c; q++)
        for (int y = 0; y < oh; y++)
            for (int x = 0; x < ow; x++)
            {
                // Outside the window the zeros must survive. Inside, x = 6, y = 4, q = 1 gives 3 *
                // 1 - 7 * 2 + 1000 + 11 = 1000, so the wanted value is -(input + 1000). The
                // integer part stays between -115 and 2119 and is exact in a float, which is why
                // equality can be asked for.
                const bool inside = x >= ox && x < ox + w && y >= oy && y < oy + h;
                const float want = inside ? -(static_cast<float>(input.at(q, y - oy, x - ox)) +
                                              float(kx * (x - ox) + ky * (y - oy) + kc * q + bias))
                                          : 0.f;
                ASSERT_EQ(result.channel(q)[y * ow + x], want) << q << " " << y << " " << x;
            }

    // A mismatched recording fails the submission instead of running.
    cmd.record_pipeline(&pipeline, {in}, k, out);
    // One binding was recorded where the pipeline has two; the mistake is kept by the recorder and
    // reported here.
    EXPECT_EQ(cmd.submit_and_wait(), -1);
    EXPECT_EQ(cmd.submit_and_wait(), 0); // the recorder is clean again
}

struct InterpCase
{
    int scale;
    // With 2 the input is a single plane, with 3 it has three channels.
    int dims;
    bool fp16;
};

class InterpOnGpu : public Gpu, public testing::WithParamInterface<InterpCase>
{
};

TEST_P(InterpOnGpu, BicubicMatchesTheProcessorReference)
{
    const InterpCase& ic = GetParam();
    std::unique_ptr<ncnn::Layer> layer(ncnn::create_layer("Interp"));
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->support_vulkan);
    // A layer used without a Net has to be given its device by hand, before create_pipeline builds
    // the shader for it.
    layer->vkdev = dev;
    ncnn::ParamDict pd;
    // Parameter 0 is the resize type, with 3 for bicubic; 1 and 2 are the height and width scales.
    pd.set(0, 3);
    pd.set(1, static_cast<float>(ic.scale));
    pd.set(2, static_cast<float>(ic.scale));
    ASSERT_EQ(layer->load_param(pd), 0);
    ncnn::Option opt;
    opt.use_vulkan_compute = true;
    opt.use_fp16_storage = ic.fp16;
    ASSERT_EQ(layer->create_pipeline(opt), 0);

    const int c = ic.dims == 2 ? 1 : 3;
    const reference::Tensor input = reference::Random(c, 13, 17, 21 + ic.scale);
    ncnn::Mat m = reference::ToMat(input);
    if (ic.dims == 2)
    {
        // ToMat makes a 3D Mat, so the 2D case copies its only channel into a true 2D Mat. A plain
        // memcpy is enough because there is no gap inside one channel.
        ncnn::Mat plane(input.w, input.h, 4u, 1);
        std::memcpy(plane.data, m.channel(0), sizeof(float) * input.w * input.h);
        m = plane;
    }
    ncnn::VkCompute cmd(dev);
    ncnn::VkMat in, out;
    cmd.record_upload(m, in, opt);
    ASSERT_EQ(layer->forward(in, out, cmd, opt), 0);
    EXPECT_EQ(out.elemsize, ic.fp16 ? 2u : 4u);
    ncnn::Mat result;
    cmd.record_download(out, result, opt);
    ASSERT_EQ(cmd.submit_and_wait(), 0);
    ASSERT_EQ(result.w, input.w * ic.scale);
    ASSERT_EQ(result.h, input.h * ic.scale);
    // Filled by hand because a 2D result is read straight from its data, while a 3D one must go
    // through channel() to step over padding.
    reference::Tensor got(c, result.h, result.w);
    for (int q = 0; q < c; q++)
        for (int i = 0; i < result.w * result.h; i++)
            got.v[static_cast<size_t>(q) * result.w * result.h + i] =
                ic.dims == 2 ? static_cast<float*>(result.data)[i] : result.channel(q)[i];
    // Neighbouring fp16 values just below 1 lie about 0.0005 apart, so this tolerance also leaves
    // room for the half-float cases.
    EXPECT_LT(reference::MaxDiff(got, reference::Interp(input, 3, ic.scale, ic.scale)), 1e-3);
    layer->destroy_pipeline(opt);
}

INSTANTIATE_TEST_SUITE_P(Scales, InterpOnGpu,
                         testing::Values(InterpCase{2, 3, true}, InterpCase{3, 3, true},
                                         InterpCase{4, 3, true}, InterpCase{2, 2, false},
                                         InterpCase{3, 2, false}, InterpCase{4, 3, false}),
                         [](const testing::TestParamInfo<InterpCase>& i)
                         {
                             // Scale, storage and dimensions together keep the names unique, for
                             // example "x2_fp16_3d" for {2, 3, true}.
                             return "x" + std::to_string(i.param.scale) + (i.param.fp16 ? "_fp16" : "_fp32") +
                                    "_" + std::to_string(i.param.dims) + "d";
                         });

TEST(InterpLayer, RefusesWhatItCannotRun)
{
    // A Net can run Convolution layers, yet create_layer gives null for that name, so callers have
    // to check the pointer.
    EXPECT_EQ(ncnn::create_layer("Convolution"), nullptr);
    std::unique_ptr<ncnn::Layer> layer(ncnn::create_layer("Interp"));
    ncnn::ParamDict pd;
    pd.set(0, 2); // bilinear is not among the modes
    EXPECT_EQ(layer->load_param(pd), -1);
    // The valid type is restored first, so the negative scale alone has to cause the second
    // refusal.
    pd.set(0, 3);
    pd.set(1, -2.f);
    EXPECT_EQ(layer->load_param(pd), -1);
}

// Networks fed and read on the GPU: the recorded GPU step before the network (an Interp of the
// input) runs first, and the result comes back in the storage the options ask for.
TEST_F(Gpu, ExtractorRunsRecordedWorkFirstAndUploadsTheResultInTheAskedStorage)
{
    reference::ModelBuilder b(9);
    b.Layer("Input", "in", {}, {"data"});
    // The weight count is inputs * outputs * kernel area, 3 * 16 * 3 * 3 = 432; the second
    // convolution goes from 16 channels to 3 and needs the same number. Weights are added in layer
    // order because that is how they are read back.
    b.Layer("Convolution", "c1", {"data"}, {"x"}, "0=16 1=3 4=1 5=1 6=432 9=2 -23310=1,2.000000e-01");
    b.ConvWeights(432, 16, true, 0.2);
    b.Layer("Convolution", "c2", {"x"}, {"output"}, "0=3 1=3 4=1 5=1 6=432");
    b.ConvWeights(432, 3, true, 0.1);
    ncnn::Net net;
    ASSERT_EQ(net.load_param_mem(b.Text().c_str()), 0) << net.last_error();
    ASSERT_EQ(net.load_model(b.Weights().data(), b.Weights().size()), 0) << net.last_error();
    ASSERT_EQ(net.set_vulkan_device(0), 0);
    EXPECT_EQ(net.vulkan_device(), ncnn::get_gpu_device(0));

    const reference::Tensor input = reference::Random(3, 6, 5, 4);
    // The same two steps in fp64: bicubic enlargement from 6 x 5 to 12 x 10, then the network on
    // the enlarged input.
    const reference::Tensor enlarged = reference::Interp(input, 3, 2, 2);
    const reference::Tensor want = reference::Evaluate(net.graph(), enlarged, "output");

    // One loaded network serves both storages; only its options change between the rounds.
    for (bool fp16 : {false, true})
    {
        net.opt.use_vulkan_compute = true;
        net.opt.use_fp16_storage = fp16;
        ncnn::VkAllocator* blob = dev->acquire_blob_allocator();
        ncnn::VkAllocator* staging = dev->acquire_staging_allocator();
        // Copied after the storage flag is set, so the transfers, the Interp layer and the network
        // all work with the same element size.
        ncnn::Option opt = net.opt;
        opt.blob_vkallocator = blob;
        opt.staging_vkallocator = staging;

        std::unique_ptr<ncnn::Layer> interp(ncnn::create_layer("Interp"));
        interp->vkdev = dev;
        ncnn::ParamDict pd;
        pd.set(0, 3);
        pd.set(1, 2.f);
        pd.set(2, 2.f);
        ASSERT_EQ(interp->load_param(pd), 0);
        ASSERT_EQ(interp->create_pipeline(opt), 0);

        ncnn::VkCompute cmd(dev);
        ncnn::VkMat in, big, out;
        cmd.record_upload(reference::ToMat(input), in, opt);
        ASSERT_EQ(interp->forward(in, big, cmd, opt), 0);
        ncnn::Extractor ex = net.create_extractor();
        ex.set_blob_vkallocator(blob);
        ex.set_workspace_vkallocator(blob);
        ex.set_staging_vkallocator(staging);
        // At this point big has a shape but no computed pixels, as the Interp is merely recorded;
        // extract has to see to it that this work runs before the network reads its input.
        ASSERT_EQ(ex.input("data", big), 0);
        ASSERT_EQ(ex.extract("output", out, cmd), 0) << ex.last_error();
        EXPECT_EQ(out.elemsize, fp16 ? 2u : 4u);
        ncnn::Mat result;
        cmd.record_download(out, result, opt);
        ASSERT_EQ(cmd.submit_and_wait(), 0);
        // With fp16 the input, the enlarged image and the result all pass through half floats,
        // hence the wider tolerance.
        EXPECT_LT(reference::MaxDiff(reference::FromMat(result), want), fp16 ? 3e-3 : 1e-4)
            << "fp16 " << fp16;

        interp->destroy_pipeline(opt);
        // The VkMats give their memory back before the allocators are returned, so the next round
        // cannot be handed an allocator with blocks still in use.
        in.release();
        big.release();
        out.release();
        dev->reclaim_blob_allocator(blob);
        dev->reclaim_staging_allocator(staging);
    }
}

// With VK_ICD_FILENAMES naming no driver there is no GPU. The loader reads the variable when an
// instance is made, so the check runs in a fresh process.
TEST(NoDriver, CreateFailsCleanlyAndThereIsNoGpu)
{
    // The threadsafe style runs the test binary afresh for the child, so nothing an earlier test
    // loaded from Vulkan is carried over, as it would be with a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both variables the loader reads for driver files are set, and only in the child, so other
    // tests keep their driver. The child folds its four checks into the exit code, 0 when all of
    // them hold.
    EXPECT_EXIT(
        {
            setenv("VK_ICD_FILENAMES", "/nonexistent/no_driver_icd.json", 1);
            setenv("VK_DRIVER_FILES", "/nonexistent/no_driver_icd.json", 1);
            const int r = ncnn::create_gpu_instance();
            const int n = ncnn::get_gpu_count();
            const int d = ncnn::get_default_gpu_index();
            std::exit(r == -1 && n == 0 && d == -1 && ncnn::get_gpu_device(0) == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
