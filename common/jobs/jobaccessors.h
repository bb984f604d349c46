// The image accessors that connect a resize method to a job: source rows of the document's
// image, and destination rows handed to the job's encoder. All of them work in the source's
// colour model at 16 bits per channel, so every method sees 16-bit rows whatever the source and
// output formats are. The common base adds a movable window over the accessor's native area.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "common/jobaccessorinterface.h"
#include "formats/imagerow.h"
#include "libs/gfxlib/imageaccessor.h"

class FormatEncoder;
class ZelImage;
class oxImage;

// What the accessors of one run work with, all owned by the runner and set up before the
// accessors are made; they outlive the accessors.
struct JobAccessorContext
{
    // The document's image, prepared for reading; its line format sets the accessors' format.
    oxImage* image = nullptr;
    // The run's encoder; null when none could be made.
    FormatEncoder* encoder = nullptr;
    // The row handed to the encoder, in the output format.
    ImageRow* rowBuffer = nullptr;
    // Called from any filter thread when a destination row cannot be written.
    std::function<void()> failWrite;
    // Called from any filter thread when a source row cannot be read (its decode failed; the
    // codec has said why); may be empty.
    std::function<void()> failRead;
    // Colour weighted by straight alpha while the method filters.
    bool weightsByAlpha = false;
    // The source's colour comes weighted by its alpha (associated) and the output wants it
    // straight: it is divided out at the destination.
    bool straightensAlpha = false;
    // With an in-memory target: how many rows from the top are in it, published (release)
    // once each row is written, so that another thread may show them (acquire).
    std::atomic<int32_t>* rowsInTarget = nullptr;
    // With an in-memory target that another thread may still be filling when the job starts:
    // set (release) once it has done so; nothing is written into the target before (acquire).
    const std::atomic<bool>* targetOpen = nullptr;
};

class ImageAccessorBase : public JobAccessorInterface
{
public:
    explicit ImageAccessorBase(const JobAccessorContext& context);
    ~ImageAccessorBase() override = default;

    int32_t GetWidth() override;
    int32_t GetHeight() override;
    void ReadRowData(int32_t x, int32_t y, int32_t count, uint8_t* dst, GfxFilter*) override
    {
        ReadLines(x, y, count, dst);
    }
    void WriteRowData(int32_t x, int32_t y, int32_t count, const uint8_t* src, GfxFilter* writer) override
    {
        WriteLines(x, y, count, src, writer);
    }

    bool HasTargetImage() override { return false; }
    virtual void DoReadLines(int32_t x, int32_t row, int32_t count, uint8_t* buffer) = 0;
    virtual void DoWriteLines(int32_t x, int32_t row, int32_t count, const uint8_t* pixels,
                              GfxFilter* writer) = 0;
    virtual int32_t GetNativeWidth() = 0;
    virtual int32_t GetNativeHeight() = 0;

    // A window of the image: offsets, and a width and height that replace the native ones
    // when 0 or more.
    void SetArea(int32_t x, int32_t y, int32_t width, int32_t height) override;
    // Rows above the window read its first row, rows below its last.
    void ReadLines(int32_t x, int32_t y, int32_t count, uint8_t* buffer);
    // Rows outside the window are dropped.
    void WriteLines(int32_t x, int32_t y, int32_t count, const uint8_t* pixels, GfxFilter* writer);
    // The same window for prepared rows.
    void WritePreparedRow(int32_t x, int32_t y, int32_t count, const uint8_t* prepared, bool ok) override;
    virtual void DoWritePreparedRow(int32_t, int32_t, int32_t, const uint8_t*, bool) {}

protected:
    JobAccessorContext job;
    FormatEncoder* encoder;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    int32_t widthOverride = -1;
    int32_t heightOverride = -1;
};

// Rows of the document's image. A row that the source holds as it is comes straight from the
// decoded pixels (see oxImage::GetLine), and one still being decoded is waited for; one that
// cannot be read reads as black and fails the job through failRead.
class ImageAccessorSourceImage : public ImageAccessorBase
{
public:
    explicit ImageAccessorSourceImage(const JobAccessorContext& context);

