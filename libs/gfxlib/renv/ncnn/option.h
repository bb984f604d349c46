// Run options shared by a network, its extractors and the standalone layers.
#pragma once

namespace ncnn
{

class VkAllocator;

class Option
{
public:
    Option() = default;

    // Vulkan holds the blobs that cross into and out of a network and runs the pipelines.
    bool use_vulkan_compute = false;
    // Layout and storage of the blobs on the GPU. Arithmetic on the processor is always fp32;
    // the storage flags decide what an upload writes (fp16 with fp16 storage) and which shader
    // variant a caller picks. The packed and arithmetic flags are carried for the callers.
    bool use_fp16_packed = false;
    bool use_fp16_storage = false;
    bool use_fp16_arithmetic = false;
    bool use_int8_storage = false;
    bool use_int8_arithmetic = false;

    // GPU memory: blobs and scratch tiles, and the host-visible staging of uploads and
    // downloads. Null takes the device's own allocators.
    VkAllocator* blob_vkallocator = nullptr;
    VkAllocator* workspace_vkallocator = nullptr;
    VkAllocator* staging_vkallocator = nullptr;
};

} // namespace ncnn
