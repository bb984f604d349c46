// The document the test host plays: canvas, layers, alpha channels, guides, selection, target
// and blobs, read from an INI manifest with PAM/PFM pixel files and written back the same way.
// Samples are kept the host's way: 8-bit 0..255, 16-bit 0..32768, 32-bit floats; CMYK inverted;
// each in its own size (HostPlane), as an editor keeps them.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/sdk/hostsdk.h"

// Runs f(from, to) over [0, count) cut into at most parts pieces, one on the caller's thread and
// each other on a thread of its own, and returns once all are done. The host's large copies
// share their work this way: the new pages they write cost more than the copy.
template <class F> void ForEachPart(size_t count, size_t parts, F&& f)
{
    if (parts > count) parts = count;
    if (parts <= 1)
    {
        if (count) f(size_t(0), count);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(parts - 1);
    for (size_t k = 1; k < parts; ++k)
        helpers.emplace_back([&f, k, parts, count] { f(count * k / parts, count * (k + 1) / parts); });
    f(size_t(0), count / parts);
    for (std::thread& t : helpers)
        t.join();
}

// Blocks of zeros: a large one is a fresh mapping of the system's zero pages (nothing written,
// and a page costs only once its samples are), a small one comes from calloc.
void* AllocateZeros(size_t bytes);
void FreeZeros(void* block, size_t bytes);

// The planes' storage: blocks come zeroed, and an element made without a value keeps the
// block's zero. A plane of zeros as large as a grown canvas therefore costs no writes, and a
// copy writes each sample once.
template <class T> struct ZeroedAllocator
{
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U> ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        if (void* p = AllocateZeros(n * sizeof(T))) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, size_t n) { FreeZeros(p, n * sizeof(T)); }
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U> bool operator==(const ZeroedAllocator<U>&) const { return true; }
};

// Gets the whole pages of [data, data + size) writable into the process, a little at a time (so
// that the rest of the process is never kept waiting long); their contents stay as they are.
void PrepareWritable(const void* data, size_t size);

// One plane of host samples, held in the document's own sample size: bytes for 8-bit documents,
// 16-bit words for 16-bit ones, floats for 32-bit ones (and for planes made from floats, as the
// tests make them). It reads as floats; a value the plane's size cannot hold exactly (a fraction,
// a sample out of its range) widens the plane first, so every value reads back as written and
// the document's arithmetic is the same whatever the size.
class HostPlane
{
public:
    // The size of one sample in bytes.
    enum Kind : uint8_t
    {
        Bytes = 1,
        Words = 2,
        Floats = 4
    };
    static Kind KindOfDepth(int depth) { return depth == 8 ? Bytes : depth == 16 ? Words : Floats; }

    HostPlane() = default;
    HostPlane(size_t count, float value) { assign(count, value); }
    HostPlane(const std::vector<float>& values);
    HostPlane(std::initializer_list<float> values);
    // Copies go block by block (the storage's allocator would otherwise have them made sample
    // by sample).
    HostPlane(const HostPlane& other);
    HostPlane& operator=(const HostPlane& other);
    HostPlane(HostPlane&&) noexcept = default;
    HostPlane& operator=(HostPlane&&) noexcept = default;
    // count samples of value in the given size (wider when value does not fit it).
    static HostPlane Filled(Kind kind, size_t count, float value);

    Kind SampleKind() const { return kind; }
    size_t size() const
    {
        return kind == Bytes ? bytes.size() : kind == Words ? words.size() : floats.size();
    }
    bool empty() const { return size() == 0; }

    struct Ref
    {
        HostPlane* plane;
        size_t i;
        operator float() const { return plane->Get(i); }
        Ref& operator=(float v)
        {
            plane->Set(i, v);
            return *this;
        }
        Ref& operator=(const Ref& other) { return *this = float(other); }
    };
    float operator[](size_t i) const { return Get(i); }
    Ref operator[](size_t i) { return {this, i}; }

    struct const_iterator
    {
        using value_type = float;
        using difference_type = ptrdiff_t;
        using reference = float;
        using pointer = void;
        using iterator_category = std::forward_iterator_tag;
        const HostPlane* plane = nullptr;
        size_t i = 0;
        float operator*() const { return plane->Get(i); }
        const_iterator& operator++()
        {
            ++i;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++i;
            return was;
        }
        bool operator==(const const_iterator& o) const { return i == o.i; }
    };
    using iterator = const_iterator;
    using value_type = float;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Keeps the plane's size while value fits it.
    void assign(size_t count, float value);
    void push_back(float value);
    void resize(size_t count, float value = 0);
    void clear();
    // Empties the plane, gives it the size kind and room for count samples, whose pages are had
    // from the system at once: a canvas of 12000 x 8000 faulted in a page at a time, as the
    // samples are written, costs the host a third more than the writing itself.
    void Reserve(Kind kind, size_t count);
    // Empties the plane and makes it count zeros of the size kind, without writing them.
    void AssignZeros(Kind kind, size_t count);
    // count samples of another plane of the same size from i on, over this plane's from at on.
    // False (nothing copied) when the sizes differ or either range is outside its plane.
    bool CopyFrom(size_t at, const HostPlane& from, size_t i, size_t count);
    // Where the samples lie, and their size in bytes.
    std::pair<const void*, size_t> Storage() const
    {
        if (kind == Bytes) return {bytes.data(), bytes.size()};
        if (kind == Words) return {words.data(), words.size() * 2};
        return {floats.data(), floats.size() * 4};
    }

