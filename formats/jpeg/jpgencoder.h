// Writes a JPEG file row by row from gray, RGB or CMYK rows, then puts the source's metadata
// into the finished file. Fatal libjpeg errors report the library's text and leave the
// library by longjmp back to the operation that called it.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "formats/formatencoder.h"
#include "zel/zelstring.h"

class JpgEncoder : public FormatEncoder
{
public:
    struct ErrorManager
    {
        jpeg_error_mgr pub;
        jmp_buf jump;
    };

    struct DestinationManager
    {
        jpeg_destination_mgr pub;
        JpgEncoder* encoder;
        JOCTET* buffer;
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

private:
    bool StartCompress(int components, int colourSpace);
    bool WriteScanline(const uint8_t* data, bool last);
    void WriteMetadata();
    void DestroyLibrary();

    String path;
    ErrorManager* errorManager = nullptr;
    jpeg_compress_struct* cinfo = nullptr;
    int components = 0;
};
