/*
 * Joins an ICC profile from the markers libjpeg saved, and splits one up for writing. Reading
 * files the pieces by sequence number, then looks for gaps and adds up the lengths, and only then
 * allocates and copies, so the markers may come in any order.
 */
#include "formats/jpeg/jpegicc.h"

#include <cstring>
#include <vector>

#include "zel/zelmem.h"

namespace
{
const char kIccSignature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
}

bool IsJpegIccMarker(const jpeg_marker_struct* m)
{
    // The length is tested before the signature is compared, and it also covers the two number
    // bytes read later.
    return m && m->marker == JPEG_APP0 + 2 && m->data_length >= kJpegIccHeaderSize && m->data &&
           std::memcmp(m->data, kIccSignature, sizeof kIccSignature) == 0;
}

uint8_t* ReassembleJpegIccProfile(const jpeg_marker_struct* markers, uint32_t* size)
{
    if (size) *size = 0;
    int total = -1;
    // Each piece by its sequence number; null while not seen.
    std::vector<const jpeg_marker_struct*> pieces(256, nullptr);
    for (const jpeg_marker_struct* m = markers; m; m = m->next)
    {
        if (!IsJpegIccMarker(m)) continue;
        int seq = m->data[12];
        int count = m->data[13];
        if (total < 0) total = count;
        // The first piece fixes the total. The count is a single byte, so a sequence number that
        // passes stays within the 256 slots.
        if (count != total || seq == 0 || seq > total || pieces[seq]) return nullptr;
        pieces[seq] = m;
    }
    // Still -1 when no marker held a piece.
    if (total <= 0) return nullptr;
    uint64_t length = 0;
    for (int i = 1; i <= total; i++)
    {
        if (!pieces[i]) return nullptr;
        // Cannot wrap below zero, since IsJpegIccMarker demanded at least the header size.
        length += pieces[i]->data_length - kJpegIccHeaderSize;
    }
    if (length == 0 || length > 0xFFFFFFFFu) return nullptr;
    uint8_t* profile = static_cast<uint8_t*>(ZelMalloc(length));
    if (!profile) return nullptr;
    uint64_t offset = 0;
    for (int i = 1; i <= total; i++)
    {
        uint32_t n = pieces[i]->data_length - kJpegIccHeaderSize;
        std::memcpy(profile + offset, pieces[i]->data + kJpegIccHeaderSize, n);
        offset += n;
    }
    if (size) *size = static_cast<uint32_t>(length);
    return profile;
}

uint32_t JpegIccMarkerCount(uint32_t size)
{
    // Rounds up: 65519 bytes need one marker, 65520 need two. The 64-bit sum keeps sizes near 4
    // GiB from wrapping.
    return static_cast<uint32_t>((uint64_t(size) + kJpegIccMaxPiece - 1) / kJpegIccMaxPiece);
}

void WriteJpegIccMarkers(j_compress_ptr cinfo, const uint8_t* profile, uint32_t size)
{
    uint32_t count = JpegIccMarkerCount(size);
    // The marker count is one byte; a profile that needs more cannot be embedded.
    if (!profile || count == 0 || count > 255) return;
    uint32_t offset = 0;
    for (uint32_t seq = 1; seq <= count; seq++)
    {
        // A profile of 70000 bytes goes out as 65519 and 4481. A full piece with its header makes
        // 65533 bytes, which the two length bytes bring to the 65535 a JPEG segment can state.
        uint32_t piece = size - offset < kJpegIccMaxPiece ? size - offset : kJpegIccMaxPiece;
        jpeg_write_m_header(cinfo, JPEG_APP0 + 2, piece + kJpegIccHeaderSize);
        for (char c : kIccSignature)
            jpeg_write_m_byte(cinfo, static_cast<uint8_t>(c));
        jpeg_write_m_byte(cinfo, static_cast<int>(seq));
        jpeg_write_m_byte(cinfo, static_cast<int>(count));
        for (uint32_t i = 0; i < piece; i++)
            jpeg_write_m_byte(cinfo, profile[offset + i]);
        offset += piece;
    }
}
