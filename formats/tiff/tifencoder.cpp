/*
 * Saves an image as TIFF through the library. BeginWrite opens the file through the client
 * callbacks, sets the tags and has a directory written before the pixels; WriteRow then takes rows
 * top to bottom, and CloseFormat flushes and closes. Rows are either handed to the library one
 * scanline at a time or, for LZW and Deflate images taller than one band, gathered into bands that
 * worker threads compress in scratch images in memory. The finished strips are copied into the
 * file oldest band first by the thread that calls WriteRow, so the workers do not touch the file's
 * own handle. A failed row write releases everything through Abandon, after which a null tif makes
 * later rows fail at once.
 */
#include "formats/tiff/tifencoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "formats/tiff/photoshopresources.h"
#include "formats/savesettings.h"
#include "formats/tiff/tiffbyteorder.h"
#include "formats/tiff/tiffmetadata.h"
#include "zel/zelfile.h"

namespace
{

// Runs parallel to the list in GetFormats: BeginWrite finds the format's index there and takes the
// tags from the same index here, so both must be changed together. Index 8, for example, pairs
// kPixelArgb64 with 16 bits, RGB and 4 samples.
const TifEncoder::FormatTags kTags[16] = {
    {8, PHOTOMETRIC_MINISBLACK, 1},  {8, PHOTOMETRIC_RGB, 3},        {8, PHOTOMETRIC_RGB, 4},
    {8, PHOTOMETRIC_SEPARATED, 4},   {8, PHOTOMETRIC_SEPARATED, 5},  {8, PHOTOMETRIC_SEPARATED, 4},
    {16, PHOTOMETRIC_MINISBLACK, 1}, {16, PHOTOMETRIC_RGB, 3},       {16, PHOTOMETRIC_RGB, 4},
    {16, PHOTOMETRIC_SEPARATED, 4},  {16, PHOTOMETRIC_SEPARATED, 5}, {16, PHOTOMETRIC_SEPARATED, 4},
    {8, PHOTOMETRIC_CIELAB, 3},      {16, PHOTOMETRIC_CIELAB, 3},    {8, PHOTOMETRIC_CIELAB, 4},
    {16, PHOTOMETRIC_CIELAB, 4},
};

// Stores the bytes in the file's order, whatever the machine's own: 0x01020304 becomes 01 02 03 04
// when big is set and 04 03 02 01 otherwise.
void Put32(uint8_t* p, uint32_t v, bool big)
{
    for (int i = 0; i < 4; ++i)
        p[big ? i : 3 - i] = uint8_t(v >> (24 - 8 * i));
}

// The procedures of a worker's image in memory: whatever the library writes is kept in the
// sink, where the caller takes each strip's bytes from; nothing is ever read back.
TifEncoder::StripCoder* Coder(thandle_t handle)
{
    return static_cast<TifEncoder::StripCoder*>(handle);
}

tmsize_t CoderRead(thandle_t, void*, tmsize_t)
{
    return -1;
}

// Appends without regard to the position last sought. CompressStrips empties the sink before each
// strip, but length keeps counting, so CoderSeek and CoderSize see an image that never shrinks.
tmsize_t CoderWrite(thandle_t handle, void* data, tmsize_t size)
{
    TifEncoder::StripCoder* c = Coder(handle);
    if (size < 0) return -1;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    try
    {
        c->sink.insert(c->sink.end(), bytes, bytes + size);
    }
    catch (const std::bad_alloc&)
    {
        // The exception must not travel through the C library's frames, so it becomes the error
        // return the library expects.
        return -1;
    }
    c->length += uint64_t(size);
    return size;
}

toff_t CoderSeek(thandle_t handle, toff_t offset, int whence)
{
    // Every strip goes at the end of the image, which only grows; the offsets the library
    // keeps are never used.
    const uint64_t length = Coder(handle)->length;
    return whence == SEEK_SET ? offset : whence == SEEK_END ? toff_t(length + offset) : toff_t(length);
}

int CoderClose(thandle_t)
{
    return 0;
}

toff_t CoderSize(thandle_t handle)
{
    return Coder(handle)->length;
}

// Zero tells the library that the image cannot be mapped, so it gets no pointer into the sink,
// whose storage moves as it grows.
int CoderMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void CoderUnmap(thandle_t, void*, toff_t) {}

} // namespace

TifEncoder::TifEncoder()
{
    // The static client procedures get back to the encoder through this pointer.
    client.owner = this;
}

TifEncoder::~TifEncoder()
{
    Abandon();
}

