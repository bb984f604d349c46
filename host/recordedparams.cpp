/*
 * Carries a job's size, method and method settings between a FilterDoc and the host's action
 * descriptor, so that a recorded step can be played back. On playback the descriptor is turned
 * into a command line, which ConfigureDocFromString applies to a document whose source and output
 * are both "plugin". On recording, the document's values go into a new descriptor that takes the
 * old one's place. Both directions work on the descriptor held by the global
 * RecordedActionParameters and walk the same key table. Exceptions from the host calls are caught
 * here and reported as false.
 */
#include "host/recordedparams.h"

#include <cmath>
#include <vector>

#include <wx/log.h>

#include "common/filter.h"
#include "common/jobs/cmdlinesetup.h"
#include "common/jobs/filterdoc.h"
#include "common/oxsizesettings.h"
#include "host/automationentry.h"
#include "host/suites/hostobjects.h"
#include "host/suites/hostsuiteholder.h"
#include "libs/units/numbertext.h"
#include "libs/units/units.h"

namespace
{
// Ties one size setting to its descriptor key. The entry serves three lookups: the option name on
// playback, and the value and unit on recording.
struct SizeRow
{
    int entry;
    HostKey key;
    int kind; // 0 unit float, 1 string
};
// Reader and writer both choose the descriptor type from kind, so changing a row's key or kind
// means its value is no longer found in actions recorded before.
const SizeRow kSizeRows[] = {
    {oxSizeSettings::kWidth, HostCode("Oxdw"), 0},      {oxSizeSettings::kHeight, HostCode("Oxdh"), 0},
    {oxSizeSettings::kPrintWidth, HostCode("Oxpw"), 1}, {oxSizeSettings::kPrintHeight, HostCode("Oxph"), 1},
    {oxSizeSettings::kResolution, HostCode("Oxrw"), 1},
};
constexpr HostKey kMethodKey = HostCode("Oxrm");
constexpr HostKey kSettingsKey = HostCode("Oxms");

// Null when the host passed no parameters or they hold no descriptor; callers treat both as
// nothing recorded.
HostActionDescriptor* RecordedDescriptor()
{
    return RecordedActionParameters ? RecordedActionParameters->descriptor : nullptr;
}

// "300dpi": a number followed by a unit's short name, nothing else.
bool IsSizeText(const wxString& text)
{
    // A unit that matches the ending but leaves no valid number doesn't end the search, as another
    // unit's name may still fit. A bare "dpi" fails because the number is empty, and "-300dpi"
    // because it is negative.
    for (int unit = 0; unit < Units::kNone; ++unit)
    {
        const wxString name = Units::GetName(unit, true);
        if (name.empty() || !text.EndsWith(name)) continue;
        double value = 0;
        const wxString number = text.Left(text.length() - name.length());
        if (!number.empty() && ParseDouble(number, value) && std::isfinite(value) && value >= 0) return true;
    }
    return false;
}
} // namespace

// A host error counts as an absent key.
bool HasRecordedKey(HostKey key)
{
    try
    {
        HostActionDescriptor* d = RecordedDescriptor();
        if (!d) return false;
        uint8_t has = 0;
        return DescriptorProcs()->HasKey(d, key, &has) == kHostNoErr && has;
    }
    catch (...)
    {
        return false;
    }
}

