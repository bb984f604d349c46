// The shared implementation of the nine classic interpolation methods: each destination
// pixel is computed from T x T source pixels around its centre (T = GetSupport) with 13-bit
// integer weights at 12-bit fixed-point positions, on 16-bit samples; finished rows may go
// through the unsharp mask, and previews reuse rows from the preview cache. Each kernel
// class adds only its identity, its kernel function and its number of taps.
//
// Every run keeps its own source rows (one window per worker), so a preview and a save can
// resize at the same time without sharing or locking a source cache. Rows are computed on
// all processors and handed to the destination in order by the thread that called
// Process; the result does not depend on the number of workers.
#pragma once

#include <cstdint>

#include "common/filter.h"
#include "zel/scanlinecache.h"
#include "zel/zelthread.h"

class ImageAccessor;

class FilterGeneralInterpolation : public Filter
{
public:
    FilterGeneralInterpolation();
    ~FilterGeneralInterpolation() override;

    // Weight at signed distance x in source pixels.
    virtual double Kernel(double x) const = 0;
    // Taps per axis.
    virtual int GetSupport() const = 0;

    float GetProgress() override;
    void Process(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                 const IntRect& destRect, ResizerInterface* resizer, bool useCache,
                 uint32_t cacheKey) override;

    // The source rows of one reader: row y, columns firstColumn onward, stored per channel
    // as samples minus 32768 so that the vector path can multiply them as signed values;
    // each channel plane is padded with zeros.
    class SourceCache : public ScanLineCache
    {
    public:
        SourceCache(ImageAccessor* source, int32_t firstColumn, int32_t columnCount, int32_t channels);
        ~SourceCache() override;
        void FillLine(int32_t row, uint8_t* line) override;
        int32_t GetPlaneStride() const { return planeStride; }
        int32_t GetLineBytes() const { return planeStride * channels * 2; }

    private:
        ImageAccessor* source;
        int32_t firstColumn;
        int32_t columnCount;
        int32_t channels;
        int32_t planeStride;
        uint16_t* readBuffer = nullptr; // one interleaved row, owned
        int32_t readBufferPixels = 0;
    };

    // For tests and benchmarks: the number of worker threads (0: one per processor) and
    // whether the vector path may be used. Results are the same either way.
    static void SetMaxThreads(int n);
    static void SetVectorPathEnabled(bool on);
    // For tests of the failure paths: the computation of the n-th destination row from now on
    // (counted over all threads, 0 the next one) fails as an allocation would; -1 never.
    static void FailAllocationAtRow(int64_t n);

protected:
    // The three settings rows and the two built-in presets shared by all nine kernels.
    void InitClassicSettings();

private:
    uint64_t done = 0;
    uint64_t total = 1;
    ZelThreadLock progressLock{"fgi::p"};
};
