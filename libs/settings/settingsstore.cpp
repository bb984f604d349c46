#include "libs/settings/settingsstore.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "libs/settings/appinfo.h"
#include "libs/settings/settingskeys.h"
#include "libs/settings/tcproduct.h"
#include "libs/settings/wallclock.h"

namespace
{
wxString productConfigName;
wxString productSubPath;
wxFileConfig* scopeSlots[3] = {nullptr, nullptr, nullptr};
// The global configuration that was current before the product scope took its place.
wxConfigBase* savedGlobalConfig = nullptr;
bool globalReplaced = false;
bool storeStarted = false;

void StartStore()
{
    if (storeStarted) return;
    storeStarted = true;
    for (auto& slot : scopeSlots)
        slot = nullptr;
    BuildProductRegistry();
}

// The first registry configuration name of the running product, or empty.
wxString RunningProductRegistryConfigName()
{
    BuildProductRegistry();
    const tcProduct* product = FindProduct(GetAppInfo().GetProductId());
    return product ? GetConfigName(*product) : wxString();
}

wxString ScopeName(ConfigScope scope)
{
    switch (scope)
    {
    case kConfigShared:
        return wxS("Shared");
    case kConfigAlternate:
        return GetAppInfo().GetAlternateConfigName();
    case kConfigProduct:
        return GetProductConfigName();
    }
    return wxString();
}

// Closes the scope after one access: deleting the configuration writes it when it changed.
void FinishAccess(ConfigScope scope)
{
    delete scopeSlots[scope];
    scopeSlots[scope] = nullptr;
    // Only a global configuration that the store itself replaced is put back; one that the
    // application installed stays where it is.
    if (globalReplaced)
    {
        wxConfigBase::Set(savedGlobalConfig);
        savedGlobalConfig = nullptr;
        globalReplaced = false;
    }
}

// Turns the toolkit's logging on or off for a scope and puts the previous state back.
class LogSwitch
{
public:
    explicit LogSwitch(bool on) : previous(wxLog::EnableLogging(on)) {}
    ~LogSwitch() { wxLog::EnableLogging(previous); }

private:
    bool previous;
};

bool ParseInt64(const wxString& text, int64_t* value)
{
    wxLongLong_t v = 0;
    if (text.empty() || !text.ToLongLong(&v, 10)) return false;
    *value = static_cast<int64_t>(v);
    return true;
}

ConfigScope UpdateTimeScope()
{
    return HasAlternateConfigName() ? kConfigAlternate : kConfigProduct;
}

int64_t ReadTime(const wxString& key)
{
    wxString text;
    if (!ConfigReadString(UpdateTimeScope(), key, &text, wxString())) return 0;
    int64_t v = 0;
    return ParseInt64(text, &v) ? v : 0;
}

wxString FormatInt64(int64_t v)
{
    return wxString::Format(wxS("%lld"), static_cast<long long>(v));
}
} // namespace

wxString GetUserConfigRoot()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return wxString::FromUTF8(xdg);
    const char* home = std::getenv("HOME");
    wxString homeDir = (home && home[0]) ? wxString::FromUTF8(home) : wxGetHomeDir();
    return homeDir + wxS("/.config");
}

wxString GetUserConfigFolder()
{
    const wxString base = GetUserConfigRoot();
    wxString vendor = GetAppInfo().GetVendorName();
    if (vendor.empty()) return base;
    return base + wxS("/") + vendor;
}

wxString GetConfigFilePath(const wxString& configName)
{
    wxString folder = GetUserConfigFolder();
    if (!wxDirExists(folder)) CreateFolderPath(wxFileName::DirName(folder));
    return folder + wxS("/") + configName + wxS(" Preferences");
}

wxFileConfig* CreateFileConfig(const wxString& configName)
{
    wxString path = GetConfigFilePath(configName);
    wxLogNull quiet;
    auto* config = new wxFileConfig(configName, GetAppInfo().GetVendorName(), path, wxString(),
                                    wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE, wxConvAuto());
    // Values are taken as they stand: a "$HOME" in a stored path stays "$HOME".
    config->SetExpandEnvVars(false);
    return config;
}

