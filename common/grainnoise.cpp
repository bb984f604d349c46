/*
 * Adds one scaled table offset per pixel to 8-bit or 16-bit samples; the table is filled on first
 * request and afterwards only read, so Apply needs no earlier set-up call.
 */
#include "common/grainnoise.h"

#include "zel/zelhash.h"

static const int32_t* BuildGrainTable()
{
    static int32_t table[GrainNoise::kTableSize];
    Random random(2060344349);
    for (int32_t i = 0; i < GrainNoise::kTableSize; ++i)
        table[i] = random.Range(-4000, 4001);
    return table;
}

const int32_t* GrainNoise::GetTable()
{
    // Built on first use; the language guarantees one initialisation across threads.
    static const int32_t* const table = BuildGrainTable();
    return table;
}

void InitGrainNoiseTable()
{
    GrainNoise::GetTable();
}

void GrainNoise::Apply(int32_t count, int32_t bits, int32_t samples, int32_t step, const uint8_t* source,
                       uint8_t* dest, int32_t amount, int32_t seed)
{
    const int32_t* table = GetTable();
    for (int32_t i = 0; i < count; ++i)
    {
        // The unsigned multiplication lets an oversized product wrap instead of being undefined,
        // and the mask keeps the index inside the table even for a negative seed. The shift rounds
        // down: amount 1000 turns an entry of 4000 into 61 and -4000 into -62.
        const int32_t product = int32_t(uint32_t(amount) * uint32_t(table[(seed + i + 1) & 0x7FFF]));
        const int32_t n = product >> 16;
        if (bits == 8)
        {
            for (int32_t c = 0; c < samples; ++c)
            {
                int32_t v = source[c] + n;
                dest[c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
        else
        {
            const auto* s = reinterpret_cast<const uint16_t*>(source);
            auto* d = reinterpret_cast<uint16_t*>(dest);
            for (int32_t c = 0; c < samples; ++c)
            {
                int32_t v = s[c] + n;
                d[c] = uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
            }
        }
        source += step;
        dest += step;
    }
}
