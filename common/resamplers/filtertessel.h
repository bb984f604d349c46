// The Tessel method: the registry's own edge-adaptive enlarger (see TesselEngine), with its
// eight settings, nine built-in presets and the unsharp mask on the finished rows.
#pragma once

#include <cstdint>
#include <memory>

#include "common/filter.h"
#include "common/resamplers/tesselengine.h"
#include "zel/scanlinecache.h"
#include "zel/zelthread.h"

class UnsharpMaskPostProcess;

class FilterTessel : public Filter
{
public:
    FilterTessel();
    ~FilterTessel() override;

    void InitSettings() override;
    uint32_t GetId() const override { return MethodCode('t', 's', 'c', 'l'); }
    Filter* NewInstance() const override { return new FilterTessel; }
    wxString GetName() const override { return L"Tessel"; }
    wxString GetKey() const override { return L"tessel"; }
    float GetProgress() override;
    float GetOutputProgress() override;
    void Process(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                 const IntRect& destRect, ResizerInterface* resizer, bool useCache,
                 uint32_t cacheKey) override;

    // The job's side of the engine: source rows from the accessor as bytes, finished rows
    // widened to 16 bits and handed to the unsharp mask, the abort test of the job.
    class MyParams : public TesselParams
    {
    public:
        MyParams(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                 const IntRect& destRect, UnsharpMaskPostProcess* sharpener, ResizerInterface* resizer);
        ~MyParams() override;

        void SetSourceWindow(int32_t x0, int32_t y0, int32_t width, int32_t height) override;
        bool ReadRow(int32_t r, uint32_t* out) override;
        bool WriteRow(int32_t r, const uint32_t* pixels) override;
        bool IsAborted() override;

        // From here on finished rows are sharpened and written by a thread of their own, in
        // the order they come, while the engine goes on; FinishSharpening waits for the last.
        void StartSharpening();
        void FinishSharpening();

        int32_t windowX0 = 0, windowY0 = 0, windowWidth = 0, windowHeight = 0;

    private:
        // The source rows of the window, 16 bits a sample. The band asks for the edge rows of
        // the source again and again where the window reaches past them; those come from here
        // without being read twice.
        class SourceRows : public ScanLineCache
        {
        public:
            SourceRows(MyParams& owner) : params(owner) {}
            void FillLine(int32_t row, uint8_t* line) override;

        private:
            MyParams& params;
        };

        ImageAccessor* source;
        ImageAccessor* dest;
        UnsharpMaskPostProcess* sharpener;
        ResizerInterface* resizer;
        SourceRows rows{*this};
        uint16_t* widened = nullptr; // one destination row, owned
        class SharpenThread;
        std::unique_ptr<SharpenThread> sharpening;
    };

private:
    // The current run's parameters (or the run that stands in for the engine with more than
    // four channels); read by the progress queries of the GUI thread, so they are set and
    // cleared under the lock and the run ends only after the last query has let go.
    MyParams* current = nullptr;
    Filter* standIn = nullptr;
    ZelThreadLock currentLock{"FilterTessel::current"};
};