// Releases the library without touching the file, which the framework may have closed
// already (a failed encoder gets no CloseFormat).
void TifEncoder::Abandon()
{
    // Comes before the test of tif, so that the workers and their scratch images go even when the
    // main file was never opened or is already released.
    StopStripWorkers();
    if (!tif) return;
    // TIFFClose still tries to write pending data and the directory, so the file pointer has to be
    // cleared before it.
    client.file = nullptr;
    CodecMessagesOff quiet;
    TIFFClose(tif);
    tif = nullptr;
}

const PixelFormat* TifEncoder::GetFormats()
{
    static const PixelFormat formats[16] = {
        PixelFormat(kPixelGray8),  PixelFormat(kPixelBgr24), PixelFormat(kPixelArgb32),
        PixelFormatCmyk8,          PixelFormatCmyka8,        PixelFormat(kPixelCmyk32),
        PixelFormat(kPixelGray16), PixelFormat(kPixelBgr48), PixelFormat(kPixelArgb64),
        PixelFormatCmyk16,         PixelFormatCmyka16,       PixelFormat(kPixelCmyk64),
        PixelFormatLab8,           PixelFormatLab16,         PixelFormatLaba8,
        PixelFormatLaba16,
    };
    return formats;
}

const TifEncoder::FormatTags& TifEncoder::GetFormatTags(int index)
{
    return kTags[index];
}

// Settings 1 and 2 give LZW and Deflate. Setting 3 gives JPEG for 8 bits per channel without alpha
// and Deflate with alpha; 16-bit formats stay uncompressed unless the size test below applies.
// That test starts at 0x7fff0000, or 2,147,418,112 bytes: 20000 x 20000 pixels of 6 bytes make
// 2,400,000,000 and switch to Deflate.
uint16_t TifEncoder::ChooseCompression(int setting, const PixelFormat& format, int64_t width, int64_t height)
{
    uint16_t c = COMPRESSION_NONE;
    if (setting == 1)
        c = COMPRESSION_LZW;
    else if (setting == 2)
        c = COMPRESSION_ADOBE_DEFLATE;
    else if (setting == 3)
    {
        if (format.GetBitsPerChannel() == 8)
            c = format.HasAlpha() ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_JPEG;
    }
    // Uncompressed strips beyond the classic format's 4 GB cannot be addressed.
    if (c == COMPRESSION_NONE &&
        uint64_t(width) * uint64_t(height) * uint64_t(format.GetBytesPerPixel()) > 0x7fff0000u)
        c = COMPRESSION_ADOBE_DEFLATE;
    return c;
}

bool TifEncoder::WriteAllProc(TiffClientFile* c, const void* data, uint32_t size)
{
    return static_cast<TifEncoder*>(c->owner)->WriteAll(data, size);
}

// The library links each directory it writes from the header and then writes it in one
// piece; both are seen here, so entries and the next-directory field can be adjusted.
bool TifEncoder::PatchWriteProc(TiffClientFile* c, uint64_t position, const uint8_t* data, tmsize_t size,
                                std::vector<uint8_t>* patched)
{
    TifEncoder* self = static_cast<TifEncoder*>(c->owner);
    // The library already writes while OpenTiffClient is running, when tif is still null; the byte
    // order then has to come from the setting.
    const bool big = self->tif ? TIFFIsBigEndian(self->tif) != 0 : TiffSaveByteOrder == 'b';
    // Bytes 4 to 7 of a classic TIFF header hold the offset of the first directory. The value is
    // only remembered, and the write goes ahead unchanged.
    if (position == 4 && size == 4)
    {
        self->linkedDirectory = TiffGet32(data, big);
        return false;
    }
    // A directory is a 2-byte count, 12 bytes per entry and a 4-byte link, so 15 entries take 2 +
    // 180 + 4 = 186 bytes. Requiring both the remembered offset and the exact size keeps other
    // data from being altered; the minimum of 6 bytes is tested before the count is read.
    if (!self->linkedDirectory || position != self->linkedDirectory || size < 6 ||
        uint64_t(size) != 2 + uint64_t(TiffGet16(data, big)) * 12 + 4)
        return false;
    patched->assign(data, data + size);
    RetypeIptcEntry(patched->data(), patched->size(), big);
    // The link is the last four bytes of the directory. While nextDirectory is 0 the library's own
    // value stays.
    if (self->nextDirectory) Put32(patched->data() + size - 4, self->nextDirectory, big);
    return true;
}

