/*
 * Offers the method's sliders and built-in presets, then turns their values into one run of the
 * filter graph. InitSettings walks two tables; ProcessGfx works out a placement first and uses
 * that one result for the destination accessor, the graph's parameters and the run's rectangle, so
 * that the three agree on where a pixel lies. The host has to have its description before the
 * parameters can be set.
 */
#include "common/gfxlibinterface/filtertesselmax.h"

#include <cstdio>

#include "common/filtersettinginfo.h"
#include "common/gfxlibinterface/filterhost.h"
#include "common/gfxlibinterface/oxfiltermanager.h"
#include "common/gfxlibinterface/tesselpresets.h"
#include "common/jobaccessorinterface.h"
#include "common/oxmethodpreset.h"
#include "common/resizerinterface.h"
#include "libs/gfxlib/filterparams.h"
#include "libs/i18n/translate.h"
#include "zel/zellog.h"

namespace
{

// The unsharp rows have to stay first, because the presets address them as rows 0 to 2. The short
// keys, such as "fg", are what SetFilterParams looks the values up by, so a key changed here must
// change there too.
const FilterSettingInfo kSettings[] = {
    OV_TESSEL_UNSHARP_ROWS,
    OV_TESSEL_REVEAL_ROWS,
    {1, "Film Grain", FilterSettingInfo::kSlider, 0, 100, L"fg", L"filmgrain"},
    {1, "Artifact Reduction", FilterSettingInfo::kSlider, 0, 100, L"ar", L"artifactreduction"},
    {1, "Crispness", FilterSettingInfo::kSlider, 0, 100, L"cr", L"crispness"},
    {1, "Vividness", FilterSettingInfo::kSlider, 0, 100, L"vi", L"vividness"},
    {1, "Brighten Shadows", FilterSettingInfo::kSlider, 0, 100, L"bs", L"brightenshadows"},
    {1, "Fix Overexposure", FilterSettingInfo::kSlider, 0, 100, L"fo", L"fixoverexposure"},
};

struct PresetValues
{
    const wchar_t* name;
    bool reveal;
    float strength;
    // sharpness, grain, artifacts, crispness, vividness, shadows, overexposure
    float values[7];
    // Unsharp-mask rows 0 to 2 of the presets that switch it on; row -1 for none.
    TesselPresetRow usm[3];
};

// InitSettings skips a row below 0, so the two zeros are not used.
constexpr TesselPresetRow kNone = {-1, 0, 0};

// The seven numbers follow the order given in PresetValues: "Photo - Vivid" is "Generic" with the
// fifth, vividness, at 25 instead of 0. Only the two Extra Detailed presets for photos and
// graphics carry unsharp rows.
const PresetValues kPresets[] = {
    {L"Generic", true, 30, {85, 20, 6, 40, 0, 0, 0}, {kNone, kNone, kNone}},
    {L"Photo - Regular", true, 30, {75, 20, 18, 80, 0, 0, 0}, {kNone, kNone, kNone}},
    {L"Photo - Soft", true, 25, {45, 20, 18, 70, 0, 0, 0}, {kNone, kNone, kNone}},
    {L"Photo - Detailed", true, 40, {95, 22, 0, 40, 0, 0, 0}, {kNone, kNone, kNone}},
    {L"Photo - Extra Detailed", true, 40, {95, 28, 0, 40, 0, 0, 0}, {{0, 1, 1}, {1, 1, 0.15f}, {2, 1, 10}}},
    {L"Photo - Vivid", true, 30, {85, 20, 6, 40, 25, 0, 0}, {kNone, kNone, kNone}},
    {L"Photo - Extra Vivid", true, 50, {85, 20, 6, 40, 50, 0, 0}, {kNone, kNone, kNone}},
    {L"Reduce JPEG Artifacts - Light", true, 40, {60, 20, 25, 40, 0, 0, 0}, {kNone, kNone, kNone}},
    {L"Reduce JPEG Artifacts - Heavy", true, 50, {70, 20, 50, 60, 0, 0, 0}, {kNone, kNone, kNone}},
    {L"Reduce JPEG Artifacts - Extreme", true, 60, {60, 25, 80, 60, 0, 0, 0}, {kNone, kNone, kNone}},
    {L"Graphics - Soft", false, 30, {75, 10, 0, 0, 0, 0, 0}, {kNone, kNone, kNone}},
    {L"Graphics - Detailed", true, 10, {100, 15, 0, 0, 0, 0, 0}, {kNone, kNone, kNone}},
    {L"Graphics - Extra Detailed", true, 20, {100, 20, 0, 0, 0, 0, 0}, {{0, 1, 1}, {1, 1, 1.4f}, {2, 1, 1.4f}}},
    {L"Brighten Shadows", true, 30, {85, 20, 6, 40, 0, 50, 0}, {kNone, kNone, kNone}},
    {L"Fix Overexposure", true, 30, {85, 20, 6, 40, 0, 0, 50}, {kNone, kNone, kNone}},
    {L"Downsize", true, 30, {100, 10, 0, 0, 0, 0, 0}, {kNone, kNone, kNone}},
    {L"Downsize - Soft", false, 30, {100, 0, 0, 0, 0, 0, 0}, {kNone, kNone, kNone}},
    {L"Downsize - Detailed", true, 60, {100, 10, 0, 0, 0, 0, 0}, {kNone, kNone, kNone}},
    {L"Downsize - Extra Detailed", true, 90, {100, 10, 0, 0, 0, 0, 0}, {kNone, kNone, kNone}},
};

} // namespace

