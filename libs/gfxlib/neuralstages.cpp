#include "libs/gfxlib/neuralstages.h"

#include <atomic>

#include "libs/gfxlib/neuralenlargestandin.h"

namespace
{
// Set once at start-up, before any job runs, and read by every worker's graph: plain
// atomics are enough, no lock is ever held across a call.
std::atomic<OCLNetworkPool*> networkPool{nullptr};
std::atomic<OCLNetworkPoolCounter> networkCounter{nullptr};
std::atomic<GfxFilterFactory> directFactory{nullptr};
std::atomic<const char*> directDescription{nullptr};
std::atomic<GfxFilterFactory> serviceFactory{nullptr};
std::atomic<const char*> serviceDescription{nullptr};
std::atomic<double> hostFloatScale{1.0};

NeuralScalerStage Read(const std::atomic<GfxFilterFactory>& factory, const std::atomic<const char*>& description,
                       const char* standInDescription)
{
    NeuralScalerStage stage;
    stage.factory = factory.load();
    stage.description = description.load();
    if (!stage.factory || !stage.description)
    {
        stage.factory = &NeuralEnlargeStandIn::Create;
        stage.description = standInDescription;
    }
    return stage;
}
} // namespace

OCLNetworkPool* GetOCLNetworkPool()
{
    return networkPool.load();
}

int32_t GetOCLNetworkPoolCount()
{
    OCLNetworkPool* pool = networkPool.load();
    OCLNetworkPoolCounter counter = networkCounter.load();
    if (!pool || !counter) return 0;
    int32_t n = counter(pool);
    return n > 0 ? n : 0;
}

void SetOCLNetworkPool(OCLNetworkPool* pool, OCLNetworkPoolCounter counter)
{
    // The counter goes in before the pool because GetOCLNetworkPoolCount loads the pool first.
    networkCounter.store(counter);
    networkPool.store(pool);
}

NeuralScalerStage GetNeuralEnlargeStage()
{
    return Read(directFactory, directDescription, NeuralEnlargeStandIn::kDirectDescription);
}

NeuralScalerStage GetNeuralEnlargeServiceStage()
{
    return Read(serviceFactory, serviceDescription, NeuralEnlargeStandIn::kServiceDescription);
}

void SetNeuralEnlargeStage(NeuralScalerStage stage)
{
    directDescription.store(stage.description);
    directFactory.store(stage.factory);
}

void SetNeuralEnlargeServiceStage(NeuralScalerStage stage)
{
    serviceDescription.store(stage.description);
    serviceFactory.store(stage.factory);
}

double GetHostDocumentFloatScale()
{
    return hostFloatScale.load();
}

void SetHostDocumentFloatScale(double scale)
{
    hostFloatScale.store(scale);
}
