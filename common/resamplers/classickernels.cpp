#include "common/resamplers/classickernels.h"

#include <cmath>

#include "libs/i18n/translate.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

double Sinc(double t)
{
    if (t < 0.0001) return 1.0;
    return std::sin(kPi * t) / (kPi * t);
}
} // namespace

// Lanczos, three lobes.
uint32_t FilterLanczos::GetId() const
{
    return MethodCode('l', 'a', 'n', 'c');
}
wxString FilterLanczos::GetName() const
{
    return L"Lanczos";
}
wxString FilterLanczos::GetKey() const
{
    return L"lanczos";
}
int FilterLanczos::GetSupport() const
{
    return 6;
}
double FilterLanczos::Kernel(double x) const
{
    const double a = std::fabs(x);
    if (a > 3) return 0;
    return Sinc(a) * Sinc(a / 3);
}

// The cubic Lagrange kernel.
uint32_t FilterBicubic::GetId() const
{
    return MethodCode('b', 'i', 'c', 'u');
}
wxString FilterBicubic::GetName() const
{
    return Translate(L"Bicubic");
}
wxString FilterBicubic::GetKey() const
{
    return L"bicubic";
}
int FilterBicubic::GetSupport() const
{
    return 4;
}
double FilterBicubic::Kernel(double x) const
{
    const double a = std::fabs(x);
    if (a < 1) return (a - a * a * a) * -0.5 + 1 - a * a;
    if (a < 2) return (11 * a + a * a * a) / -6 + a * a + 1;
    return 0;
}

uint32_t FilterBSpline::GetId() const
{
    return MethodCode('b', 's', 'p', 'l');
}
wxString FilterBSpline::GetName() const
{
    return L"B-Spline";
}
wxString FilterBSpline::GetKey() const
{
    return L"bspline";
}
int FilterBSpline::GetSupport() const
{
    return 4;
}
double FilterBSpline::Kernel(double x) const
{
    const double a = std::fabs(x);
    if (a < 1) return 0.5 * a * a * a - a * a + 2.0 / 3.0;
    if (a < 2)
    {
        const double t = 2 - a;
        return t * t * t / 6;
    }
    return 0;
}

// Cubic convolution with a = -0.5.
uint32_t FilterCatmullRom::GetId() const
{
    return MethodCode('c', 't', 'm', 'r');
}
wxString FilterCatmullRom::GetName() const
{
    return L"Catmull-Rom";
}
wxString FilterCatmullRom::GetKey() const
{
    return L"catmullrom";
}
int FilterCatmullRom::GetSupport() const
{
    return 4;
}
double FilterCatmullRom::Kernel(double x) const
{
    const double a = std::fabs(x);
    if (a < 1) return 1.5 * a * a * a - 2.5 * a * a + 1;
    if (a < 2) return -0.5 * a * a * a + 2.5 * a * a - 4 * a + 2;
    return 0;
}

// Mitchell-Netravali with B = C = 1/3.
uint32_t FilterMitchell::GetId() const
{
    return MethodCode('m', 't', 'c', 'h');
}
wxString FilterMitchell::GetName() const
{
    return L"Mitchell";
}
wxString FilterMitchell::GetKey() const
{
    return L"mitchell";
}
int FilterMitchell::GetSupport() const
{
    return 4;
}
double FilterMitchell::Kernel(double x) const
{
    const double a = std::fabs(x);
    if (a < 1) return (7 * a * a * a - 12 * a * a + 16.0 / 3.0) * (1.0 / 6.0);
    if (a < 2) return (-(7.0 / 3.0) * a * a * a + 12 * a * a - 20 * a + (8.0 / 3.0 + 8)) * (1.0 / 6.0);
    return 0;
}

uint32_t FilterBell::GetId() const
{
    return MethodCode('b', 'e', 'l', 'l');
}
wxString FilterBell::GetName() const
{
    return L"Bell";
}
wxString FilterBell::GetKey() const
{
    return L"bell";
}
int FilterBell::GetSupport() const
{
    return 4;
}
double FilterBell::Kernel(double x) const
{
    const double a = std::fabs(x);
    if (a < 0.5) return 0.75 - a * a;
    if (a < 1.5) return 0.5 * (a - 1.5) * (a - 1.5);
    return 0;
}

uint32_t FilterHermite::GetId() const
{
    return MethodCode('h', 'r', 'm', 't');
}
wxString FilterHermite::GetName() const
{
    return L"Hermite";
}
wxString FilterHermite::GetKey() const
{
    return L"hermite";
}
int FilterHermite::GetSupport() const
{
    return 2;
}
double FilterHermite::Kernel(double x) const
{
    const double a = std::fabs(x);
    if (a < 1) return 2 * a * a * a - 3 * a * a + 1;
    return 0;
}

uint32_t FilterBilinear::GetId() const
{
    return MethodCode('b', 'i', 'l', 'i');
}
wxString FilterBilinear::GetName() const
{
    return Translate(L"Bilinear");
}
wxString FilterBilinear::GetKey() const
{
    return L"bilinear";
}
int FilterBilinear::GetSupport() const
{
    return 2;
}
double FilterBilinear::Kernel(double x) const
{
    const double a = std::fabs(x);
    return a < 1 ? 1 - a : 0;
}

// -0.5 lies inside the kernel, +0.5 does not.
uint32_t FilterNearest::GetId() const
{
    return MethodCode('n', 'n', ' ', ' ');
}
wxString FilterNearest::GetName() const
{
    return Translate(L"Nearest Neighbour");
}
wxString FilterNearest::GetKey() const
{
    return L"nn";
}
int FilterNearest::GetSupport() const
{
    return 2;
}
double FilterNearest::Kernel(double x) const
{
    return x >= -0.5 && x < 0.5 ? 1 : 0;
}
