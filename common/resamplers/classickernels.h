// The nine classic interpolation kernels: identity, kernel function and taps. x is the
// signed distance in source pixels.
#pragma once

#include "common/resamplers/bicubic.h"

// What tells one classic kernel from another apart from its kernel function: the method
// code, the shown name (passed through Translate when translatedName is set), the key used
// on command lines and in settings, and the taps per axis.
struct ClassicKernelIdentity
{
    uint32_t id;
    const wchar_t* name;
    bool translatedName;
    const wchar_t* key;
    int support;
};

wxString ClassicKernelName(const ClassicKernelIdentity& identity);

// The members every classic kernel shares, answered from Self::kIdentity; Self adds only its
// identity and its Kernel.
template <class Self> class ClassicKernel : public FilterGeneralInterpolation
{
public:
    void InitSettings() override { InitClassicSettings(); }
    uint32_t GetId() const override { return Self::kIdentity.id; }
    Filter* NewInstance() const override { return new Self; }
    wxString GetName() const override { return ClassicKernelName(Self::kIdentity); }
    wxString GetKey() const override { return Self::kIdentity.key; }
    int GetSupport() const override { return Self::kIdentity.support; }
};

class FilterLanczos : public ClassicKernel<FilterLanczos>
{
public:
    static const ClassicKernelIdentity kIdentity;
    double Kernel(double x) const override;
};

class FilterBicubic : public ClassicKernel<FilterBicubic>
{
public:
    static const ClassicKernelIdentity kIdentity;
    double Kernel(double x) const override;
};

class FilterBSpline : public ClassicKernel<FilterBSpline>
{
public:
    static const ClassicKernelIdentity kIdentity;
    double Kernel(double x) const override;
};

class FilterCatmullRom : public ClassicKernel<FilterCatmullRom>
{
public:
    static const ClassicKernelIdentity kIdentity;
    double Kernel(double x) const override;
};

class FilterMitchell : public ClassicKernel<FilterMitchell>
{
public:
    static const ClassicKernelIdentity kIdentity;
    double Kernel(double x) const override;
};

class FilterBell : public ClassicKernel<FilterBell>
{
public:
    static const ClassicKernelIdentity kIdentity;
    double Kernel(double x) const override;
};

class FilterHermite : public ClassicKernel<FilterHermite>
{
public:
    static const ClassicKernelIdentity kIdentity;
    double Kernel(double x) const override;
};

class FilterBilinear : public ClassicKernel<FilterBilinear>
{
public:
    static const ClassicKernelIdentity kIdentity;
    double Kernel(double x) const override;
};

class FilterNearest : public ClassicKernel<FilterNearest>
{
public:
    static const ClassicKernelIdentity kIdentity;
    double Kernel(double x) const override;
};
