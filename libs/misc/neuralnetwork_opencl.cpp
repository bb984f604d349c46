/*
 * Runs the network's forward pass on an OpenCL device for many input vectors at once. Init builds
 * the kernels and buffers around one common stride, UploadWeights copies the double weights there
 * as padded floats, and RunBatch sends hostBuffer through the layers and reads the outputs back.
 * SetBatchCapacity reallocates the batch buffers, and SetBatchCount picks how many of their
 * vectors a batch uses. The ready flag ties them together: Init sets it, a failed upload or
 * reallocation clears it, and without it the upload and batch methods do nothing.
 */
#include "libs/misc/neuralnetwork_opencl.h"

#include <algorithm>

namespace
{
// The largest divisor of n that is at most limit, and at least 1.
int64_t LargestDivisorUpTo(int64_t n, int64_t limit)
{
    // For n = 12 and limit 8 this gives 6. A prime n above the limit gives 1, and so does a limit
    // of 0.
    for (int64_t g = std::min(limit, n); g > 1; g--)
        if (n % g == 0) return g;
    return 1;
}

const char* BuildStatusText(cl_build_status status)
{
    switch (status)
    {
    case CL_BUILD_IN_PROGRESS:
        return " buildstatus:CL_BUILD_IN_PROGRESS ";
    case CL_BUILD_ERROR:
        return " buildstatus:CL_BUILD_ERROR ";
    case CL_BUILD_NONE:
        return " buildstatus:CL_BUILD_NONE ";
    case CL_BUILD_SUCCESS:
        return " buildstatus:CL_BUILD_SUCCESS ";
    default:
        return "";
    }
}

template <class T> cl_int Arg(cl_kernel k, cl_uint index, const T& value)
{
    // OpenCL checks this size against the kernel's parameter, so T has to match it: uint32_t for
    // uint, int32_t for int, cl_mem for a global pointer.
    return ocl::SetKernelArg(k, index, sizeof(T), &value);
}

cl_int LocalArg(cl_kernel k, cl_uint index, size_t floats)
{
    // A null value with a size makes OpenCL set aside that much local memory for each work group.
    return ocl::SetKernelArg(k, index, floats * sizeof(float), nullptr);
}
} // namespace

NeuralNetworkOCL::NeuralNetworkOCL(int32_t initialCapacity, int32_t minimumBatch, int32_t chunkSize,
                                   OpenCLContext* context, OpenCLDeviceInfo* deviceInfo)
    : openclContext(context), device(deviceInfo), capacity(initialCapacity), batchCount(initialCapacity),
      maxBatch(initialCapacity), minBatch(minimumBatch), chunk(chunkSize > 0 ? chunkSize : 1)
{
}

NeuralNetworkOCL::~NeuralNetworkOCL()
{
    ReleaseAll();
}

bool NeuralNetworkOCL::Fail(cl_int err)
{
    Append(OpenCLErrorName(err));
    return false;
}

void NeuralNetworkOCL::Init(int32_t count, const int32_t* sizes, int32_t seed, double rate, double mom)
{
    NeuralNetwork::Init(count, sizes, seed, rate, mom);
    ReleaseAll();
    ready = false;
    int32_t widest = 0;
    for (int32_t l = 0; l < count; l++)
        widest = std::max(widest, sizes[l]);
    // Rounds up to a multiple of 16: a widest layer of 49 units gives 64, one of 48 stays at 48.
    stride = static_cast<uint32_t>((widest + 15) / 16 * 16);
    bool ok = false;
    if (openclContext && openclContext->isOpen)
    {
        clContext = openclContext->context;
        queue = openclContext->queue;
        deviceId = openclContext->deviceId;
        // The new weight buffers hold no defined values yet, so UploadWeights has to follow Init
        // before the first RunBatch. Whatever was created before a failure is kept until
        // ReleaseAll.
        ok = BuildProgram() && CreateBatchBuffers() && CreateWeightBuffers();
    }
    ready = ok;
    if (!ok) Append(openclContext ? openclContext->status : wxString());
}

