// The GPU instance, its devices and their memory.
//
// Every Vulkan device with a compute queue counts as a GPU, whatever its type: the networks
// themselves run on the processor, the GPU holds the tiles and runs the small shaders, so a
// software driver serves as well as a card. The instance is reference counted: each
// create_gpu_instance that succeeded is matched by one destroy_gpu_instance, and the last
// destroy releases it, so one holder's destroy never pulls the devices from under another.
// Everything made on a device (VkMats, pipelines, commands, layers' pipelines) goes before the
// holder's own destroy.
#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZelThreadLock;

namespace ncnn
{

class VkAllocator;
class VulkanDevice;

// 0 when a GPU is ready (the instance exists and at least one device has a compute queue),
// -1 otherwise (no loader, no driver, no device); a failed call needs no destroy.
int create_gpu_instance();
void destroy_gpu_instance();
// 0 without an instance.
int get_gpu_count();
// Discrete first, then integrated, virtual and processor devices; -1 without a GPU.
int get_default_gpu_index();
// Processors the networks may use.
int get_cpu_count();

class GpuInfo
{
public:
    // 0 discrete, 1 integrated, 2 virtual, 3 processor, 4 other.
    int type() const { return type_; }
    const char* device_name() const { return name_.c_str(); }
    uint32_t compute_queue_count() const { return computeQueueCount_; }
    uint32_t compute_queue_family_index() const { return computeQueueFamily_; }
    uint32_t max_workgroup_size_x() const { return maxWorkgroupSize_[0]; }
    uint32_t max_workgroup_size_y() const { return maxWorkgroupSize_[1]; }
    uint32_t max_workgroup_size_z() const { return maxWorkgroupSize_[2]; }
    uint32_t max_workgroup_invocations() const { return maxWorkgroupInvocations_; }
    bool support_fp16_storage() const { return fp16Storage_; }
    bool support_int8_storage() const { return int8Storage_; }
    bool support_memory_budget() const { return memoryBudget_; }
    VkPhysicalDevice physical_device() const { return physical_; }

private:
    friend struct GpuInstance;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    int type_ = 4;
    std::string name_;
    uint32_t computeQueueFamily_ = 0;
    uint32_t computeQueueCount_ = 0;
    uint32_t maxWorkgroupSize_[3] = {1, 1, 1};
    uint32_t maxWorkgroupInvocations_ = 1;
    bool fp16Storage_ = false;
    bool int8Storage_ = false;
    bool memoryBudget_ = false;
};

// The info of GPU i (0 <= i < get_gpu_count()); an empty info otherwise.
const GpuInfo& get_gpu_info(int device_index);
// The device of GPU i, made on first use and kept until the instance goes; null when the
// index is out of range or the device cannot be made.
VulkanDevice* get_gpu_device(int device_index);

// One GPU memory block with its buffer; host-visible blocks stay mapped.
struct VkBufferMemory
{
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    size_t capacity = 0;
    void* mapped = nullptr;
    VkAllocator* allocator = nullptr;
};

// Hands out buffer blocks; released blocks are kept for reuse by size until clear().
class VkAllocator
{
public:
    VkAllocator(const VulkanDevice* vkdev, bool staging);
    virtual ~VkAllocator();
    VkAllocator(const VkAllocator&) = delete;
    VkAllocator& operator=(const VkAllocator&) = delete;

    // Null when the device has no memory left. The block goes back to this allocator when the
    // last holder lets go.
    std::shared_ptr<VkBufferMemory> fastMalloc(size_t size);
    // Frees the kept blocks.
    void clear();
    bool is_staging() const { return staging_; }
    // True when the blocks can be read and written by the processor.
    bool mappable() const { return mappable_; }

private:
    void Recycle(VkBufferMemory* block);
    VkBufferMemory* NewBlock(size_t size);
    void FreeBlock(VkBufferMemory* block);

    const VulkanDevice* vkdev_;
    bool staging_;
    bool mappable_ = false;
    uint32_t memoryType_ = UINT32_MAX;
    std::vector<VkBufferMemory*> kept_;
    size_t keptBytes_ = 0;
    std::unique_ptr<ZelThreadLock> lock_;
};

class VulkanDevice
{
public:
    explicit VulkanDevice(int device_index);
    ~VulkanDevice();
    VulkanDevice(const VulkanDevice&) = delete;
    VulkanDevice& operator=(const VulkanDevice&) = delete;

    bool valid() const { return device_ != VK_NULL_HANDLE; }
    const GpuInfo& info;
    int device_index() const { return index_; }
    VkDevice vkdevice() const { return device_; }

    // Memory the device may give this process, in MB: the memory-budget extension's budget of
    // the largest device-local heap where the driver reports one, else that heap's size.
    uint32_t get_heap_budget() const;

    // Allocators for one user at a time; reclaimed ones are kept for the next acquirer.
    VkAllocator* acquire_blob_allocator() const;
    void reclaim_blob_allocator(VkAllocator* allocator) const;
    VkAllocator* acquire_staging_allocator() const;
    void reclaim_staging_allocator(VkAllocator* allocator) const;

    // Used when an option names no allocator.
    VkAllocator* default_blob_allocator() const { return defaultBlob_.get(); }
    VkAllocator* default_staging_allocator() const { return defaultStaging_.get(); }

    // Memory type for blocks: device-local for blobs where the device has it, host-visible and
    // coherent for staging. UINT32_MAX when there is none.
    uint32_t find_memory_type(bool staging, bool* mappable) const;

    // Submits one command buffer on the compute queue and waits for it. False on a device
    // error.
    bool submit_and_wait(VkCommandBuffer commandBuffer) const;

private:
    int index_;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    VkFence fence_ = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memoryProperties_{};
    std::unique_ptr<ZelThreadLock> queueLock_;
    std::unique_ptr<ZelThreadLock> allocatorLock_;
    mutable std::vector<VkAllocator*> freeBlob_;
    mutable std::vector<VkAllocator*> freeStaging_;
    mutable std::vector<std::unique_ptr<VkAllocator>> allAllocators_;
    std::unique_ptr<VkAllocator> defaultBlob_;
    std::unique_ptr<VkAllocator> defaultStaging_;
};

} // namespace ncnn
