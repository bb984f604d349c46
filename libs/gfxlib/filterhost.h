// Everything a filter sees of the world during its runs: its description and parameters,
// its source and destination accessors, resource images, the thread count, the run serial,
// progress and abort. The base answers with single-threaded defaults.
#pragma once

#include <cstdint>

#include "libs/gfxlib/filterinfo.h"
#include "libs/gfxlib/filterparams.h"

class ImageAccessor;
class ZelImage;
class ZelImageAccessor;

struct GfxHostConstants
{
    float a = 0.5f;
    float b = 1.0f;
    int32_t c = 31438;
};

// One decoded resource image, shared by every host of the process.
struct LoadedImageEntry
{
    const void* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t refs = 0;
    ZelImageAccessor* accessor = nullptr;
    ZelImage* image = nullptr;

    ~LoadedImageEntry();
};

struct LoadedResourceImgInfo
{
    ZelImageAccessor* accessor = nullptr;
    int32_t count = 0;
};

class GfxFilterHost
{
public:
    FilterInfo* info = nullptr;
    FilterParams* params = nullptr;
    bool linesRequired = true;
    int32_t jobSerial = 0;
    bool saving = false;

    explicit GfxFilterHost(const char* description = nullptr);
    GfxFilterHost(const GfxFilterHost&) = delete;
    GfxFilterHost& operator=(const GfxFilterHost&) = delete;
    virtual ~GfxFilterHost();

    void SetDescription(const char* description);
    void AssignJobSerial();

    virtual int GetThreadCount() { return 1; }
    virtual int32_t GetJobSerial() { return jobSerial; }
    virtual ImageAccessor* GetSource(int input, int instance) { return GetSourceAccessor(input, instance); }
    virtual ImageAccessor* GetDest() { return GetDestAccessor(); }
    virtual void* GetHostObject() { return nullptr; }
    virtual void GetHostConstants(GfxHostConstants& out) { out = GfxHostConstants(); }
    virtual bool IsSaving() { return saving; }
    virtual ImageAccessor* GetResourceImage(const char* name, int32_t width, int32_t height, int instance);
    virtual ImageAccessor* GetDataImage(const void* data, int32_t width, int32_t height, uint32_t size,
                                        int instance);
    virtual void ReleaseResourceImage(ImageAccessor* accessor, int instance);
    virtual ZelImage* DecodeResourceImage(const void* data, int32_t width, int32_t height, uint32_t size);
    virtual bool IsAborted() { return false; }
    virtual void ReportProgress(int, int, float) {}
    virtual void EndProgress(int) {}
    virtual ZelImage* DecodeImage(const void*, uint32_t) { return nullptr; }
    virtual ImageAccessor* GetSourceAccessor(int input, int instance) = 0;
    virtual ImageAccessor* GetDestAccessor() { return nullptr; }

    // Process-wide bookkeeping, for diagnostics and tests.
    static int LiveHostCount();
    static int LoadedImageCount();

protected:
    // Gives back one reference of a shared resource image; true when that freed the image.
    bool ReleaseResourceReference(ImageAccessor* accessor);
    ImageAccessor* LoadResourceImageByName(const char* name, int32_t width, int32_t height, int* index);
    ImageAccessor* GetImageEntry(const void* data, int32_t width, int32_t height, uint32_t size, int* index);
    static bool ReleaseImageEntry(ImageAccessor* accessor, int32_t n, int* index);
};