bool NeuralNetworkOCL::BuildProgram()
{
    cl_int err = CL_SUCCESS;
    const char* text = kNeuralKernelSource;
    const size_t length = static_cast<size_t>(kNeuralKernelSourceLength);
    program = ocl::CreateProgramWithSource(clContext, 1, &text, &length, &err);
    if (!program || err != CL_SUCCESS) return Fail(err);
    err = ocl::BuildProgram(program, 1, &deviceId, nullptr);
    if (err != CL_SUCCESS)
    {
        cl_build_status status = CL_BUILD_NONE;
        if (ocl::GetProgramBuildInfo(program, deviceId, CL_PROGRAM_BUILD_STATUS, sizeof(status), &status,
                                     nullptr) == CL_SUCCESS)
            errorText += BuildStatusText(status);
        Append("Error compiling OpenCL program.");
        return Fail(err);
    }
    struct
    {
        const char* name;
        cl_kernel* kernel;
    } kernels[] = {{"CalcLayer", &calcLayer},
                   {"CalcMultiLayerWithSize", &calcMultiLayer},
                   {"CompactVectors", &compactVectors}};
    for (auto& k : kernels)
    {
        *k.kernel = ocl::CreateKernel(program, k.name, &err);
        if (!*k.kernel || err != CL_SUCCESS) return Fail(err);
    }
    // A work group must hold at least one whole vector, hence the start at no less than stride and
    // the failure below it. If the kernels allow 256, stride 48 gives 128, room for 2 vectors, and
    // stride 144 gives 144, room for one.
    uint64_t limit = std::max<uint64_t>(128, stride);
    for (auto& k : kernels)
        limit = std::min<uint64_t>(limit, openclContext->GetKernelWorkGroupSize(*k.kernel));
    maxLocal = static_cast<uint32_t>(limit);
    if (maxLocal < stride)
    {
        Append(wxString::Format("MaxLocalWorkGroupSize too small for one of the kernels. (%d)",
                                static_cast<int>(maxLocal)));
        return false;
    }
    return true;
}

bool NeuralNetworkOCL::CreateBatchBuffers()
{
    if (capacity < 1) capacity = 1;
    const size_t bytes = sizeof(float) * stride * static_cast<size_t>(capacity);
    cl_int err = CL_SUCCESS;
    bufferA = ocl::CreateBuffer(clContext, CL_MEM_READ_WRITE, bytes, nullptr, &err);
    if (!bufferA || err != CL_SUCCESS) return Fail(err);
    bufferB = ocl::CreateBuffer(clContext, CL_MEM_READ_WRITE, bytes, nullptr, &err);
    if (!bufferB || err != CL_SUCCESS) return Fail(err);
    hostBuffer.assign(static_cast<size_t>(stride) * static_cast<size_t>(capacity), 0.0f);
    return true;
}

bool NeuralNetworkOCL::CreateWeightBuffers()
{
    const size_t blocks = static_cast<size_t>(layerCount - 1);
    hostWeights.assign(static_cast<size_t>(stride) * stride * blocks, 0.0f);
    hostBiases.assign(static_cast<size_t>(stride) * blocks, 0.0f);
    const uint64_t items = openclContext->GetMaxWorkItemSize(0);
    if (items < stride)
    {
        Append(wxString::Format("MaxLocalWorkGroupSize too small (%d)", static_cast<int>(items)));
        return false;
    }
    const uint64_t local = openclContext->GetLocalMemSize();
    if (local < 4ull * stride)
    {
        Append(wxString::Format("LocalMemSize too small (%d)", static_cast<int>(local)));
        return false;
    }
    const uint64_t global = openclContext->GetGlobalMemSize();
    // Counts stride * stride weights and stride biases per layer, the input layer included: 3
    // layers at stride 16 ask for 4 * 3 * 16 * 17 = 3264 bytes.
    if (global < 4ull * static_cast<uint64_t>(layerCount) * stride * (stride + 1ull))
    {
        Append(wxString::Format("GlobalMemSize too small (%d)", static_cast<int>(global)));
        return false;
    }
    cl_int err = CL_SUCCESS;
    biasBuffer =
        ocl::CreateBuffer(clContext, CL_MEM_READ_ONLY, sizeof(float) * hostBiases.size(), nullptr, &err);
    if (!biasBuffer || err != CL_SUCCESS) return Fail(err);
    weightBuffer =
        ocl::CreateBuffer(clContext, CL_MEM_READ_ONLY, sizeof(float) * hostWeights.size(), nullptr, &err);
    if (!weightBuffer || err != CL_SUCCESS) return Fail(err);
    return true;
}

void NeuralNetworkOCL::ReleaseBatchBuffers()
{
    if (bufferA) ocl::ReleaseMemObject(bufferA);
    if (bufferB) ocl::ReleaseMemObject(bufferB);
    bufferA = bufferB = nullptr;
    hostBuffer.clear();
}

