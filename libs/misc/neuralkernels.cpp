// The OpenCL program of NeuralNetworkOCL. A vector occupies `stride` floats on the device;
// weights of layer l sit in the block stride * stride * (l - 1), the weight from unit k into unit
// j at j + k * stride, with zeros in every padded place, so padded units contribute nothing.
#include "libs/misc/neuralnetwork_opencl.h"

namespace
{
// In CalcLayer with stride 48, item 100 is unit 4 of vector 2; a work group must hold whole
// vectors, because in starts at (lid / stride) * stride. CalcMultiLayerWithSize counts units by
// layerSize but stores them by stride: with 16 and 64, item 37 is unit 5 of vector 2, at 5 + 128 =
// 133. With stride 16, the weight from unit 5 into unit 3 of layer 2 is at 256 + 3 + 80 = 339.
// Padded units come out of CalcLayer as Squash(0) = 0.5, so their zero weights, not their values,
// keep them out of later sums.
constexpr char kText[] = R"CL(
float Squash(float sum)
{
    return 1.0f / (1.0f + exp(-sum));
}

/* One item per (vector, unit): the work group first copies its vectors of the previous layer
   into local memory, then each item sums its unit's inputs. */
__kernel void CalcLayer(__global const float* weights, __global const float* biases, __local float* copy,
                        __global const float* previous, __global float* current, uint stride, int layer,
                        uint previousSize)
{
    const size_t tid = get_global_id(0);
    const size_t lid = get_local_id(0);
    const size_t unit = tid % stride;
    copy[lid] = previous[tid];
    barrier(CLK_LOCAL_MEM_FENCE);
    __global const float* w = weights + (size_t)stride * stride * (size_t)(layer - 1);
    __local const float* in = copy + (lid / stride) * stride;
    w += unit;
    float s0 = biases[(size_t)stride * (size_t)(layer - 1) + unit], s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    if (previousSize <= 64)
    {
        /* A loop the compiler unrolls whole, so the loop over the work items is the inner one. */
#pragma unroll
        for (uint i = 0; i < 64; i += 4)
        {
            if (i < previousSize) s0 += w[(size_t)i * stride] * in[i];
            if (i + 1 < previousSize) s1 += w[(size_t)(i + 1) * stride] * in[i + 1];
            if (i + 2 < previousSize) s2 += w[(size_t)(i + 2) * stride] * in[i + 2];
            if (i + 3 < previousSize) s3 += w[(size_t)(i + 3) * stride] * in[i + 3];
        }
    }
    else
    {
        uint i = 0;
        for (; i + 4 <= previousSize; i += 4)
        {
            s0 += w[(size_t)i * stride] * in[i];
            s1 += w[(size_t)(i + 1) * stride] * in[i + 1];
            s2 += w[(size_t)(i + 2) * stride] * in[i + 2];
            s3 += w[(size_t)(i + 3) * stride] * in[i + 3];
        }
        for (; i < previousSize; i++)
            s0 += w[(size_t)i * stride] * in[i];
    }
    current[tid] = Squash((s0 + s1) + (s2 + s3));
}

/* Several layers of one size in a row: the work group keeps its vectors compacted to the layer
   size in local memory and goes from layer to layer without leaving the kernel. Even steps read
   buffer 1 and write buffer 2, odd steps the other way round. */
__kernel void CalcMultiLayerWithSize(__global const float* weights, __global const float* biases,
                                     __local float* copy, __global float* buffer1, __global float* buffer2,
                                     uint stride, int startLayer, int layerCount, uint layerSize)
{
    const size_t tid = get_global_id(0);
    const size_t lid = get_local_id(0);
    const size_t unit = tid % layerSize;
    const size_t at = unit + (tid / layerSize) * stride;
    __local const float* in = copy + (lid / layerSize) * layerSize;
    for (int l = 0; l < layerCount; l++)
    {
        __global float* input = (l & 1) ? buffer2 : buffer1;
        __global float* output = (l & 1) ? buffer1 : buffer2;
        copy[lid] = input[at];
        barrier(CLK_LOCAL_MEM_FENCE);
        const size_t block = (size_t)(startLayer + l - 1);
        __global const float* w = weights + (size_t)stride * stride * block;
        __global const float* wu = w + unit;
        /* The layer size is a multiple of 16, so the four partial sums need no tail. */
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        for (uint i = 0; i < layerSize; i += 4)
        {
            s0 += wu[(size_t)i * stride] * in[i];
            s1 += wu[(size_t)(i + 1) * stride] * in[i + 1];
            s2 += wu[(size_t)(i + 2) * stride] * in[i + 2];
            s3 += wu[(size_t)(i + 3) * stride] * in[i + 3];
        }
        const float sum = (s0 + s1) + (s2 + s3) + biases[(size_t)stride * block + unit];
        output[at] = Squash(sum);
        barrier(CLK_LOCAL_MEM_FENCE);
    }
}

/* The same steps read straight from global memory; kept to compare the local-memory form with. */
__kernel void DummyCalcMultiLayerWithSize(__global const float* weights, __global const float* biases,
                                          __local float* copy, __global float* buffer1, __global float* buffer2,
                                          uint stride, int startLayer, int layerCount, uint layerSize)
{
    const size_t tid = get_global_id(0);
    const size_t unit = tid % layerSize;
    const size_t base = (tid / layerSize) * stride;
    for (int l = 0; l < layerCount; l++)
    {
        __global float* input = (l & 1) ? buffer2 : buffer1;
        __global float* output = (l & 1) ? buffer1 : buffer2;
        const size_t block = (size_t)(startLayer + l - 1);
        __global const float* w = weights + (size_t)stride * stride * block;
        float sum = 0.0f;
        for (uint i = 0; i < layerSize; i++)
            sum += w[unit + (size_t)i * stride] * input[base + i];
        sum += biases[(size_t)stride * block + unit];
        barrier(CLK_GLOBAL_MEM_FENCE);
        output[base + unit] = Squash(sum);
        barrier(CLK_GLOBAL_MEM_FENCE);
    }
}

/* Element-wise sum of count vectors of vectorSize floats, one item per element. */
__kernel void SumVectors(__global const float* in, __global float* out, uint vectorSize, uint count)
{
    const size_t tid = get_global_id(0);
    float sum = 0.0f;
    for (uint v = 0; v < count; v++)
        sum += in[tid + (size_t)v * vectorSize];
    out[tid] = sum;
}

/* One item per vector: its first vectorSize floats, packed one after the other. */
__kernel void CompactVectors(__global const float* in, __global float* out, uint vectorSize, uint vectorStride)
{
    const size_t tid = get_global_id(0);
    for (uint i = 0; i < vectorSize; i++)
        out[tid * vectorSize + i] = in[tid * vectorStride + i];
}
)CL";
} // namespace

// Leaves out the literal's terminating zero, because BuildProgram passes this length beside the
// text and only source characters should reach the OpenCL compiler. Taken from the array by
// sizeof, it follows edits to the text by itself; sizeof on the pointer kNeuralKernelSource would
// give the size of a pointer instead.
const int32_t kNeuralKernelSourceLength = static_cast<int32_t>(sizeof(kText) - 1);
// BuildProgram looks up CalcLayer, CalcMultiLayerWithSize and CompactVectors by name, and RunBatch
// sets their arguments by position, so a renamed kernel or a moved parameter has to change on both
// sides. In the multi-layer kernel an item reads from global memory only the element it wrote
// itself in the step before, so local fences are enough between steps. The barrier after the copy
// lets the sums see complete vectors; the one closing the step keeps an item from overwriting copy
// while others in the group still sum from it.
const char* const kNeuralKernelSource = kText;
