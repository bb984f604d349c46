#include "formats/jpeg/jpgdecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <jerror.h>

#include "formats/imageinfo.h"
#include "formats/jpeg/jpegicc.h"
#include "formats/resolution.h"
#include "formats/metadata/tcexiv.h"
#include "zel/pixelformat.h"
#include "zel/zelfile.h"
#include "zel/zelmem.h"

namespace
{

JpgDecoder::SourceManager* SourceOf(j_decompress_ptr cinfo)
{
    return reinterpret_cast<JpgDecoder::SourceManager*>(cinfo->src);
}

void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpgDecoder::ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void InitSource(j_decompress_ptr) {}

// A warning after the file gave out means the entropy decoder ran dry and fills the rest of
// the image with zeros. A progressive file that ran dry only in a refinement scan already
// holds every block's DC and so the whole picture, only less sharp; one that ran dry in a
// DC scan does not.
void EmitMessage(j_common_ptr common, int level)
{
    auto* err = reinterpret_cast<JpgDecoder::ErrorManager*>(common->err);
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (level < 0 && cinfo->src && reinterpret_cast<JpgDecoder::SourceManager*>(cinfo->src)->hitEnd)
    {
        bool ended = true;
        if (cinfo->progressive_mode && cinfo->coef_bits && !(cinfo->Ss == 0 && cinfo->Ah == 0))
        {
            ended = false;
            for (int c = 0; c < cinfo->num_components; ++c)
                if (cinfo->coef_bits[c][0] < 0) ended = true;
        }
        if (ended) err->dataEnded = true;
    }
    if (err->libraryEmit) err->libraryEmit(common, level);
}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    JpgDecoder::SourceManager* src = SourceOf(cinfo);
    uint32_t n = src->file->Read(src->buffer, JpgDecoder::kInputBufferSize);
    if (n == 0)
    {
        // An end-of-image marker lets a cut-off file end cleanly with what it has; the
        // decoder tells the user that the file was truncated.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
        src->hitEnd = true;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    JpgDecoder::SourceManager* src = SourceOf(cinfo);
    if (count <= 0) return;
    while (count > static_cast<long>(src->pub.bytes_in_buffer))
    {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr cinfo)
{
    JpgDecoder::SourceManager* src = SourceOf(cinfo);
    // Leave the file just after the bytes the library consumed.
    if (!src->hitEnd && src->pub.bytes_in_buffer > 0)
        src->file->Seek(-static_cast<int64_t>(src->pub.bytes_in_buffer), 1);
    src->pub.bytes_in_buffer = 0;
    ZelFree(src->buffer);
    src->buffer = nullptr;
}

} // namespace

JpgDecoder::JpgDecoder()
{
    std::memset(&errorManager, 0, sizeof errorManager);
    std::memset(&cinfo, 0, sizeof cinfo);
}

JpgDecoder::~JpgDecoder()
{
    DestroyLibrary();
}

void JpgDecoder::DestroyLibrary()
{
    if (source)
    {
        ZelFree(source->buffer);
        source->buffer = nullptr;
        source = nullptr; // lives in the library's pool
    }
    if (created) jpeg_destroy_decompress(&cinfo);
    created = false;
    broken = false;
    truncationReported = false;
}

void JpgDecoder::CloseFormat(bool)
{
    DestroyLibrary();
}

bool JpgDecoder::ProbeSignature()
{
    uint8_t sig[3] = {0, 0, 0};
    if (!file || file->Read(sig, 3) < 3) return ReportError("File truncated");
    if (sig[0] != 0xFF || sig[1] != 0xD8 || sig[2] != 0xFF) return ReportError("Unknown header");
    return true;
}

bool JpgDecoder::FailWithLibraryMessage()
{
    broken = true;
    // A premature end shows up as whatever marker error the fake end caused; the real
    // reason is the short file.
    if (source && source->hitEnd) return ReportError("File truncated");
    return ReportError(errorManager.message[0] ? errorManager.message : "Unknown error");
}

bool JpgDecoder::StartDecompress()
{
    if (setjmp(errorManager.jump)) return FailWithLibraryMessage();

    cinfo.err = jpeg_std_error(&errorManager.pub);
    errorManager.pub.error_exit = ErrorExit;
    errorManager.libraryEmit = errorManager.pub.emit_message;
    errorManager.pub.emit_message = EmitMessage;
    errorManager.message[0] = 0;
    errorManager.dataEnded = false;
    created = true;
    jpeg_create_decompress(&cinfo);
    // Whatever the library holds for a file counts against the same budget as the
    // framework's whole-image buffers; past it the library fails instead of growing.
    cinfo.mem->max_memory_to_use = long(std::min<uint64_t>(GetMemoryBudget(), uint64_t(LONG_MAX)));

    source = static_cast<SourceManager*>((*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                                   JPOOL_PERMANENT, sizeof(SourceManager)));
    std::memset(source, 0, sizeof *source);
    source->file = file;
    source->buffer = static_cast<uint8_t*>(ZelMalloc(kInputBufferSize));
    if (!source->buffer) ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
    source->pub.init_source = InitSource;
    source->pub.fill_input_buffer = FillInputBuffer;
    source->pub.skip_input_data = SkipInputData;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = TermSource;
    cinfo.src = &source->pub;

    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);

