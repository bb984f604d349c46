// Baseline TIFF through libtiff, every byte going through the system's own files by client
// procedures. Creating the codec installs the library's process-wide message handlers.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <tiffio.h>

#include "formats/formatcodec.h"
#include "zel/pixelformat.h"

class ZelFile;

class TifCodec : public FormatCodec
{
public:
    TifCodec();

    String GetDescription() const override { return String("TIFF - Tagged Image File Format"); }
    FormatDecoder* CreateDecoder() const override;
    FormatEncoder* CreateEncoder() const override;
    String GetExtensions() const override { return String("tif;tiff"); }

    static FormatCodec* Create() { return new TifCodec(); }
};

// CMYK with a trailing alpha, and CIELab (offset a and b) with and without alpha.
extern const PixelFormat PixelFormatCmyka8;
extern const PixelFormat PixelFormatCmyka16;
extern const PixelFormat PixelFormatLab8;
extern const PixelFormat PixelFormatLab16;
extern const PixelFormat PixelFormatLaba8;
extern const PixelFormat PixelFormatLaba16;

// Whether the TIFF options may offer JPEG compression for a format: only without alpha.
bool TifCanUseJpegCompression(const PixelFormat& format);

// The gate of the library's handlers: header reads of the same file again and again (the
// preview and the job both read them) show the library's header messages only once.
extern std::atomic<bool> TiffMessagesEnabled;
// Sets the gate for a header read of the named file and remembers the name; safe when
// several threads read headers at once.
void GateTiffMessagesForFile(const String& name);

// Client procedures; the client handle is the decoder or encoder whose file does the work.
// A side that is not supported (reading while writing, writing while reading) fails.
struct TiffClientFile
{
    // Null once the file may be gone: every procedure then fails without touching it.
    ZelFile* file = nullptr;
    bool writing = false;
    // Set once a write could not be completed.
    bool writeFailed = false;
    // Called with bytes about to be written at a position; lets the encoder patch its
    // directories. Answers true when it put changed bytes into patched. Null for none.
    bool (*patchWrite)(TiffClientFile* client, uint64_t position, const uint8_t* data, tmsize_t size,
                       std::vector<uint8_t>* patched) = nullptr;
    // Writes all bytes (the encoder's retrying write); null uses the file directly.
    bool (*writeAll)(TiffClientFile* client, const void* data, uint32_t size) = nullptr;
    void* owner = nullptr;
};

// Opens the library on a client file; null on failure.
TIFF* OpenTiffClient(TiffClientFile* client, const char* name, const char* mode);
// How many library errors reached the codec hooks on this thread so far.
uint64_t TiffReportedErrorCount();
