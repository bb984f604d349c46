/*
 * Builds the process's one table of sigmoid samples on first request and answers lookups from it
 * by linear interpolation. The fields are written under the lock and published by the release
 * store of the flag, which the unlocked acquire load at the entry pairs with. Lookups take no lock
 * and test nothing, so the build has to come first.
 */
#include "libs/misc/sigmoidlut.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "zel/zelthread.h"

namespace
{
int32_t tableCount = 0;
double tableRange = 0;
double* table = nullptr;
std::atomic<bool> initialised{false};

ZelThreadLock& FirstBuildLock()
{
    // Unnamed: it guards one build per process and is never held across anything else.
    static ZelThreadLock lock;
    return lock;
}

void FreeTable()
{
    initialised.store(false);
    std::free(table);
    table = nullptr;
}
} // namespace

void InitSigmoidTable(int32_t count, double range)
{
    if (initialised.load(std::memory_order_acquire)) return;
    ZelThreadLock& lock = FirstBuildLock();
    lock.Lock();
    if (!initialised.load(std::memory_order_relaxed) && count > 0 && range > 0)
    {
        // The extra entry is the sample at range itself, the right end of the last interval.
        double* t = static_cast<double*>(std::malloc(sizeof(double) * (static_cast<size_t>(count) + 1)));
        if (t)
        {
            for (int32_t i = 0; i <= count; i++)
                t[i] = 1.0 / (1.0 + std::exp(-i * range / count));
            table = t;
            tableCount = count;
            tableRange = range;
            std::atexit(FreeTable);
            initialised.store(true, std::memory_order_release);
        }
    }
    lock.Unlock();
}

double SigmoidLookup(double x)
{
    const double a = std::fabs(x);
    if (a >= tableRange) return x < 0 ? 0.0 : 1.0;
    const double t = tableCount * a / tableRange;
    const int32_t i = static_cast<int32_t>(t);
    const double f = t - i;
    const double v = f * table[i + 1] + (1 - f) * table[i];
    // Only x >= 0 is tabulated: sigmoid(-a) = 1 - sigmoid(a).
    return x < 0 ? 1 - v : v;
}

SigmoidTableView GetSigmoidTable()
{
    return SigmoidTableView{table, tableCount, tableRange};
}
