// The job's side of one engine run: the host every filter instance of the run sees. Its one
// source is the accessor the method gives (the job's source, or a view over it); the engine's
// per-thread readers wrap it. Images handed to the filters as files in memory are decoded
// with the codecs.
#pragma once

#include <cstdint>

#include "libs/gfxlib/multithreadgfxfilterhost.h"

class ImageAccessor;
class oxFilterManager;

class FilterHost : public MultiThreadGfxFilterHost
{
public:
    // No description yet (see SetHostFilterDescription); becomes the manager's host.
    FilterHost(oxFilterManager* manager, ImageAccessor* source);
    ~FilterHost() override;
    FilterHost(const FilterHost&) = delete;
    FilterHost& operator=(const FilterHost&) = delete;

    ImageAccessor* GetSourceAccessor(int input, int instance) override;
    ImageAccessor* GetDestAccessor() override { return nullptr; }
    ZelImage* DecodeImage(const void* data, uint32_t size) override;

private:
    ImageAccessor* sourceAccessor;
    oxFilterManager* owner;
};

// Gives the host the description (and so the parameters) of registered filter index; past
// the registered filters, the empty description.
void SetHostFilterDescription(GfxFilterHost* host, int32_t index);
