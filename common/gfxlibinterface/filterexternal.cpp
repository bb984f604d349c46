/*
 * Describes the settings and presets of the AI method and runs its engine filter. InitSettings
 * registers both tables; for a run, ProcessGfx takes the manager the base class made, fills a
 * host's parameters through SetFilterParams and starts the filter on the rows still to do. For a
 * save it also drops the scaler's cache and compares failure counts, so it depends on the
 * functions installed in externalscaler.
 */
#include "common/gfxlibinterface/filterexternal.h"

#include <cmath>

#include "common/filtersettinginfo.h"
#include "common/gfxlibinterface/externalscaler.h"
#include "common/gfxlibinterface/filterhost.h"
#include "common/gfxlibinterface/oxfiltermanager.h"
#include "common/gfxlibinterface/tesselpresets.h"
#include "common/oxmethodpreset.h"
#include "common/resizerinterface.h"
#include "libs/gfxlib/filterparams.h"
#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/imageaccessor.h"
#include "libs/i18n/translate.h"

namespace
{

// The order of the rows is the index order of the values: presets address settings by position,
// while SetFilterParams uses the short keys. Moving a row therefore means moving its slot in
// InitSettings. The registry gets pointers to these rows, so they must keep static lifetime.
const FilterSettingInfo kSettings[] = {
    OV_TESSEL_REVEAL_ROWS,
    {1, "Film Grain", FilterSettingInfo::kSlider, 0, 100, L"fg", L"filmgrain"},
    {1, "Crispness", FilterSettingInfo::kSlider, 0, 100, L"cr", L"crispness"},
    {1, "Vividness", FilterSettingInfo::kSlider, 0, 100, L"vi", L"vividness"},
    {1, "Brighten Shadows", FilterSettingInfo::kSlider, 0, 100, L"bs", L"brightenshadows"},
    {1, "Fix Overexposure", FilterSettingInfo::kSlider, 0, 100, L"fo", L"fixoverexposure"},
    // A choice: the caption, then the choices, each after a vertical bar; the value is the
    // choice's index.
    {1,
     "|AI model|General photos & noisy/compressed photos|Photos with very clear details|Photos with clear details",
     FilterSettingInfo::kSlider, 0, 4.9f, L"mo", L"mode"},
};

// The settings in which the built-in presets differ; InitSettings fills the remaining slots with
// the same constants for each preset.
struct PresetValues
{
    const wchar_t* name;
    float strength, sharpness, grain, crispness, model;
};

const PresetValues kPresets[] = {
    {L"General Photos", 0, 100, 18, 0, 0},
    {L"General Photos - Soft", 0, 75, 18, 0, 0},
    {L"General Photos - Sharp", 20, 100, 20, 17, 0},
    {L"Detailed Photos", 0, 100, 18, 0, 1},
    {L"Detailed Photos - Soft", 0, 100, 18, 0, 2},
    {L"Detailed Photos - Extra Soft", 0, 75, 18, 0, 2},
    {L"Detailed Photos - Sharp", 0, 100, 18, 20, 1},
    {L"Detailed Photos - Extra Sharp", 20, 100, 18, 20, 1},
    {L"Noisy/compressed Photos", 0, 100, 20, 0, 0},
    {L"Noisy/compressed Photos - Soft", 0, 75, 20, 0, 0},
    {L"Noisy/compressed Photos - Extra Soft", 0, 50, 20, 0, 0},
    {L"Noisy/compressed Photos - Sharp", 30, 100, 25, 0, 0},
    {L"Human Faces (not nearby)", 0, 100, 15, 0, 0},
    {L"Human Faces (not nearby) - Soft", 0, 50, 15, 0, 0},
    {L"Human Faces (not nearby) - Extra Soft", 0, 0, 15, 0, 0},
    {L"Human Faces (nearby and noisy)", 0, 100, 25, 0, 0},
    {L"Human Faces (nearby)", 0, 100, 15, 0, 1},
    {L"Human Faces (nearby) - Soft", 0, 100, 15, 0, 2},
    {L"Human Faces (nearby) - Sharp", 0, 100, 15, 20, 1},
    {L"Human Faces (nearby) - Extra Sharp", 20, 100, 15, 20, 1},
    {L"Downsize", 30, 100, 10, 0, 0},
    {L"Downsize - Soft", 0, 100, 0, 0, 0},
    {L"Downsize - Sharp", 60, 100, 10, 0, 0},
    {L"Downsize - Extra Sharp", 90, 100, 10, 0, 0},
};

} // namespace

