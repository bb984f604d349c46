/*
 * Forwards the views' requests to the application object, looked up again in each call. While
 * there is none, commands are dropped and the getters answer null, inches or pixels per inch.
 */
#include "libs/guicontrols/sizeviewshell.h"

#include "libs/units/units.h"
#include "vell/tesselapp.h"

namespace SizeViewShell
{
namespace
{
bool ByteSizesShown()
{
    return true;
}
ByteSizesQuery byteSizesQuery = &ByteSizesShown;
} // namespace

void EnableAutoRender(bool on)
{
    if (TesselApp* app = GetTesselApp()) app->EnableAutoRender(on);
}

void CancelPreview()
{
    if (TesselApp* app = GetTesselApp()) app->CancelPreview();
}

wxWindow* GetMainWindow()
{
    TesselApp* app = GetTesselApp();
    return app ? app->GetMainWindow() : nullptr;
}

int32_t GetSizeUnit()
{
    TesselApp* app = GetTesselApp();
    return app ? app->GetSizeUnit() : Units::kInch;
}

void SetSizeUnit(int32_t unit)
{
    if (TesselApp* app = GetTesselApp()) app->SetSizeUnit(unit);
}

int32_t GetDensityUnit()
{
    TesselApp* app = GetTesselApp();
    return app ? app->GetDensityUnit() : Units::kPixelsPerInch;
}

void SetDensityUnit(int32_t unit)
{
    if (TesselApp* app = GetTesselApp()) app->SetDensityUnit(unit);
}

bool ShowByteSizes()
{
    return byteSizesQuery();
}

// The pointer is never left null, so ShowByteSizes calls it unchecked. Callers pass null to
// uninstall a query, for instance before its code goes away.
void SetByteSizesQuery(ByteSizesQuery query)
{
    byteSizesQuery = query ? query : &ByteSizesShown;
}
} // namespace SizeViewShell
