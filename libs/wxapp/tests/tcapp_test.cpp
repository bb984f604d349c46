/*
 * Tests what the application framework does with a product's settings, title, edition code, help
 * pages and look. A test prepares files or arguments, hangs its steps on the hooks of a TestApp
 * (beforeInit, atInit, inLoop) and passes it to RunTestApp, which returns when the run is over;
 * many results are copied into locals and compared after that. An atInit hook that returns false
 * ends the run before the main loop. Environment variables, the title switch, the cached edition
 * code and the theme preference outlive a run, so the order of steps matters.
 */
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>
#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "libs/guicontrols/base/openurl.h"
#include "libs/settings/appinfo.h"
#include "libs/settings/bundlepath.h"
#include "libs/settings/weblinks.h"
#include "libs/wxapp/appearance.h"
#include "libs/wxapp/tests/testapp.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"

namespace
{
namespace fs = std::filesystem;
namespace gui = testsupport::gui;

// Replaces an existing file as a whole. Binary mode keeps the text byte for byte, which the
// edition code test needs, as it depends on the last byte.
void WriteText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Configuration files where the products keep them: the settings folder for the products
// whose files lie there, the toolkit's default per-user file for the others.
fs::path StoreFile(const std::string& name)
{
    // Read on each call, so the path follows the ConfigHome made last; the variable must be set.
    return fs::path(std::getenv("XDG_CONFIG_HOME")) / "Telmarc" / (name + " Preferences");
}
fs::path HomeFile(const std::string& name)
{
    return fs::path(std::getenv("HOME")) / ("." + name);
}

// HOME and XDG_CONFIG_HOME in a folder of their own, for one case of a table.
class ConfigHome
{
public:
    // The last argument of setenv replaces a value already set, so each new ConfigHome moves the
    // settings to its own folder. Paths taken from StoreFile or HomeFile before that still point
    // to the old one.
    ConfigHome()
    {
        fs::create_directories(folder.Root() / "home");
        fs::create_directories(folder.Root() / "config");
        setenv("HOME", (folder.Root() / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder.Root() / "config").c_str(), 1);
    }

private:
    testsupport::TempFolder folder{"ovmigrate"};
};

// Runs the framework's start-up for a product and stops before the main loop; the check
// runs as the product's initialisation, after the migration has written its file.
void StartUp(int32_t productId, const std::function<void()>& check = {})
{
    auto* app = new TestApp;
    app->productId = productId;
    app->atInit = [&](TestApp&)
    {
        if (check) check();
        return false;
    };
    RunTestApp(app);
}

// Each case writes files of several product generations, starts the product once and reads the
// result back. The search goes down from the newest older generation and stops at the first one
// with settings.
TEST(SettingsMigration, TakesOverTheNewestOlderGenerationWithSettings)
{
    struct File
    {
        bool inStore;
        const char* name;
        const char* text;
    };
    // A value of null: the key must be absent.
    struct Expect
    {
        const char* key;
        const char* value;
    };
    struct Case
    {
        const char* what;
        int32_t product;
        std::vector<File> files;
        bool checkedInStore;
        const char* checked;
        std::vector<Expect> expect;
    };
    // In the first case the current file holds only update data and a group, so generation 8 is
    // taken over and 7 is not reached: Language becomes de_DE, not fr_FR. Window/Size goes from 1
    // to 2 while Keep survives, so groups are merged entry by entry. LastCheckForUpdate stays 100
    // rather than 5, and the other update time and both InstallationDir entries are left behind.
    // In the fourth case the root entry AutoPreview is enough to stop the takeover.
    const Case cases[] = {
        {"update times and groups alone count as empty; the older groups write over the current ones",
         25,
         {{true, "Ornaxo Vell 9", "LastCheckForUpdate=100\nUpgradeData=200\n[Window]\nSize=1\nKeep=yes\n"},
          {true, "Ornaxo Vell 8",
           "Language=de_DE\nInstallationDir=/old\nLastCheckForUpdate=5\nLastAskedCheckForUpdate=6\n"
           "[Window]\nSize=2\nInstallationDir=/x\n[Window/Inner]\nDeep=$HOME/Pictures\n"},
          {true, "Ornaxo Vell 7", "Language=fr_FR\n"}},
         true,
         "Ornaxo Vell 9",
         {{"LastCheckForUpdate", "100"},
          {"UpgradeData", "200"},
          {"Language", "de_DE"},
          {"InstallationDir", nullptr},
          {"LastAskedCheckForUpdate", nullptr},
          {"Window/Size", "2"},
          {"Window/Keep", "yes"},
          {"Window/InstallationDir", nullptr},
          {"Window/Inner/Deep", "$HOME/Pictures"}}},
        {"an empty older file is passed over; one holding only groups is copied",
         25,
         {{true, "Ornaxo Vell 8", ""}, {true, "Ornaxo Vell 7", "[Presets]\nLast=Portrait\n"}},
         true,
         "Ornaxo Vell 9",
         {{"Presets/Last", "Portrait"}}},
        {"missing files count as empty; a generation keeping its file in the home folder is found",
         25,
         {{false, "Ornaxo Vell 6", "Language=it_IT\n"}},
         true,
         "Ornaxo Vell 9",
         {{"Language", "it_IT"}}},
        {"any other root entry means the product has settings of its own",
         25,
         {{true, "Ornaxo Vell 9", "LastCheckForUpdate=100\nAutoPreview=1\n"},
          {true, "Ornaxo Vell 8", "Language=de_DE\n"}},
         true,
         "Ornaxo Vell 9",
         {{"AutoPreview", "1"}, {"Language", nullptr}}},
        {"the product below belongs to another line",
         18,
         {{false, "Ornaxo Vell Pro", "Language=de_DE\n"}},
         false,
         "Ornaxo Vell 2",
         {{"Language", nullptr}}},
        {"an unregistered product takes nothing over",
         kNoRegisteredProduct,
         {{true, "Ornaxo Vell 8", "Language=de_DE\n"}},
         true,
         "Ornaxo Vell 9",
         {{"Language", nullptr}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ConfigHome home;
        for (const File& f : c.files)
            WriteText(f.inStore ? StoreFile(f.name) : HomeFile(f.name), f.text);
        const fs::path checked = c.checkedInStore ? StoreFile(c.checked) : HomeFile(c.checked);
        StartUp(c.product,
                [&]
                {
                    // Only the named file is read: the style leaves out a global file, whose
                    // entries could otherwise answer for missing keys.
                    wxFileConfig result(wxString(), wxString(), wxString::FromUTF8(checked.string()),
                                        wxString(), wxCONFIG_USE_LOCAL_FILE);
                    // By default Read replaces $HOME with its value, and the comparison with the
                    // literal $HOME/Pictures would fail even after an unchanged copy.
                    result.SetExpandEnvVars(false);
                    for (const Expect& e : c.expect)
                    {
                        if (!e.value)
                        {
                            EXPECT_FALSE(result.HasEntry(e.key)) << e.key;
                            continue;
                        }
                        wxString value;
                        EXPECT_TRUE(result.Read(e.key, &value)) << e.key;
                        EXPECT_EQ(value, wxString::FromUTF8(e.value)) << e.key;
                    }
                });
    }
}

// The disk is looked at after the run, so a file written during shutdown would be noticed as well.
// Even an empty file fails the test.
TEST(SettingsMigration, NothingToTakeOverWritesNoFile)
{
    StartUp(25);
    EXPECT_FALSE(fs::exists(StoreFile("Ornaxo Vell 9")));
}

// The switch lives for the process, so this one test follows it from set to cleared.
TEST(TitleAndVersion, TheSwitchInFirstPlaceShortensTheTitleForTheProcess)
{
    struct Run
    {
        std::vector<std::string> arguments;
        const char* version;
        const char* title;
    };
    // The order of the rows is part of the test: the first two must run before the third sets the
    // switch. From then on 9.0.2 and 9.0 both give the name with 9, while 10.1 and 1.3 give the
    // bare name.
    const Run runs[] = {
        {{}, "9.0.2", "Ornaxo Vell 9.0.2"},
        // Only the first argument is looked at.
        {{"image.jpg", "--noversion"}, "9.0.2", "Ornaxo Vell 9.0.2"},
        {{"--NOVERSION"}, "9.0.2", "Ornaxo Vell 9"},
        // Later runs keep the short title.
        {{}, "9.0.2", "Ornaxo Vell 9"},
        {{}, "9.0", "Ornaxo Vell 9"},
        {{}, "10.1", "Ornaxo Vell"},
        {{}, "1.3", "Ornaxo Vell"},
    };
    for (const Run& run : runs)
    {
        wxString title;
        auto* app = new TestApp;
        app->version = run.version;
        app->atInit = [&](TestApp& a)
        {
            title = GetTitleText(a);
            return false;
        };
        RunTestApp(app, run.arguments);
        EXPECT_EQ(title, wxString(run.title)) << run.version;
    }
}

TEST(TitleAndVersion, VersionTextCutsOneFinalZero)
{
    struct Case
    {
        const char* appVersion;
        const char* text;
        const char* expected;
    };
    // An empty text falls back to the app's version, so 9.1.0 becomes 9.1. A single final .0 is
    // cut and no more: 9.0.0 gives 9.0, and 10.0 gives 10 rather than 1. With both empty the
    // result is empty.
    const Case cases[] = {
        {"9.0.2", "9.0", "9"},  {"9.0.2", "9.0.0", "9.0"}, {"9.0.2", "9.0.2", "9.0.2"}, {"9.0", "", "9"},
        {"9.0.2", "", "9.0.2"}, {"9.1.0", "", "9.1"},      {"9.0.2", "10.0", "10"},     {"", "", ""}};
    std::vector<wxString> got;
    auto* app = new TestApp;
    app->atInit = [&](TestApp& a)
    {
        for (const Case& c : cases)
        {
            a.version = c.appVersion;
            got.push_back(GetVersionText(a, c.text));
        }
        EXPECT_EQ(GetProductNameOf(a), wxS("Ornaxo Vell"));
        EXPECT_FALSE(IsSuiteEdition(a));
        // Only the suite's own name, in any case, makes a suite edition.
        a.alternateName = wxS("TELMARC suite");
        EXPECT_TRUE(IsSuiteEdition(a));
        a.alternateName = wxS("Telmarc Suite 2");
        EXPECT_FALSE(IsSuiteEdition(a));
        a.alternateName.clear();
        return false;
    };
    RunTestApp(app);
    // Stops here if the hook did not run; the loop would otherwise compare nothing and pass.
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], wxString(cases[i].expected)) << cases[i].appVersion << " / " << cases[i].text;
}

// A copy of a small module loaded from a bundle-shaped folder and registered as the running
// module, so that the product's resources folder lies in the test's own folder.
class BundleFixture : public ::testing::Test
{
protected:
    // The steps build on each other: the module file must exist before it is loaded, and its
    // address must be registered before a test asks for the resources folder.
    void SetUp() override
    {
        const fs::path module = folder.Root() / "Host.app/Contents/MacOS/Host";
        fs::create_directories(module.parent_path());
        fs::copy_file(OV_TEST_MODULE, module);
        handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto address = reinterpret_cast<const void* (*)()>(dlsym(handle, "ov_test_module_address"));
        ASSERT_NE(address, nullptr);
        RegisterModuleImage(address());
        // Tests compare paths as text, so links in the path to the temporary folder are resolved
        // first. canonical needs an existing path, which is why it is applied to the root and not
        // to Resources, created next.
        resources = fs::canonical(folder.Root()) / "Host.app/Contents/Resources";
        fs::create_directories(resources);
        // The working folder is the last place help is looked for.
        fs::create_directories(folder.Root() / "work");
        previousFolder = fs::current_path();
        fs::current_path(folder.Root() / "work");
        // Records the address instead of opening a browser. The lambda captures nothing and can
        // reach opened because that member is static.
        SetBrowserLauncher([](const wxString& url) { opened.push_back(url); });
        opened.clear();
        // The code is cached for the process, so one read by an earlier test could otherwise show
        // up here.
        ForgetOemCode();
    }
    // The working folder is left before the folder member is destroyed, and the module address is
    // withdrawn before dlclose lets go of the image it points into. handle is null when loading
    // failed, as TearDown runs after a failed SetUp too.
    void TearDown() override
    {
        SetBrowserLauncher(nullptr);
        fs::current_path(previousFolder);
        RegisterModuleImage(nullptr);
        if (handle) dlclose(handle);
        ForgetOemCode();
    }
    fs::path WorkFolder() const { return fs::canonical(folder.Root() / "work"); }

