// An accessor over an in-memory ZelImage. Rows in the accessor's own format are copied,
// other formats converted; where possible it hands out pointers into the image itself.
#pragma once

#include "libs/gfxlib/imageaccessor.h"
#include "libs/gfxlib/valuearray.h"
#include "zel/zelimage.h"

enum ZelImageAccessorMode : int32_t
{
    kAccessRead = 0,
    kAccessWrite = 1,
    kAccessReadWrite = 2
};

class ZelImageAccessor : public ImageAccessor
{
public:
    struct SourceScanLines
    {
        GfxFilter* reader = nullptr;
        bool used = false;
        ValueArray<uint8_t*> rows;
    };

    ZelImage* image = nullptr;
    int32_t mode = kAccessRead;
    int32_t originX = 0, originY = 0;
    int32_t width = 0, height = 0;
    bool directWriteOpen = false;
    DynList<SourceScanLines> directRows;

    ZelImageAccessor();
    ZelImageAccessor(ZelImage* image, int32_t mode);
    ~ZelImageAccessor() override;

    void SetImage(ZelImage* image, int32_t mode);
    void SetPlacement(int32_t originX, int32_t originY, int32_t width, int32_t height);

    int32_t GetWidth() override { return width; }
    int32_t GetHeight() override { return height; }
    void RemoveReader(GfxFilter* reader) override;
    uint8_t* GetWriteBuffer(int32_t x, int32_t y, int32_t width, GfxFilter* writer) override;
    void FlushWriteBuffer(GfxFilter* writer) override;
    void ReadRowData(int32_t x, int32_t y, int32_t count, uint8_t* dst, GfxFilter* reader) override;
    void WriteRowData(int32_t x, int32_t y, int32_t count, const uint8_t* src, GfxFilter* writer) override;
    int GetFormatMatch(const PixelFormat& other) override;
    // Only rows in the image's own format: a copy touches nothing but the image, while a
    // conversion may go through shared colour transforms.
    bool ReadRowDataConcurrently(const PixelFormat& f, int32_t x, int32_t y, int32_t count,
                                 uint8_t* dst) override;
    virtual uint8_t** GetDirectRows(const IntRect* rect, GfxFilter* reader);

private:
    // Address of accessor pixel (x, y) inside the image, null when it lies outside.
    uint8_t* PixelAddress(int32_t x, int32_t y, int32_t count);
};
