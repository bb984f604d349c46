// A large image held as blocks of whole rows, each block at least 256 KiB, so that a picture of
// hundreds of megabytes never needs one allocation of its full size.
#pragma once

#include <cstdint>

#include "formats/basicimageinfo.h"
#include "zel/ptrlist.h"

class LineImage : public tc::BasicImageInfo
{
public:
    static constexpr uint32_t kMinBlockBytes = 262144;

    // Raw blocks of rowsPerBlock rows each, owned.
    DynList<void> blocks;
    uint32_t rowBytes = 0;
    uint32_t rowsPerBlock = 0;

    LineImage() = default;
    LineImage(const LineImage&) = delete;
    LineImage& operator=(const LineImage&) = delete;
    ~LineImage() override;

    // A new image with every block allocated, or null when a block cannot be had or the
    // sizes do not fit the block arithmetic.
    static LineImage* Create(int32_t width, int32_t height, const PixelFormat& pixelFormat);

    uint8_t* GetPixelPtr(int64_t x, int64_t y) const;
};
