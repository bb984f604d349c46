/*
 * Exercises the FileSys interface over its two implementations here: DataFileSys, an archive held
 * in memory, and wxZelFileSys on a temporary disk folder. BuildArchive lays out blobs by hand,
 * DataFileSys::Create opens them either copied or shared, and ReadEntry reads members back for
 * comparison. A shared archive keeps pointing into its blob, so the blob has to outlive it. Files
 * opened from a file system are closed before that file system is deleted, and a written member
 * enters the archive only on Close.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testsupport/tempfolder.h"
#include "zel/datafilesys.h"
#include "zel/datamemfile.h"
#include "zel/memfile.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"

namespace
{

struct Entry
{
    std::string name;
    // Holds arbitrary binary data, so an entry with NUL bytes inside needs a string built with an
    // explicit length.
    std::string bytes;
};

// Appends the four bytes in the machine's own order. The hand-written tables further down, such as
// {6, 0, 0, 0}, spell out the little-endian form.
void Put32(std::vector<uint8_t>& out, int32_t v)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + 4);
}

// Lays entries out as an archive: length of the table, the table, then every entry's bytes
// in order. fix may change one entry's (offset, size) before they are written.
std::vector<uint8_t> BuildArchive(const std::vector<Entry>& entries,
                                  void (*fix)(size_t index, int32_t& offset, int32_t& size) = nullptr)
{
    // A table record is the name, its NUL and three 32-bit fields, hence 1 + 12. The four bytes of
    // the length field itself are not counted.
    uint32_t tableLength = 0;
    for (const Entry& e : entries)
        tableLength += static_cast<uint32_t>(e.name.size() + 1 + 12);
    std::vector<uint8_t> table, data;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const Entry& e = entries[i];
        // Offsets count from the start of the table, just after the length field. For x, y and z
        // with two bytes each the table takes 3 * 14 = 42 bytes, so the offsets are 42, 44 and 46.
        int32_t offset = static_cast<int32_t>(tableLength + data.size());
        int32_t size = static_cast<int32_t>(e.bytes.size());
        // The change affects only what the table claims; the data appended below keeps its true
        // size and place.
        if (fix) fix(i, offset, size);
        table.insert(table.end(), e.name.begin(), e.name.end());
        table.push_back(0);
        Put32(table, offset);
        Put32(table, size);
        Put32(table, 0x5A5A);
        data.insert(data.end(), e.bytes.begin(), e.bytes.end());
    }
    std::vector<uint8_t> blob;
    Put32(blob, static_cast<int32_t>(tableLength));
    blob.insert(blob.end(), table.begin(), table.end());
    blob.insert(blob.end(), data.begin(), data.end());
    return blob;
}

// A heap block of exactly n bytes, so any read past it is caught by the address sanitizer.
std::unique_ptr<uint8_t[]> Exact(const std::vector<uint8_t>& blob, size_t n)
{
    // For n = 0 one unset byte is allocated and nothing is copied, so callers still pass a
    // non-null pointer with length 0.
    std::unique_ptr<uint8_t[]> p(new uint8_t[n ? n : 1]);
    if (n) memcpy(p.get(), blob.data(), n);
    return p;
}

// Rewinds first, so the result does not depend on where the file stood. The file is left at its
// end and the caller still has to close it.
std::string ReadAll(ZelFile* f)
{
    std::string out(static_cast<size_t>(f->Length()), '\0');
    f->Seek(0, 0);
    if (!out.empty())
    {
        EXPECT_EQ(f->Read(out.data(), static_cast<uint32_t>(out.size())), out.size());
    }
    return out;
}

std::string ReadEntry(FileSys* fs, const char* name)
{
    ZelFile* f = fs->OpenRead(name);
    // The marker tells a missing entry from an empty one, which reads back as an empty string.
    if (!f) return "<missing>";
    std::string s = ReadAll(f);
    f->Close();
    return s;
}

std::vector<std::string> ToVector(const Strings& list)
{
    std::vector<std::string> v;
    for (uint64_t i = 0; i < list.Count(); ++i)
        v.emplace_back(list[i].c_str());
    return v;
}

// The tests address these by index, so the order matters: 3 is the empty entry, and 4 is last,
// with its data ending exactly at the end of the blob. The binary entry passes its length of 6
// because the literal would otherwise stop at its first NUL.
const std::vector<Entry> kEntries = {
    {"net\\a.param", "7767517\n3 3\nInput data 0 1 data\n"},
    {"net\\a.bin", std::string("\x00\x01\x02\xff\xfe\x00", 6)},
    {"a\\b\\c.txt", "hello"},
    {"empty.dat", ""},
    {"top.txt", std::string(3000, 'T')},
};

TEST(DataFileSys, HandBuiltArchiveReadsBackByteIdenticallyInBothModes)
{
    const std::vector<uint8_t> blob = BuildArchive(kEntries);
    for (const bool copy : {true, false})
    {
        // In shared mode this block must stay alive until the archive is deleted; held is declared
        // inside the loop and outlasts it.
        std::unique_ptr<uint8_t[]> held = Exact(blob, blob.size());
        DataFileSys* fs = DataFileSys::Create(held.get(), blob.size(), copy);
        ASSERT_NE(fs, nullptr) << copy;
        if (copy) held.reset(); // a copied archive no longer needs its blob
        EXPECT_EQ(fs->EntryCount(), static_cast<int64_t>(kEntries.size()));
        for (const Entry& e : kEntries)
        {
            EXPECT_TRUE(fs->Exists(e.name));
            EXPECT_EQ(ReadEntry(fs, e.name.c_str()), e.bytes) << e.name << " copy " << copy;
        }
        // Names compare ignoring ASCII case; the stored spelling is kept.
        EXPECT_EQ(ReadEntry(fs, "NET\\A.PARAM"), kEntries[0].bytes);
        // The beginning of a stored name is not a match.
        EXPECT_EQ(ReadEntry(fs, "net\\a.par"), "<missing>");
        Strings all;
        // The return value is the number of names added, here in the order of the table.
        EXPECT_EQ(fs->List(all, "net\\*", FileSys::kListFullPaths), 2);
        EXPECT_EQ(ToVector(all), (std::vector<std::string>{"net\\a.param", "net\\a.bin"}));
        // DeleteFileSys also sets the caller's pointer to null, which is why it takes the
        // pointer's address.
        DeleteFileSys(reinterpret_cast<FileSys**>(&fs));
        EXPECT_EQ(fs, nullptr);
    }
}

// Archives from disk may be cut short or lie about where their data is: every such archive is
// refused as a whole and nothing outside the blob is ever read.
TEST(DataFileSys, HostileArchivesFailCleanly)
{
    const std::vector<uint8_t> good = BuildArchive(kEntries);
    // Tries each proper prefix of a good archive, from no bytes at all up to one byte short, where
    // only the last entry's data is incomplete.
    for (const bool copy : {true, false})
        for (size_t n = 0; n < good.size(); ++n)
        {
            // At n = 0 the pointer is still non-null and the archive is refused, unlike the null
            // blob of length 0 in EmptyArchives, which opens as an empty archive.
            std::unique_ptr<uint8_t[]> cut = Exact(good, n);
            EXPECT_EQ(DataFileSys::Create(cut.get(), n, copy), nullptr) << "truncated to " << n;
        }

    struct Case
    {
        const char* name;
        void (*fix)(size_t, int32_t&, int32_t&);
    };
    // Each fix spoils one entry and leaves the others valid, so one bad record must be enough for
    // refusal. Adding 1 to the size of entry 4 makes it reach a single byte past the blob.
    const Case cases[] = {
        {"offset past the end", [](size_t i, int32_t& o, int32_t&) { o = i == 2 ? 0x7FFFFF00 : o; }},
        {"size past the end", [](size_t i, int32_t&, int32_t& s) { s = i == 4 ? s + 1 : s; }},
        {"negative offset", [](size_t i, int32_t& o, int32_t&) { o = i == 1 ? -8 : o; }},
        {"negative size", [](size_t i, int32_t&, int32_t& s) { s = i == 0 ? -1 : s; }},
        {"offset plus size overflows",
         [](size_t i, int32_t& o, int32_t& s)
         {
             if (i == 3)
             {
                 // In 32 bits the sum is 0xFFFFFFE0, or -32 when signed, which would pass a plain
                 // comparison with the blob's length. The bounds check therefore has to be done in
                 // wider arithmetic or without adding.
                 o = 0x7FFFFFF0;
                 s = 0x7FFFFFF0;
             }
         }},
    };
    for (const Case& c : cases)
        for (const bool copy : {true, false})
        {
            const std::vector<uint8_t> bad = BuildArchive(kEntries, c.fix);
            std::unique_ptr<uint8_t[]> held = Exact(bad, bad.size());
            EXPECT_EQ(DataFileSys::Create(held.get(), bad.size(), copy), nullptr) << c.name;
        }

    // A table longer than the blob, and a table whose last entry stops inside its fields.
    std::vector<uint8_t> longTable = good;
    // The table length leaves out its own four bytes, so claiming the whole blob's size asks for
    // four bytes too many.
    const uint32_t tooLong = static_cast<uint32_t>(good.size());
    memcpy(longTable.data(), &tooLong, 4);
    // A table of 6 bytes has room for the name, its NUL and the offset, but not for the two fields
    // after it.
    std::vector<uint8_t> cutFields = {6, 0, 0, 0, 'a', 0, 0, 0, 0, 0};
    // The table is 3 bytes with no NUL, so the search for the end of the name has to stop at the
    // table's end.
    std::vector<uint8_t> unterminated = {3, 0, 0, 0, 'a', 'b', 'c'};
    for (const auto* bad : {&longTable, &cutFields, &unterminated})
    {
        std::unique_ptr<uint8_t[]> held = Exact(*bad, bad->size());
        EXPECT_EQ(DataFileSys::Create(held.get(), bad->size(), false), nullptr);
    }
}

TEST(DataFileSys, EmptyArchives)
{
    // A table length of zero with nothing after it is the smallest valid blob.
    const uint8_t zero[4] = {0, 0, 0, 0};
    DataFileSys* fromBlob = DataFileSys::Create(zero, 4, false);
    DataFileSys* fromNull = DataFileSys::Create(nullptr, 0, true);
    for (DataFileSys* fs : {fromBlob, fromNull})
    {
        ASSERT_NE(fs, nullptr);
        EXPECT_EQ(fs->OpenRead("anything"), nullptr);
        EXPECT_FALSE(fs->Exists("anything"));
        Strings out;
        EXPECT_EQ(fs->List(out, "*", FileSys::kListRecursive), 0);
        // Folders exist only through the entries in them, so without entries even the root is
        // missing.
        EXPECT_FALSE(fs->DirExists(""));
        delete fs;
    }
}

TEST(DataFileSys, FoldersAndListing)
{
    const std::vector<uint8_t> nets = BuildArchive({{"net\\a.param", "p"}, {"net\\a.bin", "b"}});
    DataFileSys* fs = DataFileSys::Create(nets.data(), nets.size(), false);
    ASSERT_NE(fs, nullptr);
    // A folder is found with or without its final backslash and in either case. Part of a folder's
    // name does not count, nor does the name of an entry.
    for (const auto& [name, exists] : std::vector<std::pair<const char*, bool>>{
             {"net", true}, {"net\\", true}, {"NET", true}, {"ne", false}, {"net\\a.bin", false}})
        EXPECT_EQ(fs->DirExists(name), exists) << name;
    delete fs;

    const std::vector<uint8_t> deep = BuildArchive({{"a\\b\\c.txt", "c"}});
    fs = DataFileSys::Create(deep.data(), deep.size(), true);
    ASSERT_NE(fs, nullptr);
    // Only folders that directly hold an entry exist: c.txt makes a\b exist, but not a.
    EXPECT_FALSE(fs->DirExists("a"));
    EXPECT_TRUE(fs->DirExists("a\\b"));
    struct Case
    {
        const char* pattern;
        int flags;
        std::vector<std::string> expect;
    };
    // An archive listing selects by the folder part of the pattern: a\x finds c.txt recursively
    // although x does not match that name. Without recursion a\x and * find nothing, since neither
    // a nor the root holds an entry directly.
    const Case cases[] = {
        {"a\\x", 0, {}},
        {"a\\x", FileSys::kListRecursive, {"c.txt"}},
        {"a\\x", FileSys::kListRecursive | FileSys::kListFullPaths, {"a\\b\\c.txt"}},
        {"a\\x", FileSys::kListRecursive | FileSys::kListFolders, {"a\\b\\"}},
        {"A\\B\\*", 0, {"c.txt"}},
        {"*", 0, {}},
        {"*", FileSys::kListRecursive, {"c.txt"}},
    };
    for (const Case& c : cases)
    {
        Strings out;
        // List appends to what the caller already has, and its count leaves this earlier item out.
        out.Add("kept");
        EXPECT_EQ(fs->List(out, c.pattern, c.flags), static_cast<int64_t>(c.expect.size())) << c.pattern;
        std::vector<std::string> expect = c.expect;
        expect.insert(expect.begin(), "kept");
        EXPECT_EQ(ToVector(out), expect) << c.pattern << " flags " << c.flags;
    }
    delete fs;
}

TEST(DataFileSys, MembersAreStoredWhenClosed)
{
    DataFileSys* fs = DataFileSys::Create(nullptr, 0, true);
    ZelFile* f = fs->Create("dir\\member.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->openMode, ZelFile::kModeArchiveMember);
    EXPECT_EQ(f->Write("0123456789", 10), 10u);
    EXPECT_FALSE(fs->Exists("dir\\member.bin")); // nothing enters the directory before closing
    f->Close();
    EXPECT_EQ(ReadEntry(fs, "DIR\\MEMBER.BIN"), "0123456789");

    // Creating an existing name again replaces its contents on Close and adds no second entry.
    f = fs->Create("dir\\member.bin");
    EXPECT_EQ(f->Write("abcd", 4), 4u);
    f->Close();
    EXPECT_EQ(ReadEntry(fs, "dir\\member.bin"), "abcd");
    EXPECT_EQ(fs->EntryCount(), 1);

    // Shortened in place: same block, new size.
    ZelFile* probe = fs->OpenRead("dir\\member.bin");
    // Remembers where the stored bytes live so that later opens can show whether the block was
    // reused. The pointer is only compared, not read through, after the file is closed.
    const uint8_t* block = static_cast<MemFile*>(probe)->data;
    probe->Close();
    f = fs->OpenReadWrite("dir\\member.bin");
    ASSERT_NE(f, nullptr);
    f->Seek(2, 0);
    // Overwrites one byte in the middle; the length stays 4, because closing does not cut the
    // member at the write position.
    EXPECT_EQ(f->Write("Z", 1), 1u);
    f->Close();
    probe = fs->OpenRead("dir\\member.bin");
    EXPECT_EQ(static_cast<MemFile*>(probe)->data, block);
    EXPECT_EQ(ReadAll(probe), "abZd");
    probe->Close();
    f = fs->OpenReadWrite("dir\\member.bin");
    f->Seek(3, 0);
    EXPECT_FALSE(f->Truncate());                                  // members do not truncate themselves...
    // Truncation cuts at the current position, 3, so abZd becomes abZ once the member is closed.
    EXPECT_TRUE(static_cast<DataMemFile*>(f)->inner->Truncate()); // ...their memory file does
    f->Close();
    probe = fs->OpenRead("dir\\member.bin");
    EXPECT_EQ(static_cast<MemFile*>(probe)->data, block);
    EXPECT_EQ(ReadAll(probe), "abZ");
    probe->Close();
    EXPECT_EQ(fs->EntryCount(), 1);

    // Grown past the stored bytes: a new private copy.
    f = fs->OpenReadWrite("dir\\member.bin");
    // Seeking with 2 as the second argument counts from the end, so the write appends and 3 + 4 =
    // 7 bytes are stored.
    f->Seek(0, 2);
    EXPECT_EQ(f->Write("efgh", 4), 4u);
    f->Close();
    EXPECT_EQ(ReadEntry(fs, "dir\\member.bin"), "abZefgh");
    EXPECT_EQ(fs->EntryCount(), 1);

    // OpenReadWrite of a missing name makes a new member.
    f = fs->OpenReadWrite("new.txt");
    ASSERT_NE(f, nullptr);
    f->Write("n", 1);
    f->Close();
    EXPECT_EQ(ReadEntry(fs, "new.txt"), "n");
    delete fs;
}

// Entries that live in the caller's memory are never written through.
TEST(DataFileSys, SharedEntriesAreReadOnly)
{
    const std::vector<uint8_t> blob = BuildArchive(kEntries);
    // A separate copy to compare with at the end, since the archive works directly on blob.
    const std::vector<uint8_t> pristine = blob;
    DataFileSys* fs = DataFileSys::Create(blob.data(), blob.size(), false);
    ASSERT_NE(fs, nullptr);
    ZelFile* r = fs->OpenRead("a\\b\\c.txt");
    EXPECT_EQ(r->Write("XX", 2), 0u);
    EXPECT_FALSE(r->Truncate());
    r->Close();
    ZelFile* rw = fs->OpenReadWrite("a\\b\\c.txt");
    ASSERT_NE(rw, nullptr);
    // Eight bytes would also outgrow the five stored; the write is refused as a whole and does not
    // fall back to a private copy.
    EXPECT_EQ(rw->Write("XXXXXXXX", 8), 0u);
    // Closing after the refused write must not store an empty or changed member, as the reads
    // below confirm.
    rw->Close();
    EXPECT_EQ(blob, pristine);
    EXPECT_EQ(ReadEntry(fs, "a\\b\\c.txt"), "hello");
    delete fs;
}

TEST(DataFileSys, RenameReplacesAnExistingTargetAndRemoveDropsEntries)
{
    const std::vector<uint8_t> blob = BuildArchive({{"x", "xx"}, {"y", "yy"}, {"z", "zz"}});
    // Both rounds use the same blob, and the second one shares it, so renaming and removing in the
    // first must leave its bytes alone.
    for (const bool copy : {true, false})
    {
        DataFileSys* fs = DataFileSys::Create(blob.data(), blob.size(), copy);
        ASSERT_NE(fs, nullptr);
        // A rename that fails for lack of a source must not have dropped the target already.
        EXPECT_FALSE(fs->Rename("missing", "y"));
        EXPECT_EQ(ReadEntry(fs, "y"), "yy");
        // The old y goes away and x takes its name, so three entries become two.
        EXPECT_TRUE(fs->Rename("X", "Y"));
        EXPECT_EQ(fs->EntryCount(), 2);
        EXPECT_EQ(ReadEntry(fs, "y"), "xx");
        EXPECT_FALSE(fs->Exists("x"));
        EXPECT_TRUE(fs->Rename("y", "Y")); // a new spelling of the same name keeps the entry
        EXPECT_EQ(ReadEntry(fs, "y"), "xx");
        EXPECT_TRUE(fs->Remove("Z"));
        EXPECT_FALSE(fs->Exists("z"));
        EXPECT_EQ(fs->EntryCount(), 1);
        // Succeeds although the archive still has a single entry afterwards: making a folder
        // stores nothing.
        EXPECT_TRUE(fs->MakeDir("whatever"));
        // The entry exists, yet an archive has no file times to report.
        EXPECT_FALSE(fs->GetFileTimes("y", nullptr, nullptr, nullptr));
        delete fs;
    }
}

// The model archive path: a file on disk, mapped read-only, read through a shared archive.
TEST(DataFileSys, OverAReadOnlyMappingOfADiskFile)
{
    const testsupport::TempFolder folder("ov_models_");
    const std::string path = folder / "models.dat";
    const std::vector<uint8_t> blob = BuildArchive(kEntries);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is opened and mapped.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(blob.data()), blob.size());
    FileSys* disk = wxZelFileSys::Create();
    ZelFile* file = disk->OpenRead(path);
    ASSERT_NE(file, nullptr);
    const uint8_t* mapped = file->Map(1);
    ASSERT_NE(mapped, nullptr);
    DataFileSys* models = DataFileSys::Create(mapped, static_cast<uint64_t>(file->Length()), false);
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(ReadEntry(models, "net\\a.bin"), kEntries[1].bytes);
    ZelFile* rw = models->OpenReadWrite("net\\a.bin");
    EXPECT_EQ(rw->Write("boom", 4), 0u); // a write here would fault on the read-only pages
    rw->Close();
    // The archive points into the mapping, and the mapping belongs to the file, so they are
    // released in this order: archive, file, file system.
    delete models;
    file->Close();
    delete disk;
    std::filesystem::remove(path);
}

TEST(FileSysShared, CopyFromFileCancelsReportsAndRestoresThePosition)
{
    DataFileSys* fs = DataFileSys::Create(nullptr, 0, true);
    MemFile* source = MemFile::Create();
    source->Write("0123456789", 10);
    // Copies start at the source's current position and put it back afterwards, so each one below
    // takes the 8 bytes from 2 on.
    source->Seek(2, 0);

    // A negative value asks the copy to stop.
    std::atomic<int32_t> control{-1};
    std::atomic<int32_t> progress{0};
    EXPECT_FALSE(fs->CopyFromFile(source, "cancelled", 3, nullptr, &progress, &control));
    // The cancelled copy still leaves an entry of that name, only empty.
    EXPECT_EQ(ReadEntry(fs, "cancelled"), "");
    EXPECT_EQ(source->Tell(), 2);

    struct Case
    {
        uint32_t chunk;
        bool withBuffer;
    };
    // The chunk sizes cover a short last piece (3 + 3 + 2), an exact fit, a chunk larger than the
    // data and single bytes. The cases that pass the caller's buffer use chunks of 8 and 1, well
    // within its 100 bytes.
    for (const Case c : {Case{3, false}, Case{8, true}, Case{100, false}, Case{1, true}})
    {
        // A finished copy leaves its byte count in control as well as in progress, so both are
        // reset for each round.
        control = 0;
        progress = 0;
        uint8_t buffer[100];
        EXPECT_TRUE(
            fs->CopyFromFile(source, "copy", c.chunk, c.withBuffer ? buffer : nullptr, &progress, &control));
        EXPECT_EQ(control.load(), 8);
        EXPECT_EQ(progress.load(), 8);
        EXPECT_EQ(source->Tell(), 2);
        EXPECT_EQ(ReadEntry(fs, "copy"), "23456789");
    }
    EXPECT_TRUE(fs->CopyFromFile(source, "plain", 4, nullptr, nullptr, nullptr));
    EXPECT_EQ(ReadEntry(fs, "plain"), "23456789");
    // A chunk of zero bytes could make no progress, so it is refused.
    EXPECT_FALSE(fs->CopyFromFile(source, "zero chunk", 0, nullptr, nullptr, nullptr));
    // With the source at its end there is nothing to copy, which counts as success and still
    // creates the entry.
    source->Seek(0, 2);
    EXPECT_TRUE(fs->CopyFromFile(source, "nothing left", 4, nullptr, nullptr, nullptr));
    EXPECT_TRUE(fs->Exists("nothing left"));
    source->Close();

    EXPECT_TRUE(fs->CopyFile("copy", "copy2", 5, nullptr, nullptr, nullptr));
    EXPECT_EQ(ReadEntry(fs, "copy2"), "23456789");
    EXPECT_FALSE(fs->CopyFile("absent", "copy3", 5, nullptr, nullptr, nullptr));
    delete fs;
}

TEST(FileSysShared, LineFiles)
{
    Strings ab;
    ab.Add("a");
    ab.Add("b");
    struct Case
    {
        int flags;
        int code;
        std::string expect;
    };
    // Without the append flag the seeded text is replaced. Leaving out the final end drops only
    // the last terminator, not those between lines. The NUL case passes its length, 4, because the
    // text contains NULs.
    const Case cases[] = {
        {0, ZelFile::kEndCrLf, "a\r\nb\r\n"},
        {FileSys::kWriteNoFinalEnd, ZelFile::kEndCrLf, "a\r\nb"},
        {0, ZelFile::kEndNul, std::string("a\0b\0", 4)},
        {FileSys::kWriteAppend, ZelFile::kEndLf, "startab\na\nb\n"},
    };
    for (const Case& c : cases)
    {
        // Each case starts from a newly seeded archive, so no case sees the output of another.
        DataFileSys* fs = DataFileSys::Create(nullptr, 0, true);
        ZelFile* seed = fs->Create("lines.txt");
        seed->Write("startab\n", 8);
        seed->Close();
        EXPECT_TRUE(fs->WriteLines("lines.txt", ab, c.flags, c.code));
        EXPECT_EQ(ReadEntry(fs, "lines.txt"), c.expect) << c.flags << "/" << c.code;
        delete fs;
    }

    DataFileSys* fs = DataFileSys::Create(nullptr, 0, true);
    EXPECT_TRUE(fs->WriteLines("l", ab, 0, ZelFile::kEndLf));
    Strings back;
    // The text is a, LF, b, LF; with this flag the empty rest after the last LF counts as a third
    // line.
    EXPECT_EQ(fs->ReadLines("l", back, ZelFile::kLinesFinalEmpty), 3);
    EXPECT_EQ(ToVector(back), (std::vector<std::string>{"a", "b", ""}));
    // A missing file gives -1, which keeps it apart from a file without lines.
    EXPECT_EQ(fs->ReadLines("missing", back, 0), -1);
    uint64_t size = 0;
    EXPECT_TRUE(fs->GetFileSize("l", &size));
    EXPECT_EQ(size, 4u);
    EXPECT_FALSE(fs->GetFileSize("missing", &size));
    delete fs;
}

TEST(FileSysShared, EnumeratedFilesOpenOnceAndVanishedOnesAreSkipped)
{
    const std::vector<uint8_t> blob =
        BuildArchive({{"d\\1", "one"}, {"d\\2", "two"}, {"d\\3", "three"}, {"e\\4", "x"}});
    DataFileSys* fs = DataFileSys::Create(blob.data(), blob.size(), true);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->EnumerateFiles("d\\*", FileSys::kListFullPaths), 3);
    // The name was already collected by EnumerateFiles, so OpenNextFile meets one it cannot open.
    // It has to go on to d\3, because a null here would end the loop early.
    EXPECT_TRUE(fs->Remove("d\\2"));
    std::vector<std::string> got;
    while (ZelFile* f = fs->OpenNextFile())
    {
        got.push_back(ReadAll(f));
        f->Close();
    }
    EXPECT_EQ(got, (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(fs->OpenNextFile(), nullptr);
    // Running to the end also empties the list of collected names.
    EXPECT_EQ(fs->pendingFiles.Count(), 0u);
    delete fs;
}

class DiskFileSysTest : public ::testing::Test
{
protected:
    void SetUp() override { fs = wxZelFileSys::Create(); }
    // Runs before the fixture's members are destroyed, so the file system is gone before its
    // temporary folder.
    void TearDown() override { DeleteFileSys(&fs); }
    wxString Path(const std::string& name) const { return wxString::FromUTF8((dir / name).string()); }
    // Reads through the standard library and not through fs, so the tests compare what is really
    // on disk. A missing file gives an empty string.
    std::string Text(const std::string& name) const
    {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Put(const std::string& name, const std::string& text) const
    {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    // Must be declared before dir, which is initialised from it; members are initialised in the
    // order of declaration.
    testsupport::TempFolder folder{"ov_filesys_"};
    const std::filesystem::path dir = folder.Root();
    FileSys* fs = nullptr;
};

// The list file records each opened name once, ignoring case, one per line ended by CR, on
// disk and inside an archive alike.
TEST_F(DiskFileSysTest, ListFileRecordsOpenedNamesOnce)
{
    Put("photo.jpg", "jpeg");
    Put("Other.png", "png");
    fs->CreateListFile(Path("opened.lst"));
    EXPECT_EQ(Text("opened.lst"), "");
    ZelFile* f = fs->OpenRead(Path("photo.jpg"));
    ASSERT_NE(f, nullptr);
    f->Close();
    // On disk the full path is recorded as it was passed, with a lone CR after it.
    const std::string first = (dir / "photo.jpg").string() + "\r";
    EXPECT_EQ(Text("opened.lst"), first);
    f = fs->OpenRead(Path("PHOTO.JPG")); // missing on disk, still recorded once, case ignored
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(Text("opened.lst"), first);
    f = fs->OpenRead(Path("Other.png"));
    f->Close();
    EXPECT_EQ(Text("opened.lst"), first + (dir / "Other.png").string() + "\r");

    DataFileSys* archive = DataFileSys::Create(nullptr, 0, true);
    archive->CreateListFile("list");
    // None of these names exists in the archive; failed opens are recorded too, and the second
    // spelling of the photo adds nothing.
    EXPECT_EQ(archive->OpenRead("Photo.JPG"), nullptr);
    EXPECT_EQ(archive->OpenRead("photo.jpg"), nullptr);
    EXPECT_EQ(archive->OpenRead("b"), nullptr);
    archive->SetListFile(""); // reading the list must not record it in itself
    EXPECT_EQ(ReadEntry(archive, "list"), "Photo.JPG\rb\r");
    delete archive;
}

TEST_F(DiskFileSysTest, FilesFoldersAndListing)
{
    EXPECT_TRUE(fs->MakeDir(Path("sub")));
    EXPECT_TRUE(fs->DirExists(Path("sub")));
    EXPECT_FALSE(fs->DirExists(Path("nope")));
    ZelFile* f = fs->Create(Path("sub/a.txt"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Write("abc", 3), 3u);
    f->Close();
    Put("b.txt", "bb");
    Put("c.dat", "c");
    // Matches *.txt but is missing from all the expected sets below: listings leave out names that
    // begin with a dot.
    Put(".hidden.txt", "h");
    EXPECT_TRUE(fs->Exists(Path("b.txt")));
    // Unlike an archive, which makes a new member, the disk file system does not create a missing
    // file here.
    EXPECT_EQ(fs->OpenReadWrite(Path("missing.txt")), nullptr);
    // Creating a file does not create the folder it should go in.
    EXPECT_EQ(fs->Create(Path("nodir/x.txt")), nullptr);

    struct Case
    {
        const char* pattern;
        int flags;
        std::set<std::string> expect;
    };
    const std::string root = dir.string();
    // Here the last part of the pattern does filter names, unlike in an archive. The plain * also
    // leaves out the folder sub.
    const Case cases[] = {
        {"*.txt", 0, {"b.txt"}},
        {"*.txt", FileSys::kListRecursive, {"b.txt", "a.txt"}},
        {"*.txt", FileSys::kListRecursive | FileSys::kListFullPaths, {root + "/b.txt", root + "/sub/a.txt"}},
        {"*", 0, {"b.txt", "c.dat"}},
    };
    for (const Case& c : cases)
    {
        Strings out;
        const std::string pattern = root + "/" + c.pattern;
        EXPECT_EQ(fs->List(out, pattern.c_str(), c.flags), static_cast<int64_t>(c.expect.size()))
            << c.pattern;
        const std::vector<std::string> v = ToVector(out);
        // Compared as sets because a disk folder has no fixed order; the count checked above would
        // still reveal a duplicate.
        EXPECT_EQ(std::set<std::string>(v.begin(), v.end()), c.expect) << c.pattern << " flags " << c.flags;
    }

    // Rename replaces an existing target.
    EXPECT_TRUE(fs->Rename(Path("c.dat"), Path("b.txt")));
    EXPECT_EQ(Text("b.txt"), "c");
    EXPECT_FALSE(fs->Exists(Path("c.dat")));
    EXPECT_TRUE(fs->Remove(Path("b.txt")));
    EXPECT_FALSE(fs->Exists(Path("b.txt")));
    // Removing a file that is already gone reports failure.
    EXPECT_FALSE(fs->Remove(Path("b.txt")));

    FileTime modified, accessed;
    // A time the caller does not want may be passed as null.
    EXPECT_TRUE(fs->GetFileTimes(Path("sub/a.txt"), &modified, nullptr, &accessed));
    EXPECT_GE(modified.year, 2020);
    EXPECT_GE(modified.day, 1);
    // The bound of 11 fits months counted from 0.
    EXPECT_LE(modified.month, 11);
    EXPECT_FALSE(fs->GetFileTimes(Path("missing"), &modified, nullptr, nullptr));
    uint64_t size = 0;
    EXPECT_TRUE(fs->GetFileSize(Path("sub/a.txt"), &size));
    EXPECT_EQ(size, 3u);

    // Lines written to disk and read back through a buffered reader.
    Strings lines;
    lines.Add("one");
    lines.Add("two");
    EXPECT_TRUE(fs->WriteLines(Path("l.txt"), lines, 0, ZelFile::kEndCrLf));
    EXPECT_TRUE(fs->WriteLines(Path("l.txt"), lines, FileSys::kWriteAppend | FileSys::kWriteNoFinalEnd,
                               ZelFile::kEndLf));
    // The second write starts right after the first one's CR LF, so the file mixes both line ends
    // and its last line has none.
    EXPECT_EQ(Text("l.txt"), "one\r\ntwo\r\none\ntwo");
    Strings back;
    // Both kinds of line end are recognised in one file, and the unterminated last line counts
    // too: 2 + 2 = 4.
    EXPECT_EQ(fs->ReadLines(Path("l.txt"), back, 0), 4);
    EXPECT_FALSE(fs->WriteLines(Path("nodir/l.txt"), lines, 0, ZelFile::kEndLf));
}

} // namespace
