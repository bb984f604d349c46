// An ICC profile carried with an image, and a plain owned byte block (the Photoshop
// image-resource block of a source).
#pragma once

#include <cstdint>

#include "zel/zelstring.h"

class IccProfile
{
public:
    uint8_t* data = nullptr;
    uint32_t size = 0;
    String name;

    IccProfile();
    IccProfile(const IccProfile&) = delete;
    IccProfile& operator=(const IccProfile&) = delete;
    ~IccProfile();

    // Copies the bytes; false when they cannot be allocated (the profile is then empty).
    bool Set(const uint8_t* bytes, uint32_t count, const char* profileName);
    const uint8_t* GetData() const { return data; }
    uint32_t GetSize() const { return size; }
};

class DataBlock
{
public:
    uint8_t* data = nullptr;
    uint32_t size = 0;

    // Keeps a copy; when it cannot be allocated the size is 0.
    DataBlock(const uint8_t* bytes, uint32_t count);
    DataBlock(const DataBlock& other) : DataBlock(other.data, other.size) {}
    DataBlock& operator=(const DataBlock&) = delete;
    ~DataBlock();
};