wxFileConfig* OpenProductConfig()
{
    wxString name = RunningProductRegistryConfigName();
    if (name.empty()) name = GetProductConfigName();
    if (name.empty()) return nullptr;
    return CreateFileConfig(name);
}

wxFileConfig* OpenConfigScope(ConfigScope scope)
{
    if (scope < kConfigShared || scope > kConfigProduct) return nullptr;
    StartStore();
    if (!scopeSlots[scope])
    {
        wxString name = ScopeName(scope);
        if (name.empty()) return nullptr;
        scopeSlots[scope] = CreateFileConfig(name);
    }
    wxFileConfig* config = scopeSlots[scope];
    if (scope == kConfigProduct && !productSubPath.empty())
    {
        config->SetPath(wxS("/") + productSubPath);
        if (!globalReplaced)
        {
            savedGlobalConfig = wxConfigBase::Set(config);
            globalReplaced = true;
        }
    }
    else
    {
        config->SetPath(wxS("/"));
    }
    return config;
}

wxFileConfig* OpenSharedConfig()
{
    return OpenConfigScope(kConfigShared);
}

void CloseSharedConfig()
{
    FinishAccess(kConfigShared);
}

void InitSettingsStore(SettingsKeys* keys, const wchar_t* const* keyNames, int64_t count,
                       const wxString& configName, const wxString& subPath)
{
    if (keys) keys->SetTable(keyNames, count);
    StartStore();
    productConfigName = configName.empty() ? RunningProductRegistryConfigName() : configName;
    productSubPath = subPath;
}

wxString GetProductConfigName()
{
    if (!productConfigName.empty()) return productConfigName;
    // Before the application has set the store up (headless tools, tests of lower layers)
    // the running product's registry name serves, as it would after an empty set-up.
    wxString name = RunningProductRegistryConfigName();
    if (name.empty()) name = GetAppInfo().GetAppName();
    return name;
}

bool ConfigReadInt(ConfigScope scope, const wxString& key, int32_t* value)
{
    wxFileConfig* config = OpenConfigScope(scope);
    if (!config) return false;
    bool found = false;
    {
        wxLogNull quiet;
        long v = 0;
        if (config->Read(key, &v) && v >= INT32_MIN && v <= INT32_MAX)
        {
            *value = static_cast<int32_t>(v);
            found = true;
        }
    }
    FinishAccess(scope);
    return found;
}

bool ConfigReadString(ConfigScope scope, const wxString& key, wxString* out, const wxString& def)
{
    wxFileConfig* config = OpenConfigScope(scope);
    if (!config) return false;
    wxString text;
    bool found = false;
    {
        wxLogNull quiet;
        found = config->Read(key, &text);
    }
    FinishAccess(scope);
    if (found)
        *out = text;
    else if (!def.empty())
        *out = def;
    return found;
}

bool ConfigReadBool(ConfigScope scope, const wxString& key, bool* value)
{
    int32_t v = 0;
    if (!ConfigReadInt(scope, key, &v)) return false;
    *value = v != 0;
    return true;
}

void ConfigWriteInt(ConfigScope scope, const wxString& key, int32_t value)
{
    wxFileConfig* config = OpenConfigScope(scope);
    if (!config) return;
    // A failed write is worth a message: logging stays on until the file is written.
    LogSwitch logging(true);
    config->Write(key, static_cast<long>(value));
    FinishAccess(scope);
}

void ConfigWriteString(ConfigScope scope, const wxString& key, const wxString& value)
{
    wxFileConfig* config = OpenConfigScope(scope);
    if (!config) return;
    LogSwitch logging(true);
    config->Write(key, value);
    FinishAccess(scope);
}

void ConfigWriteBool(ConfigScope scope, const wxString& key, bool value)
{
    ConfigWriteInt(scope, key, value ? 1 : 0);
}

void ConfigDeleteEntry(const wxString& key)
{
    wxFileConfig* config = OpenConfigScope(kConfigProduct);
    if (!config) return;
    wxLogNull quiet;
    config->DeleteEntry(key, true);
    FinishAccess(kConfigProduct);
}

