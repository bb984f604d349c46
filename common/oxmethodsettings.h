// The setting values of a resize method, one per setting description in description order,
// and the settings text: the one-line form used by custom presets, job command lines,
// resize profiles (short form) and the host's recorded actions (long form).
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "common/oxmethodsettingvalue.h"
#include "zel/ptrlist.h"

class oxMethodSettings
{
public:
    oxMethodSettings() = default;
    oxMethodSettings(const oxMethodSettings&) = delete;
    oxMethodSettings& operator=(const oxMethodSettings&) = delete;
    virtual ~oxMethodSettings();

    int64_t GetMethodIndex() const { return methodIndex; }
    void SetMethodIndex(int64_t index) { methodIndex = index; }

    uint64_t GetCount() const { return values.Count(); }
    oxMethodSettingValue* GetSetting(uint64_t i) const { return i < values.Count() ? values[i] : nullptr; }
    // Takes ownership of the value.
    void AddSetting(oxMethodSettingValue* v) { values.Add(v); }

    int32_t GetState(int64_t i) const;
    float GetValue(int64_t i) const;
    // Runs the value's hook; nothing when i is out of range.
    void SetState(int64_t i, int32_t state);
    // Keeps the state and skips the hook; nothing when i is out of range.
    void SetValue(int64_t i, float value);
    void SetSetting(int64_t i, const oxMethodSettingValue& other);

    bool IsOn(int64_t i) const;
    bool IsOnByKey(const wchar_t* key) const;
    float GetValueByKey(const wchar_t* key) const;

    bool IsEqual(const oxMethodSettings& other) const;
    uint32_t GetHash() const;
    int64_t CountGroupMembers(int64_t i) const;

    wxString ToCommandLine(bool longForm) const;
    // False when the parser refuses the text; nothing changes then.
    bool FromCommandLine(const wxString& text);

protected:
    int64_t FindKey(const wchar_t* key) const;
    int32_t TypeOf(int64_t i) const;

    int64_t methodIndex = 0;
    DynList<oxMethodSettingValue> values;
};

// Keys and names given by users compare ignoring case, folding A-Z only.
bool KeyEqualsNoCase(const wchar_t* a, const wchar_t* b);

// Deletes a method object or preset through its virtual destructor and nulls the pointer.
void DeleteMethodSettings(oxMethodSettings** settings);
