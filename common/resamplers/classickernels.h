// The nine classic interpolation kernels: identity, kernel function and taps. x is the
// signed distance in source pixels.
#pragma once

#include "common/resamplers/bicubic.h"

class FilterLanczos : public FilterGeneralInterpolation
{
public:
    void InitSettings() override { InitClassicSettings(); }
    uint32_t GetId() const override;
    Filter* NewInstance() const override { return new FilterLanczos; }
    wxString GetName() const override;
    wxString GetKey() const override;
    double Kernel(double x) const override;
    int GetSupport() const override;
};

class FilterBicubic : public FilterGeneralInterpolation
{
public:
    void InitSettings() override { InitClassicSettings(); }
    uint32_t GetId() const override;
    Filter* NewInstance() const override { return new FilterBicubic; }
    wxString GetName() const override;
    wxString GetKey() const override;
    double Kernel(double x) const override;
    int GetSupport() const override;
};

class FilterBSpline : public FilterGeneralInterpolation
{
public:
    void InitSettings() override { InitClassicSettings(); }
    uint32_t GetId() const override;
    Filter* NewInstance() const override { return new FilterBSpline; }
    wxString GetName() const override;
    wxString GetKey() const override;
    double Kernel(double x) const override;
    int GetSupport() const override;
};

class FilterCatmullRom : public FilterGeneralInterpolation
{
public:
    void InitSettings() override { InitClassicSettings(); }
    uint32_t GetId() const override;
    Filter* NewInstance() const override { return new FilterCatmullRom; }
    wxString GetName() const override;
    wxString GetKey() const override;
    double Kernel(double x) const override;
    int GetSupport() const override;
};

class FilterMitchell : public FilterGeneralInterpolation
{
public:
    void InitSettings() override { InitClassicSettings(); }
    uint32_t GetId() const override;
    Filter* NewInstance() const override { return new FilterMitchell; }
    wxString GetName() const override;
    wxString GetKey() const override;
    double Kernel(double x) const override;
    int GetSupport() const override;
};

class FilterBell : public FilterGeneralInterpolation
{
public:
    void InitSettings() override { InitClassicSettings(); }
    uint32_t GetId() const override;
    Filter* NewInstance() const override { return new FilterBell; }
    wxString GetName() const override;
    wxString GetKey() const override;
    double Kernel(double x) const override;
    int GetSupport() const override;
};

class FilterHermite : public FilterGeneralInterpolation
{
public:
    void InitSettings() override { InitClassicSettings(); }
    uint32_t GetId() const override;
    Filter* NewInstance() const override { return new FilterHermite; }
    wxString GetName() const override;
    wxString GetKey() const override;
    double Kernel(double x) const override;
    int GetSupport() const override;
};

class FilterBilinear : public FilterGeneralInterpolation
{
public:
    void InitSettings() override { InitClassicSettings(); }
    uint32_t GetId() const override;
    Filter* NewInstance() const override { return new FilterBilinear; }
    wxString GetName() const override;
    wxString GetKey() const override;
    double Kernel(double x) const override;
    int GetSupport() const override;
};

class FilterNearest : public FilterGeneralInterpolation
{
public:
    void InitSettings() override { InitClassicSettings(); }
    uint32_t GetId() const override;
    Filter* NewInstance() const override { return new FilterNearest; }
    wxString GetName() const override;
    wxString GetKey() const override;
    double Kernel(double x) const override;
    int GetSupport() const override;
};
