// Persistent settings in text configuration files, one file per configuration name in the
// maker's folder of the user's configuration folder. Every typed access opens its scope's
// file, reads or writes one key and closes it again, so each change reaches the disk at
// once. GUI thread only; nothing here is locked.
#pragma once

#include <cstdint>
#include <wx/string.h>

class wxFileConfig;
class wxFileName;
class SettingsKeys;

enum ConfigScope
{
    kConfigShared = 0,
    kConfigAlternate = 1,
    kConfigProduct = 2,
};

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config.
wxString GetUserConfigRoot();
// The vendor folder in the user's configuration folder. Not created here.
wxString GetUserConfigFolder();

// The full path of a configuration's file ("<name> Preferences" in the vendor folder);
// creates the vendor folder, with any missing parents, when it does not exist.
wxString GetConfigFilePath(const wxString& configName);

// A new configuration object of that name (the caller deletes it, which writes changes).
// A missing or unreadable file gives an empty configuration without a message.
wxFileConfig* CreateFileConfig(const wxString& configName);

// The running product's own configuration for work on many keys; the caller deletes it.
wxFileConfig* OpenProductConfig();

// The cached configuration of a scope, opened when closed; null when the scope has no name.
wxFileConfig* OpenConfigScope(ConfigScope scope);
// Keeps the shared configuration open for several accesses through the returned object.
wxFileConfig* OpenSharedConfig();
void CloseSharedConfig();

// Sets up the store: fills the keys object (when given) and sets the product configuration
// name (empty: the running product's first registry configuration name) and sub-path.
void InitSettingsStore(SettingsKeys* keys, const wchar_t* const* keyNames, int64_t count,
                       const wxString& configName, const wxString& subPath);
// The product configuration name in use.
wxString GetProductConfigName();

// Typed accesses. Reads return whether the key was found; outputs stay as they are when
// it was not (a non-empty default string is taken instead).
bool ConfigReadInt(ConfigScope scope, const wxString& key, int32_t* value);
bool ConfigReadString(ConfigScope scope, const wxString& key, wxString* out, const wxString& def);
bool ConfigReadBool(ConfigScope scope, const wxString& key, bool* value);
void ConfigWriteInt(ConfigScope scope, const wxString& key, int32_t value);
void ConfigWriteString(ConfigScope scope, const wxString& key, const wxString& value);
void ConfigWriteBool(ConfigScope scope, const wxString& key, bool value);
// Deletes a key of the product scope, and its group when that becomes empty.
void ConfigDeleteEntry(const wxString& key);

bool SharedConfigReadInt(const wxString& key, int32_t* value);
bool SharedConfigReadString(const wxString& key, wxString* out, const wxString& def = wxString());
void SharedConfigWriteInt(const wxString& key, int32_t value);
void SharedConfigWriteString(const wxString& key, const wxString& value);
bool ProductConfigReadInt(const wxString& key, int32_t* value);
bool ProductConfigReadString(const wxString& key, wxString* out, const wxString& def = wxString());
void ProductConfigWriteInt(const wxString& key, int32_t value);
void ProductConfigWriteString(const wxString& key, const wxString& value);

// The store's own keys.
int32_t GetAppearance();
void SetAppearance(int32_t value);
wxString GetLanguageSetting(const wxString& def);
bool HasAlternateConfigName();
int64_t GetLastUpdateCheckTime();
int64_t GetLastAskedUpdateCheckTime();
int64_t GetUpgradeData();
void SetLastUpdateCheckTime();
void SetLastAskedUpdateCheckTime();
void SetUpgradeData(int64_t value);
wxString GetUpgradeInfo();
void SetUpgradeInfo(const wxString& text);
// Values of the installation in the product scope ("Installation/BuildCode",
// "Installation/ProductToken"), sent with the update check; empty when none was set.
wxString GetInstallationBuildCode();
wxString GetInstallationProductToken();

// Creates every missing folder of the path's folder part, from the root down; false as
// soon as one cannot be made.
bool CreateFolderPath(const wxFileName& path);