    testsupport::TempFolder folder{"ovbundle"};
    void* handle = nullptr;
    fs::path resources, previousFolder;
    static std::vector<wxString> opened;
};
std::vector<wxString> BundleFixture::opened;

// All cases share one application, which works because ForgetOemCode drops the cached code between
// them. For each content of the Oem file the test records the code and the address that ShowHelp
// hands to the launcher.
TEST_F(BundleFixture, TheEditionCodeComesFromTheLastByteOfTheOemFileReadOnce)
{
    // The help web page's address is a setting.
    WriteText(StoreFile("Shared"), "[Web]\nPageEndpoint=https://pages.example/visit.php\n");
    WriteText(resources / "Help/index.html", "<html></html>");
    struct Case
    {
        const char* oem;
        int32_t code;
        bool webPage;
    };
    // M is the last byte of the first file and also its code. In the second file the last byte is
    // the newline, which yields B, the same as an empty file. BD yields D, as the first byte plays
    // no part. Among these only M leads to the web page.
    const Case cases[] = {{"M", 'M', true}, {"M\n", 'B', false}, {"BD", 'D', false}, {"", 'B', false}};
    std::vector<int32_t> codes;
    std::vector<std::vector<wxString>> shown;
    int32_t cached = 0;
    auto* app = new TestApp;
    app->inLoop = [&](TestApp& a)
    {
        EXPECT_EQ(a.GetOemFilePath().GetFullPath(), wxString::FromUTF8((resources / "Oem").string()));
        for (const Case& c : cases)
        {
            ForgetOemCode();
            WriteText(resources / "Oem", c.oem);
            codes.push_back(GetOemCode(a));
            opened.clear();
            ShowHelp();
            shown.push_back(opened);
        }
        // Once read, the code stays for the process whatever the file says later.
        WriteText(resources / "Oem", "E");
        cached = GetOemCode(a);
    };
    RunTestApp(app);
    ASSERT_EQ(codes.size(), std::size(cases));
    for (size_t i = 0; i < codes.size(); ++i)
    {
        SCOPED_TRACE(cases[i].oem);
        EXPECT_EQ(codes[i], cases[i].code);
        ASSERT_EQ(shown[i].size(), 1u);
        if (cases[i].webPage)
        {
            EXPECT_TRUE(shown[i][0].StartsWith(
                wxS("https://pages.example/visit.php?page=help&product=Ornaxo_Vell_9")))
                << shown[i][0];
            // The edition code travels in hexadecimal: M is byte 77, which is 4d.
            EXPECT_TRUE(shown[i][0].EndsWith(wxS("&vc=4d"))) << shown[i][0];
        }
        else
        {
            EXPECT_EQ(shown[i][0],
                      wxS("file://") + wxString::FromUTF8((resources / "Help/index.html").string()));
        }
    }
    EXPECT_EQ(cached, 'B') << "the code of the last case stays";
}

TEST_F(BundleFixture, HelpFilesAreFoundInTheirOrder)
{
    const fs::path help = resources / "Help";
    // Each step removes the file that won the step before.
    const fs::path order[] = {
        help / "en/index.html", help / "modules/index_en.html",      help / "content/index_en.html",
        help / "index.html",    WorkFolder() / "Help/en/index.html", WorkFolder() / "Help/index.html"};
    for (const fs::path& file : order)
        WriteText(file, "<html></html>");
    // Pages of another language and another folder never win.
    WriteText(help / "de/index.html", "<html></html>");
    const fs::path own = folder.Root() / "own";
    WriteText(own / "Help/index.html", "<html></html>");

    std::vector<wxString> found;
    wxString germanPage, givenFolder, noneLeft = wxS("?");
    auto* app = new TestApp;
    app->inLoop = [&](TestApp&)
    {
        wxFileName file;
        {
            // German applies to this block only; the lookups after it find the en pages again.
            gui::LanguageScope german(gui::Language::German);
            if (FindHelpFile(file)) germanPage = file.GetFullPath();
        }
        const wxFileName ownFolder = wxFileName::DirName(wxString::FromUTF8(own.string()));
        // All the standard pages still exist here, yet the one in the passed folder is expected.
        if (FindHelpFile(file, &ownFolder)) givenFolder = file.GetFullPath();
        // With the winner deleted, the next lookup must return the next path in order. An empty
        // text stands for a failed lookup, which keeps found[i] in line with order[i].
        for (const fs::path& winner : order)
        {
            found.push_back(FindHelpFile(file) ? file.GetFullPath() : wxString());
            fs::remove(winner);
        }
        noneLeft = FindHelpFile(file) ? file.GetFullPath() : wxString();
    };
    RunTestApp(app);
    EXPECT_EQ(germanPage, wxString::FromUTF8((help / "de/index.html").string()));
    EXPECT_EQ(givenFolder, wxString::FromUTF8((own / "Help/index.html").string()));
    ASSERT_EQ(found.size(), std::size(order));
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i], wxString::FromUTF8(order[i].string())) << i;
    EXPECT_EQ(noneLeft, wxString());
}

