// The parsed network: layers in file order with their parameters and weights, and the blobs
// that join them. Split outputs and Concat inputs keep their own blob entries; channel counts
// are inferred while parsing, so every blob a layer reads has a known count.
#pragma once

#include "libs/gfxlib/renv/ncnn/paramdict.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ncnn
{

enum class LayerKind
{
    Input,
    Split,
    Concat,
    Convolution,
    PReLU,
    PixelShuffle,
    Eltwise,
    BinaryOp,
    Interp,
};

struct GraphLayer
{
    LayerKind kind = LayerKind::Input;
    std::string type;
    std::string name;
    std::vector<int> bottoms;
    std::vector<int> tops;
    ParamDict pd;

    // Convolution: out x in x kernel x kernel weights (fp32 after loading), optional bias,
    // activation 0 none, 1 ReLU, 2 leaky ReLU with activation_slope.
    int num_output = 0;
    int in_channels = 0;
    int kernel = 1;
    int pad = 0;
    int bias_term = 0;
    int weight_data_size = 0;
    int activation = 0;
    float activation_slope = 0.f;
    std::vector<float> weights;
    std::vector<float> bias;

    // PReLU: one slope per channel, or one for all.
    int num_slope = 0;
    std::vector<float> slopes;

    // PixelShuffle: out(c, y r + i, x r + j) = in(c r^2 + i r + j, y, x).
    int upscale = 1;

    // Eltwise sum with one coefficient per input (empty: all 1).
    std::vector<float> coeffs;

    // Interp: 1 nearest, 3 bicubic.
    int resize_type = 0;
    float height_scale = 1.f;
    float width_scale = 1.f;
};

struct GraphBlob
{
    std::string name;
    int producer = -1;
    std::vector<int> consumers;
    int channels = -1;
};

struct NetGraph
{
    std::vector<GraphLayer> layers;
    std::vector<GraphBlob> blobs;
    bool weightsLoaded = false;

    int FindBlob(const std::string& name) const
    {
        for (size_t i = 0; i < blobs.size(); i++)
            if (blobs[i].name == name) return static_cast<int>(i);
        return -1;
    }
};

// The model text (size bytes at text; a NUL ends it early). False with a message on any
// fault: wrong magic, counts that do not match, an unknown layer type, parameters a layer
// cannot run, channel counts that do not fit together.
bool ParseNetText(const char* text, size_t size, NetGraph& graph, std::string& error);
// The weights, read in the order the parsed layers ask for them. Never reads past size; a
// short blob, an unknown storage tag or bytes left over fail with a message.
bool ParseNetWeights(const unsigned char* data, size_t size, NetGraph& graph, std::string& error);

} // namespace ncnn
