#include <wx/textctrl.h>

#include "libs/settings/tcproduct.h"
#include "privlibs/update/tcupdatedialog.h"
#include "privlibs/update/tests/httpstub.h"
#include "privlibs/update/tests/updatetestenv.h"

namespace
{
using namespace updatetest;
namespace gui = testsupport::gui;

class UpdateRequest : public UpdateTest
{
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        SharedConfigWriteString(kUpdateCheckEndpointKey, wxString::FromUTF8(stub.Endpoint()));
        platform = app.GetPlatformString();
        platform.Replace(wxS(" "), wxEmptyString);
    }
    // The request target the stub saw for one check.
    wxString QueryOf(UpdateCheckResult result)
    {
        stub.Answer(HttpStub::Ok("latestversion=9.0.2"));
        const size_t before = stub.Requests().size();
        updatecheck::RunUpdateRequest(result, wxString());
        const std::vector<std::string> requests = stub.Requests();
        if (requests.size() != before + 1) return wxS("(no request)");
        return wxString::FromUTF8(requests.back());
    }

    HttpStub stub;
    wxString platform;
};

TEST_F(UpdateRequest, TheQueryNamesProductVersionBuildPlatformLanguageAndEdition)
{
    const wxString base = wxS("/check.php?product=OrnaxoVell9&version=9.0.2&build=&platform=") + platform +
                          wxS("&lang=en_GB");
    // As the main window and the preferences' button send it: the toolkit's application name,
    // not the shorter name shown to the user.
    {
        LogCatcher log;
        stub.Answer(HttpStub::Ok("latestversion=9.0.2"));
        wxTheApp->SetAppDisplayName(wxS("Ornaxo Vell"));
        updatecheck::RunCheckForUpdatesCommand();
        wxTheApp->SetAppDisplayName(wxS("Ornaxo Vell 9"));
        ASSERT_EQ(stub.Requests().size(), 1u);
        EXPECT_EQ(wxString::FromUTF8(stub.Requests()[0]), base);
    }

    struct Case
    {
        const char* what;
        int32_t oem;
        const char* build;
        const char* oemText;
        const char* version;
        const char* expectedTail;
    };
    const Case cases[] = {
        {"ordinary edition: no edition code", 'B', "", "", "9.0.2", ""},
        {"edition 'D' in lower-case hexadecimal", 'D', "", "", "9.0.2", "&vc=44"},
        {"edition 0xA5", 0xA5, "", "", "9.0.2", "&vc=a5"},
        {"an OEM text comes before the edition code", 'D', "", "Photo Shop", "9.0.2", "&oem=PhotoShop&vc=44"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        app.SetOemCode(c.oem);
        UpdateCheckResult r;
        r.productName = wxS("Ornaxo Vell 9");
        r.version = wxString::FromUTF8(c.version);
        r.buildCode = wxString::FromUTF8(c.build);
        r.oemText = wxString::FromUTF8(c.oemText);
        EXPECT_EQ(QueryOf(r), base + wxString::FromUTF8(c.expectedTail));
    }

    // Every blank goes, wherever it stood.
    app.SetOemCode('B');
    UpdateCheckResult r;
    r.productName = wxS(" Ornaxo  Vell 9 ");
    r.version = wxS("9.0 .2");
    r.buildCode = wxS("b 17");
    EXPECT_EQ(QueryOf(r), wxS("/check.php?product=OrnaxoVell9&version=9.0.2&build=b17&platform=") + platform +
                              wxS("&lang=en_GB"));
}

TEST_F(UpdateRequest, ReplyTable)
{
    const std::string kib100(100 * 1024, 'x');
    struct Case
    {
        const char* what;
        std::string answer;
        HttpStub::After after;
        bool silent;
        // -1: nothing logged.
        int level;
        const char* logged;
        bool timeStored;
        // Empty: no yes/no box and no dialog; else the dialog's details or "box".
        const char* offer;
        const char* opened;
        const char* upgradeStored;
    };
    const std::string noUpdate = "latestversion=9.0.2";
    const char* kNoConnection = "Unable to connect to the server.";
    const char* kNoUpdates = "There are no updates.";
    const char* kDownload = "https://example.invalid/download";
    const Case cases[] = {
        {"an empty reply", HttpStub::Ok(""), HttpStub::After::Close, false, wxLOG_Error, kNoConnection, true, "", "", ""},
        {"three characters", HttpStub::Ok("abc"), HttpStub::After::Close, false, wxLOG_Error, kNoConnection, false, "",
         "", ""},
        {"the running version", HttpStub::Ok(noUpdate), HttpStub::After::Close, false, wxLOG_Message, kNoUpdates, true,
         "", "", ""},
        {"no latest version at all", HttpStub::Ok("page=https://x.invalid/\r\n"), HttpStub::After::Close, false,
         wxLOG_Message, kNoUpdates, true, "", "", ""},
        {"an older version counts as an update", HttpStub::Ok("latestversion=9.0.1"), HttpStub::After::Close, false, -1,
         "", true, "box", kDownload, ""},
        {"keys in any case, the last repeat wins, values may hold '='",
         HttpStub::Ok("LATESTVERSION=9.1\r\nPage=https://a.invalid/one\r\n\r\npage=https://b.invalid/get?x=1&y=2=3\r\n"
                      "junk line\r\nother=1\r\n"),
         HttpStub::After::Close, false, -1, "", true, "box", "https://b.invalid/get?x=1&y=2=3", ""},
        {"two info lines", HttpStub::Ok("latestversion=9.1\ninfo=a\ninfo=b\n"), HttpStub::After::Close, false, -1, "",
         true, "a\nb\n", kDownload, ""},
        {"a new upgrade notice is kept", HttpStub::Ok("latestversion=9.0.2\nupgrade=?Version 10 is out"),
         HttpStub::After::Close, false, wxLOG_Message, kNoUpdates, true, "", "", "?Version 10 is out"},
        {"a redirect is no reply",
         "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 19\r\n\r\n" + noUpdate,
         HttpStub::After::Close, false, wxLOG_Error, kNoConnection, true, "", "", ""},
        {"a server error is no reply", "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 19\r\n\r\n" + noUpdate,
         HttpStub::After::Close, false, wxLOG_Error, kNoConnection, true, "", "", ""},
        {"a reply over the size limit is broken", HttpStub::Ok(noUpdate + "\n" + kib100), HttpStub::After::Close, false,
         wxLOG_Error, kNoConnection, false, "", "", ""},
        {"a reply without a length over the size limit is broken", "HTTP/1.0 200 OK\r\n\r\n" + noUpdate + "\n" + kib100,
         HttpStub::After::Close, false, wxLOG_Error, kNoConnection, false, "", "", ""},
        {"a body that stalls before its announced end is broken",
         "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + noUpdate + "\n", HttpStub::After::Stall, false, wxLOG_Error,
         kNoConnection, false, "", "", ""},
        {"a connection closed before the announced end is broken",
         "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + noUpdate + "\n", HttpStub::After::Close, false,
         wxLOG_Error, kNoConnection, false, "", "", ""},
        {"a body without a length that stalls is broken", "HTTP/1.0 200 OK\r\n\r\n" + noUpdate + "\n",
         HttpStub::After::Stall, false, wxLOG_Error, kNoConnection, false, "", "", ""},
        {"a server that never answers gives no reply", "", HttpStub::After::Close, true, wxLOG_Error, kNoConnection,
         true, "", "", ""},
        {"a local file as the page opens the download page", HttpStub::Ok("latestversion=9.1\npage=file:///x.html"),
         HttpStub::After::Close, false, -1, "", true, "box", kDownload, ""},
        {"a script as the page opens the download page", HttpStub::Ok("latestversion=9.1\npage=javascript:alert(1)"),
         HttpStub::After::Close, false, -1, "", true, "box", kDownload, ""},
        {"a path as the page opens the download page", HttpStub::Ok("latestversion=9.1\npage=/etc/passwd"),
         HttpStub::After::Close, false, -1, "", true, "box", kDownload, ""},
    };
    updatecheck::SetUpdateRequestTimeout(1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProductConfigWriteString(wxS("LastCheckForUpdate"), wxS("0"));
        SetUpgradeInfo(wxS("^old notice"));
        opened.clear();
        stub.Answer(c.answer, c.after, c.silent);
        wxString details;
        LogCatcher log;
        Answerer answer(GTK_RESPONSE_YES, wxID_YES,
                        [&](wxDialog* d)
                        {
                            if (auto* u = dynamic_cast<tcUpdateDialog*>(d)) details = u->GetDetailsText()->GetValue();
                            d->EndModal(wxID_YES);
                        });
        updatecheck::DoCheckForUpdatesDialog(wxS("Ornaxo Vell 9"), wxS("9.0.2"), wxString(), wxString());

        if (c.level < 0)
            EXPECT_TRUE(log.entries.empty());
        else
        {
            ASSERT_EQ(log.entries.size(), 1u);
            EXPECT_EQ(log.entries[0].level, wxLogLevel(c.level));
            EXPECT_EQ(log.entries[0].text, wxString::FromUTF8(c.logged));
            EXPECT_EQ(log.entries[0].function, wxS("DoCheckForUpdatesDialog"));
        }
        EXPECT_EQ(GetLastUpdateCheckTime(), c.timeStored ? nowMs / 1000 : 0);
        const wxString offer = wxString::FromUTF8(c.offer);
        if (offer.empty())
            EXPECT_TRUE(answer.seen.empty());
        else if (offer == wxS("box"))
        {
            ASSERT_EQ(answer.seen.size(), 1u);
            EXPECT_EQ(answer.seen[0].message,
                      wxS("An update has been found.\n\nDo you want to go to the download page?"));
            EXPECT_TRUE(answer.seen[0].style & wxYES_NO);
        }
        else
        {
            ASSERT_EQ(answer.seen.size(), 1u);
            EXPECT_EQ(details, offer);
        }
        if (*c.opened)
        {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], wxString::FromUTF8(c.opened));
        }
        else
            EXPECT_TRUE(opened.empty());
        EXPECT_EQ(GetUpgradeInfo(), *c.upgradeStored ? wxString::FromUTF8(c.upgradeStored) : wxS("^old notice"));
    }
}

