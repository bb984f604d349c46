/*
 * Stores an image as separately allocated blocks of whole rows. Create derives the row and block
 * sizes that GetPixelPtr later divides by, so those fields must not change afterwards.
 */
#include "src/cache/lineimage.h"

#include <wx/log.h>

#include "zel/zelmem.h"

LineImage::~LineImage()
{
    for (uint64_t i = 0; i < blocks.Count(); ++i)
        ZelFree(blocks.Get(i));
    blocks.Clear();
}

LineImage* LineImage::Create(int32_t width, int32_t height, const PixelFormat& pixelFormat)
{
    if (width <= 0 || height <= 0) return nullptr;
    const uint64_t bits = static_cast<uint64_t>(pixelFormat.GetBitsPerPixel());
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 7) / 8;
    if (rowBytes == 0 || rowBytes > 0xFFFFFFFFull) return nullptr;
    // Always enough rows to pass the minimum: rows of 12000 bytes give 22 per block, or 264000
    // bytes.
    const uint64_t rowsPerBlock = (rowBytes + kMinBlockBytes) / rowBytes;
    // One block more than needed when the height is a multiple of the block rows; the count
    // and the block size must both stay within the 32-bit fields that address the rows.
    const uint64_t blockCount = (static_cast<uint64_t>(height) + rowsPerBlock) / rowsPerBlock;
    const uint64_t blockBytes = rowBytes * rowsPerBlock;
    if (static_cast<uint64_t>(height) + rowsPerBlock > 0xFFFFFFFFull || blockBytes > 0xFFFFFFFFull)
        return nullptr;

    LineImage* image = new LineImage();
    image->SetSizeAndFormat(width, height, pixelFormat);
    image->rowBytes = static_cast<uint32_t>(rowBytes);
    image->rowsPerBlock = static_cast<uint32_t>(rowsPerBlock);
    wxLog::SetLogLevel(wxLOG_Status);
    image->blocks.Reserve(blockCount);
    for (uint64_t i = 0; i < blockCount; ++i)
    {
        void* block = ZelMalloc(blockBytes);
        if (!block)
        {
            // The destructor frees the blocks added so far.
            delete image;
            return nullptr;
        }
        image->blocks.Add(block);
    }
    return image;
}

// x and y must lie inside the image. With 22 rows of 12000 bytes per block and 24 bits per pixel,
// (10, 50) is block 2, offset 6 * 12000 + 30. Stepping by rowBytes from the result is valid only
// up to the end of the block.
uint8_t* LineImage::GetPixelPtr(int64_t x, int64_t y) const
{
    const uint64_t block = static_cast<uint64_t>(y) / rowsPerBlock;
    const uint64_t offset = (static_cast<uint64_t>(y) % rowsPerBlock) * rowBytes +
                            static_cast<uint64_t>(x) * static_cast<uint64_t>(GetBitsPerPixel()) / 8;
    return static_cast<uint8_t*>(blocks.Get(block)) + offset;
}
