/*
 * Evaluates the enlargement network for batches of windows through one service shared by all
 * prepared instances. Prepare creates that service for the first user and opens a slot in it;
 * EvaluateWindows normalises the windows, submits their mirrored variants through the slot,
 * collects the results and maps them back to sample values; Finish closes the slot and deletes the
 * service with the last user. The service pointer and the user count are shared under one lock.
 * Jobs the service cannot evaluate run on the instance's own network from the same floats.
 */
#include "libs/misc/neuralenlargeservice.h"

#include <cmath>

#include "common/gfxlibinterface/externalscaler.h"
#include "common/gfxlibinterface/gfxfilterregistry.h"
#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/kovi/externalcombinedscaler.h"
#include "libs/gfxlib/kovi/externaltilegenerator.h"
#include "libs/gfxlib/filterparams.h"
#include "libs/gfxlib/neuralstages.h"
#include "libs/misc/neuralwindow.h"
#include "libs/misc/oclnetworkpool.h"
#include "libs/service/neuralnetworkoclservice.h"

namespace nw = neuralwindow;

// Each key follows a byte 1 and its value a byte 2. The literal is split after the last byte 2
// because a hex escape takes in every hex digit that follows it, and the d of double is one.
// Prepare looks up sourceWidth by the name given here.
const char* const NeuralEnlargeService::kDescription =
    "\x01id\x02 0xA010\x01name\x02 Adaptive Scaling\x01params\x02"
    "double sourceX; min=0; max=-1; double sourceY; min=0; max=-1; "
    "double sourceWidth; min=0; max=-1; double sourceHeight; min=0; max=-1; "
    "int destX; min=0; max=-1; int destY; min=0; max=-1; "
    "int destWidth; min=0; max=-1; int destHeight; min=0; max=-1;";

namespace
{
// Guards service and users together: whenever the lock is free, service is non-null exactly while
// users is above 0.
ZelThreadLock serviceLock("NeuralEnlargeService::s_serviceLock");
NeuralNetworkOCLService* service = nullptr;
int32_t users = 0;

constexpr int kFloats = nw::kCount;

// The window of src as floats into out: as is, or mirrored and transposed.
void PutVariant(const float* src, float* out, bool flipX, bool flipY, bool transpose)
{
    for (int r = 0; r < nw::kSide; r++)
        for (int c = 0; c < nw::kSide; c++)
        {
            const int sr = flipY ? nw::kSide - 1 - r : r, sc = flipX ? nw::kSide - 1 - c : c;
            const float v = src[sr * nw::kSide + sc];
            if (transpose)
                out[c * nw::kSide + r] = v;
            else
                out[r * nw::kSide + c] = v;
        }
}
} // namespace

NeuralNetworkOCLService* NeuralEnlargeService::CurrentService()
{
    serviceLock.Lock();
    NeuralNetworkOCLService* s = service;
    serviceLock.Unlock();
    return s;
}

NeuralEnlargeService::~NeuralEnlargeService()
{
    // An instance deleted while prepared gives its slot and its count back.
    if (holdsUser) Finish();
}

void NeuralEnlargeService::Prepare()
{
    if (holdsUser) Finish();
    loadOwnNetwork = false;
    network.reset();
    NeuralEnlarge::Prepare();
    FilterParams* p = host ? host->params : nullptr;
    const double sourceWidth = p ? p->GetDouble("sourceWidth") : 0;
    serviceLock.Lock();
    if (!service)
    {
        const int threads = host ? host->GetThreadCount() : 1;
        OCLNetworkPool* pool = GetOCLNetworkPool();
        service = new NeuralNetworkOCLService(static_cast<uint32_t>(threads > 1 ? threads : 1),
                                              pool ? &pool->networks : nullptr);
    }
    // Only the first user sets the batch limit; later ones share it whatever their width. A width
    // of 100.7 gives 100 * 4 = 400, a product beyond int32_t is clamped, and a negative or NaN one
    // gives 0 instead of reaching the cast.
    if (users == 0)
    {
        const double w = std::trunc(sourceWidth) * 4;
        service->SetMaxBatchSize(w > 2147483647.0 ? 2147483647 : w < 0 || !(w == w) ? 0 : static_cast<int32_t>(w));
    }
    users++;
    NeuralNetworkOCLService* s = service;
    serviceLock.Unlock();
    holdsUser = true;
    heldService = s;
    // Opening the slot needs no lock here, because the count taken above keeps the service from
    // being deleted. With no networks the slot stays -1 and every evaluation goes to the
    // processor.
    slot = s->networkCount > 0 ? s->OpenSlot() : -1;
    serviceJobs = processorJobs = 0;
    passWindows[0] = passWindows[1] = passJobs[0] = passJobs[1] = 0;
}

