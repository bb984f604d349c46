// What the update check's tests share: the running product's answers (name, version, edition),
// a clock the test sets, the browser and the notice probe's resolver replaced by recorders, and
// the toolkit's log caught.
#pragma once

#include <functional>
#include <typeinfo>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/log.h>

#include "libs/guicontrols/base/openurl.h"
#include "libs/settings/appinfo.h"
#include "libs/settings/settingsstore.h"
#include "libs/settings/wallclock.h"
#include "libs/settings/weblinks.h"
#include "privlibs/update/updatecheck.h"
#include "testsupport/gui/guitest.h"

namespace updatetest
{

inline int64_t nowMs = 0;
inline int64_t TestClock()
{
    return nowMs;
}
constexpr int64_t kDay = 86400;

inline std::vector<wxString> opened;
inline void RecordBrowser(const wxString& url)
{
    opened.push_back(url);
}

inline std::vector<wxString> resolved;
inline wxString resolverAnswer;
inline wxString RecordResolver(const wxString& host)
{
    resolved.push_back(host);
    return resolverAnswer;
}

struct LogEntry
{
    wxLogLevel level;
    wxString text;
    wxString function;
};

class LogCatcher : public wxLog
{
public:
    LogCatcher() { previous = wxLog::SetActiveTarget(this); }
    ~LogCatcher() override { wxLog::SetActiveTarget(previous); }
    std::vector<LogEntry> entries;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        entries.push_back({level, msg, wxString::FromUTF8(info.func ? info.func : "")});
    }

private:
    wxLog* previous = nullptr;
};

class UpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.SetVersionString(wxS("9.0.2"));
        app.SetOemCode('B');
        SetAppInfo(&app);
        appName = wxTheApp->GetAppName();
        wxTheApp->SetAppName(wxS("Ornaxo Vell 9"));
        wxTheApp->SetAppDisplayName(wxS("Ornaxo Vell 9"));
        nowMs = int64_t(1800000000) * 1000;
        SetWallClock(TestClock);
        opened.clear();
        resolved.clear();
        resolverAnswer.clear();
        SetBrowserLauncher(RecordBrowser);
        InstallUrlOpener();
        updatecheck::SetNameResolver(RecordResolver);
        updatecheck::ForgetUpdateReminderFreq();
        SharedConfigWriteString(kDownloadPageKey, wxS("https://example.invalid/download"));
    }
    void TearDown() override
    {
        updatecheck::SetNameResolver(nullptr);
        updatecheck::SetUpdateRequestTimeout(0);
        updatecheck::ForgetUpdateReminderFreq();
        SetBrowserLauncher(nullptr);
        SetUrlOpener(nullptr);
        SetWallClock(nullptr);
        SetAppInfo(nullptr);
        wxTheApp->SetAppName(appName);
        testsupport::gui::FlushEvents();
    }

    DefaultAppInfo app;
    wxString appName;
};

} // namespace updatetest

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

namespace updatetest
{

// Answers every dialog shown while it lives: the toolkit's message boxes (native on GTK) with
// a GTK response, the system's own dialogs through an action or with an end code.
class Answerer : public wxModalDialogHook
{
public:
    struct Seen
    {
        wxString caption;
        wxString message;
        long style = 0;
        // Valid only while the dialog is shown.
        wxDialog* dialog = nullptr;
        std::string type;
    };

    Answerer(int gtkResponse, int endCode, std::function<void(wxDialog*)> act = {})
        : response(gtkResponse), code(endCode), action(std::move(act))
    {
        Register();
    }
    ~Answerer() override { Unregister(); }
    std::vector<Seen> seen;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        seen.push_back({box ? box->GetCaption() : dialog->GetTitle(), box ? box->GetMessage() : wxString(),
                        box ? box->GetMessageDialogStyle() : 0, box ? nullptr : dialog, typeid(*dialog).name()});
        if (box)
            dialog->CallAfter(
                [this, dialog]
                {
                    GtkWidget* widget = static_cast<GtkWidget*>(dialog->GetHandle());
                    if (!widget) return;
                    testsupport::gui::PumpUntil([&] { return gtk_widget_get_mapped(widget) != FALSE; });
                    gtk_dialog_response(GTK_DIALOG(widget), response);
                });
        else
            dialog->CallAfter(
                [this, dialog]
                {
                    testsupport::gui::PumpUntil([&] { return dialog->IsShownOnScreen(); });
                    if (action)
                        action(dialog);
                    else
                        dialog->EndModal(code);
                });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    int response;
    int code;
    std::function<void(wxDialog*)> action;
};

} // namespace updatetest
