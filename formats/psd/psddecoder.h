// Reads the composite image of a Photoshop document (PSD or PSB) through MagickCore 6 with
// 16-bit quanta: RGB, Lab and CMYK documents of 8, 16 or 32 bits per channel, with at most
// one alpha channel; 32-bit documents arrive at 16 bits per channel. The decoded document is
// kept in a process-wide cache, so that the probe, the header reads and the rows of one file
// decode it once; a decoder shares ownership of the document it reads, so that opening
// another document on another thread never frees pixels still being read.
#pragma once

#include <cstdint>
#include <memory>

#include "formats/formatdecoder.h"

struct PsdDocument;

class PsdDecoder : public FormatDecoder
{
public:
    ~PsdDecoder() override;

    bool ReadHeader(int mode) override;
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t row, ImageRow& out) override;
    bool SupportsRowSeek() override { return true; }

    // The file header's fields, read by the codec itself so that sizes are checked before
    // the library allocates anything for them.
    struct Header
    {
        uint16_t version = 0;
        uint16_t channels = 0;
        uint32_t height = 0;
        uint32_t width = 0;
        uint16_t depth = 0;
        uint16_t mode = 0;
    };
    static bool ParseHeader(const uint8_t* bytes, uint64_t size, Header& header);

    // How many times a document was decoded by the library in this process.
    static uint64_t GetLibraryReadCount();

private:
    std::shared_ptr<const PsdDocument> document;
    bool cmyk = false;
    bool alpha = false;
    int colourChannels = 0;
};
