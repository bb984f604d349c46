/*
 * Turns uploads, copies, pipeline dispatches and downloads into commands in one Vulkan command
 * buffer, then submits it and waits. Each record call passes through Begin, which opens the buffer
 * on the first step and puts a barrier before later ones. Buffers used by a step go into held_,
 * and the host-side half of a download goes into afterWait_, to run once the GPU has finished.
 * Record calls return nothing: an error sets failed_, further steps are then refused, and
 * submit_and_wait reports -1 and clears the recorder for reuse.
 */
#include "libs/gfxlib/renv/ncnn/command.h"

#include "libs/gfxlib/renv/ncnn/gpu.h"

#include <cstring>

namespace ncnn
{

namespace
{

// One pool offers 64 sets and 64 * 16 = 1024 storage buffers in all. The 16 is an average rather
// than a cap per set: sets of 20 buffers use up the descriptors after 51 sets, and AllocateSet
// then moves on to another pool.
constexpr uint32_t kSetsPerPool = 64;
constexpr uint32_t kBuffersPerSet = 16;

// An allocator named in the options wins; without one the device's shared default serves, so
// callers may leave the option null.
VkAllocator* BlobAllocator(const Option& opt, const VulkanDevice* d)
{
    return opt.blob_vkallocator ? opt.blob_vkallocator : d->default_blob_allocator();
}

VkAllocator* StagingAllocator(const Option& opt, const VulkanDevice* d)
{
    return opt.staging_vkallocator ? opt.staging_vkallocator : d->default_staging_allocator();
}

// Tells the type from the bytes per scalar: elemsize 16 at elempack 4 is fp32. A 4-byte pixel at
// elempack 1 passes as well, which is why callers also require dims == 3 before converting.
bool IsFp32(size_t elemsize, int elempack)
{
    return elempack > 0 && elemsize == 4u * static_cast<size_t>(elempack);
}
// Two bytes per scalar, such as elemsize 8 at elempack 4.
bool IsFp16(size_t elemsize, int elempack)
{
    return elempack > 0 && elemsize == 2u * static_cast<size_t>(elempack);
}

// Copies channel by channel between layouts whose channel steps may differ, converting the
// element type on the way.
void CopyChannels(const uint8_t* src, size_t srcStep, size_t srcElem, uint8_t* dst, size_t dstStep,
                  size_t dstElem, size_t planeElems, int channels, int elempack, int mode)
{
    // An element packs elempack scalars, and the conversions work scalar by scalar: 100 elements
    // at elempack 4 are 400 values.
    const size_t scalars = planeElems * static_cast<size_t>(elempack);
    for (int q = 0; q < channels; q++)
    {
        // Steps count elements, not bytes, so each side is scaled by its own element size. Only
        // the plane itself is copied; padding between channels is left untouched.
        const uint8_t* s = src + srcStep * srcElem * q;
        uint8_t* d = dst + dstStep * dstElem * q;
        if (mode == 0)
            std::memcpy(d, s, planeElems * srcElem);
        else if (mode == 1) // fp32 -> fp16
        {
            const float* sf = reinterpret_cast<const float*>(s);
            uint16_t* dh = reinterpret_cast<uint16_t*>(d);
            for (size_t i = 0; i < scalars; i++)
                dh[i] = float32_to_float16(sf[i]);
        }
        else // fp16 -> fp32
        {
            const uint16_t* sh = reinterpret_cast<const uint16_t*>(s);
            float* df = reinterpret_cast<float*>(d);
            for (size_t i = 0; i < scalars; i++)
                df[i] = float16_to_float32(sh[i]);
        }
    }
}

} // namespace

// Makes the pool and its single primary command buffer. If any of this fails, buffer_ stays null,
// and since reset derives failed_ from that, the recorder refuses work for the rest of its life.
VkCompute::VkCompute(const VulkanDevice* d) : vkdev(d)
{
    if (!vkdev || !vkdev->valid())
    {
        failed_ = true;
        return;
    }
    VkCommandPoolCreateInfo pci{};
    pci.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Clear resets the command buffer on its own, which Vulkan permits only for pools created with
    // this flag.
    pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pci.queueFamilyIndex = vkdev->info.compute_queue_family_index();
    if (vkCreateCommandPool(vkdev->vkdevice(), &pci, nullptr, &pool_) != VK_SUCCESS)
    {
        pool_ = VK_NULL_HANDLE;
        failed_ = true;
        return;
    }
    VkCommandBufferAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    ai.commandPool = pool_;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    if (vkAllocateCommandBuffers(vkdev->vkdevice(), &ai, &buffer_) != VK_SUCCESS)
    {
        buffer_ = VK_NULL_HANDLE;
        failed_ = true;
    }
}

// Drops unsubmitted work first, so that held buffers go back to their allocators while the device
// still exists. The device must therefore outlive the recorder.
VkCompute::~VkCompute()
{
    if (!vkdev || !vkdev->valid()) return;
    reset();
    VkDevice dev = vkdev->vkdevice();
    for (VkDescriptorPool p : setPools_)
        vkDestroyDescriptorPool(dev, p, nullptr);
    if (pool_ != VK_NULL_HANDLE) vkDestroyCommandPool(dev, pool_, nullptr); // frees the command buffer too
}

// The gate for each recorded step. It returns false once an earlier step has failed, so nothing is
// appended after a broken step.
bool VkCompute::Begin()
{
    if (failed_ || buffer_ == VK_NULL_HANDLE) return false;
    if (!recording_)
    {
        VkCommandBufferBeginInfo bi{};
        bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        if (vkBeginCommandBuffer(buffer_, &bi) != VK_SUCCESS)
        {
            failed_ = true;
            return false;
        }
        recording_ = true;
        empty_ = true;
    }
    // The first step has nothing before it to wait for. Host writes to staging memory need no
    // barrier either, because vkQueueSubmit makes earlier host writes visible to the device.
    if (!empty_) Barrier();
    empty_ = false;
    return true;
}

void VkCompute::Barrier()
{
    // Every step may read what any earlier one wrote; one global barrier between steps keeps
    // the order without tracking which buffers overlap.
    VkMemoryBarrier mb{};
    mb.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    mb.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    mb.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT |
                       VK_ACCESS_TRANSFER_WRITE_BIT;
    const VkPipelineStageFlags stages = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
    vkCmdPipelineBarrier(buffer_, stages, stages, 0, 1, &mb, 0, nullptr, 0, nullptr);
}

// Takes a set from the current pool, adding a pool when the existing ones are used up. Sets are
// not freed one by one: Clear resets the pools and starts again at the first, so pools are reused
// across submissions.
VkDescriptorSet VkCompute::AllocateSet(VkDescriptorSetLayout layout)
{
    VkDevice dev = vkdev->vkdevice();
    for (;;)
    {
        if (setPoolInUse_ == setPools_.size())
        {
            VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kSetsPerPool * kBuffersPerSet};
            VkDescriptorPoolCreateInfo dpci{};
            dpci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
            dpci.maxSets = kSetsPerPool;
            dpci.poolSizeCount = 1;
            dpci.pPoolSizes = &size;
            VkDescriptorPool p = VK_NULL_HANDLE;
            if (vkCreateDescriptorPool(dev, &dpci, nullptr, &p) != VK_SUCCESS) return VK_NULL_HANDLE;
            setPools_.push_back(p);
        }
        VkDescriptorSetAllocateInfo ai{};
        ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        ai.descriptorPool = setPools_[setPoolInUse_];
        ai.descriptorSetCount = 1;
        ai.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        const VkResult r = vkAllocateDescriptorSets(dev, &ai, &set);
        if (r == VK_SUCCESS) return set;
        // Only a used-up pool justifies trying the next one; any other error ends the search.
        if (r != VK_ERROR_OUT_OF_POOL_MEMORY && r != VK_ERROR_FRAGMENTED_POOL) return VK_NULL_HANDLE;
        setPoolInUse_++;
    }
}

