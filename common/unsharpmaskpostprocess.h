// Sharpens the rows a resize method has finished on their way to the destination: a 2-D
// Gaussian unsharp mask over a window of destination rows, with each result held within a
// band around the local minimum and maximum so halos stay small, and optional grain. Rows
// come one call at a time, top to bottom, from one thread; the object writes them to the
// destination itself, e rows behind the rows it is given.
#pragma once

#include <cstdint>
#include <vector>

#include "zel/pixelformat.h"
#include "zel/zelgeometry.h"

class ImageAccessor;

class UnsharpMaskPostProcess
{
public:
    explicit UnsharpMaskPostProcess(ImageAccessor* dest);
    virtual ~UnsharpMaskPostProcess();
    UnsharpMaskPostProcess(const UnsharpMaskPostProcess&) = delete;
    UnsharpMaskPostProcess& operator=(const UnsharpMaskPostProcess&) = delete;

    void SetRadius(double r) { radius = r; }
    void SetAmount(double a) { amount = a; }
    void SetGrain(double g) { grain = g; }

    void Begin(const IntRect& destRect, const PixelFormat& format);
    // Absolute destination row y, in the destination pixel format.
    void AddRow(int32_t y, int32_t width, const uint8_t* row);
    void WriteRow(int32_t relativeRow, int32_t width, const uint8_t* row);
    void Finish();

    // Per-caller work space of FilterWindow.
    struct FilterScratch
    {
        std::vector<int32_t> sums, lows, highs;
    };
    // Filters one output row from n = 2e + 1 window lines, each padded by e pixels on both
    // sides (PadRow). Only reads the object, so helper threads may filter rows of their own
    // at the same time, each with its own scratch; AddRow uses the same code.
    void FilterWindow(const uint8_t* const* window, uint8_t* out, int32_t width,
                      FilterScratch& scratch) const;
    int32_t GetHalfWidth() const { return halfWidth; }

    static void PadRow(const uint8_t* source, int32_t sourcePixels, uint8_t* line, int32_t linePixels,
                       int32_t leftPad, int32_t bytesPerPixel);

    bool IsEnabled() const { return enabled; }
    int32_t GetKernelSize() const { return enabled ? kernelSize : 0; }
    const int32_t* GetKernel() const { return kernel.empty() ? nullptr : kernel.data(); }
    int32_t GetGrainAmplitude() const { return grainAmplitude; }

private:
    template <class Sample>
    void FilterRow(const uint8_t* const* window, uint8_t* out, int32_t width, FilterScratch& scratch) const;

    double radius = 0;
    double amount = 0;
    double grain = 0;
    int32_t grainAmplitude = 0;
    std::vector<uint8_t> grainScratch;
    ImageAccessor* dest;
    int32_t destX = 0, destY = 0;
    int32_t halfWidth = 0;  // e
    int32_t kernelSize = 1; // 2e + 1
    // n + 1 line pointers followed by n + 1 lines: the window, then the output line.
    uint8_t* ring = nullptr;
    bool enabled = false;
    int32_t bytesPerPixel = 0, channels = 0, bitsPerChannel = 0;
    int32_t lineBytes = 0;
    int32_t destHeight = 0;
    int32_t lastRow = kNoRow;
    int32_t shift = 12;
    std::vector<int32_t> kernel; // n x n, row-major, in units of 1/4096
    FilterScratch scratch;

    static constexpr int32_t kNoRow = -123456;
};
