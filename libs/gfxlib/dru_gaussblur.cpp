/*
 * Turns the radius parameter into normalised weights in the kernel that the separable convolution
 * base supplies.
 */
#include "libs/gfxlib/dru_gaussblur.h"

#include <cmath>

#include "libs/gfxlib/filterhost.h"

const char* const Dru_GaussBlur::kDescription = "\x01id\x02 0x9320"
                                                "\x01name\x02 Gaussian Blur"
                                                "\x01params\x02 double Radius; min=0.1; max=100; def=2.5;"
                                                "\x01"
                                                "colormodels\x02 GRAY|AGRAY|RGB|BGR|ARGB|CMYK"
                                                "\x01"
                                                "bitsperchannel\x02 8|16";

void Dru_GaussBlur::BuildKernel(double r, ValueArray<double>& k)
{
    const double sqrtPi = 1.7724538509055159;
    // Keeps the division below finite. At this floor the neighbours' weights underflow to 0,
    // leaving 0, 1, 0, which changes nothing.
    if (r < 1e-5) r = 1e-5;
    double c = std::ceil(r);
    // Radius 2.5 gives H = 3 and 7 weights. Above 60 the width stays at 121 weights while the
    // falloff still follows r, so the tails are cut off.
    const int H = c > 60 ? 60 : static_cast<int>(c);
    k.Clear();
    k.Reserve(static_cast<uint64_t>(2 * H + 1));
    double sum = 0;
    for (int i = 0; i <= 2 * H; i++)
    {
        const double e = i - H;
        const double w = std::exp(-(sqrtPi / (r * r)) * (e * e));
        k.Append(w);
        sum += w;
    }
    // Weights summing to 1 keep flat areas at their level.
    const double norm = 1.0 / sum;
    for (uint64_t i = 0; i < k.Count(); i++)
        k[i] *= norm;
}

void Dru_GaussBlur::MakeKernel()
{
    BuildKernel(host ? host->params->GetDouble("Radius") : 0, kernel);
}
