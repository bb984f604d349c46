// The job's texts for the user: its size, method and resizing in a line each, and the job
// report written into the toolkit log.
#include "common/jobs/filterdoc.h"

#include <wx/log.h>

#include "common/filter.h"
#include "common/filtersettinginfo.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "libs/i18n/translate.h"
#include "libs/units/numbertext.h"
#include "libs/units/units.h"
#include "zel/zellog.h"

namespace
{

// Turns a job's size entries, method and options into text, from a one-line size description to a
// report of many lines in the toolkit log. The texts start from the entries that are set and ask
// the document's size calculation for what must be derived, such as a missing axis or the
// percentage of the source. Derived figures therefore depend on the source's pixel size and
// resolution as well as on the entries. The functions keep no state between calls and change none
// of the job's settings.
wxString Tr(const wchar_t* text)
{
    return wxString(Translate(text));
}

// The report's lines, each tagged with the line of the report that wrote it.
void LogLine(int line, const wxString& text)
{
    // The line number has to be passed in: __LINE__ used here would tag every line of the report
    // alike.
    ZelLog(wxLOG_Message, "resamplejob", line, "Describe", text);
}

bool SetWithAbsoluteUnit(const oxSizeSettings& s, int index)
{
    return s.IsSet(index) && Units::IsAbsolute(s.GetUnit(index));
}

} // namespace

// Collects a value and a unit for each axis, joins them as "width x height", then adds the
// resolution entry and, when the text holds no percentage yet, the size relative to the source.
wxString FilterDoc::DescribeSize()
{
    bool has[2] = {false, false};
    double values[2] = {0, 0};
    int units[2] = {Units::kNone, Units::kNone};
    int32_t pw = 0, ph = 0;
    bool pixelsKnown = false;
    for (int d = 0; d < 2; ++d)
    {
        // Entries are tried in order of preference: the axis's own pixel entry, its own print
        // entry, then a value derived from the other axis's pixel or print entry. A percentage on
        // the other axis derives nothing, so a lone 50% width is shown alone.
        if (IsSet(d))
        {
            has[d] = true, values[d] = GetValue(d), units[d] = GetUnit(d);
        }
        else if (IsSet(2 + d))
        {
            has[d] = true, values[d] = GetValue(2 + d), units[d] = GetUnit(2 + d);
        }
        else if (IsSet(1 - d) && !Units::IsPercent(GetUnit(1 - d)))
        {
            // GetDestPixelSize returns both axes at once, so the flag spares a second calculation.
            if (!pixelsKnown) GetDestPixelSize(pw, ph), pixelsKnown = true;
            has[d] = true, values[d] = d == 0 ? pw : ph, units[d] = GetUnit(1 - d);
        }
        else if (IsSet(3 - d) && !Units::IsPercent(GetUnit(3 - d)))
        {
            oxSizeValue v;
            // The unit goes in before the call because the size is returned in the unit the value
            // object carries.
            v.unit = GetUnit(3 - d);
            if (d == 0)
                GetDestPrintSize(&v, nullptr);
            else
                GetDestPrintSize(nullptr, &v);
            has[d] = true, values[d] = v.value, units[d] = v.unit;
        }
    }
    auto number = [](double v, int unit) { return FormatNumber(0, 0, unit == Units::kPixels ? 0 : 2, v); };
    auto withUnit = [&](int d)
    {
        if (!has[d]) return wxString();
        wxString t = number(values[d], units[d]);
        if (Units::IsPercent(units[d]))
            t += Units::GetName(units[d], true);
        else
            t += L" " + Units::GetName(units[d], false);
        return t;
    };
    wxString text;
    // With one unit for both axes the suffix is written once, after the height. Percent and inch
    // are the exceptions and follow both numbers, as in 50% x 75%.
    if (has[0] && has[1] && units[0] == units[1])
    {
        const int u = units[0];
        const wxString suffix = Units::GetSuffix(u);
        text = number(values[0], u) + ((Units::IsPercent(u) || u == Units::kInch) ? suffix : wxString()) +
               L" x " + number(values[1], u) + suffix;
    }
    else
    {
        text = withUnit(0);
        const wxString h = withUnit(1);
        if (!h.empty())
        {
            if (!text.empty()) text += L" x ";
            text += h;
        }
    }
    if (IsSet(kResolution))
    {
        if (!text.empty()) text += L" @ ";
        const int u = GetUnit(kResolution);
        text += FormatNumber(0, 0, u == Units::kPixels ? 0 : 4, GetValue(kResolution));
        if (!Units::IsPercent(u)) text += L" ";
        text += Units::GetName(u, true);
    }
    // Nothing has been described, neither a size nor a resolution, so the job is shown as keeping
    // the source's size.
    if (text.empty()) return L"100%";
    // A text that already contains a percent sign gets no second percentage. Otherwise a 1920 x
    // 1080 source with a 960 x 540 output gains " (50%)".
    if (!text.Contains(L"%"))
    {
        oxSizeValue w, h;
        w.unit = Units::kPixels;
        h.unit = Units::kPixels;
        GetDestSize(&w, &h);
        const oxSizeSource source = GetSizeSource();
        // A source without a width or height gives 0 here instead of a division by zero.
        const wxString a = FormatNumber(0, 0, 2, source.width > 0 ? w.value * 100.0 / source.width : 0);
        const wxString b = FormatNumber(0, 0, 2, source.height > 0 ? h.value * 100.0 / source.height : 0);
        // The formatted texts are compared, not the doubles, so axes that differ only beyond the
        // shown digits are written as one percentage.
        if (a == b)
            text += wxString::Format(L" (%s%%)", a);
        else
            text += wxString::Format(L" (%s%% x %s%%)", a, b);
    }
    return text;
}

