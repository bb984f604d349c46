// The base of every image filter. A factory makes a filter for a host and an instance
// index and calls Init once; each run over one destination part is Start, ProcessLines,
// Stop. Filters produce rows through ProcessLine; one that can only render a whole area
// overrides ProcessArea and the base buffers the area and serves its rows.
#pragma once

#include <cstdint>

#include "zel/pixelformat.h"
#include "zel/zelgeometry.h"

class GfxFilterHost;
class ImageAccessor;
class ZelImage;
class ZelImageAccessor;

class GfxFilter
{
public:
    IntRect area;
    int32_t destWidth = 0;
    int32_t destHeight = 0;
    PixelFormat format;
    int32_t instance = -1;
    int32_t part = 0;
    bool combined = false;
    bool lineMode = false;
    ZelImage* wholeImage = nullptr;
    ZelImageAccessor* wholeImageAccessor = nullptr;
    GfxFilterHost* host = nullptr;
    bool linesRequired = true;
    bool aborted = false;

    GfxFilter() = default;
    GfxFilter(const GfxFilter&) = delete;
    GfxFilter& operator=(const GfxFilter&) = delete;
    virtual ~GfxFilter();

    virtual void Init() {}
    virtual void Prepare() {}
    virtual void Finish() {}
    virtual void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest);
    virtual void ProcessArea(ImageAccessor*) {}
    virtual void GetSourceArea(IntRect&, int) {}
    virtual int ReservedQuery() { return 0; }
    virtual void ReservedHook() {}
    virtual ZelImage* LoadResourceImage(const void* data, int32_t width, int32_t height, uint32_t size);
    virtual void Configure() {}

    void Start(const IntRect* area, int32_t destWidth, int32_t destHeight, const PixelFormat* format);
    void ProcessLines(ImageAccessor* dest);
    void Stop();

    // The host's source accessor of an input for this filter's instance.
    ImageAccessor* Source(int input = 0);

private:
    void FreeWholeImage();
};

typedef GfxFilter* (*GfxFilterFactory)(GfxFilterHost* host, int instance);

// The factory of a filter class: construct, bind to host and instance, Init.
template <class T> GfxFilter* CreateGfxFilter(GfxFilterHost* host, int instance)
{
    T* f = new T();
    f->host = host;
    f->instance = instance;
    f->Init();
    return f;
}
