/*
 * Reads a classic TIFF's first directory through libtiff and turns its pixels into the program's
 * formats. ReadHeader must run first: it opens the library handle, chooses a format and settles
 * which of three ways ReadNativeRow will use. Rows come from an RGBA raster decoded whole,
 * straight from the library into the caller's row, or through a scanline buffer that is then
 * converted. The members rgbaMode, scanline and readFailed carry that choice and the row state
 * between the two, and the raster and the scanline both live in the row buffer.
 */
#include "formats/tiff/tifdecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/tiff/photoshopresources.h"
#include "formats/resolution.h"
#include "formats/tiff/tiffbyteorder.h"
#include "formats/metadata/tcexiv.h"
#include "zel/zelfile.h"
#include "zel/zelmem.h"

namespace
{

uint16_t Swap16(uint16_t v)
{
    return uint16_t(v << 8 | v >> 8);
}

// Exchanges samples 0 and 2 of every pixel (R, G, B, A to B, G, R, A and back).
template <class T> void SwapFirstAndThird(uint8_t* row, int width, int channels)
{
    T* p = reinterpret_cast<T*>(row);
    for (int x = 0; x < width; ++x, p += channels)
        std::swap(p[0], p[2]);
}

// The file's signed a and b become the offset encoding of the Lab pixel formats.
template <class T> void FlipLabSigns(uint8_t* row, int width, int channels, T bit)
{
    T* p = reinterpret_cast<T*>(row);
    for (int x = 0; x < width; ++x, p += channels)
    {
        p[1] ^= bit;
        p[2] ^= bit;
    }
}

// How many bytes of pixels one stored byte can at most become under a compression, or 0
// when that is not bounded in a way worth checking. PackBits turns a two-byte run into 128
// bytes; an LZW code of at least 9 bits stands for at most 4096 bytes; deflate expands by at
// most 1032; a JPEG block of 64 samples per component costs at least one bit.
uint64_t MaxExpansion(uint16_t compression, uint16_t samples, uint16_t bits)
{
    switch (compression)
    {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_LZW:
        // Comes to 3641: 32768 / 9 is 3640 in whole numbers, and the added 1 keeps the bound from
        // being too low.
        return 4096 * 8 / 9 + 1;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        // For three samples of 8 bits this gives 64 * 8 * 3 = 1536. The fallbacks to 1 keep the
        // result from being 0, which would mean unchecked.
        return 64 * 8 * uint64_t(samples ? samples : 1) * ((bits + 7u) / 8u ? (bits + 7u) / 8u : 1);
    default:
        return 0;
    }
}

} // namespace

// Compares the bytes the strips or tiles really have in the file with the least the claimed pixels
// could need. ReadHeader calls it before it allocates pixel buffers or decodes anything.
bool TifDecoder::CheckStoredData(uint32_t width, uint32_t height)
{
    const bool tiled = TIFFIsTiled(tif) != 0;
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // With separate planes a scanline covers one sample only, so the strip total must be
    // multiplied by the number of planes.
    const uint64_t planes = planar == PLANARCONFIG_SEPARATE ? samplesPerPixel : 1;
    // Tiles are stored whole even at the edges; strips hold exactly the image's rows.
    const uint64_t raw =
        tiled ? TIFFTileSize64(tif) * uint64_t(count) : TIFFScanlineSize64(tif) * uint64_t(height) * planes;
    const uint64_t length = uint64_t(file->Length());
    // Only the bytes inside the file count: a strip that begins or runs past its end is data
    // the header promises and the file does not have.
    uint64_t present = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t offset = TIFFGetStrileOffset(tif, i);
        const uint64_t bytes = TIFFGetStrileByteCount(tif, i);
        // In a file of 1000 bytes, a strip at 900 claiming 200 counts as 100, and one at 1000 or
        // beyond counts as nothing. Testing the offset first keeps the subtraction from wrapping.
        if (offset < length) present += std::min(bytes, length - offset);
    }
    const uint64_t ratio = MaxExpansion(compression, samplesPerPixel, bitsPerSample);
    if (ratio == 0) return true;
    // Uncompressed strips must be all there; the others must hold at least what their
    // compression can expand to the claimed pixels.
    const uint64_t needed = ratio == 1 ? raw : raw / ratio;
    // A deflate image of 1,032,000 raw bytes must have at least 1000 stored ones.
    return FitsInFile(needed, present, width, height);
}

