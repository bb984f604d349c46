// The nine classic interpolation kernels. x is the signed distance in source pixels.
#pragma once

#include "common/resamplers/bicubic.h"

#define OV_CLASSIC_KERNEL(Class)                                                                             \
    class Class : public FilterGeneralInterpolation                                                          \
    {                                                                                                        \
    public:                                                                                                  \
        void InitSettings() override { InitClassicSettings(); }                                              \
        uint32_t GetId() const override;                                                                     \
        Filter* NewInstance() const override { return new Class; }                                           \
        wxString GetName() const override;                                                                   \
        wxString GetKey() const override;                                                                    \
        double Kernel(double x) const override;                                                              \
        int GetSupport() const override;                                                                     \
    };

OV_CLASSIC_KERNEL(FilterLanczos)
OV_CLASSIC_KERNEL(FilterBicubic)
OV_CLASSIC_KERNEL(FilterBSpline)
OV_CLASSIC_KERNEL(FilterCatmullRom)
OV_CLASSIC_KERNEL(FilterMitchell)
OV_CLASSIC_KERNEL(FilterBell)
OV_CLASSIC_KERNEL(FilterHermite)
OV_CLASSIC_KERNEL(FilterBilinear)
OV_CLASSIC_KERNEL(FilterNearest)

#undef OV_CLASSIC_KERNEL
