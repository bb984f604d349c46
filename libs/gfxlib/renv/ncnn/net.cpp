/*
 * Binds a parsed graph to the executor that runs it and gives out extractors that feed and read
 * blobs by name. The order is text, then weights, then extraction: loading text drops the
 * executor, and a successful weight load builds a new one. An extractor gathers inputs under blob
 * indices and passes them to that executor. GPU inputs take a detour: they are downloaded, run as
 * processor inputs, and the result is recorded as an upload.
 */
#include "libs/gfxlib/renv/ncnn/net.h"

#include "libs/gfxlib/renv/ncnn/command.h"
#include "libs/gfxlib/renv/ncnn/gpu.h"
#include "libs/gfxlib/renv/ncnn/netexec.h"
#include "libs/gfxlib/renv/ncnn/netgraph.h"

#include <cstring>

namespace ncnn
{

// Members are destroyed in reverse order, so exec goes before the graph it was built from.
struct NetImpl
{
    NetGraph graph;
    std::unique_ptr<NetExecutor> exec;
    const VulkanDevice* vkdev = nullptr;
    std::string error;
};

Net::Net() : d(std::make_unique<NetImpl>()) {}
Net::~Net() = default;

int Net::set_vulkan_device(int device_index)
{
    VulkanDevice* dev = get_gpu_device(device_index);
    if (!dev)
    {
        d->error = "no GPU " + std::to_string(device_index);
        return -1;
    }
    d->vkdev = dev;
    return 0;
}

int Net::set_vulkan_device(const VulkanDevice* vkdev)
{
    d->vkdev = vkdev;
    return vkdev ? 0 : -1;
}

const VulkanDevice* Net::vulkan_device() const
{
    return d->vkdev;
}

int Net::load_param_mem(const char* mem)
{
    return load_param_mem(mem, mem ? std::strlen(mem) : 0);
}

int Net::load_param_mem(const char* mem, size_t size)
{
    // The executor's plans and converted weights belong to the old graph, so it is dropped before
    // the graph changes.
    d->exec.reset();
    if (!ParseNetText(mem, size, d->graph, d->error))
    {
        // An empty graph in place of a half-parsed one makes a following load_model stop at its
        // layers check.
        d->graph = NetGraph();
        return -1;
    }
    d->error.clear();
    return 0;
}

int Net::load_model(const unsigned char* mem, size_t size)
{
    d->exec.reset();
    if (d->graph.layers.empty())
    {
        d->error = "model weights: no model text loaded";
        return -1;
    }
    // On failure exec stays null, so extract reports that the network is not loaded.
    if (!ParseNetWeights(mem, size, d->graph, d->error)) return -1;
    d->exec = std::make_unique<NetExecutor>(d->graph);
    d->error.clear();
    return 0;
}

void Net::clear()
{
    d->exec.reset();
    d->graph = NetGraph();
    d->error.clear();
}

Extractor Net::create_extractor() const
{
    return Extractor(this);
}
const std::string& Net::last_error() const
{
    return d->error;
}
const NetGraph& Net::graph() const
{
    return d->graph;
}

// The options are copied, so allocators set on an extractor do not reach the Net, and later
// changes to the Net's options do not reach the extractor. net_ is a plain pointer: the Net must
// outlive the extractor.
Extractor::Extractor(const Net* net) : net_(net), opt_(net->opt) {}
Extractor::~Extractor() = default;
Extractor::Extractor(Extractor&&) noexcept = default;

void Extractor::set_blob_vkallocator(VkAllocator* allocator)
{
    opt_.blob_vkallocator = allocator;
}
void Extractor::set_workspace_vkallocator(VkAllocator* allocator)
{
    opt_.workspace_vkallocator = allocator;
}
void Extractor::set_staging_vkallocator(VkAllocator* allocator)
{
    opt_.staging_vkallocator = allocator;
}

int Extractor::input(const char* blob_name, const Mat& in)
{
    const int b = blob_name ? net_->graph().FindBlob(blob_name) : -1;
    if (b < 0)
    {
        error_ = std::string("no blob named ") + (blob_name ? blob_name : "(null)");
        return -1;
    }
    // A blob has one source at a time: setting it from the processor forgets its GPU input, and
    // the other overload does the reverse.
    vkInputs_.erase(b);
    inputs_[b] = in;
    return 0;
}

int Extractor::input(const char* blob_name, const VkMat& in)
{
    const int b = blob_name ? net_->graph().FindBlob(blob_name) : -1;
    if (b < 0)
    {
        error_ = std::string("no blob named ") + (blob_name ? blob_name : "(null)");
        return -1;
    }
    inputs_.erase(b);
    vkInputs_[b] = in;
    return 0;
}

int Extractor::extract(const char* blob_name, Mat& out)
{
    const int b = blob_name ? net_->graph().FindBlob(blob_name) : -1;
    if (b < 0)
    {
        error_ = std::string("no blob named ") + (blob_name ? blob_name : "(null)");
        return -1;
    }
    if (!net_->d->exec)
    {
        error_ = "the network is not loaded";
        return -1;
    }
    if (!vkInputs_.empty())
    {
        error_ = "GPU inputs need the extract with a command";
        return -1;
    }
    Mat result;
    // Running into a local Mat leaves out untouched when the run fails.
    if (!net_->d->exec->Run(inputs_, b, result, error_)) return -1;
    out = result;
    return 0;
}

int Extractor::extract(const char* blob_name, VkMat& out, VkCompute& cmd)
{
    if (!cmd.vkdev)
    {
        error_ = "the command has no device";
        return -1;
    }
    // Bring the GPU inputs over: what the command has recorded so far runs first.
    std::map<int, Mat> downloaded;
    for (const auto& kv : vkInputs_)
        cmd.record_download(kv.second, downloaded[kv.first], opt_);
    if (cmd.submit_and_wait() != 0)
    {
        error_ = "the GPU work before the network failed";
        return -1;
    }
    for (auto& kv : downloaded)
    {
        if (kv.second.elemsize != 4 || kv.second.elempack != 1)
        {
            error_ = "network inputs must be fp32 or fp16 values";
            return -1;
        }
        inputs_[kv.first] = kv.second;
    }
    // The processor extract refuses to run while GPU inputs are set, so they are set aside for the
    // call. They come back before r is checked, and the downloaded copies are removed, so the
    // extractor can be used again after success or failure.
    auto vk = std::move(vkInputs_);
    vkInputs_.clear();
    Mat result;
    const int r = extract(blob_name, result);
    vkInputs_ = std::move(vk);
    for (const auto& kv : downloaded)
        inputs_.erase(kv.first);
    if (r != 0) return -1;
    cmd.record_upload(result, out, opt_);
    return 0;
}

} // namespace ncnn
