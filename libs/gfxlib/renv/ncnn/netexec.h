// Runs a parsed network on the processor with oneDNN, fp32 throughout.
//
// A plan is made once per input shape and output blob and kept: blob layouts, the buffers
// that hold them with their first and last use, and one primitive per step. Blobs with a
// multiple of the vector block of channels are kept in the blocked layout, which lets a
// Concat of them be channel ranges of one buffer, so the convolutions that feed a dense block
// write straight into their place and the Concat itself copies nothing.
#pragma once

#include "libs/gfxlib/renv/ncnn/mat.h"
#include "libs/gfxlib/renv/ncnn/netgraph.h"

#include <map>
#include <memory>
#include <string>

class ZelThreadLock;

namespace ncnn
{

struct ExecPlan;
struct WeightCache;

class NetExecutor
{
public:
    explicit NetExecutor(const NetGraph& graph);
    ~NetExecutor();
    NetExecutor(const NetExecutor&) = delete;
    NetExecutor& operator=(const NetExecutor&) = delete;

    // inputs: blob index -> fp32 Mat (elempack 1). result: the output blob as a w x h x c fp32
    // Mat. Safe to call from several threads at once.
    bool Run(const std::map<int, Mat>& inputs, int output, Mat& result, std::string& error);

    // Bytes of blob memory the last run held at its peak (for the benchmarks).
    size_t LastPeakBytes() const { return lastPeak_; }

private:
    std::shared_ptr<ExecPlan> GetPlan(const std::map<int, Mat>& inputs, int output, std::string& error);

    const NetGraph& graph_;
    std::unique_ptr<ZelThreadLock> lock_;
    std::map<std::string, std::shared_ptr<ExecPlan>> plans_;
    std::unique_ptr<WeightCache> weights_;
    size_t lastPeak_ = 0;
};

} // namespace ncnn
