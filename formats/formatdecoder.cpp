/*
 * Runs the life of a decoder around the format's own ReadHeader, BeginRead and ReadNativeRow.
 * Attach sets the file, Open builds the image information and one row in the native format,
 * ReadNextRow delivers rows in order and converts them when the caller wants another pixel format,
 * and Close drops both objects and lets the format clean up. Probe needs only an attached file.
 * The pixel limit and the memory budget are shared by all decoders and are offered to them as
 * checks to make before allocating.
 */
#include "formats/formatdecoder.h"

#include <atomic>
#include <cstdio>

#include <unistd.h>

#include "zel/rowconvert.h"
#include "zel/zelfile.h"

// Atomic, because both limits are shared by the whole process and may be set while another thread
// decodes.
static std::atomic<uint64_t> s_pixelLimit{FormatDecoder::kDefaultPixelLimit};
static std::atomic<uint64_t> s_memoryBudget{0};

namespace
{

// Half of the physical memory: what one image may take without pushing the machine into
// swapping, with room left for the rest of the job.
uint64_t DefaultMemoryBudget()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when it cannot tell; 4 GB is assumed then.
    if (pages <= 0 || pageSize <= 0) return uint64_t(4) << 30;
    return uint64_t(pages) * uint64_t(pageSize) / 2;
}

std::string FormatBytes(uint64_t bytes)
{
    char text[48];
    const double kb = 1024.0, mb = kb * 1024, gb = mb * 1024;
    if (double(bytes) >= gb)
        std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / gb);
    else if (double(bytes) >= mb)
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / mb);
    else
        std::snprintf(text, sizeof text, "%.1f KB", double(bytes) / kb);
    return text;
}

} // namespace

FormatDecoder::~FormatDecoder()
{
    delete nativeRow;
    nativeRow = nullptr;
}

uint64_t FormatDecoder::GetPixelLimit()
{
    return s_pixelLimit.load();
}

void FormatDecoder::SetPixelLimit(uint64_t pixels)
{
    s_pixelLimit.store(pixels);
}

bool FormatDecoder::IsWithinPixelLimit(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0) return false;
    // Both sides are below 2^32, so the product fits in 64 bits.
    if (width > 0xFFFFFFFFll || height > 0xFFFFFFFFll) return false;
    // A square of 32768 x 32768 is exactly the default limit of 2^30 and passes; one more column
    // fails.
    return uint64_t(width) * uint64_t(height) <= GetPixelLimit();
}

uint64_t FormatDecoder::GetMemoryBudget()
{
    const uint64_t budget = s_memoryBudget.load();
    return budget ? budget : DefaultMemoryBudget();
}

void FormatDecoder::SetMemoryBudget(uint64_t bytes)
{
    s_memoryBudget.store(bytes);
}

std::string FormatDecoder::DescribeMemoryNeed(uint64_t bytes)
{
    return "The image needs " + FormatBytes(bytes) + " of memory; " + FormatBytes(GetMemoryBudget()) +
           " are available to it.";
}

bool FormatDecoder::FitsMemoryBudget(uint64_t bytes)
{
    if (bytes <= GetMemoryBudget()) return true;
    return ReportError(DescribeMemoryNeed(bytes).c_str());
}

