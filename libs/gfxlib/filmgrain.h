// Adds film-like grain noise. The noise comes from a fixed table indexed by the pixel's
// column and a start position drawn per row, so the same settings always give the same
// grain at the same pixel, however the image is cut into strips or tiles.
#pragma once

#include <vector>

#include "libs/gfxlib/gfxfilter.h"

class FilmGrain : public GfxFilter
{
public:
    static const char* const kDescription;
    static constexpr int32_t kTableSize = 16384;

    int32_t xOffset = 0;
    int32_t yOffset = 0;
    std::vector<int32_t> table;
    bool grainOn = false;

    void Init() override;
    void Prepare() override;
    void Finish() override;
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;
    void GetSourceArea(IntRect& rect, int input) override;

    // The table for a grain setting read as a fraction (0..1); all zero without grain.
    static void BuildTable(double fraction, std::vector<int32_t>& table, bool& on);
    // Channel value m of 16 bits with grain g added, brighter values getting more.
    static uint16_t AddGrain(uint32_t m, int32_t g)
    {
        const int32_t v = static_cast<int32_t>(m) + ((g * static_cast<int32_t>((m >> 2) | 16384)) >> 15);
        return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
    }

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<FilmGrain>(host, instance);
    }
};