// Gives "Name (Preset)" when the method's settings equal a preset, otherwise "Name(key:value,
// key:value)" with the settings that are in effect. Without a method the text is empty.
wxString FilterDoc::DescribeMethodSettings()
{
    if (!method) return wxString();
    // The first equal preset wins, so the order of GetAllPresets decides between presets with the
    // same settings.
    for (oxMethodPreset* preset : GetAllPresets(method))
        if (preset && preset->IsEqual(*method))
            return method->GetName() + L" (" + preset->GetDisplayName() + L")";
    wxString text = method->GetName() + L"(";
    const std::vector<const FilterSettingInfo*>* infos = GetMethodSettingInfos(method);
    if (infos)
        for (size_t i = 0; i < infos->size(); ++i)
        {
            // The position in the info list is also the index of the method's state and value. A
            // null info is skipped without shifting the settings after it.
            const FilterSettingInfo* info = (*infos)[i];
            if (!info) continue;
            const int32_t state = method->GetState(int64_t(i));
            const float value = method->GetValue(int64_t(i));
            wxString item;
            // State 0 is the one that lists a switch, while sliders and checks are listed in state
            // 1. Settings in other states leave no item.
            if (info->type == FilterSettingInfo::kSwitch && state == 0)
                item = wxString::Format(L"%s:%s", info->shortKey, Tr(L"Yes"));
            else if (info->type == FilterSettingInfo::kSlider && state == 1)
                item = wxString(info->shortKey) + L":" + FormatNumber(0, 0, 2, value);
            else if (info->type == FilterSettingInfo::kCheck && state == 1)
                item = wxString(info->shortKey) + L":" + (int(value) == 1 ? Tr(L"Yes") : Tr(L"No"));
            if (!item.empty()) text += item + L", ";
        }
    // Each item brings its own separator, so the last one is cut off; with no items the result is
    // "Name()".
    if (text.EndsWith(L", ")) text.RemoveLast(2);
    return text + L")";
}

