// The normalisation of a 7 x 7 luminance window before it goes through the network, shared by
// the enlargement filters and the weight trainer so that both see the same inputs.
#pragma once

namespace neuralwindow
{
constexpr int kSide = 7;
constexpr int kCount = kSide * kSide;
constexpr int kCentre = kCount / 2;
constexpr double kFlatRange = 2e-5;
constexpr double kMinSpan = 0.3183098861837907; // 1 / pi
constexpr double kMaxOffset = 0.6816901138162093; // 1 - 1 / pi

struct Scale
{
    double min = 0, range = 0, span = 0, offset = 0;

    double Apply(double v) const { return (v - min) * span / range + offset; }
    double Undo(double d) const { return (d - offset) / span * range + min; }
};

// Fills scale from the window's values; false for a flat window, which the network never sees.
inline bool Measure(const double* w, Scale& s)
{
    double lo = w[0], hi = w[0];
    for (int i = 1; i < kCount; i++)
    {
        lo = w[i] < lo ? w[i] : lo;
        hi = w[i] > hi ? w[i] : hi;
    }
    s.min = lo;
    s.range = hi - lo;
    if (s.range < kFlatRange) return false;
    if (s.range < kMinSpan)
    {
        // A low-contrast window is stretched only to 1/pi and kept near its own level, so the
        // network sees faint detail at a scale it was trained on without losing brightness.
        s.span = kMinSpan;
        double e = lo - (lo + s.range / 2) * (kMinSpan - s.range);
        e = e > 0 ? e : 0;
        if (e + kMinSpan > 1) e = kMaxOffset;
        s.offset = e;
    }
    else
    {
        s.span = s.range;
        s.offset = lo;
    }
    return true;
}

inline void Normalise(double* w, const Scale& s)
{
    for (int i = 0; i < kCount; i++)
        w[i] = s.Apply(w[i]);
}

// The window mirrored left-right, top-bottom, or transposed, in place.
inline void MirrorX(double* w)
{
    for (int r = 0; r < kSide; r++)
        for (int c = 0; c < kSide / 2; c++)
        {
            double t = w[r * kSide + c];
            w[r * kSide + c] = w[r * kSide + kSide - 1 - c];
            w[r * kSide + kSide - 1 - c] = t;
        }
}

inline void MirrorY(double* w)
{
    for (int r = 0; r < kSide / 2; r++)
        for (int c = 0; c < kSide; c++)
        {
            double t = w[r * kSide + c];
            w[r * kSide + c] = w[(kSide - 1 - r) * kSide + c];
            w[(kSide - 1 - r) * kSide + c] = t;
        }
}

inline void Transpose(const double* w, double* out)
{
    for (int r = 0; r < kSide; r++)
        for (int c = 0; c < kSide; c++)
            out[c * kSide + r] = w[r * kSide + c];
}
} // namespace neuralwindow