    // Two-component files have no colour model the system knows.
    if (cinfo.num_components != 1 && cinfo.num_components != 3 && cinfo.num_components != 4)
        return ReportError("Unknown image type");
    // Each 8 x 8 block of the first component costs at least one bit of Huffman-coded DC
    // difference, so a file shorter than an eighth of a byte per block cannot hold the image
    // its frame header claims. Arithmetic coding can spend less than a bit, and is not bounded.
    const jpeg_component_info& first = cinfo.comp_info[0];
    const uint64_t blocks = uint64_t(first.width_in_blocks) * uint64_t(first.height_in_blocks);
    if (!cinfo.arith_code &&
        !FitsInFile(blocks / 8, uint64_t(file->Length()), cinfo.image_width, cinfo.image_height))
        return false;
    // Files of several scans are buffered whole inside the library, as coefficients: 64 of
    // two bytes for every block of every component.
    if (jpeg_has_multiple_scans(&cinfo))
    {
        if (!IsWithinPixelLimit(cinfo.image_width, cinfo.image_height))
            return ReportError("Unknown image type");
        uint64_t coefficients = 0;
        for (int c = 0; c < cinfo.num_components; ++c)
        {
            const jpeg_component_info& comp = cinfo.comp_info[c];
            coefficients += uint64_t(comp.width_in_blocks + comp.h_samp_factor) *
                            uint64_t(comp.height_in_blocks + comp.v_samp_factor) * 128;
        }
        if (!FitsMemoryBudget(coefficients)) return false;
    }

#ifdef JCS_EXTENSIONS
    // The library can deliver colour rows in the system's byte order (B, G, R) itself, the
    // same samples in the other order, which saves the decoding thread a pass over each row.
    bgrRows = cinfo.out_color_space == JCS_RGB && cinfo.num_components == 3;
    if (bgrRows) cinfo.out_color_space = JCS_EXT_BGR;
#endif
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != cinfo.num_components) return ReportError("Unknown image type");
    return true;
}

