/*
 * Checks the product table and what is derived from it: names, tokens, configuration names, file
 * paths and the search for installed products. The registry is shared by the whole process, and
 * tests that look up entries build it first, so each can run alone. Tests that touch files or
 * replace application answers use the settings fixture, while the pure lookups do without it.
 */
#include <set>
#include <wx/fileconf.h>

#include "libs/settings/settingsstore.h"
#include "libs/settings/tcproduct.h"
#include "libs/settings/tests/settingstestenv.h"

namespace
{
TEST(ProductRegistry, NamesByIdWithTheRunningProductStandIn)
{
    struct Case
    {
        int32_t id;
        const wchar_t* name;
    };
    // 39 stands in for the running product and so gives the same name as 25. The ids with an empty
    // name have no product.
    const Case cases[] = {{39, L"Ornaxo Vell 9"},
                          {25, L"Ornaxo Vell 9"},
                          {18, L"Ornaxo Vell 2"},
                          {24, L"Ornaxo Vell 8"},
                          {28, L""},
                          {33, L""},
                          {36, L""},
                          {40, L""},
                          {-1, L""}};
    for (const Case& c : cases)
        EXPECT_EQ(GetProductName(c.id), wxString(c.name)) << c.id;
    EXPECT_EQ(GetProductBundleName(39), wxS("Ornaxo Vell 9.app"));
}

TEST(ProductRegistry, IsBuiltOnceWithTheSubclassEntriesFirst)
{
    // The second call must add nothing; the count below would show doubled rows.
    BuildProductRegistry();
    BuildProductRegistry();
    ASSERT_EQ(GetProductCount(), kProductRowCount);
    const int32_t firstIds[] = {17, 0, 27, 37};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GetProductAt(i)->GetId(), firstIds[i]);
    // The count itself is the first index past the end and gives null.
    EXPECT_EQ(GetProductAt(kProductRowCount), nullptr);

    // Sets drop duplicates, so a size equal to the row count proves that no id or name occurs
    // twice.
    std::set<int32_t> ids;
    std::set<wxString> names;
    for (int32_t i = 0; i < GetProductCount(); ++i)
    {
        const tcProduct* p = GetProductAt(i);
        ids.insert(p->GetId());
        names.insert(GetConfigName(*p));
        EXPECT_EQ(FindProduct(p->GetId()), p);
        EXPECT_FALSE(GetConfigName(*p).empty());
    }
    EXPECT_EQ(ids.size(), size_t(kProductRowCount));
    EXPECT_EQ(names.size(), size_t(kProductRowCount)) << "display names are distinct";
    EXPECT_EQ(ids.count(28) + ids.count(33) + ids.count(36), 0u);
    EXPECT_EQ(FindProduct(39), FindProduct(25));
    EXPECT_EQ(FindProduct(28), nullptr);
}

TEST(ProductRegistry, ConfigurationNamesOfTheSubclassEntries)
{
    BuildProductRegistry();
    // The order matters: the product's current name comes first and the alternatives follow.
    wxArrayString first = FindProduct(17)->GetConfigNames();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], GetProductName(17));
    EXPECT_EQ(first[1], wxS("Ornaxo Vell"));
    EXPECT_EQ(first[2], wxS("Tessel Vell"));
    EXPECT_EQ(StripVersionSuffix(GetProductName(17)), GetProductName(17))
        << "the first edition's name carries no generation number";
    EXPECT_EQ(FindProduct(0)->GetConfigNames().size(), 3u);
    EXPECT_EQ(FindProduct(27)->GetConfigNames().size(), 2u);
    wxArrayString zibb = FindProduct(37)->GetConfigNames();
    ASSERT_EQ(zibb.size(), 2u);
    // This alternative is built from the product's own name, a backslash and the vendor name. An
    // ordinary entry such as 25 has just the one name.
    EXPECT_EQ(zibb[1], GetProductName(37) + wxS("\\Telmarc"));
    EXPECT_EQ(FindProduct(25)->GetConfigNames().size(), 1u);
}

