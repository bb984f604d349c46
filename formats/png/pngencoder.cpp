#include "formats/png/pngencoder.h"

#include <algorithm>
#include <cstring>
#include <new>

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

// The weight of a filtered row by which the filter is chosen: the sum of its bytes taken as
// signed distances from zero. The same measure, the same order of trial and the same rule for
// ties (the first filter of the lowest sum wins) as libpng's own choice, so that a file comes
// out as the library itself would have filtered it.
size_t RowWeight(const uint8_t* p, size_t n)
{
    size_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += p[i] < 128 ? p[i] : 256 - p[i];
    return sum;
}

int Paeth(int a, int b, int c)
{
    const int p = b - c, q = a - c;
    const int pa = p < 0 ? -p : p, pb = q < 0 ? -q : q, pc = p + q < 0 ? -(p + q) : p + q;
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

void FilterWith(int type, const uint8_t* above, const uint8_t* row, uint8_t* out, size_t n, size_t bpp)
{
    const size_t lead = std::min(bpp, n);
    switch (type)
    {
    case 1:
        std::memcpy(out, row, lead);
        for (size_t i = lead; i < n; ++i)
            out[i] = uint8_t(row[i] - row[i - bpp]);
        break;
    case 2:
        for (size_t i = 0; i < n; ++i)
            out[i] = uint8_t(row[i] - above[i]);
        break;
    case 3:
        for (size_t i = 0; i < lead; ++i)
            out[i] = uint8_t(row[i] - (above[i] >> 1));
        for (size_t i = lead; i < n; ++i)
            out[i] = uint8_t(row[i] - ((above[i] + row[i - bpp]) >> 1));
        break;
    case 4:
        for (size_t i = 0; i < lead; ++i)
            out[i] = uint8_t(row[i] - above[i]);
        for (size_t i = lead; i < n; ++i)
            out[i] = uint8_t(row[i] - Paeth(row[i - bpp], above[i], above[i - bpp]));
        break;
    default:
        std::memcpy(out, row, n);
    }
}

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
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

int PngEncoder::BandRowsFor(size_t bytes)
{
    const size_t rows = bytes ? (size_t(1) << 20) / bytes : 48;
    return int(std::clamp<size_t>(rows, 2, 48));
}

void PngEncoder::DestroyLibrary()
{
    // The workers go first: they may still be using the bands and their scratch.
    workers.reset();
    for (Scratch& s : scratches)
        if (s.streamReady) deflateEnd(&s.stream);
    scratches.clear();
    bands.clear();
    rowsInBand = 0;
    adler = 1;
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
    if (!WriteInfo(colourType, format.GetBitsPerChannel(), bgr)) return false;
    return StartBands();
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
    level = static_cast<uint32_t>(PngSaveCompression) < 10 ? PngSaveCompression : 1;
    png_write_info(png, info);

    channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
               : colourType == PNG_COLOR_TYPE_RGB        ? 3
               : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                         : 1;
    sampleBytes = depth / 8;
    pixelBytes = channels * sampleBytes;
    swapRgb = bgr;
    return true;
}

bool PngEncoder::StartBands()
{
    const int64_t width = imageInfo->GetWidth(), height = imageInfo->GetHeight();
    rowBytes = size_t(width) * size_t(pixelBytes);
    // The filters libpng leaves out itself: nothing lies above a single row, nor left of a
    // single column. With five filters to try, no filter narrows the search down either.
    mayUseAbove = height > 1;
    mayUseSub = width > 1;
    strategy = mayUseAbove || mayUseSub ? Z_FILTERED : Z_DEFAULT_STRATEGY;
    bandRows = BandRowsFor(rowBytes);
    // A picture of a band or two is done on the caller; larger ones by the workers.
    const int threads = height > 2 * int64_t(bandRows) ? BandWorkers::DefaultThreads() : 0;
    const int slots = threads + threads / 2 + 2;
    try
    {
        bands.resize(size_t(slots));
        for (Band& band : bands)
            band.raw.resize(rowBytes * size_t(bandRows + 1));
        scratches.resize(size_t(threads > 0 ? threads : 1));
    }
    catch (const std::bad_alloc&)
    {
        ReportError("Out of memory");
        return false;
    }
    workers =
        std::make_unique<BandWorkers>("PngEncoder", threads, slots,
                                      [this](int slot, int worker) {
                                          return CompressBand(bands[size_t(slot)], scratches[size_t(worker)]);
                                      });
    return true;
}

void PngEncoder::PrepareRow(const uint8_t* from, uint8_t* to) const
{
    // The file keeps samples most significant byte first and colours red first; the job's rows
    // come in the machine's order, some of them blue first.
    const size_t pixels = rowBytes / size_t(pixelBytes);
    if (sampleBytes == 1)
    {
        if (!swapRgb)
        {
            std::memcpy(to, from, rowBytes);
            return;
        }
        for (size_t x = 0; x < pixels; ++x)
        {
            const uint8_t* p = from + x * size_t(pixelBytes);
            uint8_t* q = to + x * size_t(pixelBytes);
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            if (channels == 4) q[3] = p[3];
        }
        return;
    }
    for (size_t x = 0; x < pixels; ++x)
    {
        const uint8_t* p = from + x * size_t(pixelBytes);
        uint8_t* q = to + x * size_t(pixelBytes);
        for (int c = 0; c < channels; ++c)
        {
            const int s = swapRgb && c < 3 ? 2 - c : c;
            q[2 * c] = p[2 * s + 1];
            q[2 * c + 1] = p[2 * s];
        }
    }
}

void PngEncoder::FilterRow(const uint8_t* above, const uint8_t* row, uint8_t* out, Scratch& scratch) const
{
    const size_t n = rowBytes, bpp = size_t(pixelBytes);
    if (!mayUseSub && !mayUseAbove)
    {
        out[0] = 0;
        std::memcpy(out + 1, row, n);
        return;
    }
    int bestType = 0;
    size_t bestWeight = RowWeight(row, n);
    const uint8_t* bestBytes = row;
    const int types[4] = {1, 2, 3, 4};
    for (int type : types)
    {
        if (type == 1 ? !mayUseSub : type == 2 ? !mayUseAbove : !(mayUseSub && mayUseAbove)) continue;
        FilterWith(type, above, row, scratch.attempt.data(), n, bpp);
        const size_t weight = RowWeight(scratch.attempt.data(), n);
        if (weight < bestWeight)
        {
            bestWeight = weight;
            bestType = type;
            scratch.best.swap(scratch.attempt);
            bestBytes = scratch.best.data();
        }
    }
    out[0] = uint8_t(bestType);
    std::memcpy(out + 1, bestBytes, n);
}

bool PngEncoder::CompressBand(Band& band, Scratch& scratch)
{
    // On a worker: nothing may leave here but the result.
    try
    {
        const size_t filteredRow = rowBytes + 1;
        band.filteredLength = filteredRow * size_t(band.rows);
        scratch.above.resize(rowBytes);
        scratch.current.resize(rowBytes);
        scratch.best.resize(rowBytes);
        scratch.attempt.resize(rowBytes);
        scratch.filtered.resize(band.filteredLength);
        if (band.first)
            std::fill(scratch.above.begin(), scratch.above.end(), uint8_t(0));
        else
            PrepareRow(band.raw.data(), scratch.above.data());
        for (int r = 0; r < band.rows; ++r)
        {
            PrepareRow(band.raw.data() + size_t(r + 1) * rowBytes, scratch.current.data());
            FilterRow(scratch.above.data(), scratch.current.data(),
                      scratch.filtered.data() + size_t(r) * filteredRow, scratch);
            scratch.above.swap(scratch.current);
        }
        band.adler = adler32(1, scratch.filtered.data(), uInt(band.filteredLength));

        z_stream& z = scratch.stream;
        if (!scratch.streamReady)
        {
            if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return false;
            scratch.streamReady = true;
        }
        else if (deflateReset(&z) != Z_OK)
            return false;
        const size_t header = band.first ? 2 : 0;
        // Room for the data at its worst, the flush's marker and the stream's checksum.
        band.out.resize(header + deflateBound(&z, uLong(band.filteredLength)) + 16);
        if (band.first)
        {
            // Deflate with a 32 KB window, the level's hint, and the check bits that make the
            // header a multiple of 31.
            const unsigned cmf = 0x78;
            unsigned flg = unsigned(level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3) << 6;
            flg += (31 - (cmf * 256 + flg) % 31) % 31;
            band.out[0] = uint8_t(cmf);
            band.out[1] = uint8_t(flg);
        }
        z.next_in = scratch.filtered.data();
        z.avail_in = uInt(band.filteredLength);
        size_t used = header;
        const int flush = band.last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;)
        {
            if (used == band.out.size()) band.out.resize(band.out.size() * 2);
            z.next_out = band.out.data() + used;
            z.avail_out = uInt(band.out.size() - used);
            const int result = deflate(&z, flush);
            used = band.out.size() - z.avail_out;
            if (result == Z_STREAM_END) break;
            if (result != Z_OK && result != Z_BUF_ERROR) return false;
            if (flush == Z_SYNC_FLUSH && z.avail_in == 0 && z.avail_out > 0) break;
        }
        band.out.resize(used);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool PngEncoder::WriteChunk(const char* name, const uint8_t* data, size_t size)
{
    if (setjmp(png_jmpbuf(png)))
    {
        broken = true;
        return false;
    }
    png_write_chunk(png, reinterpret_cast<png_const_bytep>(name), data, size);
    return true;
}

bool PngEncoder::WriteBand(Band& band)
{
    adler = band.first ? band.adler : adler32_combine(adler, band.adler, z_off_t(band.filteredLength));
    if (band.last)
    {
        uint8_t sum[4];
        Put32(sum, uint32_t(adler));
        band.out.insert(band.out.end(), sum, sum + 4);
    }
    // Chunks far below the format's limit of 2 GB each.
    const size_t kChunk = size_t(1) << 30;
    for (size_t at = 0; at < band.out.size() || at == 0; at += kChunk)
        if (!WriteChunk("IDAT", band.out.data() + at, std::min(kChunk, band.out.size() - at))) return false;
    if (band.last && !WriteChunk("IEND", nullptr, 0)) return false;
    band.out.clear();
    return true;
}

bool PngEncoder::WriteFinishedBands(int waitFor)
{
    bool ok = true;
    for (int slot; !broken && (slot = workers->TakeOldest(waitFor > 0, &ok)) >= 0; --waitFor)
    {
        if (!ok)
        {
            broken = true;
            return ReportError("Out of memory");
        }
        if (!WriteBand(bands[size_t(slot)])) return false;
    }
    return !broken;
}

bool PngEncoder::WriteRow(const ImageRow& row)
{
    if (!png || broken || !workers || !row.GetConstData()) return false;
    if (row.GetByteCount() < ImageRow::ByteCount(imageInfo->GetWidth(), imageInfo->GetPixelFormat()))
        return false;
    if (rowsInBand == 0)
    {
        // The slot about to be filled must have been written first.
        if (workers->Full() && !WriteFinishedBands(1)) return false;
        Band& band = bands[size_t(workers->NextSlot())];
        band.first = rowCounter == 0;
        if (!band.first)
        {
            // The row above the band is the last row of the band before, whose slot stays
            // untouched until this band has been written.
            const int before = (workers->NextSlot() + workers->SlotCount() - 1) % workers->SlotCount();
            const Band& previous = bands[size_t(before)];
            std::memcpy(band.raw.data(), previous.raw.data() + size_t(previous.rows) * rowBytes, rowBytes);
        }
    }
    Band& band = bands[size_t(workers->NextSlot())];
    std::memcpy(band.raw.data() + size_t(rowsInBand + 1) * rowBytes, row.GetConstData(), rowBytes);
    ++rowsInBand;
    const bool last = IsLastRow();
    if (rowsInBand < bandRows && !last) return true;
    band.rows = rowsInBand;
    band.last = last;
    rowsInBand = 0;
    workers->HandOn();
    return WriteFinishedBands(last ? workers->InFlight() : 0);
}
