/*
 * Holds the size entries of a resize job and turns them, with a source's dimensions, into pixel
 * size, print size and resolution. Entries arrive through the setters or as option text, which
 * FromString parses and hands to FromCommandLine; that stores the values and then picks the size
 * mode from the entries that are set. ComputeDestSize reads entries and mode without changing
 * them, so it can be repeated for different sources. The pixel limit is shared by the whole
 * process, apart from any settings object.
 */
#include "common/oxsizesettings.h"

#include <atomic>
#include <cmath>

#include <wx/cmdline.h>
#include <wx/msgout.h>

#include "common/sizetext.h"
#include "libs/units/numbertext.h"
#include "libs/units/units.h"

namespace
{

// IsSet tests for a value of at least 0, so any negative number reads as unset, while 0 counts as
// a set entry.
constexpr double kUnset = -1.0;
constexpr int kNoUnit = Units::kNone;

// The resolution the codecs assume for a file that names none; also used here so that such a
// source never leads to sizes divided by zero.
constexpr double kDefaultResolution = 96.0;

std::atomic<uint32_t> s_maxPixelSize{30000};

// All values are taken as strings because a number may carry a unit; the size text parsers split
// them later. The names must match those FromCommandLine looks up and GetSizeOptionName returns.
const wxCmdLineEntryDesc kSizeOptions[] = {
    {wxCMD_LINE_OPTION, "w", "width",
     "Pixel width of output image (By default in pixels, append a % for pixel-percentage)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "h", "height",
     "Pixel height of output image (By default in pixels, append a % for pixel-percentage)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "printw", "printwidth", "Printing width of output file", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "printh", "printheight", "Printing height of output file", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "res", "resolution", "Resolution of the image in DPI", wxCMD_LINE_VAL_STRING, 0},
    wxCMD_LINE_DESC_END};

// Keeps the parser's complaints about a size text off the screen: the caller reports the
// failure itself.
class SilentOutput : public wxMessageOutput
{
protected:
    void Output(const wxString&) override {}
};

} // namespace

oxSizeSettings::oxSizeSettings()
{
    Clear();
}

void oxSizeSettings::SetPrintWidth(int unit, double value)
{
    SetValue(kPrintWidth, unit, value);
}

void oxSizeSettings::SetPrintHeight(int unit, double value)
{
    SetValue(kPrintHeight, unit, value);
}

int oxSizeSettings::GetPrintUnit() const
{
    return m_units[kPrintWidth];
}

void oxSizeSettings::SetSizeMode(int mode)
{
    m_sizeMode = mode;
}

void oxSizeSettings::SetValue(int index, int unit, double value)
{
    // An index outside the entries is ignored without any report.
    if (!IsEntry(index)) return;
    m_values[index] = value;
    if (unit != kNoUnit) m_units[index] = unit;
}

void oxSizeSettings::SetUnit(int index, int unit)
{
    if (IsEntry(index)) m_units[index] = unit;
}

// The size mode is left alone, which is why CopyTo has to carry it over separately.
void oxSizeSettings::Clear()
{
    for (int i = 0; i < kEntries; ++i)
    {
        m_values[i] = kUnset;
        m_units[i] = kNoUnit;
    }
}

void oxSizeSettings::CopyTo(oxSizeSettings* other) const
{
    if (!other) return;
    // Clearing first keeps the target's old entries from surviving where this object has none. A
    // unit without a value is not copied.
    other->Clear();
    for (int i = 0; i < kEntries; ++i)
    {
        if (!IsSet(i)) continue;
        if (m_units[i] != kNoUnit) other->m_units[i] = m_units[i];
        other->m_values[i] = m_values[i];
    }
    other->m_sizeMode = m_sizeMode;
}

// Scans in index order and skips a set entry whose unit is not valid. When nothing qualifies,
// value keeps what the caller put there, so check the returned unit first.
int oxSizeSettings::GetFirstValidValue(int first, int last, double& value) const
{
    for (int i = first; i <= last; ++i)
        if (IsSet(i) && Units::IsValid(m_units[i]))
        {
            value = m_values[i];
            return m_units[i];
        }
    return kNoUnit;
}

int oxSizeSettings::GetFirstSizeValue(double& value) const
{
    return GetFirstValidValue(kWidth, kPrintHeight, value);
}

int oxSizeSettings::GetResolutionValue(double& value) const
{
    return GetFirstValidValue(kResolution, kSecondResolution, value);
}

void oxSizeSettings::SetWidthValue(int unit, double value)
{
    // Print lengths go through the virtual setter, so a derived class that overrides it also sees
    // values given as a plain width.
    if (Units::GetCategory(unit) == Units::kCategoryPrint)
        SetPrintWidth(unit, value);
    else
        SetValue(kWidth, unit, value);
}

void oxSizeSettings::SetHeightValue(int unit, double value)
{
    if (Units::GetCategory(unit) == Units::kCategoryPrint)
        SetPrintHeight(unit, value);
    else
        SetValue(kHeight, unit, value);
}

wxString oxSizeSettings::ToCommandLine() const
{
    wxString text;
    for (int i = 0; i < kEntries; ++i)
    {
        if (!IsSet(i)) continue;
        // Pixels are written as whole numbers, other units with four decimals. Each item ends in a
        // space, so the items can simply be joined.
        const int decimals = m_units[i] == Units::Pixels() ? 0 : 4;
        text +=
            wxString::Format(L"%s %s%s ", wxString(L"-") + GetSizeOptionName(i),
                             FormatNumberC(0, 0, decimals, m_values[i]), Units::GetName(m_units[i], true));
    }
    return text;
}

int oxSizeSettings::FromString(const wxString& text, int parseFlags)
{
    static SilentOutput silent;
    wxCmdLineParser parser(kSizeOptions);
    parser.SetCmdLine(text);
    // The message output is global to wxWidgets, so the previous one is put back right after
    // parsing, before either return. The silent object is static and outlives the call.
    wxMessageOutput* previous = wxMessageOutput::Set(&silent);
    const int parsed = parser.Parse(false);
    wxMessageOutput::Set(previous);
    if (parsed != 0) return kSizeTextError;
    return FromCommandLine(parser, parseFlags);
}

// Existing entries are not cleared first. Options are applied one by one, so with a good width and
// a bad height the width is already stored when kSizeBadHeight is returned, and the mode is
// unchanged.
int oxSizeSettings::FromCommandLine(const wxCmdLineParser& parser, int parseFlags)
{
    wxString text;
    double value = 0.0;
    int unit = kNoUnit;
    // The four size options in the order they are applied, each with its kind of text, the
    // answer when its text is rejected and where its value goes.
    struct SizeOption
    {
        const wchar_t* name;
        int kind;
        int error;
        void (oxSizeSettings::*set)(int unit, double value);
    };
    static const SizeOption kSizeOptions[] = {
        {L"w", kSizeKindPixel, kSizeBadWidth, &oxSizeSettings::SetWidthValue},
        {L"h", kSizeKindPixel, kSizeBadHeight, &oxSizeSettings::SetHeightValue},
        {L"printw", kSizeKindPrint, kSizeBadPrintWidth, &oxSizeSettings::SetPrintWidth},
        {L"printh", kSizeKindPrint, kSizeBadPrintHeight, &oxSizeSettings::SetPrintHeight},
    };
    for (const SizeOption& option : kSizeOptions)
        if (parser.Found(option.name, &text))
        {
            if (ParseSizeText(text, value, unit, option.kind, parseFlags) < 0) return option.error;
            (this->*option.set)(unit, value);
        }
    // The test covers pixel and print entries alike, including those set before this call. A width
    // alone derives the height, a height alone derives the width, and one of each keeps both. With
    // no size at all, the first branch applies.
    if (!IsSet(kHeight) && !IsSet(kPrintHeight))
        SetSizeMode(kSizeModeHeightFromWidth);
    else if (IsSet(kWidth) || IsSet(kPrintWidth))
        SetSizeMode(kSizeModeAsSet);
    else
        SetSizeMode(kSizeModeWidthFromHeight);
    if (parser.Found(L"res", &text))
    {
        if (ParseResolutionText(text, value, unit, parseFlags) < 0) return kSizeBadResolution;
        SetValue(kResolution, unit, value);
    }
    return 0;
}

void oxSizeSettings::ComputeDestSize(const oxSizeSource& source, oxSizeValue* width, oxSizeValue* height,
                                     oxSizeValue* printWidth, oxSizeValue* printHeight,
                                     oxSizeValue* resolution) const
{
    const double w0 = source.width;
    const double h0 = source.height;
    // A NaN fails the first comparison and infinity the second, so r0 is a positive finite divisor
    // from here on.
    const double r0 = (source.resolution > 0.0 && std::isfinite(source.resolution)) ? source.resolution
                                                                                    : kDefaultResolution;

    // Pixel entries in pixels.
    auto pixels = [&](int index, double reference)
    {
        if (!IsSet(index)) return 0.0;
        // 50 percent of a 1600-pixel source gives 800; any unit other than pixel percent is read
        // as pixels.
        return m_units[index] == Units::kPixelPercent ? reference * m_values[index] / 100.0 : m_values[index];
    };
    const double pixelW = pixels(kWidth, w0);
    const double pixelH = pixels(kHeight, h0);

    // Print entries in inches.
    auto inches = [&](int index, int unit, double reference)
    {
        if (!IsSet(index)) return 0.0;
        if (!Units::IsValid(unit)) unit = Units::Inch();
        if (unit == Units::kPrintPercent) return reference * m_values[index] / 100.0;
        if (unit >= Units::kInch && unit <= Units::kPoint)
            return Units::LengthToInches(unit, m_values[index]);
        return -1.0;
    };
    // The reference for percentages is the source's own printed size: 1600 pixels at 200 DPI are 8
    // inches.
    const double printW = inches(kPrintWidth, GetPrintUnit(), w0 / r0);
    const double printH = inches(kPrintHeight, m_units[kPrintHeight], h0 / r0);

    // An explicit resolution wins, then the width pair, then the height pair, and otherwise the
    // source's resolution stays. For example, 1200 pixels across 4 inches give 300.
    double r = r0;
    if (IsSet(kResolution))
    {
        const double v = m_values[kResolution];
        switch (m_units[kResolution])
        {
        case Units::kPixelsPerCentimetre:
            r = v * 2.54;
            break;
        case Units::kResolutionPercent:
            r = r0 * v / 100.0;
            break;
        default:
            r = v;
            break;
        }
    }
    else if (IsSet(kWidth) && IsSet(kPrintWidth))
        r = pixelW / printW;
    else if (IsSet(kHeight) && IsSet(kPrintHeight))
        r = pixelH / printH;

    // A print size takes precedence over a pixel size. With neither, the source is scaled so that
    // its printed size stays the same: 1600 pixels at 200 DPI become 2400 at 300.
    double w = IsSet(kPrintWidth) ? printW * r : IsSet(kWidth) ? pixelW : r / r0 * w0;
    double h = IsSet(kPrintHeight) ? printH * r : IsSet(kHeight) ? pixelH : r / r0 * h0;

    // The derived side replaces whatever was computed for it above. A 1600 x 1200 source at width
    // 800 gets height 0.75 * 800 = 600. Other modes leave both sides as they are.
    if (m_sizeMode == kSizeModeHeightFromWidth)
        h = (h0 / w0) * w;
    else if (m_sizeMode == kSizeModeWidthFromHeight)
        w = h / (h0 / w0);

    // Read once, so both sides meet the same limit even if another thread changes it meanwhile.
    const double maxSize = GetMaxPixelSize();
    auto clamp = [maxSize](double v)
    {
        // Written as a negated comparison so that NaN, which fails every comparison, also ends up
        // as 1.
        if (!(v >= 1.0)) return 1.0;
        return v > maxSize ? maxSize : v;
    };
    w = clamp(w);
    h = clamp(h);

    // Converts one result to the unit the caller asked for, or to the category's default if that
    // unit is not valid. An entry already stored in that unit is returned as stored, not
    // recomputed. A unit of the wrong category, such as inches for a pixel width, yields 0.
    auto fill = [&](oxSizeValue* out, int index, double natural, int naturalUnit, double reference)
    {
        if (!out) return;
        int unit = out->unit;
        if (!Units::IsValid(unit)) unit = Units::GetDefault(Units::GetCategory(naturalUnit));
        out->unit = unit;
        if (IsSet(index) && m_units[index] == unit)
            out->value = m_values[index];
        else if (Units::GetCategory(unit) != Units::GetCategory(naturalUnit))
            out->value = 0.0;
        else if (unit == naturalUnit)
            out->value = natural;
        else if (unit == Units::kPixelPercent || unit == Units::kPrintPercent)
            out->value = natural * 100.0 / reference;
        else
            out->value = Units::ConvertLength(Units::Inch(), unit, natural);
    };
    fill(width, kWidth, w, Units::Pixels(), w0);
    fill(height, kHeight, h, Units::Pixels(), h0);
    // Print sizes come from the clamped pixel sizes, so they shrink when the limit takes effect.
    fill(printWidth, kPrintWidth, w / r, Units::Inch(), w0 / r0);
    fill(printHeight, kPrintHeight, h / r, Units::Inch(), h0 / r0);

    if (resolution)
    {
        int unit = resolution->unit;
        if (!Units::IsResolution(unit)) unit = Units::PixelsPerInch();
        resolution->unit = unit;
        // Percent is relative to the source's resolution: 300 against 200 gives 150.
        resolution->value = unit == Units::kResolutionPercent     ? r * 100.0 / r0
                            : unit == Units::kPixelsPerCentimetre ? r / 2.54
                                                                  : r;
    }
}

// Both resolution entries share one name, and an index outside the entries answers "w", like the
// width.
const char* GetSizeOptionName(int index)
{
    switch (index)
    {
    case oxSizeSettings::kHeight:
        return "h";
    case oxSizeSettings::kPrintWidth:
        return "printw";
    case oxSizeSettings::kPrintHeight:
        return "printh";
    case oxSizeSettings::kResolution:
    case oxSizeSettings::kSecondResolution:
        return "res";
    default:
        return "w";
    }
}

double ConvertSizeValue(bool isPixels, int unit, double value, double reference)
{
    // The value is brought to pixels first, so both input forms share the conversions below: 25
    // percent of 800 becomes 200. Percent output divides by the reference, which must not be zero.
    if (!isPixels) value = value * reference / 100.0;
    if (unit == Units::kPixelPercent || unit == Units::kPrintPercent) return value * 100.0 / reference;
    if (unit == Units::kPixels) return value;
    return -1.0;
}

double ConvertLength(int from, int to, double length)
{
    return Units::ConvertLength(from, to, length);
}

double PixelsToLength(int unit, double pixels, double resolution)
{
    return Units::PixelsToLength(unit, pixels, resolution);
}

double ConvertResolution(int from, int to, double value)
{
    return Units::ConvertResolution(from, to, value);
}

void SetMaxPixelSize(uint32_t size)
{
    s_maxPixelSize.store(size);
}

double GetMaxPixelSize()
{
    return double(s_maxPixelSize.load());
}
