#include "common/oxmethodsettings.h"

#include <cmath>
#include <cwctype>

#include <wx/cmdline.h>
#include <wx/msgout.h>

#include "common/previewcache.h"
#include "libs/units/numbertext.h"

// Number text of the settings: always '.', up to four decimals, trailing zeros dropped.
static wxString NumberText(float v)
{
    return FormatNumberC(0, 0, 4, v);
}

static bool ParseNumber(const wxString& text, double* out)
{
    return ParseDouble(text, *out);
}

oxMethodSettings::~oxMethodSettings()
{
    values.DeleteAll();
}

void DeleteMethodSettings(oxMethodSettings** settings)
{
    if (!settings) return;
    delete *settings;
    *settings = nullptr;
}

int32_t oxMethodSettings::GetState(int64_t i) const
{
    return i >= 0 && uint64_t(i) < values.Count() ? values[i]->state : 0;
}

float oxMethodSettings::GetValue(int64_t i) const
{
    return i >= 0 && uint64_t(i) < values.Count() ? values[i]->value : 0.0f;
}

void oxMethodSettings::SetState(int64_t i, int32_t state)
{
    if (i >= 0 && uint64_t(i) < values.Count()) values[i]->Set(state, values[i]->value);
}

void oxMethodSettings::SetValue(int64_t i, float value)
{
    if (i >= 0 && uint64_t(i) < values.Count()) values[i]->value = value;
}

void oxMethodSettings::SetSetting(int64_t i, const oxMethodSettingValue& other)
{
    if (i >= 0 && uint64_t(i) < values.Count()) values[i]->Set(other.state, other.value);
}

bool oxMethodSettings::IsOn(int64_t i) const
{
    if (i < 0 || uint64_t(i) >= values.Count()) return false;
    const oxMethodSettingValue* v = values[i];
    return v->state != 0 && static_cast<int64_t>(v->value) == 1;
}

bool KeyEqualsNoCase(const wchar_t* a, const wchar_t* b)
{
    if (!a || !b) return false;
    for (;; ++a, ++b)
    {
        wchar_t ca = *a, cb = *b;
        if (ca >= L'A' && ca <= L'Z') ca += L'a' - L'A';
        if (cb >= L'A' && cb <= L'Z') cb += L'a' - L'A';
        if (ca != cb) return false;
        if (!ca) return true;
    }
}

int64_t oxMethodSettings::FindKey(const wchar_t* key) const
{
    for (uint64_t i = 0; i < values.Count(); ++i)
    {
        const FilterSettingInfo* info = values[i]->info;
        if (info && KeyEqualsNoCase(info->shortKey, key)) return int64_t(i);
    }
    return -1;
}

int32_t oxMethodSettings::TypeOf(int64_t i) const
{
    const FilterSettingInfo* info = values[i]->info;
    return info ? info->type : FilterSettingInfo::kGroup;
}

bool oxMethodSettings::IsOnByKey(const wchar_t* key) const
{
    const int64_t i = FindKey(key);
    return i >= 0 && IsOn(i);
}

float oxMethodSettings::GetValueByKey(const wchar_t* key) const
{
    const int64_t i = FindKey(key);
    return i >= 0 ? GetValue(i) : 0.0f;
}

bool oxMethodSettings::IsEqual(const oxMethodSettings& other) const
{
    if (values.Count() != other.values.Count()) return false;
    for (uint64_t i = 0; i < values.Count(); ++i)
        if (!values[i]->IsEqual(*other.values[i])) return false;
    return true;
}

uint32_t oxMethodSettings::GetHash() const
{
    uint32_t h = 0;
    for (uint64_t i = 0; i < values.Count(); ++i)
    {
        if (values[i]->state != 1) continue;
        const float v = values[i]->value;
        h = MixHashData(h, &v, sizeof v);
    }
    return h;
}

