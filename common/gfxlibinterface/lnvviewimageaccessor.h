// A 16-bit working view over another accessor: the same colour model at 16 bits per channel,
// so the engine's scalers can read and write any job accessor in the depth they compute in.
// Rows written through it may get grain noise, or go through an unsharp-mask post process
// that sharpens them and writes them to the inner accessor itself.
#pragma once

#include <cstdint>

#include "libs/gfxlib/imageaccessor.h"
#include "zel/bytebuffer.h"

class GrainNoise;
class UnsharpMaskPostProcess;

class LnvViewImageAccessor : public ImageAccessor
{
public:
    // Not owned; outlives the view.
    explicit LnvViewImageAccessor(ImageAccessor* inner);
    ~LnvViewImageAccessor() override = default;

    int32_t GetWidth() override;
    int32_t GetHeight() override;
    void ReadRowData(int32_t x, int32_t y, int32_t count, uint8_t* dst, GfxFilter* reader) override;
    // Rows come from one writer at a time (the engine's collecting thread, or the calling
    // thread of a run without workers).
    void WriteRowData(int32_t x, int32_t y, int32_t count, const uint8_t* src, GfxFilter* writer) override;
    // Called after each row written.
    virtual void OnRowWritten(int32_t y) { (void)y; }

    ImageAccessor* GetInner() const { return inner; }
    // Not owned; null for none. Rows written then go to the post process instead of the inner
    // accessor.
    void SetPostProcess(UnsharpMaskPostProcess* process) { postProcess = process; }
    UnsharpMaskPostProcess* GetPostProcess() const { return postProcess; }
    // Not owned; amount in units of the inner accessor's sample range (2^bits for full grain).
    void SetGrain(GrainNoise* noise, int32_t amount)
    {
        grain = noise;
        grainAmount = amount;
    }
    GrainNoise* GetGrain() const { return grain; }
    int32_t GetGrainAmount() const { return grainAmount; }

private:
    ImageAccessor* inner;
    ByteBuffer readBuffer;
    UnsharpMaskPostProcess* postProcess = nullptr;
    GrainNoise* grain = nullptr;
    ByteBuffer writeBuffer;
    int32_t grainAmount = 0;
};
