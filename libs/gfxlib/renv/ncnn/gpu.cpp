/*
 * Finds the usable Vulkan GPUs, opens them on demand and manages their buffer memory. A
 * reference-counted instance, guarded by one lock, holds the list of GPUs and one lazily created
 * VulkanDevice for each. A device owns its queue and a set of VkAllocators, which pass out buffers
 * as shared pointers and take them back for reuse when the last owner lets go. So lifetimes nest:
 * buffers must go before their allocator, allocators before the device, devices before the
 * instance. create_gpu_instance has to succeed before the other GPU functions find anything.
 */
#include "libs/gfxlib/renv/ncnn/gpu.h"

#include "zel/zelthread.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace ncnn
{

// Process-wide state reached through Get and guarded by Lock. Both are function-local statics,
// built on first use and so independent of the order in which global objects are initialised.
struct GpuInstance
{
    VkInstance instance = VK_NULL_HANDLE;
    uint32_t apiVersion = VK_API_VERSION_1_1;
    // Successful create_gpu_instance calls not yet matched by destroy_gpu_instance; the instance
    // lives while this is above zero.
    int refs = 0;
    std::vector<GpuInfo> infos;
    // Parallel to infos: slot i stays null until get_gpu_device(i) first opens that GPU.
    std::vector<std::unique_ptr<VulkanDevice>> devices;

    static GpuInstance& Get()
    {
        static GpuInstance g;
        return g;
    }
    static ZelThreadLock& Lock()
    {
        static ZelThreadLock lock("GpuInstanceLock");
        return lock;
    }

    bool Create();
    void Destroy();
    static bool HasExtension(const std::vector<VkExtensionProperties>& list, const char* name)
    {
        for (const auto& e : list)
            if (std::strcmp(e.extensionName, name) == 0) return true;
        return false;
    }
    // The usual two calls, first for the count and then for the entries. An error in the first
    // gives an empty list, which reads as no extensions.
    static std::vector<VkExtensionProperties> DeviceExtensions(VkPhysicalDevice pd)
    {
        uint32_t n = 0;
        std::vector<VkExtensionProperties> list;
        if (vkEnumerateDeviceExtensionProperties(pd, nullptr, &n, nullptr) != VK_SUCCESS) return list;
        list.resize(n);
        if (vkEnumerateDeviceExtensionProperties(pd, nullptr, &n, list.data()) != VK_SUCCESS) list.clear();
        // The second call may report fewer entries than the first, so the surplus is cut off.
        list.resize(n);
        return list;
    }
};

namespace
{

// Ranks device kinds with the preferred one lowest; get_default_gpu_index picks the smallest
// number.
int MapType(VkPhysicalDeviceType t)
{
    switch (t)
    {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
        return 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
        return 1;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
        return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
        return 3;
    default:
        return 4;
    }
}

} // namespace

// Builds the instance and describes each GPU that has Vulkan 1.1 and a compute queue. With no such
// GPU it destroys the instance again and fails, leaving the state as before.
bool GpuInstance::Create()
{
    uint32_t loaderVersion = VK_API_VERSION_1_0;
    if (vkEnumerateInstanceVersion(&loaderVersion) != VK_SUCCESS) loaderVersion = VK_API_VERSION_1_0;
    // 1.1 is the floor because vkGetPhysicalDeviceFeatures2, used below, is core from there on.
    // The version asked for is capped at 1.2: a 1.3 loader gives 1.2, a 1.1 loader 1.1.
    if (loaderVersion < VK_API_VERSION_1_1) return false;
    apiVersion = std::min<uint32_t>(loaderVersion, VK_API_VERSION_1_2);

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Ornaxo Vell";
    app.pEngineName = "ncnn";
    app.apiVersion = apiVersion;
    // Compute only: no surface or window-system extensions are asked for.
    VkInstanceCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ci.pApplicationInfo = &app;
    if (vkCreateInstance(&ci, nullptr, &instance) != VK_SUCCESS)
    {
        instance = VK_NULL_HANDLE;
        return false;
    }

    uint32_t n = 0;
    std::vector<VkPhysicalDevice> physical;
    if (vkEnumeratePhysicalDevices(instance, &n, nullptr) == VK_SUCCESS && n > 0)
    {
        physical.resize(n);
        if (vkEnumeratePhysicalDevices(instance, &n, physical.data()) != VK_SUCCESS) n = 0;
        physical.resize(n);
    }
    for (VkPhysicalDevice pd : physical)
    {
        VkPhysicalDeviceProperties props{};
        vkGetPhysicalDeviceProperties(pd, &props);
        if (props.apiVersion < VK_API_VERSION_1_1) continue;
        uint32_t qn = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(pd, &qn, nullptr);
        std::vector<VkQueueFamilyProperties> families(qn);
        vkGetPhysicalDeviceQueueFamilyProperties(pd, &qn, families.data());
        // A compute family without graphics where there is one (it runs beside the display).
        int family = -1;
        // No early exit, so the last match wins: with family 0 graphics and compute, 1 transfer
        // and 2 compute only, the result is 2.
        for (uint32_t i = 0; i < qn; i++)
            if ((families[i].queueFlags & VK_QUEUE_COMPUTE_BIT) &&
                !(families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT))
                family = static_cast<int>(i);
        // Otherwise the first family that can compute is taken, graphics or not; a GPU without one
        // is skipped.
        if (family < 0)
            for (uint32_t i = 0; i < qn && family < 0; i++)
                if (families[i].queueFlags & VK_QUEUE_COMPUTE_BIT) family = static_cast<int>(i);
        if (family < 0) continue;

        GpuInfo info;
        info.physical_ = pd;
        info.type_ = MapType(props.deviceType);
        info.name_ = props.deviceName;
        info.computeQueueFamily_ = static_cast<uint32_t>(family);
        info.computeQueueCount_ = families[family].queueCount;
        for (int k = 0; k < 3; k++)
            info.maxWorkgroupSize_[k] = props.limits.maxComputeWorkGroupSize[k];
        info.maxWorkgroupInvocations_ = props.limits.maxComputeWorkGroupInvocations;

        VkPhysicalDevice16BitStorageFeatures f16{};
        f16.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_16BIT_STORAGE_FEATURES;
        VkPhysicalDevice8BitStorageFeatures f8{};
        f8.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_8BIT_STORAGE_FEATURES;
        const auto exts = DeviceExtensions(pd);
        // 8-bit storage became core in 1.2; a 1.1 device needs the extension. Its feature struct
        // is chained only where the device knows it, and otherwise int8 storage counts as
        // unsupported.
        const bool has8 =
            props.apiVersion >= VK_API_VERSION_1_2 || HasExtension(exts, VK_KHR_8BIT_STORAGE_EXTENSION_NAME);
        f16.pNext = has8 ? &f8 : nullptr;
        VkPhysicalDeviceFeatures2 features{};
        features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
        features.pNext = &f16;
        vkGetPhysicalDeviceFeatures2(pd, &features);
        info.fp16Storage_ = f16.storageBuffer16BitAccess == VK_TRUE;
        info.int8Storage_ = has8 && f8.storageBuffer8BitAccess == VK_TRUE;
        info.memoryBudget_ = HasExtension(exts, VK_EXT_MEMORY_BUDGET_EXTENSION_NAME);
        infos.push_back(info);
    }
    if (infos.empty())
    {
        vkDestroyInstance(instance, nullptr);
        instance = VK_NULL_HANDLE;
        return false;
    }
    // Empty slots only; no logical device is opened until someone asks for it.
    devices.resize(infos.size());
    return true;
}

// Devices are children of the instance and have to be destroyed before it.
void GpuInstance::Destroy()
{
    devices.clear();
    infos.clear();
    if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
    instance = VK_NULL_HANDLE;
}

// Only the first call does the work; later ones just add a reference. A failed Create leaves refs
// at 0, so the next call tries again.
int create_gpu_instance()
{
    GpuInstance& g = GpuInstance::Get();
    ZelLockGuard guard(GpuInstance::Lock(), __LINE__, __FILE__);
    if (g.refs == 0 && !g.Create()) return -1;
    g.refs++;
    return 0;
}

// Calls beyond the number of successful creates are ignored. The last matching one destroys the
// devices, after which pointers from get_gpu_device are dangling.
void destroy_gpu_instance()
{
    GpuInstance& g = GpuInstance::Get();
    ZelLockGuard guard(GpuInstance::Lock(), __LINE__, __FILE__);
    if (g.refs == 0) return;
    if (--g.refs == 0) g.Destroy();
}

int get_gpu_count()
{
    GpuInstance& g = GpuInstance::Get();
    ZelLockGuard guard(GpuInstance::Lock(), __LINE__, __FILE__);
    return static_cast<int>(g.infos.size());
}

// Strict comparison keeps the earliest among equals: types 1, 0, 0 give index 1. Without GPUs the
// result is -1.
int get_default_gpu_index()
{
    GpuInstance& g = GpuInstance::Get();
    ZelLockGuard guard(GpuInstance::Lock(), __LINE__, __FILE__);
    int best = -1;
    for (size_t i = 0; i < g.infos.size(); i++)
        if (best < 0 || g.infos[i].type() < g.infos[best].type()) best = static_cast<int>(i);
    return best;
}

int get_cpu_count()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// An index out of range yields a shared default-constructed entry, so callers get a valid
// reference either way. For a real index the reference points into infos and ends with the
// instance.
const GpuInfo& get_gpu_info(int device_index)
{
    static const GpuInfo none;
    GpuInstance& g = GpuInstance::Get();
    ZelLockGuard guard(GpuInstance::Lock(), __LINE__, __FILE__);
    if (device_index < 0 || device_index >= static_cast<int>(g.infos.size())) return none;
    return g.infos[device_index];
}

// Opens the GPU on first request and returns the same pointer afterwards; the instance keeps
// ownership, so callers must not delete it.
VulkanDevice* get_gpu_device(int device_index)
{
    GpuInstance& g = GpuInstance::Get();
    ZelLockGuard guard(GpuInstance::Lock(), __LINE__, __FILE__);
    if (device_index < 0 || device_index >= static_cast<int>(g.infos.size())) return nullptr;
    auto& slot = g.devices[device_index];
    if (!slot)
    {
        // The constructor takes the instance lock again through get_gpu_info, so that lock has to
        // admit the thread already holding it.
        auto dev = std::make_unique<VulkanDevice>(device_index);
        // A failed open is not stored, so a later call tries afresh.
        if (!dev->valid()) return nullptr;
        slot = std::move(dev);
    }
    return slot.get();
}

// ---- VulkanDevice ----

VulkanDevice::VulkanDevice(int device_index)
    : info(get_gpu_info(device_index)), index_(device_index),
      queueLock_(std::make_unique<ZelThreadLock>("VulkanQueueLock")),
      allocatorLock_(std::make_unique<ZelThreadLock>("VulkanAllocatorLock"))
{
    VkPhysicalDevice pd = info.physical_device();
    if (pd == VK_NULL_HANDLE) return;
    // Has to come before the allocators are made, since each picks its memory type from this table
    // in its constructor.
    vkGetPhysicalDeviceMemoryProperties(pd, &memoryProperties_);

    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(pd, &props);
    const auto exts = GpuInstance::DeviceExtensions(pd);
    std::vector<const char*> enable;
    // Only extensions the device reports are requested: vkCreateDevice fails as a whole if one is
    // absent.
    for (const char* name :
         {VK_KHR_16BIT_STORAGE_EXTENSION_NAME, VK_KHR_8BIT_STORAGE_EXTENSION_NAME,
          VK_KHR_STORAGE_BUFFER_STORAGE_CLASS_EXTENSION_NAME, VK_EXT_MEMORY_BUDGET_EXTENSION_NAME})
        if (GpuInstance::HasExtension(exts, name)) enable.push_back(name);

    // Vulkan reads one priority for each requested queue, so the array is as long as the queue
    // count.
    std::vector<float> priorities(info.compute_queue_count(), 1.f);
    VkDeviceQueueCreateInfo qci{};
    qci.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    qci.queueFamilyIndex = info.compute_queue_family_index();
    qci.queueCount = info.compute_queue_count();
    qci.pQueuePriorities = priorities.data();

    VkPhysicalDevice8BitStorageFeatures f8{};
    f8.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_8BIT_STORAGE_FEATURES;
    // Shaders may use 8- and 16-bit storage only if the feature is switched on here, and asking
    // for an unsupported one makes device creation fail. Hence both follow what was found during
    // enumeration.
    f8.storageBuffer8BitAccess = info.support_int8_storage() ? VK_TRUE : VK_FALSE;
    VkPhysicalDevice16BitStorageFeatures f16{};
    f16.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_16BIT_STORAGE_FEATURES;
    f16.storageBuffer16BitAccess = info.support_fp16_storage() ? VK_TRUE : VK_FALSE;
    f16.pNext = info.support_int8_storage() ? &f8 : nullptr;

    VkDeviceCreateInfo dci{};
    dci.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    dci.pNext = &f16;
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qci;
    dci.enabledExtensionCount = static_cast<uint32_t>(enable.size());
    dci.ppEnabledExtensionNames = enable.data();
    if (vkCreateDevice(pd, &dci, nullptr, &device_) != VK_SUCCESS)
    {
        device_ = VK_NULL_HANDLE;
        return;
    }
    vkGetDeviceQueue(device_, info.compute_queue_family_index(), 0, &queue_);
    // Made last, because an allocator needs a live device_; when creation fails both defaults stay
    // null.
    defaultBlob_ = std::make_unique<VkAllocator>(this, false);
    defaultStaging_ = std::make_unique<VkAllocator>(this, true);
}

// Waits for running work, then frees the allocators while device_ is still alive for their
// vkDestroyBuffer and vkFreeMemory calls. Buffers still held elsewhere would return to a destroyed
// allocator, so they must be released before this.
VulkanDevice::~VulkanDevice()
{
    if (device_ == VK_NULL_HANDLE) return;
    vkDeviceWaitIdle(device_);
    allAllocators_.clear();
    defaultBlob_.reset();
    defaultStaging_.reset();
    vkDestroyDevice(device_, nullptr);
}

// Memory of the largest device-local heap in MiB, or 0 if there is none. Where the driver reports
// a budget, that replaces the heap size: an 8 GiB heap with a 6 GiB budget gives 6144.
uint32_t VulkanDevice::get_heap_budget() const
{
    uint32_t largest = UINT32_MAX;
    // UINT32_MAX marks that no heap has been found yet.
    for (uint32_t i = 0; i < memoryProperties_.memoryHeapCount; i++)
        if ((memoryProperties_.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) &&
            (largest == UINT32_MAX ||
             memoryProperties_.memoryHeaps[i].size > memoryProperties_.memoryHeaps[largest].size))
            largest = i;
    if (largest == UINT32_MAX) return 0;
    uint64_t bytes = memoryProperties_.memoryHeaps[largest].size;
    if (info.support_memory_budget())
    {
        VkPhysicalDeviceMemoryBudgetPropertiesEXT budget{};
        budget.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT;
        VkPhysicalDeviceMemoryProperties2 mp{};
        mp.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2;
        mp.pNext = &budget;
        vkGetPhysicalDeviceMemoryProperties2(info.physical_device(), &mp);
        // A reported budget of 0 is taken as no answer, and the heap size stands.
        if (budget.heapBudget[largest] > 0) bytes = budget.heapBudget[largest];
    }
    return static_cast<uint32_t>(bytes / (1024 * 1024));
}

// Returns the first memory type with the needed properties, or UINT32_MAX, with which NewBlock
// then fails. Staging insists on coherent memory because the code maps it without flushing or
// invalidating.
uint32_t VulkanDevice::find_memory_type(bool staging, bool* mappable) const
{
    const VkMemoryPropertyFlags hostBits =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    auto pick = [&](VkMemoryPropertyFlags need) -> uint32_t
    {
        for (uint32_t i = 0; i < memoryProperties_.memoryTypeCount; i++)
            if ((memoryProperties_.memoryTypes[i].propertyFlags & need) == need) return i;
        return UINT32_MAX;
    };
    uint32_t t = staging ? pick(hostBits) : pick(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    // With no device-local type any type will do for blobs: a need of 0 matches type 0. Staging
    // has no such fallback, since memory the host cannot map is useless to it.
    if (t == UINT32_MAX && !staging) t = pick(0);
    // Can be true for blobs too, where device-local memory is also host-visible, as is common on
    // integrated GPUs; NewBlock then maps those blocks as well.
    if (mappable)
        *mappable =
            t != UINT32_MAX && (memoryProperties_.memoryTypes[t].propertyFlags & hostBits) == hostBits;
    return t;
}

// Lends out an allocator, the most recently returned one first. allAllocators_ keeps ownership
// throughout, while freeBlob_ lists just the idle ones.
VkAllocator* VulkanDevice::acquire_blob_allocator() const
{
    ZelLockGuard guard(*allocatorLock_, __LINE__, __FILE__);
    if (!freeBlob_.empty())
    {
        VkAllocator* a = freeBlob_.back();
        freeBlob_.pop_back();
        return a;
    }
    allAllocators_.push_back(std::make_unique<VkAllocator>(this, false));
    return allAllocators_.back().get();
}

// The allocator keeps its spare blocks for the next borrower. Return each one once: a second entry
// in the list would give the same allocator to two users.
void VulkanDevice::reclaim_blob_allocator(VkAllocator* allocator) const
{
    if (!allocator) return;
    ZelLockGuard guard(*allocatorLock_, __LINE__, __FILE__);
    freeBlob_.push_back(allocator);
}

VkAllocator* VulkanDevice::acquire_staging_allocator() const
{
    ZelLockGuard guard(*allocatorLock_, __LINE__, __FILE__);
    if (!freeStaging_.empty())
    {
        VkAllocator* a = freeStaging_.back();
        freeStaging_.pop_back();
        return a;
    }
    allAllocators_.push_back(std::make_unique<VkAllocator>(this, true));
    return allAllocators_.back().get();
}

// Null is ignored, as for blobs, and an allocator must likewise be returned only once.
void VulkanDevice::reclaim_staging_allocator(VkAllocator* allocator) const
{
    if (!allocator) return;
    ZelLockGuard guard(*allocatorLock_, __LINE__, __FILE__);
    // Staging memory is only needed while a transfer runs; the next user starts afresh.
    allocator->clear();
    freeStaging_.push_back(allocator);
}

// Each call has its own fence, so several threads can wait at the same time for different
// submissions on the one queue.
bool VulkanDevice::submit_and_wait(VkCommandBuffer commandBuffer) const
{
    VkFenceCreateInfo fci{};
    fci.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence fence = VK_NULL_HANDLE;
    if (vkCreateFence(device_, &fci, nullptr, &fence) != VK_SUCCESS) return false;
    VkSubmitInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &commandBuffer;
    VkResult r;
    {
        // A queue takes one submission at a time; the wait happens outside the lock.
        ZelLockGuard guard(*queueLock_, __LINE__, __FILE__);
        r = vkQueueSubmit(queue_, 1, &si, fence);
    }
    // There is no timeout: the call blocks until the work finishes or the device reports an error.
    // If the submit failed, the fence would never signal, so the wait is skipped.
    if (r == VK_SUCCESS) r = vkWaitForFences(device_, 1, &fence, VK_TRUE, UINT64_MAX);
    vkDestroyFence(device_, fence, nullptr);
    return r == VK_SUCCESS;
}

// ---- VkAllocator ----

VkAllocator::VkAllocator(const VulkanDevice* vkdev, bool staging)
    : vkdev_(vkdev), staging_(staging), lock_(std::make_unique<ZelThreadLock>("VkAllocatorLock"))
{
    // Chosen once and used for every block; mappable_ tells NewBlock whether to map them.
    memoryType_ = vkdev_->find_memory_type(staging, &mappable_);
}

VkAllocator::~VkAllocator()
{
    clear();
}

// Creates a buffer with its own dedicated memory, mapped for its whole life if the type allows.
// Each failure undoes what was already made and returns null.
VkBufferMemory* VkAllocator::NewBlock(size_t size)
{
    VkDevice dev = vkdev_->vkdevice();
    auto* block = new VkBufferMemory();
    block->allocator = this;
    block->capacity = size;
    VkBufferCreateInfo bci{};
    bci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bci.size = size;
    bci.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    bci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(dev, &bci, nullptr, &block->buffer) != VK_SUCCESS)
    {
        delete block;
        return nullptr;
    }
    VkMemoryRequirements req{};
    vkGetBufferMemoryRequirements(dev, block->buffer, &req);
    uint32_t type = memoryType_;
    // Bit i of memoryTypeBits says whether type i may back this buffer: type 3 needs the bit of
    // value 8. No other type is tried.
    if (type == UINT32_MAX || !(req.memoryTypeBits & (1u << type)))
    {
        FreeBlock(block);
        return nullptr;
    }
    VkMemoryAllocateInfo mai{};
    mai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    mai.allocationSize = req.size;
    mai.memoryTypeIndex = type;
    if (vkAllocateMemory(dev, &mai, nullptr, &block->memory) != VK_SUCCESS)
    {
        block->memory = VK_NULL_HANDLE;
        FreeBlock(block);
        return nullptr;
    }
    if (vkBindBufferMemory(dev, block->buffer, block->memory, 0) != VK_SUCCESS ||
        (mappable_ && vkMapMemory(dev, block->memory, 0, VK_WHOLE_SIZE, 0, &block->mapped) != VK_SUCCESS))
    {
        // Cleared so that FreeBlock does not unmap memory whose mapping failed.
        block->mapped = nullptr;
        FreeBlock(block);
        return nullptr;
    }
    return block;
}

// Copes with half-built blocks by skipping null handles. It does not touch kept_ or keptBytes_, so
// the caller must keep those in step.
void VkAllocator::FreeBlock(VkBufferMemory* block)
{
    VkDevice dev = vkdev_->vkdevice();
    if (block->mapped) vkUnmapMemory(dev, block->memory);
    if (block->buffer != VK_NULL_HANDLE) vkDestroyBuffer(dev, block->buffer, nullptr);
    if (block->memory != VK_NULL_HANDLE) vkFreeMemory(dev, block->memory, nullptr);
    delete block;
}

// Returns a recycled block where one fits, otherwise a new one; null for size 0 or when the GPU
// has no memory. Recycled blocks still contain their old data, and capacity may exceed the
// request.
std::shared_ptr<VkBufferMemory> VkAllocator::fastMalloc(size_t size)
{
    if (size == 0) return nullptr;
    // Rounds up to a multiple of 256, so 1000 becomes 1024. Nearby sizes thus share a capacity and
    // are more easily reused.
    size = (size + 255) & ~size_t(255);
    VkBufferMemory* block = nullptr;
    {
        ZelLockGuard guard(*lock_, __LINE__, __FILE__);
        // The smallest kept block that fits without wasting more than half of it.
        size_t best = kept_.size();
        // For a request of 1024 a block of 2048 still qualifies (2048 / 2 = 1024), but one of 2304
        // does not, as its half is 1152.
        for (size_t i = 0; i < kept_.size(); i++)
            if (kept_[i]->capacity >= size && kept_[i]->capacity / 2 <= size &&
                (best == kept_.size() || kept_[i]->capacity < kept_[best]->capacity))
                best = i;
        if (best < kept_.size())
        {
            block = kept_[best];
            keptBytes_ -= block->capacity;
            kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(best));
        }
    }
    // Done outside the lock, so a slow driver allocation does not hold up other threads.
    if (!block) block = NewBlock(size);
    if (!block) return nullptr;
    // The deleter returns the block here instead of freeing it. It captures this, so the allocator
    // has to outlive each block it gave out.
    return std::shared_ptr<VkBufferMemory>(block, [this](VkBufferMemory* b) { Recycle(b); });
}

void VkAllocator::Recycle(VkBufferMemory* block)
{
    // Keep a bounded amount for reuse; tiles of one run come back in the same sizes.
    constexpr size_t kKeepLimit = size_t(512) << 20;
    ZelLockGuard guard(*lock_, __LINE__, __FILE__);
    // A block that would push the total past 512 MiB is freed at once; one larger than that by
    // itself is therefore never kept.
    if (keptBytes_ + block->capacity > kKeepLimit)
    {
        FreeBlock(block);
        return;
    }
    kept_.push_back(block);
    keptBytes_ += block->capacity;
}

// Frees idle blocks only. Those still in use are not in kept_ and come back through Recycle later,
// so the allocator remains usable.
void VkAllocator::clear()
{
    ZelLockGuard guard(*lock_, __LINE__, __FILE__);
    for (VkBufferMemory* b : kept_)
        FreeBlock(b);
    kept_.clear();
    keptBytes_ = 0;
}

} // namespace ncnn
