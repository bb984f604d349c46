// The job document of the main window, the command line and batch runs: a FilterDoc whose
// print width and print height always share one unit.
#pragma once

#include "common/jobs/filterdoc.h"

class ResampleJobMain : public FilterDoc
{
    wxDECLARE_DYNAMIC_CLASS(ResampleJobMain);

public:
    ResampleJobMain() = default;
    ResampleJobMain(const ResampleJobMain& other) : FilterDoc(other) {}

    void SetPrintWidth(int unit, double value) override;
    void SetPrintHeight(int unit, double value) override;
};
