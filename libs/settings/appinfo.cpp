#include "libs/settings/appinfo.h"

#include <cstdio>
#include <wx/app.h>
#include <wx/utils.h>

#include "libs/settings/bundlepath.h"
#include "ovversion.h"

DefaultAppInfo::DefaultAppInfo()
    : productId(25), version(kProductVersion), oemCode('B'), vendor(wxS("Telmarc"))
{
}

wxString DefaultAppInfo::GetPlatformString() const
{
    // The operating system's major and minor version with the "i" suffix and "-64", the
    // same shape the update service knows from the other platforms.
    int major = 0, minor = 0;
    wxGetOsVersion(&major, &minor);
    return wxString::Format(wxS("linux%d.%d%s-64"), major, minor, wxS("i"));
}

wxString DefaultAppInfo::GetAppName() const
{
    if (!appName.empty()) return appName;
    // The console base class: these headless layers never see the GUI application class.
    if (wxAppConsole* instance = wxAppConsole::GetInstance()) return instance->GetAppName();
    return wxString();
}

wxString DefaultAppInfo::GetBundlePath() const
{
    if (!bundlePath.empty()) return bundlePath;
    return ::GetBundlePath().GetFullPath();
}

namespace
{
AppInfo* installedInfo = nullptr;
}

DefaultAppInfo& GetDefaultAppInfo()
{
    static DefaultAppInfo info;
    return info;
}

AppInfo& GetAppInfo()
{
    if (installedInfo) return *installedInfo;
    return GetDefaultAppInfo();
}

void SetAppInfo(AppInfo* info)
{
    installedInfo = info;
}

int32_t ReadOemCodeFile(int32_t productId, const wxString& path)
{
    bool shipsOemFile = (productId >= 1 && productId <= 8) || (productId >= 11 && productId <= 16) ||
                        (productId >= 18 && productId <= 25) || productId == 32;
    if (!shipsOemFile || path.empty()) return 'B';
    FILE* f = std::fopen(path.utf8_str().data(), "rb");
    if (!f) return 'B';
    int32_t code = 'B';
    if (std::fseek(f, -1, SEEK_END) == 0)
    {
        int c = std::fgetc(f);
        if (c == 'D' || c == 'E' || c == 'M' || c == 0xA5) code = c;
    }
    std::fclose(f);
    return code;
}
