#include "vell/windowgeometry.h"

#include <cmath>

#include <wx/arrstr.h>
#include <wx/display.h>
#include <wx/toplevel.h>

#include "libs/settings/settingsstore.h"

namespace
{
const wxChar* const kDefaultGeometry = wxS("0.05;0.05;0.9;0.9;Maximize");

// The client area of the display the window is on (menu bar and panels left out).
wxRect ClientArea(const wxWindow* window)
{
    const int index = wxDisplay::GetFromWindow(window);
    return wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea();
}

bool OnAnyDisplay(const wxPoint& point)
{
    return wxDisplay::GetFromPoint(point) != wxNOT_FOUND;
}

struct Geometry
{
    float fraction[4] = {0.05f, 0.05f, 0.9f, 0.9f};
    bool maximise = true;
};

// A pixel value the window can take: a fraction that is not a finite number, or one so large
// that its pixel value is no integer, would make the conversion meaningless.
bool UsablePixels(double value)
{
    return std::isfinite(value) && std::fabs(value) < 1e9;
}

// Four numbers and an optional word (up to 1023 characters), separated by ";". Fewer numbers,
// or a number that is not finite, is a damaged value and gives the default. Numbers are read
// with a point whatever the interface language.
Geometry ParseGeometry(const wxString& text)
{
    Geometry g;
    const wxArrayString fields = wxSplit(text, ';', 0);
    if (fields.size() < 4) return g;
    float values[4];
    for (int i = 0; i < 4; ++i)
    {
        double v = 0;
        if (!fields[size_t(i)].Strip(wxString::both).ToCDouble(&v)) return g;
        values[i] = float(v);
        if (!std::isfinite(values[i])) return g;
    }
    for (int i = 0; i < 4; ++i)
        g.fraction[i] = values[i];
    g.maximise = fields.size() >= 5;
    return g;
}
} // namespace

wxString WindowGeometryKey(const wxString& name)
{
    return name.empty() ? wxString(wxS("WindowSettings/Main")) : wxS("WindowSettings/") + name + wxS("/Main");
}

void SaveWindowGeometry(wxTopLevelWindow* window, const wxString& name)
{
    if (!window) return;
    const wxRect area = ClientArea(window);
    if (area.width <= 0 || area.height <= 0) return;
    const wxRect frame = window->GetScreenRect();
    const float left = float(frame.x - area.x) / float(area.width);
    const float top = float(frame.y - area.y) / float(area.height);
    const float width = float(frame.width) / float(area.width);
    const float height = float(frame.height) / float(area.height);
    // Written with a point whatever the interface language.
    wxString value;
    for (float f : {left, top, width, height})
    {
        if (!value.empty()) value += wxS(";");
        value += wxString::FromCDouble(double(f), 4);
    }
    if (window->IsMaximized()) value += wxS(";Maximize");
    ConfigWriteString(kConfigProduct, WindowGeometryKey(name), value);
}

void RestoreWindowGeometry(wxTopLevelWindow* window, bool show, const wxString& name)
{
    if (!window) return;
    wxString text;
    ConfigReadString(kConfigProduct, WindowGeometryKey(name), &text, kDefaultGeometry);
    Geometry g = ParseGeometry(text);
    const wxRect area = ClientArea(window);
    if (!UsablePixels(double(area.width) * g.fraction[2]) || !UsablePixels(double(area.height) * g.fraction[3]) ||
        !UsablePixels(double(g.fraction[0]) * area.width + area.x) ||
        !UsablePixels(double(g.fraction[1]) * area.height + area.y))
        g = Geometry();
    const int width = int(float(area.width) * g.fraction[2]);
    const int height = int(float(area.height) * g.fraction[3]);
    const int left = int(g.fraction[0] * float(area.width) + float(area.x));
    const int top = int(g.fraction[1] * float(area.height) + float(area.y));
    if (!OnAnyDisplay(wxPoint(left, top)) && !OnAnyDisplay(wxPoint(left + width - 1, top)))
        window->Maximize(true);
    else
    {
        window->Move(left, top);
        window->SetSize(width, height);
        if (g.maximise) window->Maximize(true);
    }
    if (show) window->Show(true);
}
