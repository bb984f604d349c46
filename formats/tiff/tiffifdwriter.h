// A small writer of TIFF directories (IFDs) for a known file position: the entries, sorted by
// tag, their out-of-line values and any sub-directories, with every offset absolute in the
// file and in the file's byte order. Used to append the Exif, GPS and thumbnail directories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TiffIfdWriter
{
public:
    explicit TiffIfdWriter(bool bigEndian);

    bool IsBigEndian() const { return big; }
    bool IsEmpty() const { return entries.empty(); }

    // An entry whose value bytes are already in the file's byte order; count is the number
    // of values of the type. A second entry with the same tag replaces the first.
    void Add(uint16_t tag, uint16_t type, uint32_t count, const uint8_t* value, size_t size);
    // A LONG entry that points to the given bytes, placed among this directory's values
    // (the thumbnail image of an IFD1).
    void AddOffsetData(uint16_t tag, const uint8_t* data, size_t size);
    // A LONG entry that points to a directory written after this one's values.
    TiffIfdWriter& AddSubDirectory(uint16_t tag);

    // The bytes of this directory, its values and sub-directories as they must lie at the
    // file offset base; empty when an offset would not fit 32 bits.
    std::vector<uint8_t> Serialize(uint64_t base) const;
    // The byte count Serialize gives.
    uint64_t GetSize() const;

    // Byte-order helpers for value bytes.
    void Put16(uint8_t* p, uint16_t v) const;
    void Put32(uint8_t* p, uint32_t v) const;

private:
    struct Entry
    {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> value;
        std::unique_ptr<TiffIfdWriter> sub;
        bool offsetData = false;
    };

    uint64_t OwnSize() const;
    bool SerializeInto(std::vector<uint8_t>& out, uint64_t base) const;

    bool big;
    std::vector<Entry> entries;
};
