/*
 * Puts together page addresses from the endpoint in the shared configuration and facts about the
 * product and application. The Get functions return the text, and the Open functions pass it to
 * the installed opener. Without an endpoint the address is empty and nothing is opened.
 */
#include "libs/settings/weblinks.h"

#include "libs/i18n/translate.h"
#include "libs/settings/appinfo.h"
#include "libs/settings/settingsstore.h"
#include "libs/settings/tcproduct.h"

const wchar_t* const kWebPageEndpointKey = L"/Web/PageEndpoint";

namespace
{
UrlOpener urlOpener = nullptr;

void OpenPage(const wxString& page, int32_t id)
{
    wxString url = GetWebPageUrl(page, id);
    // Without an opener the call does nothing.
    if (urlOpener && !url.empty()) urlOpener(url);
}
} // namespace

wxString GetWebPageUrl(const wxString& page, int32_t id)
{
    wxString endpoint;
    SharedConfigReadString(kWebPageEndpointKey, &endpoint);
    endpoint.Trim(true).Trim(false);
    if (endpoint.empty()) return wxString();

    const AppInfo& app = GetAppInfo();
    int32_t resolved = id == kRunningProductId ? app.GetProductId() : id;
    wxString url = endpoint + wxS("?page=") + page;
    url += wxString::Format(wxS("&product=%s&platform=%s"), GetProductToken(GetProductRow(resolved)),
                            app.GetPlatformString());
    wxString version = app.GetVersionString();
    // The version known here is the running product's, so it is left out for others.
    if (resolved == app.GetProductId() && !version.empty())
        url += wxString::Format(wxS("&version=%s"), version);
    wxString lang = GetLanguageCode(kCurrentLanguage);
    if (!lang.empty()) url += wxString::Format(wxS("&lang=%s"), lang);
    int32_t oem = app.GetOemCode();
    // 'B' is the default and is not sent; 0xA5 gives "&vc=a5".
    if (oem != 'B') url += wxString::Format(wxS("&vc=%x"), static_cast<unsigned>(oem));
    return url;
}

wxString GetSupportPageUrl(int32_t id)
{
    return GetWebPageUrl(wxS("support"), id);
}

wxString GetHomePageUrl(int32_t id)
{
    return GetWebPageUrl(wxS("home"), id);
}

wxString GetHelpPageUrl(int32_t id)
{
    return GetWebPageUrl(wxS("help"), id);
}

void SetUrlOpener(UrlOpener opener)
{
    urlOpener = opener;
}

void OpenSupportPage(int32_t id)
{
    OpenPage(wxS("support"), id);
}

void OpenHomePage()
{
    OpenPage(wxS("home"), kRunningProductId);
}

void OpenUpgradePage(int32_t id)
{
    OpenPage(wxS("upgrade"), id);
}