int64_t oxMethodSettings::CountGroupMembers(int64_t i) const
{
    if (i < 0 || uint64_t(i) >= values.Count()) return 0;
    const int32_t t = TypeOf(i);
    if (t == FilterSettingInfo::kSlider || t == FilterSettingInfo::kCheck) return 0;
    int64_t n = 0;
    for (uint64_t j = uint64_t(i) + 1; j < values.Count(); ++j)
    {
        const int32_t tj = TypeOf(int64_t(j));
        if (tj != FilterSettingInfo::kSlider && tj != FilterSettingInfo::kCheck) break;
        ++n;
    }
    return n;
}

wxString oxMethodSettings::ToCommandLine(bool longForm) const
{
    wxString out;
    for (uint64_t i = 0; i < values.Count(); ++i)
    {
        const FilterSettingInfo* info = values[i]->info;
        if (!info) continue;
        const wxString key(longForm ? info->longKey : info->shortKey);
        switch (info->type)
        {
        case FilterSettingInfo::kSlider:
            out += wxString::Format(longForm ? L"--%s=" : L"-%s ", key);
            out += NumberText(values[i]->value);
            out += L' ';
            break;
        case FilterSettingInfo::kCheck:
            out += wxString::Format(longForm ? L"--%s=" : L"-%s ", key);
            out += wxString::Format(L"%d ", IsOn(int64_t(i)) ? 1 : 0);
            break;
        case FilterSettingInfo::kSwitch:
            if (!IsOn(int64_t(i))) out += wxString::Format(longForm ? L"--%s " : L"-%s ", key);
            break;
        default:
            break;
        }
    }
    out.Trim(true);
    return out;
}

namespace
{
// The parser reports refused texts itself; here a refusal is only the answer false, never a
// message on the console or in a dialog.
class SilentMessageOutput : public wxMessageOutput
{
public:
    void Output(const wxString&) override {}
};
} // namespace

bool oxMethodSettings::FromCommandLine(const wxString& text)
{
    wxCmdLineParser parser;
    for (uint64_t i = 0; i < values.Count(); ++i)
    {
        const FilterSettingInfo* info = values[i]->info;
        if (!info) continue;
        if (info->type == FilterSettingInfo::kSwitch)
            parser.AddSwitch(info->shortKey, info->longKey, L"Switch");
        else if (info->type == FilterSettingInfo::kSlider || info->type == FilterSettingInfo::kCheck)
            parser.AddOption(info->shortKey, info->longKey, L"Param");
    }
    parser.SetCmdLine(text);
    static SilentMessageOutput silent; // lives as long as the process: never dangles
    wxMessageOutput* previous = wxMessageOutput::Set(&silent);
    const int parsed = parser.Parse(false);
    wxMessageOutput::Set(previous);
    if (parsed != 0) return false;

    for (uint64_t i = 0; i < values.Count(); ++i)
        SetState(int64_t(i), 1);

    for (uint64_t j = 0; j < values.Count(); ++j)
    {
        const FilterSettingInfo* info = values[j]->info;
        if (!info) continue;
        switch (info->type)
        {
        case FilterSettingInfo::kSlider:
        case FilterSettingInfo::kCheck:
        {
            wxString s;
            double d = 0;
            if (!parser.Found(info->shortKey, &s) || !ParseNumber(s, &d)) break;
            if (d < info->min) d = info->min;
            if (d > info->max) d = info->max;
            if (info->type == FilterSettingInfo::kCheck) d = static_cast<int64_t>(d) != 0 ? 1.0 : 0.0;
            SetValue(int64_t(j), static_cast<float>(d));
            break;
        }
        case FilterSettingInfo::kSwitch:
            if (parser.Found(info->shortKey))
            {
                const int64_t members = CountGroupMembers(int64_t(j));
                for (int64_t m = 0; m <= members; ++m)
                    SetState(int64_t(j) + m, 0);
                SetValue(int64_t(j), 0.0f);
            }
            else
            {
                SetState(int64_t(j), 1);
                SetValue(int64_t(j), 1.0f);
            }
            break;
        case FilterSettingInfo::kGroup:
            SetValue(int64_t(j), 1.0f);
            break;
        default:
            break;
        }
    }
    return true;
}