// Handles are set to null after release, so Init and the destructor can call this in any state,
// even after a partial Init. The context and queue came from openclContext and are not released
// here.
void NeuralNetworkOCL::ReleaseAll()
{
    ReleaseBatchBuffers();
    if (weightBuffer) ocl::ReleaseMemObject(weightBuffer);
    if (biasBuffer) ocl::ReleaseMemObject(biasBuffer);
    weightBuffer = biasBuffer = nullptr;
    for (cl_kernel* k : {&calcLayer, &calcMultiLayer, &compactVectors})
    {
        if (*k) ocl::ReleaseKernel(*k);
        *k = nullptr;
    }
    if (program) ocl::ReleaseProgram(program);
    program = nullptr;
    hostWeights.clear();
    hostBiases.clear();
}

void NeuralNetworkOCL::UploadWeights()
{
    if (!ready) return;
    std::fill(hostWeights.begin(), hostWeights.end(), 0.0f);
    std::fill(hostBiases.begin(), hostBiases.end(), 0.0f);
    for (int32_t l = 1; l < layerCount; l++)
    {
        const size_t inputs = static_cast<size_t>(layerSizes[l - 1]);
        float* block = hostWeights.data() + static_cast<size_t>(stride) * stride * static_cast<size_t>(l - 1);
        float* bias = hostBiases.data() + static_cast<size_t>(stride) * static_cast<size_t>(l - 1);
        for (int32_t j = 0; j < layerSizes[l]; j++)
        {
            // Turns the row of a unit into the kernel's layout: with 3 inputs and stride 16, the
            // weight from unit 2 into unit 1 moves from index 5 to 1 + 2 * 16 = 33. Places not
            // written keep the zeros filled in above, which cancel padded units.
            for (size_t k = 0; k < inputs; k++)
                block[static_cast<size_t>(j) + k * stride] = static_cast<float>(weights[l][j * inputs + k]);
            bias[j] = static_cast<float>(biases[l][j]);
        }
    }
    cl_int err = ocl::EnqueueWriteBuffer(queue, weightBuffer, CL_TRUE, 0, sizeof(float) * hostWeights.size(),
                                         hostWeights.data());
    if (err == CL_SUCCESS)
        err = ocl::EnqueueWriteBuffer(queue, biasBuffer, CL_TRUE, 0, sizeof(float) * hostBiases.size(),
                                      hostBiases.data());
    if (err != CL_SUCCESS)
    {
        // Without matching weights on the device no batch may run; only another Init sets ready
        // again.
        ready = false;
        Append(OpenCLErrorName(err));
    }
}

void NeuralNetworkOCL::Log(const char* kernel, int32_t layer, int32_t count, uint32_t size, size_t global,
                           size_t local)
{
    if (launchLog) launchLog->push_back({kernel, layer, count, size, global, local});
}

