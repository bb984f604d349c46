#include "formats/exr/exrdecoder.h"

#include <cstring>
#include <exception>
#include <vector>

#include <Imath/half.h>
#include <OpenEXR/IexBaseExc.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfThreading.h>

#include "zel/zelfile.h"

namespace
{

// The library's input stream over the decoder's file. Its contract is to throw at the end of
// the data; the decoder catches that like every other library exception.
class ZelFileIStream : public Imf::IStream
{
public:
    ZelFileIStream(ZelFile* file, const char* name) : Imf::IStream(name), zelFile(file) {}

    bool read(char c[], int n) override
    {
        if (n < 0 || zelFile->Read(c, uint32_t(n)) != uint32_t(n))
            throw IEX_NAMESPACE::InputExc("Unexpected end of file.");
        return zelFile->Tell() < zelFile->Length();
    }
    uint64_t tellg() override { return uint64_t(zelFile->Tell()); }
    void seekg(uint64_t pos) override
    {
        if (pos > uint64_t(INT64_MAX) || zelFile->Seek(int64_t(pos), 0) != int64_t(pos))
            throw IEX_NAMESPACE::InputExc("Seek past the end of the file.");
    }

private:
    ZelFile* zelFile;
};

const uint8_t kMagic[4] = {0x76, 0x2F, 0x31, 0x01};

} // namespace

struct ExrDecoder::Library
{
    ZelFileIStream stream;
    Imf::RgbaInputFile input;
    Library(ZelFile* file, const char* name) : stream(file, name), input(stream, Imf::globalThreadCount()) {}
};

ExrDecoder::ExrDecoder() = default;

ExrDecoder::~ExrDecoder()
{
    Release();
}

void ExrDecoder::Release()
{
    library.reset();
    minX = minY = INT_MAX;
    maxX = maxY = INT_MIN;
}

void ExrDecoder::CloseFormat(bool)
{
    // The library object reads through the caller's file, which may be closed after this.
    Release();
}

bool ExrDecoder::ReadHeader(int mode)
{
    if (!file) return false;
    Release();
    if (mode == 0)
    {
        uint8_t head[4];
        if (file->Read(head, 4) != 4) return ReportError("File truncated");
        return std::memcmp(head, kMagic, 4) == 0;
    }
    try
    {
        file->Seek(0, 0);
        const wxString name = file->GetName();
        library = std::make_unique<Library>(file, name.utf8_str().data());
        const Imath::Box2i window = library->input.dataWindow();
        // The window's corners are any 32-bit values: the sides are taken in 64 bits and
        // checked before any buffer is made for them.
        const int64_t width = int64_t(window.max.x) - window.min.x + 1;
        const int64_t height = int64_t(window.max.y) - window.min.y + 1;
        if (!IsWithinPixelLimit(width, height) || width > INT32_MAX / 16)
        {
            Release();
            return ReportError("Unknown image type");
        }
        if (!FitsMemoryBudget(uint64_t(width) * sizeof(Imf::Rgba)))
        {
            Release();
            return false;
        }
        minX = window.min.x, minY = window.min.y, maxX = window.max.x, maxY = window.max.y;
        SetSizeAndFormat(int(width), int(height), PixelFormat(int(kFloatRgbaWord)));
        return true;
    }
    catch (...)
    {
        // An unreadable header: the library's text is not the user's concern.
        Release();
        return false;
    }
}

bool ExrDecoder::ReadNativeRow(uint32_t row, ImageRow& out)
{
    if (!library || !imageInfo || row >= uint32_t(imageInfo->height)) return false;
    const size_t width = size_t(imageInfo->width);
    if (out.GetByteCount() < width * 16 || !out.GetData()) return false;
    Imf::Rgba* line = reinterpret_cast<Imf::Rgba*>(GetRowBuffer(width * sizeof(Imf::Rgba)));
    if (!line || GetRowBufferSize() < width * sizeof(Imf::Rgba)) return false;
    try
    {
        // The library addresses pixel (x, y) at base + x * xStride + y * yStride; with a y
        // stride of 0 every scan line lands in the one row buffer. The base is formed as an
        // address so that no pointer is ever moved outside its buffer.
        const uintptr_t base =
            reinterpret_cast<uintptr_t>(line) - uintptr_t(intptr_t(minX)) * sizeof(Imf::Rgba);
        library->input.setFrameBuffer(reinterpret_cast<Imf::Rgba*>(base), 1, 0);
        library->input.readPixels(int(int64_t(minY) + row));
    }
    catch (...)
    {
        return false;
    }
    float* dst = reinterpret_cast<float*>(out.GetData());
    for (size_t x = 0; x < width; ++x, dst += 4)
    {
        dst[0] = float(line[x].r);
        dst[1] = float(line[x].g);
        dst[2] = float(line[x].b);
        dst[3] = float(line[x].a);
    }
    return true;
}
