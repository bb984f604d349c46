// The network service: clients submit single network evaluations, one worker per network
// runs them in batches of that network's capacity.
#pragma once

#include "libs/service/neuralnetworkocl.h"
#include "libs/service/threadedservice.h"
#include "libs/service/threadedserviceworkerthread.h"

class NeuralNetworkOCLServiceJob : public ServiceJob
{
public:
    // Not owned: the client's input count floats, and room for output count floats.
    const float* input = nullptr;
    float* output = nullptr;
    // Set when the network failed on the batch that held this job; the output is not valid.
    bool failed = false;

    void OnRelease() override
    {
        input = nullptr;
        output = nullptr;
        failed = false;
    }
    void OnAcquire() override {}
};

class NeuralNetworkOCLWorkerThread : public ThreadedServiceWorkerThread
{
public:
    NeuralNetworkOCLWorkerThread(ThreadedService* owner, NeuralNetworkBase* net);
    void ProcessBatch() override;

    NeuralNetworkBase* network = nullptr;
};

class NeuralNetworkOCLService : public ThreadedService
{
public:
    // One worker per network of pool (not owned; it must outlive the service). The rings hold
    // twice the sum of the networks' optimal batches. Workers start with StartThreads or
    // SetMaxBatchSize.
    NeuralNetworkOCLService(uint32_t slots, OCLNetworkPool* pool);
    ~NeuralNetworkOCLService() override;

    // Restarts the workers with every network's batch capacity set from n.
    void SetMaxBatchSize(int32_t n);

    ThreadedServiceWorkerThread* CreateWorkerThread(int32_t index) override;
    ServiceJob* CreateJob() override { return new NeuralNetworkOCLServiceJob(); }

    OCLNetworkPool* networkPool = nullptr;
    int32_t networkCount = 0;
};
