#include "vell/appsettings.h"

#include <wx/app.h>

#include "libs/settings/settingskeys.h"
#include "libs/wxapp/tcapp.h"

namespace
{
const SettingsKeys* Keys()
{
    auto* app = dynamic_cast<tcApp*>(wxTheApp);
    return app ? app->GetSettingsKeys() : nullptr;
}
} // namespace

bool GetAppSettingString(int32_t key, wxString* out, const wxString& def)
{
    const SettingsKeys* keys = Keys();
    if (!keys)
    {
        if (out && !def.empty()) *out = def;
        return false;
    }
    return keys->ReadString(key, out, def);
}

void SetAppSettingString(int32_t key, const wxString& text)
{
    if (const SettingsKeys* keys = Keys()) keys->WriteString(key, text);
}

bool GetAppSettingBool(int32_t key, bool def)
{
    bool value = def;
    if (const SettingsKeys* keys = Keys()) keys->ReadBool(key, &value);
    return value;
}

void SetAppSettingBool(int32_t key, bool value)
{
    if (const SettingsKeys* keys = Keys()) keys->WriteBool(key, value);
}
