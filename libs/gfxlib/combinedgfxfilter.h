// A filter whose work is done by a graph of sub-filters it owns. No intermediate image is
// ever stored: a consumer asks its input accessor for rows and the accessor runs the
// producer for exactly those rows, straight into the consumer's row buffer. Each worker
// thread owns a complete private graph, so nothing here is shared between threads.
#pragma once

#include <cstdint>

#include "libs/gfxlib/gfxfilter.h"
#include "zel/ptrlist.h"
#include "zel/zelgeometry.h"

class SubFilterHost;
class SubFilterImageAccessor;

class CombinedGfxFilter : public GfxFilter
{
public:
    struct SubFilterInfo
    {
        GfxFilter* filter = nullptr;
        SubFilterImageAccessor* output = nullptr;
        float weight = 1.0f;
        bool used = false;
    };

    struct ConnectionInfo
    {
        GfxFilter* from = nullptr; // null: the graph's own input fromInput
        int32_t fromInput = -1;
        GfxFilter* to = nullptr; // the combined filter itself marks the result edge
        int32_t toInput = 0;
    };

    DynList<SubFilterInfo> subFilters;
    DynList<ConnectionInfo> connections;
    IntRect sourceArea;
    bool configured = false;

    CombinedGfxFilter();
    ~CombinedGfxFilter() override;

    void Prepare() override;
    void Finish() override;
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;
    void GetSourceArea(IntRect& rect, int input) override;
    void Configure() override;

    // Rebuilds the connections from the current parameters; called once per run.
    virtual void ConfigureGraph() {}

    // A sub-filter's parameter by name; nothing when the filter or the parameter is missing.
    static void SetSubParam(GfxFilter* filter, const char* name, double value);
    static void SetSubParamText(GfxFilter* filter, const char* name, const char* text);

    GfxFilter* AddSubFilter(const char* description, GfxFilterFactory factory, float weight);
    void ConnectInput(int32_t input, GfxFilter* to, int32_t toInput);
    void Connect(GfxFilter* from, GfxFilter* to, int32_t toInput);
    void ClearConnections();
    void MarkUsed(GfxFilter* filter);
    void RecountConsumers();
    void SetSubFilterFormats();
    void UpdateProgress();

    // The sub-filter whose output is the graph's result; null when no edge ends here.
    GfxFilter* OutputFilter();
    SubFilterInfo* FindSubFilter(const GfxFilter* filter);
    SubFilterHost* HostOf(const GfxFilter* filter);
    SubFilterImageAccessor* OutputOf(const GfxFilter* filter);

private:
    void CollectSourceArea(IntRect& rect, GfxFilter* target, int input);
};
