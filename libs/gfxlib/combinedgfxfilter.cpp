/*
 * Runs a graph of sub-filters as if it were one filter. Connections are stored as edges, and the
 * edge ending at this object names the sub-filter that delivers the result; ProcessLine forwards
 * to it and the remaining sub-filters are reached through its inputs. Configure builds the edges,
 * Prepare starts the graph from its result end, and Finish stops it and lets the next run
 * configure again. Source areas are found by walking the same edges backwards, and progress is a
 * weighted mean over the sub-filters in use.
 */
#include "libs/gfxlib/combinedgfxfilter.h"

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/subfilterhost.h"
#include "libs/gfxlib/subfilterimageaccessor.h"

CombinedGfxFilter::CombinedGfxFilter()
{
    combined = true;
}

CombinedGfxFilter::~CombinedGfxFilter()
{
    // The host pointer is read out before anything is deleted, since it is reached through the
    // filter. The host goes first, so a sub-filter's destructor must not use it.
    for (uint64_t i = 0; i < subFilters.Count(); i++)
    {
        SubFilterInfo* s = subFilters[i];
        GfxFilterHost* h = s->filter ? s->filter->host : nullptr;
        delete h;
        delete s->filter;
        delete s->output;
    }
    subFilters.DeleteAll();
    connections.DeleteAll();
}

GfxFilter* CombinedGfxFilter::AddSubFilter(const char* description, GfxFilterFactory factory, float weight)
{
    if (!factory) return nullptr;
    // The host has to exist before the filter, because the factory takes it. If the factory yields
    // nothing, the host is freed here; otherwise the list entry takes over filter, host and output
    // accessor, and the returned pointer is only borrowed.
    SubFilterHost* h = new SubFilterHost(description, this);
    GfxFilter* f = factory(h, instance);
    if (!f)
    {
        delete h;
        return nullptr;
    }
    h->subFilter = f;
    SubFilterInfo* s = new SubFilterInfo;
    s->filter = f;
    s->output = new SubFilterImageAccessor(f);
    s->weight = weight;
    subFilters.Add(s);
    return f;
}

void CombinedGfxFilter::SetSubParam(GfxFilter* filter, const char* name, double value)
{
    if (!filter || !filter->host || !filter->host->params) return;
    FilterParams* p = filter->host->params;
    p->SetDouble(p->FindParam(name), value);
}

void CombinedGfxFilter::SetSubParamText(GfxFilter* filter, const char* name, const char* text)
{
    if (!filter || !filter->host || !filter->host->params) return;
    FilterParams* p = filter->host->params;
    p->SetText(p->FindParam(name), text);
}

CombinedGfxFilter::SubFilterInfo* CombinedGfxFilter::FindSubFilter(const GfxFilter* filter)
{
    for (uint64_t i = 0; i < subFilters.Count(); i++)
        if (subFilters[i]->filter == filter) return subFilters[i];
    return nullptr;
}

SubFilterHost* CombinedGfxFilter::HostOf(const GfxFilter* filter)
{
    SubFilterInfo* s = FindSubFilter(filter);
    // The cast relies on AddSubFilter, which creates every sub-filter with a SubFilterHost.
    return s ? static_cast<SubFilterHost*>(s->filter->host) : nullptr;
}

SubFilterImageAccessor* CombinedGfxFilter::OutputOf(const GfxFilter* filter)
{
    SubFilterInfo* s = FindSubFilter(filter);
    return s ? s->output : nullptr;
}

void CombinedGfxFilter::MarkUsed(GfxFilter* filter)
{
    // The combined filter is the target of the result edge but has no entry of its own. The flag
    // decides whether a sub-filter counts in UpdateProgress.
    if (!filter || filter == this) return;
    if (SubFilterInfo* s = FindSubFilter(filter)) s->used = true;
}

void CombinedGfxFilter::RecountConsumers()
{
    for (uint64_t i = 0; i < subFilters.Count(); i++)
    {
        // Edges are counted, not distinct consumers: a producer feeding two inputs of one filter
        // gets 2. The output accessor waits for this many readers before it starts its producer,
        // so the count must be complete before Prepare.
        int32_t n = 0;
        for (uint64_t c = 0; c < connections.Count(); c++)
            if (connections[c]->from == subFilters[i]->filter) n++;
        subFilters[i]->output->expectedReaders = n;
    }
}

void CombinedGfxFilter::ConnectInput(int32_t input, GfxFilter* to, int32_t toInput)
{
    MarkUsed(to);
    ConnectionInfo* c = new ConnectionInfo;
    c->from = nullptr;
    c->fromInput = input;
    c->to = to;
    c->toInput = toInput;
    connections.Add(c);
    RecountConsumers();
}

void CombinedGfxFilter::Connect(GfxFilter* from, GfxFilter* to, int32_t toInput)
{
    MarkUsed(from);
    MarkUsed(to);
    ConnectionInfo* c = new ConnectionInfo;
    c->from = from;
    c->fromInput = -1;
    c->to = to;
    c->toInput = toInput;
    connections.Add(c);
    RecountConsumers();
}