void NeuralEnlargeService::Finish()
{
    if (holdsUser)
    {
        serviceLock.Lock();
        // The slot must close before the count drops, because the last user deletes the service
        // right after.
        if (heldService && slot >= 0) heldService->CloseSlot(slot);
        slot = -1;
        heldService = nullptr;
        users--;
        if (users == 0)
        {
            delete service;
            service = nullptr;
        }
        serviceLock.Unlock();
        holdsUser = false;
    }
    NeuralEnlarge::Finish();
}

// Loads the built-in network on first need, since Prepare drops the old one. The job's floats are
// still in jobInputs after a failed batch, and the result goes where the service would have put
// it.
void NeuralEnlargeService::EvaluateOnProcessor(int32_t job)
{
    // Without a slot, a network, or with a failed batch the same evaluation runs here, on the
    // same float inputs.
    if (!network)
        network.reset(DeserializeNetwork(reinterpret_cast<const int32_t*>(kBuiltinNetworkBlob), nullptr));
    const double* out = network->RunFloat(jobInputs.data + static_cast<size_t>(job) * kFloats);
    jobOutputs.data[job] = static_cast<float>(out[0]);
    processorJobs++;
}

void NeuralEnlargeService::EvaluateWindows(int pass, const double* windowValues, int32_t m, double* values)
{
    if (m <= 0) return;
    const int v = pass == 0 ? 8 : 4;
    const int32_t t = v * m;
    records.Reserve(static_cast<uint64_t>(5) * m);
    jobInputs.Reserve(static_cast<uint64_t>(kFloats) * t);
    jobOutputs.Reserve(static_cast<uint64_t>(t));
    passWindows[pass ? 1 : 0] += m;
    passJobs[pass ? 1 : 0] += t;

    for (int32_t i = 0; i < m; i++)
    {
        const double* w = windowValues + static_cast<size_t>(i) * nw::kCount;
        nw::Scale s;
        nw::Measure(w, s);
        // No flat shortcut: a flat window goes through the network with every input at E.
        const double e = s.range > 1e-5 ? s.span / s.range : 0;
        // A sample equal to min maps to offset, one at min + range to offset + span. With min 0.2,
        // range 0.4, offset 0.1 and span 0.8, e is 2 and a sample of 0.4 becomes 0.4 * 2 - 0.3 =
        // 0.5.
        const float add = static_cast<float>(s.offset - e * s.min), mul = static_cast<float>(e);
        float base[kFloats];
        for (int k = 0; k < kFloats; k++)
            base[k] = static_cast<float>(w[k]) * mul + add;
        double* rec = records.data + static_cast<size_t>(i) * 5;
        // The 1 taken off here centres the outputs: the two outputs of pass 0, or twice the single
        // one of pass 1, make 1 when each is 0.5, which leaves the centre sample unchanged.
        rec[0] = w[nw::kCentre] * e + (s.offset - e * s.min) - 1;
        rec[1] = s.min;
        rec[2] = s.range;
        rec[3] = s.offset;
        rec[4] = s.span;
        float* block = jobInputs.data + static_cast<size_t>(i) * v * kFloats;
        // As is, mirrored left-right, top-bottom, both ways; in pass 0 each followed by its
        // transpose.
        for (int k = 0; k < 4; k++)
        {
            // Bit 0 of k mirrors the columns and bit 1 the rows, so one output serves each corner
            // in turn. A transpose keeps the top-left corner in place, so its output can be added
            // to the untransposed one.
            const bool flipX = k == 1 || k == 3, flipY = k == 2 || k == 3;
            if (pass == 0)
            {
                PutVariant(base, block + (2 * k) * kFloats, flipX, flipY, false);
                PutVariant(base, block + (2 * k + 1) * kFloats, flipX, flipY, true);
            }
            else
                PutVariant(base, block + k * kFloats, flipX, flipY, false);
        }
    }

    NeuralNetworkOCLService* s = slot >= 0 ? heldService : nullptr;
    failedJobs.clear();
    if (!s)
        for (int32_t n = 0; n < t; n++)
            EvaluateOnProcessor(n);
    else
    {
        int32_t submitted = 0, collected = 0;
        bool finished = false;
        while (submitted < t || collected < submitted)
        {
            bool progress = false;
            bool starved = false;
            while (submitted < t)
            {
                auto* job = static_cast<NeuralNetworkOCLServiceJob*>(s->GetFreeJob(slot));
                if (!job)
                {
                    starved = true;
                    break;
                }
                // The jobs point straight into jobInputs and jobOutputs, so both are reserved
                // before the loop and must not move until every submitted job has been collected.
                job->input = jobInputs.data + static_cast<size_t>(submitted) * kFloats;
                job->output = jobOutputs.data + submitted;
                s->SubmitJob(job);
                submitted++;
                progress = true;
            }
            if (submitted == t && !finished)
            {
                s->FinishSlot(slot);
                finished = true;
            }
            bool gotAny = false;
            while (ServiceJob* done = s->PopResult(slot))
            {
                auto* job = static_cast<NeuralNetworkOCLServiceJob*>(done);
                // Results are matched by address, not by order of arrival: an output at
                // jobOutputs.data + 37 is job 37.
                if (job->failed && job->output) failedJobs.push_back(static_cast<int32_t>(job->output - jobOutputs.data));
                job->Release();
                collected++;
                gotAny = true;
            }
            progress = progress || gotAny;
            // No job to be had while our own are out: the in-flight limit may be below a
            // worker's batch, so no batch fills until some slot finishes. Finish this one and
            // take back everything it has out before asking for jobs again.
            if (starved && !gotAny && collected < submitted)
            {
                // If 100 jobs can be out while a worker waits for 256, the 101st request gets null
                // and nothing comes back by itself. After the drain the slot counts as unfinished,
                // so later jobs get a FinishSlot of their own.
                if (!finished) s->FinishSlot(slot);
                while (collected < submitted)
                {
                    ServiceJob* done = s->PopResult(slot);
                    if (!done)
                    {
                        ZelThread::Yield();
                        continue;
                    }
                    auto* job = static_cast<NeuralNetworkOCLServiceJob*>(done);
                    if (job->failed && job->output)
                        failedJobs.push_back(static_cast<int32_t>(job->output - jobOutputs.data));
                    job->Release();
                    collected++;
                }
                finished = submitted == t;
                progress = true;
            }
            if (!progress) ZelThread::Yield();
        }
        if (!finished) s->FinishSlot(slot);
        // Failed jobs count here and once more in processorJobs.
        serviceJobs += t;
        // A failed batch wrote nothing: those jobs are evaluated here.
        for (int32_t n : failedJobs)
            EvaluateOnProcessor(n);
    }

    for (int32_t i = 0; i < m; i++)
    {
        const double* rec = records.data + static_cast<size_t>(i) * 5;
        const double centre = rec[0], min = rec[1], range = rec[2], E = rec[3], F = rec[4];
        const float* out = jobOutputs.data + static_cast<size_t>(i) * v;
        double q[4];
        for (int k = 0; k < 4; k++)
        {
            const double o = pass == 0 ? static_cast<double>(out[2 * k]) + out[2 * k + 1] : out[k];
            const double sc = pass == 0 ? 1.0 : 2.0;
            // Undoes the normalisation: with min 0.2, range 0.4, offset 0.1 and span 0.8, a result
            // of 0.5 gives 0.5 * 0.5 + 0.15 = 0.4. A flat window has a range near 0 and comes back
            // as about min.
            const double value = (o * sc + centre) * (range / F) + (min - E * range / F);
            q[k] = value < 0 ? 0 : value > 1 ? 1 : value;
        }
        // This job's order is top-left, top-right, bottom-left, bottom-right; the placing
        // takes top-left, top-right, bottom-right, bottom-left.
        double* o = values + static_cast<size_t>(i) * 4;
        o[0] = q[0];
        o[1] = q[1];
        o[2] = q[3];
        o[3] = q[2];
    }
}

void RegisterNeuralFilters()
{
    // Both enlargers are handed over as stages of description and factory, while the external
    // scaler goes to the filter registry. The failure count is read at each call of the lambda,
    // not at registration.
    NeuralScalerStage direct;
    direct.description = NeuralEnlarge::kDescription;
    direct.factory = &NeuralEnlarge::Create;
    SetNeuralEnlargeStage(direct);
    NeuralScalerStage viaService;
    viaService.description = NeuralEnlargeService::kDescription;
    viaService.factory = &NeuralEnlargeService::Create;
    SetNeuralEnlargeServiceStage(viaService);
    InstallOCLNetworkPoolCounter();
    RegisterGfxFilter(&ExternalCombinedScaler::Create, ExternalCombinedScaler::kDescription);
    SetExternalTileSizeQuery(&ExternalCombinedScaler::GetDefaultTileSize);
    SetExternalCacheRelease(&ExternalTileGenerator::ReleaseExternalScalerCache);
    SetExternalFailureCount([] { return ExternalTileGenerator::failures.load(); });
}