// Copies src into mapped staging memory right away and records only the staging-to-device copy, so
// src may be changed or released once this returns. dst holds the data only after the submission
// has run.
void VkCompute::record_upload(const Mat& src, VkMat& dst, const Option& opt)
{
    if (src.empty() || !Begin())
    {
        failed_ = true;
        return;
    }
    // The dims test keeps 4-byte pixels in 2-dimensional Mats from being taken for fp32 values.
    const bool toHalf = opt.use_fp16_storage && src.dims == 3 && IsFp32(src.elemsize, src.elempack);
    const size_t elem = toHalf ? src.elemsize / 2 : src.elemsize;
    const bool ok = src.dims == 2
                        ? dst.create(src.w, src.h, elem, src.elempack, BlobAllocator(opt, vkdev))
                        : dst.create(src.w, src.h, src.c, elem, src.elempack, BlobAllocator(opt, vkdev));
    if (!ok)
    {
        failed_ = true;
        return;
    }
    // Sized by dst, since halving happens on the host before the copy: elements of 16 bytes reach
    // staging as 8.
    auto staging = StagingAllocator(opt, vkdev)->fastMalloc(dst.bytes());
    if (!staging || !staging->mapped)
    {
        failed_ = true;
        return;
    }
    // With equal type and channel step one block copy does, padding included. Halving the element
    // size can change the aligned channel step, hence the channel-wise path for the rest.
    const size_t plane = static_cast<size_t>(src.w) * src.h;
    if (!toHalf && src.cstep == dst.cstep)
        std::memcpy(staging->mapped, src.data, dst.bytes());
    else
        CopyChannels(static_cast<const uint8_t*>(src.data), src.cstep, src.elemsize,
                     static_cast<uint8_t*>(staging->mapped), dst.cstep, dst.elemsize, plane, src.c,
                     src.elempack, toHalf ? 1 : 0);
    VkBufferCopy region{0, 0, dst.bytes()};
    vkCmdCopyBuffer(buffer_, staging->buffer, dst.data->buffer, 1, &region);
    // The GPU reads these only at submission. Holding them also keeps the allocator from giving
    // the same memory to a later step of this recording.
    held_.push_back(staging);
    held_.push_back(dst.data);
}

