#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace testsupport
{

// Writes a 24-bit bottom-up BMP a row at a time, so that a photograph of tens of megapixels costs
// one row of memory. fillRow(y, row) fills the row's blue, green, red bytes; the row's padding
// stays zero.
inline bool WriteBmpRows(const std::string& path, int width, int height, uint32_t pixelsPerMetre,
                         const std::function<void(int y, uint8_t* row)>& fillRow)
{
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
    std::vector<uint8_t> header;
    auto put = [&header](uint32_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            header.push_back(uint8_t(v >> (8 * i)));
    };
    header.push_back('B');
    header.push_back('M');
    put(54 + rowBytes * uint32_t(height), 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(uint32_t(width), 4);
    put(uint32_t(height), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(rowBytes * uint32_t(height), 4);
    put(pixelsPerMetre, 4);
    put(pixelsPerMetre, 4);
    put(0, 4);
    put(0, 4);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    std::vector<uint8_t> row(rowBytes, 0);
    for (int y = height - 1; y >= 0 && ok; --y)
    {
        fillRow(y, row.data());
        ok = std::fwrite(row.data(), 1, rowBytes, f) == rowBytes;
    }
    return std::fclose(f) == 0 && ok;
}

} // namespace testsupport
