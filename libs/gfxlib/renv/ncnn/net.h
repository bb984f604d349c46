// A network loaded from its model text and weights, and the extractors that run it.
//
// The network runs on the processor in fp32. An extractor fed and read with VkMats moves the
// input off the GPU (running what the command has recorded so far) and records the upload of
// the result, so the caller's later GPU steps see it in the storage the options ask for.
#pragma once

#include "libs/gfxlib/renv/ncnn/mat.h"
#include "libs/gfxlib/renv/ncnn/option.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace ncnn
{

class Extractor;
class VkAllocator;
class VkCompute;
class VulkanDevice;
struct NetGraph;
struct NetImpl;

class Net
{
public:
    Net();
    ~Net();
    Net(const Net&) = delete;
    Net& operator=(const Net&) = delete;

    Option opt;

    // 0 on success, -1 when there is no such GPU.
    int set_vulkan_device(int device_index);
    int set_vulkan_device(const VulkanDevice* vkdev);
    const VulkanDevice* vulkan_device() const;

    // The model text, NUL-terminated or of size bytes. 0 on success; -1 with last_error().
    int load_param_mem(const char* mem);
    int load_param_mem(const char* mem, size_t size);
    // The weights, size bytes, after the text. 0 on success; -1 with last_error().
    int load_model(const unsigned char* mem, size_t size);
    void clear();

    Extractor create_extractor() const;

    const std::string& last_error() const;
    // What was parsed (layers, blobs, weights), for inspection.
    const NetGraph& graph() const;

private:
    friend class Extractor;
    std::unique_ptr<NetImpl> d;
};

class Extractor
{
public:
    ~Extractor();
    Extractor(const Extractor&) = delete;
    Extractor& operator=(const Extractor&) = delete;
    Extractor(Extractor&&) noexcept;

    void set_blob_vkallocator(VkAllocator* allocator);
    void set_workspace_vkallocator(VkAllocator* allocator);
    void set_staging_vkallocator(VkAllocator* allocator);

    // 0 on success, -1 for a blob name the network does not have.
    int input(const char* blob_name, const Mat& in);
    int input(const char* blob_name, const VkMat& in);
    // 0 on success; -1 with last_error() when the network cannot run on the given inputs.
    int extract(const char* blob_name, Mat& out);
    int extract(const char* blob_name, VkMat& out, VkCompute& cmd);

    const std::string& last_error() const { return error_; }

private:
    friend class Net;
    explicit Extractor(const Net* net);

    const Net* net_;
    Option opt_;
    std::map<int, Mat> inputs_;
    std::map<int, VkMat> vkInputs_;
    std::string error_;
};

} // namespace ncnn
