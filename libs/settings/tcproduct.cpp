#include "libs/settings/tcproduct.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/log.h>

#include "libs/settings/appinfo.h"
#include "libs/settings/settingsstore.h"

namespace
{
struct ProductRow
{
    const wchar_t* name;
    int32_t id;
};

// Ascending ids; 28, 33 and 36 were never given out.
const ProductRow kProductRows[kProductRowCount] = {
    {L"Ornaxo Express", 0}, {L"Lumigrade", 1},        {L"Lumigrade 2", 2},    {L"Lumigrade 3", 3},
    {L"Framewise", 4},      {L"Framewise 2", 5},      {L"Framewise 3", 6},    {L"Framewise 4", 7},
    {L"Chromatel", 8},      {L"Chromatel Studio", 9}, {L"Pixelwright", 10},   {L"Pixelwright 2", 11},
    {L"Pixelwright 3", 12}, {L"Grainline", 13},       {L"Grainline 2", 14},   {L"Grainline 3", 15},
    {L"Grainline 4", 16},   {L"Ornaxo Vell Pro", 17}, {L"Ornaxo Vell 2", 18}, {L"Ornaxo Vell 3", 19},
    {L"Ornaxo Vell 4", 20}, {L"Ornaxo Vell 5", 21},   {L"Ornaxo Vell 6", 22}, {L"Ornaxo Vell 7", 23},
    {L"Ornaxo Vell 8", 24}, {L"Ornaxo Vell 9", 25},   {L"Tintrel", 26},       {L"Qorm", 27},
    {L"Qorm Studio", 29},   {L"Sharpwell", 30},       {L"Sharpwell 2", 31},   {L"Sharpwell 3", 32},
    {L"Noisefall", 34},     {L"Noisefall 2", 35},     {L"Zibb", 37},          {L"Telmarc Suite", 38},
};

// Products whose settings files lie where the settings store keeps its own.
bool IsMigrationFileId(int32_t id)
{
    switch (id)
    {
    case 5:
    case 6:
    case 7:
    case 14:
    case 15:
    case 16:
    case 23:
    case 24:
    case 25:
    case 32:
        return true;
    default:
        return false;
    }
}

std::vector<std::unique_ptr<tcProduct>>& Registry()
{
    static std::vector<std::unique_ptr<tcProduct>> registry;
    return registry;
}

bool registryBuilt = false;
int32_t installedState[kProductRowCount] = {};
bool installFolderCached = false;
wxString cachedInstallFolder;

int32_t ResolveId(int32_t id)
{
    return id == kRunningProductId ? GetAppInfo().GetProductId() : id;
}

wxString RowName(int32_t row)
{
    if (row < 0 || row >= kProductRowCount) return wxString();
    return kProductRows[row].name;
}
} // namespace

wxArrayString tcProduct::GetConfigNames() const
{
    wxArrayString names;
    names.Add(GetProductName(id));
    return names;
}

wxArrayString tcProductOxp1::GetConfigNames() const
{
    wxArrayString names = tcProduct::GetConfigNames();
    names.Add(wxS("Ornaxo Vell"));
    names.Add(wxS("Tessel Vell"));
    return names;
}

wxArrayString tcProductOxe1::GetConfigNames() const
{
    wxArrayString names = tcProduct::GetConfigNames();
    names.Add(wxS("Ornaxo Lite"));
    names.Add(wxS("Tessel Express"));
    return names;
}

wxArrayString tcProductQorm::GetConfigNames() const
{
    wxArrayString names = tcProduct::GetConfigNames();
    names.Add(wxS("Qorm Classic"));
    return names;
}

wxArrayString tcProductZibb::GetConfigNames() const
{
    wxArrayString names = tcProduct::GetConfigNames();
    names.Add(GetProductName(GetId()) + wxS("\\") + GetAppInfo().GetVendorName());
    return names;
}

void BuildProductRegistry()
{
    if (registryBuilt) return;
    registryBuilt = true;
    auto& registry = Registry();
    registry.push_back(std::make_unique<tcProductOxp1>());
    registry.push_back(std::make_unique<tcProductOxe1>());
    registry.push_back(std::make_unique<tcProductQorm>());
    registry.push_back(std::make_unique<tcProductZibb>());
    for (const ProductRow& row : kProductRows)
    {
        if (row.id == 17 || row.id == 0 || row.id == 27 || row.id == 37) continue;
        registry.push_back(std::make_unique<tcProduct>(row.id));
    }
}

