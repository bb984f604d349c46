// Records GPU work (uploads, pipeline dispatches, downloads) into one command buffer and runs
// it. Recorded steps run in order, each seeing what the ones before wrote. Downloads land in
// their Mats when submit_and_wait returns. After submit_and_wait or reset the recorder is
// empty and ready for more.
#pragma once

#include "libs/gfxlib/renv/ncnn/mat.h"
#include "libs/gfxlib/renv/ncnn/option.h"
#include "libs/gfxlib/renv/ncnn/pipeline.h"

#include <vulkan/vulkan.h>

#include <functional>
#include <vector>

namespace ncnn
{

class VulkanDevice;

class VkCompute
{
public:
    explicit VkCompute(const VulkanDevice* vkdev);
    ~VkCompute();
    VkCompute(const VkCompute&) = delete;
    VkCompute& operator=(const VkCompute&) = delete;

    // src into a new dst from opt's blob allocator. The fp32 values of a 3-dimensional Mat (a
    // tensor of channels) become fp16 when opt asks for fp16 storage; 2-dimensional Mats (pixel
    // strips of 3- or 4-byte elements, single planes) and other element types travel as they are.
    void record_upload(const Mat& src, VkMat& dst, const Option& opt);
    // src into dst: the fp16 values of a 3-dimensional VkMat come back as fp32, everything else
    // as it is. A dst that already has
    // src's shape and the resulting element size is written in place (it may view foreign
    // memory); otherwise dst is made anew.
    void record_download(const VkMat& src, Mat& dst, const Option& opt);
    void record_clone(const VkMat& src, VkMat& dst, const Option& opt);
    // Binds the mats in order (an empty mat binds a small placeholder), pushes the constants
    // and dispatches enough groups to cover dispatcher's w x h x c.
    void record_pipeline(const Pipeline* pipeline, const std::vector<VkMat>& bindings,
                         const std::vector<vk_constant_type>& constants, const VkMat& dispatcher);
    void record_pipeline(const Pipeline* pipeline, const std::vector<VkMat>& bindings,
                         const std::vector<vk_constant_type>& constants, int w, int h, int c);

    // 0 when everything recorded ran; -1 when a record failed (no memory, a mismatched
    // pipeline) or the device reported an error. Either way the recorder is empty afterwards.
    int submit_and_wait();
    // Drops what is recorded and not submitted.
    int reset();

    const VulkanDevice* vkdev;

private:
    bool Begin();
    void Barrier();
    VkDescriptorSet AllocateSet(VkDescriptorSetLayout layout);
    void Clear();

    VkCommandPool pool_ = VK_NULL_HANDLE;
    VkCommandBuffer buffer_ = VK_NULL_HANDLE;
    bool recording_ = false;
    bool empty_ = true;
    bool failed_ = false;
    std::vector<VkDescriptorPool> setPools_;
    size_t setPoolInUse_ = 0;
    // Keeps every buffer a recorded step touches alive until the step has run.
    std::vector<std::shared_ptr<VkBufferMemory>> held_;
    std::vector<std::function<void()>> afterWait_;
    std::shared_ptr<VkBufferMemory> placeholder_;
};

} // namespace ncnn
