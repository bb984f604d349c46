// What the settings store, the product registry and the web links need to know about the
// running application. The application object answers these once the shell exists; until
// then, and in every headless program, a default stands in that answers as the running
// product does. Tests install their own answers.
#pragma once

#include <cstdint>
#include <wx/string.h>

class AppInfo
{
public:
    virtual ~AppInfo() = default;

    // The running product's id in the product registry; 0xFFFFFF: not a registered product.
    virtual int32_t GetProductId() const = 0;
    virtual wxString GetVersionString() const = 0;
    // Name of a second product configuration; empty when the application names none.
    virtual wxString GetAlternateConfigName() const = 0;
    // The platform text sent in web links and by the update check.
    virtual wxString GetPlatformString() const = 0;
    // 'B' for the ordinary edition; 'D', 'E', 'M' or 0xA5 for the special ones.
    virtual int32_t GetOemCode() const = 0;
    virtual wxString GetVendorName() const = 0;
    // The toolkit's application name: the last resort for the product configuration name.
    virtual wxString GetAppName() const = 0;
    // The file of the running code; installed products are looked for beside its bundle.
    virtual wxString GetBundlePath() const = 0;
};

constexpr int32_t kNoRegisteredProduct = 0xFFFFFF;

// Answers what the running product answers; every answer can be changed (for tests).
class DefaultAppInfo : public AppInfo
{
public:
    DefaultAppInfo();

    int32_t GetProductId() const override { return productId; }
    wxString GetVersionString() const override { return version; }
    wxString GetAlternateConfigName() const override { return alternateName; }
    wxString GetPlatformString() const override;
    int32_t GetOemCode() const override { return oemCode; }
    wxString GetVendorName() const override { return vendor; }
    wxString GetAppName() const override;
    wxString GetBundlePath() const override;

    void SetProductId(int32_t id) { productId = id; }
    void SetVersionString(const wxString& v) { version = v; }
    void SetAlternateConfigName(const wxString& n) { alternateName = n; }
    void SetOemCode(int32_t code) { oemCode = code; }
    void SetVendorName(const wxString& v) { vendor = v; }
    void SetAppName(const wxString& n) { appName = n; }
    void SetBundlePath(const wxString& p) { bundlePath = p; }

private:
    int32_t productId;
    wxString version;
    wxString alternateName;
    int32_t oemCode;
    wxString vendor;
    wxString appName;
    wxString bundlePath;
};

// The current answers: the installed object, or the process-wide default.
AppInfo& GetAppInfo();
// Installs an application-information object (not owned); null goes back to the default.
void SetAppInfo(AppInfo* info);
// The process-wide default, for callers (tests) that change single answers.
DefaultAppInfo& GetDefaultAppInfo();

// The OEM code stored as the last byte of an "Oem" file; 'B' when the file is missing,
// empty, unreadable or ends in another byte, or when the product id is not one of those
// that ship such a file.
int32_t ReadOemCodeFile(int32_t productId, const wxString& path);
