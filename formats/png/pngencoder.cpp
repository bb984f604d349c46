#include "formats/png/pngencoder.h"

#include "formats/imageinfo.h"
#include "formats/savesettings.h"
#include "zel/pixelformat.h"

namespace
{

void WriteError(png_structp png, png_const_charp text)
{
    ReportCodecError(text && *text ? text : "Unknown error");
    png_longjmp(png, 1);
}

void WriteData(png_structp png, png_bytep data, size_t count)
{
    auto* encoder = static_cast<PngEncoder*>(png_get_io_ptr(png));
    if (count > 0xFFFFFFFFu || !encoder->WriteAll(data, static_cast<uint32_t>(count)))
        png_error(png, "File write error (disk full?)");
}

png_uint_32 PixelsPerMetre(double dpi)
{
    double v = dpi * 100 / 2.54 + 0.5;
    if (!(v >= 0)) return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<png_uint_32>(v);
}

} // namespace

PngEncoder::~PngEncoder()
{
    DestroyLibrary();
}

const PixelFormat* PngEncoder::GetFormats()
{
    static const PixelFormat formats[9] = {
        PixelFormat(kPixelGray8),       PixelFormat(kPixelGray16), PixelFormat(kPixelGrayAlpha8),
        PixelFormat(kPixelGrayAlpha16), PixelFormat(kPixelBgr24),  PixelFormat(kPixelRgb24),
        PixelFormat(kPixelArgb32),      PixelFormat(kPixelRgb48),  PixelFormat(kPixelArgb64)};
    return formats;
}

void PngEncoder::DestroyLibrary()
{
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    png = nullptr;
    info = nullptr;
    broken = false;
}

void PngEncoder::CloseFormat(bool)
{
    DestroyLibrary();
}

bool PngEncoder::BeginWrite()
{
    DestroyLibrary();
    if (!imageInfo || !file) return false;
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    info = png_create_info_struct(png);
    if (!info)
    {
        DestroyLibrary();
        return false;
    }
    png_set_error_fn(png, this, WriteError, nullptr);
    png_set_write_fn(png, this, WriteData, nullptr);

    const PixelFormat& format = imageInfo->GetPixelFormat();
    int colourType = -1;
    bool bgr = false;
    if (format == kPixelGray8 || format == kPixelGray16)
        colourType = PNG_COLOR_TYPE_GRAY;
    else if (format == kPixelGrayAlpha8 || format == kPixelGrayAlpha16)
        colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    else if (format == kPixelBgr24)
        colourType = PNG_COLOR_TYPE_RGB;
    else if (format == kPixelRgb24 || format == kPixelRgb48)
    {
        colourType = PNG_COLOR_TYPE_RGB;
        bgr = true;
    }
    else if (format == kPixelArgb32 || format == kPixelArgb64)
    {
        colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        bgr = true;
    }
    if (colourType < 0) return false;
    return WriteInfo(colourType, format.GetBitsPerChannel(), bgr);
}

bool PngEncoder::WriteInfo(int colourType, int depth, bool bgr)
{
    if (setjmp(png_jmpbuf(png)))
    {
        broken = true;
        return false;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(imageInfo->GetWidth()),
                 static_cast<png_uint_32>(imageInfo->GetHeight()), depth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    if (HasCompatibleIccProfile())
    {
        // A profile the library finds faulty is dropped with a warning rather than failing
        // the save. An empty name is no valid PNG keyword, so such profiles get one.
        const String& name = imageInfo->GetIccProfile()->name;
        png_set_benign_errors(png, 1);
        png_set_iCCP(png, info, name.IsEmpty() ? "ICC Profile" : name.c_str(), PNG_COMPRESSION_TYPE_BASE,
                     imageInfo->GetIccProfileData(), imageInfo->GetIccProfileSize());
        png_set_benign_errors(png, 0);
        // A profile the library recognises as sRGB would also bring sRGB, gAMA and cHRM
        // chunks; the profile alone describes the colours.
        if (png_get_valid(png, info, PNG_INFO_sRGB))
            png_set_invalid(png, info, PNG_INFO_gAMA | PNG_INFO_cHRM | PNG_INFO_sRGB);
    }

    png_set_pHYs(png, info, PixelsPerMetre(imageInfo->GetXDpi()), PixelsPerMetre(imageInfo->GetYDpi()),
                 PNG_RESOLUTION_METER);
    png_set_compression_level(png, static_cast<uint32_t>(PngSaveCompression) < 10 ? PngSaveCompression : 1);
    png_write_info(png, info);
    if (depth == 16) png_set_swap(png);
    if (bgr) png_set_bgr(png);
    return true;
}

bool PngEncoder::WriteLibraryRow(const uint8_t* data, bool last)
{
    if (setjmp(png_jmpbuf(png)))
    {
        broken = true;
        return false;
    }
    png_write_row(png, data);
    if (last) png_write_end(png, info);
    return true;
}

bool PngEncoder::WriteRow(const ImageRow& row)
{
    if (!png || broken || !row.GetConstData()) return false;
    if (row.GetByteCount() < ImageRow::ByteCount(imageInfo->GetWidth(), imageInfo->GetPixelFormat()))
        return false;
    return WriteLibraryRow(row.GetConstData(), IsLastRow());
}
