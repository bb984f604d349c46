// A host for running one filter over in-memory images on the calling thread.
#pragma once

#include <memory>
#include <vector>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/gfxfilter.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelimage.h"

// The host does not own its sources; they must outlive the run. The counters are public so that a
// test can read them afterwards.
class TestHost : public GfxFilterHost
{
public:
    std::vector<ImageAccessor*> sources;
    int abortAfterChecks = -1; // number of abort tests answered false before answering true
    int abortChecks = 0;
    int progressReports = 0;
    int endProgressCalls = 0;
    float lastFraction = -1;

    explicit TestHost(const char* description) : GfxFilterHost(description) {}

    ImageAccessor* GetSourceAccessor(int input, int) override
    {
        return input >= 0 && input < static_cast<int>(sources.size()) ? sources[static_cast<size_t>(input)]
                                                                      : nullptr;
    }
    // A negative limit short-circuits, so those checks are not counted. With a limit of 2 the
    // first two checks answer false, and the third and later ones true.
    bool IsAborted() override { return abortAfterChecks >= 0 && abortChecks++ >= abortAfterChecks; }
    void ReportProgress(int, int, float fraction) override
    {
        progressReports++;
        lastFraction = fraction;
    }
    void EndProgress(int) override { endProgressCalls++; }
};

// Runs a filter made by the factory over the whole destination image.
inline void RunFilter(GfxFilterFactory factory, TestHost& host, ZelImage& dest)
{
    ZelImageAccessor destAccessor(&dest, kAccessWrite);
    std::unique_ptr<GfxFilter> filter(factory(&host, -1));
    IntRect area(0, 0, static_cast<int32_t>(dest.width), static_cast<int32_t>(dest.height));
    // The filter must be started before it processes lines and stopped afterwards; area and format
    // stay alive throughout.
    filter->Start(&area, area.width, area.height, &dest.format);
    filter->ProcessLines(&destAccessor);
    filter->Stop();
}

template <class T> T* PixelAt(ZelImage& image, int x, int y)
{
    // Stride counts bytes, so the row is added before the cast. The pixel offset is then turned
    // into elements: x = 3 at 8 bytes per pixel is 3 * 8 / 2 = 12 uint16_t.
    return reinterpret_cast<T*>(image.data + static_cast<int64_t>(y) * image.stride) +
           static_cast<int64_t>(x) * image.format.GetBytesPerPixel() / static_cast<int64_t>(sizeof(T));
}
