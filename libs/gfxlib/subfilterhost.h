// The host of one sub-filter inside a combined filter. It resolves the sub-filter's inputs
// through the graph's connections, folds its progress into the graph's one fraction and
// forwards everything else to the combined filter's own host.
#pragma once

#include "libs/gfxlib/filterhost.h"

class CombinedGfxFilter;
class GfxFilter;

class SubFilterHost : public GfxFilterHost
{
public:
    CombinedGfxFilter* parent = nullptr;
    float bestFraction = 0;
    int32_t bestRow = 0;
    GfxFilter* subFilter = nullptr;
    ImageAccessor* destAccessor = nullptr;

    SubFilterHost(const char* description, CombinedGfxFilter* parent);

    int GetThreadCount() override;
    int32_t GetJobSerial() override;
    ImageAccessor* GetSource(int input, int instance) override;
    void* GetHostObject() override;
    void GetHostConstants(GfxHostConstants& out) override;
    bool IsSaving() override;
    ImageAccessor* GetResourceImage(const char* name, int32_t width, int32_t height, int instance) override;
    ImageAccessor* GetDataImage(const void* data, int32_t width, int32_t height, uint32_t size,
                                int instance) override;
    void ReleaseResourceImage(ImageAccessor* accessor, int instance) override;
    bool IsAborted() override;
    void ReportProgress(int part, int row, float fraction) override;
    ImageAccessor* GetSourceAccessor(int input, int instance) override;
    ImageAccessor* GetDestAccessor() override { return destAccessor; }

private:
    GfxFilterHost* ParentHost();
};
