// NeuralEnlarge, the engine filter "Adaptive Scaling" (0xA007): enlarges the luminance with
// the built-in network, one or two doublings per axis, each predicting a 2 x 2 block from the
// 7 x 7 neighbourhood of a pixel; the doubled luminance and the source chroma and extra
// channels are then resampled to the destination grid with a cubic Lagrange kernel.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "libs/gfxlib/customscanlinecache.h"
#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/misc/neuralnetwork.h"
#include "zel/pixelformat.h"

class NeuralEnlarge : public GfxScalerFilter
{
public:
    static const char* const kDescription;

    ~NeuralEnlarge() override;
    void Init() override;
    void Prepare() override;
    void Finish() override;
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;
    void GetSourceArea(IntRect& rect, int input) override;

    static GfxFilter* Create(GfxFilterHost* host, int instance) { return CreateGfxFilter<NeuralEnlarge>(host, instance); }

    // What a run did, for checks: network evaluations (one per window and orientation) and
    // column-table builds.
    int64_t networkRuns = 0;
    int32_t tableBuilds = 0;
    // Off, every axis keeps factor 1: the same geometry through the cubic alone, the
    // baseline the network is measured against.
    bool networkEnabled = true;

protected:
    // The four sub-pixels of each of count windows (49 values each, row by row), in the order
    // top-left, top-right, bottom-right, bottom-left; the whole output job's windows at once.
    virtual void EvaluateWindows(int pass, const double* windows, int32_t count, double* values);
    // Off, Prepare builds no network of its own (a filter that evaluates elsewhere).
    bool loadOwnNetwork = true;
    std::unique_ptr<NeuralNetwork> network;

private:
    struct Column
    {
        int32_t lumTap;
        float lumWeights[4];
        int32_t chromaTap; // in samples
        int32_t chromaWeights[4];
    };

    bool IsAborted();
    void FillSourceLines(CustomScanLineCache::FillJob** jobs, int32_t count, ImageAccessor* src);
    // Runs one doubling pass into the output lines; false when aborted.
    bool RunPass(int pass, CustomScanLineCache::FillJob** jobs, int32_t jobCount, uint8_t** outRows,
                 const IntRect& outRect, uint8_t** inRows, const IntRect& inRect);
    // The four sub-pixels (top-left, top-right, bottom-right, bottom-left) of the pixel whose
    // 7 x 7 neighbourhood is in window.
    void EvaluateWindow(int pass, const double* window, double* values);
    void RunLanes(int lanes);

    bool valid = false;
    double stepX = 0, stepY = 0, originX = 0, originY = 0;
    int factorX = 1, factorY = 1, levels = 0;
    int32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0; // the source rectangle
    double gridStepX = 0, gridStepY = 0, gridOriginX = 0, gridOriginY = 0;
    ColourModel colourModel = ColourModelNone;
    int32_t channels = 0;
    CustomScanLineCache* lumCache = nullptr;
    CustomScanLineCache* chromaCache = nullptr;
    CustomScanLineCache* interCache = nullptr;
    CustomScanLineCache* gridCache = nullptr;

    std::vector<Column> columns;
    bool tableBuilt = false;
    int32_t tableX = 0, tableWidth = 0, tableGridX = 0, tableSourceX = 0;
    IntRect sourceMargin, gridMargin;

    // Lane buffers of the network evaluation: eight inputs side by side per unit.
    std::vector<double> laneIn, laneA, laneB;
    double laneOut[8] = {};
    // One output job's windows and their four values each.
    std::vector<double> jobWindows, jobValues;
};

// Installs NeuralEnlarge as the engine's direct neural stage (the Tessel Max graph's doubling
// and quadrupling stage and the filter at registry index 2), NeuralEnlargeService as its
// service stage, and the network pool's count as the one the graph reads; and the Tessel Max
// AI scaler at registry index 9 with the method's tile-size query, the release of its tile
// cache and its failure count. Called once at start-up.
void RegisterNeuralFilters();