void FilterExternal::InitSettings()
{
    for (const FilterSettingInfo& info : kSettings)
        AddSettingInfo(&info);
    for (const PresetValues& p : kPresets)
    {
        auto* preset = new oxMethodPreset(this, p.name);
        // One value per setting, in row order: slots 4 to 9 are film grain, crispness, vividness,
        // shadows, overexposure and model. General Photos - Sharp becomes 1, 20, 1, 100, 20, 17,
        // 0, 0, 0, 0.
        const float values[10] = {1, p.strength, 1, p.sharpness, p.grain, p.crispness, 0, 0, 0, p.model};
        for (int32_t i = 0; i < 10; ++i)
        {
            preset->SetState(i, 1);
            preset->SetValue(i, values[i]);
        }
        AddBuiltInPreset(preset);
    }
}

bool FilterExternal::IsAvailable() const
{
    return GetExternalScalerDefaultTileSize() > 0;
}

wxString FilterExternal::GetUnavailableMessage() const
{
    return Translate(L"Tessel Max AI requires a GPU with Vulkan support");
}

void FilterExternal::SetFilterParams(FilterParams* params, const FloatRect& sr, const IntRect& dr) const
{
    if (!params) return;
    GfxScalerFilter::SetAreaParamsFromRects(params, DoubleRect(sr.x, sr.y, sr.width, sr.height), dr);
    // The model slider can hold fractions up to 4.9, and floor makes an index of them: 1.9 still
    // selects 1.
    params->SetInt(params->FindParam("model"), int32_t(std::floor(GetValueByKey(L"mo"))));
    // With the switch off the engine gets 0, whatever strength the slider still holds.
    params->SetInt(params->FindParam("Enhance detail"), IsOnByKey(L"norfd") ? int32_t(GetValueByKey(L"rf")) : 0);
    SetTesselParam(params, "Film Grain", GetValueByKey(L"fg"));
    SetTesselParam(params, "Sharpness", GetValueByKey(L"sh"));
    SetTesselParam(params, "Crispness", GetValueByKey(L"cr"));
    SetTesselParam(params, "Vibrance", GetValueByKey(L"vi"));
    SetTesselParam(params, "Brighten Shadows", GetValueByKey(L"bs"));
    SetTesselParam(params, "Fix Overexposure", GetValueByKey(L"fo"));
}

void FilterExternal::ProcessGfx(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                                const IntRect& destRect, int32_t startRow, int32_t destHeight)
{
    oxFilterManager* manager = GetManager();
    FilterHost host(manager, source);
    SetHostFilterDescription(&host, kFilterIndex);
    SetFilterParams(host.params, sourceRect, destRect);
    // The tiled scaler finishes rows in tiles, not in order: the engine's own fraction says
    // more than the rows written.
    manager->rowProgress = false;
    // A save never reuses tiles the previews computed.
    ResizerInterface* resizer = manager->GetResizer();
    // True only with a resizer, which is why FailMethod below needs no null test of its own.
    const bool saving = resizer && resizer->IsSaveJob();
    if (saving) ReleaseExternalScalerCache();
    // The count covers the whole process and is not reset here, so only its change across the run
    // matters: 2 before and 3 after fails the save, 2 and 2 does not.
    const int32_t failuresBefore = GetExternalScalerFailureCount();
    // Rows above startRow are taken as done. With startRow 300 and destHeight 1000, the area
    // begins at row 300 and is 700 rows high.
    manager->Run(kFilterIndex, dest, IntRect(0, startRow, dest->GetWidth(), destHeight - startRow));
    // A failed network run leaves black tiles in the result. A preview may show them (the next
    // run falls back to the grayscale chain), but a save must not pass them off as a finished
    // image: the job fails and writes no file.
    if (saving && GetExternalScalerFailureCount() != failuresBefore)
        resizer->FailMethod(Translate(L"AI Enlargement failed."));
}