// Builds the progress line from up to three parts: an absolute size, an absolute resolution and
// the percentage of the source, which is present in either wording.
wxString FilterDoc::DescribeResizing()
{
    wxString pixels;
    // One absolute entry is enough to show both axes, since the other comes from the size
    // calculation.
    if (SetWithAbsoluteUnit(*this, kWidth) || SetWithAbsoluteUnit(*this, kHeight))
    {
        int32_t w = 0, h = 0;
        GetDestPixelSize(w, h);
        pixels = wxString::Format(L"%u x %u", unsigned(w), unsigned(h));
    }
    wxString print;
    if (SetWithAbsoluteUnit(*this, kPrintWidth) || SetWithAbsoluteUnit(*this, kPrintHeight))
    {
        // The print width's unit is used for both axes when it is absolute, even if the height was
        // entered in another unit.
        const int u = SetWithAbsoluteUnit(*this, kPrintWidth) ? GetUnit(kPrintWidth) : GetUnit(kPrintHeight);
        oxSizeValue w, h;
        w.unit = u;
        h.unit = u;
        GetDestPrintSize(&w, &h);
        print = wxString::Format(L"%s x %s %s", FormatNumber(0, 0, 2, w.value),
                                 FormatNumber(0, 0, 2, h.value), Units::GetName(u, false));
    }
    wxString resolution;
    if (SetWithAbsoluteUnit(*this, kResolution) || SetWithAbsoluteUnit(*this, kSecondResolution))
    {
        const int u =
            SetWithAbsoluteUnit(*this, kResolution) ? GetUnit(kResolution) : GetUnit(kSecondResolution);
        resolution =
            wxString::Format(L"%s %s", FormatNumber(0, 0, 2, GetDestResolution(u)), Units::GetName(u, true));
    }
    // A print size takes precedence over a pixel size when both were entered; the resolution
    // follows it, or stands alone if there is no size.
    wxString size = !print.empty() ? print : pixels;
    if (!resolution.empty()) size = size.empty() ? resolution : size + L" @ " + resolution;

    oxSizeValue pw, ph;
    pw.unit = Units::kPixelPercent;
    ph.unit = Units::kPixelPercent;
    GetDestSize(&pw, &ph);
    const wxString a = FormatNumber(0, 0, 1, pw.value);
    const wxString b = FormatNumber(0, 0, 1, ph.value);
    // Equal percentages, compared after formatting, collapse into one: 50% rather than 50% x 50%.
    const wxString percent = a != b ? a + L"% x " + b + L"%" : a + L"%";

    wxString name = wxFileName(GetFilename()).GetFullName();
    // Quotes mark names of sources read from files; names of other sources stay bare.
    if (IsFileSource()) name = L"'" + name + L"'";
    if (!size.empty()) return wxString::Format(Tr(L"Resizing %s to %s (%s)"), name, size, percent);
    return wxString::Format(Tr(L"Resizing %s %s"), name, percent);
}

// Job report --------------------------------------------------------------------------------

