// Reads one image file: header first (ReadHeader), then rows top to bottom, then Close.
#pragma once

#include <cstdint>
#include <string>

#include "formats/formatbase.h"
#include "formats/imagerow.h"

class FormatDecoder : public FormatBase
{
public:
    // A row of the image's width in the image information's pixel format, made by Open.
    ImageRow* nativeRow = nullptr;

    ~FormatDecoder() override;

    virtual bool SupportsRandomAccess() { return false; }
    // Mode 0: signature only; 1: header; 2: header and metadata; 3: everything needed
    // before rows are read.
    virtual bool ReadHeader(int mode) = 0;
    virtual bool BeginRead() = 0;
    // Row number row counted from the top, into out (image width, native pixel format).
    virtual bool ReadNativeRow(uint32_t row, ImageRow& out) = 0;
    virtual bool ReadRow(ImageRow& out);
    virtual bool SupportsRowSeek() { return false; }

    // Attaches the file (state 1); used by the registry.
    void Attach(ZelFile* f);
    bool Open();
    bool ReadNextRow(ImageRow& out);
    void Close();
    bool Probe();

    void SetSizeAndFormat(int width, int height, const PixelFormat& format);
    void SetResolution(int xunit, int yunit, double xres, double yres);
    void SetSizeFormatAndDpi(int width, int height, const PixelFormat& format, double xdpi, double ydpi);

    // Whole-image buffers are refused above this many pixels, so that a hostile header
    // cannot make a decoder allocate without bound.
    static uint64_t GetPixelLimit();
    static void SetPixelLimit(uint64_t pixels);
    static constexpr uint64_t kDefaultPixelLimit = uint64_t(1) << 30;
    // Whether width x height is positive and within the pixel limit.
    static bool IsWithinPixelLimit(int64_t width, int64_t height);
    // Bytes from the current position to the end of the file (0 when none).
    int64_t GetRemainingBytes() const;

    // Whole-image buffers are also refused above this many bytes; 0, the default, means half
    // of the physical memory.
    static uint64_t GetMemoryBudget();
    static void SetMemoryBudget(uint64_t bytes);
    // Whether a buffer of this many bytes fits the budget; when not, the error says how much
    // is needed and how much is available.
    bool FitsMemoryBudget(uint64_t bytes);
    // The error text for a buffer over the budget.
    static std::string DescribeMemoryNeed(uint64_t bytes);
    // Whether the file can hold the width x height pixels its header claims: at least
    // needed bytes must be available. When not, the error says so, before any work is done
    // for pixels that are not there.
    bool FitsInFile(uint64_t needed, uint64_t available, uint64_t width, uint64_t height);
};

// Closes and deletes a decoder and clears the pointer; null-safe.
void CloseAndDeleteDecoder(FormatDecoder** decoder);
