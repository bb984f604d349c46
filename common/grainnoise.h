// Grain noise: a process-wide table of 32768 offsets drawn once from a fixed seed, so that
// the grain of a pixel depends only on its seed (the callers use y x 139 + x) and a row
// gets the same grain however the destination is split among workers.
#pragma once

#include <cstdint>

// Builds the table once; safe to call from any thread.
void InitGrainNoiseTable();

class GrainNoise
{
public:
    static constexpr int32_t kTableSize = 32768;

    GrainNoise() { InitGrainNoiseTable(); }

    // Adds (amount x table[(seed + i + 1) & 0x7FFF]) >> 16 to the first `samples` values of
    // each of the count pixels, clamped to the sample range; pixels are `step` bytes apart.
    static void Apply(int32_t count, int32_t bits, int32_t samples, int32_t step, const uint8_t* source,
                      uint8_t* dest, int32_t amount, int32_t seed);

    static const int32_t* GetTable();
};
