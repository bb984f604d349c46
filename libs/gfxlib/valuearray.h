// The engine's growable array of plain values (ints, doubles, rectangles). Elements are
// copied as bytes; capacity starts at 64 and doubles.
#pragma once

#include <cstdint>
#include <type_traits>

#include "zel/zelmem.h"

template <class T> class ValueArray
{
    static_assert(std::is_trivially_copyable_v<T>, "ValueArray holds plain values");

public:
    T* data = nullptr;
    uint64_t capacity = 0;
    uint64_t count = 0;

    ValueArray() = default;
    ValueArray(const ValueArray& o) { *this = o; }
    ValueArray& operator=(const ValueArray& o)
    {
        if (this != &o)
        {
            count = 0;
            Reserve(o.count);
            if (o.count) ZelMemcpy(data, o.data, o.count * sizeof(T));
            count = o.count;
        }
        return *this;
    }
    ~ValueArray() { Free(); }

    void Reserve(uint64_t n)
    {
        if (capacity >= n) return;
        uint64_t c = 64;
        while (c < n)
            c *= 2;
        T* block = static_cast<T*>(ZelMalloc(c * sizeof(T)));
        if (count) ZelMemcpy(block, data, count * sizeof(T));
        ZelFree(data);
        data = block;
        capacity = c;
    }
    void Append(const T& v)
    {
        // The value may live inside this array: copy it before the block moves.
        T copy = v;
        Reserve(count + 2);
        data[count++] = copy;
    }
    void Free()
    {
        ZelFree(data);
        data = nullptr;
        capacity = 0;
        count = 0;
    }
    void Clear() { count = 0; }
    uint64_t Count() const { return count; }
    T& operator[](uint64_t i) { return data[i]; }
    const T& operator[](uint64_t i) const { return data[i]; }
};
