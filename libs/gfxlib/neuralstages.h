// What the engine's graphs need of the neural subsystem, which sits above the engine: the
// direct and the service neural scaler for the doubling and quadrupling stages, the OpenCL
// network pool (only its size is read) and the host document's float scale. Each is a setter
// with a plain default; the neural subsystem and the host plug-in install the real ones from
// their start-up calls, so nothing here links upward.
#pragma once

#include <cstdint>

#include "libs/gfxlib/gfxfilter.h"

class OCLNetworkPool;
using OCLNetworkPoolCounter = int32_t (*)(const OCLNetworkPool* pool);

// The process-wide OpenCL networks; null when none were made (the default).
OCLNetworkPool* GetOCLNetworkPool();
// The number of networks in the pool; 0 when there is no pool or no counter.
int32_t GetOCLNetworkPoolCount();
void SetOCLNetworkPool(OCLNetworkPool* pool, OCLNetworkPoolCounter counter);

struct NeuralScalerStage
{
    const char* description = nullptr;
    GfxFilterFactory factory = nullptr;
};

// The scaler the graphs use as their direct (0xA007) and service (0xA010) neural stage. Until
// the neural subsystem sets them, both are the cubic stand-in of neuralenlargestandin.h.
NeuralScalerStage GetNeuralEnlargeStage();
NeuralScalerStage GetNeuralEnlargeServiceStage();
// A stage with a null factory puts the stand-in back.
void SetNeuralEnlargeStage(NeuralScalerStage stage);
void SetNeuralEnlargeServiceStage(NeuralScalerStage stage);

// Grain amounts are multiplied by this: 1 unless the host document holds floating-point
// samples, whose range the host decoder normalises (it sets the reciprocal of that range).
double GetHostDocumentFloatScale();
void SetHostDocumentFloatScale(double scale);
