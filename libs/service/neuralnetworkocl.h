// What the network service needs of a neural network evaluated in batches with OpenCL. The
// networks themselves live with the neural subsystem; the service only drives this interface.
#pragma once

#include <cstdint>

#include "zel/ptrlist.h"

class NeuralNetworkOCL
{
public:
    virtual ~NeuralNetworkOCL() = default;

    // Items one run can take: a multiple of the network's chunk between its minimal and
    // optimal batch; 1 without OpenCL buffers.
    virtual int32_t GetBatchCapacity() = 0;
    // The optimal batch from the benchmark configuration; 1 without OpenCL buffers.
    virtual int32_t GetOptimalBatch() = 0;
    // Host array that inputs are written to before a run.
    virtual float* GetInputBuffer() = 0;
    // Floats between the inputs of consecutive items (the widest layer).
    virtual int32_t GetInputStride() = 0;
    // Host array the outputs are read from after a run, packed by output count.
    virtual float* GetOutputBuffer() = 0;
    // Evaluates the batch in the input buffer; false when the evaluation failed.
    virtual bool Run() = 0;
    // Sizes of the first and the last layer, in floats.
    virtual int32_t GetInputCount() = 0;
    virtual int32_t GetOutputCount() = 0;
    // Rounds n up to the chunk, keeps it between the minimal and optimal batch and rebuilds
    // the buffers when the capacity changes. Only while no worker uses the network.
    virtual void SetBatchCapacity(int32_t n) = 0;
    // Items of the next run: rounded up to the chunk, at least the minimal batch and at most
    // the capacity.
    virtual void SetBatchCount(int32_t count) = 0;
};

// The process's OpenCL networks, one per usable device; the list does not own them.
class OCLNetworkPool : public RefList<NeuralNetworkOCL>
{
};