void JpgDecoder::ReadResolution(const tcMetadata* metadata, double* xresOut, int* xunitOut, double* yresOut,
                                int* yunitOut)
{
    const int densityUnit = cinfo.density_unit;
    const int unit = densityUnit == 2 ? Units::kPixelsPerCentimetre : Units::kPixelsPerInch;
    double xres = 0, yres = 0;
    int xunit = unit, yunit = unit;
    short exifUnit = 0;
    if (densityUnit == 1 || densityUnit == 2)
    {
        xres = cinfo.X_density;
        yres = cinfo.Y_density;
    }
    else if (metadata && metadata->GetExifShort(296, &exifUnit))
    {
        int exifResUnit = 0;
        if (exifUnit == 1 || exifUnit == 2)
            exifResUnit = Units::kPixelsPerInch;
        else if (exifUnit == 3)
            exifResUnit = Units::kPixelsPerCentimetre;
        if (exifResUnit)
        {
            float v = 0;
            if (metadata->GetExifFloat(282, &v))
            {
                xres = v;
                xunit = exifResUnit;
            }
            if (metadata->GetExifFloat(283, &v))
            {
                yres = v;
                yunit = exifResUnit;
            }
        }
    }
    else
    {
        // A density of 1 only states the pixel aspect.
        if (cinfo.X_density > 1) xres = cinfo.X_density;
        if (cinfo.Y_density > 1) yres = cinfo.Y_density;
    }
    NormalizeResolution(&xres, &xunit, &yres, &yunit);
    *xresOut = xres;
    *xunitOut = xunit;
    *yresOut = yres;
    *yunitOut = yunit;
}

void JpgDecoder::ReadIccProfile()
{
    uint32_t size = 0;
    uint8_t* profile = ReassembleJpegIccProfile(cinfo.marker_list, &size);
    if (!profile) return;
    imageInfo->SetIccProfile(profile, size, "ICC Profile");
    ZelFree(profile);
}

bool JpgDecoder::ReadHeader(int mode)
{
    if (mode == 0) return ProbeSignature();
    if (!file || !imageInfo) return false;
    DestroyLibrary();
    if (!StartDecompress()) return false;

    tcMetadata* metadata = CreateMetadata();
    if (metadata && !metadata->Read(file))
    {
        delete metadata;
        metadata = nullptr;
    }
    double xres = 0, yres = 0;
    int xunit = Units::kPixelsPerInch, yunit = Units::kPixelsPerInch;
    ReadResolution(metadata, &xres, &xunit, &yres, &yunit);
    if (metadata) imageInfo->SetMetadata(metadata);

    PixelFormat format = cinfo.output_components == 1   ? PixelFormat(kPixelGray8)
                         : cinfo.output_components == 3 ? PixelFormat(kPixelRgb24)
                                                        : PixelFormatCmyk8;
    SetSizeAndFormat(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), format);
    SetResolution(xunit, yunit, xres, yres);
    ReadIccProfile();
    ReportTruncation();
    return true;
}

bool JpgDecoder::ReadScanline(uint8_t* buffer)
{
    if (setjmp(errorManager.jump)) return FailWithLibraryMessage();
    JSAMPROW row = buffer;
    return jpeg_read_scanlines(&cinfo, &row, 1) == 1;
}

void JpgDecoder::ReportTruncation()
{
    if (source && source->hitEnd && !truncationReported)
    {
        truncationReported = true;
        Report(kCodecWarning, "File truncated");
    }
}

bool JpgDecoder::EndOfData()
{
    ReportTruncation();
    broken = true;
    return ReportError("File truncated");
}

bool JpgDecoder::ReadNativeRow(uint32_t, ImageRow& out)
{
    if (!created || broken || cinfo.output_scanline >= cinfo.output_height) return false;
    if (errorManager.dataEnded) return EndOfData();
    const int components = cinfo.output_components;
    const uint64_t needed = uint64_t(cinfo.output_width) * uint64_t(components);
    uint8_t* data = out.GetData();
    if (!data || out.GetByteCount() < needed) return false;
    if (!ReadScanline(data)) return false;
    // The row came out of an iMCU row that the library had to pad: it is partly made up.
    if (errorManager.dataEnded) return EndOfData();
    const uint32_t width = cinfo.output_width;
    if (components == 4)
    {
        for (uint64_t i = 0; i < needed; i++)
            data[i] = static_cast<uint8_t>(255 - data[i]);
    }
    else if (components == 3 && !bgrRows)
    {
        for (uint32_t x = 0; x < width; x++)
        {
            uint8_t* p = data + uint64_t(x) * 3;
            uint8_t t = p[0];
            p[0] = p[2];
            p[2] = t;
        }
    }
    ReportTruncation();
    return true;
}
