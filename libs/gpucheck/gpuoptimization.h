// The GPU speed check as its callers see it: ask once whether to measure the OpenCL devices,
// measure them with the progress shown, and have the application rebuild the network pool.
#pragma once

#include <wx/string.h>

class wxWindow;

// The texts of the dialog in the current language, as the flow shows them.
struct GpuOptimizationTexts
{
    wxString title;
    wxString question;
    wxString closeOthers;
    wxString progress;
    // Empty unless asked for: no page telling that no GPU can be used.
    wxString unsupported;
};
GpuOptimizationTexts BuildGpuOptimizationTexts(bool showUnsupported);

// The whole flow over the global pool. resetFirst measures every device again; showUnsupported
// tells the user when no device turned out usable. False without a pool, when no device needs
// a measurement (nothing is shown then), when the user declines, or when the measurement was
// cancelled; true when it ran to its end and the pool was rebuilt.
bool AskAndRunGpuOptimization(wxWindow* parent, bool showUnsupported, bool resetFirst);
// The question as the method panel and the processing page ask it: AskAndRunGpuOptimization
// with both flags off.
bool AskGpuOptimization(wxWindow* parent);

// How the pool is rebuilt after a measurement; the application installs its own. Null puts
// back the stand-in, which makes a new pool on the old pool's manager with the built-in weights.
void SetRecreateNetworkPoolHook(void (*recreate)());
