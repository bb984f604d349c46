/*
 * Builds web page addresses from an endpoint stored in the shared configuration and checks them as
 * whole strings. Opening is tested with a recording function in place of a browser. The opener and
 * the language outlive a test, so both are put back after use.
 */
#include <vector>

#include "libs/i18n/translate.h"
#include "libs/settings/settingsstore.h"
#include "libs/settings/tcproduct.h"
#include "libs/settings/tests/settingstestenv.h"
#include "libs/settings/weblinks.h"

namespace
{
// Shared by the tests, so each one that records clears it first.
std::vector<wxString> opened;
void RecordUrl(const wxString& url)
{
    opened.push_back(url);
}

class WebLinksTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        // Must come first, as it installs the application answers and the temporary configuration
        // folder.
        SettingsTest::SetUp();
        SetLanguage(0);
        // Differs between systems, so the expected addresses are built from the same answer.
        platform = app.GetPlatformString();
    }
    wxString platform;
};

TEST_F(WebLinksTest, NoEndpointNoAddress)
{
    EXPECT_EQ(GetWebPageUrl(wxS("home"), 39), wxString());
    opened.clear();
    SetUrlOpener(RecordUrl);
    OpenHomePage();
    SetUrlOpener(nullptr);
    EXPECT_TRUE(opened.empty());
}

TEST_F(WebLinksTest, AddressesCarryProductPlatformVersionLanguageAndEdition)
{
    SharedConfigWriteString(kWebPageEndpointKey, wxS("https://pages.example/visit.php"));
    const wxString base = wxS("https://pages.example/visit.php?page=");
    struct Case
    {
        const wchar_t* page;
        int32_t id;
        int32_t oem;
        wxString expected;
    };
    // The version appears only for the running product, here 39 and 25, and not for 37. The "vc"
    // part is missing for 'B' and otherwise holds the code in hexadecimal: 'D' gives 44. Id 28 has
    // no product and becomes "Unknown".
    const Case cases[] = {
        {L"home", 39, 'B',
         base + wxS("home&product=Ornaxo_Vell_9&platform=") + platform + wxS("&version=9.0.2&lang=en_GB")},
        {L"support", 25, 'B',
         base + wxS("support&product=Ornaxo_Vell_9&platform=") + platform + wxS("&version=9.0.2&lang=en_GB")},
        {L"home", 37, 'B', base + wxS("home&product=Zibb&platform=") + platform + wxS("&lang=en_GB")},
        {L"home", 37, 'D', base + wxS("home&product=Zibb&platform=") + platform + wxS("&lang=en_GB&vc=44")},
        {L"help", 39, 0xA5,
         base + wxS("help&product=Ornaxo_Vell_9&platform=") + platform +
             wxS("&version=9.0.2&lang=en_GB&vc=a5")},
        {L"home", 28, 'B', base + wxS("home&product=Unknown&platform=") + platform + wxS("&lang=en_GB")},
    };
    for (const Case& c : cases)
    {
        app.SetOemCode(c.oem);
        EXPECT_EQ(GetWebPageUrl(c.page, c.id), c.expected) << c.page << " " << c.id;
    }
    app.SetOemCode('B');
    // An empty version drops the whole parameter, even for the running product.
    app.SetVersionString(wxString());
    EXPECT_EQ(GetHomePageUrl(39).Find(wxS("&version=")), wxNOT_FOUND);

    opened.clear();
    SetUrlOpener(RecordUrl);
    OpenUpgradePage(37);
    SetUrlOpener(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].StartsWith(base + wxS("upgrade&product=Zibb")));
}

TEST_F(WebLinksTest, LanguagePartFollowsTheCurrentLanguage)
{
    SharedConfigWriteString(kWebPageEndpointKey, wxS("https://pages.example/visit.php"));
    SetLanguage(7);
    EXPECT_TRUE(GetSupportPageUrl(37).EndsWith(wxS("&lang=de_DE")));
    SetLanguage(0);
}
} // namespace
