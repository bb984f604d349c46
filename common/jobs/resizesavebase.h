// The job runner of save and batch jobs: the output name rules (when the file exists, when no
// resize is needed), writing under a temporary ".part" name, and the final rename or removal.
#pragma once

#include <wx/string.h>

#include "common/jobs/resizebase.h"

class ResizeSaveBase : public ResizeBase
{
public:
    explicit ResizeSaveBase(bool threaded) : ResizeBase(threaded, threaded) {}

    void OnFinished() override {}
    bool IsSaveJob() override { return true; }
    bool PrepareOutput() override;
    void DoProcessCleanUp() override;

    wxString GetOutputPath() const;
};
