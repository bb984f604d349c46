/*
 * Gathers single network evaluations into batches, with one worker for each network in the pool. A
 * worker copies the inputs of its local jobs into the network's buffer, runs the network once and
 * copies the results back to the clients' memory. The service sizes the rings from the pool and
 * changes batch capacities only between stopping and starting the workers.
 */
#include "libs/service/neuralnetworkoclservice.h"

#include "zel/zelmem.h"

namespace
{
int32_t PoolCount(OCLNetworkPool* pool)
{
    return pool ? static_cast<int32_t>(pool->Count()) : 0;
}
} // namespace

// The batch capacity is read once here, so a worker made before a capacity change keeps its old
// local ring size.
NeuralNetworkOCLWorkerThread::NeuralNetworkOCLWorkerThread(ThreadedService* owner, NeuralNetworkBase* net)
    : ThreadedServiceWorkerThread(owner, net->GetBatchCapacity(), "nservocl"), network(net)
{
}

// Jobs are only peeked at, so they are still in localRing when this returns, with failed set
// either way.
void NeuralNetworkOCLWorkerThread::ProcessBatch()
{
    const uint32_t count = localRing.Fill();
    const int32_t inputCount = network->GetInputCount();
    const int32_t outputCount = network->GetOutputCount();
    const int64_t stride = network->GetInputStride();
    float* in = network->GetInputBuffer();
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* job = static_cast<NeuralNetworkOCLServiceJob*>(localRing.Peek(i));
        // Inputs lie a stride apart but outputs are packed: with 3 inputs, stride 4 and 2 outputs,
        // job 2 writes at float 8 and reads its result at float 4.
        if (job->input)
            ZelMemcpy(in + i * stride, job->input, sizeof(float) * static_cast<uint64_t>(inputCount));
    }
    network->SetBatchCount(static_cast<int32_t>(count));
    const bool ok = network->RunBatch();
    const float* out = network->GetOutputBuffer();
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* job = static_cast<NeuralNetworkOCLServiceJob*>(localRing.Peek(i));
        job->failed = !ok;
        if (ok && job->output)
            ZelMemcpy(job->output, out + static_cast<int64_t>(i) * outputCount,
                      sizeof(float) * static_cast<uint64_t>(outputCount));
    }
    processed.fetch_add(static_cast<int32_t>(count));
}

NeuralNetworkOCLService::NeuralNetworkOCLService(uint32_t slots, OCLNetworkPool* pool)
    : ThreadedService(slots, PoolCount(pool)), networkPool(pool), networkCount(PoolCount(pool))
{
    // Summed in 64 bits so that doubling can't overflow before the clamp. Optimal batches of 3 and
    // 5 give a ring of 16.
    int64_t optimal = 0;
    for (int32_t i = 0; i < networkCount; ++i)
        optimal += networkPool->Get(i)->GetMaxBatch();
    const int64_t ring = 2 * optimal;
    SetRingSize(ring > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ring));
}

NeuralNetworkOCLService::~NeuralNetworkOCLService()
{
    // Done here because the members and overrides of this class are gone once the base destructor
    // runs.
    ShutdownWorkers();
}

void NeuralNetworkOCLService::SetMaxBatchSize(int32_t n)
{
    StopThreads();
    for (int32_t i = 0; i < networkCount; ++i)
        networkPool->Get(i)->SetBatchCapacity(n);
    StartThreads();
}

ThreadedServiceWorkerThread* NeuralNetworkOCLService::CreateWorkerThread(int32_t index)
{
    if (index < 0 || index >= networkCount) return nullptr;
    return new NeuralNetworkOCLWorkerThread(this, networkPool->Get(index));
}
