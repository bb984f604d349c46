// The Tessel XL enlarger: an edge-adaptive scaler on 16-bit channels. Every destination
// pixel starts as a sharp bicubic value; where the neighbourhood has contrast it moves, by
// the strength of the local gradient, towards a six-tap Lanczos value, an average along the
// local edge and a contrast curve across it, then gets fine detail back against a smooth
// B-spline value while overshoot is held near the local minimum and maximum.
//
// All resampling weights are integers in 1/128 units, and every weight set sums to 128, so
// flat areas come out exactly as they went in.
#pragma once

#include <cstdint>
#include <vector>

#include "libs/gfxlib/gfxscalerfilter.h"
#include "zel/pixelformat.h"

class ImageAccessor;

// The scaler's parameters; the variant with enhanced detail adds one to them.
#define OV_LNVVIEW2_PARAMS                                                                          \
    OV_SCALER_AREA_PARAMS                                                                           \
    "double sharpness; min=0; max=1.5;"                                                             \
    "double edgeBoost; min=0; max=1;"                                                               \
    "double detailBoost; min=0; max=1;"                                                             \
    "bool skinFilter; def=true;"

class LnvView2 : public GfxScalerFilter
{
public:
    static const char* const kDescription;

    // Lanczos-3 weights by distance x 256, in 1/128 units; shared, filled by Init.
    static int32_t Lanczos3Table[768];

    // Per-column tables: the thirteen weight and position arrays of the column mapping,
    // followed by what the row loop would otherwise recompute for every pixel.
    enum ColumnTable
    {
        kSharp0,     // sharp cubic of columns n, n - 1, n + 1, n + 2
        kSharp1,
        kSharp2,
        kSharp3,
        kSmooth0,    // cubic B-spline of the same columns
        kSmooth1,
        kSmooth2,
        kSmooth3,
        kQuad0,      // quadratic B-spline of columns m, m - 1, m + 1
        kQuad1,
        kQuad2,
        kSixthPos,   // value offset of the sixth Lanczos column in a fetched row
        kSixthWeight,
        kLanczosM2,  // Lanczos weights of columns m - 2 .. m + 2
        kLanczosM1,
        kLanczos0,
        kLanczosP1,
        kLanczosP2,
        kColumnN,    // n and m as columns of the fetched row
        kColumnM,
        kFracX,      // hx = X - m, as float bits
        kTableCount
    };

    float scaleX = 0, scaleY = 0;
    float offsetX = 0, offsetY = 0;
    int32_t firstColumn = 0, lastColumn = 0, columnShift = 0;
    int32_t* columnTables = nullptr; // kTableCount arrays of the area's width, one block
    float sharpness = 0, edgeBoost = 0, detailBoost = 0;
    bool skinFilter = false;
    bool rgbLike = false;
    bool redFirst = false; // red is the first value of a pixel in memory (BGR layouts)
    int32_t colourModel = 0;
    int32_t valuesPerPixel = 0, channelCount = 0, colourChannelCount = 0;
    PixelFormat workingFormat;
    ImageAccessor* source = nullptr;
    float cubic[6] = {0, 0, 0, 0, 0, 0};

    ~LnvView2() override;
    void Init() override;
    void Prepare() override;
    void Finish() override;
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;
    void GetSourceArea(IntRect& rect, int input) override;

    // The damping of edge and detail boost for an enlargement factor f.
    static float Damping(float f);

    static GfxFilter* Create(GfxFilterHost* host, int instance) { return CreateGfxFilter<LnvView2>(host, instance); }

private:
    struct RowWeights;
    struct Pixel;

    const int32_t* Table(int t) const { return columnTables + static_cast<int64_t>(t) * tableWidth; }
    float SharpCubic(float x) const;
    void VerticalPass(uint8_t** rows, const RowWeights& rw);
    uint16_t EdgeValue(const Pixel& p, int c, int sharp, float t0, float t1, float k0) const;

    int32_t tableWidth = 0;
    int32_t destOriginY = 0; // destination row of the mapping's origin
    int32_t fetchWidth = 0; // fetched columns per row
    int32_t detailGain = 0; // detail boost in 1/640 steps
    float thresholdK = 0;   // (0.5 - sharpness) x 2 below 0.5, else 0
    float plainThreshold = 0; // the flat threshold without the skin factor
    // Per fetched column and value, for the current row: the vertical sums of the sharp,
    // smooth and Lanczos kernels, and the maxima and minima of the 3 x 3 windows.
    std::vector<int32_t> sharpColumns, smoothColumns, lanczosColumns;
    std::vector<int32_t> maxCentre, minCentre, maxMoved, minMoved;
    std::vector<uint8_t> flatPairs; // per fetched column c: the samples between c and c + 1 are flat
    std::vector<uint16_t> outRow; // a row in the working format when dest cannot take it
};
