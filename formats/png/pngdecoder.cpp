#include "formats/png/pngdecoder.h"

#include <cstring>

#include "formats/imageinfo.h"
#include "formats/resolution.h"
#include "zel/pixelformat.h"
#include "zel/zelfile.h"

namespace
{

void ReadError(png_structp png, png_const_charp text)
{
    static_cast<PngDecoder*>(png_get_error_ptr(png))->SetLibraryMessage(text);
    png_longjmp(png, 1);
}

void ReadData(png_structp png, png_bytep data, size_t count)
{
    auto* decoder = static_cast<PngDecoder*>(png_get_io_ptr(png));
    ZelFile* f = decoder->GetInputFile();
    if (count > 0xFFFFFFFFu || !f || f->Read(data, static_cast<uint32_t>(count)) != count)
    {
        decoder->MarkShortRead();
        png_error(png, "Read Error");
    }
}

} // namespace

PngDecoder::~PngDecoder()
{
    DestroyLibrary();
}

void PngDecoder::SetLibraryMessage(const char* text)
{
    std::strncpy(message, text ? text : "", sizeof message - 1);
    message[sizeof message - 1] = 0;
}

void PngDecoder::DestroyLibrary()
{
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    png = nullptr;
    info = nullptr;
    rowPointers.clear();
    interlaced = false;
    broken = false;
    shortRead = false;
}

void PngDecoder::CloseFormat(bool)
{
    DestroyLibrary();
}

bool PngDecoder::FailWithLibraryMessage()
{
    broken = true;
    // A file that simply ends too early says so in the system's own words.
    if (shortRead) return ReportError("File truncated");
    return ReportError(message[0] ? message : "Unknown error");
}

bool PngDecoder::ReadHeader(int mode)
{
    uint8_t signature[8];
    if (!file || file->Read(signature, 8) < 8) return ReportError("File truncated");
    if (png_sig_cmp(signature, 0, 8) != 0) return ReportError("Unknown header");
    if (mode == 0) return true;
    if (!imageInfo) return false;

    DestroyLibrary();
    message[0] = 0;
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, ReadError, nullptr);
    if (!png) return false;
    info = png_create_info_struct(png);
    if (!info)
    {
        DestroyLibrary();
        return false;
    }
    png_set_sig_bytes(png, 8);
    png_set_read_fn(png, this, ReadData);

    bool ok = ReadInfo(mode);
    if (!ok || mode != 3) DestroyLibrary();
    return ok;
}

