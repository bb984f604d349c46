/*
 * Read, ReadByte and Skip drain the window from m_pos to m_fill and call Fill only once it is used
 * up, because Fill overwrites it.
 */
#include "formats/bytesource.h"

#include <cstring>

#include "zel/zelfile.h"

// A window of 0 becomes 1, as an empty one could never be filled.
ByteSource::ByteSource(ZelFile* file, uint32_t window) : m_file(file), m_window(window ? window : 1) {}

bool ByteSource::Fill()
{
    m_pos = 0;
    m_fill = m_file ? m_file->Read(m_window.data(), static_cast<uint32_t>(m_window.size())) : 0;
    return m_fill > 0;
}

bool ByteSource::Read(void* dst, uint32_t n)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    while (n > 0)
    {
        // On failure the bytes before the end are already copied and consumed.
        if (m_pos >= m_fill && !Fill()) return false;
        uint32_t k = m_fill - m_pos;
        if (k > n) k = n;
        std::memcpy(out, m_window.data() + m_pos, k);
        m_pos += k;
        out += k;
        n -= k;
    }
    return true;
}

bool ByteSource::ReadByte(uint8_t& value)
{
    if (m_pos >= m_fill && !Fill()) return false;
    value = m_window[m_pos++];
    return true;
}

// Reads what it passes over, so running off the end is noticed.
bool ByteSource::Skip(uint32_t n)
{
    while (n > 0)
    {
        if (m_pos >= m_fill && !Fill()) return false;
        uint32_t k = m_fill - m_pos;
        if (k > n) k = n;
        m_pos += k;
        n -= k;
    }
    return true;
}