// The outputs are set only on success, so a caller's defaults survive a false. Any unit other than
// percent is reported as absolute, and BuildRecordedCommandLine then writes the number as pixels.
bool ReadRecordedUnitFloat(HostKey key, double& value, bool& absolute)
{
    try
    {
        HostActionDescriptor* d = RecordedDescriptor();
        if (!d || !HasRecordedKey(key)) return false;
        HostType unit = 0;
        double v = 0;
        if (DescriptorProcs()->GetUnitFloat(d, key, &unit, &v) != kHostNoErr) return false;
        if (!std::isfinite(v) || v < 0) return false;
        value = v;
        absolute = unit != kHostUnitPercent;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool ReadRecordedString(HostKey key, wxString& text)
{
    try
    {
        HostActionDescriptor* d = RecordedDescriptor();
        if (!d || !HasRecordedKey(key)) return false;
        uint32_t length = 0;
        if (DescriptorProcs()->GetStringLength(d, key, &length) != kHostNoErr) return false;
        // Checked before the buffer is allocated, so the recorded length can't ask for an
        // arbitrary amount of memory.
        if (length > kMaxRecordedString) return false;
        // The extra byte is for the terminating zero, which is why GetString is given length + 1
        // as well.
        std::vector<char> bytes(size_t(length) + 1, 0);
        if (DescriptorProcs()->GetString(d, key, bytes.data(), length + 1) != kHostNoErr) return false;
        const wxString converted = wxString::FromUTF8(bytes.data(), length);
        // FromUTF8 gives an empty string for invalid UTF-8, so empty text from a nonzero length is
        // a failed conversion. A string recorded as empty still succeeds.
        if (length != 0 && converted.empty()) return false;
        text = converted;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// A missing or unusable key only leaves its option out; with no keys at all the result is "-i
// plugin " and still true.
bool BuildRecordedCommandLine(wxString& text)
{
    try
    {
        // An error from Acquire is tolerated as long as a suite pointer is there.
        if (ActionDescriptorSuite.Acquire(false) != kHostNoErr && !ActionDescriptorSuite.suite) return false;
    }
    catch (...)
    {
        return false;
    }
    if (!RecordedDescriptor()) return false;
    text = wxS("-i plugin ");
    for (const SizeRow& row : kSizeRows)
    {
        const wxString option = wxS("-") + wxString::FromUTF8(GetSizeOptionName(row.entry));
        if (row.kind == 0)
        {
            double value = 0;
            bool absolute = true;
            if (!ReadRecordedUnitFloat(row.key, value, absolute)) continue;
            text += wxString::Format(wxS("%s %s%s "), option, FormatNumberC(1, 0, absolute ? 0 : 4, value),
                                     Units::GetName(absolute ? Units::kPixels : Units::kPixelPercent, true));
        }
        else
        {
            wxString value;
            if (!ReadRecordedString(row.key, value)) continue;
            // WriteRecordedSettings puts a space between number and unit: "300 dpi" becomes
            // "300dpi" here, one command line word in the form IsSizeText accepts.
            value.Replace(wxS(" "), wxEmptyString);
            if (!IsSizeText(value))
            {
                wxLogWarning(wxS("The recorded size \"%s\" is not a number and a unit; it is left out."),
                             value);
                continue;
            }
            text += wxString::Format(wxS("%s %s "), option, value);
        }
    }
    wxString value;
    // A document without a method was recorded with empty strings, so both options then appear
    // with an empty value.
    if (ReadRecordedString(kMethodKey, value))
        text += wxS("--method=") + QuoteCommandLineText(value) + wxS(" ");
    if (ReadRecordedString(kSettingsKey, value))
        text += wxS("--settings=") + QuoteCommandLineText(value) + wxS(" ");
    return true;
}

// The text is built before the document is touched, so with nothing recorded the document stays as
// it was. A later failure can leave it partly set up.
bool ApplyRecordedSettings(FilterDoc* doc)
{
    wxString text;
    if (!doc || !BuildRecordedCommandLine(text)) return false;
    try
    {
        if (!doc->SetSource(wxS("plugin"), wxS("plugin"))) return false;
        // Prepared without reading ahead: the recorded run takes only the document's size from
        // this source, and each layer's job reads its own region; a decode started here read
        // the whole document over the channel ports only to be thrown away.
        if (!doc->GetImage().PrepareRead(PixelFormat(), true, false)) return false;
        doc->SetOutputFormat(wxS("plugin"));
        return ConfigureDocFromString(text, doc, 0) >= 0;
    }
    catch (...)
    {
        return false;
    }
}

bool PutRecordedString(HostActionDescriptor* descriptor, HostKey key, const wxString& text)
{
    try
    {
        // The buffer is a named local so that the bytes outlive the PutString call.
        const wxScopedCharBuffer utf8 = text.utf8_str();
        return DescriptorProcs()->PutString(descriptor, key, utf8.data()) == kHostNoErr;
    }
    catch (...)
    {
        return false;
    }
}

// The new descriptor is filled completely before it is swapped in; any failed put returns early
// and leaves the previous recording in place.
bool WriteRecordedSettings(FilterDoc* doc)
{
    try
    {
        if (!doc || !RecordedActionParameters) return false;
        if (ActionDescriptorSuite.Acquire(false) != kHostNoErr && !ActionDescriptorSuite.suite) return false;
        HostDescriptorHandle descriptor(true);
        const HostActionDescriptorProcs* dp = DescriptorProcs();
        // Fetched at most once, by the first of width and height that needs converting, and shared
        // by both.
        oxSizeValue outWidth, outHeight;
        bool haveOutput = false;
        for (const SizeRow& row : kSizeRows)
        {
            double value = doc->GetValue(row.entry);
            // A negative value isn't recorded, so playback finds no key and leaves the option out.
            if (value < 0) continue;
            const int unit = doc->GetUnit(row.entry);
            bool ok = true;
            if (row.kind == 0)
            {
                // Percentages stay relative: 50 percent is replayed as 50 percent of the new
                // image. A width of 2 inches that the job made 600 pixels wide is recorded as 600
                // pixels.
                HostType hostUnit = kHostUnitPixels;
                if (unit == Units::kPixelPercent)
                    hostUnit = kHostUnitPercent;
                else if (unit != Units::kPixels)
                {
                    // A width in inches replayed as that many pixels would be a different
                    // size: record what the job made of it, in pixels.
                    if (!haveOutput) doc->GetDestSize(&outWidth, &outHeight);
                    haveOutput = true;
                    value = row.entry == oxSizeSettings::kWidth ? outWidth.value : outHeight.value;
                }
                ok = dp->PutUnitFloat(descriptor.Get(), row.key, hostUnit, value) == kHostNoErr;
            }
            else
            {
                const wxString text =
                    wxString::Format(wxS("%s %s"), FormatNumberC(1, 0, unit == Units::kPixels ? 0 : 4, value),
                                     Units::GetName(unit, true));
                ok = PutRecordedString(descriptor.Get(), row.key, text);
            }
            if (!ok) return false;
        }
        Filter* method = doc->GetMethod();
        if (!PutRecordedString(descriptor.Get(), kMethodKey, method ? method->GetName() : wxString()))
            return false;
        if (!PutRecordedString(descriptor.Get(), kSettingsKey,
                               method ? method->ToCommandLine(true) : wxString()))
            return false;
        HostActionParameters* p = RecordedActionParameters;
        if (p->descriptor)
        {
            // The old descriptor is handed to a local handle, whose scope ends before the new one
            // is stored.
            HostDescriptorHandle old;
            *old.Receive() = p->descriptor;
        }
        p->descriptor = descriptor.Handover();
        p->recordInfo = 0;
        return true;
    }
    catch (...)
    {
        return false;
    }
}