    float Get(size_t i) const
    {
        return kind == Bytes ? float(bytes[i]) : kind == Words ? float(words[i]) : floats[i];
    }
    void Set(size_t i, float value)
    {
        if (!Holds(value)) Widen(Floats);
        if (kind == Bytes)
            bytes[i] = uint8_t(value);
        else if (kind == Words)
            words[i] = uint16_t(value);
        else
            floats[i] = value;
    }
    // Whether value can be held exactly in the plane's size.
    bool Holds(float value) const { return HoldsIn(kind, value); }
    static bool HoldsIn(Kind kind, float value)
    {
        if (kind == Floats) return true;
        const float top = kind == Bytes ? 255.0f : 65535.0f;
        return value >= 0 && value <= top && value == float(uint32_t(value)) && !std::signbit(value);
    }
    // Moves the samples into a wider size (never narrower); the values stay.
    void Widen(Kind to);

    // The samples of the plane's own size: Data<uint8_t>() for bytes and so on; null when the
    // plane holds another size.
    template <class T> T* Data()
    {
        if constexpr (std::is_same_v<T, uint8_t>)
            return kind == Bytes ? bytes.data() : nullptr;
        else if constexpr (std::is_same_v<T, uint16_t>)
            return kind == Words ? words.data() : nullptr;
        else
            return kind == Floats ? floats.data() : nullptr;
    }
    template <class T> const T* Data() const { return const_cast<HostPlane*>(this)->Data<T>(); }
    // count samples from i on, as floats.
    void GetRow(size_t i, size_t count, float* out) const;
    // Appends count samples of value, or the samples of another plane from i on.
    void Append(size_t count, float value);
    void Append(const HostPlane& from, size_t i, size_t count);
    std::vector<float> ToFloats() const;

    friend bool operator==(const HostPlane& a, const HostPlane& b);

private:
    template <class T> using Samples = std::vector<T, ZeroedAllocator<T>>;
    // Makes v at least size samples long, keeping its samples; the new ones are unspecified
    // (zeros in a new block, old samples in the room the vector had spare).
    template <class T> static void Grow(Samples<T>& v, size_t size);
    // count samples from `from` over v from at on, growing v to hold them.
    template <class T> static void Put(Samples<T>& v, size_t at, const T* from, size_t count);
    // v becomes count samples of value.
    template <class T> static void Fill(Samples<T>& v, size_t count, T value);
    // Empties the plane down to no storage at all and gives it the size kind.
    void Release(Kind kind);
    Kind kind = Floats;
    Samples<uint8_t> bytes;
    Samples<uint16_t> words;
    Samples<float> floats;
};

struct HostLayer
{
    enum Kind
    {
        Pixel = 0,
        Text = 1,
        Adjustment = 2,
        NoPixels = 3
    };
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    // Colour planes, then transparency (layers only; the background has none).
    std::vector<HostPlane> planes;
    bool visible = true;
    int kind = Pixel;
    bool userMask = false;
    bool vectorMask = false;
    bool textShape = false;
    // A test switch: the host gives the layer no bounds (as for a layer it cannot describe).
    bool hasBounds = true;

    bool operator==(const HostLayer&) const = default;
};

struct HostAlphaChannel
{
    std::string name;
    bool visible = true;
    HostPlane plane; // canvas size

    bool operator==(const HostAlphaChannel&) const = default;
};

struct HostGuide
{
    HostType unit = kHostUnitPixels; // '#Pxl', or '#Prc' of the canvas
    double position = 0;
    bool horizontal = true;

    bool operator==(const HostGuide&) const = default;
};

struct HostDocument
{
    int mode = kHostModeRGB;
    int width = 0, height = 0;
    double resolution = 72;
    std::vector<float> background; // one host sample per colour channel
    std::string icc;
    bool hasBackground = true;
    HostLayer backgroundLayer;
    std::vector<HostLayer> layers; // bottom to top; host index = position + 1
    std::vector<HostAlphaChannel> channels;
    std::vector<HostGuide> guides;
    std::vector<uint8_t> selection;           // empty: none; else one byte per canvas pixel
    int target = -1;                          // layer list index: 0 the background, 1.. the layers
    std::vector<int> selectedChannels;        // host channel numbers
    std::map<std::string, std::string> blobs; // 'EXIF', 'capt', 'xmpd'
    std::vector<std::string> history;
    // What an export call sees: the largest buffer the host offers, the document's name, and
    // after how many abort checks the user cancels (-1: never).
    int32_t exportMaxData = 1 << 20;
    std::string name = "Untitled";
    int abortAfter = -1;

    bool operator==(const HostDocument&) const = default;

    int Depth() const;
    int ColourChannels() const;
    int ChannelCount() const { return ColourChannels() + int(channels.size()); }
    float MaxSample() const; // the opaque / full value
    std::vector<std::string> ColourChannelNames() const;
    // The layer of a list index, or null.
    HostLayer* LayerAt(int listIndex);
    int LayerCount() const { return int(layers.size()); }

    bool Load(const std::string& manifestPath, std::string& error);
    bool Save(const std::string& folder, std::string& error) const;
};

// One 16-bit file sample to the host's scale and back.
inline uint16_t HostFrom16(uint32_t v)
{
    return uint16_t((v * 32768u + 32767u) / 65535u);
}
inline uint16_t HostTo16(uint32_t h)
{
    return uint16_t(h >= 32768u ? 65535u : 2u * h);
}

// Pixel files: width × height × depth samples, interleaved, in the file's scale.
struct PixelFile
{
    int width = 0, height = 0, depth = 0;
    int maxval = 255; // 0 for float files
    std::string tupleType;
    std::vector<float> samples;
};
bool ReadPixelFile(const std::string& path, PixelFile& file, std::string& error);
bool WritePixelFile(const std::string& path, const PixelFile& file, std::string& error);