    void DoReadLines(int32_t x, int32_t row, int32_t count, uint8_t* buffer) override;
    void DoWriteLines(int32_t, int32_t, int32_t, const uint8_t*, GfxFilter*) override {}
    int32_t GetNativeWidth() override;
    int32_t GetNativeHeight() override;
    uint32_t GetSourceHash() override;

private:
    oxImage* image;
};

class ImageAccessorDestEncoder : public ImageAccessorBase
{
public:
    ImageAccessorDestEncoder(const JobAccessorContext& context, ZelImage* target);

    bool HasTargetImage() override { return target != nullptr; }
    ZelImage* GetTargetImage() override { return target; }
    void NoteRowsInTarget(int32_t rows) override;
    void WaitForTarget() override;
    void DoReadLines(int32_t, int32_t, int32_t, uint8_t*) override {}
    void DoWriteLines(int32_t x, int32_t row, int32_t count, const uint8_t* pixels,
                      GfxFilter* writer) override;
    int32_t GetNativeWidth() override;
    int32_t GetNativeHeight() override;

    // Whole rows are prepared in the output format, alpha already divided out, so that the
    // workers of a threaded method do the conversion and the thread writing the rows in order
    // only hands them to the encoder (or copies them into the target image).
    uint64_t GetPreparedRowBytes(int32_t count) override;
    bool PrepareRow(int32_t x, int32_t y, int32_t count, const uint8_t* pixels, uint8_t* prepared) override;
    void DoWritePreparedRow(int32_t x, int32_t row, int32_t count, const uint8_t* prepared, bool ok) override;

private:
    // The converted row as the encoder sees it; the pixels in the method's 16-bit format, also
    // for a division by alpha.
    bool ConvertForOutput(const uint8_t* pixels, int32_t count, uint8_t* out);

    ZelImage* target;
    // A prepared row handed to the encoder, over the caller's buffer.
    ImageRow preparedRow;
    // Conversions that may go through shared state of the row converter (formats outside its
    // word formats) are made one at a time.
    ZelThreadLock prepareLock{"ImageAccessorDestEncoder::prepareLock"};
};

class ImageAccessorDestSave : public ImageAccessorDestEncoder
{
public:
    explicit ImageAccessorDestSave(const JobAccessorContext& context)
        : ImageAccessorDestEncoder(context, nullptr)
    {
    }

    void ReadRowData(int32_t, int32_t, int32_t, uint8_t*, GfxFilter*) override {}
    bool HasTargetImage() override { return false; }
    ZelImage* GetTargetImage() override { return nullptr; }
};

// count pixels from x of a line of width pixels, with positions outside the line taking its
// edge pixels, converted into the 16-bit format.
bool ConvertRowClamped(int32_t x, int32_t count, const uint8_t* line, const PixelFormat& lineFormat,
                       int32_t width, uint8_t* out, const PixelFormat& format16, ZelThreadLock* formatLock);
bool ConvertPixelsTo16(const uint8_t* src, const PixelFormat& from, uint8_t* dst, const PixelFormat& format16,
                       int32_t count, ZelThreadLock* formatLock);
bool ConvertPixelsFrom16(const uint8_t* src, const PixelFormat& format16, uint8_t* dst, const PixelFormat& to,
                         int32_t count);

// Index of the alpha sample within a pixel of an 8- or 16-bit format, or -1 without one.
int AlphaSampleIndex(const PixelFormat& format);
// True when a line of the prepared image has a pixel that is not fully opaque (or a line
// cannot be read, which must not pass for opaque).
bool HasTranslucentPixels(oxImage& image);
// Weights the colour of count pixels of a 16-bit row by their alpha, rounding to nearest.
void PremultiplyRow16(uint8_t* row, const PixelFormat& format, int32_t count);
// The reverse: colour divided by alpha, rounding to nearest and held to the sample range;
// a transparent pixel gets colour 0.
void UnpremultiplyRow16(uint8_t* row, const PixelFormat& format, int32_t count);
