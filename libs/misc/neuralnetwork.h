// The in-house network: a fully connected perceptron with sigmoid units, trained by
// back-propagation with momentum, evaluated on the processor in double precision and kept in
// a compact serialised form. The enlargement filters program against NeuralNetworkBase.
#pragma once

#include <cstdint>
#include <vector>

#include "libs/service/neuralnetworkbase.h"

class NeuralNetwork : public NeuralNetworkBase
{
public:
    NeuralNetwork() = default;
    NeuralNetwork(const NeuralNetwork&) = delete;
    NeuralNetwork& operator=(const NeuralNetwork&) = delete;
    ~NeuralNetwork() override = default;

    void Train(const double* input, const double* target) override;
    const double* Run(const double* input) override;
    const double* RunFloat(const float* input) override;
    int32_t GetBatchCapacity() override { return 1; }
    int32_t GetMaxBatch() override { return 1; }
    int32_t GetMinBatch() override { return 1; }
    float* GetInputBuffer() override { return nullptr; }
    int32_t GetInputStride() override { return 0; }
    float* GetOutputBuffer() override { return nullptr; }
    bool RunBatch() override { return false; }
    void Init(int32_t layerCount, const int32_t* layerSizes, int32_t seed, double learningRate,
              double momentum) override;
    int32_t Serialize(int32_t* out) override;
    void UploadWeights() override {}
    int32_t GetInputCount() override { return layerCount > 0 ? layerSizes[0] : 0; }
    int32_t GetOutputCount() override { return layerCount > 0 ? layerSizes[layerCount - 1] : 0; }
    void SetBatchCapacity(int32_t) override {}
    void SetBatchCount(int32_t) override {}

    // Layer l >= 1 has layerSizes[l] units; weights[l] holds, unit after unit, the
    // layerSizes[l - 1] weights into that unit (index j * layerSizes[l - 1] + k).
    int32_t layerCount = 0;
    std::vector<int32_t> layerSizes;
    std::vector<std::vector<double>> activations;
    std::vector<std::vector<double>> deltas;
    std::vector<std::vector<double>> weights;
    std::vector<std::vector<double>> biases;
    std::vector<std::vector<double>> weightSteps;
    std::vector<std::vector<double>> biasSteps;
    double learningRate = 0;
    double momentum = 0;

private:
    void Forward();
};

// Loads the length-prefixed serialised network at blob into network (a new NeuralNetwork,
// owned by the caller, when network is null). Null, with a given network left untouched, for
// fewer than 2 or more than 64 layers, a layer size outside 1..65536, or fewer bytes than the
// sizes need.
NeuralNetwork* DeserializeNetwork(const int32_t* blob, NeuralNetworkBase* network);

// The network the enlargement filters use, compiled in: the 32-bit length, then the data.
extern const unsigned char kBuiltinNetworkBlob[];
extern const uint32_t kBuiltinNetworkBlobSize;
