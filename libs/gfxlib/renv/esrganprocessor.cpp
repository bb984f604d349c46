/*
 * Runs an ncnn super-resolution network over an image on a Vulkan device, tile by tile. Load must
 * succeed before Process, since it builds the network, the pre and post shader pipelines and the
 * layers that enlarge alpha. Process uploads one horizontal strip at a time, cuts each tile out of
 * it with some surrounding pixels, runs the network, writes the results into an output strip and
 * downloads that. Overlapping tiles are not blended: each gets its own place in the output, which
 * is therefore larger than the scaled image.
 */
#include "libs/gfxlib/renv/esrganprocessor.h"

#include "libs/gfxlib/renv/realesrgan.h"

#include "libs/gfxlib/renv/ncnn/command.h"
#include "libs/gfxlib/renv/ncnn/gpu.h"
#include "libs/gfxlib/renv/ncnn/paramdict.h"

#include "libs/gfxlib/renv/shaders/esrgan_post_fp16s.spv.h"
#include "libs/gfxlib/renv/shaders/esrgan_post_fp16s_tta.spv.h"
#include "libs/gfxlib/renv/shaders/esrgan_post_int8s.spv.h"
#include "libs/gfxlib/renv/shaders/esrgan_post_int8s_tta.spv.h"
#include "libs/gfxlib/renv/shaders/esrgan_post_plain.spv.h"
#include "libs/gfxlib/renv/shaders/esrgan_post_plain_tta.spv.h"
#include "libs/gfxlib/renv/shaders/esrgan_pre_fp16s.spv.h"
#include "libs/gfxlib/renv/shaders/esrgan_pre_fp16s_tta.spv.h"
#include "libs/gfxlib/renv/shaders/esrgan_pre_int8s.spv.h"
#include "libs/gfxlib/renv/shaders/esrgan_pre_int8s_tta.spv.h"
#include "libs/gfxlib/renv/shaders/esrgan_pre_plain.spv.h"
#include "libs/gfxlib/renv/shaders/esrgan_pre_plain_tta.spv.h"

#include <algorithm>
#include <vector>

namespace
{

struct Spirv
{
    const uint32_t* words;
    size_t bytes;
};

// The name must be the shader array itself, because sizeof on a pointer would give the wrong byte
// count.
#define OV_SPIRV(name)                                                                                       \
    Spirv                                                                                                    \
    {                                                                                                        \
        name, sizeof(name)                                                                                   \
    }

// [role: 0 pre, 1 post][augmentation][variant: 0 int8s, 1 fp16s, 2 plain]
const Spirv kShaders[2][2][3] = {
    {{OV_SPIRV(esrgan_pre_int8s_spv), OV_SPIRV(esrgan_pre_fp16s_spv), OV_SPIRV(esrgan_pre_plain_spv)},
     {OV_SPIRV(esrgan_pre_int8s_tta_spv), OV_SPIRV(esrgan_pre_fp16s_tta_spv),
      OV_SPIRV(esrgan_pre_plain_tta_spv)}},
    {{OV_SPIRV(esrgan_post_int8s_spv), OV_SPIRV(esrgan_post_fp16s_spv), OV_SPIRV(esrgan_post_plain_spv)},
     {OV_SPIRV(esrgan_post_int8s_tta_spv), OV_SPIRV(esrgan_post_fp16s_tta_spv),
      OV_SPIRV(esrgan_post_plain_tta_spv)}},
};

// The result is the last index of kShaders. Value 0 stands for the same condition as the bytes
// flag in Process, which decides whether packed pixels or floats are uploaded; the two tests must
// stay in step or the shader would read the wrong layout.
int Variant(const ncnn::Option& opt)
{
    if (opt.use_fp16_storage && opt.use_int8_storage) return 0;
    if (opt.use_fp16_storage) return 1;
    return 2;
}

ncnn::vk_constant_type I(int v)
{
    ncnn::vk_constant_type c;
    c.i = v;
    return c;
}

// Expects a non-negative a and a positive b: 500 over 180 gives 679 / 180 = 3.
int CeilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// Gives the allocators back to the device whichever way Process leaves.
struct DeviceAllocators
{
    const ncnn::VulkanDevice* dev;
    ncnn::VkAllocator* blob;
    ncnn::VkAllocator* staging;
    explicit DeviceAllocators(const ncnn::VulkanDevice* d)
        : dev(d), blob(d->acquire_blob_allocator()), staging(d->acquire_staging_allocator())
    {
    }
    ~DeviceAllocators()
    {
        if (blob) dev->reclaim_blob_allocator(blob);
        if (staging) dev->reclaim_staging_allocator(staging);
    }
};

} // namespace