TEST(ProductRegistry, TokensAndVersionSuffixes)
{
    int32_t row = GetProductRow(25);
    ASSERT_GE(row, 0);
    EXPECT_EQ(GetProductToken(row), wxS("Ornaxo_Vell_9"));
    // Any row outside the table gives "Unknown", so the -1 that GetProductRow returns for an id
    // without a product can be passed straight on.
    EXPECT_EQ(GetProductToken(-1), wxS("Unknown"));
    EXPECT_EQ(GetProductToken(kProductRowCount), wxS("Unknown"));
    EXPECT_EQ(GetProductRow(28), -1);
    EXPECT_EQ(GetProductRow(39), row);

    struct Case
    {
        const wchar_t* in;
        const wchar_t* out;
    };
    // Only one digit after a blank or tab is cut, together with that blank. "Vell 10" stays
    // because a digit, not a blank, stands before the last one, and "9" stays because nothing
    // precedes it. " 9" leaves an empty text.
    const Case cases[] = {{L"Ornaxo Vell 9", L"Ornaxo Vell"},
                          {L"Ornaxo Vell", L"Ornaxo Vell"},
                          {L"Vell 10", L"Vell 10"},
                          {L"Vell9", L"Vell9"},
                          {L" 9", L""},
                          {L"9", L"9"},
                          {L"", L""},
                          {L"Vell\t3", L"Vell"}};
    for (const Case& c : cases)
        EXPECT_EQ(StripVersionSuffix(c.in), wxString(c.out)) << c.in;
}

TEST_F(SettingsTest, SuiteVersionIsReadWithAPlausibilityCheck)
{
    EXPECT_EQ(ReadSuiteVersion(wxS("1.2.0")), wxS("1.2.0")) << "no suite configuration";
    struct Case
    {
        const wchar_t* stored;
        const wchar_t* read;
    };
    // The check is on length: 10 characters pass and 11 are replaced by the fallback "1.2.0". The
    // last row leaves its 11 characters stored for the check after the loop, where a fallback of
    // 11 characters lets them through.
    const Case cases[] = {{L"3.1.4", L"3.1.4"}, {L"10.20.300a", L"10.20.300a"}, {L"10.20.300ab", L"1.2.0"}};
    for (const Case& c : cases)
    {
        {
            // The inner block destroys the configuration and so writes the file before
            // ReadSuiteVersion opens it.
            std::unique_ptr<wxFileConfig> suite(CreateFileConfig(GetProductName(kSuiteProductId)));
            suite->Write(wxS("Version"), wxString(c.stored));
        }
        EXPECT_EQ(ReadSuiteVersion(wxS("1.2.0")), wxString(c.read)) << c.stored;
    }
    // A long fallback allows a long version.
    EXPECT_EQ(ReadSuiteVersion(wxS("1.2.0.0.0.0")), wxS("10.20.300ab"));
}

TEST_F(SettingsTest, MigrationFilesLieInTheStoresFolder)
{
    BuildProductRegistry();
    // The path is worked out from the name; no such file exists here. Products without a file in
    // this folder give an empty path.
    wxString path = GetProductConfigFilePath(*FindProduct(24));
    EXPECT_EQ(path, wxString::FromUTF8(FileOf("Ornaxo Vell 8").c_str()));
    EXPECT_TRUE(GetProductConfigFilePath(*FindProduct(26)).empty());
    EXPECT_TRUE(GetProductConfigFilePath(*FindProduct(17)).empty());
}

TEST_F(SettingsTest, InstalledProductsAreFoundBesideTheRunningBundle)
{
    std::filesystem::path apps = root / "Applications";
    std::filesystem::path code = apps / "Ornaxo Vell 9.app" / "Contents" / "MacOS";
    std::filesystem::create_directories(code);
    std::filesystem::create_directories(apps / "Zibb.app");
    // The search folder lies four levels above the executable: MacOS, Contents, the bundle, then
    // Applications. The executable itself need not exist, and an empty Zibb.app folder is enough
    // to be found.
    app.SetBundlePath(wxString::FromUTF8((code / "Ornaxo Vell 9").c_str()));

    wxString expected = wxString::FromUTF8(apps.c_str());
    EXPECT_EQ(FindInstalledProductPath(37), expected);
    // State 1 goes with a product that was found, 2 with one that was not.
    EXPECT_EQ(GetProductInstalledState(GetProductRow(37)), 1);
    EXPECT_EQ(FindInstalledProductPath(26), wxString());
    EXPECT_EQ(GetProductInstalledState(GetProductRow(26)), 2);
    EXPECT_EQ(GetProductInstallFolder(39), expected);
    EXPECT_EQ(FindInstalledProductPath(28), wxString());

    EXPECT_FALSE(IsProductInstalled(37)) << "only the running product can count as installed";
    EXPECT_FALSE(IsSuiteEdition());
    EXPECT_FALSE(IsProductInstalled(39));
    // The alternate configuration name alone turns the answer of IsSuiteEdition from false to
    // true.
    app.SetAlternateConfigName(wxS("telmarc suite"));
    EXPECT_TRUE(IsSuiteEdition());
}
} // namespace
