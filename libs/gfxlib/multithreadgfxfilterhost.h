// The host side of a threaded filter run: each worker's filter instance reads the shared
// sources and resource images through its own wrappers, and progress and abort go to the
// manager. The resize core derives from it and supplies the shared source accessors.
#pragma once

#include <memory>

#include "libs/gfxlib/filterhost.h"
#include "zel/ptrlist.h"
#include "zel/zelthread.h"

class MultiHelperReadAccessor;
class MultiThreadGfxFilterManager;

class MultiThreadGfxFilterHost : public GfxFilterHost
{
public:
    MultiThreadGfxFilterManager* manager;
    // Per worker: its wrapper of each input, and its wrappers of resource images.
    std::unique_ptr<RefList<MultiHelperReadAccessor>[]> inputWrappers;
    std::unique_ptr<RefList<MultiHelperReadAccessor>[]> resourceWrappers;
    int32_t workerCount = 0;
    std::unique_ptr<ZelThreadLock> inputLock;

    explicit MultiThreadGfxFilterHost(MultiThreadGfxFilterManager* manager,
                                      const char* description = nullptr);
    ~MultiThreadGfxFilterHost() override;

    void SetupWorkers(int32_t count);
    void ReleaseWorkers();

    int GetThreadCount() override;
    ImageAccessor* GetSource(int input, int instance) override;
    ImageAccessor* GetResourceImage(const char* name, int32_t width, int32_t height, int instance) override;
    ImageAccessor* GetDataImage(const void* data, int32_t width, int32_t height, uint32_t size,
                                int instance) override;
    void ReleaseResourceImage(ImageAccessor* accessor, int instance) override;
    bool IsAborted() override;
    void ReportProgress(int part, int row, float fraction) override;
    void EndProgress(int part) override;

private:
    ImageAccessor* WrapResource(ImageAccessor* shared, int instance);
};