void FilterTesselMax::InitSettings()
{
    for (const FilterSettingInfo& info : kSettings)
        AddSettingInfo(&info);
    for (const PresetValues& p : kPresets)
    {
        auto* preset = new oxMethodPreset(this, p.name);
        // The 7 is the length of values and has to change with it.
        FillTesselPreset(preset, p.reveal, p.strength, p.values, 7);
        for (const TesselPresetRow& row : p.usm)
            if (row.row >= 0) SetPresetRow(preset, row);
        AddBuiltInPreset(preset);
    }
}

// Scales the source rectangle's origin and the whole source by the job's zoom, destination size
// over source rectangle size. With sr.x 100, sr.width 200, dr.x 50, dr.width 400 and a source 1000
// wide, the zoom is 2: fx is 200, offsetX 150 and width 2001. The rectangle's width and height are
// divisors and must not be zero.
FilterTesselMax::Placement FilterTesselMax::ComputePlacement(const FloatRect& sr, const IntRect& dr,
                                                             int32_t sourceWidth, int32_t sourceHeight)
{
    Placement p;
    p.fx = int32_t(float(dr.width) * sr.x / sr.width);
    p.fy = int32_t(float(dr.height) * sr.y / sr.height);
    // The offset is what has to be added to a destination coordinate to reach the enlarged image:
    // dr.x 50 plus 150 gives fx 200.
    p.offsetX = p.fx - dr.x;
    p.offsetY = p.fy - dr.y;
    // The products in 64 bits: a large source times a large destination passes 2^31.
    p.width = int32_t(float(int64_t(sourceWidth) * dr.width) / sr.width) + 1;
    // The cast cuts the fraction off, so the added 1 keeps a partly covered last row inside the
    // image.
    p.height = int32_t(float(int64_t(sourceHeight) * dr.height) / sr.height) + 1;
    return p;
}

