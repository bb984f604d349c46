/*
 * Walks the resource block once in the constructor, noting where each resource lies, and answers
 * later calls from that list. The list holds offsets into the caller's bytes, which are not copied
 * and must outlive the object. GetResolution and RewriteForOutput yield nothing unless the walk
 * reached its end, while Find searches whatever was collected. Numbers are big-endian, hence the
 * byte helpers.
 */
#include "formats/tiff/photoshopresources.h"

#include <cmath>
#include <cstring>

namespace
{

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t Be16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void PutBe16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

bool IsSignature(const uint8_t* p)
{
    static const char* const kSignatures[] = {"8BIM", "AgHg", "DCSR", "PHUT"};
    for (const char* s : kSignatures)
        if (std::memcmp(p, s, 4) == 0) return true;
    return false;
}

// 16.16 fixed point of a resolution, truncated; out-of-range values are clamped.
uint32_t FixedPoint(double dpi)
{
    const double v = dpi * 65536.0;
    // The negated test also sends NaN to 0. As an example, 300 dpi becomes 19660800, or
    // 0x012C0000.
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return uint32_t(v);
}

int32_t ScaledPosition(int32_t position, double scale)
{
    // Halves round up: position 5 at scale 0.5 gives 3, and -5 gives -2.
    const double v = std::floor(double(position) * scale + 0.5);
    if (!(v >= -2147483648.0)) return INT32_MIN;
    if (v > 2147483647.0) return INT32_MAX;
    return int32_t(v);
}

} // namespace

PhotoshopResources::PhotoshopResources(const uint8_t* bytes, size_t count) : data(bytes), size(count)
{
    if (!data || size == 0) return;
    size_t pos = 0;
    // Writers pad the block; a tail too short for a resource header is no resource.
    while (size - pos >= 12)
    {
        const uint8_t* p = data + pos;
        if (!IsSignature(p)) return;
        Resource r;
        r.start = pos;
        r.id = Be16(p + 4);
        // An empty name takes 2 bytes, a name of 3 takes 4 and a name of 4 takes 6.
        const size_t nameField = (size_t(p[6]) + 2) & ~size_t(1); // length byte + name, even
        size_t at = pos + 6 + nameField;
        if (at + 4 > size) return;
        r.dataSize = Be32(data + at);
        r.dataOffset = at + 4;
        // Subtracting avoids overflow with a huge length; the check above keeps dataOffset within
        // size.
        if (r.dataSize > size - r.dataOffset) return;
        r.end = r.dataOffset + r.dataSize + (r.dataSize & 1);
        if (r.end > size) r.end = size; // a missing final pad byte is harmless
        resources.push_back(r);
        pos = r.end;
    }
    // Reached only when no resource was refused; an early return leaves valid false though earlier
    // resources stay listed.
    valid = !resources.empty();
}

const PhotoshopResources::Resource* PhotoshopResources::Find(uint16_t id) const
{
    for (const Resource& r : resources)
        if (r.id == id) return &r;
    return nullptr;
}

bool PhotoshopResources::GetResolution(Resolution* out) const
{
    const Resource* r = valid ? Find(kResolutionInfo) : nullptr;
    if (!r || r->dataSize < 16) return false;
    const uint8_t* p = data + r->dataOffset;
    out->xDpi = Be32(p) / 65536.0;
    out->xUnit = Be16(p + 4);
    out->yDpi = Be32(p + 8) / 65536.0;
    out->yUnit = Be16(p + 12);
    return true;
}

std::vector<uint8_t> PhotoshopResources::RewriteForOutput(double xDpi, bool xPerCm, double yDpi, bool yPerCm,
                                                          double scaleX, double scaleY) const
{
    std::vector<uint8_t> out;
    if (!valid) return out;
    out.reserve(size);
    for (const Resource& r : resources)
    {
        if (r.id == kIptc) continue;
        const size_t at = out.size();
        out.insert(out.end(), data + r.start, data + r.end);
        // Taken after the insert, since growing a vector may move its bytes.
        uint8_t* d = out.data() + at + (r.dataOffset - r.start);
        if (r.id == kResolutionInfo && r.dataSize >= 16)
        {
            PutBe32(d, FixedPoint(xDpi));
            PutBe16(d + 4, xPerCm ? 2 : 1);
            PutBe32(d + 8, FixedPoint(yDpi));
            PutBe16(d + 12, yPerCm ? 2 : 1);
        }
        else if (r.id == kGridAndGuides && r.dataSize >= 16)
        {
            // Held in 64 bits so that the product below cannot wrap. Each guide is a 4-byte
            // position and a direction byte, so two guides need 26 bytes of data.
            const uint64_t guides = Be32(d + 12);
            if (16 + guides * 5 <= r.dataSize)
                for (uint64_t g = 0; g < guides; ++g)
                {
                    uint8_t* guide = d + 16 + g * 5;
                    const double scale = guide[4] == 0 ? scaleX : scaleY;
                    PutBe32(guide, uint32_t(ScaledPosition(int32_t(Be32(guide)), scale)));
                }
        }
    }
    return out;
}
