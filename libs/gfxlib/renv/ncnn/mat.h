// Tensors on the processor (Mat) and on the GPU (VkMat).
//
// A tensor is w x h (2 dimensions) or w x h x c (3 dimensions) elements of elemsize bytes;
// elempack values share one element. Channels of a 3-dimensional tensor start every cstep
// elements, each start aligned to 16 bytes; a 2-dimensional tensor is one plane (cstep = w*h).
// Copies share the storage (reference counted); clone() copies it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ncnn
{

class VkAllocator;
struct VkBufferMemory;

class Mat
{
public:
    // Pixel layouts of from_pixels / to_pixels: the bytes of one pixel in channel order.
    enum PixelType
    {
        PIXEL_RGB = 1,
        PIXEL_RGBA = 4,
    };

    Mat() = default;
    Mat(int w, int h, size_t elemsize = 4u, int elempack = 1);
    Mat(int w, int h, int c, size_t elemsize = 4u, int elempack = 1);
    // Views of foreign memory, which must outlive every copy of the Mat.
    Mat(int w, int h, void* data, size_t elemsize = 4u, int elempack = 1);
    Mat(int w, int h, int c, void* data, size_t elemsize = 4u, int elempack = 1);

    void create(int w, int h, size_t elemsize = 4u, int elempack = 1);
    void create(int w, int h, int c, size_t elemsize = 4u, int elempack = 1);
    void release();
    bool empty() const { return data == nullptr || total() == 0; }
    size_t total() const { return cstep * static_cast<size_t>(c); }
    Mat clone() const;
    void fill(float v);

    float* channel(int q)
    {
        return reinterpret_cast<float*>(static_cast<uint8_t*>(data) + cstep * q * elemsize);
    }
    const float* channel(int q) const
    {
        return reinterpret_cast<const float*>(static_cast<const uint8_t*>(data) + cstep * q * elemsize);
    }
    template <typename T> T* row(int y)
    {
        return reinterpret_cast<T*>(static_cast<uint8_t*>(data) + w * y * elemsize);
    }
    operator float*() { return static_cast<float*>(data); }
    operator const float*() const { return static_cast<const float*>(data); }

    // 8-bit pixels (stride bytes per row; 0 = tightly packed) to a w x h x channels fp32 Mat
    // holding the byte values 0..255.
    static Mat from_pixels(const unsigned char* pixels, int type, int w, int h, int stride = 0);
    // Back to 8-bit pixels: each value clamped to 0..255 and truncated. Callers that want
    // rounding add 0.5 first (the post-processing stages do).
    void to_pixels(unsigned char* pixels, int type, int stride = 0) const;

    void* data = nullptr;
    std::shared_ptr<void> storage; // null for a view of foreign memory
    size_t elemsize = 0;
    int elempack = 0;
    int dims = 0;
    int w = 0;
    int h = 0;
    int c = 0;
    size_t cstep = 0;
};

class VkMat
{
public:
    VkMat() = default;
    VkMat(int w, int h, size_t elemsize, int elempack, VkAllocator* allocator);
    VkMat(int w, int h, int c, size_t elemsize, int elempack, VkAllocator* allocator);

    // False when the allocator cannot supply the memory.
    bool create(int w, int h, size_t elemsize, int elempack, VkAllocator* allocator);
    bool create(int w, int h, int c, size_t elemsize, int elempack, VkAllocator* allocator);
    bool create_like(const Mat& m, VkAllocator* allocator);
    bool create_like(const VkMat& m, VkAllocator* allocator);
    void release();
    bool empty() const { return data == nullptr || total() == 0; }
    size_t total() const { return cstep * static_cast<size_t>(c); }
    size_t bytes() const { return total() * elemsize; }

    std::shared_ptr<VkBufferMemory> data;
    VkAllocator* allocator = nullptr;
    size_t elemsize = 0;
    int elempack = 0;
    int dims = 0;
    int w = 0;
    int h = 0;
    int c = 0;
    size_t cstep = 0;
};

// IEEE half precision, round to nearest even; infinities and NaN kept.
uint16_t float32_to_float16(float value);
float float16_to_float32(uint16_t value);

} // namespace ncnn
