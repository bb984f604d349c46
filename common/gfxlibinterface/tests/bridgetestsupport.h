// What the bridge tests share: a method that runs any registered engine filter as a scaler
// over the job (as the Tessel methods do with theirs), test filters registered for a test's
// lifetime, a resizer for direct Process calls, and the job runners.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/gfxlibinterface/filtergfxfilter.h"
#include "common/gfxlibinterface/gfxfilterregistry.h"
#include "common/jobs/resizesavebase.h"
#include "common/resizerinterface.h"
#include "zel/zelimage.h"

class FilterParams;

namespace bridgetest
{

// Runs registered filter `index` from the source rectangle onto the destination rectangle
// (area parameters from both), with optional extra parameters. Records what the run saw.
class EngineMethod : public FilterGfxFilter
{
public:
    int32_t index = 0;
    std::function<void(FilterParams*)> extraParams;

    // Shared between clones: the job runs a clone.
    struct Record
    {
        std::atomic<int32_t> calls{0};
        int32_t startRow = -1;
        int32_t destHeight = -1;
        uint32_t collectBytes = 0;
        bool rowProgress = false;
        bool saving = false;
        bool ran = false;
    };
    std::shared_ptr<Record> record = std::make_shared<Record>();

    void InitSettings() override {}
    uint32_t GetId() const override { return MethodCode('t', 'e', 's', 't'); }
    Filter* NewInstance() const override
    {
        auto* m = new EngineMethod;
        m->index = index;
        m->extraParams = extraParams;
        m->record = record;
        return m;
    }
    wxString GetName() const override { return L"Engine test"; }
    wxString GetKey() const override { return L"enginetest"; }
    void ProcessGfx(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                    const IntRect& destRect, int32_t startRow, int32_t destHeight) override;
};

// A filter registered at the end of the registry while the object lives (the registry is
// held meanwhile); index is its registry index.
class ScopedTestFilter
{
public:
    ScopedTestFilter(GfxFilterFactory factory, const char* description);
    int32_t index;

private:
    GfxFilterRegistry hold;
};

// Writes (y x 7 + x + channel) & 0xFF... into rows above gateRow at once; rows from gateRow on
// wait for the run's abort and are then left unwritten, as rows still being computed when a
// cancel comes.
struct GateFilterControl
{
    static std::atomic<int32_t> gateRow;
};
GfxFilter* CreateGateFilter(GfxFilterHost* host, int instance);
extern const char* const kGateDescription;
// A factory that makes nothing, as for a filter not part of the program.
GfxFilter* CreateNothing(GfxFilterHost* host, int instance);
extern const char* const kMissingDescription;
// The value the gate filter writes.
inline uint8_t GateValue(int32_t x, int32_t y, int32_t c)
{
    return uint8_t((y * 7 + x * 3 + c) & 0xFF);
}

// A resizer for direct Process calls: abort when the predicate says so.
class TestResizer : public ResizerInterface
{
public:
    std::function<bool()> abort;
    bool saving = false;
    GfxFilterRegistry registry;
    wxString failure;
    std::atomic<int32_t> abortTests{0};

    bool CheckAbort() override
    {
        abortTests.fetch_add(1);
        return abort && abort();
    }
    bool IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&) override { return true; }
    uint32_t GetPreviewCacheKey(const Filter*, const FloatRect&, const IntRect&) override { return 0; }
    bool IsSaveJob() override { return saving; }
    GfxFilterRegistry* GetFilterRegistry() override { return &registry; }
    void FailMethod(const wxString& reason) override { failure = reason; }
};

// The save runner of the tests, threaded or inline; progress is polled by the test.
class SaveJob : public ResizeSaveBase
{
public:
    explicit SaveJob(bool threaded = false) : ResizeSaveBase(threaded) {}
    bool IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&) override { return false; }
    void OnReset() override {}
    // Called by PollProgress under the job's lock, while the method copy is alive.
    bool OnProgress(float, float output) override
    {
        if (outputs) outputs->push_back(output);
        return false;
    }
    std::vector<float>* outputs = nullptr;
    void OnStopped() override {}
    void OnFinished() override { finished = true; }
    std::atomic<bool> finished{false};
};

// A preview runner: in memory, no save.
class PreviewJob : public ResizeBase
{
public:
    PreviewJob() : ResizeBase(false, false) {}
    void DoProcessCleanUp() override {}
    bool IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&) override { return false; }
    void OnReset() override {}
    bool OnProgress(float, float) override { return false; }
    void OnStopped() override {}
    void OnFinished() override {}
};

// A 24-bit image with a smooth photograph-like pattern and some fine texture.
std::unique_ptr<ZelImage> MakePhoto(int width, int height, const PixelFormat& format);
// Runs registered filter index directly on the engine, as the bridge does but without any
// job: area parameters from the rectangles, the destination a new image of the format.
std::unique_ptr<ZelImage> RunDirect(int32_t index, ZelImage& source, const FloatRect& sourceRect, int destWidth,
                                    int destHeight, const PixelFormat& destFormat,
                                    const std::function<void(FilterParams*)>& extraParams = nullptr);
// The same with the parameters left wholly to setParams, into a destination image of the
// given size over the given area.
std::unique_ptr<ZelImage> RunDirectArea(int32_t index, ZelImage& source, int destWidth, int destHeight,
                                        const IntRect& area, const PixelFormat& destFormat,
                                        const std::function<void(FilterParams*)>& setParams);
int CountDifferingRows(const ZelImage& a, const ZelImage& b);

} // namespace bridgetest
