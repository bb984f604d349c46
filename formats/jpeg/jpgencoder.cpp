/*
 * Rows collect in bands of up to 16; each full band is handed to the pipeline, where CompressBand
 * runs it through the library into the band's own byte vector. WriteFinishedBands takes bands back
 * and writes those bytes, so after BeginWrite the file is written only on the caller's side. Bands
 * must reach the library one at a time and in row order, because they all feed the same cinfo.
 * Calls run BeginWrite, WriteRow for each row, then CloseFormat, which adds metadata only to a
 * complete picture.
 */
#include "formats/jpeg/jpgencoder.h"

#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include <exiv2/iptc.hpp>
#include <jerror.h>

#include "formats/imageinfo.h"
#include "formats/jpeg/jpegicc.h"
#include "formats/savesettings.h"
#include "formats/metadata/tcexiv.h"
#include "zel/pixelformat.h"
#include "zel/zelfile.h"

namespace
{

// Formats the message before jpeg_destroy, since the text may draw on the library object's state.
// The destroy also sets cinfo->mem to null, which CompressBand tests later. The jump must land in
// a setjmp whose function is still running on this thread.
void EncoderErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpgEncoder::ErrorManager*>(cinfo->err);
    err->text[0] = 0;
    (*cinfo->err->format_message)(cinfo, err->text);
    jpeg_destroy(cinfo);
    longjmp(err->jump, 1);
}

JpgEncoder::DestinationManager* DestinationOf(j_compress_ptr cinfo)
{
    return reinterpret_cast<JpgEncoder::DestinationManager*>(cinfo->dest);
}

// The buffer comes from the image pool, so the library frees it and no code here may delete it.
void InitDestination(j_compress_ptr cinfo)
{
    JpgEncoder::DestinationManager* dest = DestinationOf(cinfo);
    dest->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, JpgEncoder::kOutputBufferSize));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = JpgEncoder::kOutputBufferSize;
}

// To the band's bytes on the pipeline thread, to the file on the caller's.
bool Deliver(JpgEncoder::DestinationManager* dest, uint32_t count)
{
    if (!dest->sink) return dest->encoder->WriteAll(dest->buffer, count);
    // An exception must not unwind through the library's C frames, so running out of memory
    // becomes false, which the callers turn into a library error.
    try
    {
        dest->sink->insert(dest->sink->end(), dest->buffer, dest->buffer + count);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

// The library calls this when the buffer is full and expects all 4096 bytes to be taken, whatever
// free_in_buffer says at that moment. Returning TRUE promises that the buffer is empty again.
boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    JpgEncoder::DestinationManager* dest = DestinationOf(cinfo);
    if (!Deliver(dest, JpgEncoder::kOutputBufferSize)) ERREXIT(cinfo, JERR_FILE_WRITE);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = JpgEncoder::kOutputBufferSize;
    return TRUE;
}

// Delivers the partly filled rest at the end: with 4000 bytes still free, 96 go out.
void TermDestination(j_compress_ptr cinfo)
{
    JpgEncoder::DestinationManager* dest = DestinationOf(cinfo);
    uint32_t used = static_cast<uint32_t>(JpgEncoder::kOutputBufferSize - dest->pub.free_in_buffer);
    if (used > 0 && !Deliver(dest, used)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Rounds to the nearest whole density and clamps to the 16 bits JFIF has: 299.6 gives 300, 70000
// gives 65535. The negated test also catches NaN, which would make the cast undefined.
uint16_t Density(double value)
{
    double rounded = value + 0.5;
    if (!(rounded >= 0)) return 0;
    return rounded >= 65535 ? 65535 : static_cast<uint16_t>(rounded);
}

} // namespace

JpgEncoder::~JpgEncoder()
{
    DestroyLibrary();
}

// The array length must match GetFormatCount in the header.
const PixelFormat* JpgEncoder::GetFormats()
{
    static const PixelFormat formats[4] = {PixelFormat(kPixelGray8), PixelFormat(kPixelBgr24),
                                           PixelFormatCmyk8, PixelFormat(kPixelCmyk32)};
    return formats;
}

void JpgEncoder::StopPipeline()
{
    // The pipeline goes first: it may still be feeding the library.
    pipeline.reset();
    bands.clear();
    rowsInBand = 0;
    failed = false;
}

// Can be called repeatedly and after a failed start. If the error routine has already destroyed
// the library object, its null mem makes the second destroy harmless. The error manager goes last
// because cinfo->err points into it.
void JpgEncoder::DestroyLibrary()
{
    StopPipeline();
    if (cinfo)
    {
        jpeg_destroy_compress(cinfo);
        delete cinfo;
        cinfo = nullptr;
    }
    delete errorManager;
    errorManager = nullptr;
}

bool JpgEncoder::StartCompress(int componentCount, int colourSpace)
{
    // A fatal error in any library call below returns here a second time with a nonzero value; the
    // library object is destroyed by then.
    if (setjmp(errorManager->jump))
        return ReportCodecError(errorManager->text[0] ? errorManager->text : "Unknown error");

    // jpeg_std_error fills in the default handlers, so error_exit is replaced after it.
    // jpeg_create_compress clears the struct except for err, so err is set before it and dest
    // after it.
    cinfo->err = jpeg_std_error(&errorManager->pub);
    errorManager->pub.error_exit = EncoderErrorExit;
    jpeg_create_compress(cinfo);

    auto* dest = static_cast<DestinationManager*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(DestinationManager)));
    // Zeroing leaves sink null, so header or profile bytes that overflow the buffer here go
    // straight to the file. What remains in the buffer leaves later with a band.
    std::memset(dest, 0, sizeof *dest);
    dest->encoder = this;
    dest->pub.init_destination = InitDestination;
    dest->pub.empty_output_buffer = EmptyOutputBuffer;
    dest->pub.term_destination = TermDestination;
    cinfo->dest = &dest->pub;

    cinfo->image_width = static_cast<JDIMENSION>(imageInfo->GetWidth());
    cinfo->image_height = static_cast<JDIMENSION>(imageInfo->GetHeight());
    cinfo->input_components = componentCount;
    cinfo->in_color_space = static_cast<J_COLOR_SPACE>(colourSpace);
    // Needs in_color_space already set, and resets density and quality, so both are assigned
    // afterwards.
    jpeg_set_defaults(cinfo);

    const int unit = imageInfo->GetXResolutionUnit() == Units::kPixelsPerCentimetre
                         ? Units::kPixelsPerCentimetre
                         : Units::kPixelsPerInch;
    cinfo->density_unit = unit == Units::kPixelsPerCentimetre ? 2 : 1;
    cinfo->X_density = Density(imageInfo->GetXResolution(unit));
    cinfo->Y_density = Density(imageInfo->GetYResolution(unit));
    jpeg_set_quality(cinfo, JpegSaveQuality, TRUE);

    jpeg_start_compress(cinfo, TRUE);
    // Profile markers are only valid between jpeg_start_compress and the first row.
    if (HasCompatibleIccProfile())
        WriteJpegIccMarkers(cinfo, imageInfo->GetIccProfileData(), imageInfo->GetIccProfileSize());
    return true;
}

