// Writes a JPEG file row by row from gray, RGB or CMYK rows, then puts the source's metadata
// into the finished file. The rows are queued in bands for a pipeline thread that feeds the
// library, so that the job that hands them on never waits for the compression; the bytes the
// library makes are kept with each band and written to the file by the caller's thread when
// it takes the band back. Fatal libjpeg errors keep the library's text and leave the library by
// longjmp back to the operation that called it, on the thread that called it; the text is
// reported by the caller.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "formats/bandworkers.h"
#include "formats/formatencoder.h"
#include "zel/zelstring.h"

class JpgEncoder : public FormatEncoder
{
public:
    struct ErrorManager
    {
        jpeg_error_mgr pub;
        jmp_buf jump;
        char text[JMSG_LENGTH_MAX];
    };

    struct DestinationManager
    {
        jpeg_destination_mgr pub;
        JpgEncoder* encoder;
        JOCTET* buffer;
        // Where the library's bytes go instead of the file while a band is compressed.
        std::vector<uint8_t>* sink;
    };

    static constexpr uint32_t kOutputBufferSize = 4096;

    ~JpgEncoder() override;

    void CloseFormat(bool finish) override;
    bool StoresIccProfile() override { return true; }
    uint32_t GetFormatCount() override { return 4; }
    const PixelFormat* GetFormats() override;
    bool SupportsLargeImages() override { return false; }
    bool BeginWrite() override;
    bool WriteRow(const ImageRow& row) override;

    // The written file's name, known once the file is closed.
    const String& GetPath() const { return path; }

    // Rows per queued band.
    static constexpr int kBandRows = 16;

private:
    struct Band
    {
        std::vector<uint8_t> rows;
        int rowCount = 0;
        bool last = false;
        std::vector<uint8_t> out;
    };

    bool StartCompress(int components, int colourSpace);
    bool CompressBand(Band& band);
    bool WriteFinishedBands(int waitFor);
    void StopPipeline();
    void WriteMetadata();
    void DestroyLibrary();

    String path;
    ErrorManager* errorManager = nullptr;
    jpeg_compress_struct* cinfo = nullptr;
    int components = 0;

    std::unique_ptr<BandWorkers> pipeline;
    std::vector<Band> bands;
    size_t rowBytes = 0;
    int rowsInBand = 0;
    bool failed = false;
};