bool FormatDecoder::FitsInFile(uint64_t needed, uint64_t available, uint64_t width, uint64_t height)
{
    if (needed <= available) return true;
    // Two 64-bit numbers have at most 20 digits each, so the whole text stays near 100 characters.
    char text[160];
    std::snprintf(text, sizeof text, "The file is too short for the %llu x %llu pixels its header claims.",
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
    return ReportError(text);
}

int64_t FormatDecoder::GetRemainingBytes() const
{
    if (!file) return 0;
    int64_t rest = file->Length() - file->Tell();
    return rest > 0 ? rest : 0;
}

bool FormatDecoder::ReadRow(ImageRow& out)
{
    // ReadNextRow raises rowCounter only after this call, so it still names the row wanted.
    return ReadNativeRow(rowCounter, out);
}

void FormatDecoder::Attach(ZelFile* f)
{
    file = f;
    delete nativeRow;
    nativeRow = nullptr;
    state = kAttached;
}

bool FormatDecoder::Open()
{
    delete imageInfo;
    // SetSizeAndFormat writes into this object while the header is read, so it has to exist before
    // ReadHeader runs.
    imageInfo = new tc::ImageInfo();
    delete nativeRow;
    nativeRow = nullptr;
    rowCounter = 0;
    bool ok = file && ReadHeader(3) && BeginRead();
    if (ok)
    {
        // Every decoder has checked its sizes by now; a row that cannot be allocated still
        // fails the open instead of leaving a row without pixels.
        nativeRow = new ImageRow(*imageInfo);
        ok = imageInfo->width > 0 && imageInfo->height > 0 && nativeRow->GetData() != nullptr;
    }
    if (!ok)
    {
        // Set before Close, which keeps kFailed but would turn another state into kClosed.
        state = kFailed;
        Close();
        return false;
    }
    state = kOpen;
    return true;
}

bool FormatDecoder::ReadNextRow(ImageRow& out)
{
    if (state != kOpen || !imageInfo || !nativeRow) return false;
    if (rowCounter >= uint32_t(imageInfo->height)) return false;
    if (out.GetWidth() != imageInfo->width || !out.GetData()) return false;

    if (out.GetPixelFormat() == nativeRow->GetPixelFormat())
    {
        // With equal formats the decoder writes straight into the caller's row, and nativeRow
        // stays unused.
        bool result = ReadRow(out);
        ++rowCounter;
        return result;
    }
    if (!ReadRow(*nativeRow))
    {
        // The counter moves on after a failure too, so the next call goes on to the following row
        // instead of repeating the bad one.
        ++rowCounter;
        return false;
    }
    if (out.GetPixelFormat() == kPixelBgr24 && nativeRow->GetPixelFormat() == kPixelRgb24)
    {
        const uint8_t* src = nativeRow->GetConstData();
        uint8_t* dst = out.GetData();
        for (int x = 0; x < out.GetWidth(); ++x, src += 3, dst += 3)
        {
            // Both formats take three bytes per pixel and differ in the order of the outer two:
            // 10, 20, 30 becomes 30, 20, 10.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
        ++rowCounter;
        return true;
    }
    // Only a paletted source has colours to look up; others pass null.
    const ImagePalette* pal = nativeRow->GetPixelFormat().IsPaletted() ? nativeRow->GetPalette() : nullptr;
    bool converted = ConvertPixelRowPaletted(nativeRow->GetConstData(), out.GetData(),
                                             nativeRow->GetPixelFormat(), out.GetPixelFormat(), false, false,
                                             out.GetWidth(), pal ? pal->AsArgb32() : nullptr);
    ++rowCounter;
    // A conversion that could not be done must not hand the caller a row of garbage.
    return converted;
}

void FormatDecoder::Close()
{
    FlushCodecMessages();
    delete imageInfo;
    imageInfo = nullptr;
    delete nativeRow;
    nativeRow = nullptr;
    if (state != kFailed) state = kClosed;
    // Runs after imageInfo and nativeRow are gone, so an override must work from its own members.
    CloseFormat(false);
}

bool FormatDecoder::Probe()
{
    if (!file) return false;
    // A file of another format is an expected answer here, so messages are held back; the flag and
    // the file position are put back for whoever reads next.
    bool old = SetReportErrors(false);
    int64_t position = file->Tell();
    bool ok = ReadHeader(0);
    SetReportErrors(old);
    file->Seek(position, 0);
    return ok;
}

void FormatDecoder::SetSizeAndFormat(int width, int height, const PixelFormat& format)
{
    imageInfo->SetSizeAndFormat(width, height, format);
    // PNG, TGA and BMP store alpha unpremultiplied, and so do the rows of every decoder here;
    // a file format that premultiplies says so itself (TIFF's ExtraSamples).
    if (imageInfo->extraSampleType == 255 && format.HasAlpha()) imageInfo->extraSampleType = 2;
    // This 96 replaces any earlier resolution, so SetResolution has to come after this call.
    imageInfo->SetXResolution(Units::kPixelsPerInch, 96.0);
    imageInfo->SetYResolution(Units::kPixelsPerInch, 96.0);
}

void FormatDecoder::SetResolution(int xunit, int yunit, double xres, double yres)
{
    imageInfo->SetXResolution(xunit, xres);
    imageInfo->SetYResolution(yunit, yres);
}

void FormatDecoder::SetSizeFormatAndDpi(int width, int height, const PixelFormat& format, double xdpi,
                                        double ydpi)
{
    SetSizeAndFormat(width, height, format);
    SetResolution(Units::kPixelsPerInch, Units::kPixelsPerInch, xdpi, ydpi);
}

void CloseAndDeleteDecoder(FormatDecoder** decoder)
{
    if (!decoder || !*decoder) return;
    (*decoder)->Close();
    // The destructor of FormatDecoder does not call CloseFormat, which is why Close had to run
    // first.
    delete *decoder;
    *decoder = nullptr;
}
