// ov-make-archive end to end: what it writes is read back by DataFileSys, and the model archive
// of the build holds the package's files byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "testsupport/tempfolder.h"
#include "zel/datafilesys.h"
#include "zel/zelfile.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty result, which the models test takes as a sign that
// the file is absent.
Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The arguments pass through the shell, so names with special characters need quoting. The result
// is the tool's exit code, or -1 when the command did not end by a normal exit.
int RunTool(const std::string& args)
{
    const int status = std::system((std::string(OV_MAKE_ARCHIVE) + " " + args + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The bytes of one archive entry, or nothing with ok false.
Bytes Entry(DataFileSys& fs, const char* name, bool& ok)
{
    ZelFile* f = fs.OpenRead(name);
    ok = f != nullptr;
    if (!f) return {};
    Bytes b(static_cast<size_t>(f->Length()));
    // A short read clears ok as well, so a caller can tell an entry that is really empty from one
    // that failed.
    ok = f->Read(b.data(), static_cast<uint32_t>(b.size())) == b.size();
    f->Close();
    return b;
}

TEST(MakeArchive, EntriesReadBackAndEqualFilesAreStoredOnce)
{
    testsupport::TempFolder tmp("makearchive");
    const Bytes a = {1, 2, 3, 4, 5}, b(1000, 7), empty;
    WriteAll(tmp / "a", a);
    WriteAll(tmp / "b", b);
    WriteAll(tmp / "a2", a);
    WriteAll(tmp / "e", empty);
    const std::string out = tmp / "x.dat";
    // The single quotes keep the shell from eating the backslash in the second name.
    ASSERT_EQ(RunTool(out + " first.bin=" + (tmp / "a") + " 'dir\\second.bin'=" + (tmp / "b") +
                      " third.bin=" + (tmp / "a2") + " empty=" + (tmp / "e")),
              0);
    const Bytes blob = ReadAll(out);
    // Table of four entries, then a once and b once.
    const size_t table = (10 + 12) + (15 + 12) + (10 + 12) + (6 + 12);
    // 22 + 27 + 22 + 18 = 89 table bytes, each name counted with its zero, plus the 4-byte length
    // and 5 + 1000 data bytes: 1098. A second copy of a would make it 1103.
    EXPECT_EQ(blob.size(), 4 + table + a.size() + b.size());

    DataFileSys* fs = DataFileSys::Create(blob.data(), blob.size(), false);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->EntryCount(), 4);
    bool ok = false;
    EXPECT_EQ(Entry(*fs, "first.bin", ok), a);
    EXPECT_TRUE(ok);
    // Stored in lower case and asked for in upper case: the lookup must ignore case.
    EXPECT_EQ(Entry(*fs, "DIR\\SECOND.BIN", ok), b);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Entry(*fs, "third.bin", ok), a);
    EXPECT_TRUE(ok);
    // No entry is called "dir"; the folder has to be derived from the path of the second entry.
    EXPECT_TRUE(fs->DirExists("dir"));
    EXPECT_TRUE(fs->Exists("empty"));
    delete fs;
}

// Faulty arguments give 2 and file trouble gives 1. The tool goes through all its entries before
// it opens the output, so even a fault in the second entry leaves nothing behind.
TEST(MakeArchive, BadArgumentsAndMissingFilesFailWithoutAnArchive)
{
    testsupport::TempFolder tmp("makearchive");
    WriteAll(tmp / "a", {1});
    const std::string out = tmp / "x.dat";
    const struct
    {
        const char* what;
        std::string args;
        int code;
    } cases[] = {
        {"no entries", out, 2},
        {"no equals sign", out + " " + (tmp / "a"), 2},
        {"empty name", out + " =" + (tmp / "a"), 2},
        {"name twice", out + " n=" + (tmp / "a") + " n=" + (tmp / "a"), 2},
        {"missing file", out + " n=" + (tmp / "none"), 1},
        {"unwritable target", (tmp / "no/such/folder/x.dat") + " n=" + (tmp / "a"), 1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(RunTool(c.args), c.code) << c.what;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
    }
}

TEST(ModelsDat, EveryEntryIsTheFileOfThePackage)
{
    const Bytes blob = ReadAll(OV_MODELS_DAT);
    if (blob.empty()) GTEST_SKIP() << "no " OV_MODELS_DAT " (the models are fetched by scripts/setup)";
    DataFileSys* fs = DataFileSys::Create(blob.data(), blob.size(), false);
    ASSERT_NE(fs, nullptr);
    // Six names over four different files, since the ultramix pair repeats the x4plus pair.
    EXPECT_EQ(fs->EntryCount(), 6);
    // Left is the name inside the archive, right the file in the model cache it must equal; the
    // two names need not agree.
    const struct
    {
        const char* entry;
        const char* file;
    } entries[] = {
        {"realesrgan-x4plus.param", "realesrgan-x4plus.param"},
        {"realesrgan-x4plus.bin", "realesrgan-x4plus.bin"},
        {"ultrasharp.param", "realesrgan-x4fast.param"},
        {"ultrasharp.bin", "realesrgan-x4fast.bin"},
        {"ultramix_balanced.param", "realesrgan-x4plus.param"},
        {"ultramix_balanced.bin", "realesrgan-x4plus.bin"},
    };
    // Adds up the files that should be stored, leaving out the ultramix names as repeats. The 4096
    // bytes allowed on top cover the table, so a second copy of the x4plus files would break the
    // limit if they are larger than that.
    size_t distinct = 0;
    for (const auto& e : entries)
    {
        bool ok = false;
        const Bytes got = Entry(*fs, e.entry, ok);
        ASSERT_TRUE(ok) << e.entry;
        const Bytes want = ReadAll(std::string(OV_MODEL_CACHE) + "/" + e.file);
        // Without this check, a file absent from the cache would read as empty and match an empty
        // entry.
        ASSERT_FALSE(want.empty()) << e.file;
        EXPECT_TRUE(got == want) << e.entry;
        if (std::string(e.entry).rfind("ultramix", 0) != 0) distinct += want.size();
    }
    // x4plus is stored once for both of its names.
    EXPECT_LT(blob.size(), distinct + 4096);
    delete fs;
}

} // namespace
