/*
 * Lays out a TIFF directory and everything it points to as one contiguous block. The Add methods
 * collect entries sorted by tag; Serialize works out sizes before it writes, since an offset
 * depends on the length of the parts before it. A directory's fixed part comes first, then its
 * out-of-line values, then its sub-directories, which lay themselves out recursively in the same
 * way.
 */
#include "formats/tiff/tiffifdwriter.h"

#include <algorithm>

namespace
{

// Rounds up to an even count: 5 gives 6, 6 stays 6.
uint64_t Even(uint64_t n)
{
    return (n + 1) & ~uint64_t(1);
}

} // namespace

TiffIfdWriter::TiffIfdWriter(bool bigEndian) : big(bigEndian) {}

void TiffIfdWriter::Put16(uint8_t* p, uint16_t v) const
{
    p[big ? 0 : 1] = uint8_t(v >> 8);
    p[big ? 1 : 0] = uint8_t(v);
}

void TiffIfdWriter::Put32(uint8_t* p, uint32_t v) const
{
    for (int i = 0; i < 4; ++i)
        p[big ? i : 3 - i] = uint8_t(v >> (24 - 8 * i));
}

void TiffIfdWriter::Add(uint16_t tag, uint16_t type, uint32_t count, const uint8_t* value, size_t size)
{
    Entry e{tag, type, count, std::vector<uint8_t>(value, value + size), nullptr};
    auto it = std::lower_bound(entries.begin(), entries.end(), tag,
                               [](const Entry& a, uint16_t t) { return a.tag < t; });
    // Replacing drops the old entry whole, so a reference that AddSubDirectory gave for this tag
    // dies with it.
    if (it != entries.end() && it->tag == tag)
        *it = std::move(e);
    else
        entries.insert(it, std::move(e));
}

void TiffIfdWriter::AddOffsetData(uint16_t tag, const uint8_t* data, size_t size)
{
    Add(tag, 4, 1, data, size);
    auto it = std::lower_bound(entries.begin(), entries.end(), tag,
                               [](const Entry& a, uint16_t t) { return a.tag < t; });
    // Forces the bytes out of line even when four or fewer would fit in the entry.
    it->offsetData = true;
}

TiffIfdWriter& TiffIfdWriter::AddSubDirectory(uint16_t tag)
{
    uint8_t zero[4] = {0, 0, 0, 0};
    Add(tag, 4, 1, zero, 4);
    auto it = std::lower_bound(entries.begin(), entries.end(), tag,
                               [](const Entry& a, uint16_t t) { return a.tag < t; });
    // Held by pointer, so the returned reference survives later insertions that move the entries.
    it->sub = std::make_unique<TiffIfdWriter>(big);
    return *it->sub;
}

uint64_t TiffIfdWriter::OwnSize() const
{
    // Count, entries and next offset: two entries, one of them with a 5-byte value, take 2 + 24 +
    // 4 + 6 = 36 bytes.
    uint64_t size = 2 + 12 * uint64_t(entries.size()) + 4;
    for (const Entry& e : entries)
        if (e.value.size() > 4 || e.offsetData) size += Even(e.value.size());
    return size;
}

uint64_t TiffIfdWriter::GetSize() const
{
    uint64_t size = OwnSize();
    for (const Entry& e : entries)
        if (e.sub) size += e.sub->GetSize();
    return size;
}

bool TiffIfdWriter::SerializeInto(std::vector<uint8_t>& out, uint64_t base) const
{
    // Directories start on a word boundary; every part has an even size.
    if (base & 1 || base + GetSize() > 0xFFFFFFFFu) return false;
    const size_t start = out.size();
    out.resize(start + size_t(OwnSize()), 0);
    uint8_t* dir = out.data() + start;
    Put16(dir, uint16_t(entries.size()));
    // Both cursors count from this directory's start. With those 36 bytes at base 1000, the value
    // lands at 1030 and the first sub-directory at 1036.
    uint64_t dataAt = 2 + 12 * uint64_t(entries.size()) + 4;
    uint64_t subAt = OwnSize();
    // Written only after the loop, because each sub-directory appends to out and may reallocate
    // it; their order here must match the offsets handed out.
    std::vector<std::pair<const TiffIfdWriter*, uint64_t>> subs;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const Entry& e = entries[i];
        uint8_t* p = out.data() + start + 2 + 12 * i;
        Put16(p, e.tag);
        Put16(p + 2, e.type);
        Put32(p + 4, e.count);
        if (e.sub)
        {
            Put32(p + 8, uint32_t(base + subAt));
            subs.emplace_back(e.sub.get(), subAt);
            subAt += e.sub->GetSize();
        }
        else if (e.value.size() > 4 || e.offsetData)
        {
            Put32(p + 8, uint32_t(base + dataAt));
            std::copy(e.value.begin(), e.value.end(), out.begin() + long(start + dataAt));
            dataAt += Even(e.value.size());
        }
        else
            std::copy(e.value.begin(), e.value.end(), p + 8);
    }
    // The next-directory offset stays 0.
    for (const auto& [sub, at] : subs)
        if (!sub->SerializeInto(out, base + at)) return false;
    return true;
}

std::vector<uint8_t> TiffIfdWriter::Serialize(uint64_t base) const
{
    std::vector<uint8_t> out;
    if (!SerializeInto(out, base)) out.clear();
    return out;
}
