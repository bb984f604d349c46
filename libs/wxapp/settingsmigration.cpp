#include "libs/wxapp/settingsmigration.h"

#include <memory>
#include <vector>
#include <wx/confbase.h>
#include <wx/fileconf.h>

#include "libs/settings/tcproduct.h"

namespace
{
std::vector<wxString> excludedKeys;

// A configuration as the product kept it: its own file for the products whose files lie in
// the settings folder, the toolkit's default per-user file for the others.
std::unique_ptr<wxFileConfig> OpenProductSettings(const tcProduct& product)
{
    auto config =
        std::make_unique<wxFileConfig>(GetConfigName(product), wxString(), GetProductConfigFilePath(product),
                                       wxString(), wxCONFIG_USE_LOCAL_FILE, wxConvAuto());
    // Values move over exactly as they were stored; "$HOME" in a path stays "$HOME", as the
    // settings store itself never expands them either.
    config->SetExpandEnvVars(false);
    return config;
}

bool HasOwnSettings(wxConfigBase& config)
{
    wxString name;
    long cookie = 0;
    for (bool more = config.GetFirstEntry(name, cookie); more; more = config.GetNextEntry(name, cookie))
        if (!IsExcludedMigrationKey(name)) return true;
    return false;
}

void CopyEntry(wxConfigBase& source, wxConfigBase& destination, const wxString& name)
{
    switch (source.GetEntryType(name))
    {
    case wxConfigBase::Type_String:
    {
        wxString text;
        if (source.Read(name, &text)) destination.Write(name, text);
        break;
    }
    case wxConfigBase::Type_Boolean:
    {
        bool value = false;
        if (source.Read(name, &value)) destination.Write(name, value);
        break;
    }
    case wxConfigBase::Type_Integer:
    {
        long value = 0;
        if (source.Read(name, &value)) destination.Write(name, value);
        break;
    }
    case wxConfigBase::Type_Float:
    {
        double value = 0;
        if (source.Read(name, &value)) destination.Write(name, value);
        break;
    }
    case wxConfigBase::Type_Unknown:
        break;
    }
}
} // namespace

bool IsExcludedMigrationKey(const wxString& name)
{
    for (const wxString& key : excludedKeys)
        if (key == name) return true;
    return false;
}

void CopyConfig(wxConfigBase& source, wxConfigBase& destination)
{
    // Names first: entering a group while enumerating would move the enumeration.
    std::vector<wxString> entries, groups;
    wxString name;
    long cookie = 0;
    for (bool more = source.GetFirstEntry(name, cookie); more; more = source.GetNextEntry(name, cookie))
        entries.push_back(name);
    for (bool more = source.GetFirstGroup(name, cookie); more; more = source.GetNextGroup(name, cookie))
        groups.push_back(name);

    for (const wxString& entry : entries)
        if (!IsExcludedMigrationKey(entry)) CopyEntry(source, destination, entry);

    for (const wxString& group : groups)
    {
        const wxString path = source.GetPath();
        source.SetPath(group);
        destination.SetPath(group);
        CopyConfig(source, destination);
        source.SetPath(path.empty() ? wxString(wxS("/")) : path);
        destination.SetPath(path.empty() ? wxString(wxS("/")) : path);
    }
}

void MigrateSettings(int32_t productId)
{
    BuildProductRegistry();
    const tcProduct* current = FindProduct(productId);
    if (!current) return;

    excludedKeys = {wxS("InstallationDir"), wxS("LastAskedCheckForUpdate"), wxS("LastCheckForUpdate"),
                    wxS("UpgradeData")};
    std::unique_ptr<wxFileConfig> destination = OpenProductSettings(*current);
    // The times of the update check are written before anything else the user sets, so
    // they alone do not count as settings of the current product.
    if (!HasOwnSettings(*destination))
    {
        const wxString line = StripVersionSuffix(GetProductName(productId));
        for (int32_t id = productId - 1; id >= 0; --id)
        {
            const tcProduct* older = FindProduct(id);
            if (!older || StripVersionSuffix(GetProductName(id)) != line) break;
            std::unique_ptr<wxFileConfig> source = OpenProductSettings(*older);
            if (source->GetNumberOfEntries(false) > 0 || source->GetNumberOfGroups(false) > 0)
            {
                CopyConfig(*source, *destination);
                break;
            }
        }
    }
    excludedKeys.clear();
    // Closing writes the file, and only when the copy changed it.
    destination.reset();
}
