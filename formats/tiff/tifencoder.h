// Writes baseline TIFF in 16 pixel formats with no, LZW, Deflate or JPEG compression, either
// byte order, the ICC profile, the Photoshop resources and the embedded metadata. LZW and
// Deflate strips are compressed by BandWorkers, each worker with the library's own codec on an
// image of its own that only lives in memory, and the finished strips are written into the
// file as they are, in order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/bandworkers.h"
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

    // A worker's in-memory image, through which the library compresses its strips.
    struct StripCoder
    {
        TIFF* tif = nullptr;
        std::vector<uint8_t> sink;
        uint64_t length = 0;
    };

    // Strips per band of compressed strips: about a quarter of a megabyte, at least one strip.
    static int StripsPerBand(uint32_t rowsPerStrip, uint64_t rowBytes);

private:
    struct StripBand
    {
        std::vector<uint8_t> rows;
        uint32_t firstStrip = 0;
        uint32_t rowCount = 0;
        // The compressed strips one after another, and where each ends.
        std::vector<uint8_t> out;
        std::vector<size_t> ends;
    };
    bool StartStripWorkers(const FormatTags& tags, uint16_t compression, uint16_t extra);
    bool CompressStrips(StripBand& band, StripCoder& coder);
    bool WriteFinishedStrips(int waitFor);
    void PrepareRow(const uint8_t* from, uint8_t* to, const PixelFormat& format, int width) const;
    void StopStripWorkers();

    static bool WriteAllProc(TiffClientFile* client, const void* data, uint32_t size);
    static bool PatchWriteProc(TiffClientFile* client, uint64_t position, const uint8_t* data, tmsize_t size,
                               std::vector<uint8_t>* patched);
    void WritePhotoshopResources();
    void Abandon();

    TiffClientFile client;
    TIFF* tif = nullptr;
    // The file offset of the directory the library linked last from the header.
    uint64_t linkedDirectory = 0;

    std::unique_ptr<BandWorkers> stripWorkers;
    std::vector<StripBand> stripBands;
    std::vector<StripCoder> coders;
    // What each worker's image is made with.
    FormatTags coderTags{};
    uint16_t coderCompression = 0;
    uint16_t coderExtra = 0;
    uint32_t rowsPerStrip = 1;
    uint64_t stripRowBytes = 0;
    uint32_t rowsPerBand = 1;
    uint32_t rowsInBand = 0;
    bool stripsFailed = false;
};