TifDecoder::TifDecoder()
{
    client.owner = this;
}

TifDecoder::~TifDecoder()
{
    // The caller's file may be closed already when a decoder is deleted without Close.
    if (tif) client.file = nullptr;
    // With the client's file null the procedures do not touch it, so the library can still free
    // its own memory.
    CloseLibrary();
}

void TifDecoder::CloseLibrary()
{
    // Testing and clearing the handle makes repeated calls harmless: a new ReadHeader, CloseFormat
    // and the destructor all come through here.
    if (tif) TIFFClose(tif);
    tif = nullptr;
}

void TifDecoder::CloseFormat(bool)
{
    CloseLibrary();
}

// Looks up a rational in the file itself, because the library hands out a float in which a zero
// denominator can no longer be seen. It walks the current directory's 12-byte entries: tag at 0,
// type at 2, count at 4, value offset at 8. The outputs are written only when the answer is true.
bool TifDecoder::ReadStoredRational(uint16_t tag, uint32_t* numerator, uint32_t* denominator)
{
    ZelFile* f = file;
    const uint64_t dirOffset = TIFFCurrentDirOffset(tif);
    const bool big = TIFFIsBigEndian(tif) != 0;
    // The library works on the same file, so its position is noted here and put back before
    // returning, whether or not the tag was found.
    const int64_t saved = f->Tell();
    bool found = false;
    uint8_t two[2];
    if (dirOffset > 0 && f->Seek(int64_t(dirOffset), 0) == int64_t(dirOffset) && f->Read(two, 2) == 2)
    {
        const uint32_t count = TiffGet16(two, big);
        uint8_t entry[12];
        for (uint32_t i = 0; i < count && f->Read(entry, 12) == 12; ++i)
        {
            if (TiffGet16(entry, big) != tag) continue;
            const uint32_t offset = TiffGet32(entry + 8, big);
            uint8_t value[8];
            if (TiffGet16(entry + 2, big) == TIFF_RATIONAL && TiffGet32(entry + 4, big) >= 1 &&
                f->Seek(offset, 0) == int64_t(offset) && f->Read(value, 8) == 8)
            {
                *numerator = TiffGet32(value, big);
                *denominator = TiffGet32(value + 4, big);
                found = true;
            }
            // The first entry with the tag settles the search. Going on would also read wrong
            // bytes, as the seek to the value has left the entry table.
            break;
        }
    }
    f->Seek(saved, 0);
    return found;
}

// Picks the pixel format from the sample layout. A false answer is not final: ReadHeader may still
// fall back to the library's RGBA conversion. When valueChange comes back true, samples must be
// recomputed and rows cannot be read in place.
bool TifDecoder::ChooseFormat(PixelFormat* format, bool* valueChange) const
{
    *valueChange = false;
    // Keeps the colour count from going negative. Four samples with one extra leave three colours.
    if (extraSamples > samplesPerPixel) return false;
    const int colour = samplesPerPixel - extraSamples;
    const bool oneExtra = extraSamples == 1;
    const bool noExtra = extraSamples == 0;
    const bool isFloat = sampleFormat == SAMPLEFORMAT_IEEEFP;
    const uint16_t bits = bitsPerSample;
    PixelFormat f;
    if (colour == 1 && (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK))
    {
        // Packed 1-bit and 4-bit gray is taken only with a single sample per pixel, since
        // ReadNativeRow handles such rows as whole bytes.
        if ((bits == 1 || bits == 4) && samplesPerPixel == 1 && !isFloat)
            f = PixelFormat(bits == 1 ? kPixelGray1 : kPixelGray4);
        else if (bits == 8 && !isFloat)
            f = oneExtra ? PixelFormat(kPixelGrayAlpha8)
                         : (photometric == PHOTOMETRIC_MINISBLACK ? PixelFormat(kPixelGray8)
                                                                  : PixelFormat::FromCmsFormat(0x32009));
        else if (bits == 16 && !isFloat)
            f = PixelFormat(oneExtra ? kPixelGrayAlpha16 : kPixelGray16);
        else if (bits == 32 && noExtra)
        {
            if (isFloat)
            {
                // Float gray is delivered as 16-bit gray, scaled row by row with floatScale.
                f = PixelFormat(kPixelGray16);
                *valueChange = true;
            }
            else
                f = PixelFormat::FromCmsFormat(0x3000C);
        }
    }
    else if (isFloat)
        return false;
    else if (colour == 3 && photometric == PHOTOMETRIC_RGB)
    {
        // Two or more extras still give the format without alpha. Its channel count then differs
        // from samplesPerPixel, so rows go through the scanline buffer and the extras are dropped
        // there.
        if (bits == 8)
            f = PixelFormat(oneExtra ? kPixelArgb32 : kPixelBgr24);
        else if (bits == 16)
            f = PixelFormat(oneExtra ? kPixelArgb64 : kPixelBgr48);
        else if (noExtra && (bits == 24 || bits == 32))
            f = PixelFormat::FromCmsFormat(bits == 24 ? 0x4001B : 0x4001C);
    }
    else if (colour == 4 && photometric == PHOTOMETRIC_RGB && extraSamples <= 1)
    {
        // A fourth RGB sample becomes alpha even when the file does not mark it as an extra
        // sample.
        if (bits == 8 || bits == 16) f = PixelFormat(bits == 8 ? kPixelArgb32 : kPixelArgb64);
    }
    else if (colour == 4 && photometric == PHOTOMETRIC_SEPARATED)
    {
        if (bits == 8)
            f = oneExtra ? PixelFormatCmyka8 : PixelFormatCmyk8;
        else if (bits == 16)
            f = oneExtra ? PixelFormatCmyka16 : PixelFormatCmyk16;
    }
    else if (colour == 3 && photometric == PHOTOMETRIC_CIELAB)
    {
        if (bits == 8)
            f = oneExtra ? PixelFormatLaba8 : PixelFormatLab8;
        else if (bits == 16)
            f = oneExtra ? PixelFormatLaba16 : PixelFormatLab16;
    }
    // Still the default value if no branch above matched both layout and depth.
    if (!f.IsValid()) return false;
    *format = f;
    return true;
}

