#include "zel/zelhash.h"

#include <cstring>

#include "zel/zelsystem.h"

static inline uint32_t Rotl(uint32_t v, uint32_t n)
{
    n &= 31;
    return n ? (v << n) | (v >> (32 - n)) : v;
}

static inline uint32_t Rotr(uint32_t v, uint32_t n)
{
    n &= 31;
    return n ? (v >> n) | (v << (32 - n)) : v;
}

uint32_t HashData(const void* data, uint64_t size)
{
    if (size == 0)
        return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t h = static_cast<uint32_t>(size), s = 0;
    uint64_t pos = 0;
    while (pos < size)
    {
        uint32_t c;
        if (pos + 4 <= size)
        {
            c = uint32_t(p[pos]) | uint32_t(p[pos + 1]) << 8 | uint32_t(p[pos + 2]) << 16 | uint32_t(p[pos + 3]) << 24;
            pos += 4;
        }
        else
        {
            c = p[pos];
            pos += 1;
        }
        h ^= c - s;
        h = Rotl(h, (h + 19) & 31);
        s += c;
    }
    return h;
}

static int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

uint64_t Base64DecodeTo(const char* text, uint8_t* buffer)
{
    uint64_t w = 0;
    if (!text)
        return 0;
    const char* t = text;
    for (;;)
    {
        // Each character is read only after the previous one was in the alphabet, so the
        // terminator always stops the walk before it runs past the text.
        const int v0 = Base64Value(t[0]);
        if (v0 < 0)
            return w;
        const int v1 = Base64Value(t[1]);
        if (v1 < 0)
            return w;
        buffer[w] = static_cast<uint8_t>((v0 << 2) | (v1 >> 4));
        const int v2 = Base64Value(t[2]);
        if (v2 < 0)
            return w + 1;
        buffer[w + 1] = static_cast<uint8_t>((v1 << 4) | (v2 >> 2));
        const int v3 = Base64Value(t[3]);
        if (v3 < 0)
            return w + 2;
        buffer[w + 2] = static_cast<uint8_t>((v2 << 6) | v3);
        w += 3;
        t += 4;
    }
}

String Base64Decode(const char* text)
{
    String out;
    const uint64_t len = SafeStrLen(text);
    out.Reserve((len * 3 + 3) / 4);
    const uint64_t n = Base64DecodeTo(text, reinterpret_cast<uint8_t*>(out.data));
    out.data[n] = 0;
    return out;
}

// Per-word linear congruential steps; every multiplier is odd so each word has full period.
static const uint32_t kMul[7] = {1664525u, 22695477u, 1103515245u, 134775813u, 214013u, 69069u, 1140671485u};
static const uint32_t kAdd[7] = {1013904223u, 1u, 12345u, 1u, 2531011u, 1u, 12820163u};
static const uint32_t kSeedMix[7] = {0x9E3779B9u, 0x7F4A7C15u, 0xF39CC060u, 0x5CEDC834u,
                                     0x2D1B5A49u, 0xB7E15162u, 0x8AED2A6Bu};

static uint32_t processSeed = 0;
static bool processSeedStarted = false;

Random::Random(int seed)
{
    Seed(static_cast<uint32_t>(seed));
}

Random::Random()
{
    if (!processSeedStarted)
    {
        processSeed = ClockSeed();
        processSeedStarted = true;
    }
    processSeed = Rotl(processSeed, (processSeed & 15) + 7) * 0x2545F491u + 0x6C8E9CF5u;
    Seed(processSeed);
}

void Random::Seed(uint32_t seed)
{
    for (int i = 0; i < 7; ++i)
        state[i] = seed ^ kSeedMix[i];
}

uint32_t Random::Next()
{
    uint32_t r = 0;
    for (int i = 0; i < 7; ++i)
    {
        state[i] = kMul[i] * state[i] + kAdd[i];
        r ^= Rotr(state[i], (11 * i) % 32);
    }
    return r;
}

uint32_t Random::Next(uint32_t n)
{
    return n ? Next() % n : 0;
}

int32_t Random::Range(int32_t a, int32_t b)
{
    if (b > a)
        return static_cast<int32_t>(static_cast<uint32_t>(a) + Next() % (static_cast<uint32_t>(b) - static_cast<uint32_t>(a)));
    if (b < a)
        return static_cast<int32_t>(static_cast<uint32_t>(a) - Next() % (static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
    return a;
}

double Random::NextDouble(double a, double b)
{
    return a + ((Next() & 0x7fffffffu) * (1.0 / 2147483648.0)) * (b - a);
}
