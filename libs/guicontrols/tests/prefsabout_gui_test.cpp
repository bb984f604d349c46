// The about box: its title, the release date in the languages that write it their own way,
// the credited names broken into lines, the "&lang=" escape and clicked links.
#include <gtest/gtest.h>

#include <wx/html/htmlcell.h>

#include "libs/guicontrols/base/openurl.h"
#include "libs/guicontrols/prefsabout.h"
#include "libs/guicontrols/tests/prefstestsupport.h"
#include "libs/settings/settingsstore.h"
#include "libs/settings/weblinks.h"

namespace
{
using namespace prefstest;

// At namespace scope because the browser launcher is a plain function pointer and cannot carry any
// state. A test has to clear it before use.
wxString opened;
void RecordUrl(const wxString& url)
{
    opened = url;
}

// Name i is the i-th letter repeated, so every name differs from the others and line lengths can
// be counted exactly. The letters last for 26 names.
wxArrayString Names(int count, int length)
{
    wxArrayString names;
    for (int i = 0; i < count; ++i)
        names.push_back(wxString(wxChar('a' + i), size_t(length)));
    return names;
}

TEST(AboutBox, TitleNamesProductAndVersion)
{
    {
        wxAboutDialog d(nullptr, "Ornaxo Vell 9", "9.1", wxArrayString(), "Jul 26 2024");
        EXPECT_EQ(d.GetTitle(), "About Ornaxo Vell 9 9.1");
        EXPECT_TRUE(d.GetPageSource().Contains("<center><b>Ornaxo Vell 9 9.1</b>&nbsp;(Intel)</center>"));
    }
    wxAboutDialog d(nullptr, "Ornaxo Vell 9", "", wxArrayString(), "Jul 26 2024");
    // With an empty version the title must not end in the blank that would separate the two parts.
    EXPECT_EQ(d.GetTitle(), "About Ornaxo Vell 9");
    // The header keeps the blank of "name version".
    EXPECT_TRUE(d.GetPageSource().Contains("<b>Ornaxo Vell 9 </b>"));
}

TEST(AboutBox, ReleaseDateByLanguage)
{
    wxDateTime date;
    ASSERT_TRUE(date.ParseDate("Jul 26 2024"));
    // The month name is taken from the same date formatting, so the expectations hold whatever
    // locale the test runs in.
    const wxString month = date.Format("%B");
    // German puts a period after the day, Japanese runs from year to day with its own signs after
    // the year and the day, and other languages get day, month and year with blanks between.
    EXPECT_EQ(FormatReleaseDate(date, "de_DE"), "26. " + month + " 2024");
    EXPECT_EQ(FormatReleaseDate(date, "ja_JP"), wxString(L"2024\u5e74") + month + wxString(L"26\u65e5"));
    EXPECT_EQ(FormatReleaseDate(date, "fr_FR"), "26 " + month + " 2024");

    wxAboutDialog d(nullptr, "Ornaxo Vell 9", "9.1", wxArrayString(), "Jul 26 2024");
    EXPECT_TRUE(d.GetPageSource().Contains("Release date:</td><td>26 " + month + " 2024</td>"));
    // The year of the notice comes from the release date, not from the clock.
    EXPECT_TRUE(d.GetPageSource().Contains("2024 Ornaxo"));
    // An unreadable date is shown as it is and the notice takes the current year.
    wxAboutDialog odd(nullptr, "Ornaxo Vell 9", "9.1", wxArrayString(), "sometime");
    EXPECT_TRUE(odd.GetPageSource().Contains("<td>sometime</td>"));
    EXPECT_TRUE(odd.GetPageSource().Contains(wxString::Format("%d Ornaxo", wxDateTime::Now().GetYear())));
}

TEST(AboutBox, CreditedNames)
{
    wxAboutDialog none(nullptr, "Ornaxo Vell 9", "9.1", wxArrayString(), "Jul 26 2024");
    // Without names both the rule and the heading are left out, so no empty section remains.
    EXPECT_FALSE(none.GetPageSource().Contains("<hr>"));
    EXPECT_FALSE(none.GetPageSource().Contains("Special thanks to:"));

    const wxArrayString eleven = Names(11, 10);
    const wxString joined = JoinCreditedNames(eleven);
    const wxString first = joined.BeforeFirst('<');
    // Six names fit on the first line: 6 * 10 letters, 5 separators of 2 characters and the comma
    // kept at the break make 71. The blank after that comma is replaced by the line break.
    EXPECT_EQ(first.length(), 71u);
    EXPECT_TRUE(first.EndsWith(eleven[5] + ","));
    // AfterFirst() drops the '<' itself, so the rest starts with "br>". The other five names
    // follow without a further break.
    EXPECT_EQ(joined.AfterFirst('<'), "br>" + eleven[6] + ", " + eleven[7] + ", " + eleven[8] + ", " + eleven[9] +
                                          ", " + eleven[10]);
    EXPECT_EQ(JoinCreditedNames(Names(1, 5)), "aaaaa");

    wxAboutDialog some(nullptr, "Ornaxo Vell 9", "9.1", eleven, "Jul 26 2024");
    EXPECT_TRUE(some.GetPageSource().Contains("<hr>Special thanks to:<br><br>" + joined + "</font></body></html>"));
}

TEST(AboutBox, LinksAreEscapedAndOpenInTheBrowser)
{
    // Stored before the dialog is created, because the page source is read right after
    // construction and must already hold the address.
    SharedConfigWriteString(kWebPageEndpointKey, "https://pages.example/visit.php");
    wxAboutDialog d(nullptr, "Ornaxo Vell 9", "9.1", wxArrayString(), "Jul 26 2024");
    const wxString page = d.GetPageSource();
    EXPECT_FALSE(page.Contains("&lang="));
    // %6C is the percent-encoded letter l, so a server still reads the parameter as "lang", while
    // the page no longer contains "&lang", which is also the name of an HTML entity.
    EXPECT_TRUE(page.Contains("&%6Cang="));
    EXPECT_TRUE(page.Contains("<a href=\"https://pages.example/visit.php"));

    // Replaces the real browser for the click below; the null pointer at the end takes the
    // recorder out again.
    SetBrowserLauncher(&RecordUrl);
    opened.clear();
    wxHtmlLinkInfo link("https://pages.example/visit.php?page=home&%6Cang=en");
    d.GetPage()->OnLinkClicked(link);
    // The address reaches the launcher exactly as it stands in the link, with the escape still in
    // place.
    EXPECT_EQ(opened, "https://pages.example/visit.php?page=home&%6Cang=en");
    SetBrowserLauncher(nullptr);
}

// Needs a state in which no web address is stored. The two captions then appear as plain text
// instead of as links that lead nowhere.
TEST(AboutBox, WithoutAddressesTheLinkTextsStandAlone)
{
    wxAboutDialog d(nullptr, "Ornaxo Vell 9", "9.1", wxArrayString(), "Jul 26 2024");
    EXPECT_FALSE(d.GetPageSource().Contains("<a "));
    EXPECT_TRUE(d.GetPageSource().Contains("<center>Visit Website<br><br>Get Support</center>"));
}

TEST(AboutBox, ClosesWithItsButtonAndShows)
{
    int shown = 0;
    // Has to exist before the dialog is opened: a modal dialog blocks the call until it is closed,
    // and this callback is what closes it. The counter shows that exactly one dialog came up.
    gui::ModalAnswerer answer([&](wxDialog* d) {
        ++shown;
        gui::SaveScreenshot(d);
        Press(d, wxID_CANCEL);
    });
    ShowAboutDialogFromShell(nullptr, "Ornaxo Vell 9", "9.1", 7, "Tessel: Telmarc", "Jul 26 2024", wxArrayString());
    EXPECT_EQ(shown, 1);
}
} // namespace
