// A top-level window's place and size kept between runs as fractions of the display's client
// area, so that it reopens in the same relative place on a display of another size. Stored in
// the product's settings under "WindowSettings/<name>/Main" as "left;top;width;height" with
// four decimals, and ";Maximize" when the window was maximised.
#pragma once
#include <wx/string.h>

class wxTopLevelWindow;

// The key for the window name ("WindowSettings/Main" for the empty name).
wxString WindowGeometryKey(const wxString& name);
void SaveWindowGeometry(wxTopLevelWindow* window, const wxString& name);
// Applies the stored geometry (the first start's default: 5 % in, 90 % of the area, maximised);
// with show set the window is shown at the end.
void RestoreWindowGeometry(wxTopLevelWindow* window, bool show, const wxString& name);
