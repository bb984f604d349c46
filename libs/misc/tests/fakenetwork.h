// A network that answers every call at once with one zero output: what the pool's measurement
// and the speed check's flows need of a device's network when the time a batch takes is made up.
#pragma once
#include <cstdint>

#include "libs/misc/oclnetworkpool.h"
#include "libs/service/neuralnetworkbase.h"

class FakeNetwork : public NeuralNetworkBase
{
public:
    FakeNetwork(int32_t cap, OpenCLDeviceInfo* d) : capacity(cap), device(d) {}
    void Train(const double*, const double*) override {}
    const double* Run(const double*) override { return out; }
    const double* RunFloat(const float*) override { return out; }
    int32_t GetBatchCapacity() override { return capacity; }
    int32_t GetMaxBatch() override { return capacity; }
    int32_t GetMinBatch() override { return capacity; }
    float* GetInputBuffer() override { return nullptr; }
    int32_t GetInputStride() override { return 0; }
    float* GetOutputBuffer() override { return nullptr; }
    bool RunBatch() override { return true; }
    void Init(int32_t, const int32_t*, int32_t, double, double) override {}
    int32_t Serialize(int32_t*) override { return 0; }
    void UploadWeights() override {}
    int32_t GetInputCount() override { return 49; }
    int32_t GetOutputCount() override { return 1; }
    void SetBatchCapacity(int32_t) override {}
    void SetBatchCount(int32_t) override {}

    int32_t capacity;
    OpenCLDeviceInfo* device;
    double out[1] = {};
};
