// Point and rectangle value types. A rectangle is {x, y, width, height}; the default
// {0, 0, -1, -1} means "not set" and is not empty for a union: only a zero side is.
#pragma once

#include <cmath>
#include <cstdint>

struct FloatPoint;
struct DoublePoint;

// Strict overlap test, so rectangles that only touch do not overlap; no overlap turns all four
// fields to 0. Shared by the integer and float rectangles.
template <class R> R& IntersectRects(R& a, const R& b)
{
    if (b.y < a.y + a.height && b.x < a.x + a.width && a.x < b.x + b.width && a.y < b.y + b.height)
    {
        const auto nx = a.x > b.x ? a.x : b.x;
        const auto ny = a.y > b.y ? a.y : b.y;
        const auto r = (a.x + a.width) < (b.x + b.width) ? (a.x + a.width) : (b.x + b.width);
        const auto bt = (a.y + a.height) < (b.y + b.height) ? (a.y + a.height) : (b.y + b.height);
        a.x = nx;
        a.y = ny;
        a.width = r - nx;
        a.height = bt - ny;
    }
    else
    {
        a.x = a.y = a.width = a.height = 0;
    }
    return a;
}

struct IntPoint
{
    int32_t x = 0, y = 0;

    IntPoint() = default;
    IntPoint(int32_t px, int32_t py) : x(px), y(py) {}
    explicit IntPoint(const FloatPoint& p);

    IntPoint operator/(int d) const { return IntPoint(x / d, y / d); }
    bool operator==(const IntPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const IntPoint& o) const { return x != o.x || y != o.y; }
};

struct DoublePoint
{
    double x = 0, y = 0;

    DoublePoint() = default;
    DoublePoint(double px, double py) : x(px), y(py) {}
    bool operator==(const DoublePoint& o) const { return x == o.x && y == o.y; }
};

struct FloatPoint
{
    float x = 0, y = 0;

    FloatPoint() = default;
    FloatPoint(float px, float py) : x(px), y(py) {}
    FloatPoint(double px, double py) : x(static_cast<float>(px)), y(static_cast<float>(py)) {}
    explicit FloatPoint(const DoublePoint& p) : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)) {}

    FloatPoint operator-(const FloatPoint& o) const { return FloatPoint(x - o.x, y - o.y); }
    // The factor is rounded to float first, so the product is a float product.
    FloatPoint operator*(double f) const
    {
        float ff = static_cast<float>(f);
        return FloatPoint(x * ff, y * ff);
    }
    bool operator==(const FloatPoint& o) const { return x == o.x && y == o.y; }
};

inline IntPoint::IntPoint(const FloatPoint& p) : x(static_cast<int32_t>(p.x)), y(static_cast<int32_t>(p.y)) {}

struct IntRect
{
    int32_t x = 0, y = 0, width = -1, height = -1;

    IntRect() = default;
    IntRect(int32_t px, int32_t py, int32_t w, int32_t h) : x(px), y(py), width(w), height(h) {}

    bool operator==(const IntRect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const IntRect& o) const { return !(*this == o); }

    int32_t Right() const { return x + width; }
    int32_t Bottom() const { return y + height; }

    IntRect& Intersect(const IntRect& b) { return IntersectRects(*this, b); }
    IntRect operator&(const IntRect& b) const
    {
        IntRect r(*this);
        return r.Intersect(b);
    }

    IntRect& Union(const IntRect& b)
    {
        if (width != 0 && height != 0 && b.width != 0 && b.height != 0)
        {
            int32_t nx = x < b.x ? x : b.x;
            int32_t ny = y < b.y ? y : b.y;
            int32_t r = (x + width) > (b.x + b.width) ? (x + width) : (b.x + b.width);
            int32_t bt = (y + height) > (b.y + b.height) ? (y + height) : (b.y + b.height);
            x = nx;
            y = ny;
            width = r - nx;
            height = bt - ny;
        }
        else if (b.width != 0 && b.height != 0)
        {
            *this = b;
        }
        return *this;
    }
    IntRect operator|(const IntRect& b) const
    {
        IntRect r(*this);
        return r.Union(b);
    }

    IntRect& Inflate(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        x -= left;
        y -= top;
        width += left + right;
        height += top + bottom;
        return *this;
    }
};

struct DoubleRect;

struct FloatRect
{
    float x = 0, y = 0, width = -1, height = -1;

    FloatRect() = default;
    FloatRect(float px, float py, float w, float h) : x(px), y(py), width(w), height(h) {}
    explicit FloatRect(const DoubleRect& r);

    bool operator==(const FloatRect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }

    FloatRect& Intersect(const FloatRect& b) { return IntersectRects(*this, b); }
};

struct DoubleRect
{
    double x = 0, y = 0, width = -1, height = -1;

    DoubleRect() = default;
    DoubleRect(double px, double py, double w, double h) : x(px), y(py), width(w), height(h) {}
    explicit DoubleRect(const FloatRect& r) : x(r.x), y(r.y), width(r.width), height(r.height) {}

    bool operator==(const DoubleRect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }

    // The smallest whole-pixel rectangle that contains this one.
    IntRect GetEnclosingIntRect() const
    {
        double fx = std::floor(x), fy = std::floor(y);
        return IntRect(static_cast<int32_t>(fx), static_cast<int32_t>(fy),
                       static_cast<int32_t>(std::ceil(x + width) - fx),
                       static_cast<int32_t>(std::ceil(y + height) - fy));
    }
};

inline FloatRect::FloatRect(const DoubleRect& r)
    : x(static_cast<float>(r.x)), y(static_cast<float>(r.y)), width(static_cast<float>(r.width)),
      height(static_cast<float>(r.height))
{
}
