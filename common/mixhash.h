// The 32-bit mixing step shared by the source-state hash and the preview-cache key.
#pragma once

#include <cstdint>

// h = ((h xor v) rotated left by 11) + 666.
uint32_t MixHashValue(uint32_t h, uint32_t v);
// MixHashValue with v the block hash of the bytes.
uint32_t MixHashData(uint32_t h, const void* data, uint64_t size);
