// Sequential byte reading through a small read-ahead window, for decoders that consume a
// file a few bytes at a time (run-length data). The file position runs ahead of what has
// been consumed; a decoder that uses it reads nothing else from the file afterwards.
#pragma once

#include <cstdint>
#include <vector>

class ZelFile;

class ByteSource
{
public:
    explicit ByteSource(ZelFile* file, uint32_t window = 65536);

    // False when fewer than n bytes remain.
    bool Read(void* dst, uint32_t n);
    bool ReadByte(uint8_t& value);
    bool Skip(uint32_t n);

private:
    bool Fill();

    ZelFile* m_file;
    std::vector<uint8_t> m_window;
    uint32_t m_fill = 0;
    uint32_t m_pos = 0;
};
