/*
 * Runs the settings store against real files in a temporary folder and checks both the values read
 * back and the text on disk. The fixture gives each test a new configuration folder and reset
 * application answers, so a preferences file exists only after something in that test wrote it.
 * The store's product name and sub-path, the wall clock and the global wxConfig object belong to
 * the whole process and the fixture does not reset them. A test that changes one of them to
 * something special therefore puts it back before it ends.
 */
#include <ctime>
#include <wx/filename.h>
#include <wx/fileconf.h>

#include "libs/settings/settingskeys.h"
#include "libs/settings/settingsstore.h"
#include "libs/settings/tests/settingstestenv.h"
#include "libs/settings/wallclock.h"
#include "testsupport/toolkitenvironment.h"

namespace
{
// The variable exists only so that its initializer runs before main and registers the environment.
// GoogleTest owns the object and deletes it, so nothing here may do so.
[[maybe_unused]] auto* const wxEnv = ::testing::AddGlobalTestEnvironment(new testsupport::ToolkitEnvironment);

TEST_F(SettingsTest, FirstStartReadsDefaultsAndFirstWritesCreateTheFiles)
{
    // Neither 77 nor "untouched" could come from a default, so finding them afterwards proves that
    // a failed read leaves the caller's variable alone.
    int32_t value = 77;
    wxString text = wxS("untouched");
    EXPECT_FALSE(ProductConfigReadInt(wxS("/Resize/Quality"), &value));
    EXPECT_EQ(value, 77);
    EXPECT_FALSE(SharedConfigReadString(wxS("/Image Formats/TIFF/ByteOrder"), &text));
    EXPECT_EQ(text, wxS("untouched"));
    EXPECT_EQ(GetAppearance(), 0);
    EXPECT_EQ(GetLastUpdateCheckTime(), 0);
    EXPECT_EQ(GetUpgradeData(), 0);
    // Has to stand before the first write: it shows that the reads above created no file.
    EXPECT_FALSE(std::filesystem::exists(FileOf("Ornaxo Vell 9")));

    // The fixture's configuration folder and its parents do not exist yet, so this first write has
    // to create the whole chain of folders too. The shared file must still be missing afterwards,
    // as the two scopes are created independently.
    ProductConfigWriteInt(wxS("/Resize/Quality"), 5);
    ASSERT_TRUE(std::filesystem::exists(FileOf("Ornaxo Vell 9")));
    EXPECT_FALSE(std::filesystem::exists(FileOf("Shared")));
    std::string product = ReadText(FileOf("Ornaxo Vell 9"));
    EXPECT_NE(product.find("[Resize]"), std::string::npos) << product;
    EXPECT_NE(product.find("Quality=5"), std::string::npos) << product;

    SharedConfigWriteString(wxS("/Image Formats/TIFF/ByteOrder"), wxS("BE"));
    ASSERT_TRUE(std::filesystem::exists(FileOf("Shared")));
    EXPECT_NE(ReadText(FileOf("Shared")).find("ByteOrder=BE"), std::string::npos);

    EXPECT_TRUE(ProductConfigReadInt(wxS("/Resize/Quality"), &value));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(SharedConfigReadString(wxS("/Image Formats/TIFF/ByteOrder"), &text));
    EXPECT_EQ(text, wxS("BE"));
}

TEST_F(SettingsTest, WithoutXdgConfigHomeTheFilesGoBelowHomeConfig)
{
    // SetUp sets the variable again for the next test, so it need not be restored here.
    unsetenv("XDG_CONFIG_HOME");
    ProductConfigWriteString(wxS("OutputFormat"), wxS("png"));
    EXPECT_TRUE(std::filesystem::exists(home / ".config" / "Telmarc" / "Ornaxo Vell 9 Preferences"));
    // A relative XDG_CONFIG_HOME is not a configuration folder.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(GetUserConfigFolder(), wxString::FromUTF8((home / ".config" / "Telmarc").c_str()));
}

TEST_F(SettingsTest, AppearanceZeroRemovesTheKeyAndOutOfRangeReadsAsZero)
{
    struct Case
    {
        int32_t stored;
        int32_t read;
        bool keyInFile;
    };
    // The range is checked on reading, not on writing: 5 and -1 land in the file but read as 0.
    // The row for 0 follows the row for 2 on purpose, because only then is there a key to remove.
    // As the first row it would pass without anything being deleted.
    const Case cases[] = {{1, 1, true}, {2, 2, true}, {0, 0, false}, {5, 0, true}, {-1, 0, true}};
    for (const Case& c : cases)
    {
        SetAppearance(c.stored);
        EXPECT_EQ(GetAppearance(), c.read) << c.stored;
        bool inFile = ReadText(FileOf("Ornaxo Vell 9")).find("Appearance") != std::string::npos;
        EXPECT_EQ(inFile, c.keyInFile) << c.stored;
    }
    // Text that is no number reads as 0 as well.
    ProductConfigWriteString(wxS("/Appearance"), wxS("dark"));
    EXPECT_EQ(GetAppearance(), 0);
    // A valid 2 is stored first, so that the 0 read below can only come from the empty vendor
    // name.
    SetAppearance(2);
    app.SetVendorName(wxString());
    EXPECT_EQ(GetAppearance(), 0) << "no vendor name, no appearance";
}

TEST_F(SettingsTest, SharedLanguageWinsOverTheProductOne)
{
    // The three steps build on each other: with no key the argument comes back, then the product
    // value replaces it. At the last check both files hold a language, which is what shows the
    // precedence.
    EXPECT_EQ(GetLanguageSetting(wxS("EN_US")), wxS("EN_US"));
    ProductConfigWriteString(wxS("/Language"), wxS("fr_FR"));
    EXPECT_EQ(GetLanguageSetting(wxS("EN_US")), wxS("fr_FR"));
    SharedConfigWriteString(wxS("/Language"), wxS("de_DE"));
    EXPECT_EQ(GetLanguageSetting(wxS("EN_US")), wxS("de_DE"));
}

TEST_F(SettingsTest, ValuesAreNeverExpanded)
{
    // wxConfig expands environment variables on reading unless told not to. With the variable set,
    // an expansion would show up as "expanded" instead of the stored text.
    setenv("OV_TEST_VAR", "expanded", 1);
    // Besides the variable forms, the list has backslashes, outer blanks, separators and a quote,
    // which the file's text format could damage unless they are escaped on writing and restored on
    // reading.
    const wxString values[] = {wxS("$HOME/pictures"), wxS("${OV_TEST_VAR}"), wxS("%OV_TEST_VAR%"),
                               wxS("C:\\temp\\$x"),   wxS("  padded  "),     wxS("a=b;c\"d")};
    for (const wxString& v : values)
    {
        ProductConfigWriteString(wxS("/Paths/Last"), v);
        wxString back;
        ASSERT_TRUE(ProductConfigReadString(wxS("/Paths/Last"), &back));
        EXPECT_EQ(back, v);
        // The same through a configuration object of the caller's own.
        std::unique_ptr<wxFileConfig> config(OpenProductConfig());
        ASSERT_TRUE(config);
        EXPECT_EQ(config->Read(wxS("/Paths/Last"), wxString()), v);
    }
}

TEST_F(SettingsTest, ReadsOfMissingOrMisshapenValuesKeepTheCallersValue)
{
    ProductConfigWriteString(wxS("/Numbers/Text"), wxS("twelve"));
    // Fits a 64-bit long but is above the int32_t maximum of 2147483647, so it must be refused and
    // not cut down to 32 bits.
    ProductConfigWriteString(wxS("/Numbers/Huge"), wxS("99999999999"));
    struct Case
    {
        const wchar_t* key;
        bool found;
        int32_t value;
    };
    ProductConfigWriteInt(wxS("/Numbers/Negative"), -42);
    const Case cases[] = {{L"/Numbers/Text", false, 7},
                          {L"/Numbers/Huge", false, 7},
                          {L"/Numbers/Missing", false, 7},
                          {L"/Numbers/Negative", true, -42}};
    for (const Case& c : cases)
    {
        // Starts at 7 in each round, so a row that expects 7 checks that the failed read wrote
        // nothing.
        int32_t v = 7;
        EXPECT_EQ(ProductConfigReadInt(c.key, &v), c.found) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
    }

    wxString out = wxS("before");
    // The return value tells whether the key exists, not whether the output changed. A default
    // with text is copied to the output even though the result is false, while an empty default
    // leaves the output as it was.
    EXPECT_FALSE(ProductConfigReadString(wxS("/Missing"), &out, wxS("fallback")));
    EXPECT_EQ(out, wxS("fallback"));
    out = wxS("before");
    EXPECT_FALSE(ProductConfigReadString(wxS("/Missing"), &out, wxString()));
    EXPECT_EQ(out, wxS("before"));
}

TEST_F(SettingsTest, UpdateTimesUseTheAlternateConfigurationWhenOneIsNamed)
{
    ProductConfigWriteString(wxS("LastCheckForUpdate"), wxS("123"));
    EXPECT_EQ(GetLastUpdateCheckTime(), 123);
    // The whole text has to be a number. "12x" gives 0, the same answer as for a key that was
    // never written, and not the leading 12.
    ProductConfigWriteString(wxS("LastCheckForUpdate"), wxS("12x"));
    EXPECT_EQ(GetLastUpdateCheckTime(), 0) << "not a whole number";

    app.SetAlternateConfigName(wxS("Ornaxo Alternate"));
    ASSERT_TRUE(HasAlternateConfigName());
    // The product file again holds a valid 123, so the 0 read next shows that the alternate file
    // is the one consulted and has no entry yet.
    ProductConfigWriteString(wxS("LastCheckForUpdate"), wxS("123"));
    EXPECT_EQ(GetLastUpdateCheckTime(), 0) << "the product file's copy is ignored";

    // The stored second must lie between two readings of the clock. Comparing with one reading
    // would fail whenever a second ends in between.
    int64_t before = std::time(nullptr);
    SetLastUpdateCheckTime();
    int64_t stored = GetLastUpdateCheckTime();
    EXPECT_GE(stored, before);
    EXPECT_LE(stored, std::time(nullptr));
    EXPECT_NE(ReadText(FileOf("Ornaxo Alternate")).find("LastCheckForUpdate="), std::string::npos);

    SetUpgradeData(-1);
    EXPECT_EQ(GetUpgradeData(), -1);
    // 2 to the power of 40 is 1099511627776, which would be lost if the value passed through 32
    // bits on its way.
    SetUpgradeData(int64_t(1) << 40);
    EXPECT_EQ(GetUpgradeData(), int64_t(1) << 40);
    SetUpgradeInfo(wxS("Version 10 is out"));
    EXPECT_EQ(GetUpgradeInfo(), wxS("Version 10 is out"));
    // The product file exists from the writes above, so the missing key means that the text went
    // to the alternate file.
    EXPECT_EQ(ReadText(FileOf("Ornaxo Vell 9")).find("UpgradeInfo"), std::string::npos);
}

TEST_F(SettingsTest, SettingsKeysWorkOnTheProductScopeWithinTheirTable)
{
    SettingsKeys keys;
    // An empty product name selects the running product's own name, as the next check shows.
    InitSettingsStore(&keys, kAppSettingsKeyNames, kAppSettingsKeyCount, wxString(), wxString());
    EXPECT_EQ(GetProductConfigName(), wxS("Ornaxo Vell 9"));
    ASSERT_EQ(keys.GetCount(), 7);

    keys.WriteBool(kKeyAutoPreview, true);
    keys.WriteString(kKeyOutputFormat, wxS("tiff"));
    // Valid indexes run from 0 to 6, so 7 and -1 are the nearest ones outside the table. Both
    // writes must be dropped without a trace, which the search for "nowhere" confirms.
    keys.WriteString(7, wxS("nowhere"));
    keys.WriteString(-1, wxS("nowhere"));
    std::string file = ReadText(FileOf("Ornaxo Vell 9"));
    EXPECT_NE(file.find("AutoPreview=1"), std::string::npos) << file;
    EXPECT_NE(file.find("OutputFormat=tiff"), std::string::npos) << file;
    EXPECT_EQ(file.find("nowhere"), std::string::npos) << file;

    bool flag = false;
    EXPECT_TRUE(keys.ReadBool(kKeyAutoPreview, &flag));
    EXPECT_TRUE(flag);
    wxString out = wxS("kept");
    // An index outside the table does not even deliver the default, unlike a missing key with a
    // valid index, where a default with text is copied.
    EXPECT_FALSE(keys.ReadString(7, &out, wxS("default")));
    EXPECT_EQ(out, wxS("kept"));
    // Set to true first, because a read that wrongly stored false could not be told from an
    // untouched false.
    flag = true;
    EXPECT_FALSE(keys.ReadBool(kKeyBatchWasOpen, &flag));
    EXPECT_TRUE(flag);

    keys.Remove(kKeyOutputFormat);
    EXPECT_FALSE(keys.ReadString(kKeyOutputFormat, &out, wxString()));
}

TEST_F(SettingsTest, DeletingTheLastEntryOfAGroupRemovesTheGroup)
{
    // The group has to be in the file before the deletion, otherwise the last check would prove
    // nothing.
    ProductConfigWriteInt(wxS("/HiddenDialogs/SaveOptions"), 1);
    ASSERT_NE(ReadText(FileOf("Ornaxo Vell 9")).find("[HiddenDialogs]"), std::string::npos);
    ConfigDeleteEntry(wxS("/HiddenDialogs/SaveOptions"));
    EXPECT_EQ(ReadText(FileOf("Ornaxo Vell 9")).find("HiddenDialogs"), std::string::npos);
}

TEST_F(SettingsTest, SharedConfigStaysOpenUntilClosed)
{
    // The store keeps this object, so the test does not delete it, unlike the result of
    // OpenProductConfig, which the caller owns. The two writes stay in memory until
    // CloseSharedConfig brings them to disk.
    wxFileConfig* shared = OpenSharedConfig();
    ASSERT_TRUE(shared);
    shared->Write(wxS("/OpenCL/Blacklist"), wxS("none"));
    shared->Write(wxS("/OpenCL/Benchmark"), 12L);
    EXPECT_FALSE(std::filesystem::exists(FileOf("Shared")));
    CloseSharedConfig();
    std::string file = ReadText(FileOf("Shared"));
    EXPECT_NE(file.find("Blacklist=none"), std::string::npos);
    EXPECT_NE(file.find("Benchmark=12"), std::string::npos);
}

TEST_F(SettingsTest, CreateFolderPathMakesEveryMissingFolder)
{
    std::filesystem::path deep = root / "a" / "b" / "c";
    EXPECT_TRUE(CreateFolderPath(wxFileName::DirName(wxString::FromUTF8(deep.c_str()))));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    // Repeating the call on folders that now exist must succeed too, as must a bare file name,
    // which has no folder part to create.
    EXPECT_TRUE(CreateFolderPath(wxFileName::DirName(wxString::FromUTF8(deep.c_str()))));
    EXPECT_TRUE(CreateFolderPath(wxFileName(wxS("plainname.txt"))));

    // Uses the folder "a" made above. A plain file now stands where a parent folder would be
    // needed, so the creation has to fail.
    std::ofstream(root / "a" / "file") << "x";
    EXPECT_FALSE(
        CreateFolderPath(wxFileName::DirName(wxString::FromUTF8((root / "a" / "file" / "d").c_str()))));
}

TEST_F(SettingsTest, AnApplicationsGlobalConfigurationSurvivesStoreAccesses)
{
    auto* own = new wxFileConfig(wxS("OwnApp"), wxString(), wxString::FromUTF8((root / "own.ini").c_str()),
                                 wxString(), wxCONFIG_USE_LOCAL_FILE);
    // Set returns the former global object without deleting it. It is kept for the end of the
    // test, where the same call hands back the test's own object for deletion.
    wxConfigBase* previous = wxConfigBase::Set(own);
    ProductConfigWriteInt(wxS("/X"), 1);
    int32_t v = 0;
    ProductConfigReadInt(wxS("/X"), &v);
    // Passing false keeps wxWidgets from creating a configuration on demand, which would hide a
    // lost global object.
    EXPECT_EQ(wxConfigBase::Get(false), own);
    delete wxConfigBase::Set(previous);
}
} // namespace