bool SharedConfigReadInt(const wxString& key, int32_t* value)
{
    return ConfigReadInt(kConfigShared, key, value);
}
bool SharedConfigReadString(const wxString& key, wxString* out, const wxString& def)
{
    return ConfigReadString(kConfigShared, key, out, def);
}
void SharedConfigWriteInt(const wxString& key, int32_t value)
{
    ConfigWriteInt(kConfigShared, key, value);
}
void SharedConfigWriteString(const wxString& key, const wxString& value)
{
    ConfigWriteString(kConfigShared, key, value);
}
bool ProductConfigReadInt(const wxString& key, int32_t* value)
{
    return ConfigReadInt(kConfigProduct, key, value);
}
bool ProductConfigReadString(const wxString& key, wxString* out, const wxString& def)
{
    return ConfigReadString(kConfigProduct, key, out, def);
}
void ProductConfigWriteInt(const wxString& key, int32_t value)
{
    ConfigWriteInt(kConfigProduct, key, value);
}
void ProductConfigWriteString(const wxString& key, const wxString& value)
{
    ConfigWriteString(kConfigProduct, key, value);
}

int32_t GetAppearance()
{
    if (GetAppInfo().GetVendorName().empty()) return 0;
    int32_t v = -1;
    if (ProductConfigReadInt(wxS("/Appearance"), &v) && v >= 0 && v <= 2) return v;
    return 0;
}

void SetAppearance(int32_t value)
{
    if (value == 0)
        ConfigDeleteEntry(wxS("/Appearance"));
    else
        ProductConfigWriteInt(wxS("/Appearance"), value);
}

wxString GetLanguageSetting(const wxString& def)
{
    wxString code;
    if (SharedConfigReadString(wxS("/Language"), &code)) return code;
    if (ProductConfigReadString(wxS("/Language"), &code)) return code;
    return def;
}

bool HasAlternateConfigName()
{
    return !GetAppInfo().GetAlternateConfigName().empty();
}

int64_t GetLastUpdateCheckTime()
{
    return ReadTime(wxS("LastCheckForUpdate"));
}

int64_t GetLastAskedUpdateCheckTime()
{
    return ReadTime(wxS("LastAskedCheckForUpdate"));
}

int64_t GetUpgradeData()
{
    return ReadTime(wxS("UpgradeData"));
}

void SetLastUpdateCheckTime()
{
    ConfigWriteString(UpdateTimeScope(), wxS("LastCheckForUpdate"), FormatInt64(WallClockSeconds()));
}

void SetLastAskedUpdateCheckTime()
{
    ConfigWriteString(UpdateTimeScope(), wxS("LastAskedCheckForUpdate"), FormatInt64(WallClockSeconds()));
}

void SetUpgradeData(int64_t value)
{
    ConfigWriteString(UpdateTimeScope(), wxS("UpgradeData"), FormatInt64(value));
}

wxString GetUpgradeInfo()
{
    wxString text;
    ConfigReadString(UpdateTimeScope(), wxS("UpgradeInfo"), &text, wxString());
    return text;
}

void SetUpgradeInfo(const wxString& text)
{
    ConfigWriteString(UpdateTimeScope(), wxS("UpgradeInfo"), text);
}

wxString GetInstallationBuildCode()
{
    wxString text;
    ProductConfigReadString(wxS("Installation/BuildCode"), &text);
    return text.Trim(true).Trim(false);
}

wxString GetInstallationProductToken()
{
    wxString text;
    ProductConfigReadString(wxS("Installation/ProductToken"), &text);
    return text.Trim(true).Trim(false);
}

bool CreateFolderPath(const wxFileName& path)
{
    const wxArrayString& dirs = path.GetDirs();
    if (dirs.empty()) return true;
    wxString current = path.IsAbsolute() ? wxString(wxS("/")) : wxString();
    for (const wxString& dir : dirs)
    {
        current += dir;
        struct stat st;
        if (::stat(current.fn_str(), &st) != 0)
        {
            if (::mkdir(current.fn_str(), 0777) != 0 && errno != EEXIST) return false;
        }
        else if (!S_ISDIR(st.st_mode))
        {
            return false;
        }
        current += wxS("/");
    }
    return true;
}