bool PngDecoder::ReadInfo(int mode)
{
    if (setjmp(png_jmpbuf(png))) return FailWithLibraryMessage();

    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);

    // Deflate packs at most 1032 bytes into one, so the rest of the file (the pixel data and
    // what follows it) must hold at least that share of the filtered rows. Interlaced passes
    // add a little to the rows; leaving that out only makes the bound looser.
    const uint64_t fileRowBytes = (uint64_t(width) * png_get_channels(png, info) * uint64_t(depth) + 7) / 8;
    const uint64_t filtered = (fileRowBytes + 1) * uint64_t(height);
    if (!FitsInFile(filtered / 1032, uint64_t(GetRemainingBytes()), width, height)) return false;

    // A gray or RGB image with a tRNS chunk names one colour as transparent: delivered as an
    // alpha channel, 0 where a pixel equals the key, so that the transparency survives.
    const bool colourKey = (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB) &&
                           png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    int type = -1;
    bool bgr = false;
    switch (colourType)
    {
    case PNG_COLOR_TYPE_GRAY:
        if (colourKey)
        {
            // The key becomes an alpha channel; gray below 8 bits is widened to 8 with it.
            type = depth == 16 ? 13 : 12;
            png_set_tRNS_to_alpha(png);
            break;
        }
        type = depth == 1 ? 7 : depth == 2 ? 8 : depth == 4 ? 9 : depth == 8 ? 10 : depth == 16 ? 11 : -1;
        if (depth < 8) png_set_packswap(png);
        break;
    case PNG_COLOR_TYPE_RGB:
        type = depth == 8 ? (colourKey ? 22 : 20) : depth == 16 ? (colourKey ? 27 : 25) : -1;
        if (colourKey) png_set_tRNS_to_alpha(png);
        bgr = true;
        break;
    case PNG_COLOR_TYPE_PALETTE:
    {
        png_bytep trans = nullptr;
        int transCount = 0;
        const bool hasAlpha = png_get_tRNS(png, info, &trans, &transCount, nullptr) != 0 && transCount > 0;
        type = hasAlpha ? 22 : 20;
        png_set_palette_to_rgb(png);
        if (hasAlpha) png_set_tRNS_to_alpha(png);
        bgr = true;
        break;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        type = depth == 8 ? 12 : depth == 16 ? 13 : -1;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        type = depth == 8 ? 22 : depth == 16 ? 27 : -1;
        bgr = true;
        break;
    default:
        break;
    }
    if (type < 0) return ReportError("Unknown image type");
    if (bgr) png_set_bgr(png);
    if (depth == 16) png_set_swap(png);

    double xres = 0, yres = 0;
    int xunit = Units::kPixelsPerInch, yunit = Units::kPixelsPerInch;
    png_uint_32 xppu = 0, yppu = 0;
    int unitType = 0;
    if (png_get_pHYs(png, info, &xppu, &yppu, &unitType))
    {
        // The unit byte is not consulted: files that leave it unknown still mean metres.
        xres = static_cast<int>(xppu * 2.54 / 100 + 0.5);
        yres = static_cast<int>(yppu * 2.54 / 100 + 0.5);
    }
    NormalizeResolution(&xres, &xunit, &yres, &yunit);
    const PixelFormat format(type);
    SetSizeAndFormat(static_cast<int>(width), static_cast<int>(height), format);
    SetResolution(xunit, yunit, xres, yres);

    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileSize) && profile && profileSize > 0)
        imageInfo->SetIccProfile(profile, profileSize, name ? name : "");

    if (mode != 3) return true;

    interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (interlaced) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    libraryRowBytes = png_get_rowbytes(png, info);
    // The transformations must give exactly the rows of the chosen format.
    if (libraryRowBytes != ImageRow::ByteCount(static_cast<int>(width), format))
        return ReportError("Unknown image type");
    if (!interlaced) return true;

    // Interlaced images are decoded whole; refuse sizes no sane file has.
    if (!IsWithinPixelLimit(width, height)) return ReportError("Unknown image type");
    if (!FitsMemoryBudget(uint64_t(libraryRowBytes) * height)) return false;
    uint8_t* buffer = GetRowBuffer(libraryRowBytes * height);
    if (!buffer || GetRowBufferSize() < libraryRowBytes * height) return false;
    rowPointers.resize(height);
    for (png_uint_32 y = 0; y < height; y++)
        rowPointers[y] = buffer + size_t(y) * libraryRowBytes;
    png_read_image(png, rowPointers.data());
    return true;
}

bool PngDecoder::ReadLibraryRow(uint8_t* data)
{
    if (setjmp(png_jmpbuf(png))) return FailWithLibraryMessage();
    png_read_row(png, data, nullptr);
    return true;
}

bool PngDecoder::ReadNativeRow(uint32_t row, ImageRow& out)
{
    if (!png || broken || !imageInfo || row >= static_cast<uint32_t>(imageInfo->GetHeight())) return false;
    uint8_t* data = out.GetData();
    if (!data || out.GetByteCount() < libraryRowBytes) return false;
    if (interlaced)
    {
        if (row >= rowPointers.size()) return false;
        std::memcpy(data, rowPointers[row], libraryRowBytes);
        return true;
    }
    return ReadLibraryRow(data);
}
