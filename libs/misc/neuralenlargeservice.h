// NeuralEnlargeService, the second "Adaptive Scaling" filter (0xA010): NeuralEnlarge's
// enlargement with every network evaluation handed as a job to the process's network
// service, which batches the jobs of all filter threads onto the OpenCL networks of the pool.
#pragma once

#include <cstdint>
#include <vector>

#include "libs/gfxlib/valuearray.h"
#include "libs/misc/neuralenlarge.h"

class NeuralNetworkOCLService;

class NeuralEnlargeService : public NeuralEnlarge
{
public:
    static const char* const kDescription;

    ~NeuralEnlargeService() override;
    void Prepare() override;
    void Finish() override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<NeuralEnlargeService>(host, instance);
    }

    // The process's service while any instance is prepared (for checks).
    static NeuralNetworkOCLService* CurrentService();

    // What the last runs did, for checks: jobs handed to the service, evaluations made on the
    // processor instead (no slot, no network, or a failed batch), and per pass the windows and
    // the evaluations made for them.
    int64_t serviceJobs = 0;
    int64_t processorJobs = 0;
    int64_t passWindows[2] = {};
    int64_t passJobs[2] = {};

protected:
    void EvaluateWindows(int pass, const double* windowValues, int32_t count, double* values) override;

private:
    // Runs one job of the current line on this instance's own network.
    void EvaluateOnProcessor(int32_t job);

    int32_t slot = -1;
    bool holdsUser = false;
    // The service this instance counts as a user of, from Prepare to Finish.
    NeuralNetworkOCLService* heldService = nullptr;
    ValueArray<double> records;
    ValueArray<float> jobInputs;
    ValueArray<float> jobOutputs;
    std::vector<int32_t> failedJobs;
};
