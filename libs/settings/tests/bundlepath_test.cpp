#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>

#include "libs/settings/bundlepath.h"
#include "libs/settings/tcproduct.h"
#include "libs/settings/tests/settingstestenv.h"

namespace
{
namespace fs = std::filesystem;

wxString Text(const fs::path& p)
{
    return wxString::FromUTF8(p.string());
}

TEST(BundlePath, RewriteAndResourcesOfModulePaths)
{
    struct Case
    {
        const char* module;
        const char* bundle;
        const char* resources;
    };
    const Case cases[] = {
        // A module in its own plug-in bundle is its own bundle path.
        {"/v/X.plugin/Contents/MacOS/X", "/v/X.plugin/Contents/MacOS/X", "/v/X.plugin/Contents/Resources/"},
        // Inside another bundle's PlugIns folder it answers from the outer bundle.
        {"/v/Host.app/Contents/PlugIns/X.plugin/Contents/MacOS/X", "/v/Host.app/Contents/MacOS/X",
         "/v/Host.app/Contents/Resources/"},
        // The nearest outer bundle wins.
        {"/v/A.app/Contents/PlugIns/B.bundle/Contents/PlugIns/X.plugin/Contents/MacOS/X",
         "/v/A.app/Contents/PlugIns/B.bundle/Contents/MacOS/X",
         "/v/A.app/Contents/PlugIns/B.bundle/Contents/Resources/"},
        // The text matches but no folder is named PlugIns: no rewrite.
        {"/v/Contents/PlugInsOld/X.plugin/Contents/MacOS/X",
         "/v/Contents/PlugInsOld/X.plugin/Contents/MacOS/X",
         "/v/Contents/PlugInsOld/X.plugin/Contents/Resources/"},
        // Not in a MacOS folder: taken as it is.
        {"/v/Host.app/Contents/PlugIns/x.so", "/v/Host.app/Contents/PlugIns/x.so",
         "/v/Host.app/Contents/Resources/"},
        // The standalone executable of a build tree.
        {"/w/build/release/app/ornaxo-vell", "/w/build/release/app/ornaxo-vell",
         "/w/build/release/Resources/"},
    };
    for (const Case& c : cases)
    {
        wxFileName bundle = BundlePathOfModule(wxFileName(c.module));
        EXPECT_EQ(bundle.GetFullPath(), wxString(c.bundle)) << c.module;
        EXPECT_EQ(ResourcesDirOfBundlePath(bundle).GetFullPath(), wxString(c.resources)) << c.module;
    }
}

TEST(BundlePath, TheRunningExecutableWithoutARegisteredModule)
{
    RegisterModuleImage(nullptr);
    const fs::path exe = fs::canonical("/proc/self/exe");
    EXPECT_TRUE(FindModuleImagePath().GetFullPath().empty());
    EXPECT_EQ(GetBundlePath().GetFullPath(), Text(exe));
    EXPECT_EQ(GetProductResourcesDir(kRunningProductId).GetFullPath(),
              Text(exe.parent_path().parent_path() / "Resources/"));

    // An address in the main program names the executable too.
    static int inMainProgram = 0;
    RegisterModuleImage(&inMainProgram);
    EXPECT_EQ(FindModuleImagePath().GetFullPath(), Text(exe));
    RegisterModuleImage(nullptr);
}

class LoadedModule : public SettingsTest
{
protected:
    // Loads a copy of the test module from a path below the temporary folder.
    const void* Load(const fs::path& relative)
    {
        path = root / relative;
        fs::create_directories(path.parent_path());
        fs::copy_file(OV_TEST_MODULE, path);
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return nullptr;
        auto address = reinterpret_cast<const void* (*)()>(dlsym(handle, "ov_test_module_address"));
        return address ? address() : nullptr;
    }
    void TearDown() override
    {
        RegisterModuleImage(nullptr);
        if (handle) dlclose(handle);
        SettingsTest::TearDown();
    }
    fs::path path;
    void* handle = nullptr;
};

TEST_F(LoadedModule, APlugInInsideAHostBundleAnswersFromTheHost)
{
    const void* address = Load("Host.app/Contents/PlugIns/X.plugin/Contents/MacOS/X");
    ASSERT_NE(address, nullptr) << dlerror();
    RegisterModuleImage(address);
    const fs::path host = fs::canonical(root) / "Host.app/Contents";
    EXPECT_EQ(FindModuleImagePath().GetFullPath(), Text(fs::canonical(path)));
    EXPECT_EQ(GetBundlePath().GetFullPath(), Text(host / "MacOS/X"));
    EXPECT_EQ(GetProductResourcesDir(kRunningProductId).GetFullPath(), Text(host / "Resources/"));
}

TEST_F(LoadedModule, APlugInBundleOfItsOwn)
{
    const void* address = Load("X.plugin/Contents/MacOS/X");
    ASSERT_NE(address, nullptr) << dlerror();
    RegisterModuleImage(address);
    const fs::path contents = fs::canonical(root) / "X.plugin/Contents";
    EXPECT_EQ(GetBundlePath().GetFullPath(), Text(contents / "MacOS/X"));
    EXPECT_EQ(GetProductResourcesDir(kRunningProductId).GetFullPath(), Text(contents / "Resources/"));
}

TEST_F(SettingsTest, ResourcesOfAnotherInstalledProduct)
{
    // The running bundle and an older generation side by side in one folder.
    const fs::path apps = root / "Apps";
    fs::create_directories(apps / "Ornaxo Vell 8.app");
    app.SetBundlePath(Text(apps / "Ornaxo Vell 9.app/Contents/MacOS/Ornaxo Vell 9"));
    EXPECT_EQ(GetProductResourcesDir(24).GetFullPath(), Text(apps / "Ornaxo Vell 8.app/Contents/Resources/"));
}
} // namespace
