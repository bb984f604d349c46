#include "privlibs/update/updatecheck.h"

#include <algorithm>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/protocol/http.h>
#include <wx/sckaddr.h>
#include <wx/tokenzr.h>
#include <wx/url.h>
#include <wx/utils.h>

#include "libs/guicontrols/base/openurl.h"
#include "libs/i18n/translate.h"
#include "libs/settings/appinfo.h"
#include "libs/settings/settingsstore.h"
#include "libs/settings/tcproduct.h"
#include "libs/settings/wallclock.h"
#include "libs/settings/weblinks.h"
#include "libs/wxapp/platformhelpers.h"
#include "libs/wxapp/tcapp.h"
#include "privlibs/update/tcaskupdatedialog.h"
#include "privlibs/update/tcupdatedialog.h"

const wchar_t* const kUpdateCheckEndpointKey = L"/Web/UpdateCheckEndpoint";
const wchar_t* const kUpdateNoticeEndpointKey = L"/Web/UpdateNoticeEndpoint";
const wchar_t* const kDownloadPageKey = L"/Web/DownloadPage";
const wchar_t* const kUpdateNoticeDomainKey = L"/Web/UpdateNoticeDomain";
const wchar_t* const kUpdateNoticeMarkerKey = L"/Web/UpdateNoticeMarker";
const wchar_t* const kUpdateReminderFreqKey = L"CheckForUpdateReminderFreq";