// Runs after SetResolution, so a resolution in the Photoshop block replaces the one from the TIFF
// tags.
void TifDecoder::ApplyPhotoshopResolution()
{
    const DataBlock* block = imageInfo->GetPhotoshopResources();
    if (!block || !block->data) return;
    PhotoshopResources resources(block->data, block->size);
    PhotoshopResources::Resolution r;
    if (!resources.GetResolution(&r)) return;
    int xunit = UnitFromDensityUnit(r.xUnit);
    int yunit = UnitFromDensityUnit(r.yUnit);
    // The block stores pixels per inch whatever its display unit, so a centimetre unit needs
    // converting: 300 becomes about 118.11.
    double x = xunit == Units::kPixelsPerCentimetre ? r.xDpi / 2.54 : r.xDpi;
    double y = yunit == Units::kPixelsPerCentimetre ? r.yDpi / 2.54 : r.yDpi;
    // Noted before the values are normalised, which may change them. An axis stored as 0 keeps the
    // resolution from the tags.
    const bool haveX = r.xDpi != 0, haveY = r.yDpi != 0;
    NormalizeResolution(&x, &xunit, &y, &yunit);
    if (haveX) imageInfo->SetXResolution(xunit, x);
    if (haveY) imageInfo->SetYResolution(yunit, y);
}