// Takes batchCount vectors of stride floats from hostBuffer and leaves the outputs there, packed
// to GetOutputCount() floats per vector, so the inputs have to be written anew for the next batch.
// In between, the two device buffers swap roles as the layers advance.
bool NeuralNetworkOCL::RunBatch()
{
    if (!ready) return false;
    const size_t n = static_cast<size_t>(batchCount);
    cl_int err =
        ocl::EnqueueWriteBuffer(queue, bufferA, CL_TRUE, 0, sizeof(float) * stride * n, hostBuffer.data());
    if (err != CL_SUCCESS) return Fail(err);
    for (cl_kernel k : {calcLayer, calcMultiLayer})
    {
        if ((err = Arg(k, 0, weightBuffer)) != CL_SUCCESS || (err = Arg(k, 1, biasBuffer)) != CL_SUCCESS)
            return Fail(err);
    }
    cl_mem input = bufferA;
    cl_mem output = bufferB;
    int32_t l = 1;
    while (l < layerCount)
    {
        const uint32_t p = static_cast<uint32_t>(layerSizes[l - 1]);
        if (static_cast<uint32_t>(layerSizes[l]) == p)
        {
            // Layer sizes 48, 32, 32, 32, 1 run as CalcLayer for layer 1, one multi-layer launch
            // for layers 2 and 3, and CalcLayer for layer 4.
            int32_t r = 0;
            while (l + r < layerCount && static_cast<uint32_t>(layerSizes[l + r]) == p)
                r++;
            const uint32_t s = (p + 15) / 16 * 16;
            // The local size has to divide the global one, so the vectors per group must divide
            // the batch. A batch of 256 with maxLocal 128 and s = 32 gives g = 4, global 8192 and
            // local 128.
            const size_t g = static_cast<size_t>(LargestDivisorUpTo(batchCount, maxLocal / s));
            const size_t global = n * s;
            const size_t local = g * s;
            const cl_kernel k = calcMultiLayer;
            if ((err = LocalArg(k, 2, g * s)) != CL_SUCCESS || (err = Arg(k, 3, input)) != CL_SUCCESS ||
                (err = Arg(k, 4, output)) != CL_SUCCESS || (err = Arg(k, 5, stride)) != CL_SUCCESS ||
                (err = Arg(k, 6, l)) != CL_SUCCESS || (err = Arg(k, 7, r)) != CL_SUCCESS ||
                (err = Arg(k, 8, s)) != CL_SUCCESS ||
                (err = ocl::EnqueueNDRangeKernel(queue, k, 1, &global, &local)) != CL_SUCCESS)
                return Fail(err);
            Log("CalcMultiLayerWithSize", l, r, s, global, local);
            // After an odd count the result is in the output buffer, after an even one back in
            // the input buffer.
            if (r & 1) std::swap(input, output);
            l += r;
        }
        else
        {
            const size_t g = static_cast<size_t>(LargestDivisorUpTo(batchCount, maxLocal / stride));
            const size_t global = n * stride;
            const size_t local = g * stride;
            const cl_kernel k = calcLayer;
            if ((err = LocalArg(k, 2, g * stride)) != CL_SUCCESS || (err = Arg(k, 3, input)) != CL_SUCCESS ||
                (err = Arg(k, 4, output)) != CL_SUCCESS || (err = Arg(k, 5, stride)) != CL_SUCCESS ||
                (err = Arg(k, 6, l)) != CL_SUCCESS || (err = Arg(k, 7, p)) != CL_SUCCESS ||
                (err = ocl::EnqueueNDRangeKernel(queue, k, 1, &global, &local)) != CL_SUCCESS)
                return Fail(err);
            Log("CalcLayer", l, 1, stride, global, local);
            std::swap(input, output);
            l += 1;
        }
    }
    // The last layer is in input now; pack its outputs into the other buffer.
    const uint32_t outputs = static_cast<uint32_t>(GetOutputCount());
    const size_t G = n;
    // Looks for a group size that divides the batch, first in steps of 32 while the size stays
    // above outputs, then one by one, reaching 1 at the latest. For 100 vectors, maxLocal 128 and
    // 1 output it tries 128, 96, 64 and 32, then goes down to 25.
    int64_t L = maxLocal;
    while (static_cast<int64_t>(G) % L != 0 && L - 32 > static_cast<int64_t>(outputs))
        L -= 32;
    while (static_cast<int64_t>(G) % L != 0)
        L--;
    const size_t local = static_cast<size_t>(L);
    if ((err = Arg(compactVectors, 0, input)) != CL_SUCCESS ||
        (err = Arg(compactVectors, 1, output)) != CL_SUCCESS ||
        (err = Arg(compactVectors, 2, outputs)) != CL_SUCCESS ||
        (err = Arg(compactVectors, 3, stride)) != CL_SUCCESS ||
        (err = ocl::EnqueueNDRangeKernel(queue, compactVectors, 1, &G, &local)) != CL_SUCCESS)
        return Fail(err);
    Log("CompactVectors", 0, 0, outputs, G, local);
    if ((err = ocl::Finish(queue)) != CL_SUCCESS) return Fail(err);
    err = ocl::EnqueueReadBuffer(queue, output, CL_TRUE, 0, sizeof(float) * outputs * n, hostBuffer.data());
    if (err != CL_SUCCESS) return Fail(err);
    return true;
}

// Rounds up to whole chunks, then applies maxBatch and last minBatch, so the minimum wins a
// conflict. With chunk 16, maximum 100 and minimum 32, 110 becomes 112 and then 96, while 5
// becomes 16 and then 32. A changed capacity refills hostBuffer with zeros and may move it, so
// inputs and pointers into it must be renewed.
void NeuralNetworkOCL::SetBatchCapacity(int32_t n)
{
    if (!ready) return;
    int32_t c = (n + chunk - 1) / chunk * chunk;
    while (c > maxBatch)
        c -= chunk;
    while (c < minBatch)
        c += chunk;
    if (c == capacity) return;
    ReleaseBatchBuffers();
    capacity = c;
    batchCount = c;
    ready = CreateBatchBuffers();
}

void NeuralNetworkOCL::SetBatchCount(int32_t n)
{
    if (!ready) return;
    int32_t c = (n + chunk - 1) / chunk * chunk;
    // Here the capacity is applied last, unlike the maximum in SetBatchCapacity, because the
    // buffers hold no more vectors than that. With chunk 16, minimum 32 and capacity 96, 33
    // becomes 48, and 200 becomes 208 and then 96.
    while (c < minBatch)
        c += chunk;
    while (c > capacity)
        c -= chunk;
    batchCount = c;
}