// Adapts the resource block to the output resolution and scale, then stores it both in the file
// and in imageInfo, which owns the replacement. If the block is missing, invalid or comes back
// empty, imageInfo is left as it was and no tag is set.
void TifEncoder::WritePhotoshopResources()
{
    DataBlock* block = imageInfo->GetPhotoshopResources();
    if (!block || !block->data || !block->size) return;
    PhotoshopResources resources(block->data, block->size);
    if (!resources.IsValid()) return;
    const tc::ImageInfo& info = *imageInfo;
    std::vector<uint8_t> rewritten =
        resources.RewriteForOutput(info.GetXDpi(), info.xUnit == Units::kPixelsPerCentimetre, info.GetYDpi(),
                                   info.yUnit == Units::kPixelsPerCentimetre, scaleX, scaleY);
    if (rewritten.empty()) return;
    DataBlock* replacement = new DataBlock(rewritten.data(), uint32_t(rewritten.size()));
    // The old block may go only now, because resources was built on its bytes and has just been
    // used for the rewriting.
    delete imageInfo->photoshopResources;
    imageInfo->photoshopResources = replacement;
    if (replacement->size) TIFFSetField(tif, TIFFTAG_PHOTOSHOP, replacement->size, replacement->data);
}

// Returns false with tif possibly still open, for instance for an unlisted format; CloseFormat or
// the destructor releases it then.
bool TifEncoder::BeginWrite()
{
    tc::ImageInfo& info = *imageInfo;
    char mode[3] = {'w', 0, 0};
    // With any other setting the mode stays a plain "w", and the library uses the machine's own
    // byte order.
    if (TiffSaveByteOrder == 'l' || TiffSaveByteOrder == 'b') mode[1] = TiffSaveByteOrder;
    // The client must be complete before the open call, since the library writes the file header
    // through it while opening.
    client.file = file;
    client.writing = true;
    client.writeAll = &WriteAllProc;
    client.patchWrite = &PatchWriteProc;
    const wxString wxName = file->GetName();
    const String name(wxName.utf8_str().data());
    tif = OpenTiffClient(&client, name.c_str(), mode);
    if (!tif) return false;

    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(info.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(info.height));
    if (HasCompatibleIccProfile())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, info.GetIccProfileSize(), info.GetIccProfileData());
    WritePhotoshopResources();

    const PixelFormat& format = info.GetPixelFormat();
    const PixelFormat* formats = GetFormats();
    int index = -1;
    for (int i = 0; i < 16 && index < 0; ++i)
        if (formats[i] == format) index = i;
    if (index < 0) return false;
    const FormatTags& tags = kTags[index];
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, tags.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, tags.photometric);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, tags.samplesPerPixel);

    const uint16_t compression = ChooseCompression(TiffSaveCompression, format, info.width, info.height);
    // Has to precede the JPEG quality, a tag the library accepts only once the JPEG codec has been
    // selected.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, int(TiffSaveJpegQuality));

    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    // Rounded up to whole bytes. Strips aim at 8192 bytes: 3000-byte rows give 2 rows per strip,
    // and a row longer than 8192 bytes gets a strip of its own. JPEG works in blocks of 8 rows, so
    // there the 2 becomes 8.
    const uint64_t rowBytes = (uint64_t(format.GetBitsPerPixel()) * uint32_t(info.width) + 7) / 8;
    uint32_t rowsPerStrip = rowBytes ? uint32_t(8192 / rowBytes) : 1;
    if (rowsPerStrip < 1) rowsPerStrip = 1;
    if (compression == COMPRESSION_JPEG) rowsPerStrip = (rowsPerStrip + 7) / 8 * 8;
    this->rowsPerStrip = rowsPerStrip;
    stripRowBytes = rowBytes;
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

    // Any unit other than centimetres is written as inches. Both resolutions are requested in this
    // unit so that they agree with the RESOLUTIONUNIT tag.
    const int unit =
        info.xUnit == Units::kPixelsPerCentimetre ? Units::kPixelsPerCentimetre : Units::kPixelsPerInch;
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, info.GetXResolution(unit));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, info.GetYResolution(unit));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT,
                 uint16_t(unit == Units::kPixelsPerCentimetre ? RESUNIT_CENTIMETER : RESUNIT_INCH));

    // Lab alpha is always marked as unassociated. Other formats keep the image's own type if it is
    // 0 to 2 and are otherwise marked unspecified.
    uint16_t extra = EXTRASAMPLE_UNSPECIFIED;
    if (format.HasAlpha())
    {
        if (format.GetColourModel(false) == ColourModelLab)
            extra = EXTRASAMPLE_UNASSALPHA;
        else if (info.extraSampleType >= 0 && info.extraSampleType <= 2)
            extra = uint16_t(info.extraSampleType);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }

    tcMetadata* metadata = info.metadata;
    if (metadata && (metadata->HasExif() || metadata->HasIptc() || metadata->HasXmp()))
    {
        // Must run before GetMetadata, so that the embedded data describes the output image.
        metadata->UpdateForOutput(info);
        Exiv2::ExifData* exif = nullptr;
        Exiv2::IptcData* iptc = nullptr;
        Exiv2::XmpData* xmp = nullptr;
        metadata->GetMetadata(&exif, &iptc, &xmp);
        if (exif && iptc && xmp)
            EmbedTiffMetadata(tif, *exif, *iptc, *xmp, &nextDirectory);
        else
            TIFFCheckpointDirectory(tif);
    }
    else
        TIFFCheckpointDirectory(tif);
    // Writing a directory of a byte-swapped file swaps the library's own copy of the
    // ExtraSamples values in place; they are set again for the final directory.
    if (format.HasAlpha() && TIFFIsByteSwapped(tif))
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    // The results of the tag and directory calls above are not tested one by one; a failed write
    // shows up in this flag.
    if (client.writeFailed) return false;
    // The library compresses LZW and Deflate strips by themselves; JPEG strips share tables
    // kept in the directory, and uncompressed ones have nothing to gain.
    if ((compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE) &&
        info.height > int64_t(rowsPerStrip) * StripsPerBand(rowsPerStrip, rowBytes))
        return StartStripWorkers(tags, compression, extra);
    return true;
}