TEST_F(BundleFixture, WithoutAnyHelpFileAMessageSaysSo)
{
    const fs::path own = folder.Root() / "own";
    WriteText(own / "Help/content/index_en.html", "<html></html>");
    std::vector<MessageBoxAnswerer::Seen> seen;
    auto* app = new TestApp;
    app->inLoop = [&](TestApp&)
    {
        // A given folder is looked at after the standard ones.
        const wxFileName ownFolder = wxFileName::DirName(wxString::FromUTF8(own.string()));
        ShowHelp(&ownFolder);
        fs::remove_all(own);
        // Must exist before ShowHelp, whose message box would otherwise wait for a click.
        MessageBoxAnswerer answerer(GTK_RESPONSE_OK, true);
        ShowHelp(&ownFolder);
        seen = answerer.seen;
    };
    RunTestApp(app);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], wxS("file://") + wxString::FromUTF8((own / "Help/content/index_en.html").string()));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, wxS("Could not find help file."));
    EXPECT_EQ(seen[0].caption, wxS("Message"));
    EXPECT_TRUE(seen[0].style & wxOK);
    EXPECT_FALSE(seen[0].style & wxCANCEL);
    EXPECT_FALSE(seen[0].screenshot.empty());
}

// The look of a test window: a panel with a label and a button, saved as a screenshot.
double ShowWindowAndMeasure(const char* label)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("Appearance"), wxDefaultPosition, wxSize(320, 160));
    auto* panel = new wxPanel(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(label)), 0, wxALL, 12);
    sizer->Add(new wxButton(panel, wxID_ANY, wxS("Enlarge")), 0, wxALL, 12);
    panel->SetSizer(sizer);
    gui::ShowAndWait(frame);
    // Measured from the picture on screen, so it shows what was drawn and not just what the
    // toolkit's setting says.
    const double brightness = MeanBrightness(gui::SaveScreenshotOfRect(frame->GetScreenRect()));
    // Destroy only marks a top-level window for deletion; handling the pending events lets it go
    // before the next case opens its own.
    frame->Destroy();
    gui::FlushEvents();
    return brightness;
}

