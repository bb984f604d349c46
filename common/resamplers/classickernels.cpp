/*
 * Turns a distance in source pixels into a weight for each of the nine kernels, and defines the
 * identity constants that the ClassicKernel template answers from. Every kernel but nearest
 * neighbour folds the distance with fabs, so it is symmetric, and returns 0 beyond its reach. The
 * functions keep no state, so several threads can call them at once.
 */
#include "common/resamplers/classickernels.h"

#include <cmath>

#include "libs/i18n/translate.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Needs t >= 0, which the fabs in Lanczos ensures: a negative t would pass the test below and
// return 1. The test also avoids 0/0 at the centre.
double Sinc(double t)
{
    if (t < 0.0001) return 1.0;
    return std::sin(kPi * t) / (kPi * t);
}
} // namespace

wxString ClassicKernelName(const ClassicKernelIdentity& identity)
{
    if (identity.translatedName) return Translate(identity.name);
    return identity.name;
}

// Lanczos, three lobes.
const ClassicKernelIdentity FilterLanczos::kIdentity{MethodCode('l', 'a', 'n', 'c'), L"Lanczos", false,
                                                     L"lanczos", 6};
double FilterLanczos::Kernel(double x) const
{
    const double a = std::fabs(x);
    if (a > 3) return 0;
    // The second factor is the window that fades the lobes out towards 3. At 1.5 this gives -0.212
    // * 0.637, about -0.135.
    return Sinc(a) * Sinc(a / 3);
}

// The cubic Lagrange kernel.
const ClassicKernelIdentity FilterBicubic::kIdentity{MethodCode('b', 'i', 'c', 'u'), L"Bicubic", true,
                                                     L"bicubic", 4};
double FilterBicubic::Kernel(double x) const
{
    const double a = std::fabs(x);
    // Halfway between pixels, the inner taps get 0.5625 each and the outer ones -0.0625, which
    // sums to 1.
    if (a < 1) return (a - a * a * a) * -0.5 + 1 - a * a;
    if (a < 2) return (11 * a + a * a * a) / -6 + a * a + 1;
    return 0;
}

const ClassicKernelIdentity FilterBSpline::kIdentity{MethodCode('b', 's', 'p', 'l'), L"B-Spline", false,
                                                     L"bspline", 4};
double FilterBSpline::Kernel(double x) const
{
    const double a = std::fabs(x);
    // The weight is 2/3 at 0 and 1/6 at 1, so even a sample exactly on a pixel is blended with its
    // neighbours.
    if (a < 1) return 0.5 * a * a * a - a * a + 2.0 / 3.0;
    if (a < 2)
    {
        const double t = 2 - a;
        return t * t * t / 6;
    }
    return 0;
}

// Cubic convolution with a = -0.5.
const ClassicKernelIdentity FilterCatmullRom::kIdentity{MethodCode('c', 't', 'm', 'r'), L"Catmull-Rom", false,
                                                        L"catmullrom", 4};
double FilterCatmullRom::Kernel(double x) const
{
    const double a = std::fabs(x);
    if (a < 1) return 1.5 * a * a * a - 2.5 * a * a + 1;
    if (a < 2) return -0.5 * a * a * a + 2.5 * a * a - 4 * a + 2;
    return 0;
}

// Mitchell-Netravali with B = C = 1/3.
const ClassicKernelIdentity FilterMitchell::kIdentity{MethodCode('m', 't', 'c', 'h'), L"Mitchell", false,
                                                      L"mitchell", 4};
double FilterMitchell::Kernel(double x) const
{
    const double a = std::fabs(x);
    // Both pieces give 1/18 at 1; with 8/9 at the centre, the weights on whole pixels sum to 1.
    if (a < 1) return (7 * a * a * a - 12 * a * a + 16.0 / 3.0) * (1.0 / 6.0);
    if (a < 2) return (-(7.0 / 3.0) * a * a * a + 12 * a * a - 20 * a + (8.0 / 3.0 + 8)) * (1.0 / 6.0);
    return 0;
}

const ClassicKernelIdentity FilterBell::kIdentity{MethodCode('b', 'e', 'l', 'l'), L"Bell", false, L"bell", 4};
double FilterBell::Kernel(double x) const
{
    const double a = std::fabs(x);
    // The pieces meet at 0.5 with weight 0.5.
    if (a < 0.5) return 0.75 - a * a;
    if (a < 1.5) return 0.5 * (a - 1.5) * (a - 1.5);
    return 0;
}

const ClassicKernelIdentity FilterHermite::kIdentity{MethodCode('h', 'r', 'm', 't'), L"Hermite", false,
                                                     L"hermite", 2};
double FilterHermite::Kernel(double x) const
{
    const double a = std::fabs(x);
    // The slope is 0 at both ends; distances 0.25 and 0.75 give 0.84375 and 0.15625.
    if (a < 1) return 2 * a * a * a - 3 * a * a + 1;
    return 0;
}

const ClassicKernelIdentity FilterBilinear::kIdentity{MethodCode('b', 'i', 'l', 'i'), L"Bilinear", true,
                                                      L"bilinear", 2};
double FilterBilinear::Kernel(double x) const
{
    const double a = std::fabs(x);
    return a < 1 ? 1 - a : 0;
}

// -0.5 lies inside the kernel, +0.5 does not.
const ClassicKernelIdentity FilterNearest::kIdentity{MethodCode('n', 'n', ' ', ' '), L"Nearest Neighbour",
                                                     true, L"nn", 2};
double FilterNearest::Kernel(double x) const
{
    // At a midpoint the neighbours lie at -0.5 and +0.5; the half-open range picks exactly one,
    // where a closed one would count both.
    return x >= -0.5 && x < 0.5 ? 1 : 0;
}