void CombinedGfxFilter::ClearConnections()
{
    // The expectedReaders counts stay as they are here; the next ConnectInput or Connect
    // recomputes them for all sub-filters.
    connections.DeleteAll();
    for (uint64_t i = 0; i < subFilters.Count(); i++)
        subFilters[i]->used = false;
}

GfxFilter* CombinedGfxFilter::OutputFilter()
{
    // The first edge that ends here wins. An input wired directly to the result has a null from,
    // so the answer is null and ProcessLine then writes nothing.
    for (uint64_t c = 0; c < connections.Count(); c++)
        if (connections[c]->to == this) return connections[c]->from;
    return nullptr;
}

void CombinedGfxFilter::Configure()
{
    if (configured) return;
    configured = true;
    // The graph is built before the sub-filters are configured, so they see the parameters
    // ConfigureGraph has set on them.
    ConfigureGraph();
    for (uint64_t i = 0; i < subFilters.Count(); i++)
        subFilters[i]->filter->Configure();
}

void CombinedGfxFilter::SetSubFilterFormats()
{
    for (uint64_t i = 0; i < subFilters.Count(); i++)
    {
        SubFilterImageAccessor* out = subFilters[i]->output;
        // Accessors that do not follow the run's format keep their own. For the others the read
        // side, write side and assignedFormat change together.
        if (!out->followFormat) continue;
        out->SetPixelFormat(format);
        out->writeSide->SetPixelFormat(format);
        out->assignedFormat = format;
    }
}

void CombinedGfxFilter::Prepare()
{
    for (uint64_t i = 0; i < subFilters.Count(); i++)
    {
        SubFilterHost* h = static_cast<SubFilterHost*>(subFilters[i]->filter->host);
        h->bestFraction = 0;
        h->bestRow = 0;
        subFilters[i]->output->fullWidth = destWidth;
        subFilters[i]->output->fullHeight = destHeight;
    }
    SetSubFilterFormats();
    // Starting the result's producer registers it on its inputs, and each output accessor
    // starts its own producer once the last consumer is in: the whole graph starts here.
    if (GfxFilter* out = OutputFilter()) out->Start(&area, destWidth, destHeight, &format);
}

void CombinedGfxFilter::Finish()
{
    if (GfxFilter* out = OutputFilter()) out->Stop();
    configured = false;
}

void CombinedGfxFilter::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    GfxFilter* out = OutputFilter();
    if (!out) return;
    out->ProcessLine(x, y, width, dest);
    // Progress is relative to this part's area: with area.y 100 and height 200, row 150 reports 50
    // rows and 0.25.
    if (out->host && area.height > 0)
        out->host->ReportProgress(out->part, y - area.y,
                                  static_cast<float>(y - area.y) / static_cast<float>(area.height));
}

void CombinedGfxFilter::UpdateProgress()
{
    double sum = 0, total = 0;
    for (uint64_t i = 0; i < subFilters.Count(); i++)
    {
        const SubFilterInfo* s = subFilters[i];
        // Unused sub-filters never advance and would hold the mean below 1. With weights 1 and 3
        // at fractions 0.5 and 1, the result is 3.5 / 4 = 0.875.
        if (!s->used) continue;
        sum += static_cast<double>(s->weight) * static_cast<SubFilterHost*>(s->filter->host)->bestFraction;
        total += s->weight;
    }
    if (total < 1e-5 || !host) return;
    SubFilterHost* outHost = HostOf(OutputFilter());
    host->ReportProgress(part, outHost ? outHost->bestRow : 0, static_cast<float>(sum / total));
}

void CombinedGfxFilter::GetSourceArea(IntRect& rect, int input)
{
    // Outside a run the connections may not reflect the parameters yet; building them is
    // harmless since every run builds them again.
    if (!configured) ConfigureGraph();
    // The result starts as the requested rectangle and only grows by union, so an input that no
    // path reaches gets the request back unchanged.
    sourceArea = rect;
    CollectSourceArea(rect, this, input);
    rect = sourceArea;
}

void CombinedGfxFilter::CollectSourceArea(IntRect& rect, GfxFilter* target, int input)
{
    // Walks from target towards the graph's inputs, letting each producer enlarge the rectangle on
    // the way. If columns 10 to 20 are wanted and two branches add margins of 2 and 5, the union
    // is 5 to 25.
    for (uint64_t i = connections.Count(); i-- > 0;)
    {
        const ConnectionInfo* c = connections[i];
        if (c->to != target) continue;
        if (c->from)
        {
            // A cycle would walk for ever; no graph of the system has one.
            if (c->from == target || !FindSubFilter(c->from)) continue;
            // Each branch maps the rectangle as it reached this filter, so one branch's
            // margin does not pile onto the next one's.
            IntRect branch = rect;
            c->from->GetSourceArea(branch, input);
            CollectSourceArea(branch, c->from, input);
        }
        else if (c->fromInput == input)
        {
            // The path has arrived at the input asked about, so rect now holds the margins of
            // every filter along it.
            sourceArea.Union(rect);
        }
    }
}
