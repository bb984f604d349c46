// A compute pipeline built from SPIR-V words.
//
// Shaders take their storage buffers at descriptor set 0, bindings 0..n-1, and 32-bit push
// constants; both counts are read from the module itself. Specialization constants given to
// create() take the ids 0, 1, ...; the local size is passed as the specialization constants
// 233, 234 and 235, so shaders declare
//   layout (local_size_x_id = 233, local_size_y_id = 234, local_size_z_id = 235) in;
#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ncnn
{

class VulkanDevice;

union vk_specialization_type
{
    int i;
    float f;
    uint32_t u32;
};

union vk_constant_type
{
    int i;
    float f;
};

class Pipeline
{
public:
    explicit Pipeline(const VulkanDevice* vkdev);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // The wanted local size, shrunk to what the device allows: each side to its limit, then the
    // largest side halved until the invocation count fits.
    void set_optimal_local_size_xyz(int w = 4, int h = 4, int c = 4);
    void set_local_size_xyz(int w, int h, int c);

    // 0 on success; -1 when the words are no compute module this class can use or the device
    // refuses it. size is in bytes.
    int create(const uint32_t* spv_data, size_t spv_data_size,
               const std::vector<vk_specialization_type>& specializations);

    const VulkanDevice* vkdev;
    uint32_t local_size_x = 1;
    uint32_t local_size_y = 1;
    uint32_t local_size_z = 1;
    int binding_count = 0;
    int push_constant_count = 0;

    VkShaderModule shader_module = VK_NULL_HANDLE;
    VkDescriptorSetLayout descriptorset_layout = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;

private:
    void Destroy();
};

// What a SPIR-V compute module declares: the storage bindings of set 0 and the number of
// 32-bit push constant members. False when the words are not a SPIR-V module.
bool ReflectSpirv(const uint32_t* words, size_t count, int* binding_count, int* push_constant_count);

} // namespace ncnn
