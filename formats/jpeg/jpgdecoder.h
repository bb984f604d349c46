// Reads a JPEG file row by row. A fatal libjpeg error leaves the library by longjmp back to
// the operation that called it, never by an exception through the library's frames.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "formats/formatdecoder.h"

class JpgDecoder : public FormatDecoder
{
public:
    struct ErrorManager
    {
        jpeg_error_mgr pub;
        jmp_buf jump;
        char message[JMSG_LENGTH_MAX];
        // The library's own message routine, called for everything after the check below.
        void (*libraryEmit)(j_common_ptr cinfo, int level);
        // Set once the library warned that the compressed data ran out with the file: from
        // there on it makes up what it decodes, so no further row may be delivered.
        bool dataEnded;
    };

    struct SourceManager
    {
        jpeg_source_mgr pub;
        uint8_t* buffer;
        ZelFile* file;
        // Set once the file gave out before the library had all it asked for.
        bool hitEnd;
    };

    static constexpr uint32_t kInputBufferSize = 2048;

    JpgDecoder();
    ~JpgDecoder() override;

    void CloseFormat(bool finish) override;
    bool ReadHeader(int mode) override;
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t row, ImageRow& out) override;

private:
    bool ProbeSignature();
    // The library steps, each under its own jump point; false after a library error.
    bool StartDecompress();
    bool ReadScanline(uint8_t* buffer);
    void ReadResolution(const tcMetadata* metadata, double* xres, int* xunit, double* yres, int* yunit);
    void ReadIccProfile();
    bool FailWithLibraryMessage();
    void ReportTruncation();
    // Fails the current and every later row once the data has run out.
    bool EndOfData();
    void DestroyLibrary();

    ErrorManager errorManager;
    jpeg_decompress_struct cinfo;
    SourceManager* source = nullptr;
    bool created = false;
    // After a library error the decompressor's state is undefined: no further rows.
    bool broken = false;
    // The library delivers colour rows as B, G, R already.
    bool bgrRows = false;
    bool truncationReported = false;
};