// Fills a band with about 256 KB of rows, but at least one strip. Strips of 2 rows of 3000 bytes
// give 262144 / 6000 = 43 strips, or 86 rows, so an image needs more than 86 rows for the workers
// to be used. Zero arguments count as 1 to avoid a division by zero.
int TifEncoder::StripsPerBand(uint32_t strip, uint64_t bytes)
{
    const uint64_t stripBytes = uint64_t(strip ? strip : 1) * (bytes ? bytes : 1);
    return int(std::clamp<uint64_t>((uint64_t(1) << 18) / stripBytes, 1, 256));
}

// Everything CompressStrips reads is stored in members before the threads exist. A band belongs to
// a slot and a coder to a worker, so two workers do not share either.
bool TifEncoder::StartStripWorkers(const FormatTags& tags, uint16_t compression, uint16_t extra)
{
    coderTags = tags;
    coderCompression = compression;
    coderExtra = extra;
    rowsPerBand = rowsPerStrip * uint32_t(StripsPerBand(rowsPerStrip, stripRowBytes));
    rowsInBand = 0;
    stripsFailed = false;
    const int threads = BandWorkers::DefaultThreads();
    // More slots than threads, 14 for 8 threads, let finished bands wait for their turn in the
    // file while other bands are filled or compressed.
    const int slots = threads + threads / 2 + 2;
    try
    {
        stripBands.resize(size_t(slots));
        for (StripBand& band : stripBands)
            band.rows.resize(size_t(stripRowBytes) * rowsPerBand);
        // The vector must keep its size until StopStripWorkers, because each scratch image holds
        // the address of its coder as the library's handle.
        coders.resize(size_t(threads));
    }
    catch (const std::bad_alloc&)
    {
        stripBands.clear();
        return ReportError("Out of memory");
    }
    stripWorkers = std::make_unique<BandWorkers>(
        "TifEncoder", threads, slots,
        [this](int slot, int worker)
        { return CompressStrips(stripBands[size_t(slot)], coders[size_t(worker)]); });
    return true;
}

// The workers go first, as they use the coders and bands. The scratch images are closed before the
// coders are cleared, because TIFFClose may still write into a coder's sink. A second call finds
// nothing left to do.
void TifEncoder::StopStripWorkers()
{
    stripWorkers.reset();
    for (StripCoder& c : coders)
        if (c.tif)
        {
            CodecMessagesOff quiet;
            TIFFClose(c.tif);
        }
    coders.clear();
    stripBands.clear();
}

