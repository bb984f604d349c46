// Base of every decoder and encoder: the attached file, the state, the owned image
// information, a scratch buffer and the row counter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/codecmessages.h"
#include "formats/imageinfo.h"

class ZelFile;

class FormatBase
{
public:
    enum State
    {
        kAttached = 1,
        kOpen = 2,
        kClosed = 3,
        kFailed = 4
    };

    int32_t state = kFailed;
    ZelFile* file = nullptr;
    bool report = true;
    tc::ImageInfo* imageInfo = nullptr;
    uint8_t* rowBuffer = nullptr;
    size_t rowBufferSize = 0;
    uint32_t rowCounter = 0;

    FormatBase();
    FormatBase(const FormatBase&) = delete;
    FormatBase& operator=(const FormatBase&) = delete;
    virtual ~FormatBase();

    // The format-specific end of a file. Encoders get true when the file is complete and
    // false when the write is abandoned; decoders always get false.
    virtual void CloseFormat(bool finish);

    // The scratch buffer, at least size bytes (0 fetches the current one). A larger request
    // than the current buffer grows it, keeping its bytes; null when allocation fails.
    uint8_t* GetRowBuffer(size_t size);
    size_t GetRowBufferSize() const { return rowBufferSize; }
    void FreeRowBuffer();
    // Returns the previous value of the report flag.
    bool SetReportErrors(bool on);
    // Closes and frees the attached file; nothing when none.
    void CloseFile();
    // Returns level != -2 whether or not anything was reported.
    bool Report(int level, const char* text);
    bool ReportError(const char* text) { return Report(kCodecError, text); }
    // Writes all n bytes, asking the retry hook after a short write.
    bool WriteAll(const void* data, uint32_t n);

    const tc::ImageInfo* GetImageInfo() const { return imageInfo; }
    int GetState() const { return state; }
    ZelFile* GetFile() const { return file; }
};

// Deletes a decoder or encoder through its virtual destructor and clears the pointer.
void DeleteFormat(FormatBase** format);
template <class T> void DeleteFormat(T** format)
{
    if (!format) return;
    delete *format;
    *format = nullptr;
}