EsrganProcessor::EsrganProcessor(int gpuIndex, bool testTimeAugmentation) : tta_(testTimeAugmentation)
{
    net.opt.use_vulkan_compute = true;
    net.opt.use_fp16_packed = true;
    net.opt.use_fp16_storage = true;
    net.opt.use_fp16_arithmetic = false;
    net.opt.use_int8_storage = true;
    net.opt.use_int8_arithmetic = false;
    net.set_vulkan_device(gpuIndex);
}

EsrganProcessor::~EsrganProcessor()
{
    for (ncnn::Layer*& layer : interp_)
    {
        // These layers are not part of the network, so net.clear() does not reach them. An ncnn
        // layer frees its pipelines in destroy_pipeline, not when it is deleted, so that call
        // comes first and with the options the pipelines were created with.
        if (layer) layer->destroy_pipeline(net.opt);
        delete layer;
        layer = nullptr;
    }
    delete preprocess_;
    delete postprocess_;
    net.clear();
}

int EsrganProcessor::Load(const char* paramText, size_t paramSize, const unsigned char* weights,
                          size_t weightSize)
{
    const ncnn::VulkanDevice* dev = net.vulkan_device();
    if (!dev || !dev->valid()) return -1;
    if (net.load_param_mem(paramText, paramSize) != 0) return -1;
    if (net.load_model(weights, weightSize) != 0) return -1;

    // Read after the network is loaded, so the choice follows the options as they stand then.
    // Process reads the same options again for its buffer formats.
    const int variant = Variant(net.opt);
    // The device's own limits win over the wanted 32 x 32 x 3.
    std::vector<ncnn::vk_specialization_type> specializations(1);
    specializations[0].i = 0;
    ncnn::Pipeline** pipes[2] = {&preprocess_, &postprocess_};
    for (int role = 0; role < 2; role++)
    {
        // A repeated Load replaces the earlier pipeline. After a failure the member still owns
        // what was made, and the destructor frees it.
        delete *pipes[role];
        *pipes[role] = new ncnn::Pipeline(dev);
        (*pipes[role])->set_optimal_local_size_xyz(32, 32, 3);
        const Spirv& s = kShaders[role][tta_ ? 1 : 0][variant];
        if ((*pipes[role])->create(s.words, s.bytes, specializations) != 0) return -1;
    }

    for (int i = 0; i < 3; i++)
    {
        if (interp_[i])
        {
            interp_[i]->destroy_pipeline(net.opt);
            delete interp_[i];
        }
        interp_[i] = ncnn::create_layer("Interp");
        if (!interp_[i]) return -1;
        interp_[i]->vkdev = dev;
        ncnn::ParamDict pd;
        // The three layers enlarge 2, 3 and 4 times, so Process finds the one for scale s at index
        // s - 2. Parameter 0 set to 3 selects bicubic in ncnn's Interp; parameters 1 and 2 are the
        // height and width factors.
        const float f = static_cast<float>(i + 2);
        pd.set(0, 3);
        pd.set(1, f);
        pd.set(2, f);
        if (interp_[i]->load_param(pd) != 0 || interp_[i]->create_pipeline(net.opt) != 0) return -1;
    }
    return 0;
}

