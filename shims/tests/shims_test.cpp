// The shims in trees made by the tests: a copy of the shim in its bundle, and a stand-in main
// plug-in in "Plug-ins". Every tree has its own copies, so each loaded shim starts with an empty
// cache and the calls of one case never reach another case's stand-in.
#include <dlfcn.h>
#include <elf.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/sdk/hostsdk.h"
#include "shims/shimloader.h"
#include "shims/tests/stubmain.h"
#include "testsupport/tempfolder.h"
#include "tools/ov9-host/testhost.h"

namespace fs = std::filesystem;

namespace
{

const std::string kMainName = "Ornaxo Vell 9";

void CopyInto(const std::string& from, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The two shim bundles side by side and, unless told otherwise, the main bundle in "Plug-ins".
class ShimTree
{
public:
    explicit ShimTree(bool withMain = true) : folder("ovshims")
    {
        CopyInto(OV_SHIM_AUTOMATION, AutomationPath());
        CopyInto(OV_SHIM_EXPORTER, ExporterPath());
        if (withMain) CopyInto(OV_STUB_MAIN, MainExecutable());
    }
    ~ShimTree()
    {
        // The libraries stay loaded (the shims never unload the main plug-in); only ours go.
        for (void* h : handles)
            dlclose(h);
    }

    fs::path Root() const { return folder.Root(); }
    fs::path AutomationPath() const { return Root() / "automation.plugin/Contents/MacOS/automation"; }
    fs::path ExporterPath() const { return Root() / "exporter.plugin/Contents/MacOS/exporter"; }
    fs::path MainBundle() const { return Root() / "Plug-ins" / (kMainName + ".plugin"); }
    fs::path MainExecutable() const { return MainBundle() / "Contents/MacOS" / kMainName; }

    void* Load(const fs::path& path)
    {
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(h, nullptr) << path << ": " << dlerror();
        if (h) handles.push_back(h);
        return h;
    }
    HostAutomationEntry Automation(const fs::path& path)
    {
        void* h = Load(path);
        return h ? reinterpret_cast<HostAutomationEntry>(dlsym(h, "AutoPluginMain")) : nullptr;
    }
    HostAutomationEntry Automation() { return Automation(AutomationPath()); }
    HostPluginEntry Exporter(const fs::path& path)
    {
        void* h = Load(path);
        return h ? reinterpret_cast<HostPluginEntry>(dlsym(h, "PluginMain")) : nullptr;
    }
    HostPluginEntry Exporter() { return Exporter(ExporterPath()); }
    // The stand-in's record: the same loaded image the shims reach, as it has the same file.
    StubRecord* Stub()
    {
        void* h = Load(MainExecutable());
        auto state = h ? reinterpret_cast<StubStateProc>(dlsym(h, "StubState")) : nullptr;
        return state ? state() : nullptr;
    }

private:
    testsupport::TempFolder folder;
    std::vector<void*> handles;
};

struct ResultCase
{
    int32_t autoResult;
    int16_t pluginResult;
};

class ShimForwarding : public ::testing::TestWithParam<ResultCase>
{
};

TEST_P(ShimForwarding, EveryArgumentAndTheResultPassUnchanged)
{
    ShimTree tree;
    StubRecord* stub = tree.Stub();
    ASSERT_NE(stub, nullptr);
    stub->autoResult = GetParam().autoResult;
    stub->pluginResult = GetParam().pluginResult;

    HostAutomationEntry automation = tree.Automation();
    HostPluginEntry exporter = tree.Exporter();
    ASSERT_NE(automation, nullptr);
    ASSERT_NE(exporter, nullptr);

    const char* caller = "PS Photoshop";
    const char* selector = "Do It";
    int message = 0;
    for (int call = 1; call <= 2; ++call)
    {
        EXPECT_EQ(automation(caller, selector, &message), GetParam().autoResult);
        EXPECT_EQ(stub->autoCalls, call);
        EXPECT_EQ(stub->caller, caller);
        EXPECT_EQ(stub->selector, selector);
        EXPECT_EQ(stub->message, &message);
    }

    int record = 0;
    HostHandle handle = nullptr;
    int16_t result = 12345;
    exporter(kHostExportContinue, &record, &handle, &result);
    EXPECT_EQ(stub->pluginCalls, 1);
    EXPECT_EQ(stub->pluginSelector, kHostExportContinue);
    EXPECT_EQ(stub->record, &record);
    EXPECT_EQ(stub->data, &handle);
    EXPECT_EQ(stub->result, &result);
    EXPECT_EQ(result, GetParam().pluginResult);
    EXPECT_EQ(stub->autoCalls, 2) << "the export shim reached the automation entry";
}

INSTANTIATE_TEST_SUITE_P(Results, ShimForwarding,
                         ::testing::Values(ResultCase{0, 0}, ResultCase{1, 1}, ResultCase{-128, -108},
                                           ResultCase{int32_t(HostCode("Parm")), -30000},
                                           ResultCase{-43, -23}));

// Something wrong with the main bundle or the folder it should be in.
struct TreeFault
{
    const char* name;
    void (*make)(ShimTree& tree);
    // Puts the tree right again.
    void (*repair)(ShimTree& tree);
};

void RemovePlugins(ShimTree& t)
{
    fs::remove_all(t.Root() / "Plug-ins");
}

const TreeFault kTreeFaults[] = {
    {"no Plug-ins folder", [](ShimTree& t) { RemovePlugins(t); },
     [](ShimTree& t) { CopyInto(OV_STUB_MAIN, t.MainExecutable()); }},
    {"main bundle beside the shims instead of in Plug-ins",
     [](ShimTree& t)
     {
         fs::rename(t.MainBundle(), t.Root() / (kMainName + ".plugin"));
         RemovePlugins(t);
     },
     [](ShimTree& t)
     {
         fs::create_directories(t.Root() / "Plug-ins");
         fs::rename(t.Root() / (kMainName + ".plugin"), t.MainBundle());
     }},
    {"Plug-ins is a file",
     [](ShimTree& t)
     {
         RemovePlugins(t);
         std::ofstream(t.Root() / "Plug-ins") << "x";
     },
     [](ShimTree& t)
     {
         fs::remove(t.Root() / "Plug-ins");
         CopyInto(OV_STUB_MAIN, t.MainExecutable());
     }},
    {"main bundle named with its escapes",
     [](ShimTree& t) { fs::rename(t.MainBundle(), t.Root() / "Plug-ins/Ornaxo%20Vell%209.plugin"); },
     [](ShimTree& t) { fs::rename(t.Root() / "Plug-ins/Ornaxo%20Vell%209.plugin", t.MainBundle()); }},
    {"main bundle with another extension",
     [](ShimTree& t) { fs::rename(t.MainBundle(), t.Root() / "Plug-ins" / (kMainName + ".bundle")); },
     [](ShimTree& t) { fs::rename(t.Root() / "Plug-ins" / (kMainName + ".bundle"), t.MainBundle()); }},
    {"main bundle in other case",
     [](ShimTree& t) { fs::rename(t.MainBundle(), t.Root() / "Plug-ins/ornaxo vell 9.plugin"); },
     [](ShimTree& t) { fs::rename(t.Root() / "Plug-ins/ornaxo vell 9.plugin", t.MainBundle()); }},
    {"main bundle without its executable", [](ShimTree& t) { fs::remove(t.MainExecutable()); },
     [](ShimTree& t) { CopyInto(OV_STUB_MAIN, t.MainExecutable()); }},
    {"executable that is not a library",
     [](ShimTree& t) { std::ofstream(t.MainExecutable(), std::ios::trunc) << "not a library"; },
     [](ShimTree& t) { CopyInto(OV_STUB_MAIN, t.MainExecutable()); }},
};

// A library that loaded stays as it was loaded in this process, so this one has no repair here.
const TreeFault kEntryMissing = {"main bundle without the entry",
                                 [](ShimTree& t) { CopyInto(OV_STUB_EMPTY, t.MainExecutable()); }, nullptr};

class ShimTreeFault : public ::testing::TestWithParam<TreeFault>
{
};
class ShimRepairedTree : public ShimTreeFault
{
};

TEST_P(ShimTreeFault, GivesFileNotFoundFromBothShims)
{
    ShimTree tree;
    GetParam().make(tree);
    int16_t result = 0;
    EXPECT_EQ(tree.Automation()("PS Photoshop", "Do It", nullptr), -43);
    tree.Exporter()(kHostExportStart, nullptr, nullptr, &result);
    EXPECT_EQ(result, -43);
}

TEST_P(ShimRepairedTree, WorksOnTheNextCallAsAFailureCachesNothing)
{
    ShimTree tree;
    GetParam().make(tree);
    HostAutomationEntry automation = tree.Automation();
    HostPluginEntry exporter = tree.Exporter();
    int16_t result = 0;
    ASSERT_EQ(automation("PS Photoshop", "Do It", nullptr), -43);
    exporter(kHostExportStart, nullptr, nullptr, &result);
    ASSERT_EQ(result, -43);

    GetParam().repair(tree);
    StubRecord* stub = tree.Stub();
    ASSERT_NE(stub, nullptr);
    stub->autoResult = 7;
    stub->pluginResult = 8;
    EXPECT_EQ(automation("PS Photoshop", "Do It", nullptr), 7);
    exporter(kHostExportStart, nullptr, nullptr, &result);
    EXPECT_EQ(result, 8);
    EXPECT_EQ(stub->autoCalls, 1);
    EXPECT_EQ(stub->pluginCalls, 1);
}

std::string FaultName(const ::testing::TestParamInfo<TreeFault>& info)
{
    std::string n;
    for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(uint8_t(*p)) ? *p : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Faults, ShimTreeFault, ::testing::ValuesIn(kTreeFaults), FaultName);
INSTANTIATE_TEST_SUITE_P(EntryMissing, ShimTreeFault, ::testing::Values(kEntryMissing), FaultName);
INSTANTIATE_TEST_SUITE_P(Faults, ShimRepairedTree, ::testing::ValuesIn(kTreeFaults), FaultName);

TEST(Shims, AfterASuccessfulCallTheTreeIsNotLookedAtAgain)
{
    ShimTree tree;
    StubRecord* stub = tree.Stub();
    ASSERT_NE(stub, nullptr);
    stub->autoResult = 5;
    stub->pluginResult = 6;
    HostAutomationEntry automation = tree.Automation();
    HostPluginEntry exporter = tree.Exporter();
    int16_t result = 0;
    ASSERT_EQ(automation("PS Photoshop", "Do It", nullptr), 5);
    exporter(kHostSelectorAbout, nullptr, nullptr, &result);
    ASSERT_EQ(result, 6);

    // The main bundle's folder and the shims' own bundles go; the loaded entries remain.
    RemovePlugins(tree);
    fs::rename(tree.Root() / "automation.plugin", tree.Root() / "moved-automation");
    fs::rename(tree.Root() / "exporter.plugin", tree.Root() / "moved-exporter");
    result = 0;
    EXPECT_EQ(automation("SP Interface", "About", nullptr), 5);
    exporter(kHostSelectorAbout, nullptr, nullptr, &result);
    EXPECT_EQ(result, 6);
    EXPECT_EQ(stub->autoCalls, 2);
    EXPECT_EQ(stub->pluginCalls, 2);
}

// Where a shim's executable may end up outside the layout of a bundle.
struct Misplaced
{
    const char* name;
    const char* automation; // relative to the tree
    const char* exporter;
};

class ShimMisplaced : public ::testing::TestWithParam<Misplaced>
{
};

TEST_P(ShimMisplaced, GivesBundleNotFound)
{
    ShimTree tree;
    const fs::path automation = tree.Root() / GetParam().automation;
    const fs::path exporter = tree.Root() / GetParam().exporter;
    CopyInto(OV_SHIM_AUTOMATION, automation);
    CopyInto(OV_SHIM_EXPORTER, exporter);
    int16_t result = 0;
    EXPECT_EQ(tree.Automation(automation)("PS Photoshop", "Do It", nullptr), -23);
    tree.Exporter(exporter)(kHostExportStart, nullptr, nullptr, &result);
    EXPECT_EQ(result, -23);
    // The main bundle was there all along and was never reached.
    EXPECT_EQ(tree.Stub()->autoCalls + tree.Stub()->pluginCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ShimMisplaced,
    ::testing::Values(Misplaced{"loose", "automation", "exporter"},
                      Misplaced{"no_Contents", "a.plugin/MacOS/automation", "e.plugin/MacOS/exporter"},
                      Misplaced{"not_MacOS", "automation.plugin/Contents/Bin/automation",
                                "exporter.plugin/Contents/Bin/exporter"},
                      Misplaced{"executable_named_otherwise", "automation.plugin/Contents/MacOS/auto",
                                "exporter.plugin/Contents/MacOS/export"},
                      Misplaced{"bundle_named_otherwise", "auto.plugin/Contents/MacOS/automation",
                                "export.plugin/Contents/MacOS/exporter"}),
    [](const auto& info) { return std::string(info.param.name); });

// The defined dynamic symbols of a shared object, read from its ELF dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
        bytes[EI_CLASS] != ELFCLASS64)
        return {"<not a 64-bit ELF file>"};
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    if (eh->e_shoff + size_t(eh->e_shnum) * sizeof(Elf64_Shdr) > bytes.size()) return {"<bad sections>"};
    const auto* sh = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i)
    {
        if (sh[i].sh_type != SHT_DYNSYM || sh[i].sh_link >= eh->e_shnum) continue;
        const Elf64_Shdr& strtab = sh[sh[i].sh_link];
        if (sh[i].sh_offset + sh[i].sh_size > bytes.size() ||
            strtab.sh_offset + strtab.sh_size > bytes.size())
            return {"<bad symbol table>"};
        const auto* sym = reinterpret_cast<const Elf64_Sym*>(bytes.data() + sh[i].sh_offset);
        for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Sym); ++k)
        {
            const int bind = ELF64_ST_BIND(sym[k].st_info);
            if (sym[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            if (sym[k].st_name >= strtab.sh_size) return {"<bad name>"};
            names.insert(bytes.data() + strtab.sh_offset + sym[k].st_name);
        }
    }
    return names;
}

