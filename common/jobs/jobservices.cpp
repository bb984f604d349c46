#include "common/jobs/jobservices.h"

#include <wx/cmdline.h>

#include "common/gfxlibinterface/filterexternal.h"
#include "common/gfxlibinterface/filtertesselmax.h"
#include "common/gfxlibinterface/filtertesselxlmt.h"
#include "common/jobs/cmdlinesetup.h"
#include "common/methodregistry.h"
#include "common/oxsizesettings.h"
#include "common/resamplers/classickernels.h"
#include "common/resamplers/filtertessel.h"
#include "common/sizepresets.h"
#include "formats/codecregistry.h"
#include "formats/standardcodecs.h"
#include "libs/units/units.h"
#include "src/cache/memcache.h"

void RegisterResizeMethods()
{
    // The Tessel methods come first, then the classic kernels; the default-method choice passes
    // over Tessel Max AI when it has no GPU to run on.
    RegisterMethod(new FilterExternal, nullptr);
    RegisterMethod(new FilterTesselMax, nullptr);
    RegisterMethod(new FilterTesselXLMT, nullptr);
    RegisterMethod(new FilterTessel, nullptr);
    RegisterMethod(new FilterLanczos, nullptr);
    RegisterMethod(new FilterBicubic, nullptr);
    RegisterMethod(new FilterBSpline, nullptr);
    RegisterMethod(new FilterCatmullRom, nullptr);
    RegisterMethod(new FilterMitchell, nullptr);
    RegisterMethod(new FilterBell, nullptr);
    RegisterMethod(new FilterHermite, nullptr);
    RegisterMethod(new FilterBilinear, nullptr);
    RegisterMethod(new FilterNearest, nullptr);
}

namespace
{
bool servicesRunning = false;
// The parser that got the option tables; another installed parser gets them too.
wxCmdLineParser* optionsParser = nullptr;
} // namespace

void InitJobServices()
{
    if (servicesRunning) return;
    servicesRunning = true;
    SetMaxPixelSize(1000000);
    BuildSizePresetList(nullptr, 0);
    RegisterStandardCodecs();
    RegisterResizeMethods();
    Units::SetSizeCategory(Units::kCategoryAllSizes);
    // A parser keeps its options for its life.
    wxCmdLineParser& parser = GetApplicationCommandLineParser();
    if (optionsParser == &parser) return;
    optionsParser = &parser;
    AddJobCommandLineOptions(parser);
    AddApplicationCommandLineOptions(parser);
}

void ShutdownJobServices()
{
    if (!servicesRunning) return;
    servicesRunning = false;
    // Decodes that still run (of a source a job read only in part) are stopped and joined
    // while the toolkit and the codecs are still there.
    ResetImageCaches();
    UnregisterMethods();
    UnregisterAllCodecs();
    FreeSizePresets();
}
