// The application's numbered settings (the keys of the settings-key table), read and written
// through the running application object. Without one nothing is found and nothing written.
#pragma once
#include <cstdint>
#include <wx/string.h>

bool GetAppSettingString(int32_t key, wxString* out, const wxString& def);
void SetAppSettingString(int32_t key, const wxString& text);
bool GetAppSettingBool(int32_t key, bool def);
void SetAppSettingBool(int32_t key, bool value);