TEST(Shims, EachExportsOnlyItsEntry)
{
    const struct
    {
        const char* file;
        const char* entry;
    } cases[] = {{OV_SHIM_AUTOMATION, "AutoPluginMain"}, {OV_SHIM_EXPORTER, "PluginMain"}};
    for (const auto& c : cases)
        EXPECT_EQ(DefinedDynamicSymbols(c.file), std::set<std::string>{c.entry}) << c.file;
}

TEST(Shims, MainBundleNameDecodesFromItsEscapes)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"Ornaxo%20Vell%209.plugin", "Ornaxo Vell 9.plugin"},
        {"%41%4a%4A", "AJJ"},
        {"100%", "100%"},
        {"%2", "%2"},
        {"%zz%2g", "%zz%2g"},
        {"%%41", "%A"},
        {"plain", "plain"},
    };
    EXPECT_EQ(std::string(shims::kMainBundleNameEscaped), "Ornaxo%20Vell%209.plugin");
    for (const auto& c : cases)
        EXPECT_EQ(shims::DecodeUrlName(c.in), c.out) << c.in;
}

// The test host loads the shims from its plug-in folder like any plug-in, by their roles, and
// its calls arrive at the main plug-in unchanged.
TEST(Shims, TheHostReachesTheMainPluginThroughThem)
{
    ShimTree tree;
    for (const char* bundle : {"automation.plugin", "exporter.plugin"})
        CopyInto((fs::path(OV_PLUGINS_DIR) / bundle / "Contents/Resources/plugin.ini").string(),
                 tree.Root() / bundle / "Contents/Resources/plugin.ini");
    StubRecord* stub = tree.Stub();
    ASSERT_NE(stub, nullptr);
    stub->autoResult = 3;
    stub->pluginResult = 4;

    TestHost host;
    std::string error;
    ASSERT_TRUE(host.LoadPlugins(tree.Root().string(), error)) << error;
    HostPlugin* automation = host.FindPlugin("automation", kMainName);
    HostPlugin* exporter = host.FindPlugin("export", kMainName);
    ASSERT_NE(automation, nullptr);
    ASSERT_NE(exporter, nullptr);

    EXPECT_EQ(host.CallAutomation(*automation, "PS Photoshop", "Do It"), 3);
    ASSERT_EQ(stub->autoCalls, 1);
    EXPECT_STREQ(stub->caller, "PS Photoshop");
    EXPECT_STREQ(stub->selector, "Do It");
    const auto* message = static_cast<const HostAutomationMessage*>(stub->message);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->header.basic, host.Basic());

    int16_t result = 0;
    exporter->pluginMain(kHostSelectorAbout, nullptr, nullptr, &result);
    EXPECT_EQ(result, 4);
    EXPECT_EQ(stub->pluginCalls, 1);
}

// The host's plug-in folder as the build leaves it: the two shims with their roles, and the
// folder the main plug-in goes into (the host does not look inside it).
TEST(Shims, BuildAssemblesThePluginFolder)
{
    const fs::path plugins = OV_PLUGINS_DIR;
    EXPECT_TRUE(fs::is_directory(plugins / "Plug-ins"));
    const struct
    {
        const char* bundle;
        const char* file;
        const char* role;
    } cases[] = {{"automation", OV_SHIM_AUTOMATION, "automation"}, {"exporter", OV_SHIM_EXPORTER, "export"}};
    for (const auto& c : cases)
    {
        const fs::path bundle = plugins / (std::string(c.bundle) + ".plugin");
        EXPECT_TRUE(fs::equivalent(bundle / "Contents/MacOS" / c.bundle, c.file)) << bundle;
        std::ifstream ini(bundle / "Contents/Resources/plugin.ini");
        std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, std::string("role = ") + c.role + "\nname = Ornaxo Vell 9\n") << bundle;
    }
}

} // namespace
