// Builds small model texts and weight blobs for the tests: layer lines in the file format,
// with random weights stored fp32 or fp16.
#pragma once

#include "libs/gfxlib/renv/ncnn/mat.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace reference
{

class ModelBuilder
{
public:
    explicit ModelBuilder(unsigned seed = 1) : rng_(seed) {}

    // A layer line: type, name, inputs, outputs, parameters ("0=16 1=3 ...").
    void Layer(const std::string& type, const std::string& name, const std::vector<std::string>& bottoms,
               const std::vector<std::string>& tops, const std::string& params = "")
    {
        std::string line =
            type + " " + name + " " + std::to_string(bottoms.size()) + " " + std::to_string(tops.size());
        for (const auto& b : bottoms)
            line += " " + b;
        for (const auto& t : tops)
            line += " " + t;
        if (!params.empty()) line += " " + params;
        lines_.push_back(line);
        blobs_ += static_cast<int>(tops.size());
    }

    // Convolution weights (out x in x k x k) with its bias, fp16 with tag or fp32 with tag 0.
    void ConvWeights(int count, int bias, bool fp16, double scale)
    {
        std::uniform_real_distribution<double> d(-scale, scale);
        if (fp16)
        {
            Put32(0x01306B47u);
            std::vector<uint16_t> h(count);
            for (auto& x : h)
                x = ncnn::float32_to_float16(static_cast<float>(d(rng_)));
            Bytes(h.data(), h.size() * 2);
            if (count % 2) Put16(0);
        }
        else
        {
            Put32(0);
            for (int i = 0; i < count; i++)
                PutF(static_cast<float>(d(rng_)));
        }
        for (int i = 0; i < bias; i++)
            PutF(static_cast<float>(d(rng_)));
    }
    void Floats(int count, double lo, double hi)
    {
        std::uniform_real_distribution<double> d(lo, hi);
        for (int i = 0; i < count; i++)
            PutF(static_cast<float>(d(rng_)));
    }

    std::string Text() const
    {
        std::string t = "7767517\n" + std::to_string(lines_.size()) + " " + std::to_string(blobs_) + "\n";
        for (const auto& l : lines_)
            t += l + "\n";
        return t;
    }
    const std::vector<unsigned char>& Weights() const { return bin_; }

private:
    void Bytes(const void* p, size_t n)
    {
        const auto* c = static_cast<const unsigned char*>(p);
        bin_.insert(bin_.end(), c, c + n);
    }
    void Put32(uint32_t v) { Bytes(&v, 4); }
    void Put16(uint16_t v) { Bytes(&v, 2); }
    void PutF(float v) { Bytes(&v, 4); }

    std::mt19937 rng_;
    std::vector<std::string> lines_;
    int blobs_ = 0;
    std::vector<unsigned char> bin_;
};

} // namespace reference