// Mode 0 stops after the signature, mode 1 after format, resolution and colour profile, and mode 2
// after the metadata. Any other mode also checks the stored data and prepares for ReadNativeRow,
// either by decoding the whole raster or by setting up the scanline buffer.
bool TifDecoder::ReadHeader(int mode)
{
    // State of an earlier read is reset first, so that an old scanline pointer or failure flag
    // cannot steer the rows of this one.
    rgbaMode = false;
    readFailed = false;
    extraSamples = 0;
    direct = true;
    scanline = nullptr;
    scanlineSize = 0;
    CloseLibrary();

    uint8_t head[4];
    if (file->Read(head, 4) != 4) return ReportError("File truncated");
    // The two bytes are joined low first, which suits II files. An MM file stores 00 2A, which
    // joins to 0x2A00 and is swapped to 42. BigTIFF has 43 here and is refused.
    uint16_t version = 0;
    if (head[0] == 'I' && head[1] == 'I')
        version = uint16_t(head[2] | head[3] << 8);
    else if (head[0] == 'M' && head[1] == 'M')
        version = Swap16(uint16_t(head[2] | head[3] << 8));
    if (version != 42) return ReportError("Unknown header");
    if (mode == 0) return true;

    const wxString wxName = file->GetName();
    const String name(wxName.utf8_str().data());
    GateTiffMessagesForFile(name);

    // Undoes the four-byte signature read, because the library reads its header from the current
    // position.
    file->Seek(0, 0);
    client.file = file;
    client.writing = false;
    const uint64_t errorsBefore = TiffReportedErrorCount();
    tif = OpenTiffClient(&client, name.c_str(), "r");
    if (!tif)
    {
        // A failure is never silent: when the gate kept the library's own words back,
        // the file is named unreadable here.
        if (TiffReportedErrorCount() == errorsBefore) ReportError("Unknown header");
        return false;
    }

    // Stored in imageInfo now, where ApplyPhotoshopResolution looks for it further down.
    uint32_t psSize = 0;
    void* psData = nullptr;
    if (TIFFGetField(tif, TIFFTAG_PHOTOSHOP, &psSize, &psData) && psData && psSize)
        imageInfo->SetPhotoshopResources(static_cast<const uint8_t*>(psData), psSize);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);

    // Resolution, with the stored numerator of a zero-denominator rational.
    uint16_t resUnit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &resUnit);
    double xres = 0, yres = 0;
    int xunit = Units::kPixelsPerInch, yunit = Units::kPixelsPerInch;
    float fx = 0, fy = 0;
    // Both axes must be present; otherwise both stay 0 and the unit stays inches.
    if ((resUnit == RESUNIT_INCH || resUnit == RESUNIT_CENTIMETER) &&
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &fx) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &fy))
    {
        xunit = yunit = resUnit == RESUNIT_CENTIMETER ? Units::kPixelsPerCentimetre : Units::kPixelsPerInch;
        xres = fx;
        yres = fy;
        uint32_t num = 0, den = 1;
        // A stored 300/0 is taken as 300, while 1/0 and 0/0 count as no resolution.
        if (ReadStoredRational(TIFFTAG_XRESOLUTION, &num, &den) && den == 0) xres = num > 1 ? double(num) : 0;
        if (ReadStoredRational(TIFFTAG_YRESOLUTION, &num, &den) && den == 0) yres = num > 1 ? double(num) : 0;
        // Infinity, NaN and negative values become 0 before they reach the normalising step.
        if (!std::isfinite(xres) || xres < 0) xres = 0;
        if (!std::isfinite(yres) || yres < 0) yres = 0;
    }
    NormalizeResolution(&xres, &xunit, &yres, &yunit);

    uint32_t iccSize = 0;
    void* iccData = nullptr;
    // The profile's memory belongs to the library and lasts only while tif is open; it is passed
    // to imageInfo below, once size and format are set.
    if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &iccData)) iccData = nullptr;

    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    uint16_t extraCount = 0;
    uint16_t* extraValues = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraValues) && extraCount > 0 && extraValues)
    {
        extraSamples = extraCount;
        imageInfo->extraSampleType = extraValues[0];
    }
    // A missing tag leaves 0xFFFF, which matches no branch of ChooseFormat, so such a file gets no
    // direct format.
    photometric = 0xFFFF;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    if (sampleFormat == SAMPLEFORMAT_VOID) sampleFormat = SAMPLEFORMAT_UINT;

    PixelFormat format;
    bool valueChange = false;
    const bool haveFormat = ChooseFormat(&format, &valueChange);
    // Rows can go straight into the caller's memory only if no value changes and the format keeps
    // every stored sample.
    direct = haveFormat && !valueChange && format.GetChannelCount() == samplesPerPixel;
    const bool tiled = TIFFIsTiled(tif) != 0;
    const bool separate = planar == PLANARCONFIG_SEPARATE;
    // Tiles, separate planes and layouts without a format of their own go to the library's RGBA
    // reader when the depth allows it. The result is plain 24-bit colour, so 16-bit samples lose
    // precision and alpha is not kept.
    if ((tiled || separate || !haveFormat) &&
        (bitsPerSample == 8 || (bitsPerSample == 16 && photometric == PHOTOMETRIC_RGB)))
    {
        rgbaMode = true;
        format = PixelFormat(kPixelBgr24);
        direct = false;
    }
    else if (!haveFormat || (separate && samplesPerPixel > 1))
        return ReportError("Unknown image type");
    // The sides are passed on as int, so anything above 0x7FFFFFFF has to be refused before the
    // casts.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        return ReportError("Unknown image type");

    SetSizeAndFormat(int(width), int(height), format);
    SetResolution(xunit, yunit, xres, yres);
    ApplyPhotoshopResolution();
    if (iccData && iccSize &&
        !imageInfo->SetIccProfile(static_cast<const uint8_t*>(iccData), iccSize, "ICC Profile"))
        return false;
    if (mode == 1) return true;

    tcMetadata* metadata = CreateMetadata();
    if (metadata->Read(file)) imageInfo->SetMetadata(CloneMetadata(metadata));
    delete metadata;
    if (mode == 2) return true;

    // The gate is meant for header messages. From here errors must be shown and counted, because
    // the raster check below relies on the count.
    TiffMessagesEnabled.store(true);
    if (!CheckStoredData(width, height)) return false;
    if (rgbaMode)
    {
        if (!IsWithinPixelLimit(width, height)) return ReportError("Unknown image type");
        // The raster takes four bytes per pixel, so 4000 by 3000 needs 48,000,000 bytes. The
        // product is formed in 64 bits.
        if (!FitsMemoryBudget(uint64_t(width) * height * 4)) return false;
        uint8_t* raster = GetRowBuffer(size_t(width) * height * 4);
        if (!raster) return false;
        const uint64_t errorsBeforeRaster = TiffReportedErrorCount();
        // The raster's first row is the bottom of the image, which ReadNativeRow turns over. The
        // final 0 tells the library not to stop at the first error.
        const bool read = TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<uint32_t*>(raster),
                                                    ORIENTATION_BOTLEFT, 0) != 0;
        // The library reads on past a strip or tile it cannot decode and leaves it blank; a
        // few of them still make a picture, but most of them missing do not.
        const uint64_t failures = TiffReportedErrorCount() - errorsBeforeRaster;
        const uint32_t pieces = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        // Up to half the pieces may fail: with 10 strips, 5 failures pass and 6 do not. An image
        // in a single strip fails on its first error.
        if (read && failures * 2 <= pieces) return true;
        FlushCodecMessages();
        // The library names what went wrong; only a silent refusal gets a word of ours.
        if (!read && failures == 0) return ReportError("File read error");
        if (read) ReportError("Most of the image data could not be read");
        return false;
    }
    scanlineSize = TIFFScanlineSize64(tif);
    const uint64_t rowBytes = imageInfo->GetRowBytes();
    // A row read in place must be exactly as long as the library's scanline.
    if (direct && scanlineSize != rowBytes) direct = false;
    if (!direct)
    {
        const uint64_t bytesPerSample = (bitsPerSample + 7) / 8;
        // ReadNativeRow copies samplesPerPixel samples for each pixel out of this buffer, so a
        // shorter scanline would be read past its end. For 100 pixels of four 16-bit samples it
        // must have at least 800 bytes. Packed formats below 8 bits are exempt, as their copy is
        // limited by length.
        if (scanlineSize == 0 || scanlineSize > (uint64_t(1) << 31) ||
            (format.GetBitsPerPixel() >= 8 &&
             scanlineSize < uint64_t(width) * samplesPerPixel * bytesPerSample))
            return ReportError("Unknown image type");
        scanline = GetRowBuffer(size_t(scanlineSize));
        if (!scanline) return false;
    }
    if (sampleFormat == SAMPLEFORMAT_IEEEFP)
    {
        // Float gray is 0..1 unless the file says otherwise.
        double maxValue = 1.0;
        if (TIFFGetField(tif, TIFFTAG_SMAXSAMPLEVALUE, &maxValue) &&
            !(maxValue > 0 && std::isfinite(maxValue)))
            maxValue = 1.0;
        // A maximum of 1 gives a factor of 65535, and a maximum of 255 gives 257.
        floatScale = 65535.0 / maxValue;
    }
    return true;
}