bool JpgEncoder::BeginWrite()
{
    DestroyLibrary();
    if (!imageInfo || !file) return false;
    const PixelFormat& format = imageInfo->GetPixelFormat();
    int colourSpace = JCS_UNKNOWN;
    if (format == kPixelGray8)
    {
        components = 1;
        colourSpace = JCS_GRAYSCALE;
    }
    else if (format == kPixelBgr24)
    {
        components = 3;
        colourSpace = JCS_RGB;
    }
    else if (format == kPixelCmyk32 || format == PixelFormatCmyk8)
    {
        components = 4;
        colourSpace = JCS_CMYK;
        if (!GetRowBuffer(uint64_t(imageInfo->GetWidth()) * 4)) return false;
    }
    else
        return false;

    errorManager = new ErrorManager();
    cinfo = new jpeg_compress_struct();
    if (!StartCompress(components, colourSpace)) return false;
    rowBytes = size_t(imageInfo->GetWidth()) * size_t(components);
    // A picture of a band or two is not worth a thread.
    const int threads = imageInfo->GetHeight() > 2 * kBandRows ? 1 : 0;
    const int slots = 8;
    try
    {
        // All bands get their full size before the pipeline exists, and the vector must not be
        // resized while it runs, since jobs hold references into it. At 1000 BGR pixels a band
        // takes 48,000 bytes, the eight together 384,000.
        bands.resize(size_t(slots));
        for (Band& band : bands)
            band.rows.resize(rowBytes * kBandRows);
    }
    catch (const std::bad_alloc&)
    {
        return ReportError("Out of memory");
    }
    pipeline = std::make_unique<BandWorkers>(
        "JpgEncoder", threads, slots, [this](int slot, int) { return CompressBand(bands[size_t(slot)]); });
    return true;
}

bool JpgEncoder::CompressBand(Band& band)
{
    // On the pipeline thread: a failure comes back as the result, its text in the error manager.
    // A band after a failed one finds the library gone.
    if (!cinfo->mem) return false;
    // The destination lives in the library's permanent pool, so it may be touched only after the
    // mem check above. The sink changes with each band; bytes still buffered from the previous
    // band come out with this one.
    DestinationOf(cinfo)->sink = &band.out;
    band.out.clear();
    // The jump point is set anew for each band, because the one from StartCompress ended with that
    // function and a jump must stay on its own thread.
    if (setjmp(errorManager->jump)) return false;
    for (int r = 0; r < band.rowCount; ++r)
    {
        JSAMPROW row = band.rows.data() + size_t(r) * rowBytes;
        if (jpeg_write_scanlines(cinfo, &row, 1) != 1) return false;
    }
    if (band.last) jpeg_finish_compress(cinfo);
    return true;
}