TEST_F(UpdateRequest, TheOfferDeclinedOpensNothing)
{
    for (bool withInfo : {false, true})
    {
        SCOPED_TRACE(withInfo ? "update dialog" : "yes/no box");
        opened.clear();
        stub.Answer(HttpStub::Ok(withInfo ? "latestversion=9.1\ninfo=x" : "latestversion=9.1"));
        Answerer answer(GTK_RESPONSE_NO, wxID_NO);
        updatecheck::DoCheckForUpdatesDialog(wxS("Ornaxo Vell 9"), wxS("9.0.2"), wxString(), wxString());
        EXPECT_EQ(answer.seen.size(), 1u);
        EXPECT_TRUE(opened.empty());
    }
}

TEST_F(UpdateRequest, NoServiceNoConnection)
{
    struct Case
    {
        const char* what;
        wxString endpoint;
    };
    const Case cases[] = {
        {"no check endpoint configured", wxString()},
        {"a refused connection", wxS("http://127.0.0.1:1/check.php?")},
        {"not an address", wxS("check.php?")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SharedConfigWriteString(kUpdateCheckEndpointKey, c.endpoint);
        ProductConfigWriteString(wxS("LastCheckForUpdate"), wxS("0"));
        UpdateCheckResult r;
        r.productName = wxS("Ornaxo Vell 9");
        r.version = wxS("9.0.2");
        r.status = 3;
        updatecheck::RunUpdateRequest(r, wxString());
        EXPECT_EQ(r.status, kUpdateNoReply);

        LogCatcher log;
        updatecheck::DoCheckForUpdatesDialog(wxS("Ornaxo Vell 9"), wxS("9.0.2"), wxString(), wxString());
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].level, wxLogLevel(wxLOG_Error));
        EXPECT_EQ(GetLastUpdateCheckTime(), nowMs / 1000) << "the reminder waits a full interval";
    }
    EXPECT_TRUE(stub.Requests().empty());
}

