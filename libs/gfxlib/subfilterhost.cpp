/*
 * Stands between one sub-filter and the combined filter that owns the graph. Questions about the
 * run go up to the outer host, with local fallbacks when there is none, while source requests are
 * answered from the connection list. Abort state is shared through the parent, and progress is
 * kept here until the parent gathers it.
 */
#include "libs/gfxlib/subfilterhost.h"

#include "libs/gfxlib/combinedgfxfilter.h"
#include "libs/gfxlib/subfilterimageaccessor.h"

SubFilterHost::SubFilterHost(const char* description, CombinedGfxFilter* p)
    : GfxFilterHost(description), parent(p)
{
}

// Looked up at each call, so a host set on the parent later is seen. A non-null result also proves
// that parent is non-null, which the callers rely on when they pass parent->instance.
GfxFilterHost* SubFilterHost::ParentHost()
{
    return parent ? parent->host : nullptr;
}

// Never below 1, whatever the outer host says.
int SubFilterHost::GetThreadCount()
{
    GfxFilterHost* h = ParentHost();
    int n = h ? h->GetThreadCount() : 1;
    return n < 1 ? 1 : n;
}

int32_t SubFilterHost::GetJobSerial()
{
    GfxFilterHost* h = ParentHost();
    return h ? h->GetJobSerial() : jobSerial;
}

ImageAccessor* SubFilterHost::GetSource(int input, int instance)
{
    return GetSourceAccessor(input, instance);
}

void* SubFilterHost::GetHostObject()
{
    GfxFilterHost* h = ParentHost();
    return h ? h->GetHostObject() : nullptr;
}

void SubFilterHost::GetHostConstants(GfxHostConstants& out)
{
    if (GfxFilterHost* h = ParentHost())
        h->GetHostConstants(out);
    else
        GfxFilterHost::GetHostConstants(out);
}

bool SubFilterHost::IsSaving()
{
    GfxFilterHost* h = ParentHost();
    return h ? h->IsSaving() : saving;
}

// The outer host knows the combined filter's instance, not the sub-filter's, so the argument is
// ignored and the parent's number passed on. The data image calls do the same.
ImageAccessor* SubFilterHost::GetResourceImage(const char* name, int32_t width, int32_t height, int)
{
    GfxFilterHost* h = ParentHost();
    return h ? h->GetResourceImage(name, width, height, parent->instance) : nullptr;
}

ImageAccessor* SubFilterHost::GetDataImage(const void* data, int32_t width, int32_t height, uint32_t size,
                                           int)
{
    GfxFilterHost* h = ParentHost();
    return h ? h->GetDataImage(data, width, height, size, parent->instance) : nullptr;
}

void SubFilterHost::ReleaseResourceImage(ImageAccessor* accessor, int)
{
    if (GfxFilterHost* h = ParentHost()) h->ReleaseResourceImage(accessor, parent->instance);
}

bool SubFilterHost::IsAborted()
{
    if (!parent) return false;
    // Latched: once any part of the graph saw the abort, nobody asks the parent again.
    if (parent->aborted) return true;
    GfxFilterHost* h = ParentHost();
    parent->aborted = h ? h->IsAborted() : false;
    return parent->aborted;
}

void SubFilterHost::ReportProgress(int, int row, float fraction)
{
    // A lower fraction is dropped, so the progress of this sub-filter does not run backwards; an
    // equal one still updates the row.
    if (fraction < bestFraction) return;
    bestFraction = fraction;
    bestRow = row;
    if (parent) parent->UpdateProgress();
}

ImageAccessor* SubFilterHost::GetSourceAccessor(int input, int)
{
    if (!parent) return nullptr;
    for (uint64_t i = 0; i < parent->connections.Count(); i++)
    {
        const CombinedGfxFilter::ConnectionInfo* c = parent->connections[i];
        // The first connection that ends at this sub-filter and input wins; input -1 accepts any.
        if (c->to != subFilter || (input != -1 && c->toInput != input)) continue;
        // No producing sub-filter means the connection starts at an input of the combined filter
        // itself, so the outer host supplies the image.
        if (!c->from)
        {
            GfxFilterHost* h = ParentHost();
            return h ? h->GetSource(c->fromInput, parent->instance) : nullptr;
        }
        return parent->OutputOf(c->from);
    }
    return nullptr;
}
