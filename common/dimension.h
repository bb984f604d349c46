// One entry of the size-preset list: a paper, photo, screen or video size in its own unit, or a
// row that structures the menu (a group header named "+title", a group end "-", a separator).
#pragma once

#include <wx/string.h>

#include "libs/units/units.h"

class Dimension
{
public:
    Dimension() = default;
    Dimension(const wxString& name, double width, double height, int unit)
        : m_name(name), m_width(width), m_height(height), m_unit(unit)
    {
    }

    const wxString& GetName() const { return m_name; }
    double GetWidth() const { return m_width; }
    double GetHeight() const { return m_height; }
    int GetUnit() const { return m_unit; }
    bool IsSeparator() const { return m_unit == Units::kNone && m_name.empty(); }
    bool IsGroupHeader() const { return m_name.StartsWith(L"+"); }
    bool IsGroupEnd() const { return m_name == L"-"; }
    // A row that names a size, as opposed to the rows that only structure the menu.
    bool IsSize() const { return !IsSeparator() && !IsGroupHeader() && !IsGroupEnd(); }

    // The menu label, such as "Full HD, 1920 x 1080 pixels (16:9)" or "US Letter, 8 1/2 x 11 inch".
    wxString GetLabel() const;

private:
    wxString m_name;
    double m_width = 0.0;
    double m_height = 0.0;
    int m_unit = Units::kNone;
};

// A size value as a menu shows it: a simple fraction where there is one ("3 7/8"), else up to
// three decimals.
wxString FormatDimensionValue(double value);
