/*
 * Turns preset sizes into menu text. GetLabel joins the name, both sides as written by
 * FormatDimensionValue and the unit, and adds a ratio only for pixel sizes; a percent entry shows
 * its width alone.
 */
#include "common/dimension.h"

#include <cmath>

#include "libs/units/numbertext.h"
#include "libs/units/units.h"

namespace
{

// The aspect ratio of a pixel size as people name it: 16:9, 16:10, or approximately so.
wxString AspectRatioText(double width, double height)
{
    long long w = static_cast<long long>(std::trunc(width));
    long long h = static_cast<long long>(std::trunc(height));
    long long g = w, r = h;
    while (r != 0)
    {
        const long long t = g % r;
        g = r;
        r = t;
    }
    if (g == 0) // a 0 x 0 size has no ratio; show it as it is
        g = 1;
    if (g < 0) g = -g;
    long long a = w / g, b = h / g;
    // 8:5 is shown in its familiar form: 1280 x 800 divides by 160 to 8:5, then becomes 16:10.
    if (b == 5)
    {
        a *= 2;
        b = 10;
    }
    bool approximate = false;
    if (a > 16 && b != 0)
    {
        // Integer division cuts the ratio to hundredths, so near misses match: 1366 x 768 reduces
        // to 683:384, 68300 / 384 gives 177, and the label shows an approximate 16:9.
        const long long ratio = a * 100 / b;
        if (ratio == 177)
        {
            a = 16;
            b = 9;
            approximate = true;
        }
        else if (ratio == 170)
        {
            a = 17;
            b = 10;
            approximate = true;
        }
    }
    return wxString::Format(L"%s%lld:%lld", approximate ? L" \u2248" : L"", a, b);
}

} // namespace

wxString FormatDimensionValue(double value)
{
    const double whole = std::trunc(value);
    const double fraction = value - whole;
    // Only exact double matches count, and the smallest denominator is tried first, so 8.5 gives 8
    // 1/2, not 8 2/4. Whole and negative values match nothing here and are formatted as plain
    // numbers.
    for (unsigned i = 2; i <= 9; ++i)
        for (unsigned c = 1; c < i; ++c)
            if (fraction == double(c) / double(i)) return wxString::Format(L"%d %u/%u", int(whole), c, i);
    return FormatNumber(0, 0, 3, value);
}

wxString Dimension::GetLabel() const
{
    wxString label;
    if (!m_name.empty()) label = m_name + L", ";
    if (!Units::IsPercent(m_unit))
    {
        label += wxString::Format(L"%s x %s %s", FormatDimensionValue(m_width),
                                  FormatDimensionValue(m_height), Units::GetName(m_unit, false));
        if (m_unit == Units::Pixels())
            label += wxString::Format(L" (%s)", AspectRatioText(m_width, m_height));
    }
    else
    {
        label += FormatDimensionValue(m_width) + Units::GetSuffix(m_unit);
    }
    return label;
}