namespace
{
TEST_F(SettingsTest, ProductNameAndSubPathOfTheStore)
{
    // The name selects the file and the sub-path becomes the group for relative keys: "Level" ends
    // up as Level=3 below [Module] in the Custom Edition file.
    InitSettingsStore(nullptr, nullptr, 0, wxS("Custom Edition"), wxS("Module"));
    wxConfigBase* before = wxConfigBase::Get(false);
    ProductConfigWriteInt(wxS("Level"), 3);
    EXPECT_EQ(wxConfigBase::Get(false), before) << "the global configuration is put back";
    std::string file = ReadText(FileOf("Custom Edition"));
    EXPECT_NE(file.find("[Module]"), std::string::npos) << file;
    EXPECT_NE(file.find("Level=3"), std::string::npos) << file;
    int32_t level = 0;
    EXPECT_TRUE(ProductConfigReadInt(wxS("Level"), &level));
    EXPECT_EQ(level, 3);

    // The caller's own product configuration is the registry's, without the sub-path.
    std::unique_ptr<wxFileConfig> own(OpenProductConfig());
    ASSERT_TRUE(own);
    own->Write(wxS("Direct"), 1L);
    // Destroying a wxFileConfig writes its pending changes, so this must happen before the file is
    // read.
    own.reset();
    EXPECT_NE(ReadText(FileOf("Ornaxo Vell 9")).find("Direct=1"), std::string::npos);

    // Without this the custom name and sub-path would stay in force for the tests that run later
    // in the same process.
    InitSettingsStore(nullptr, nullptr, 0, wxString(), wxString());
    EXPECT_EQ(GetProductConfigName(), wxS("Ornaxo Vell 9"));
}

TEST_F(SettingsTest, OemCodeIsTheLastByteOfTheOemFile)
{
    struct Case
    {
        int32_t productId;
        std::string content;
        bool write;
        int32_t code;
    };
    // Only the last byte counts, so "xxD" gives 'D', while "M\n" ends in a line feed, which is no
    // accepted code, and falls back to 'B'. A missing or empty file gives 'B' too. 0xA5 must come
    // back as 165 and not as a negative char. The last row varies the product: the same "D" is
    // accepted for 32 and 1 but not for 17 and 9.
    const Case cases[] = {
        {25, "", false, 'B'}, {25, "", true, 'B'},      {25, "M", true, 'M'},   {25, "xxD", true, 'D'},
        {25, "E", true, 'E'}, {25, "\xA5", true, 0xA5}, {25, "M\n", true, 'B'}, {25, "Q", true, 'B'},
        {17, "D", true, 'B'}, {32, "D", true, 'D'},     {1, "D", true, 'D'},    {9, "D", true, 'B'},
    };
    std::filesystem::path oem = root / "Oem";
    for (const Case& c : cases)
    {
        // Rows that write nothing must not find the file of the row before.
        std::filesystem::remove(oem);
        if (c.write) std::ofstream(oem, std::ios::binary) << c.content;
        EXPECT_EQ(ReadOemCodeFile(c.productId, wxString::FromUTF8(oem.c_str())), c.code)
            << c.productId << " '" << c.content << "'";
    }
}
} // namespace

namespace
{
int64_t FixedClock()
{
    // The 999 extra milliseconds tell rounding down from rounding to nearest, which would give
    // 1800000001 seconds.
    return int64_t(1800000000) * 1000 + 999;
}
} // namespace

TEST_F(SettingsTest, UpdateTimesAreStoredByTheWallClock)
{
    SetWallClock(FixedClock);
    EXPECT_EQ(WallClockMilliseconds(), FixedClock());
    EXPECT_EQ(WallClockSeconds(), 1800000000) << "seconds are rounded down";
    SetLastUpdateCheckTime();
    SetLastAskedUpdateCheckTime();
    // The system clock is back before the times are read, so the expected values can only come
    // from the file.
    SetWallClock(nullptr);
    EXPECT_EQ(GetLastUpdateCheckTime(), 1800000000);
    EXPECT_EQ(GetLastAskedUpdateCheckTime(), 1800000000);
    EXPECT_NEAR(double(WallClockSeconds()), double(std::time(nullptr)), 2.0) << "null restores the system clock";
}
