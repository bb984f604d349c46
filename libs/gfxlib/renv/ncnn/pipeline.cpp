/*
 * Turns SPIR-V words into a Vulkan compute pipeline. create() scans the module for its bindings
 * and push constants, then builds shader module, descriptor set layout, pipeline layout and
 * pipeline in that order, because the later objects refer to the earlier ones. The local size is
 * fixed into the pipeline as specialization constants, so the size setters matter only before
 * create(). When a step fails, the handles built so far are released and all are left null.
 */
#include "libs/gfxlib/renv/ncnn/pipeline.h"

#include "libs/gfxlib/renv/ncnn/gpu.h"

#include <algorithm>
#include <map>

namespace ncnn
{

bool ReflectSpirv(const uint32_t* words, size_t count, int* binding_count, int* push_constant_count)
{
    constexpr uint32_t kMagic = 0x07230203u;
    constexpr uint32_t kOpTypeStruct = 30, kOpTypePointer = 32, kOpVariable = 59, kOpDecorate = 71;
    constexpr uint32_t kDecorationBinding = 33, kStoragePushConstant = 9;
    if (!words || count < 5 || words[0] != kMagic) return false;
    // Ids are only collected during the scan and joined afterwards: variable to pointer type to
    // struct. OpTypeStruct holds its own id and then one word per member, hence n - 2 members.
    std::map<uint32_t, uint32_t> structMembers;
    std::map<uint32_t, uint32_t> pointerTarget;
    std::vector<uint32_t> pushPointerTypes;
    // Starting at -1 makes a module without bindings report 0. The count is the highest binding
    // plus one, so bindings 0 and 2 report 3.
    int maxBinding = -1;
    size_t i = 5;
    while (i < count)
    {
        // The high half of the first word is the instruction's length in words, the low half its
        // opcode: 0x00040047 is a four-word OpDecorate. A zero length would never advance the
        // loop, and a length past the end would read outside the array.
        const uint32_t n = words[i] >> 16;
        const uint32_t op = words[i] & 0xFFFFu;
        if (n == 0 || i + n > count) return false;
        if (op == kOpDecorate && n >= 4 && words[i + 2] == kDecorationBinding)
            maxBinding = std::max<int>(maxBinding, static_cast<int>(words[i + 3]));
        else if (op == kOpTypeStruct && n >= 2)
            structMembers[words[i + 1]] = n - 2;
        else if (op == kOpTypePointer && n >= 4)
            pointerTarget[words[i + 1]] = words[i + 3];
        else if (op == kOpVariable && n >= 4 && words[i + 3] == kStoragePushConstant)
            pushPointerTypes.push_back(words[i + 1]);
        i += n;
    }
    int push = 0;
    // A member counts as one 32-bit value whatever its type, so a block must be written as
    // scalars: four floats give 4, which create() turns into a 16-byte range.
    for (uint32_t pt : pushPointerTypes)
    {
        auto p = pointerTarget.find(pt);
        if (p == pointerTarget.end()) continue;
        auto s = structMembers.find(p->second);
        if (s != structMembers.end()) push += static_cast<int>(s->second);
    }
    *binding_count = maxBinding + 1;
    *push_constant_count = push;
    return true;
}

Pipeline::Pipeline(const VulkanDevice* d) : vkdev(d) {}

Pipeline::~Pipeline()
{
    Destroy();
}

void Pipeline::Destroy()
{
    // Vulkan requires that no submitted work still uses these objects when they are destroyed.
    // Resetting the handles lets create() and the destructor call this repeatedly.
    if (!vkdev) return;
    VkDevice dev = vkdev->vkdevice();
    if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(dev, pipeline, nullptr);
    if (pipeline_layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(dev, pipeline_layout, nullptr);
    if (descriptorset_layout != VK_NULL_HANDLE)
        vkDestroyDescriptorSetLayout(dev, descriptorset_layout, nullptr);
    if (shader_module != VK_NULL_HANDLE) vkDestroyShaderModule(dev, shader_module, nullptr);
    pipeline = VK_NULL_HANDLE;
    pipeline_layout = VK_NULL_HANDLE;
    descriptorset_layout = VK_NULL_HANDLE;
    shader_module = VK_NULL_HANDLE;
}

void Pipeline::set_local_size_xyz(int w, int h, int c)
{
    local_size_x = static_cast<uint32_t>(std::max(w, 1));
    local_size_y = static_cast<uint32_t>(std::max(h, 1));
    local_size_z = static_cast<uint32_t>(std::max(c, 1));
}

void Pipeline::set_optimal_local_size_xyz(int w, int h, int c)
{
    set_local_size_xyz(w, h, c);
    if (!vkdev) return;
    const GpuInfo& info = vkdev->info;
    local_size_x = std::min(local_size_x, std::max(info.max_workgroup_size_x(), 1u));
    local_size_y = std::min(local_size_y, std::max(info.max_workgroup_size_y(), 1u));
    local_size_z = std::min(local_size_z, std::max(info.max_workgroup_size_z(), 1u));
    // Halving example: 8x8x8 with a limit of 128 goes 512, then 4x8x8 = 256, then 4x4x8 = 128.
    // Ties pick x before y before z. The limit is at least 1, so the loop ends at 1x1x1 at the
    // latest.
    const uint64_t limit = std::max(info.max_workgroup_invocations(), 1u);
    while (static_cast<uint64_t>(local_size_x) * local_size_y * local_size_z > limit)
    {
        uint32_t* largest = &local_size_x;
        if (local_size_y > *largest) largest = &local_size_y;
        if (local_size_z > *largest) largest = &local_size_z;
        *largest = std::max(*largest / 2, 1u);
    }
}

int Pipeline::create(const uint32_t* spv, size_t size, const std::vector<vk_specialization_type>& specs)
{
    // The old pipeline goes first, so a failed call leaves this object empty rather than with its
    // former pipeline.
    Destroy();
    if (!vkdev || !vkdev->valid() || size % 4 != 0) return -1;
    if (!ReflectSpirv(spv, size / 4, &binding_count, &push_constant_count)) return -1;
    VkDevice dev = vkdev->vkdevice();

    VkShaderModuleCreateInfo smci{};
    smci.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    smci.codeSize = size;
    smci.pCode = spv;
    if (vkCreateShaderModule(dev, &smci, nullptr, &shader_module) != VK_SUCCESS)
    {
        shader_module = VK_NULL_HANDLE;
        return -1;
    }

    // Numbers the module skips below its highest binding still get a storage buffer entry, which
    // keeps index b equal to binding b.
    std::vector<VkDescriptorSetLayoutBinding> bindings(binding_count);
    for (int b = 0; b < binding_count; b++)
    {
        bindings[b] = {};
        bindings[b].binding = static_cast<uint32_t>(b);
        bindings[b].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        bindings[b].descriptorCount = 1;
        bindings[b].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    }
    VkDescriptorSetLayoutCreateInfo dslci{};
    dslci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    dslci.bindingCount = static_cast<uint32_t>(binding_count);
    dslci.pBindings = bindings.data();
    if (vkCreateDescriptorSetLayout(dev, &dslci, nullptr, &descriptorset_layout) != VK_SUCCESS)
    {
        descriptorset_layout = VK_NULL_HANDLE;
        Destroy();
        return -1;
    }

    VkPushConstantRange range{};
    range.stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    range.size = static_cast<uint32_t>(push_constant_count * 4);
    VkPipelineLayoutCreateInfo plci{};
    plci.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    plci.setLayoutCount = 1;
    plci.pSetLayouts = &descriptorset_layout;
    // Vulkan forbids a range of size zero, so a shader without push constants passes a count of 0
    // and the range is not read.
    plci.pushConstantRangeCount = push_constant_count > 0 ? 1 : 0;
    plci.pPushConstantRanges = &range;
    if (vkCreatePipelineLayout(dev, &plci, nullptr, &pipeline_layout) != VK_SUCCESS)
    {
        pipeline_layout = VK_NULL_HANDLE;
        Destroy();
        return -1;
    }

    std::vector<uint32_t> values;
    std::vector<VkSpecializationMapEntry> entries;
    // Values are copied as raw 32-bit patterns, so ints and floats share one array. With two specs
    // the offsets are 0 and 4, and the local sizes follow at 8, 12 and 16.
    for (size_t k = 0; k < specs.size(); k++)
    {
        entries.push_back({static_cast<uint32_t>(k), static_cast<uint32_t>(values.size() * 4), 4});
        values.push_back(specs[k].u32);
    }
    for (uint32_t k = 0; k < 3; k++)
    {
        entries.push_back({233 + k, static_cast<uint32_t>(values.size() * 4), 4});
        values.push_back(k == 0 ? local_size_x : k == 1 ? local_size_y : local_size_z);
    }
    // Takes pointers into both vectors, so nothing may be appended to them from here until the
    // pipeline is created.
    VkSpecializationInfo si{};
    si.mapEntryCount = static_cast<uint32_t>(entries.size());
    si.pMapEntries = entries.data();
    si.dataSize = values.size() * 4;
    si.pData = values.data();

    VkComputePipelineCreateInfo cpci{};
    cpci.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    cpci.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    cpci.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    cpci.stage.module = shader_module;
    cpci.stage.pName = "main";
    cpci.stage.pSpecializationInfo = &si;
    cpci.layout = pipeline_layout;
    if (vkCreateComputePipelines(dev, VK_NULL_HANDLE, 1, &cpci, nullptr, &pipeline) != VK_SUCCESS)
    {
        pipeline = VK_NULL_HANDLE;
        Destroy();
        return -1;
    }
    return 0;
}

} // namespace ncnn