TEST(Appearance, TheStoredSettingPicksTheLook)
{
    struct Case
    {
        int32_t product;
        const char* stored;
        // The preference set before start-up. Where the setting should change the look, this is
        // the opposite of the wanted result, so doing nothing fails.
        bool darkBefore;
        bool darkAfter;
    };
    // The value 2 turns a light look dark and 1 turns a dark one light. The last row stores 2 as
    // well, but for an unregistered product, where the look stays light.
    const Case cases[] = {
        {25, nullptr, false, false},
        {25, "Appearance=2\n", false, true},
        {25, "Appearance=1\n", true, false},
        // 0 follows the system, and so does a value out of range: the look stays as it was.
        {25, "Appearance=0\n", true, true},
        {25, "Appearance=7\n", false, false},
        {kNoRegisteredProduct, "Appearance=2\n", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.product << " " << (c.stored ? c.stored : "none"));
        ConfigHome home;
        // An unregistered product's settings are named after the application.
        if (c.stored) WriteText(StoreFile(c.product == 25 ? "Ornaxo Vell 9" : "ovtestapp"), c.stored);
        // Starts as the wrong answer, so a lookup that sets nothing cannot pass by accident. The
        // brightness of -1 does the same for the window.
        bool dark = !c.darkAfter;
        double brightness = -1;
        auto* app = new TestApp;
        app->productId = c.product;
        app->beforeInit = [&] { SetPreferDarkTheme(c.darkBefore); };
        app->inLoop = [&](TestApp&)
        {
            EXPECT_TRUE(GetPreferDarkTheme(&dark));
            brightness = ShowWindowAndMeasure(c.stored ? c.stored : "no setting");
        };
        RunTestApp(app);
        EXPECT_EQ(dark, c.darkAfter);
        ASSERT_GE(brightness, 0);
        // A brightness from 110 to 180 passes for neither look, so a half-applied theme fails
        // either way.
        if (c.darkAfter)
            EXPECT_LT(brightness, 110);
        else
            EXPECT_GT(brightness, 180);
    }
    SetPreferDarkTheme(false);
}

} // namespace
