// Addresses of the maker's web pages (support, home, help, upgrade) with the product,
// platform, version, language and edition in the query.
#pragma once

#include <cstdint>
#include <wx/string.h>

// The page script's address (scheme, host and path ending in "visit.php") is a setting of
// the shared configuration under this key; nothing is built in.
extern const wchar_t* const kWebPageEndpointKey;

// Empty when no endpoint is configured.
wxString GetWebPageUrl(const wxString& page, int32_t id);
wxString GetSupportPageUrl(int32_t id);
wxString GetHomePageUrl(int32_t id);
wxString GetHelpPageUrl(int32_t id);

// Opens an address in the browser; the user interface installs the opener. Without one,
// or with an empty address, nothing happens.
using UrlOpener = void (*)(const wxString& url);
void SetUrlOpener(UrlOpener opener);
void OpenSupportPage(int32_t id);
void OpenHomePage();
void OpenUpgradePage(int32_t id);