namespace updatecheck
{
namespace
{

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kFirstUpgradeDelayMs = 950400000;    // 11 days
constexpr int64_t kUpgradeRepeatMs = 9417600000;       // 109 days
constexpr int64_t kUpgradeFarAheadMs = 12960000000;    // 150 days

wxString SystemResolver(const wxString& host)
{
    wxIPV4address address;
    if (!address.Hostname(host)) return wxString();
    return address.IPAddress();
}

NameResolver resolver = SystemResolver;
int requestTimeout = kUpdateRequestTimeoutSeconds;
int32_t cachedFreq = -1;

wxString SharedText(const wchar_t* key)
{
    wxString text;
    SharedConfigReadString(key, &text);
    return text.Trim(true).Trim(false);
}

wxWindow* MainWindow()
{
    if (auto* app = dynamic_cast<tcApp*>(wxTheApp)) return app->GetMainWindow();
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

wxString AppName()
{
    return wxTheApp ? wxTheApp->GetAppDisplayName() : wxString();
}

// The fields every query to the service starts with.
wxString BaseQuery(const UpdateCheckResult& result)
{
    return wxString::Format(wxS("product=%s&version=%s&build=%s&platform=%s&lang=%s"), result.productName,
                            result.version, result.buildCode, GetAppInfo().GetPlatformString(),
                            GetLanguageCode(kCurrentLanguage));
}

// Only a web address may come from a reply: the desktop's opener would take a local path or
// any other scheme just as well, and the reply travels over plain HTTP.
bool IsWebAddress(const wxString& text)
{
    wxString rest;
    const wxString lower = text.Lower();
    if (lower.StartsWith(wxS("http://"), &rest) || lower.StartsWith(wxS("https://"), &rest))
        return !rest.empty() && rest[0] != '/' && rest.find_first_of(wxS(" \t\r\n\\")) == wxString::npos;
    return false;
}

void LogFromCheck(wxLogLevel level, const wxString& text)
{
    wxLogger(level, __FILE__, __LINE__, "DoCheckForUpdatesDialog", wxLOG_COMPONENT).Log(wxS("%s"), text);
}

// The reply's lines: "key=value", keys in any case; everything after the first "=" is the
// value.
void ParseReply(const wxString& reply, UpdateCheckResult& result)
{
    wxStringTokenizer lines(reply, wxS("\r\n"), wxTOKEN_STRTOK);
    while (lines.HasMoreTokens())
    {
        const wxString line = lines.GetNextToken();
        const size_t eq = line.find('=');
        if (eq == wxString::npos) continue;
        const wxString key = line.substr(0, eq).Lower();
        const wxString value = line.substr(eq + 1);
        if (key == wxS("latestversion"))
            result.latestVersion = value;
        else if (key == wxS("page"))
            result.page = value;
        else if (key == wxS("file"))
            result.file = value;
        else if (key == wxS("size"))
            result.size = value;
        else if (key == wxS("info"))
            result.info += value + wxS("\n");
        else if (key == wxS("upgrade"))
            result.upgrade = value;
    }
}

enum class Fetch
{
    NoReply,
    Complete,
    Cut,
};

// One GET. The body is kept only for an HTTP 200 answer read to its end within the limits.
Fetch FetchReply(const wxString& address, std::string& body)
{
    wxLogNull quiet;
    wxURL url(address);
    if (url.GetError() != wxURL_NOERR) return Fetch::NoReply;
    wxProtocol& protocol = url.GetProtocol();
    protocol.SetTimeout(requestTimeout);
    // A blocking socket would wait for a stalled server without any limit; this way every
    // wait for the connection, the answer and each piece of the body ends after the time-out.
    protocol.SetFlags(wxSOCKET_NONE);
    std::unique_ptr<wxInputStream> in(url.GetInputStream());
    if (!in) return Fetch::NoReply;
    auto* http = dynamic_cast<wxHTTP*>(&protocol);
    // A redirect or an error page is no reply of the service.
    if (!http || http->GetResponse() != 200) return Fetch::NoReply;

    const size_t announced = in->GetSize();
    char buffer[4096];
    while (body.size() <= kUpdateReplyLimitBytes)
    {
        in->Read(buffer, sizeof buffer);
        const size_t n = in->LastRead();
        body.append(buffer, n);
        if (n == 0) break;
    }
    if (body.size() > kUpdateReplyLimitBytes) return Fetch::Cut;
    // A stalled connection ends the reading by the time-out, not by the end of the body.
    if (protocol.LastError() == wxSOCKET_TIMEDOUT) return Fetch::Cut;
    if (announced != size_t(-1) && announced != 0 && body.size() < announced) return Fetch::Cut;
    return Fetch::Complete;
}

} // namespace

int32_t GetUpdateReminderFreq()
{
    if (cachedFreq < 0)
    {
        int32_t days = 30;
        ProductConfigReadInt(kUpdateReminderFreqKey, &days);
        cachedFreq = std::clamp<int32_t>(days, 0, 99);
    }
    return cachedFreq;
}

void SetUpdateReminderFreq(int32_t days)
{
    cachedFreq = std::clamp<int32_t>(days, 0, 99);
    ProductConfigWriteInt(kUpdateReminderFreqKey, cachedFreq);
}

void ForgetUpdateReminderFreq()
{
    cachedFreq = -1;
}

bool ShowUpdateReminder()
{
    const int32_t answer = AskIfUpdateCheckDue(int64_t(GetUpdateReminderFreq()) * kDayMs);
    if (answer == 0 && IsUpgradeInfoDue()) ShowUpgradeInfo();
    return answer == 2;
}

int32_t AskIfUpdateCheckDue(int64_t intervalMs)
{
    const int64_t now = WallClockSeconds();
    const int64_t sinceAsked = now - GetLastAskedUpdateCheckTime();
    if (0 < sinceAsked && sinceAsked < 86400) return 0;
    if (intervalMs == 0) return 0;
    // Without a service there is nothing to check.
    if (SharedText(kUpdateCheckEndpointKey).empty()) return 0;
    const int64_t last = GetLastUpdateCheckTime();
    if (last != 0)
    {
        const int64_t sinceCheckMs = (now - last) * 1000;
        if (0 < sinceCheckMs && sinceCheckMs < intervalMs) return 0;
    }
    SetLastAskedUpdateCheckTime();
    tcAskUpdateDialog dialog(MainWindow());
    return dialog.ShowModal() == wxID_YES ? 2 : 1;
}

bool IsUpgradeInfoDue()
{
    const int64_t now = WallClockMilliseconds();
    const int64_t due = GetUpgradeData();
    if (due == 0)
    {
        SetUpgradeData((now + kFirstUpgradeDelayMs) / 1000);
        return false;
    }
    if (due == -1) return true;
    const int64_t dueMs = due * 1000;
    return now > dueMs || now + kUpgradeFarAheadMs < dueMs;
}

bool ShowUpgradeInfo()
{
    wxString text = GetUpgradeInfo();
    if (text.empty()) return false;
    const wxUniChar marker = text[0];
    if (marker == '^' || marker == '?') text.Remove(0, 1);
    if (text.empty() || text == wxS("_")) return false;
    if (marker != '^' && marker != '?')
        text += wxS("\n\n") + wxString(Translate(L"Would you like to visit our website for more information or a trial version?"));

    const wxString caption = wxString::Format(wxString(Translate(L"%s Upgrade Information")), AppName());
    const long style = marker == '^' ? (wxOK | wxICON_INFORMATION | wxCENTRE) : (wxYES_NO | wxICON_QUESTION | wxCENTRE);
    wxMessageDialog box(MainWindow(), text, caption, style);
    if (box.ShowModal() == wxID_YES && marker != '^') OpenUpgradePage(kRunningProductId);
    SetUpgradeData((WallClockMilliseconds() + kUpgradeRepeatMs) / 1000);
    return true;
}

void DoCheckForUpdatesDialog(const wxString& productName, const wxString& version, const wxString& buildCode,
                             const wxString& oemText)
{
    UpdateCheckResult result;
    result.productName = productName;
    result.version = version;
    if (IsProductInstalled(kRunningProductId))
    {
        result.productName = GetProductName(kSuiteProductId);
        result.version = GetSuiteVersion();
    }
    result.buildCode = buildCode;
    result.oemText = oemText;
    {
        // The user waits for the answer; the windows take no input meanwhile.
        wxWindowDisabler noInput;
        wxBusyInfo busy(wxString(Translate(L"Checking for updates...")), MainWindow());
        RunUpdateRequest(result, GetInstallationProductToken());
    }
    if (result.status != kUpdateBrokenReply) SetLastUpdateCheckTime();
    if (!result.upgrade.empty() && result.upgrade != GetUpgradeInfo()) SetUpgradeInfo(result.upgrade);

    switch (result.status)
    {
    case kUpdateNoReply:
    case kUpdateBrokenReply:
        LogFromCheck(wxLOG_Error, Translate(L"Unable to connect to the server."));
        break;
    case kUpdateNewerVersion:
    {
        const wxString message = Translate(L"An update has been found.\n\nDo you want to go to the download page?");
        bool go = false;
        if (!result.info.empty())
        {
            tcUpdateDialog dialog(message, result.info);
            go = dialog.ShowModal() == wxID_YES;
        }
        else
            go = AskYesNo(message, MainWindow());
        if (go) OpenUrl(IsWebAddress(result.page) ? result.page : SharedText(kDownloadPageKey));
        break;
    }
    default:
        LogFromCheck(wxLOG_Message, Translate(L"There are no updates."));
        break;
    }
}

void RunCheckForUpdatesCommand(wxWindow*)
{
    // The toolkit's application name carries the generation ("Ornaxo Vell 9"), which the
    // service tells the products apart by.
    const wxString name = wxTheApp ? wxTheApp->GetAppName() : wxString();
    DoCheckForUpdatesDialog(name, GetAppInfo().GetVersionString(), GetInstallationBuildCode(), wxString());
}

void RunUpdateRequest(UpdateCheckResult& result, const wxString& productToken)
{
    if (!productToken.empty()) ShowUpdateNotice(result, productToken);

    wxString query = BaseQuery(result);
    if (!result.oemText.empty()) query += wxString::Format(wxS("&oem=%s"), result.oemText);
    const int32_t oem = GetAppInfo().GetOemCode();
    if (oem != 'B') query += wxString::Format(wxS("&vc=%x"), unsigned(oem));
    query.Replace(wxS(" "), wxEmptyString);

    result.status = kUpdateNoReply;
    const wxString endpoint = SharedText(kUpdateCheckEndpointKey);
    if (endpoint.empty()) return;

    std::string body;
    const Fetch fetch = FetchReply(endpoint + query, body);
    if (fetch == Fetch::NoReply) return;
    if (fetch == Fetch::Cut)
    {
        result.status = kUpdateBrokenReply;
        return;
    }
    // One character per byte, as the service writes plain 8-bit text.
    wxString reply;
    reply.reserve(body.size());
    for (unsigned char c : body)
        reply += wxUniChar(unsigned(c));
    if (reply.empty()) return;
    if (reply.length() <= 3)
    {
        result.status = kUpdateBrokenReply;
        return;
    }
    ParseReply(reply, result);
    result.status = !result.latestVersion.empty() && result.latestVersion.CmpNoCase(result.version) != 0
                        ? kUpdateNewerVersion
                        : kUpdateNoNewerVersion;
}

void ShowUpdateNotice(const UpdateCheckResult& result, const wxString& productToken)
{
    if (productToken.empty()) return;
    const wxString domain = SharedText(kUpdateNoticeDomainKey);
    const wxString marker = SharedText(kUpdateNoticeMarkerKey);
    const wxString endpoint = SharedText(kUpdateNoticeEndpointKey);
    if (domain.empty() || marker.empty() || endpoint.empty()) return;
    const wxString answer = resolver(wxS("notice-") + productToken + wxS(".") + domain);
    if (answer.empty() || answer != marker) return;
    OpenUrl(endpoint + BaseQuery(result) + wxS("&vd=") + productToken);
}

void SetNameResolver(NameResolver r)
{
    resolver = r ? r : SystemResolver;
}

void SetUpdateRequestTimeout(int seconds)
{
    requestTimeout = seconds > 0 ? seconds : kUpdateRequestTimeoutSeconds;
}

} // namespace updatecheck
