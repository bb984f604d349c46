// The Tessel Max method: the engine's Tessel Max filter graph (filter 0xA002), which works on
// the whole enlarged image; the job's destination is placed inside it at the job's rectangle.
#pragma once

#include <cstdint>

#include "common/gfxlibinterface/filtergfxfilter.h"

class FilterParams;

class FilterTesselMax : public FilterGfxFilter
{
public:
    static constexpr int32_t kFilterIndex = 4;

    // Where the job's destination rectangle lies in the whole enlarged image, and how the
    // destination accessor presents itself for that.
    struct Placement
    {
        int32_t fx = 0, fy = 0;          // the rectangle's origin in the enlarged image
        int32_t offsetX = 0, offsetY = 0; // the accessor's offsets
        int32_t width = 0, height = 0;   // the accessor's size: the enlarged image
    };
    static Placement ComputePlacement(const FloatRect& sourceRect, const IntRect& destRect, int32_t sourceWidth,
                                      int32_t sourceHeight);

    void InitSettings() override;
    uint32_t GetId() const override { return MethodCode('t', 's', 'm', 'x'); }
    Filter* NewInstance() const override { return new FilterTesselMax; }
    wxString GetName() const override { return L"Tessel Max"; }
    wxString GetKey() const override { return L"tesselmax"; }
    void ProcessGfx(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                    const IntRect& destRect, int32_t startRow, int32_t destHeight) override;

    // The graph's parameters from this method's values: the area with the destination at
    // (fx, fy), and the effect parameters. previewTag is the source hash of a job whose result
    // goes into an image in memory, whose tiles the graph may cache; null for other jobs.
    void SetFilterParams(FilterParams* params, const FloatRect& sourceRect, const IntRect& destRect,
                         const Placement& placement, const uint32_t* previewTag) const;
};
