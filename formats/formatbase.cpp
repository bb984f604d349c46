/*
 * Holds what decoders and encoders share: the attached file, the report flag, the image
 * information and a scratch buffer that grows on demand. The destructor frees the buffer and the
 * information but does not touch the file; CloseFile is the step that closes it.
 */
#include "formats/formatbase.h"

#include <cstring>

#include "zel/zelfile.h"
#include "zel/zelmem.h"

FormatBase::FormatBase() = default;

FormatBase::~FormatBase()
{
    FreeRowBuffer();
    delete imageInfo;
    imageInfo = nullptr;
}

void FormatBase::CloseFormat(bool) {}

uint8_t* FormatBase::GetRowBuffer(size_t size)
{
    if (rowBuffer && size <= rowBufferSize) return rowBuffer;
    if (!rowBuffer && size == 0) return nullptr;
    // A later, larger request must not get the smaller first buffer: callers index it by
    // the size they asked for.
    uint8_t* grown = static_cast<uint8_t*>(ZelMalloc(size));
    // On failure the old buffer and its size stay valid.
    if (!grown) return nullptr;
    if (rowBuffer)
    {
        std::memcpy(grown, rowBuffer, rowBufferSize);
        ZelFree(rowBuffer);
    }
    rowBuffer = grown;
    rowBufferSize = size;
    return rowBuffer;
}

void FormatBase::FreeRowBuffer()
{
    ZelFree(rowBuffer);
    rowBuffer = nullptr;
    rowBufferSize = 0;
}

bool FormatBase::SetReportErrors(bool on)
{
    bool old = report;
    report = on;
    return old;
}

void FormatBase::CloseFile()
{
    if (!file) return;
    file->Close();
    file = nullptr;
}

bool FormatBase::Report(int level, const char* text)
{
    // A silenced error still comes back as false, so callers can return this result directly.
    if (!report) return level != kCodecError;
    return ReportCodecMessage(level, text);
}

bool FormatBase::WriteAll(const void* data, uint32_t n)
{
    if (!file) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    for (;;)
    {
        // A short write resumes where it stopped: with 100 bytes wanted and 60 written, the retry
        // sends the last 40.
        done += file->Write(bytes + done, n - done);
        if (done >= n) return true;
        if (!CodecWriteRetryHook) return false;
        if (!CodecWriteRetryHook("File write error (disk full?)")) return false;
    }
}

void DeleteFormat(FormatBase** format)
{
    if (!format) return;
    delete *format;
    *format = nullptr;
}
