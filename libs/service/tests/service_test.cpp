/*
 * Tests the job service from end to end with a fake network in place of a device, and the job ring
 * on its own. Pool builds the networks, Submit and WaitResults play the client, and the fake
 * records the size of each batch, so a test can check how jobs were grouped as well as what they
 * returned. Tests that need a batch to run start the workers themselves; the others look at slots
 * and job limits with no worker running. The last service test puts three client threads and
 * repeated worker restarts together.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "libs/service/neuralnetworkoclservice.h"
#include "zel/zelsystem.h"
#include "zel/zelthread.h"

namespace
{

constexpr int32_t kInputs = 3;
constexpr int32_t kOutputs = 2;
// One more than the inputs, so a service that packed jobs by input count would feed the wrong
// floats and give wrong sums.
constexpr int32_t kStride = 4;

// Stands in for an OpenCL network: a fixed function of three inputs, with the batch rules of
// the real one (chunk rounding, minimal and optimal batch), recording every run.
class FakeNetwork : public NeuralNetworkBase
{
public:
    // Capacity is still 0 at this point, so this call sees a change and allocates the buffer.
    FakeNetwork(int32_t chunkSize, int32_t minimal, int32_t optimal)
        : chunk(chunkSize), minBatch(minimal), optimalBatch(optimal)
    {
        SetBatchCapacity(optimal);
    }

    int32_t GetBatchCapacity() override { return capacity; }
    int32_t GetMaxBatch() override { return optimalBatch; }
    int32_t GetMinBatch() override { return minBatch; }
    float* GetInputBuffer() override { return buffer.data(); }
    int32_t GetInputStride() override { return kStride; }
    // The same memory as the input buffer. The service must have written all inputs before the run
    // and can read results only after it.
    float* GetOutputBuffer() override { return buffer.data(); }
    int32_t GetInputCount() override { return kInputs; }
    int32_t GetOutputCount() override { return kOutputs; }

    // The service drives only the batch slots; the rest of the interface does nothing here.
    void Train(const double*, const double*) override {}
    const double* Run(const double*) override { return nullptr; }
    const double* RunFloat(const float*) override { return nullptr; }
    void Init(int32_t, const int32_t*, int32_t, double, double) override {}
    int32_t Serialize(int32_t*) override { return 0; }
    void UploadWeights() override {}

    bool RunBatch() override
    {
        // Results are built apart from the shared buffer, because writing the sum of job 0 in
        // place would destroy the in[0] that its product still needs.
        std::vector<float> out(static_cast<size_t>(batchCount) * kOutputs);
        for (int32_t i = 0; i < batchCount; ++i)
        {
            const float* in = buffer.data() + i * kStride;
            out[i * kOutputs] = in[0] + in[1] + in[2];
            out[i * kOutputs + 1] = in[0] * in[2];
        }
        std::copy(out.begin(), out.end(), buffer.begin());
        ZelLockGuard guard(lock);
        // Records the count the service asked for, before rounding, so tests can compare it with
        // the number of jobs. The lock is needed because the test thread reads the list while a
        // worker may add to it.
        counts.push_back(requested);
        // A failing run still fills the buffer; only the return value tells the service to ignore
        // it.
        return !failing.load();
    }

    void SetBatchCapacity(int32_t n) override
    {
        // Rounds up to whole chunks, then clamps between the minimal and optimal batch. Asking for
        // 8 on a network with an optimal batch of 4 gives 4.
        int32_t c = RoundUp(n);
        c = c < minBatch ? minBatch : (c > optimalBatch ? optimalBatch : c);
        if (c != capacity)
        {
            capacity = c;
            // Replaces the memory, so a pointer from GetInputBuffer is stale after a change of
            // capacity. No run may be going on here.
            buffer.assign(static_cast<size_t>(capacity) * kStride, 0.0f);
        }
    }

    void SetBatchCount(int32_t count) override
    {
        requested = count;
        int32_t c = RoundUp(count);
        // The clamp to capacity keeps RunBatch inside the buffer.
        batchCount = c < minBatch ? minBatch : (c > capacity ? capacity : c);
    }

    std::vector<int32_t> Counts()
    {
        ZelLockGuard guard(lock);
        return counts;
    }

    std::atomic<bool> failing{false};

private:
    // With a chunk of 4, 5 becomes 8 and 8 stays 8; with the chunk of 1 that Pool uses, the number
    // is unchanged.
    int32_t RoundUp(int32_t n) const { return (n + chunk - 1) / chunk * chunk; }

    int32_t chunk, minBatch, optimalBatch;
    int32_t capacity = 0;
    int32_t batchCount = 0;
    int32_t requested = 0;
    std::vector<float> buffer;
    ZelThreadLock lock{"FakeNetwork::lock"};
    std::vector<int32_t> counts;
};

// Owns the networks and lists them for the service. Tests declare it before the service, so that
// it is destroyed after it.
struct Pool
{
    explicit Pool(std::initializer_list<int32_t> optimal)
    {
        for (int32_t o : optimal)
        {
            nets.push_back(std::make_unique<FakeNetwork>(1, 1, o));
            pool.Add(nets.back().get());
        }
    }
    // Held by pointer so that the addresses in pool stay valid while this vector grows.
    std::vector<std::unique_ptr<FakeNetwork>> nets;
    OCLNetworkPool pool;
};

struct Item
{
    // Kept as the first member: Client turns a job's input pointer back into its Item.
    float in[kInputs];
    float out[kOutputs];
};

// The job keeps bare pointers into item, so item must stay in place until the result is back. Once
// submitted, the job may already be in a worker's hands; callers only compare the returned pointer
// with null.
NeuralNetworkOCLServiceJob* Submit(Service& s, int32_t slot, Item& item)
{
    auto* job = static_cast<NeuralNetworkOCLServiceJob*>(s.GetFreeJob(slot));
    if (!job) return nullptr;
    job->input = item.in;
    job->output = item.out;
    s.SubmitJob(job);
    return job;
}

// Pops until n results have arrived (or a few seconds passed); releases them.
int WaitResults(Service& s, int32_t slot, int n, std::vector<ServiceJob*>* keep = nullptr)
{
    int got = 0;
    // On a timeout the count comes back short, so the test fails instead of hanging.
    const int64_t deadline = GetLocalTimeMs() + 10000;
    while (got < n && GetLocalTimeMs() < deadline)
    {
        if (ServiceJob* r = s.PopResult(slot))
        {
            ++got;
            // Jobs put in keep are not released here; the caller has to do that.
            if (keep)
                keep->push_back(r);
            else
                r->Release();
        }
        else
            ZelThread::Yield();
    }
    return got;
}

class ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { ZelThreadLock::EnableThreading(); }
};

// At most ring - 2 x slots jobs are out; a ring too small for that hands out none.
TEST_F(ServiceTest, JobLimitFollowsRingAndSlots)
{
    struct Case
    {
        uint32_t slots;
        std::initializer_list<int32_t> optimal; // ring = 2 x their sum
        int expect;
    };
    // Two slots with optimal batches 3 and 5 give a ring of 16 and 16 - 4 = 12 jobs. With {3, {3}}
    // the ring of 6 is used up by 2 x 3, and an empty pool has no ring room at all.
    const Case cases[] = {
        {2, {8}, 12}, {1, {4}, 6}, {2, {3, 5}, 12}, {2, {2}, 0}, {3, {3}, 0}, {1, {}, 0},
    };
    for (const Case& c : cases)
    {
        Pool p(c.optimal);
        NeuralNetworkOCLService s(c.slots, &p.pool);
        const int32_t slot = s.OpenSlot();
        ASSERT_EQ(slot, 0);
        std::vector<ServiceJob*> out;
        while (ServiceJob* j = s.GetFreeJob(slot))
        {
            out.push_back(j);
            // Ends the loop if the limit under test doesn't hold.
            if (out.size() > 100) break;
        }
        EXPECT_EQ(static_cast<int>(out.size()), c.expect)
            << c.slots << " slots, ring " << s.GetRingCapacity();
        if (!out.empty())
        {
            // One back, one more out, and it is the same recycled object.
            ServiceJob* last = out.back();
            last->Release();
            EXPECT_EQ(s.GetFreeJob(slot), last);
            EXPECT_EQ(s.GetFreeJob(slot), nullptr);
        }
        // The job released above was taken out again, so each pointer in out is due exactly one
        // release here.
        for (ServiceJob* j : out)
            j->Release();
        EXPECT_EQ(s.GetJobsInUse(), 0);
    }
}

TEST_F(ServiceTest, SlotsOpenInOrderAndCloseAgain)
{
    Pool p({8});
    NeuralNetworkOCLService s(3, &p.pool);
    EXPECT_EQ(s.OpenSlot(), 0);
    EXPECT_EQ(s.OpenSlot(), 1);
    EXPECT_EQ(s.OpenSlot(), 2);
    EXPECT_EQ(s.OpenSlot(), -1);
    // Only slot 1 is idle after this, so the next OpenSlot has to find it between two taken ones.
    s.CloseSlot(1);
    EXPECT_EQ(s.GetSlotState(1), Service::kIdle);
    EXPECT_EQ(s.OpenSlot(), 1);
    EXPECT_EQ(s.GetSlotState(1), Service::kOpen);
    // Finishing a slot that never submitted must not upset the count of submitting slots.
    s.FinishSlot(2);
    s.FinishSlot(2);
    // Slot numbers just outside 0 to 2 give no job.
    EXPECT_EQ(s.GetFreeJob(-1), nullptr);
    EXPECT_EQ(s.GetFreeJob(3), nullptr);
}

// A partial batch waits for every submitting client to finish, then runs at once.
TEST_F(ServiceTest, PartialBatchRunsOnlyAfterTheLastFinish)
{
    Pool p({8});
    NeuralNetworkOCLService s(3, &p.pool);
    s.StartThreads();
    const int32_t a = s.OpenSlot();
    const int32_t b = s.OpenSlot();
    // A slot that finishes without ever submitting does not count as a submitter.
    const int32_t idle = s.OpenSlot();
    s.FinishSlot(idle);
    s.FinishSlot(idle);
    // Three jobs for a and two for b, fewer than the batch capacity of 8, so only a flush can get
    // them run.
    Item items[5] = {};
    for (int i = 0; i < 5; ++i)
    {
        items[i].in[0] = static_cast<float>(i);
        items[i].in[1] = 10.0f;
        items[i].in[2] = 2.0f;
        ASSERT_NE(Submit(s, i < 3 ? a : b, items[i]), nullptr);
    }
    EXPECT_EQ(s.GetSlotState(a), Service::kSubmitting);
    s.FinishSlot(a);
    // Gives the worker time to run the batch too early; b is still submitting, so nothing may have
    // happened yet.
    SleepMs(100);
    EXPECT_TRUE(p.nets[0]->Counts().empty());
    EXPECT_EQ(s.PopResult(a), nullptr);
    // Takes the submitting count from 1 to 0, which triggers the flush.
    s.FinishSlot(b);
    EXPECT_EQ(WaitResults(s, a, 3), 3);
    EXPECT_EQ(WaitResults(s, b, 2), 2);
    // A single run of 5 shows that jobs of both slots shared one batch.
    EXPECT_EQ(p.nets[0]->Counts(), std::vector<int32_t>{5});
    for (int i = 0; i < 5; ++i)
    {
        // The sum is i + 10 + 2 and the product i * 2, so a result given to the wrong job would
        // show.
        EXPECT_EQ(items[i].out[0], i + 12.0f);
        EXPECT_EQ(items[i].out[1], i * 2.0f);
    }
}

// GetFreeJob cancels a pending flush; closing a submitting slot finishes it.
TEST_F(ServiceTest, NewSubmissionsCancelAFlushAndClosingFinishes)
{
    Pool p({8});
    NeuralNetworkOCLService s(2, &p.pool);
    s.StartThreads();
    const int32_t a = s.OpenSlot();
    Item first[2] = {};
    ASSERT_NE(Submit(s, a, first[0]), nullptr);
    ASSERT_NE(Submit(s, a, first[1]), nullptr);
    s.FinishSlot(a);
    EXPECT_EQ(WaitResults(s, a, 2), 2);

    Item again[3] = {};
    for (Item& it : again)
    {
        it.in[0] = 1.0f;
        ASSERT_NE(Submit(s, a, it), nullptr);
    }
    // Three jobs don't fill a batch of 8. If the earlier flush were still in force, they would run
    // during this pause and add a second count.
    SleepMs(100);
    EXPECT_EQ(p.nets[0]->Counts(), std::vector<int32_t>{2});
    // The slot is still submitting, so closing it goes through FinishSlot and flushes the three
    // jobs. Their results can still be popped from the closed slot.
    s.CloseSlot(a);
    std::vector<ServiceJob*> results;
    EXPECT_EQ(WaitResults(s, a, 3, &results), 3);
    EXPECT_EQ(p.nets[0]->Counts(), (std::vector<int32_t>{2, 3}));
    // A popped job still knows its slot and service until it is released.
    for (ServiceJob* r : results)
    {
        EXPECT_EQ(r->slot, a);
        EXPECT_EQ(r->service, &s);
        r->Release();
    }
    // Comes from the slot's recycled list, so the null pointers show that OnRelease cleared the
    // old input and output.
    auto* reused = static_cast<NeuralNetworkOCLServiceJob*>(s.GetFreeJob(a));
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->input, nullptr);
    EXPECT_EQ(reused->output, nullptr);
    reused->Release();
}

// Jobs a worker had gathered when it was told to stop go back to the queue and are run by
// the workers started after it.
TEST_F(ServiceTest, JobsGatheredByAStoppedWorkerAreNotLost)
{
    Pool p({8});
    NeuralNetworkOCLService s(1, &p.pool);
    const int32_t a = s.OpenSlot();
    Item items[2] = {};
    // Plays the part of a worker's local ring, with two jobs already gathered.
    JobRing local(8);
    for (Item& it : items)
    {
        it.in[0] = 4.0f;
        auto* job = static_cast<NeuralNetworkOCLServiceJob*>(s.GetFreeJob(a));
        ASSERT_NE(job, nullptr);
        job->input = it.in;
        job->output = it.out;
        local.Push(job);
    }
    class Stopped : public ZelThread
    {
    public:
        void Run() override {}
    } stopped;
    // The stop request has to be in place before TakeJobs is called, as that is what makes it give
    // the jobs back.
    stopped.Stop(false);
    EXPECT_FALSE(s.TakeJobs(local, 8, &stopped));
    EXPECT_EQ(local.Fill(), 0u);
    EXPECT_EQ(s.GetQueued(), 2);

    s.StartThreads();
    // The jobs bypassed SubmitJob, so the slot never counted as submitting and FinishSlot would
    // not flush. The flush is therefore called directly.
    s.Flush();
    EXPECT_EQ(WaitResults(s, a, 2), 2);
    EXPECT_EQ(p.nets[0]->Counts(), std::vector<int32_t>{2});
    EXPECT_EQ(items[1].out[0], 4.0f);
}

TEST_F(ServiceTest, AFailedRunMarksItsJobs)
{
    Pool p({4});
    NeuralNetworkOCLService s(1, &p.pool);
    s.StartThreads();
    // Set before the job is submitted, so the first batch already fails.
    p.nets[0]->failing = true;
    const int32_t a = s.OpenSlot();
    Item item = {};
    ASSERT_NE(Submit(s, a, item), nullptr);
    s.FinishSlot(a);
    std::vector<ServiceJob*> results;
    ASSERT_EQ(WaitResults(s, a, 1, &results), 1);
    // A failed job still arrives as a result. The flag has to be read before Release, which clears
    // it.
    EXPECT_TRUE(static_cast<NeuralNetworkOCLServiceJob*>(results[0])->failed);
    results[0]->Release();
}

// Clients on their own threads, every network busy, batch sizes changed while jobs are in
// flight: every job comes back exactly once with its own result.
class Client : public ZelThread
{
public:
    Client(NeuralNetworkOCLService& s, int n, int seed)
        : ZelThread("client"), service(s), items(n), base(seed)
    {
    }
    void Run() override
    {
        const int32_t slot = service.OpenSlot();
        // Leaves received at 0, which the test then reports.
        if (slot < 0) return;
        const int n = static_cast<int>(items.size());
        for (int i = 0; i < n; ++i)
        {
            // Bases 0, 1000 and 2000 with 300 items each never overlap, so each job in the test
            // has its own first input.
            items[i].in[0] = static_cast<float>(base + i);
            items[i].in[1] = 0.5f;
            items[i].in[2] = 3.0f;
        }
        int submitted = 0;
        const int64_t deadline = GetLocalTimeMs() + 20000;
        while (received < n && GetLocalTimeMs() < deadline)
        {
            // No free job is not an error here: the loop goes on to collect results, whose release
            // makes room, and tries the same item again.
            if (submitted < n && Submit(service, slot, items[submitted]))
            {
                // The extra finish at n is needed because 300 is no multiple of 37: the last
                // regular one comes at 296, and the four jobs after it might never fill a batch.
                ++submitted;
                // Now and then a pause in submitting lets partial batches through.
                if (submitted % 37 == 0 || submitted == n) service.FinishSlot(slot);
            }
            while (ServiceJob* r = service.PopResult(slot))
            {
                auto* job = static_cast<NeuralNetworkOCLServiceJob*>(r);
                const Item* item = reinterpret_cast<const Item*>(job->input);
                // Input and output must belong to the same item, and the job must come back to the
                // slot that sent it.
                if (job->output != item->out || job->slot != slot) ++wrong;
                ++received;
                r->Release();
            }
            ZelThread::Yield();
        }
        service.CloseSlot(slot);
    }
    NeuralNetworkOCLService& service;
    // Sized once in the constructor and never resized, so the pointers held by jobs in flight stay
    // valid.
    std::vector<Item> items;
    int base;
    std::atomic<int> received{0};
    std::atomic<int> wrong{0};
};

TEST_F(ServiceTest, ConcurrentClientsGetEveryResultBack)
{
    Pool p({8, 4});
    // The ring is 2 x (8 + 4) = 24, which leaves 24 - 6 = 18 jobs for the three clients together,
    // so they compete for free jobs.
    NeuralNetworkOCLService s(3, &p.pool);
    s.StartThreads();
    std::vector<std::unique_ptr<Client>> clients;
    for (int c = 0; c < 3; ++c)
        clients.push_back(std::make_unique<Client>(s, 300, c * 1000));
    for (auto& c : clients)
        ASSERT_EQ(c->Start(), 0);
    // Each change stops and restarts the workers while clients go on submitting. At size 8 the
    // second network stays at its optimal 4; at 2 and 3 both networks follow the request.
    for (int32_t size : {2, 8, 3, 8})
    {
        SleepMs(20);
        s.SetMaxBatchSize(size);
    }
    for (auto& c : clients)
        c->Wait(0);
    int total = 0;
    for (auto& c : clients)
    {
        EXPECT_EQ(c->received.load(), 300);
        EXPECT_EQ(c->wrong.load(), 0);
        for (int i = 0; i < 300; ++i)
        {
            const Item& it = c->items[i];
            // 3.5 is the sum of the other two inputs, 0.5 and 3, and all these values are exact in
            // a float, so plain equality is enough.
            ASSERT_EQ(it.out[0], it.in[0] + 3.5f) << i;
            ASSERT_EQ(it.out[1], it.in[0] * 3.0f) << i;
        }
    }
    for (auto& n : p.nets)
        for (int32_t count : n->Counts())
        {
            EXPECT_GE(count, 1);
            EXPECT_LE(count, 8);
            total += count;
        }
    // 3 x 300 jobs, each in exactly one batch: a job lost or run twice across a restart would
    // change the sum.
    EXPECT_EQ(total, 900);
    EXPECT_EQ(s.GetJobsInUse(), 0);
}

TEST(JobRing, TransferWrapsBothRings)
{
    std::vector<std::unique_ptr<NeuralNetworkOCLServiceJob>> jobs;
    // Jobs 0 to 5 are the ones transferred, 8 marks what the destination already held and 9 is
    // only used to move the indexes.
    for (int i = 0; i < 10; ++i)
        jobs.push_back(std::make_unique<NeuralNetworkOCLServiceJob>());
    struct Case
    {
        uint32_t srcCap, srcSkip, srcFill, dstCap, dstSkip, dstFill, expect;
    };
    // Skips move the indexes round first so the copies wrap.
    const Case cases[] = {
        {5, 3, 4, 4, 2, 0, 4}, {5, 4, 5, 3, 1, 1, 2}, {4, 0, 0, 4, 0, 0, 0},
        {6, 5, 6, 6, 4, 0, 6}, {0, 0, 0, 4, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // In the first case the source jobs lie at 3, 4, 0, 1 and go to 2, 3, 0, 1, so both rings
        // wrap after two jobs. In the second the destination has room for 2 of the 5, and three
        // stay behind.
        JobRing src(c.srcCap), dst(c.dstCap);
        for (uint32_t i = 0; i < c.srcSkip; ++i)
        {
            src.Push(jobs[9].get());
            src.Pop();
        }
        for (uint32_t i = 0; i < c.dstSkip; ++i)
        {
            dst.Push(jobs[9].get());
            dst.Pop();
        }
        for (uint32_t i = 0; i < c.dstFill; ++i)
            dst.Push(jobs[8].get());
        for (uint32_t i = 0; i < c.srcFill; ++i)
            ASSERT_TRUE(src.Push(jobs[i].get()));
        EXPECT_EQ(JobRing::Transfer(src, dst, true), c.expect);
        EXPECT_EQ(src.Fill(), c.srcFill - c.expect);
        EXPECT_EQ(dst.Fill(), c.dstFill + c.expect);
        // What the destination held before must come out first, followed by the transferred jobs
        // in their old order.
        for (uint32_t i = 0; i < c.dstFill; ++i)
            EXPECT_EQ(dst.Pop(), jobs[8].get());
        for (uint32_t i = 0; i < c.expect; ++i)
            EXPECT_EQ(dst.Pop(), jobs[i].get()) << i;
        // Jobs that didn't fit must still be in the source, starting with the first one not taken.
        for (uint32_t i = c.expect; i < c.srcFill; ++i)
            EXPECT_EQ(src.Pop(), jobs[i].get());
        EXPECT_EQ(dst.Pop(), nullptr);
        EXPECT_FALSE(JobRing(0).Push(jobs[0].get()));
    }
}

} // namespace
