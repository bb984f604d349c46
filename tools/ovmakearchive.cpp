// ov-make-archive: writes files into one archive in the in-memory archive format that
// DataFileSys reads.
//
//   ov-make-archive OUT ENTRY=FILE [ENTRY=FILE ...]
//
// Entries whose files hold the same bytes share one stored copy. Entry names are stored as
// given (folders separated by backslashes). The archive is written under a temporary name and
// moved into place only when complete.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// An entry refers to its bytes by index into the blobs of main, so entries with equal contents
// carry the same index.
struct Entry
{
    std::string name;
    size_t blob = 0;
};

// An empty file succeeds and leaves out empty; false means that the file could not be opened or
// that the stream broke while reading.
bool ReadFile(const std::string& path, std::vector<char>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Appends four bytes, lowest first, whatever the byte order of the host: 258 becomes 02 01 00 00.
// Shifting the unsigned copy keeps the sign out of it.
void PutInt32(std::vector<char>& out, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; k++)
        out.push_back(static_cast<char>((u >> (8 * k)) & 0xFF));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: ov-make-archive OUT ENTRY=FILE [ENTRY=FILE ...]\n");
        return 2;
    }
    std::vector<std::vector<char>> blobs;
    std::vector<Entry> entries;
    for (int i = 2; i < argc; i++)
    {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        // The split is at the first equals sign, so a file path may contain further ones but an
        // entry name cannot.
        if (eq == 0 || eq == std::string::npos || eq + 1 == arg.size())
        {
            std::fprintf(stderr, "ov-make-archive: bad entry \"%s\" (want NAME=FILE)\n", argv[i]);
            return 2;
        }
        Entry e;
        e.name = arg.substr(0, eq);
        for (const Entry& other : entries)
            if (other.name == e.name)
            {
                std::fprintf(stderr, "ov-make-archive: entry \"%s\" given twice\n", e.name.c_str());
                return 2;
            }
        std::vector<char> data;
        if (!ReadFile(arg.substr(eq + 1), data))
        {
            std::fprintf(stderr, "ov-make-archive: cannot read %s\n", arg.substr(eq + 1).c_str());
            return 1;
        }
        // An index equal to blobs.size() stands for "not stored yet". A match below replaces it,
        // and if none does, the push puts the data at exactly that index.
        e.blob = blobs.size();
        for (size_t b = 0; b < blobs.size(); b++)
            if (blobs[b] == data) e.blob = b;
        if (e.blob == blobs.size()) blobs.push_back(std::move(data));
        entries.push_back(e);
    }

    // Offsets count from the first table byte, so the data start right after the table.
    uint64_t tableBytes = 0;
    // Name, terminating zero and three 4-byte numbers; "a" takes 1 + 1 + 12 = 14 bytes. The loop
    // that fills the table must write the same amount, or the blob offsets shift.
    for (const Entry& e : entries)
        tableBytes += e.name.size() + 1 + 12;
    std::vector<uint64_t> blobOffset(blobs.size());
    uint64_t at = tableBytes;
    for (size_t b = 0; b < blobs.size(); b++)
    {
        blobOffset[b] = at;
        at += blobs[b].size();
    }
    // The sum is kept in 64 bits and tested before the table is built, so that the casts to
    // int32_t below cannot cut an offset or a size.
    if (at > INT32_MAX)
    {
        std::fprintf(stderr,
                     "ov-make-archive: the archive would exceed 2 GB, which its offsets cannot address\n");
        return 1;
    }
    std::vector<char> table;
    for (const Entry& e : entries)
    {
        table.insert(table.end(), e.name.begin(), e.name.end());
        table.push_back('\0');
        PutInt32(table, static_cast<int32_t>(blobOffset[e.blob]));
        PutInt32(table, static_cast<int32_t>(blobs[e.blob].size()));
        PutInt32(table, 0);
    }
    std::vector<char> head;
    // The table length does not count its own four bytes, so a blob starts at file position offset
    // + 4.
    PutInt32(head, static_cast<int32_t>(tableBytes));

    const std::string out = argv[1];
    const std::string part = out + ".part";
    {
        std::ofstream f(part, std::ios::binary | std::ios::trunc);
        f.write(head.data(), static_cast<std::streamsize>(head.size()));
        f.write(table.data(), static_cast<std::streamsize>(table.size()));
        for (const auto& b : blobs)
            f.write(b.data(), static_cast<std::streamsize>(b.size()));
        // Buffered bytes may reach the disk only on close, so the stream is tested afterwards. A
        // failed write leaves its error state set, so one test covers them all.
        f.close();
        if (!f)
        {
            std::fprintf(stderr, "ov-make-archive: cannot write %s\n", part.c_str());
            std::remove(part.c_str());
            return 1;
        }
    }
    // The temporary file sits beside the target, which keeps the rename within one folder.
    if (std::rename(part.c_str(), out.c_str()) != 0)
    {
        std::fprintf(stderr, "ov-make-archive: cannot move %s into place\n", part.c_str());
        std::remove(part.c_str());
        return 1;
    }
    return 0;
}