// Compresses one band strip by strip into band.out. The worker's scratch image is opened with its
// first band and reused, so strip numbers start at 0 again for each band; band.firstStrip gives
// the real position later.
bool TifEncoder::CompressStrips(StripBand& band, StripCoder& coder)
{
    // On a worker: the library's words about its scratch image are not the user's concern,
    // and a failure comes back as the result alone.
    CodecMessagesOff quiet;
    if (!coder.tif)
    {
        // Raw strips are copied into the file unchanged, so 16-bit samples must already have the
        // file's byte order here.
        const char mode[3] = {'w', TiffSaveByteOrder == 'b' ? 'b' : 'l', 0};
        coder.tif = TIFFClientOpen("strips", mode, &coder, &CoderRead, &CoderWrite, &CoderSeek, &CoderClose,
                                   &CoderSize, &CoderMap, &CoderUnmap);
        if (!coder.tif) return false;
        TIFFSetField(coder.tif, TIFFTAG_IMAGEWIDTH, uint32_t(imageInfo->width));
        TIFFSetField(coder.tif, TIFFTAG_IMAGELENGTH, rowsPerBand);
        TIFFSetField(coder.tif, TIFFTAG_BITSPERSAMPLE, coderTags.bitsPerSample);
        TIFFSetField(coder.tif, TIFFTAG_PHOTOMETRIC, coderTags.photometric);
        TIFFSetField(coder.tif, TIFFTAG_SAMPLESPERPIXEL, coderTags.samplesPerPixel);
        TIFFSetField(coder.tif, TIFFTAG_COMPRESSION, coderCompression);
        TIFFSetField(coder.tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(coder.tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        // Four samples may also be CMYK without alpha, hence the further test for alpha.
        if (coderTags.samplesPerPixel == 2 || coderTags.samplesPerPixel == 4 ||
            coderTags.samplesPerPixel == 5)
            if (imageInfo->GetPixelFormat().HasAlpha())
                TIFFSetField(coder.tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &coderExtra);
    }
    band.out.clear();
    band.ends.clear();
    // Rounded up for the image's last band: 5 rows at 2 per strip make 3 strips, the last with a
    // single row.
    const uint32_t strips = (band.rowCount + rowsPerStrip - 1) / rowsPerStrip;
    for (uint32_t s = 0; s < strips; ++s)
    {
        const uint32_t first = s * rowsPerStrip;
        const uint32_t rows = std::min(rowsPerStrip, band.rowCount - first);
        // Also drops the header bytes written when the scratch image was opened, so the sink ends
        // up with this strip's data alone.
        coder.sink.clear();
        // The library byte-swaps the rows in place for a file of the other order.
        if (TIFFWriteEncodedStrip(coder.tif, s, band.rows.data() + size_t(first) * stripRowBytes,
                                  tmsize_t(uint64_t(rows) * stripRowBytes)) < 0)
            return false;
        try
        {
            band.out.insert(band.out.end(), coder.sink.begin(), coder.sink.end());
            // Ends are running totals: strips of 900 and 700 bytes give 900 and 1600, and
            // WriteFinishedStrips takes the differences.
            band.ends.push_back(band.out.size());
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }
    return true;
}

// Waits for up to waitFor of the oldest bands, then goes on taking bands that are already
// finished, without waiting. With waitFor 2 the first two calls of TakeOldest may block and the
// following ones do not. A failure is kept in stripsFailed, so later calls fail too.
bool TifEncoder::WriteFinishedStrips(int waitFor)
{
    bool ok = true;
    for (int slot; !stripsFailed && (slot = stripWorkers->TakeOldest(waitFor > 0, &ok)) >= 0; --waitFor)
    {
        if (!ok)
        {
            stripsFailed = true;
            return ReportError("Out of memory");
        }
        const StripBand& band = stripBands[size_t(slot)];
        size_t begin = 0;
        for (size_t s = 0; s < band.ends.size(); ++s)
        {
            // The library's parameter is not const, although a raw strip is already compressed and
            // is written as it is.
            uint8_t* data = const_cast<uint8_t*>(band.out.data()) + begin;
            const tmsize_t size = tmsize_t(band.ends[s] - begin);
            if (TIFFWriteRawStrip(tif, band.firstStrip + uint32_t(s), data, size) != size ||
                client.writeFailed)
            {
                stripsFailed = true;
                return false;
            }
            begin = band.ends[s];
        }
    }
    return !stripsFailed;
}

// Needs room for stripRowBytes at the destination and leaves the caller's row untouched. For the
// two ARGB formats it exchanges the first and third channels.
void TifEncoder::PrepareRow(const uint8_t* from, uint8_t* to, const PixelFormat& format, int width) const
{
    // The file's channel order and Lab encoding differ from the job's rows.
    std::memcpy(to, from, size_t(stripRowBytes));
    uint8_t* scratch = to;
    if (format == kPixelArgb32)
        for (int x = 0; x < width; ++x)
            std::swap(scratch[x * 4], scratch[x * 4 + 2]);
    else if (format == kPixelArgb64)
    {
        uint16_t* p = reinterpret_cast<uint16_t*>(scratch);
        for (int x = 0; x < width; ++x)
            std::swap(p[x * 4], p[x * 4 + 2]);
    }
    else if (format.GetColourModel(false) == ColourModelLab)
    {
        const int channels = format.GetChannelCount();
        if (format.GetBitsPerChannel() == 8)
            for (int x = 0; x < width; ++x)
            {
                // Turns a and b from values offset by 128 into the signed ones of TIFF CIELAB: 128
                // becomes 0, and 100 (0x64) becomes 0xE4, which is -28. Lightness and alpha stay
                // as they are; the 16-bit branch does the same with an offset of 0x8000.
                scratch[x * channels + 1] ^= 0x80;
                scratch[x * channels + 2] ^= 0x80;
            }
        else
        {
            uint16_t* p = reinterpret_cast<uint16_t*>(scratch);
            for (int x = 0; x < width; ++x)
            {
                p[x * channels + 1] ^= 0x8000;
                p[x * channels + 2] ^= 0x8000;
            }
        }
    }
}

bool TifEncoder::WriteRow(const ImageRow& row)
{
    if (!tif) return false;
    const size_t bytes = size_t(row.GetByteCount());
    // PrepareRow copies stripRowBytes bytes, so a shorter row would be read past its end.
    if (bytes < stripRowBytes) return false;
    if (stripWorkers)
    {
        if (stripsFailed) return false;
        // A new band needs a free slot. When all are taken, the oldest band is waited for and
        // written first.
        if (rowsInBand == 0 && stripWorkers->Full() && !WriteFinishedStrips(1))
        {
            Abandon();
            return false;
        }
        StripBand& band = stripBands[size_t(stripWorkers->NextSlot())];
        // Bands hold whole strips, so the division is exact: with 2 rows per strip and 86 per
        // band, the third band starts at row 172 and strip 86.
        if (rowsInBand == 0) band.firstStrip = rowCounter / rowsPerStrip;
        PrepareRow(row.GetConstData(), band.rows.data() + size_t(rowsInBand) * stripRowBytes,
                   row.GetPixelFormat(), row.GetWidth());
        ++rowsInBand;
        const bool last = IsLastRow();
        if (rowsInBand < rowsPerBand && !last) return true;
        // The count must be set before HandOn, after which a worker may be reading the band. The
        // image's last band may be only partly filled.
        band.rowCount = rowsInBand;
        rowsInBand = 0;
        stripWorkers->HandOn();
        // After the last row all bands in flight are waited for, so their strips are in the file
        // before CloseFormat stops the workers. Before that, only bands that are ready get
        // written.
        if (WriteFinishedStrips(last ? stripWorkers->InFlight() : 0)) return true;
        Abandon();
        return false;
    }
    // The library changes the buffer it writes from (byte swapping, predictors), and the
    // channel order differs from the file's: the caller's row is copied first.
    uint8_t* scratch = GetRowBuffer(bytes);
    if (!scratch || GetRowBufferSize() < bytes) return false;
    PrepareRow(row.GetConstData(), scratch, row.GetPixelFormat(), row.GetWidth());
    if (TIFFWriteScanline(tif, scratch, rowCounter, 0) >= 0 && !client.writeFailed) return true;
    // The library has reported the failure; the framework closes the file of a failed
    // encoder without asking us first.
    Abandon();
    return false;
}

void TifEncoder::CloseFormat(bool finish)
{
    StopStripWorkers();
    // After Abandon there is nothing to flush, and the earlier failure is not reported a second
    // time.
    if (!tif) return;
    // The library's final words about an abandoned or finished file are not the user's
    // concern; a failed final write is reported below in the codec's own words.
    bool flushed;
    {
        CodecMessagesOff quiet(rowCounter + 1 != uint32_t(imageInfo ? imageInfo->height : 0));
        // Flushed separately because TIFFClose returns no result, so a failed last write could not
        // be told from its call.
        flushed = TIFFFlush(tif) != 0;
        TIFFClose(tif);
        tif = nullptr;
    }
    if (finish && (!flushed || client.writeFailed))
    {
        // The job must not take a file whose directory never reached the disk for a result.
        state = kFailed;
        ReportError("File write error");
    }
}
