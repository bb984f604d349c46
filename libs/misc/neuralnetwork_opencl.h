// The in-house network evaluated many vectors at a time on an OpenCL device. Training and the
// one-vector evaluations stay those of NeuralNetwork, in double precision on the processor; the
// device holds a float copy of the weights and runs a batch through the kernels of the built-in
// program without reading anything back until the packed outputs.
#pragma once

#include <string>
#include <vector>

#include "libs/misc/neuralnetwork.h"
#include "libs/wxfuncs/openclloader.h"

// One kernel launch of a batch, for a caller that wants to see the plan.
struct OCLLaunch
{
    std::string kernel;
    int32_t layer = 0;      // first layer evaluated (0 for the compaction)
    int32_t layerCount = 0; // layers evaluated by the launch
    uint32_t layerSize = 0; // padded layer size the items are laid out by
    size_t globalSize = 0;
    size_t localSize = 0;
};

// The program's text: its length, then the text.
extern const int32_t kNeuralKernelSourceLength;
extern const char* const kNeuralKernelSource;

class NeuralNetworkOCL : public NeuralNetwork
{
public:
    // The context is the creator's and must outlive the network; device may be null.
    NeuralNetworkOCL(int32_t initialCapacity, int32_t minimumBatch, int32_t chunkSize, OpenCLContext* context,
                     OpenCLDeviceInfo* device);
    ~NeuralNetworkOCL() override;

    void Init(int32_t layerCount, const int32_t* layerSizes, int32_t seed, double learningRate,
              double momentum) override;
    void UploadWeights() override;
    int32_t GetBatchCapacity() override { return ready ? capacity : 1; }
    int32_t GetMaxBatch() override { return ready ? maxBatch : 1; }
    int32_t GetMinBatch() override { return ready ? minBatch : 1; }
    float* GetInputBuffer() override { return hostBuffer.empty() ? nullptr : hostBuffer.data(); }
    int32_t GetInputStride() override { return static_cast<int32_t>(stride); }
    float* GetOutputBuffer() override { return GetInputBuffer(); }
    bool RunBatch() override;
    void SetBatchCapacity(int32_t n) override;
    void SetBatchCount(int32_t n) override;

    OpenCLContext* openclContext = nullptr;
    OpenCLDeviceInfo* device = nullptr;
    bool ready = false;
    uint32_t stride = 0;
    uint32_t maxLocal = 0;
    int32_t capacity = 0;
    int32_t batchCount = 0;
    int32_t maxBatch = 0;
    int32_t minBatch = 0;
    int32_t chunk = 1;
    wxString errorText;
    // When set, every launch of RunBatch is appended here.
    std::vector<OCLLaunch>* launchLog = nullptr;

private:
    void Append(const wxString& text) { errorText += " " + text; }
    bool Fail(cl_int err);
    bool BuildProgram();
    bool CreateBatchBuffers();
    bool CreateWeightBuffers();
    void ReleaseBatchBuffers();
    void ReleaseAll();
    void Log(const char* kernel, int32_t layer, int32_t count, uint32_t size, size_t global, size_t local);

    cl_context clContext = nullptr;
    cl_command_queue queue = nullptr;
    cl_device_id deviceId = nullptr;
    cl_program program = nullptr;
    cl_kernel calcLayer = nullptr;
    cl_kernel calcMultiLayer = nullptr;
    cl_kernel compactVectors = nullptr;
    cl_mem weightBuffer = nullptr;
    cl_mem biasBuffer = nullptr;
    cl_mem bufferA = nullptr;
    cl_mem bufferB = nullptr;
    std::vector<float> hostWeights;
    std::vector<float> hostBiases;
    std::vector<float> hostBuffer;
};
