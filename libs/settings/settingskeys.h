// The application's numbered setting keys, kept in the product scope of the settings store.
#pragma once

#include <cstdint>
#include <wx/string.h>

enum SettingsKeyIndex
{
    kKeyAutoPreview = 0,
    kKeyOutputFormat = 1,
    kKeySizeUnit = 2,
    kKeyDensityUnit = 3,
    kKeyBatchWasOpen = 4,
    kKeyBatchOutputDirLocation = 5,
    kKeyShowResizeMethodSettings = 6,
};

// The running product's table, by index.
extern const wchar_t* const kAppSettingsKeyNames[];
constexpr int64_t kAppSettingsKeyCount = 7;

class SettingsKeys
{
public:
    SettingsKeys() = default;

    void SetTable(const wchar_t* const* keyNames, int64_t keyCount);
    int64_t GetCount() const { return count; }
    // Null for an index outside the table.
    const wchar_t* GetName(int64_t index) const;

    // An index outside the table reads as not found and writes nothing.
    bool ReadString(int64_t index, wxString* out, const wxString& def) const;
    void WriteString(int64_t index, const wxString& text) const;
    bool ReadBool(int64_t index, bool* out) const;
    void WriteBool(int64_t index, bool value) const;
    void Remove(int64_t index) const;

private:
    const wchar_t* const* names = nullptr;
    int64_t count = 0;
};