void Describe(FilterDoc* doc, int printUnit, int resolutionUnit, bool listUnset)
{
    if (!doc) return;
    // Units of the wrong kind are replaced rather than refused, so the conversions below can rely
    // on a print unit and a resolution unit.
    if (!Units::IsInCategory(printUnit, Units::kCategoryPrint)) printUnit = Units::kInch;
    if (!Units::IsResolution(resolutionUnit)) resolutionUnit = Units::kPixelsPerInch;
    oxImage& image = doc->GetImage();
    const tc::BasicImageInfo info = image.GetBasicInfo(false);
    // The horizontal resolution serves both axes of the input's print size.
    const double dpi = info.GetXDpi();
    // Only formats: the numbers must already be in printUnit and resolutionUnit.
    auto printText = [&](double w, double h, double resolution)
    {
        return wxString::Format(L": %s x %s %s @ %s %s", FormatNumber(0, 0, 2, w), FormatNumber(0, 0, 2, h),
                                Units::GetName(printUnit, false), FormatNumber(0, 0, 3, resolution),
                                Units::GetName(resolutionUnit, false));
    };
    auto lengthOf = [&](double pixels, double reference)
    {
        // The input is its own reference, so in percent of the print size it is 100 on both axes
        // whatever its pixels are.
        if (printUnit == Units::kPrintPercent) return 100.0;
        return Units::PixelsToLength(printUnit, pixels, reference);
    };

    LogLine(__LINE__, Tr(L"Input Information"));
    LogLine(__LINE__, L"\t" + Tr(L"Name:") + wxString::Format(L" '%s'", doc->GetFilename()));
    LogLine(__LINE__,
            L"\t" + Tr(L"Pixel size") + wxString::Format(L": %d x %d", info.GetWidth(), info.GetHeight()));
    LogLine(__LINE__, L"\t" + Tr(L"Print size") +
                          printText(lengthOf(info.GetWidth(), dpi), lengthOf(info.GetHeight(), dpi),
                                    Units::ConvertResolution(Units::kPixelsPerInch, resolutionUnit, dpi)));
    const String mode = doc->GetOriginalPixelFormat().GetDescription();
    LogLine(__LINE__,
            L"\t" + Tr(L"Color-mode") + wxString::Format(L": %s", wxString::FromUTF8(mode.c_str())));

    LogLine(__LINE__, Tr(L"Resize information"));
    // kNotResizingNone has no text, so the whole line is left out.
    if (doc->GetIfNotResizing() != kNotResizingNone)
    {
        // Indexed by the kNotResizing values 0 to 2, so the order must follow that enum. A value
        // outside the range leaves the label without an action.
        static const wchar_t* const actions[] = {L"Save as specified file format", L"Copy original file",
                                                 L"Skip file"};
        wxString text = Tr(L"If not resizing:") + L" ";
        const int32_t a = doc->GetIfNotResizing();
        if (a >= 0 && a < 3) text += Tr(actions[a]);
        LogLine(__LINE__, L"\t" + text);
    }
    {
        // Indexed by the kFileExists values in the same way, but an unknown value is reported as
        // such.
        static const wchar_t* const policies[] = {L"Skip file", L"Create unique name",
                                                  L"Overwrite existing file"};
        const int32_t p = doc->GetWhenFileExists();
        LogLine(__LINE__,
                L"\t" + Tr(L"When file exists:") + L" " + Tr(p >= 0 && p < 3 ? policies[p] : L"Unknown"));
    }
    // One label per size entry, in entry order: pixel, print and resolution pairs, width first.
    // The loop runs to kEntries, so a new entry needs a label here.
    static const wchar_t* const labels[] = {L"Pixel width:",  L"Pixel height:",     L"Print width:",
                                            L"Print height:", L"Resolution width:", L"Resolution height:"};
    for (int i = 0; i < oxSizeSettings::kEntries; ++i)
    {
        wxString text;
        // Set entries are reported as stored, with their own units; the calculated results follow
        // in the output section.
        if (doc->IsSet(i))
            text = wxString::Format(L"%s %s %s", Tr(labels[i]), FormatNumber(0, 0, 3, doc->GetValue(i)),
                                    Units::GetName(doc->GetUnit(i), false));
        else if (listUnset)
            text = Tr(labels[i]) + Tr(L"Not specified");
        if (!text.empty()) LogLine(__LINE__, L"\t" + text);
    }

    LogLine(__LINE__, Tr(L"Output Information"));
    LogLine(__LINE__, L"\t" + Tr(L"Name:") + wxString::Format(L" '%s'", doc->GetOutputFullPath()));
    // These are the final whole pixels, after fitting and rounding up, whereas the print size
    // below comes straight from the size calculation.
    int32_t w = 0, h = 0;
    doc->GetDestPixelSize(w, h);
    LogLine(__LINE__, L"\t" + Tr(L"Pixel size") + wxString::Format(L": %d x %d", w, h));
    // Print size and resolution are requested in one call, in the units the report was asked for.
    oxSizeValue pw, ph, r;
    pw.unit = printUnit;
    ph.unit = printUnit;
    r.unit = resolutionUnit;
    doc->ComputeDestSize(nullptr, nullptr, &pw, &ph, &r);
    LogLine(__LINE__, L"\t" + Tr(L"Print size") + printText(pw.value, ph.value, r.value));
    const wxString format = doc->GetOutputFormat();
    LogLine(__LINE__,
            L"\t" + Tr(L"Format:") + L" " + (format.empty() ? Tr(L"Same as input format") : format));
}