int32_t GetProductCount()
{
    return static_cast<int32_t>(Registry().size());
}

const tcProduct* GetProductAt(int32_t index)
{
    if (index < 0 || index >= GetProductCount()) return nullptr;
    return Registry()[index].get();
}

const tcProduct* FindProduct(int32_t id)
{
    id = ResolveId(id);
    for (const auto& product : Registry())
        if (product->GetId() == id) return product.get();
    return nullptr;
}

wxString GetConfigName(const tcProduct& product)
{
    wxArrayString names = product.GetConfigNames();
    return names.empty() ? wxString() : names[0];
}

int32_t GetProductRow(int32_t id)
{
    id = ResolveId(id);
    for (int32_t row = 0; row < kProductRowCount; ++row)
        if (kProductRows[row].id == id) return row;
    return -1;
}

wxString GetProductName(int32_t id)
{
    return RowName(GetProductRow(id));
}

wxString GetProductToken(int32_t row)
{
    if (row < 0 || row >= kProductRowCount) return wxS("Unknown");
    wxString token = RowName(row);
    token.Replace(wxS(" "), wxS("_"));
    return token;
}

wxString GetProductBundleName(int32_t id)
{
    return GetProductName(id) + wxS(".app");
}

wxString GetProductConfigFilePath(const tcProduct& product)
{
    if (!IsMigrationFileId(product.GetId())) return wxString();
    return GetConfigFilePath(GetConfigName(product));
}

wxString FindInstalledProductPath(int32_t id)
{
    id = ResolveId(id);
    int32_t row = GetProductRow(id);
    if (row < 0) return wxString();
    bool running = id == GetAppInfo().GetProductId();

    // From a bundle's Contents/MacOS folder, three levels up is the folder holding the bundle.
    wxFileName code(GetAppInfo().GetBundlePath());
    wxFileName folder = wxFileName::DirName(code.GetPath());
    for (int i = 0; i < 3 && folder.GetDirCount() > 0; ++i)
        folder.RemoveLastDir();
    wxString base = folder.GetPath();

    if (!running) installedState[row] = 2;
    bool found = !code.GetFullPath().empty() &&
                 wxDirExists(base + wxFileName::GetPathSeparator() + GetProductBundleName(id));
    if (running)
    {
        if (installedState[row] == 0) installedState[row] = found ? 1 : 2;
    }
    else if (found)
    {
        installedState[row] = 1;
    }
    return found ? base : wxString();
}

wxString GetProductInstallFolder(int32_t id)
{
    id = ResolveId(id);
    if (id == GetAppInfo().GetProductId())
    {
        if (!installFolderCached)
        {
            cachedInstallFolder = FindInstalledProductPath(id);
            installFolderCached = true;
        }
        return cachedInstallFolder;
    }
    return FindInstalledProductPath(id);
}

bool IsProductInstalled(int32_t id)
{
    id = ResolveId(id);
    if (id != GetAppInfo().GetProductId()) return false;
    int32_t row = GetProductRow(id);
    if (row < 0) return false;
    if (IsSuiteEdition()) return installedState[row] == 1;
    installedState[row] = 2;
    return false;
}

int32_t GetProductInstalledState(int32_t row)
{
    if (row < 0 || row >= kProductRowCount) return 0;
    return installedState[row];
}

bool IsSuiteEdition()
{
    wxString alternate = GetAppInfo().GetAlternateConfigName();
    return !alternate.empty() && alternate.IsSameAs(GetProductName(kSuiteProductId), false);
}

wxString ReadSuiteVersion(const wxString& fallback)
{
    BuildProductRegistry();
    wxString version;
    if (const tcProduct* suite = FindProduct(kSuiteProductId))
    {
        for (const wxString& name : suite->GetConfigNames())
        {
            if (!wxFileExists(GetConfigFilePath(name))) continue;
            std::unique_ptr<wxFileConfig> config(CreateFileConfig(name));
            wxLogNull quiet;
            if (config->Read(wxS("Version"), &version)) break;
        }
    }
    size_t limit = std::max<size_t>(10, 2 * fallback.length());
    if (version.empty() || version.length() > limit) return fallback;
    return version;
}

wxString StripVersionSuffix(const wxString& name)
{
    size_t n = name.length();
    if (n < 2) return name;
    wxUniChar last = name[n - 1];
    if (last >= '0' && last <= '9' && wxIsspace(name[n - 2])) return name.Left(n - 2);
    return name;
}
