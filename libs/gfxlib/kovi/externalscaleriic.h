// The engine filter that enlarges with the Real-ESRGAN network without running it itself: it
// asks the process-wide tile generator for enlarged square tiles of the output, waits until
// those a destination row needs are there, and assembles the row from them, blending
// neighbouring tiles where they overlap (a ramp across columns, one opacity across rows).
#pragma once

#include <cstdint>

#include "libs/gfxlib/gfxfilter.h"

class ExternalTileGenerator;

class ExternalScalerIIC : public GfxFilter
{
public:
    static const char* const kDescription;

    // The tile geometry in output pixels for scale s: tile side T, overlap O and step B.
    struct Geometry
    {
        int32_t T = 0, O = 0, B = 0;
    };
    static Geometry ComputeGeometry(int32_t scale, int32_t tileSize, int32_t overlap);
    // The first tile along an axis that covers position p (the upper or left one inside an
    // overlap).
    static int32_t FirstTile(int32_t p, const Geometry& g);

    ~ExternalScalerIIC() override;

    void Prepare() override;
    void Finish() override;
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;
    void GetSourceArea(IntRect& rect, int input) override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<ExternalScalerIIC>(host, instance);
    }

    uint8_t* ramp8 = nullptr;
    uint16_t* ramp16 = nullptr;
    int32_t rampLength = 0;
    int32_t lastPreloadedRow = -10;
    int32_t batchTiles = 1;
    // The generator this instance holds from Prepare to Finish.
    ExternalTileGenerator* generator = nullptr;

private:
    void FreeRamps();
    void LetGoOfGenerator();
};
