#include "libs/settings/settingskeys.h"

#include "libs/settings/settingsstore.h"

const wchar_t* const kAppSettingsKeyNames[] = {
    L"AutoPreview",
    L"OutputFormat",
    L"SizeUnit",
    L"DensityUnit",
    L"BatchWasOpen",
    L"BatchOutputDirLocation",
    L"ShowResizeMethodSettings",
};
static_assert(sizeof(kAppSettingsKeyNames) / sizeof(kAppSettingsKeyNames[0]) == kAppSettingsKeyCount);

void SettingsKeys::SetTable(const wchar_t* const* keyNames, int64_t keyCount)
{
    names = keyNames;
    count = keyNames ? keyCount : 0;
}

const wchar_t* SettingsKeys::GetName(int64_t index) const
{
    if (index < 0 || index >= count) return nullptr;
    return names[index];
}

bool SettingsKeys::ReadString(int64_t index, wxString* out, const wxString& def) const
{
    const wchar_t* name = GetName(index);
    if (!name) return false;
    return ProductConfigReadString(name, out, def);
}

void SettingsKeys::WriteString(int64_t index, const wxString& text) const
{
    if (const wchar_t* name = GetName(index)) ProductConfigWriteString(name, text);
}

bool SettingsKeys::ReadBool(int64_t index, bool* out) const
{
    const wchar_t* name = GetName(index);
    if (!name) return false;
    return ConfigReadBool(kConfigProduct, name, out);
}

void SettingsKeys::WriteBool(int64_t index, bool value) const
{
    if (const wchar_t* name = GetName(index)) ConfigWriteBool(kConfigProduct, name, value);
}

void SettingsKeys::Remove(int64_t index) const
{
    if (const wchar_t* name = GetName(index)) ConfigDeleteEntry(name);
}