// Fetches one row and brings it to the chosen format in a fixed order: samples the format keeps,
// then gray polarity, then channel order or Lab signs. The later steps work in place on dst, so
// they serve direct and buffered rows alike. Raster rows and packed rows return before them.
bool TifDecoder::ReadNativeRow(uint32_t row, ImageRow& out)
{
    const tc::ImageInfo& info = *imageInfo;
    const int width = info.width;
    if (!tif || row >= uint32_t(info.height)) return false;
    uint8_t* dst = out.GetData();
    if (rgbaMode)
    {
        // Asking for 0 bytes is how the raster filled by ReadHeader is fetched again. Row 0 of a
        // three-row image is raster row 2, and every fourth byte, the alpha, is skipped.
        const uint8_t* src = GetRowBuffer(0) + size_t(info.height - 1 - row) * width * 4;
        for (int x = 0; x < width; ++x, src += 4, dst += 3)
        {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
        return true;
    }
    const PixelFormat& format = info.GetPixelFormat();
    // A null scanline means a direct read, where ReadHeader has checked that the library's row
    // length equals the image's.
    uint8_t* target = scanline ? scanline : dst;
    // Once a strip could not be read the rows after it are not trusted either: the job
    // fails instead of going on with whatever the library makes of the rest.
    if (readFailed) return ReportError("File read error");
    if (TIFFReadScanline(tif, target, row, 0) < 0)
    {
        // This first failure just returns false; any later call stops at the test above, with a
        // report.
        readFailed = true;
        return false;
    }
    const int bpp = format.GetBitsPerPixel();
    // Pixels here share bytes, so the row is treated as a whole and leaves before the per-channel
    // steps. The min-is-white flag goes along, so polarity is dealt with in this branch and not by
    // the inversion further down.
    if (bpp < 8)
    {
        if (scanline)
            std::memcpy(dst, scanline, size_t(std::min<uint64_t>(scanlineSize, out.GetByteCount())));
        ReverseSubBytePixels(dst, int(out.GetByteCount()), bpp, photometric == PHOTOMETRIC_MINISWHITE);
        return true;
    }
    const int channels = format.GetChannelCount();
    const int bits = format.GetBitsPerChannel();
    if (scanline)
    {
        // The file's step and the format's channel count may differ. With five 8-bit samples and
        // three channels, pixel 2 is read from byte 10 and written to byte 6.
        const int step = samplesPerPixel;
        if (sampleFormat == SAMPLEFORMAT_IEEEFP)
        {
            // One float per pixel is enough, because ChooseFormat accepts float data only as a
            // single gray sample without extras.
            const float* s = reinterpret_cast<const float*>(scanline);
            uint16_t* d = reinterpret_cast<uint16_t*>(dst);
            for (int x = 0; x < width; ++x)
            {
                const double v = double(s[x]) * floatScale + 0.5;
                // Clamping comes before the cast, since converting an out-of-range double is
                // undefined. NaN fails both tests and becomes 0; 0.5 at a maximum of 1 becomes
                // 32768.
                d[x] = v >= 65535.0 ? 65535 : (v > 0 ? uint16_t(v) : 0);
            }
        }
        else
        {
            const size_t sampleBytes = size_t(bits) / 8 ? size_t(bits) / 8 : 1;
            const size_t pixelBytes = sampleBytes * size_t(channels);
            for (int x = 0; x < width; ++x)
                std::memcpy(dst + size_t(x) * pixelBytes, scanline + size_t(x) * step * sampleBytes,
                            pixelBytes);
        }
    }
    // Min-is-white gray becomes min-is-black at every depth (the 8-bit gray-only format
    // carries the inversion itself).
    const ColourModel model = format.GetColourModel(true);
    if (photometric == PHOTOMETRIC_MINISWHITE &&
        (model == ColourModelGray || model == ColourModelGrayAlpha) &&
        !(format.IsCustom() && format.cmsFormat == 0x32009))
    {
        // Just the first sample of each pixel is inverted, so alpha keeps its value. Flipping all
        // bits equals subtracting from the maximum and works byte by byte in either order: 0x1234
        // becomes 0xEDCB.
        const size_t sampleBytes = size_t(format.GetBytesPerPixel()) / size_t(channels);
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = dst + size_t(x) * sampleBytes * channels;
            for (size_t b = 0; b < sampleBytes; ++b)
                p[b] ^= 0xFF;
        }
    }
    // The file's order is R, G, B, A, while these two formats keep blue first in memory.
    // kPixelBgr24 and kPixelBgr48 take the file's order as it is and need no exchange.
    if (format == kPixelArgb32)
        SwapFirstAndThird<uint8_t>(dst, width, 4);
    else if (format == kPixelArgb64)
        SwapFirstAndThird<uint16_t>(dst, width, 4);
    else if (model == ColourModelLab)
    {
        // ChooseFormat gives Lab formats at 8 and 16 bits only, so the other branch is the 16-bit
        // case.
        if (bits == 8)
            FlipLabSigns<uint8_t>(dst, width, channels, 0x80);
        else
            FlipLabSigns<uint16_t>(dst, width, channels, 0x8000);
    }
    return true;
}
