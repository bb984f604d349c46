// The Tessel Max AI method: the neural subsystem's tiled GPU scaler (filter 0xA012), which
// enlarges with a neural network tile by tile and then applies Tessel Max's detail, grain,
// crispness, colour and exposure stages. Available only when that scaler can run; otherwise
// Tessel Max stands in for it.
#pragma once

#include <cstdint>

#include "common/gfxlibinterface/filtergfxfilter.h"

class FilterParams;

class FilterExternal : public FilterGfxFilter
{
public:
    static constexpr int32_t kFilterIndex = 9;

    void InitSettings() override;
    uint32_t GetId() const override { return MethodCode('e', 'x', 't', 'r'); }
    Filter* NewInstance() const override { return new FilterExternal; }
    wxString GetName() const override { return L"Tessel Max AI"; }
    wxString GetKey() const override { return L"tesselmaxai"; }
    // True when the scaler has a GPU to run on (its default tile size is above 0).
    bool IsAvailable() const override;
    uint32_t GetFallbackId() const override { return MethodCode('t', 's', 'm', 'x'); }
    wxString GetUnavailableMessage() const override;
    void ProcessGfx(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                    const IntRect& destRect, int32_t startRow, int32_t destHeight) override;

    void SetFilterParams(FilterParams* params, const FloatRect& sourceRect, const IntRect& destRect) const;
};
