/*
 * Connects libtiff to ZelFile through client procedures and passes the library's warnings and
 * errors on as codec messages. Constructing a TifCodec installs the handlers; OpenTiffClient then
 * hands the library a TiffClientFile, which the procedures cast back to reach the file.
 * TiffMessagesEnabled is shared by all threads and silences both handlers, while the error count
 * is kept per thread, so a caller can compare it before and after its own library calls.
 */
#include "formats/tiff/tifcodec.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formats/codecmessages.h"
#include "formats/tiff/tifdecoder.h"
#include "formats/tiff/tifencoder.h"
#include "zel/zelfile.h"
#include "zel/zelthread.h"

constinit const PixelFormat PixelFormatCmyka8(0, 0x600A1, kPixelFormatCustomType);
constinit const PixelFormat PixelFormatCmyka16(0, 0x600A2, kPixelFormatCustomType);
constinit const PixelFormat PixelFormatLab8(0, 0xA0019, kPixelFormatCustomType);
constinit const PixelFormat PixelFormatLab16(0, 0xA001A, kPixelFormatCustomType);
constinit const PixelFormat PixelFormatLaba8(0, 0xA0099, kPixelFormatCustomType);
constinit const PixelFormat PixelFormatLaba16(0, 0xA009A, kPixelFormatCustomType);

std::atomic<bool> TiffMessagesEnabled{true};

namespace
{

// A local static is built on first use, so static initialisation order across files does not
// matter.
ZelThreadLock& GateLock()
{
    static ZelThreadLock lock("tiffmessagegate");
    return lock;
}

String& LastFileName()
{
    static String name;
    return name;
}

thread_local uint64_t reportedErrors = 0;

// The library's text without the module name, at most 511 characters, without a leading ": ".
void FormatLibraryMessage(char* text, size_t size, const char* fmt, va_list args)
{
    std::vsnprintf(text, size, fmt ? fmt : "", args);
    // The ranges overlap, hence memmove, and the extra byte carries the terminator along.
    if (text[0] == ':' && text[1] == ' ') std::memmove(text, text + 2, std::strlen(text + 2) + 1);
}

void WarningHandler(const char*, const char* fmt, va_list args)
{
    if (!TiffMessagesEnabled.load()) return;
    char text[512];
    FormatLibraryMessage(text, sizeof(text), fmt, args);
    ReportCodecWarning(text);
}

void ErrorHandler(const char*, const char* fmt, va_list args)
{
    // A gated error is not counted either, so an unchanged count does not prove that a library
    // call succeeded.
    if (!TiffMessagesEnabled.load()) return;
    char text[512];
    FormatLibraryMessage(text, sizeof(text), fmt, args);
    // Many writers store ReferenceBlackWhite with zero denominators; the image is fine.
    if (std::strncmp(text, "ReferenceBlackWhite", 19) == 0 && std::strstr(text, "zero denominator")) return;
    ++reportedErrors;
    ReportCodecError(text);
}

TiffClientFile* Client(thandle_t handle)
{
    return static_cast<TiffClientFile*>(handle);
}

tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t size)
{
    TiffClientFile* c = Client(handle);
    if (!c->file || c->writing || size < 0) return -1;
    tmsize_t done = 0;
    uint8_t* out = static_cast<uint8_t*>(data);
    while (done < size)
    {
        // Read takes a 32-bit count, so large requests go in pieces of at most 1 GiB; 3 GiB takes
        // three reads. A short piece ends the loop and the smaller total is returned.
        const uint32_t chunk = uint32_t(std::min<tmsize_t>(size - done, 0x40000000));
        const uint32_t got = c->file->Read(out + done, chunk);
        done += tmsize_t(got);
        if (got < chunk) break;
    }
    return done;
}

tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t size)
{
    TiffClientFile* c = Client(handle);
    if (!c->file || !c->writing || size < 0 || uint64_t(size) > 0xFFFFFFFFu) return -1;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> patched;
    // The hook sees the position before the write. Exactly size bytes are written either way, so
    // patched must hold at least that many.
    if (c->patchWrite && c->patchWrite(c, uint64_t(c->file->Tell()), bytes, size, &patched))
        bytes = patched.data();
    const bool ok = c->writeAll ? c->writeAll(c, bytes, uint32_t(size))
                                : c->file->Write(bytes, uint32_t(size)) == uint32_t(size);
    if (!ok)
    {
        c->writeFailed = true;
        return 0;
    }
    return size;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    // The library's own "no offset" value must never move the file; it is answered as a
    // failed seek so that nothing is read from or written to the wrong place.
    ZelFile* f = Client(handle)->file;
    if (!f || offset == 0xFFFFFFFFu || offset == toff_t(-1)) return toff_t(-1);
    const int64_t result = f->Seek(int64_t(offset), whence);
    return result < 0 ? toff_t(-1) : toff_t(result);
}

int CloseProc(thandle_t)
{
    // Leaves the ZelFile open: closing the library handle does not close the file under it.
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    ZelFile* f = Client(handle)->file;
    const int64_t length = f ? f->Length() : 0;
    return length < 0 ? 0 : toff_t(length);
}

int MapProc(thandle_t handle, void** base, toff_t* size)
{
    TiffClientFile* c = Client(handle);
    if (!c->file) return 0;
    const int64_t length = c->file->Length();
    // Answering 0 is no error; the library then goes through ReadProc instead of mapped memory.
    if (c->writing || length <= 0 || length > 0xFFFFFFFFll) return 0;
    uint8_t* data = c->file->Map(1);
    if (!data) return 0;
    *base = data;
    *size = toff_t(length);
    return 1;
}

void UnmapProc(thandle_t handle, void*, toff_t)
{
    if (ZelFile* f = Client(handle)->file) f->Unmap();
}

} // namespace

TifCodec::TifCodec()
{
    TIFFSetWarningHandler(&WarningHandler);
    TIFFSetErrorHandler(&ErrorHandler);
}

FormatDecoder* TifCodec::CreateDecoder() const
{
    return new TifDecoder();
}

FormatEncoder* TifCodec::CreateEncoder() const
{
    return new TifEncoder();
}

bool TifCanUseJpegCompression(const PixelFormat& format)
{
    return !format.HasAlpha();
}

void GateTiffMessagesForFile(const String& name)
{
    // One lock covers comparing, setting the gate and storing the name, so the two always belong
    // together. Only the latest name is kept: files A, A, B, A are shown, silent, shown and shown.
    ZelLockGuard guard(GateLock());
    String& last = LastFileName();
    TiffMessagesEnabled.store(name != last);
    last = name;
}

TIFF* OpenTiffClient(TiffClientFile* client, const char* name, const char* mode)
{
    return TIFFClientOpen(name ? name : "", mode, client, &ReadProc, &WriteProc, &SeekProc, &CloseProc,
                          &SizeProc, &MapProc, &UnmapProc);
}

uint64_t TiffReportedErrorCount()
{
    return reportedErrors;
}