TEST_F(UpdateRequest, TheNoticeProbe)
{
    SharedConfigWriteString(kUpdateNoticeDomainKey, wxS("updates.invalid"));
    SharedConfigWriteString(kUpdateNoticeMarkerKey, wxS("10.1.2.3"));
    SharedConfigWriteString(kUpdateNoticeEndpointKey, wxS("https://notice.invalid/showupdate.php?"));
    const wxString notice = wxS("https://notice.invalid/showupdate.php?product=Ornaxo%20Vell%209&version=9.0.2&build=b1"
                                "&platform=") +
                            platform + wxS("&lang=en_GB&vd=AB");
    struct Case
    {
        const char* what;
        const char* token;
        const char* answer;
        const char* resolvedHost;
        bool opens;
    };
    const Case cases[] = {
        {"no token: no probe", "", "10.1.2.3", "", false},
        {"the marker opens the notice page", "AB", "10.1.2.3", "notice-AB.updates.invalid", true},
        {"another address opens nothing", "AB", "10.1.2.4", "notice-AB.updates.invalid", false},
        {"a failed resolution opens nothing", "AB", "", "notice-AB.updates.invalid", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProductConfigWriteString(wxS("Installation/ProductToken"), wxString::FromUTF8(c.token));
        ProductConfigWriteString(wxS("Installation/BuildCode"), wxS("b1"));
        resolverAnswer = wxString::FromUTF8(c.answer);
        resolved.clear();
        opened.clear();
        stub.Answer(HttpStub::Ok("latestversion=9.0.2"));
        LogCatcher log;
        updatecheck::RunCheckForUpdatesCommand();
        if (*c.resolvedHost)
        {
            ASSERT_EQ(resolved.size(), 1u);
            EXPECT_EQ(resolved[0], wxString::FromUTF8(c.resolvedHost));
        }
        else
            EXPECT_TRUE(resolved.empty());
        if (c.opens)
        {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], notice);
        }
        else
            EXPECT_TRUE(opened.empty());
        // The check itself goes on after the probe.
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].text, wxS("There are no updates."));
    }
}

} // namespace