// Finds each parameter by name, so the names must match those in the filter's description. The
// effect values come from the method's current settings, the geometry from the arguments.
void FilterTesselMax::SetFilterParams(FilterParams* params, const FloatRect& sr, const IntRect& dr,
                                      const Placement& placement, const uint32_t* previewTag) const
{
    if (!params) return;
    SetTesselParam(params, "sourceX", double(sr.x));
    SetTesselParam(params, "sourceY", double(sr.y));
    SetTesselParam(params, "sourceWidth", double(sr.width));
    SetTesselParam(params, "sourceHeight", double(sr.height));
    // The graph counts in pixels of the enlarged image, so it gets the placed origin and not dr.x
    // and dr.y; the size is the same in both.
    params->SetInt(params->FindParam("destX"), placement.fx);
    params->SetInt(params->FindParam("destY"), placement.fy);
    params->SetInt(params->FindParam("destWidth"), dr.width);
    params->SetInt(params->FindParam("destHeight"), dr.height);

    // Despite its name, the key reads as on when the mask is to be applied. Off sends 0 for both
    // intensity and radius, whatever the sliders hold; on, an intensity of 80 goes in as 60.
    const bool usm = IsOnByKey(L"nousm");
    SetTesselParam(params, "Intensity", usm ? double(GetValueByKey(L"in")) * 0.75 : 0.0);
    SetTesselParam(params, "Radius", usm ? double(GetValueByKey(L"ra")) * 0.75 : 0.0);
    // This switch works the same way: on passes the strength cut to a whole number, off passes 0.
    params->SetInt(params->FindParam("Enhance detail"), IsOnByKey(L"norfd") ? int32_t(GetValueByKey(L"rf")) : 0);
    SetTesselParam(params, "Film Grain", GetValueByKey(L"fg"));
    SetTesselParam(params, "Reduce Artifacts", GetValueByKey(L"ar"));
    SetTesselParam(params, "Sharpness", GetValueByKey(L"sh"));
    SetTesselParam(params, "Crispness", GetValueByKey(L"cr"));
    SetTesselParam(params, "Vibrance", GetValueByKey(L"vi"));
    SetTesselParam(params, "Brighten Shadows", GetValueByKey(L"bs"));
    SetTesselParam(params, "Fix Overexposure", GetValueByKey(L"fo"));
    params->SetInt(params->FindParam("Type"), 1);
    // Without a tag neither caching parameter is touched, so both keep what the description gave
    // them.
    if (previewTag)
    {
        params->SetInt(params->FindParam("Preview Caching"), 1);
        // The largest 32-bit value has ten digits, so it fits with its terminator.
        char tag[16];
        std::snprintf(tag, sizeof tag, "%u", *previewTag);
        params->SetText(params->FindParam("CacheTag"), tag);
    }
}

void FilterTesselMax::ProcessGfx(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                                 const IntRect& destRect, int32_t startRow, int32_t destHeight)
{
    oxFilterManager* manager = GetManager();
    // The host has to live until Run returns. As a local it also leaves the manager on the early
    // return below.
    FilterHost host(manager, source);
    SetHostFilterDescription(&host, kFilterIndex);

    const Placement placement = ComputePlacement(sourceRect, destRect, source->GetWidth(), source->GetHeight());
    // Only a job accessor can be told to present itself as the enlarged image. Any other
    // destination is accepted only if both offsets are 0, that is, if its own coordinates already
    // match.
    auto* placed = dynamic_cast<JobAccessorInterface*>(dest);
    if (placed)
        placed->SetArea(placement.offsetX, placement.offsetY, placement.width, placement.height);
    else if (placement.offsetX != 0 || placement.offsetY != 0)
    {
        // Rows would be written where the destination has none.
        const wxString reason = Translate(L"Tessel Max cannot place this destination inside the enlarged image.");
        OV_LOG(wxLOG_Error, "gfxlibinterface", "FilterTesselMax::ProcessGfx", reason);
        // Without a resizer the failure is only logged; in both cases the filter is not run.
        if (ResizerInterface* resizer = manager->GetResizer()) resizer->FailMethod(reason);
        return;
    }

    uint32_t tag = 0;
    const bool inMemory = placed && placed->HasTargetImage();
    if (inMemory)
        if (auto* job = dynamic_cast<JobAccessorInterface*>(source)) tag = job->GetSourceHash();
    SetFilterParams(host.params, sourceRect, destRect, placement, inMemory ? &tag : nullptr);
    // destHeight is the end row, not a count: with fy 200, startRow 30 and destHeight 100 the run
    // starts at row 230 and covers 70 rows.
    manager->Run(kFilterIndex, dest,
                 IntRect(placement.fx, placement.fy + startRow, destRect.width, destHeight - startRow));
}
