// Block hash, Base64 decoding and the small seeded pseudo-random generator.
#pragma once

#include <cstdint>

#include "zel/zelstring.h"

uint32_t HashData(const void* data, uint64_t size);

uint64_t Base64DecodeTo(const char* text, uint8_t* buffer);
String Base64Decode(const char* text);

class Random
{
public:
    explicit Random(int seed);
    Random();

    uint32_t Next();
    uint32_t Next(uint32_t n);
    int32_t Range(int32_t a, int32_t b);
    double NextDouble(double a, double b);

    uint32_t state[7];

private:
    void Seed(uint32_t seed);
};
