/*
 * Folds values and byte blocks into a running 32-bit hash; their order matters.
 */
#include "common/mixhash.h"

#include "zel/zelhash.h"

uint32_t MixHashValue(uint32_t h, uint32_t v)
{
    h ^= v;
    return ((h << 11) | (h >> 21)) + 666u;
}

uint32_t MixHashData(uint32_t h, const void* data, uint64_t size)
{
    return MixHashValue(h, HashData(data, size));
}
