// What the build assembles under <build>: the standalone application's bundle with its helper
// and the helper's desktop entry.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Checks the built bundle on disk by file identity and the helper's desktop entry by its parsed
// content. The Exec value goes through ReadDesktopEntry and then ExecArguments, so the test
// compares the arguments a launcher would end up with, not the escaped text. The paths come from
// OV_ macros, and the tests only read what is there and share no state, so their order doesn't
// matter.
extern char** environ;

namespace fs = std::filesystem;

namespace
{

TEST(AppBundle, HoldsALinkToTheProgramAndTheHelperAsARealFile)
{
    const fs::path app = OV_APP_BUNDLE;
    const fs::path program = app / "Contents/MacOS/ornaxo-vell";
    ASSERT_TRUE(fs::is_symlink(program)) << program;
    EXPECT_TRUE(fs::equivalent(program, OV_STANDALONE));
    const fs::path helper = app / "Contents/Helpers/helper.app/Contents/MacOS/helper";
    // The helper finds its application from /proc/self/exe, which names the file behind a link, so
    // a link here would lead it out of this bundle. is_regular_file follows links and would not
    // notice.
    EXPECT_FALSE(fs::is_symlink(helper));
    EXPECT_TRUE(fs::is_regular_file(helper));
    // Compares file identity, not content: a separate copy with the same bytes would fail.
    EXPECT_TRUE(fs::equivalent(helper, OV_HELPER));
}

// The keys of the [Desktop Entry] group.
std::map<std::string, std::string> ReadDesktopEntry(const std::string& path)
{
    // A file that can't be opened gives an empty map, which the caller's check for Exec then
    // reports.
    std::ifstream in(path);
    std::map<std::string, std::string> keys;
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[')
        {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const size_t eq = line.find('=');
        // Splits at the first '=', so a value may hold more of them. Nothing is trimmed, and a
        // repeated key keeps its last value.
        if (inGroup && eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// An Exec value as a launcher reads it: string escapes first, then quoting, then field codes
// (%% stays for the caller, as %F does).
std::vector<std::string> ExecArguments(const std::string& value)
{
    std::string s;
    for (size_t i = 0; i < value.size(); ++i)
    {
        if (value[i] == '\\' && i + 1 < value.size())
        {
            const char c = value[++i];
            s += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        }
        else
            s += value[i];
    }
    std::vector<std::string> args;
    std::string arg;
    // `any` remembers that a quote was opened, so "" still counts as an empty argument while a run
    // of blanks adds none.
    bool quoted = false, any = false;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const char c = s[i];
        if (quoted)
        {
            if (c == '\\' && i + 1 < s.size())
                arg += s[++i];
            else if (c == '"')
                quoted = false;
            else
                arg += c;
        }
        else if (c == '"')
            quoted = any = true;
        else if (c == ' ')
        {
            if (any || !arg.empty()) args.push_back(arg);
            arg.clear();
            any = false;
        }
        else
            arg += c;
    }
    if (any || !arg.empty()) args.push_back(arg);
    // The search resumes after the '%' that was kept, so "%%%%" becomes "%%" and not "%".
    for (std::string& a : args)
        for (size_t p = a.find("%%"); p != std::string::npos; p = a.find("%%", p + 1))
            a.erase(p, 1);
    return args;
}

TEST(AppBundle, DesktopEntryMakesTheHelperAHandlerForImageFiles)
{
    const auto keys = ReadDesktopEntry(OV_HELPER_DESKTOP);
    ASSERT_TRUE(keys.count("Exec")) << OV_HELPER_DESKTOP;
    EXPECT_EQ(ExecArguments(keys.at("Exec")), (std::vector<std::string>{OV_HELPER, "%F"}));
    EXPECT_EQ(keys.at("Type"), "Application");
    std::vector<std::string> types;
    std::stringstream list(keys.at("MimeType"));
    for (std::string t; std::getline(list, t, ';');)
        types.push_back(t);
    for (const char* t : {"image/jpeg", "image/png", "image/tiff", "image/bmp", "image/gif", "image/webp"})
        EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << t;

    // The desktop's own checker accepts it.
    const char* validate = "/usr/bin/desktop-file-validate";
    ASSERT_TRUE(fs::exists(validate)) << "desktop-file-utils is installed by scripts/setup";
    std::vector<char*> argv{const_cast<char*>(validate), const_cast<char*>(OV_HELPER_DESKTOP), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, validate, nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// In the second case the value holds four backslashes after /x. The string pass leaves two and the
// quoting pass one, giving /x\y. The two before the inner quote become one, which then keeps that
// quote from ending the argument.
TEST(AppBundle, ExecLineReading)
{
    // The reader above decides the desktop entry test, so it is checked on its own.
    const struct
    {
        const char* value;
        std::vector<std::string> args;
    } cases[] = {
        {"\"/a b/helper\" %F", {"/a b/helper", "%F"}},
        {"\"/x\\\\\\\\y/\\\\\"q\\\\$\" %F", {"/x\\y/\"q$", "%F"}},
        {"plain %%d %F", {"plain", "%d", "%F"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExecArguments(c.value), c.args) << c.value;
}

} // namespace
