// The Tessel XL method: the engine's edge-adaptive enlarger with enhanced detail (filter
// 0xA011) on 16-bit views of the job's accessors, the unsharp mask or a grain applied to the
// rows it writes.
#pragma once

#include <cstdint>
#include <memory>

#include "common/gfxlibinterface/filtergfxfilter.h"

class FilterParams;
class GrainNoise;
class LnvViewImageAccessor;
class UnsharpMaskPostProcess;

class FilterTesselXLMT : public FilterGfxFilter
{
public:
    // Registry index of the filter it runs.
    static constexpr int32_t kFilterIndex = 1;

    void InitSettings() override;
    uint32_t GetId() const override { return MethodCode('t', 's', 'x', 'l'); }
    Filter* NewInstance() const override { return new FilterTesselXLMT; }
    wxString GetName() const override { return L"Tessel XL"; }
    wxString GetKey() const override { return L"tesselxl"; }
    void ProcessGfx(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                    const IntRect& destRect, int32_t startRow, int32_t destHeight) override;

    // The filter's parameters from this method's values.
    void SetFilterParams(FilterParams* params, const FloatRect& sourceRect, const IntRect& destRect) const;
    // The grain strength 0..1 from "Artificial Detail", scaled by the host document's float
    // scale.
    float GetGrain() const;
    // Puts the unsharp mask (returned; the caller finishes it) or, without it, the grain
    // (noise, owned by the caller) onto the destination view of dest.
    std::unique_ptr<UnsharpMaskPostProcess> SetUpDestinationView(LnvViewImageAccessor& view, GrainNoise& noise,
                                                                 ImageAccessor* dest, const IntRect& destRect) const;
    // (int)(2^bits x grain held to 0..1).
    static int32_t GrainAmount(float grain, int32_t bits);

protected:
    // The unsharp mask works across rows, outside the engine.
    bool ResumesPartialTiles() const override;
};
