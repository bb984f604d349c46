/*
 * Runs the speed check from the first question to the rebuilt network pool. The global pool
 * decides whether anything needs measuring; if so, the texts are built, the modal dialog drives a
 * task over that pool, and a result of true triggers the rebuild through recreateHook. That hook
 * is shared by the whole program, so an application with its own way of rebuilding has to install
 * it before the check runs.
 */
#include "libs/gpucheck/gpuoptimization.h"

#include <wx/app.h>

#include "libs/gfxlib/neuralstages.h"
#include "libs/gpucheck/benchmarkdialog.h"
#include "libs/i18n/translate.h"
#include "libs/misc/neuralnetwork.h"
#include "libs/misc/oclnetworkpool.h"

namespace
{
void RecreateOnSameManager()
{
    // The old pool's manager is read before the new pool is created; without an old pool, null is
    // passed.
    OCLNetworkPool* pool = GetOCLNetworkPool();
    CreateOCLNetworkPool(pool ? pool->manager : nullptr,
                         reinterpret_cast<const int32_t*>(kBuiltinNetworkBlob));
}

// Never null: it starts with the default and the setter turns null back into it, so it is called
// without a check.
void (*recreateHook)() = &RecreateOnSameManager;

// The method the measurement speeds up, and by how much at most.
constexpr const char* kMethodName = "Tessel Max";
constexpr int kSpeedUp = 5;

wxString AppName()
{
    return wxTheApp ? wxTheApp->GetAppDisplayName() : wxString();
}
} // namespace

GpuOptimizationTexts BuildGpuOptimizationTexts(bool showUnsupported)
{
    // Each piece is translated on its own, as the table holds them.
    const wxString app = AppName();
    GpuOptimizationTexts t;
    t.title = Translate(L"GPU Speed Optimization");
    if (showUnsupported)
        t.unsupported =
            wxString(Translate(L"No supported GPU found.")) + "\n" +
            wxString::Format(Translate(L"%s will run normally, but without GPU acceleration."), app);
    // The numbered placeholders let a translation change their order. The first sentence becomes
    // "By optimizing once, Tessel Max will permanently perform up to 5 times faster."; the
    // application name is filled in by a separate Format call.
    t.question = wxString::Format(
                     wxString(Translate(L"By optimizing once, %1$s will permanently perform up to %2$d times "
                                        L"faster.")) +
                         "\n\n" + Translate(L"This process may take a few minutes.") + "\n\n",
                     kMethodName, kSpeedUp) +
                 wxString::Format(Translate(L"Do you want to optimize %s for this computer now?"), app);
    t.closeOthers = wxString(Translate(L"For optimum results, it is recommended to close or pause any "
                                       L"resource-heavy processes you may currently be running.")) +
                    "\n\n" + Translate(L"Start optimizing now?");
    // The joined pieces form one format string, so the translated last piece must keep %s before
    // %d.
    t.progress =
        wxString::Format(wxString(Translate(L"Now optimizing, please wait...")) + " " +
                             Translate(L"This one-time process may take a few minutes.") + "\n" +
                             Translate(L"When finished, %s will permanently perform up to %d times faster."),
                         kMethodName, kSpeedUp);
    return t;
}

void SetRecreateNetworkPoolHook(void (*recreate)())
{
    recreateHook = recreate ? recreate : &RecreateOnSameManager;
}

bool AskAndRunGpuOptimization(wxWindow* parent, bool showUnsupported, bool resetFirst)
{
    OCLNetworkPool* pool = GetOCLNetworkPool();
    if (!pool) return false;
    // The reset has to precede NeedsBenchmark, which would otherwise judge by the earlier results.
    if (resetFirst) pool->ResetBenchmarks();
    if (!pool->NeedsBenchmark()) return false;

    const GpuOptimizationTexts texts = BuildGpuOptimizationTexts(showUnsupported);
    OCLBenchmarkTask task(pool);
    // The false passed here is the verbose flag, so the measuring page keeps its log hidden.
    if (!RunBenchmarkDialog(parent, &task, false, texts.title, texts.question, texts.closeOthers,
                            texts.progress, texts.unsupported))
        return false;
    recreateHook();
    return true;
}

bool AskGpuOptimization(wxWindow* parent)
{
    return AskAndRunGpuOptimization(parent, false, false);
}
