// Small networks the runner tests load: written in the model text format with fp32 weights,
// stored in a model archive of the framework's format.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tiny
{

struct Model
{
    std::string text;
    std::vector<unsigned char> weights;
};

inline void PutF(std::vector<unsigned char>& out, float v)
{
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

// A 1x1 convolution 3 -> 3 with the given matrix (out x in) and no bias, then for scale > 1 a
// nearest enlargement by the scale.
inline Model MixThenNearest(const float m[9], int scale)
{
    Model model;
    const bool up = scale > 1;
    model.text = "7767517\n" + std::to_string(up ? 3 : 2) + " " + std::to_string(up ? 3 : 2) + "\n";
    model.text += "Input in 0 1 data\n";
    model.text += std::string("Convolution mix 1 1 data ") + (up ? "x" : "output") + " 0=3 1=1 5=0 6=9\n";
    if (up)
    {
        const std::string f = std::to_string(scale) + ".0";
        model.text += "Interp up 1 1 x output 0=1 1=" + f + " 2=" + f + "\n";
    }
    unsigned char tag[4] = {0, 0, 0, 0};
    model.weights.assign(tag, tag + 4);
    for (int i = 0; i < 9; i++)
        PutF(model.weights, m[i]);
    return model;
}

inline Model IdentityThenNearest(int scale)
{
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return MixThenNearest(id, scale);
}

// A 3x3 convolution 3 -> 3 with random weights and bias (no symmetry, so flips and transposes
// of its input give different results), then the nearest enlargement.
inline Model RandomConvThenNearest(int scale, unsigned seed)
{
    Model model;
    const bool up = scale > 1;
    model.text = "7767517\n" + std::to_string(up ? 3 : 2) + " " + std::to_string(up ? 3 : 2) + "\n";
    model.text += "Input in 0 1 data\n";
    model.text += std::string("Convolution c 1 1 data ") + (up ? "x" : "output") + " 0=3 1=3 4=1 5=1 6=81\n";
    if (up)
    {
        const std::string f = std::to_string(scale) + ".0";
        model.text += "Interp up 1 1 x output 0=1 1=" + f + " 2=" + f + "\n";
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> wd(-0.25f, 0.45f), bd(-0.1f, 0.1f);
    unsigned char tag[4] = {0, 0, 0, 0};
    model.weights.assign(tag, tag + 4);
    for (int i = 0; i < 81; i++)
        PutF(model.weights, wd(rng));
    for (int i = 0; i < 3; i++)
        PutF(model.weights, bd(rng));
    return model;
}

// An archive of named entries in the framework's format: uint32 table length, then per entry
// the name with its NUL, int32 offset (from the first table byte), int32 size, int32 flag.
inline std::vector<unsigned char>
Archive(const std::vector<std::pair<std::string, std::vector<unsigned char>>>& entries)
{
    size_t table = 0;
    for (const auto& e : entries)
        table += e.first.size() + 1 + 12;
    std::vector<unsigned char> out(4 + table);
    const uint32_t L = static_cast<uint32_t>(table);
    std::memcpy(out.data(), &L, 4);
    size_t at = 4;
    int32_t dataOffset = static_cast<int32_t>(table);
    for (const auto& e : entries)
    {
        std::memcpy(out.data() + at, e.first.c_str(), e.first.size() + 1);
        at += e.first.size() + 1;
        const int32_t size = static_cast<int32_t>(e.second.size()), flag = 0;
        std::memcpy(out.data() + at, &dataOffset, 4);
        std::memcpy(out.data() + at + 4, &size, 4);
        std::memcpy(out.data() + at + 8, &flag, 4);
        at += 12;
        dataOffset += size;
    }
    for (const auto& e : entries)
        out.insert(out.end(), e.second.begin(), e.second.end());
    return out;
}

inline std::vector<unsigned char> Bytes(const std::string& s)
{
    return std::vector<unsigned char>(s.begin(), s.end());
}

inline void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace tiny
