// Writes a PNG file row by row, with pHYs and, when the image has one that fits, iCCP. The
// library writes the chunks before and after the image data; the rows themselves are
// filtered and compressed here, in bands of a few dozen rows that BandWorkers compress at
// once while later rows still arrive. Each band is a raw deflate stream ended by a sync flush
// (the last one by the stream's end), so that the bands laid end to end behind one zlib header,
// with the Adler-32 of all of them combined, make the single zlib stream a reader expects.
// Fatal libpng errors report the library's text and leave the library by longjmp back to the
// operation that called it, always on the caller's thread.
#pragma once

#include <png.h>
#include <zlib.h>

#include <memory>
#include <vector>

#include "formats/bandworkers.h"
#include "formats/formatencoder.h"

class PngEncoder : public FormatEncoder
{
public:
    ~PngEncoder() override;

    void CloseFormat(bool finish) override;
    bool StoresIccProfile() override { return true; }
    uint32_t GetFormatCount() override { return 9; }
    const PixelFormat* GetFormats() override;
    bool BeginWrite() override;
    bool WriteRow(const ImageRow& row) override;

    // Rows per band for rows of the given size: a few dozen, fewer for very wide rows, so that
    // the bands in flight stay within a few tens of megabytes.
    static int BandRowsFor(size_t rowBytes);

private:
    struct Band
    {
        // The row above the band (zeros above the first), then the band's rows, as the job
        // gave them.
        std::vector<uint8_t> raw;
        int rows = 0;
        bool first = false;
        bool last = false;
        // The deflate data of the band's filtered rows, behind the zlib header in the first.
        std::vector<uint8_t> out;
        uLong adler = 1;
        size_t filteredLength = 0;
    };
    // A worker's own deflate stream and rows.
    struct Scratch
    {
        z_stream stream{};
        bool streamReady = false;
        std::vector<uint8_t> above, current, filtered, best, attempt;
    };

    bool WriteInfo(int colourType, int depth, bool bgr);
    bool StartBands();
    bool CompressBand(Band& band, Scratch& scratch);
    void PrepareRow(const uint8_t* from, uint8_t* to) const;
    void FilterRow(const uint8_t* above, const uint8_t* row, uint8_t* out, Scratch& scratch) const;
    // Writes the oldest bands, waiting for the first waitFor of them and then taking those
    // already done; false once a band or a write failed.
    bool WriteFinishedBands(int waitFor);
    bool WriteBand(Band& band);
    bool WriteChunk(const char* name, const uint8_t* data, size_t size);
    void DestroyLibrary();

    png_structp png = nullptr;
    png_infop info = nullptr;
    bool broken = false;

    std::unique_ptr<BandWorkers> workers;
    std::vector<Band> bands;
    std::vector<Scratch> scratches;
    size_t rowBytes = 0;
    int bandRows = 0;
    int rowsInBand = 0;
    int pixelBytes = 1;
    int sampleBytes = 1;
    int channels = 1;
    bool swapRgb = false;
    // Which filters the rows may use: all five, or fewer for an image of one row or column.
    bool mayUseSub = true;
    bool mayUseAbove = true;
    int level = 1;
    int strategy = Z_FILTERED;
    uLong adler = 1;
};
