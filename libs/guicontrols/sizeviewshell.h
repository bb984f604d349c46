// What the size and original-image views ask of the shell: the navigator's automatic
// rendering and its running preview, the main window, the remembered units and whether byte
// sizes are shown. Everything but the byte-size flag comes from the application object; the
// flag is read through a query the shell installs (until then byte sizes are shown).
#pragma once

#include <cstdint>

class wxWindow;

namespace SizeViewShell
{
void EnableAutoRender(bool on);
void CancelPreview();
// Null when the application has no main window yet.
wxWindow* GetMainWindow();
int32_t GetSizeUnit();
void SetSizeUnit(int32_t unit);
int32_t GetDensityUnit();
void SetDensityUnit(int32_t unit);
bool ShowByteSizes();

using ByteSizesQuery = bool (*)();
// Null puts the stand-in back (byte sizes shown).
void SetByteSizesQuery(ByteSizesQuery query);
} // namespace SizeViewShell