// Records the device-to-staging copy now and leaves the copy into dst to a callback run by
// submit_and_wait. Until then dst has its shape but not the new contents, and after a failure or
// reset the callback is dropped.
void VkCompute::record_download(const VkMat& src, Mat& dst, const Option& opt)
{
    if (src.empty() || !Begin())
    {
        failed_ = true;
        return;
    }
    const bool toFloat = src.dims == 3 && IsFp16(src.elemsize, src.elempack);
    const size_t elem = toFloat ? src.elemsize * 2 : src.elemsize;
    // A full match in shape, element size and packing keeps dst's own memory, so a Mat viewing a
    // caller's buffer is filled in place. That buffer must stay alive until the submission ends.
    const bool reuse = !dst.empty() && dst.dims == src.dims && dst.w == src.w && dst.h == src.h &&
                       dst.c == src.c && dst.elemsize == elem && dst.elempack == src.elempack;
    if (!reuse)
    {
        if (src.dims == 2)
            dst.create(src.w, src.h, elem, src.elempack);
        else
            dst.create(src.w, src.h, src.c, elem, src.elempack);
        if (dst.empty())
        {
            failed_ = true;
            return;
        }
    }
    auto staging = StagingAllocator(opt, vkdev)->fastMalloc(src.bytes());
    if (!staging || !staging->mapped)
    {
        failed_ = true;
        return;
    }
    VkBufferCopy region{0, 0, src.bytes()};
    vkCmdCopyBuffer(buffer_, src.data->buffer, staging->buffer, 1, &region);
    held_.push_back(staging);
    held_.push_back(src.data);
    Mat target = dst; // shares the storage, or views the same foreign memory
    const size_t srcStep = src.cstep, srcElem = src.elemsize;
    afterWait_.push_back(
        [staging, target, srcStep, srcElem, toFloat]() mutable
        {
            const size_t plane = static_cast<size_t>(target.w) * target.h;
            if (!toFloat && srcStep == target.cstep)
                std::memcpy(target.data, staging->mapped, target.total() * target.elemsize);
            else
                CopyChannels(static_cast<const uint8_t*>(staging->mapped), srcStep, srcElem,
                             static_cast<uint8_t*>(target.data), target.cstep, target.elemsize, plane,
                             target.c, target.elempack, toFloat ? 2 : 0);
        });
}

// Device-to-device copy without staging; dst gets fresh memory of src's shape, so later writes to
// one do not show in the other.
void VkCompute::record_clone(const VkMat& src, VkMat& dst, const Option& opt)
{
    if (src.empty() || !Begin() || !dst.create_like(src, BlobAllocator(opt, vkdev)))
    {
        failed_ = true;
        return;
    }
    VkBufferCopy region{0, 0, src.bytes()};
    vkCmdCopyBuffer(buffer_, src.data->buffer, dst.data->buffer, 1, &region);
    held_.push_back(src.data);
    held_.push_back(dst.data);
}

void VkCompute::record_pipeline(const Pipeline* pipeline, const std::vector<VkMat>& bindings,
                                const std::vector<vk_constant_type>& constants, const VkMat& dispatcher)
{
    record_pipeline(pipeline, bindings, constants, dispatcher.w, dispatcher.h, dispatcher.c);
}

