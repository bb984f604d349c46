// A standalone layer: made by type name, configured from a ParamDict, run on Mats or, where it
// supports Vulkan, on VkMats inside a VkCompute recording.
#pragma once

#include "libs/gfxlib/renv/ncnn/mat.h"
#include "libs/gfxlib/renv/ncnn/option.h"
#include "libs/gfxlib/renv/ncnn/paramdict.h"

#include <string>

namespace ncnn
{

class VkCompute;
class VulkanDevice;

class Layer
{
public:
    Layer() = default;
    virtual ~Layer() = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // 0 on success, -1 for parameters the layer cannot run.
    virtual int load_param(const ParamDict& pd);
    // Vulkan layers build their pipelines on vkdev (set before this call).
    virtual int create_pipeline(const Option& opt);
    virtual int destroy_pipeline(const Option& opt);

    virtual int forward(const Mat& bottom, Mat& top, const Option& opt) const;
    virtual int forward(const VkMat& bottom, VkMat& top, VkCompute& cmd, const Option& opt) const;

    bool one_blob_only = true;
    bool support_vulkan = false;
    const VulkanDevice* vkdev = nullptr;
    std::string type;
    std::string name;
};

// The layers usable on their own: "Interp". Null for any other type.
Layer* create_layer(const char* type);

} // namespace ncnn
