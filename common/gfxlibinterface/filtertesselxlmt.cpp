/*
 * Runs the enlarger between a view of the source and a view of the destination, and treats the
 * rows it writes with either an unsharp mask or a grain. ProcessGfx builds the views, lets
 * SetUpDestinationView choose the treatment, fills the host's parameters and finishes the mask
 * after the run. The views get plain pointers to the mask and the noise, which ProcessGfx
 * therefore keeps alive until the run is over.
 */
#include "common/gfxlibinterface/filtertesselxlmt.h"

#include <cmath>

#include "common/filtersettinginfo.h"
#include "common/gfxlibinterface/filterhost.h"
#include "common/gfxlibinterface/lnvviewimageaccessor.h"
#include "common/gfxlibinterface/oxfiltermanager.h"
#include "common/gfxlibinterface/tesselpresets.h"
#include "common/grainnoise.h"
#include "common/oxmethodpreset.h"
#include "common/unsharpmaskpostprocess.h"
#include "libs/gfxlib/filterparams.h"
#include "libs/gfxlib/imageaccessor.h"
#include "libs/gfxlib/neuralstages.h"

namespace
{

const FilterSettingInfo kSettings[] = {
    OV_TESSEL_UNSHARP_ROWS,
    OV_TESSEL_REVEAL_ROWS,
    {1, "Artificial Detail", FilterSettingInfo::kSlider, 0, 100, L"de", L"detail"},
    {1, "Edge Boost", FilterSettingInfo::kSlider, 0, 100, L"eb", L"edgeboost"},
    {1, "Detail Boost", FilterSettingInfo::kSlider, 0, 100, L"db", L"detailboost"},
};

struct PresetValues
{
    const wchar_t* name;
    bool reveal;
    float strength;
    float values[4]; // sharpness, detail, edge boost, detail boost
};

const PresetValues kPresets[] = {
    {L"Generic", true, 40, {90, 25, 20, 20}},
    {L"Photo - Soft", true, 25, {70, 25, 20, 20}},
    {L"Photo - Detailed", true, 65, {100, 35, 25, 25}},
    {L"Graphics", true, 25, {100, 20, 50, 15}},
    {L"Reduce noise/artifacts", true, 55, {0, 25, 0, 60}},
    {L"Text", false, 30, {100, 0, 75, 100}},
    {L"Downsize", true, 45, {0, 15, 0, 0}},
    {L"Downsize - Soft", false, 30, {0, 15, 0, 0}},
    {L"Downsize - Detailed", true, 75, {0, 15, 0, 0}},
};

} // namespace

void FilterTesselXLMT::InitSettings()
{
    for (const FilterSettingInfo& info : kSettings)
        AddSettingInfo(&info);
    for (const PresetValues& p : kPresets)
    {
        auto* preset = new oxMethodPreset(this, p.name);
        // The 4 is the length of values and has to change with it.
        FillTesselPreset(preset, p.reveal, p.strength, p.values, 4);
        AddBuiltInPreset(preset);
    }
}

// The key reads as on when the mask is applied, so partial tiles are resumed only with the mask
// off. Grain alone does not prevent it.
bool FilterTesselXLMT::ResumesPartialTiles() const
{
    return !IsOnByKey(L"nousm");
}

// A slider at 25 gives 0.25 at a float scale of 1. The result is not held to 1 here; GrainAmount
// does that for the view.
float FilterTesselXLMT::GetGrain() const
{
    const float de = GetValueByKey(L"de");
    // The host document's float scale: 1 for every image that does not come from a
    // floating-point host document.
    return float(double(de * 0.01f) * GetHostDocumentFloatScale());
}

// Expresses the strength in steps of the channel depth: 0.25 gives 64 at 8 bits and 16384 at 16
// bits. Strengths outside 0 to 1 are held to the nearer end first.
int32_t FilterTesselXLMT::GrainAmount(float grain, int32_t bits)
{
    const float g = grain < 0 ? 0.0f : (grain > 1 ? 1.0f : grain);
    return int32_t(std::ldexp(1.0, bits) * double(g));
}

