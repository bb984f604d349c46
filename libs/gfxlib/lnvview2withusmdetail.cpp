/*
 * Runs as a two-stage graph: the parameters arrive at this filter, are copied by name into the
 * scaler, and the wiring is then rebuilt to match the detail amount.
 */
#include "libs/gfxlib/lnvview2withusmdetail.h"

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/lnvview2.h"
#include "libs/gfxlib/subfilterhost.h"
#include "libs/gfxlib/usmdetail.h"

// Splicing in the scaler's own parameter list keeps the names the same on both sides, which the
// copying by name in ConfigureGraph relies on.
const char* const LnvView2WithUsmDetail::kDescription = "\x01id\x02 0xA011"
                                                        "\x01name\x02 Tessel XL scaling with enhanced detail."
                                                        "\x01params\x02"
                                                        OV_LNVVIEW2_PARAMS
                                                        "int Enhance Detail; min=0; max=100; def=0;";

// Creates both sub-filters whatever the amount, so ConfigureGraph can choose between them later;
// it uses both pointers unchecked and must run after this.
void LnvView2WithUsmDetail::Init()
{
    scaler = AddSubFilter(LnvView2::kDescription, &LnvView2::Create, 1);
    detail = AddSubFilter(UsmDetail::kDescription, &UsmDetail::Create, 1);
}

void LnvView2WithUsmDetail::ConfigureGraph()
{
    FilterParams* own = host->params;
    FilterParams* sp = HostOf(scaler)->params;
    for (const char* name : {"sourceX", "sourceY", "sourceWidth", "sourceHeight"})
        sp->SetDouble(sp->FindParam(name), own->GetDouble(name));
    for (const char* name : {"destX", "destY", "destWidth", "destHeight"})
        sp->SetInt(sp->FindParam(name), own->GetInt(name));
    for (const char* name : {"sharpness", "edgeBoost", "detailBoost"})
        sp->SetDouble(sp->FindParam(name), own->GetDouble(name));
    // Any non-zero value is passed on as 1.
    sp->SetInt(sp->FindParam("skinFilter"), own->GetInt("skinFilter") != 0 ? 1 : 0);

    ClearConnections();
    ConnectInput(0, scaler, 0);
    // A negative index means the parameter is absent, which counts as amount 0.
    const int enhance = own->FindParam("Enhance Detail");
    const int32_t amount = enhance >= 0 ? own->GetInt(enhance) : 0;
    // With 40, rows go scaler, detail, output; with 0 the detail filter stays unconnected.
    if (amount != 0)
    {
        FilterParams* dp = HostOf(detail)->params;
        dp->SetInt(dp->FindParam("Amount"), amount);
        Connect(scaler, detail, 0);
        Connect(detail, this, 0);
    }
    else
        Connect(scaler, this, 0);
}
