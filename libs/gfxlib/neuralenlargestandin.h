// STAND-IN for the neural scalers (0xA007 "Adaptive Scaling" and its service form 0xA010).
// The networks come with the neural subsystem; until it replaces this class, graphs that
// double or quadruple through a neural stage get a plain Catmull-Rom cubic with the same eight
// area parameters and the same source-area contract, so they keep their shape and produce a
// sound image.
#pragma once

#include <vector>

#include "libs/gfxlib/gfxscalerfilter.h"

class NeuralEnlargeStandIn : public GfxScalerFilter
{
public:
    static const char* const kDirectDescription;
    static const char* const kServiceDescription;

    void Prepare() override;
    void Finish() override;
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;
    void GetSourceArea(IntRect& rect, int input) override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<NeuralEnlargeStandIn>(host, instance);
    }

private:
    double scaleX = 0, scaleY = 0, originX = 0, originY = 0;
    // The source rectangle's pixels: taps are clamped into it, since a margin around it in the
    // buffer being read is not image.
    int32_t firstColumn = 0, lastColumn = -1, firstRow = 0, lastRow = -1;
    bool valid = false;
    int32_t tableX = 0, tableWidth = 0, tableLeft = 0, tableRight = 0;
    std::vector<int32_t> columns; // four source columns per destination column of the row
    std::vector<int32_t> weights; // four weights in 1/4096 per destination column
    std::vector<int64_t> sums;
};
