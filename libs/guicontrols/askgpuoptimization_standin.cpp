// STAND-IN: see the header.
#include "libs/guicontrols/askgpuoptimization_standin.h"

bool AskGpuOptimization(wxWindow*)
{
    return false;
}