// Waits for up to waitFor bands, then takes whatever else is ready without waiting. With waitFor
// 1, the first call may block and later ones end the loop at a negative slot. A failure is
// reported once; the failed flag then stops later rows.
bool JpgEncoder::WriteFinishedBands(int waitFor)
{
    bool ok = true;
    for (int slot; !failed && (slot = pipeline->TakeOldest(waitFor > 0, &ok)) >= 0; --waitFor)
    {
        Band& band = bands[size_t(slot)];
        if (!ok)
        {
            failed = true;
            ReportCodecError(errorManager->text[0] ? errorManager->text : "Unknown error");
            return false;
        }
        if (!band.out.empty() && !WriteAll(band.out.data(), uint32_t(band.out.size())))
        {
            // In the library's words, as when it writes to the file itself.
            failed = true;
            ReportCodecError(errorManager->pub.jpeg_message_table[JERR_FILE_WRITE]);
            return false;
        }
    }
    return !failed;
}

bool JpgEncoder::WriteRow(const ImageRow& row)
{
    // The error routine has already destroyed the library object when a call failed.
    if (!cinfo || !pipeline || failed || !row.GetConstData()) return false;
    if (row.GetByteCount() < rowBytes) return false;
    // Space is checked only at the start of a band, as its later rows go to the same slot until
    // HandOn.
    if (rowsInBand == 0 && pipeline->Full() && !WriteFinishedBands(1)) return false;
    Band& band = bands[size_t(pipeline->NextSlot())];
    uint8_t* to = band.rows.data() + size_t(rowsInBand) * rowBytes;
    const uint8_t* data = row.GetConstData();
    if (components == 4)
    {
        // Adobe's CMYK JPEGs store inverted inks; the caller's row is left as it is.
        for (size_t i = 0; i < rowBytes; i++)
            to[i] = static_cast<uint8_t>(255 - data[i]);
    }
    else
        std::memcpy(to, data, rowBytes);
    ++rowsInBand;
    // rowCounter must still exclude this row here. A picture of 40 rows gives bands of 16, 16 and
    // 8, the short one being handed on because its last row is reached.
    const bool last = rowCounter + 1 == static_cast<uint32_t>(imageInfo->GetHeight());
    if (rowsInBand < kBandRows && !last) return true;
    band.rowCount = rowsInBand;
    band.last = last;
    rowsInBand = 0;
    pipeline->HandOn();
    // The last row waits for the bands in flight, so its result also covers late compression and
    // write errors. Other rows only collect what is finished.
    return WriteFinishedBands(last ? pipeline->InFlight() : 0);
}

void JpgEncoder::CloseFormat(bool finish)
{
    DestroyLibrary();
    if (!finish) return;
    // The name is taken before CloseFile, as WriteMetadata reopens the finished file by path. A
    // picture with missing rows gets no metadata.
    if (file) path = String(file->GetName().fn_str());
    CloseFile();
    if (imageInfo && rowCounter == static_cast<uint32_t>(imageInfo->GetHeight())) WriteMetadata();
}

void JpgEncoder::WriteMetadata()
{
    tcMetadata* work = nullptr;
    try
    {
        const tcMetadata* source = imageInfo->metadata;
        // A CMYK picture without IPTC gets a block holding just today's date, even when the source
        // has no metadata at all. Otherwise a source with nothing to copy leaves work null and the
        // file untouched.
        const bool needDate = imageInfo->GetPixelFormat().GetColourModel() == ColourModelCmyk &&
                              (!source || !source->HasIptc());
        if (source && (source->HasExif() || source->HasIptc() || source->HasXmp()))
            work = CloneMetadata(source);
        else if (needDate)
            work = CreateMetadata();
        if (!work) return;
        if (needDate)
        {
            char date[32];
            std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            std::strftime(date, sizeof date, "%Y-%m-%d", &local);
            Exiv2::IptcData* iptc = nullptr;
            work->GetMetadata(nullptr, &iptc, nullptr);
            if (iptc) (*iptc)["Iptc.Application2.DigitizationDate"] = std::string(date);
        }
        work->UpdateForOutput(*imageInfo);
        std::vector<std::string> warnings;
        work->WriteToFile(path.c_str(), &warnings);
        for (const std::string& text : warnings)
            Report(kCodecWarning, text.c_str());
    }
    catch (...)
    {
        // Metadata never fails a save.
    }
    // Reached after an exception too, so the copy is freed either way.
    delete work;
}
