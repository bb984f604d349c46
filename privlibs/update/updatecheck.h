// The update check. On request (the main window's command, the preferences' "Check Now") and
// as a start-up reminder, the maker's update service is asked over HTTP whether a newer
// version exists, and the download page is offered. The service can leave an upgrade notice
// in its reply, which is shown at long intervals. The service is not part of the system: its
// addresses are settings without built-in values, and without them nothing is asked.
// GUI thread only; the request blocks under a busy message.
#pragma once

#include <cstdint>
#include <wx/string.h>

class wxWindow;

// The reply fields, the request fields and the outcome of one request.
struct UpdateCheckResult
{
    wxString latestVersion;
    wxString page;
    wxString file;
    wxString size;
    wxString info;
    wxString upgrade;

    wxString productName;
    wxString version;
    wxString buildCode;
    wxString oemText;

    int32_t status = 0;
};

enum UpdateCheckStatus : int32_t
{
    // No connection, no HTTP 200 answer, or an empty reply.
    kUpdateNoReply = 0,
    // One to three characters, or a reply cut short by the time-out or the size limit.
    kUpdateBrokenReply = 1,
    kUpdateNoNewerVersion = 2,
    kUpdateNewerVersion = 3,
};

// Shared settings: the check script (ending in "check.php?"), the notice page (ending in
// "showupdate.php?"), the download page, the notice probe's domain and its marker address.
extern const wchar_t* const kUpdateCheckEndpointKey;
extern const wchar_t* const kUpdateNoticeEndpointKey;
extern const wchar_t* const kDownloadPageKey;
extern const wchar_t* const kUpdateNoticeDomainKey;
extern const wchar_t* const kUpdateNoticeMarkerKey;
extern const wchar_t* const kUpdateReminderFreqKey;

// The reply is read for at most this long without data, and up to this many bytes.
constexpr int kUpdateRequestTimeoutSeconds = 15;
constexpr size_t kUpdateReplyLimitBytes = 64 * 1024;

namespace updatecheck
{

// The start-up reminder; true when the user chose to check now.
bool ShowUpdateReminder();
// 0 not due (or nothing to ask: no check endpoint), 1 asked and declined, 2 asked and
// accepted. The interval is in milliseconds; 0 switches the question off.
int32_t AskIfUpdateCheckDue(int64_t intervalMs);
// Days between reminders, 0-99 (0: off); read once per process.
int32_t GetUpdateReminderFreq();
// Stores the frequency (kept within 0-99) and updates the cached value.
void SetUpdateReminderFreq(int32_t days);

bool IsUpgradeInfoDue();
// True when the notice was shown.
bool ShowUpgradeInfo();

// The whole interactive check.
void DoCheckForUpdatesDialog(const wxString& productName, const wxString& version, const wxString& buildCode,
                             const wxString& oemText);
// The check as the main window's command and the preferences' button run it: the
// application's name and version, the installation's build code and no OEM text.
void RunCheckForUpdatesCommand(wxWindow* parent = nullptr);

// Sends the request with the result's request fields and fills the reply fields and status.
void RunUpdateRequest(UpdateCheckResult& result, const wxString& productToken);
// The notice probe: opens the notice page when the probe's host resolves to the marker.
void ShowUpdateNotice(const UpdateCheckResult& result, const wxString& productToken);

// Answers the first IPv4 address of a host name as dotted text, empty when it has none.
// The default asks the system's resolver; tests put their own here (null restores it).
using NameResolver = wxString (*)(const wxString& host);
void SetNameResolver(NameResolver resolver);

// For tests: a shorter time-out of the request (0 restores the standard one), and the next
// GetUpdateReminderFreq reads the setting again.
void SetUpdateRequestTimeout(int seconds);
void ForgetUpdateReminderFreq();

} // namespace updatecheck