// The destination rectangle goes in as the job gives it, with no placement in an enlarged image.
void FilterTesselXLMT::SetFilterParams(FilterParams* params, const FloatRect& sr, const IntRect& dr) const
{
    if (!params) return;
    const float sh = GetValueByKey(L"sh");
    const float eb = GetValueByKey(L"eb");
    const float db = GetValueByKey(L"db");
    SetTesselParam(params, "sourceX", sr.x);
    SetTesselParam(params, "sourceY", sr.y);
    SetTesselParam(params, "sourceWidth", sr.width);
    SetTesselParam(params, "sourceHeight", sr.height);
    SetTesselParam(params, "destX", dr.x);
    SetTesselParam(params, "destY", dr.y);
    SetTesselParam(params, "destWidth", dr.width);
    SetTesselParam(params, "destHeight", dr.height);
    params->SetInt(params->FindParam("skinFilter"), 1);
    // The root makes the low end of the slider rise faster: 25 gives 0.75, already half of the 1.5
    // that 100 gives.
    SetTesselParam(params, "sharpness", double(std::sqrt(sh) * 0.15f));
    SetTesselParam(params, "edgeBoost", double(eb) * 0.01);
    SetTesselParam(params, "detailBoost", double(db) * 0.01);
    // Off sends 0 and so overrides whatever strength the slider still holds.
    params->SetInt(params->FindParam("Enhance Detail"), IsOnByKey(L"norfd") ? int32_t(GetValueByKey(L"rf")) : 0);
}

std::unique_ptr<UnsharpMaskPostProcess> FilterTesselXLMT::SetUpDestinationView(LnvViewImageAccessor& view,
                                                                               GrainNoise& noise, ImageAccessor* dest,
                                                                               const IntRect& destRect) const
{
    const float grain = GetGrain();
    const PixelFormat destFormat = dest->GetPixelFormat();
    // The mask takes the grain along with its own settings, so the view gets no grain of its own
    // and the rows are not grained twice.
    if (IsOnByKey(L"nousm"))
    {
        auto usm = std::make_unique<UnsharpMaskPostProcess>(dest);
        usm->SetAmount(double(GetValueByKey(L"in")) * 0.75);
        usm->SetRadius(double(GetValueByKey(L"ra")) * 0.75);
        usm->SetGrain(grain);
        usm->Begin(destRect, destFormat);
        view.SetPostProcess(usm.get());
        return usm;
    }
    // The amount follows the destination's channel depth, so the same slider has the same relative
    // strength in 8-bit and 16-bit images.
    if (grain > 0) view.SetGrain(&noise, GrainAmount(grain, destFormat.GetBitsPerChannel()));
    return nullptr;
}

void FilterTesselXLMT::ProcessGfx(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                                  const IntRect& destRect, int32_t startRow, int32_t destHeight)
{
    oxFilterManager* manager = GetManager();
    LnvViewImageAccessor sourceView(source);
    LnvViewImageAccessor destView(dest);
    GrainNoise noise;
    std::unique_ptr<UnsharpMaskPostProcess> usm = SetUpDestinationView(destView, noise, dest, destRect);

    // The host gets the view and not the job's source, so the engine reads through the view. Being
    // declared later, the host is destroyed before the view it points to.
    FilterHost host(manager, &sourceView);
    SetHostFilterDescription(&host, kFilterIndex);
    SetFilterParams(host.params, sourceRect, destRect);
    manager->wholeImageMode = false;
    // The rectangle is in the destination accessor's own coordinates, from column 0 over its full
    // width. With startRow 30 and destHeight 100 it covers the last 70 rows.
    manager->Run(kFilterIndex, &destView, IntRect(0, startRow, dest->GetWidth(), destHeight - startRow));
    // The mask works across rows, so it is finished only after the engine has returned. The
    // pointer is null when the mask is off.
    if (usm) usm->Finish();
}
