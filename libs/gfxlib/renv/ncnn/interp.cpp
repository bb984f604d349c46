#include "libs/gfxlib/renv/ncnn/interp.h"

#include "libs/gfxlib/renv/ncnn/command.h"
#include "libs/gfxlib/renv/ncnn/gpu.h"
#include "libs/gfxlib/renv/ncnn/pipeline.h"
#include "libs/gfxlib/renv/ncnn/shaders/interp_bicubic_fp16.spv.h"
#include "libs/gfxlib/renv/ncnn/shaders/interp_bicubic_fp32.spv.h"

#include <algorithm>
#include <cmath>

namespace ncnn
{

void InterpBicubicWeights(float t, float w[4])
{
    const float a = -0.75f;
    const float t1 = t + 1.f, t2 = 1.f - t, t3 = 2.f - t;
    w[0] = ((a * t1 - 5.f * a) * t1 + 8.f * a) * t1 - 4.f * a;
    w[1] = ((a + 2.f) * t - (a + 3.f)) * t * t + 1.f;
    w[2] = ((a + 2.f) * t2 - (a + 3.f)) * t2 * t2 + 1.f;
    w[3] = ((a * t3 - 5.f * a) * t3 + 8.f * a) * t3 - 4.f * a;
}

Interp::Interp()
{
    one_blob_only = true;
    support_vulkan = true;
    type = "Interp";
}

Interp::~Interp()
{
    delete pipelineFp32_;
    delete pipelineFp16_;
}

int Interp::load_param(const ParamDict& pd)
{
    resize_type = pd.get(0, 0);
    height_scale = pd.get(1, 1.f);
    width_scale = pd.get(2, 1.f);
    if (resize_type != 1 && resize_type != 3) return -1;
    if (!(height_scale > 0.f && height_scale < 65536.f) || !(width_scale > 0.f && width_scale < 65536.f))
        return -1;
    return 0;
}

int Interp::create_pipeline(const Option&)
{
    if (resize_type != 3 || !vkdev) return 0;
    destroy_pipeline(Option());
    std::vector<vk_specialization_type> none;
    pipelineFp32_ = new Pipeline(vkdev);
    pipelineFp32_->set_optimal_local_size_xyz(8, 8, 4);
    if (pipelineFp32_->create(interp_bicubic_fp32_spv, sizeof(interp_bicubic_fp32_spv), none) != 0)
    {
        destroy_pipeline(Option());
        return -1;
    }
    if (vkdev->info.support_fp16_storage())
    {
        pipelineFp16_ = new Pipeline(vkdev);
        pipelineFp16_->set_optimal_local_size_xyz(8, 8, 4);
        if (pipelineFp16_->create(interp_bicubic_fp16_spv, sizeof(interp_bicubic_fp16_spv), none) != 0)
        {
            destroy_pipeline(Option());
            return -1;
        }
    }
    return 0;
}

int Interp::destroy_pipeline(const Option&)
{
    delete pipelineFp32_;
    delete pipelineFp16_;
    pipelineFp32_ = nullptr;
    pipelineFp16_ = nullptr;
    return 0;
}

int Interp::forward(const Mat& bottom, Mat& top, const Option&) const
{
    if (bottom.empty() || bottom.elemsize != 4 || bottom.elempack != 1) return -1;
    const int w = bottom.w, h = bottom.h, c = bottom.c;
    const int outw = static_cast<int>(w * width_scale), outh = static_cast<int>(h * height_scale);
    if (outw <= 0 || outh <= 0) return -1;
    Mat out;
    if (bottom.dims == 2)
        out.create(outw, outh, 4u, 1);
    else
        out.create(outw, outh, c, 4u, 1);
    if (out.empty()) return -1;
    if (resize_type == 1)
    {
        std::vector<int> xs(outw), ys(outh);
        for (int x = 0; x < outw; x++)
            xs[x] = std::min(static_cast<int>(std::floor(x / width_scale)), w - 1);
        for (int y = 0; y < outh; y++)
            ys[y] = std::min(static_cast<int>(std::floor(y / height_scale)), h - 1);
        for (int q = 0; q < c; q++)
        {
            const float* in = bottom.channel(q);
            float* o = out.channel(q);
            for (int y = 0; y < outh; y++)
                for (int x = 0; x < outw; x++)
                    o[static_cast<size_t>(y) * outw + x] = in[static_cast<size_t>(ys[y]) * w + xs[x]];
        }
    }
    else
    {
        std::vector<int> x0(outw), y0(outh);
        std::vector<float> kx(outw * 4), ky(outh * 4);
        for (int x = 0; x < outw; x++)
        {
            const float f = (x + 0.5f) * static_cast<float>(w) / static_cast<float>(outw) - 0.5f;
            x0[x] = static_cast<int>(std::floor(f));
            InterpBicubicWeights(f - x0[x], &kx[x * 4]);
        }
        for (int y = 0; y < outh; y++)
        {
            const float f = (y + 0.5f) * static_cast<float>(h) / static_cast<float>(outh) - 0.5f;
            y0[y] = static_cast<int>(std::floor(f));
            InterpBicubicWeights(f - y0[y], &ky[y * 4]);
        }
        for (int q = 0; q < c; q++)
        {
            const float* in = bottom.channel(q);
            float* o = out.channel(q);
            for (int y = 0; y < outh; y++)
                for (int x = 0; x < outw; x++)
                {
                    float sum = 0.f;
                    for (int j = 0; j < 4; j++)
                    {
                        const int sy = std::clamp(y0[y] - 1 + j, 0, h - 1);
                        float r = 0.f;
                        for (int i = 0; i < 4; i++)
                            r += kx[x * 4 + i] *
                                 in[static_cast<size_t>(sy) * w + std::clamp(x0[x] - 1 + i, 0, w - 1)];
                        sum += ky[y * 4 + j] * r;
                    }
                    o[static_cast<size_t>(y) * outw + x] = sum;
                }
        }
    }
    top = out;
    return 0;
}

int Interp::forward(const VkMat& bottom, VkMat& top, VkCompute& cmd, const Option& opt) const
{
    if (resize_type != 3 || bottom.empty() || bottom.elempack != 1) return -1;
    const Pipeline* pipeline = bottom.elemsize == 2   ? pipelineFp16_
                               : bottom.elemsize == 4 ? pipelineFp32_
                                                      : nullptr;
    if (!pipeline) return -1;
    const int outw = static_cast<int>(bottom.w * width_scale),
              outh = static_cast<int>(bottom.h * height_scale);
    if (outw <= 0 || outh <= 0) return -1;
    VkAllocator* alloc = opt.blob_vkallocator ? opt.blob_vkallocator : cmd.vkdev->default_blob_allocator();
    const bool ok = bottom.dims == 2 ? top.create(outw, outh, bottom.elemsize, 1, alloc)
                                     : top.create(outw, outh, bottom.c, bottom.elemsize, 1, alloc);
    if (!ok) return -1;
    std::vector<vk_constant_type> k(7);
    k[0].i = bottom.w;
    k[1].i = bottom.h;
    k[2].i = static_cast<int>(bottom.cstep);
    k[3].i = top.w;
    k[4].i = top.h;
    k[5].i = static_cast<int>(top.cstep);
    k[6].i = top.c;
    cmd.record_pipeline(pipeline, {bottom, top}, k, top);
    return 0;
}

} // namespace ncnn