// The counts of bindings and constants must match what the pipeline was built with, and the
// extents must be positive. These tests stand before Begin, so a rejected call adds nothing to the
// command buffer.
void VkCompute::record_pipeline(const Pipeline* pipeline, const std::vector<VkMat>& bindings,
                                const std::vector<vk_constant_type>& constants, int w, int h, int c)
{
    if (!pipeline || pipeline->pipeline == VK_NULL_HANDLE ||
        static_cast<int>(bindings.size()) != pipeline->binding_count ||
        static_cast<int>(constants.size()) != pipeline->push_constant_count || w <= 0 || h <= 0 || c <= 0 ||
        !Begin())
    {
        failed_ = true;
        return;
    }
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (pipeline->binding_count > 0)
    {
        set = AllocateSet(pipeline->descriptorset_layout);
        if (set == VK_NULL_HANDLE)
        {
            failed_ = true;
            return;
        }
        // Sized up front because writes keeps pointers into infos; growing the vector inside the
        // loop would leave them dangling.
        std::vector<VkDescriptorBufferInfo> infos(bindings.size());
        std::vector<VkWriteDescriptorSet> writes(bindings.size());
        for (size_t b = 0; b < bindings.size(); b++)
        {
            std::shared_ptr<VkBufferMemory> mem = bindings[b].data;
            if (!mem)
            {
                // A descriptor the shader uses must name a real buffer even when the optional
                // input is absent. The placeholder is made on first need and kept for later
                // recordings.
                if (!placeholder_) placeholder_ = vkdev->default_blob_allocator()->fastMalloc(256);
                mem = placeholder_;
                if (!mem)
                {
                    failed_ = true;
                    return;
                }
            }
            held_.push_back(mem);
            infos[b] = {mem->buffer, 0, VK_WHOLE_SIZE};
            writes[b] = {};
            writes[b].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[b].dstSet = set;
            writes[b].dstBinding = static_cast<uint32_t>(b);
            writes[b].descriptorCount = 1;
            writes[b].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            writes[b].pBufferInfo = &infos[b];
        }
        vkUpdateDescriptorSets(vkdev->vkdevice(), static_cast<uint32_t>(writes.size()), writes.data(), 0,
                               nullptr);
    }
    vkCmdBindPipeline(buffer_, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline->pipeline);
    if (set != VK_NULL_HANDLE)
        vkCmdBindDescriptorSets(buffer_, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline->pipeline_layout, 0, 1,
                                &set, 0, nullptr);
    // Each constant occupies 4 bytes, in the order given.
    if (!constants.empty())
        vkCmdPushConstants(buffer_, pipeline->pipeline_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0,
                           static_cast<uint32_t>(constants.size() * 4), constants.data());
    // Rounds up so the groups cover the whole extent: w = 100 with a local size of 8 gives 107 / 8
    // = 13 groups, or 104 invocations. The shader has to ignore the 4 beyond the edge.
    const uint32_t gx = (static_cast<uint32_t>(w) + pipeline->local_size_x - 1) / pipeline->local_size_x;
    const uint32_t gy = (static_cast<uint32_t>(h) + pipeline->local_size_y - 1) / pipeline->local_size_y;
    const uint32_t gz = (static_cast<uint32_t>(c) + pipeline->local_size_z - 1) / pipeline->local_size_z;
    vkCmdDispatch(buffer_, gx, gy, gz);
}

// Ends the recording, runs it, blocks until the GPU is done and then finishes the downloads. A
// failed record means nothing is submitted, not even the steps before it.
int VkCompute::submit_and_wait()
{
    if (failed_)
    {
        reset();
        return -1;
    }
    if (!recording_) return 0;
    // Makes the copies into staging visible to host reads; waiting for the fence alone does not do
    // that.
    VkMemoryBarrier mb{};
    mb.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    mb.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    mb.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(buffer_, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &mb, 0, nullptr, 0, nullptr);
    bool ok = vkEndCommandBuffer(buffer_) == VK_SUCCESS;
    recording_ = false;
    ok = ok && vkdev->submit_and_wait(buffer_);
    // Runs the download callbacks before Clear, which releases the staging buffers they read.
    if (ok)
        for (auto& f : afterWait_)
            f();
    Clear();
    return ok ? 0 : -1;
}

int VkCompute::reset()
{
    if (recording_)
    {
        vkEndCommandBuffer(buffer_);
        recording_ = false;
    }
    Clear();
    // Forgets errors of single steps, but not a missing command buffer, which cannot be mended
    // here.
    failed_ = buffer_ == VK_NULL_HANDLE;
    return 0;
}

// Must run only when the GPU no longer uses the command buffer: it resets the descriptor pools and
// lets go of the held buffers, which may be handed out again at once.
void VkCompute::Clear()
{
    if (buffer_ != VK_NULL_HANDLE) vkResetCommandBuffer(buffer_, 0);
    for (VkDescriptorPool p : setPools_)
        vkResetDescriptorPool(vkdev->vkdevice(), p, 0);
    setPoolInUse_ = 0;
    held_.clear();
    afterWait_.clear();
    empty_ = true;
}

} // namespace ncnn
