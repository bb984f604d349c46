#include "libs/gfxlib/renv/ncnn/mat.h"

#include "libs/gfxlib/renv/ncnn/gpu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ncnn
{

namespace
{

size_t ChannelStep(int w, int h, size_t elemsize)
{
    const size_t bytes = static_cast<size_t>(w) * h * elemsize;
    return ((bytes + 15) & ~size_t(15)) / elemsize;
}

bool ValidShape(int w, int h, int c, size_t elemsize)
{
    return w > 0 && h > 0 && c > 0 && elemsize > 0 && static_cast<uint64_t>(w) * h < (uint64_t(1) << 40);
}

int PixelChannels(int type)
{
    return type == Mat::PIXEL_RGBA ? 4 : type == Mat::PIXEL_RGB ? 3 : 0;
}

} // namespace

Mat::Mat(int w_, int h_, size_t es, int ep)
{
    create(w_, h_, es, ep);
}
Mat::Mat(int w_, int h_, int c_, size_t es, int ep)
{
    create(w_, h_, c_, es, ep);
}

Mat::Mat(int w_, int h_, void* d, size_t es, int ep)
    : data(d), elemsize(es), elempack(ep), dims(2), w(w_), h(h_), c(1), cstep(static_cast<size_t>(w_) * h_)
{
}

Mat::Mat(int w_, int h_, int c_, void* d, size_t es, int ep)
    : data(d), elemsize(es), elempack(ep), dims(3), w(w_), h(h_), c(c_), cstep(ChannelStep(w_, h_, es))
{
}

namespace
{
// Both shapes live in one 64-byte aligned block of step x channels elements; a failed
// allocation leaves the Mat empty.
void Allocate(Mat& m, int dims, int w, int h, int c, size_t step, size_t es, int ep)
{
    const size_t bytes = ((step * c * es) + 63) & ~size_t(63);
    void* p = std::aligned_alloc(64, bytes);
    if (!p) return;
    m.storage.reset(p, [](void* q) { std::free(q); });
    m.data = p;
    m.elemsize = es;
    m.elempack = ep;
    m.dims = dims;
    m.w = w;
    m.h = h;
    m.c = c;
    m.cstep = step;
}
}

void Mat::create(int w_, int h_, size_t es, int ep)
{
    release();
    if (!ValidShape(w_, h_, 1, es)) return;
    Allocate(*this, 2, w_, h_, 1, static_cast<size_t>(w_) * h_, es, ep);
}

void Mat::create(int w_, int h_, int c_, size_t es, int ep)
{
    release();
    if (!ValidShape(w_, h_, c_, es)) return;
    Allocate(*this, 3, w_, h_, c_, ChannelStep(w_, h_, es), es, ep);
}

void Mat::release()
{
    storage.reset();
    data = nullptr;
    elemsize = 0;
    elempack = 0;
    dims = 0;
    w = h = c = 0;
    cstep = 0;
}

Mat Mat::clone() const
{
    Mat m;
    if (empty()) return m;
    if (dims == 2)
        m.create(w, h, elemsize, elempack);
    else
        m.create(w, h, c, elemsize, elempack);
    if (!m.empty()) std::memcpy(m.data, data, total() * elemsize);
    return m;
}

void Mat::fill(float v)
{
    if (empty() || elemsize != 4) return;
    std::fill_n(static_cast<float*>(data), total(), v);
}

Mat Mat::from_pixels(const unsigned char* pixels, int type, int w, int h, int stride)
{
    Mat m;
    const int channels = PixelChannels(type);
    if (!pixels || channels == 0) return m;
    m.create(w, h, channels, 4u, 1);
    if (m.empty()) return m;
    if (stride <= 0) stride = w * channels;
    for (int q = 0; q < channels; q++)
    {
        float* out = m.channel(q);
        for (int y = 0; y < h; y++)
        {
            const unsigned char* row = pixels + static_cast<size_t>(y) * stride + q;
            for (int x = 0; x < w; x++)
                out[static_cast<size_t>(y) * w + x] = row[x * channels];
        }
    }
    return m;
}

void Mat::to_pixels(unsigned char* pixels, int type, int stride) const
{
    const int channels = PixelChannels(type);
    if (!pixels || channels == 0 || empty() || elemsize != 4 || c < channels) return;
    if (stride <= 0) stride = w * channels;
    for (int q = 0; q < channels; q++)
    {
        const float* in = channel(q);
        for (int y = 0; y < h; y++)
        {
            unsigned char* row = pixels + static_cast<size_t>(y) * stride + q;
            for (int x = 0; x < w; x++)
            {
                const float v = in[static_cast<size_t>(y) * w + x];
                // NaN compares false both ways and lands on 0.
                const int b = v >= 255.f ? 255 : v > 0.f ? static_cast<int>(v) : 0;
                row[x * channels] = static_cast<unsigned char>(b);
            }
        }
    }
}

VkMat::VkMat(int w_, int h_, size_t es, int ep, VkAllocator* a)
{
    create(w_, h_, es, ep, a);
}
VkMat::VkMat(int w_, int h_, int c_, size_t es, int ep, VkAllocator* a)
{
    create(w_, h_, c_, es, ep, a);
}

bool VkMat::create(int w_, int h_, size_t es, int ep, VkAllocator* a)
{
    release();
    if (!a || !ValidShape(w_, h_, 1, es)) return false;
    const size_t step = static_cast<size_t>(w_) * h_;
    data = a->fastMalloc(step * es);
    if (!data) return false;
    allocator = a;
    elemsize = es;
    elempack = ep;
    dims = 2;
    w = w_;
    h = h_;
    c = 1;
    cstep = step;
    return true;
}

bool VkMat::create(int w_, int h_, int c_, size_t es, int ep, VkAllocator* a)
{
    release();
    if (!a || !ValidShape(w_, h_, c_, es)) return false;
    const size_t step = ChannelStep(w_, h_, es);
    data = a->fastMalloc(step * c_ * es);
    if (!data) return false;
    allocator = a;
    elemsize = es;
    elempack = ep;
    dims = 3;
    w = w_;
    h = h_;
    c = c_;
    cstep = step;
    return true;
}

bool VkMat::create_like(const Mat& m, VkAllocator* a)
{
    return m.dims == 2 ? create(m.w, m.h, m.elemsize, m.elempack, a)
                       : create(m.w, m.h, m.c, m.elemsize, m.elempack, a);
}

bool VkMat::create_like(const VkMat& m, VkAllocator* a)
{
    return m.dims == 2 ? create(m.w, m.h, m.elemsize, m.elempack, a)
                       : create(m.w, m.h, m.c, m.elemsize, m.elempack, a);
}

void VkMat::release()
{
    data.reset();
    allocator = nullptr;
    elemsize = 0;
    elempack = 0;
    dims = 0;
    w = h = c = 0;
    cstep = 0;
}

uint16_t float32_to_float16(float value)
{
    uint32_t f;
    std::memcpy(&f, &value, 4);
    const uint32_t sign = (f >> 16) & 0x8000u;
    const int32_t exp = static_cast<int32_t>((f >> 23) & 0xFF);
    uint32_t mant = f & 0x7FFFFFu;
    if (exp == 0xFF) return static_cast<uint16_t>(sign | 0x7C00u | (mant ? 0x200u | (mant >> 13) : 0u));
    int32_t e = exp - 127 + 15;
    if (e >= 0x1F) return static_cast<uint16_t>(sign | 0x7C00u);
    if (e <= 0)
    {
        if (e < -10) return static_cast<uint16_t>(sign);
        mant |= 0x800000u;
        const int shift = 14 - e;
        uint32_t half = mant >> shift;
        const uint32_t rem = mant & ((1u << shift) - 1);
        const uint32_t mid = 1u << (shift - 1);
        if (rem > mid || (rem == mid && (half & 1u))) half++;
        return static_cast<uint16_t>(sign | half);
    }
    uint32_t half = (static_cast<uint32_t>(e) << 10) | (mant >> 13);
    const uint32_t rem = mant & 0x1FFFu;
    if (rem > 0x1000u || (rem == 0x1000u && (half & 1u)))
        half++; // may carry into the exponent, up to infinity, which is right
    return static_cast<uint16_t>(sign | half);
}

float float16_to_float32(uint16_t value)
{
    const uint32_t sign = (static_cast<uint32_t>(value) & 0x8000u) << 16;
    const uint32_t exp = (value >> 10) & 0x1Fu;
    uint32_t mant = value & 0x3FFu;
    uint32_t f;
    if (exp == 0)
    {
        if (mant == 0)
            f = sign;
        else
        {
            int e = -1;
            do
            {
                e++;
                mant <<= 1;
            } while (!(mant & 0x400u));
            f = sign | (static_cast<uint32_t>(127 - 15 - e) << 23) | ((mant & 0x3FFu) << 13);
        }
    }
    else if (exp == 0x1F)
        f = sign | 0x7F800000u | (mant << 13);
    else
        f = sign | ((exp + 127 - 15) << 23) | (mant << 13);
    float out;
    std::memcpy(&out, &f, 4);
    return out;
}

} // namespace ncnn
