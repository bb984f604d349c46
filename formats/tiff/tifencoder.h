// Writes baseline TIFF in 16 pixel formats with no, LZW, Deflate or JPEG compression, either
// byte order, the ICC profile, the Photoshop resources and the embedded metadata.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/formatencoder.h"
#include "formats/tiff/tifcodec.h"

class TifEncoder : public FormatEncoder
{
public:
    struct FormatTags
    {
        uint16_t bitsPerSample;
        uint16_t photometric;
        uint16_t samplesPerPixel;
    };

    TifEncoder();
    ~TifEncoder() override;

    void CloseFormat(bool finish) override;
    bool StoresIccProfile() override { return true; }
    bool StoresAssociatedAlpha() override { return true; }
    uint32_t GetFormatCount() override { return 16; }
    const PixelFormat* GetFormats() override;
    bool BeginWrite() override;
    bool WriteRow(const ImageRow& row) override;

    // The tags written for the n-th accepted format.
    static const FormatTags& GetFormatTags(int index);
    // The compression tag value for a format, a size and the chosen setting.
    static uint16_t ChooseCompression(int setting, const PixelFormat& format, int64_t width, int64_t height);

    // Where the directory written at close must link its next directory (0: none); the
    // metadata embedding sets it for a thumbnail directory.
    uint32_t nextDirectory = 0;

private:
    static bool WriteAllProc(TiffClientFile* client, const void* data, uint32_t size);
    static bool PatchWriteProc(TiffClientFile* client, uint64_t position, const uint8_t* data, tmsize_t size,
                               std::vector<uint8_t>* patched);
    void WritePhotoshopResources();
    void Abandon();

    TiffClientFile client;
    TIFF* tif = nullptr;
    // The file offset of the directory the library linked last from the header.
    uint64_t linkedDirectory = 0;
};
