// The operations of a neural network, in the order every implementation keeps them: training
// and evaluation one vector at a time, and the batch slots through which a network evaluated on
// a device takes many vectors at once. It holds no data, so the job service can drive networks
// without linking any of them.
#pragma once

#include <cstdint>

class NeuralNetworkBase
{
public:
    virtual ~NeuralNetworkBase() = default;
    virtual void Train(const double* input, const double* target) = 0;
    virtual const double* Run(const double* input) = 0;
    virtual const double* RunFloat(const float* input) = 0;
    virtual int32_t GetBatchCapacity() = 0;
    virtual int32_t GetMaxBatch() = 0;
    virtual int32_t GetMinBatch() = 0;
    virtual float* GetInputBuffer() = 0;
    virtual int32_t GetInputStride() = 0;
    virtual float* GetOutputBuffer() = 0;
    virtual bool RunBatch() = 0;
    virtual void Init(int32_t layerCount, const int32_t* layerSizes, int32_t seed, double learningRate,
                      double momentum) = 0;
    virtual int32_t Serialize(int32_t* out) = 0;
    virtual void UploadWeights() = 0;
    virtual int32_t GetInputCount() = 0;
    virtual int32_t GetOutputCount() = 0;
    virtual void SetBatchCapacity(int32_t n) = 0;
    virtual void SetBatchCount(int32_t n) = 0;
};
