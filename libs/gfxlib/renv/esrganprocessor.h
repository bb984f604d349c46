// One loaded Real-ESRGAN network on one GPU, enlarging an image held in memory tile by tile:
// the runner's own shaders cut each tile with its margin out of the pixels and write the
// network's result (and the enlarged alpha) into the output.
#pragma once

#include "libs/gfxlib/renv/ncnn/layer.h"
#include "libs/gfxlib/renv/ncnn/mat.h"
#include "libs/gfxlib/renv/ncnn/net.h"
#include "libs/gfxlib/renv/ncnn/pipeline.h"

#include <cstddef>

class EsrganProcessor
{
public:
    // Binds the network to GPU gpuIndex with the run options (Vulkan, fp16 packed and
    // storage, int8 storage; no reduced-precision arithmetic).
    EsrganProcessor(int gpuIndex, bool testTimeAugmentation);
    ~EsrganProcessor();
    EsrganProcessor(const EsrganProcessor&) = delete;
    EsrganProcessor& operator=(const EsrganProcessor&) = delete;

    // The model text and weights; also builds both shader pipelines (their variant follows
    // the storage options of net.opt at this point) and the x2, x3, x4 alpha Interp layers.
    // 0 on success, -1 when anything cannot be made.
    int Load(const char* paramText, size_t paramSize, const unsigned char* weights, size_t weightSize);

    // input: w x h pixels of c = 3 bytes (R, G, B) or 4 (B, G, R, A), a 2-dimensional Mat of
    // element size c; output: the pre-sized enlargement of the same element size, laid out
    // with the overlap. 0 when done or stopped by the progress callback, -1 on a GPU or
    // network failure.
    int Process(const ncnn::Mat& input, ncnn::Mat& output) const;

    int scale = 4;
    int tilesize = 0;
    int prepadding = 10;
    int overlap = 0;

    ncnn::Net net;

private:
    ncnn::Pipeline* preprocess_ = nullptr;
    ncnn::Pipeline* postprocess_ = nullptr;
    ncnn::Layer* interp_[3] = {nullptr, nullptr, nullptr}; // x2, x3, x4
    bool tta_;
};