int EsrganProcessor::Process(const ncnn::Mat& input, ncnn::Mat& output) const
{
    const ncnn::VulkanDevice* dev = net.vulkan_device();
    if (!dev || !preprocess_ || !postprocess_ || input.empty() || output.empty()) return -1;
    // The element size serves as the number of bytes per pixel, so the images hold interleaved
    // 8-bit RGB or RGBA with one pixel per element.
    const int w = input.w, h = input.h, c = static_cast<int>(input.elemsize);
    const int t = tilesize, O = overlap, p = prepadding, s = scale;
    // An overlap smaller than the tile keeps the step at 1 or more. Scales above 4 are refused
    // only with alpha, because no Interp layer exists for them. The caller must have allocated the
    // output with the same pixel size.
    if ((c != 3 && c != 4) || t <= 0 || O < 0 || O >= t || s < 1 || output.elemsize != input.elemsize ||
        (c == 4 && s > 4))
        return -1;

    DeviceAllocators alloc(dev);
    if (!alloc.blob || !alloc.staging) return -1;
    ncnn::Option opt = net.opt;
    opt.blob_vkallocator = alloc.blob;
    opt.workspace_vkallocator = alloc.blob;
    opt.staging_vkallocator = alloc.staging;
    const bool bytes = opt.use_fp16_storage && opt.use_int8_storage;
    const size_t e = opt.use_fp16_storage ? 2u : 4u;

    const int step = t - O;
    const int tilesX = CeilDiv(w, step), tilesY = CeilDiv(h, step);
    // Each tile after the first repeats O columns, and the output keeps the repeats. For w = 500,
    // t = 200 and O = 20 the step is 180 and there are 3 tiles, 200, 200 and 140 wide, which makes
    // 540 columns before scaling and 2160 at scale 4. The width must match exactly; the height is
    // checked strip by strip.
    const int stripW = s * (O * (tilesX - 1) + w);
    if (output.w != stripW) return -1;
    const unsigned char* pixels = static_cast<const unsigned char*>(input.data);
    unsigned char* outPixels = static_cast<unsigned char*>(output.data);
    const size_t inRowBytes = static_cast<size_t>(w) * c;
    const size_t outRowBytes = static_cast<size_t>(stripW) * c;

    ncnn::VkCompute cmd(dev);
    for (int yi = 0; yi < tilesY; yi++)
    {
        const int y0 = yi * step;
        const int y1 = std::min(y0 + t, h);
        // The strip takes in up to p rows above and below the tile, so the network sees real
        // neighbours there. With y0 = 180, t = 200 and p = 10 it covers rows 170 to 390 if the
        // image is that high.
        const int stripTop = std::max(y0 - p, 0);
        const int stripBottom = std::min(y0 + t + p, h);
        const int rows = stripBottom - stripTop;

        ncnn::VkMat strip;
        if (bytes)
        {
            // The bytes go up as they are; the shader reads the pixels itself.
            ncnn::Mat view(w, rows, const_cast<unsigned char*>(pixels + stripTop * inRowBytes),
                           static_cast<size_t>(c), 1);
            cmd.record_upload(view, strip, opt);
        }
        else
        {
            ncnn::Mat floats = ncnn::Mat::from_pixels(pixels + stripTop * inRowBytes,
                                                      c == 4 ? ncnn::Mat::PIXEL_RGBA : ncnn::Mat::PIXEL_RGB,
                                                      w, rows, static_cast<int>(inRowBytes));
            if (floats.empty()) return -1;
            cmd.record_upload(floats, strip, opt);
        }
        // With several tiles the upload is submitted by itself and each tile follows in its own
        // submission. A single tile needs no split: everything is recorded and submitted together
        // at the download.
        if (tilesX > 1)
        {
            if (cmd.submit_and_wait() != 0) return -1;
        }

        // Rows follow the same layout as columns: strip yi starts at yi * t, not at yi * step,
        // because the repeated rows are kept. The last strip ends at the enlarged total height.
        const int outRow = yi * t * s;
        const int stripH = s * (std::min(yi * t + t, O * (tilesY - 1) + h) - yi * t);
        if (stripH <= 0 || outRow + stripH > output.h) return -1;
        ncnn::VkMat outStrip;
        const bool made = bytes ? outStrip.create(stripW, stripH, static_cast<size_t>(c), 1, alloc.blob)
                                : outStrip.create(stripW, stripH, c, 4u, 1, alloc.blob);
        if (!made) return -1;

        for (int xi = 0; xi < tilesX; xi++)
        {
            const int x0 = xi * step;
            const int tw = std::min(x0 + t, w) - x0;
            const int th = y1 - y0;
            const int W = tw + 2 * p, H = th + 2 * p;
            const int copies = tta_ ? 8 : 1;

            std::vector<ncnn::VkMat> tiles(copies);
            for (int k = 0; k < copies; k++)
            {
                // The last four of the eight augmented copies are transposed, so their width and
                // height are swapped.
                const bool transposed = k >= 4;
                if (!tiles[k].create(transposed ? H : W, transposed ? W : H, 3, e, 1, alloc.blob)) return -1;
            }
            ncnn::VkMat alphaTile;
            // Alpha does not pass through the network, so its tile carries no surrounding pixels.
            if (c == 4 && !alphaTile.create(tw, th, e, 1, alloc.blob)) return -1;

            // The order of these constants and of the bindings below is the shader's interface.
            // The strip spans the full width, so the tile's column in it is x0, but its first row
            // is only min(y0, p) down, which is the distance from stripTop to y0.
            std::vector<ncnn::vk_constant_type> pre = {I(strip.w),
                                                       I(strip.h),
                                                       I(static_cast<int>(strip.cstep)),
                                                       I(W),
                                                       I(H),
                                                       I(static_cast<int>(tiles[0].cstep)),
                                                       I(p),
                                                       I(p),
                                                       I(x0),
                                                       I(std::min(y0, p)),
                                                       I(c),
                                                       I(tw),
                                                       I(th)};
            std::vector<ncnn::VkMat> preBindings;
            preBindings.push_back(strip);
            for (const auto& tile : tiles)
                preBindings.push_back(tile);
            // Bound even when it is empty, so the number of bindings does not depend on the pixel
            // format.
            preBindings.push_back(alphaTile);
            cmd.record_pipeline(preprocess_, preBindings, pre, W, H, 3);

            std::vector<ncnn::VkMat> results(copies);
            for (int k = 0; k < copies; k++)
            {
                ncnn::Extractor ex = net.create_extractor();
                ex.set_blob_vkallocator(alloc.blob);
                ex.set_workspace_vkallocator(alloc.blob);
                ex.set_staging_vkallocator(alloc.staging);
                // extract only records the network's work into cmd; nothing has run yet, so a
                // failure can drop the recorded commands and leave.
                if (ex.input("data", tiles[k]) != 0 || ex.extract("output", results[k], cmd) != 0)
                {
                    cmd.reset();
                    return -1;
                }
            }

            ncnn::VkMat alphaBig;
            if (c == 4)
            {
                if (s == 1)
                    alphaBig = alphaTile;
                else if (interp_[s - 2]->forward(alphaTile, alphaBig, cmd, opt) != 0)
                {
                    cmd.reset();
                    return -1;
                }
            }

            const ncnn::VkMat& r0 = results[0];
            // The last tile may be narrower than its place. In the example of 3 tiles at scale 4
            // it gets min(800, 2160 - 1600) = 560 columns, which is 140 * 4.
            const int gxMax = std::min(t * s, stripW - xi * t * s);
            // The two s * p entries are the enlarged margin, which has to be skipped in the
            // network's result on both axes.
            std::vector<ncnn::vk_constant_type> post = {I(r0.w),
                                                        I(r0.h),
                                                        I(static_cast<int>(r0.cstep)),
                                                        I(outStrip.w),
                                                        I(outStrip.h),
                                                        I(static_cast<int>(outStrip.cstep)),
                                                        I(xi * t * s),
                                                        I(gxMax),
                                                        I(s * p),
                                                        I(s * p),
                                                        I(c),
                                                        I(c == 4 ? alphaBig.w : 0),
                                                        I(c == 4 ? alphaBig.h : 0)};
            std::vector<ncnn::VkMat> postBindings(results.begin(), results.end());
            postBindings.push_back(alphaBig);
            postBindings.push_back(outStrip);
            cmd.record_pipeline(postprocess_, postBindings, post, std::max(gxMax, 1), stripH, c);

            if (tilesX > 1)
            {
                if (cmd.submit_and_wait() != 0) return -1;
            }

            // The tile just handled is not counted yet, so the reported values start at 0 and stay
            // below 1.
            const float done = static_cast<float>(yi * tilesX + xi) / static_cast<float>(tilesX * tilesY);
            // A true answer stops the run but still returns 0, like a complete one. The current
            // strip has not been downloaded at this point, so its rows and those below it are left
            // as they were.
            if (ReportRealEsrganProgress(done))
            {
                cmd.reset();
                return 0;
            }
        }

        unsigned char* rowStart = outPixels + static_cast<size_t>(outRow) * outRowBytes;
        if (bytes)
        {
            // The target wraps the strip's rows in the output image, so no separate copy is
            // needed.
            ncnn::Mat target(stripW, stripH, rowStart, static_cast<size_t>(c), 1);
            cmd.record_download(outStrip, target, opt);
            if (cmd.submit_and_wait() != 0) return -1;
        }
        else
        {
            ncnn::Mat floats;
            cmd.record_download(outStrip, floats, opt);
            // The floats are filled in only when the submission has finished, so the conversion to
            // pixels has to wait for it.
            if (cmd.submit_and_wait() != 0) return -1;
            floats.to_pixels(rowStart, c == 4 ? ncnn::Mat::PIXEL_RGBA : ncnn::Mat::PIXEL_RGB,
                             static_cast<int>(outRowBytes));
        }
    }
    return 0;
}
