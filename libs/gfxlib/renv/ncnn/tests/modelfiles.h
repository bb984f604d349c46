// The Real-ESRGAN model files that scripts/setup put into the cache.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace reference
{

inline std::string ModelPath(const std::string& file)
{
    return std::string(OV_MODEL_CACHE) + "/" + file;
}

inline bool ReadModelFile(const std::string& file, std::vector<unsigned char>& out)
{
    std::ifstream in(ModelPath(file), std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !out.empty();
}

} // namespace reference
