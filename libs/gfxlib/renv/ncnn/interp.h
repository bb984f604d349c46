// Enlarges each channel by a factor: nearest neighbour (mode 1) or bicubic (mode 3).
//
// Parameters: 0 mode, 1 height scale, 2 width scale; the output is floor(h * height scale) x
// floor(w * width scale). Nearest takes the source pixel floor(d / scale). Bicubic uses the
// cubic convolution kernel with a = -0.75 on pixel centres, (d + 0.5) * in / out - 0.5, with the
// edge pixels repeated outside the image. On Vulkan only bicubic runs (fp32 or fp16 storage,
// elempack 1); both run on the processor on fp32 Mats.
#pragma once

#include "libs/gfxlib/renv/ncnn/layer.h"

namespace ncnn
{

class Pipeline;

class Interp : public Layer
{
public:
    Interp();
    ~Interp() override;

    int load_param(const ParamDict& pd) override;
    int create_pipeline(const Option& opt) override;
    int destroy_pipeline(const Option& opt) override;
    int forward(const Mat& bottom, Mat& top, const Option& opt) const override;
    int forward(const VkMat& bottom, VkMat& top, VkCompute& cmd, const Option& opt) const override;

    int resize_type = 0;
    float height_scale = 1.f;
    float width_scale = 1.f;

private:
    Pipeline* pipelineFp32_ = nullptr;
    Pipeline* pipelineFp16_ = nullptr;
};

// The cubic convolution weights (a = -0.75) of the four taps around a sample at fraction t.
void InterpBicubicWeights(float t, float w[4]);

} // namespace ncnn
