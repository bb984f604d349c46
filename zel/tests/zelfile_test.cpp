/*
 * Runs the same calls over memory, buffered and disk files and compares bytes, counts and
 * positions. For buffering, a ProbeFile sits under a BufferedFile, so refills arrive there as Read
 * calls and are logged in a Probe on the test's stack, which can still be checked after Close. The
 * files live on the heap and are ended with Close, not delete. Some tests also look at fields such
 * as windowStart, windowFill and capacity, so changes to those internals show up here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/tempfolder.h"
#include "zel/bufferedfile.h"
#include "zel/memfile.h"
#include "zel/wxzelfile.h"
#include "zel/zelstring.h"

namespace
{

// Makes bytes that depend on their index, so that data taken from a wrong offset shows. The second
// term shifts the sequence by 7 for each further 256 bytes: index 1 gives 131, and index 256 gives
// 7 where the first term alone would give 0 again.
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i * 131 + (i >> 8) * 7) & 0xFF);
    return v;
}

// Fills the file through Write, then rewinds, since writing leaves the position behind the last
// byte. The caller has to Close the result.
MemFile* MemOver(const std::string& bytes)
{
    MemFile* f = MemFile::Create();
    f->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    f->Seek(0, 0);
    return f;
}

// Counts and places every read that reaches the file under a buffer, and every mapping.
struct Probe
{
    // Position and requested size of each read, in call order. The size is logged before clipping
    // at the end of the data.
    std::vector<std::pair<int64_t, uint32_t>> reads;
    int maps = 0;
    int unmaps = 0;
};

// Keeps its bytes in a vector and reports to a Probe held by reference, so the Probe has to
// outlive it. DoClose deletes the object, which is why it must be created with new.
class ProbeFile : public ZelFile
{
public:
    ProbeFile(std::vector<uint8_t> bytes, Probe& probe) : data(std::move(bytes)), seen(probe)
    {
        openMode = kModeRead;
    }
    uint32_t Read(void* d, uint32_t n) override
    {
        seen.reads.push_back({pos, n});
        // Signed arithmetic turns a position behind the end into a count of 0. With 100 bytes,
        // position 96 and n = 10, left is 4 and 4 bytes are copied.
        const int64_t left = static_cast<int64_t>(data.size()) - pos;
        const uint32_t k = left <= 0 ? 0 : (n < left ? n : static_cast<uint32_t>(left));
        memcpy(d, data.data() + pos, k);
        pos += k;
        return k;
    }
    uint32_t Write(const void* s, uint32_t n) override
    {
        if (pos + n > static_cast<int64_t>(data.size())) data.resize(pos + n);
        memcpy(data.data() + pos, s, n);
        pos += n;
        return n;
    }
    int64_t Tell() override { return pos; }
    int64_t Seek(int64_t o, int w) override
    {
        // Counts from the start for 0, from the position for 1 and from the end otherwise. Nothing
        // is clamped here, so the limits that the seek test expects over this class have to come
        // from the layers above.
        pos = (w == 0 ? 0 : w == 1 ? pos : static_cast<int64_t>(data.size())) + o;
        return pos;
    }
    std::vector<uint8_t> data;

protected:
    void DoClose() override { delete this; }
    uint8_t* DoMap(int) override
    {
        ++seen.maps;
        return data.data();
    }
    void DoUnmap() override { ++seen.unmaps; }
    wxString Name() override { return "probe"; }

private:
    int64_t pos = 0;
    Probe& seen;
};

// Reading past the end is clipped to the bytes left, on every seekable file kind.
TEST(ZelFileRead, ClipsAtTheEnd)
{
    struct Case
    {
        int64_t at;
        uint32_t want;
        uint32_t expect;
    };
    // Start, requested count and expected count: at 96 a request for 10 gets 100 - 96 = 4, and at
    // 100, the end itself, it gets 0.
    const Case cases[] = {{100, 10, 0}, {96, 10, 4}, {0, 100, 100}, {0, 150, 100}, {50, 0, 0}, {99, 1, 1}};
    const std::vector<uint8_t> bytes = Pattern(100);
    for (const Case& c : cases)
    {
        Probe probe;
        ZelFile* files[] = {MemOver(std::string(bytes.begin(), bytes.end())),
                            BufferedFile::Create(new ProbeFile(bytes, probe))};
        for (ZelFile* f : files)
        {
            uint8_t out[200] = {};
            f->Seek(c.at, 0);
            EXPECT_EQ(f->Read(out, c.want), c.expect) << "at " << c.at << " want " << c.want;
            EXPECT_EQ(0, memcmp(out, bytes.data() + c.at, c.expect));
            // The position advances by the count delivered, not by the count requested.
            EXPECT_EQ(f->Tell(), c.at + c.expect);
            f->Close();
        }
    }
}

// Seek returns the clamped position, SeekExact whether the target was reachable without clamping.
// From position 20, an offset of -30 aims at -10 and lands on 0, so it is not exact. The end
// itself, 50, is a reachable target.
TEST(ZelFileSeek, ClampsToTheFileAndSeekExactTellsWhenItCould)
{
    struct Case
    {
        int64_t offset;
        int whence;
        int64_t expect;
        bool exact;
    };
    // Length 50, position 20 before each seek.
    const Case cases[] = {{-5, 0, 0, false},  {55, 0, 50, false}, {10, 1, 30, true}, {-30, 1, 0, false},
                          {-10, 2, 40, true}, {5, 2, 50, false},  {50, 0, 50, true}};
    for (const Case& c : cases)
    {
        Probe probe;
        const std::vector<uint8_t> bytes = Pattern(50);
        ZelFile* files[] = {MemOver(std::string(bytes.begin(), bytes.end())),
                            BufferedFile::Create(new ProbeFile(bytes, probe))};
        for (ZelFile* f : files)
        {
            f->Seek(20, 0);
            EXPECT_EQ(f->Seek(c.offset, c.whence), c.expect) << c.offset << "/" << c.whence;
            // The rows with whence 1 count from the position, which the first call has moved.
            f->Seek(20, 0);
            EXPECT_EQ(f->SeekExact(c.offset, c.whence), c.exact) << c.offset << "/" << c.whence;
            f->Close();
        }
    }
}

// One window of 131072 bytes serves 128 pieces of 1024, so the file below must see 1048576 /
// 131072 = 8 reads, each starting where the last window ended. As 1024 divides the window size, no
// piece crosses an edge.
TEST(BufferedFile, ForwardReadingRefillsTheWindowAtThePosition)
{
    const std::vector<uint8_t> bytes = Pattern(1 << 20);
    Probe probe;
    ZelFile* f = BufferedFile::Create(new ProbeFile(bytes, probe));
    std::vector<uint8_t> got(bytes.size());
    for (size_t at = 0; at < bytes.size(); at += 1024)
        ASSERT_EQ(f->Read(got.data() + at, 1024), 1024u);
    EXPECT_EQ(got, bytes);
    ASSERT_EQ(probe.reads.size(), 8u);
    for (size_t i = 0; i < probe.reads.size(); ++i)
    {
        EXPECT_EQ(probe.reads[i].first, static_cast<int64_t>(i * 131072));
        EXPECT_EQ(probe.reads[i].second, 131072u);
    }
    f->Close();
}

// Walking backwards moves the window behind the position by a growing share of 80 % of it.
TEST(BufferedFile, BackwardReadingPlacesTheWindowBehind)
{
    const std::vector<uint8_t> bytes = Pattern(1 << 20);
    Probe probe;
    BufferedFile* f = BufferedFile::Create(new ProbeFile(bytes, probe));
    std::vector<int64_t> behind; // position minus window start at every refill
    uint8_t piece[1024];
    for (int64_t at = static_cast<int64_t>(bytes.size()) - 1024; at >= 0; at -= 1024)
    {
        // A longer log after the read means that this piece caused a refill.
        const size_t before = probe.reads.size();
        f->Seek(at, 0);
        ASSERT_EQ(f->Read(piece, 1024), 1024u);
        ASSERT_EQ(0, memcmp(piece, bytes.data() + at, 1024)) << at;
        if (probe.reads.size() != before) behind.push_back(at - f->windowStart);
    }
    // The first refill was a step forward from 0, so it sits flush with the end of the file;
    // the direction estimate then swings backwards: 0.7 - 0.7 * 1.7 = -0.49, then -0.847, ...
    ASSERT_GE(behind.size(), 4u);
    EXPECT_EQ(behind[0], 131072 - 1024);
    // These distances are 80 % of the window, cut to 104857, times the size of the estimate, cut
    // again: 104857 * 0.49 = 51379.93 gives 51379, and 0.847 gives 88813. The next estimate,
    // -0.847 * 0.3 - 0.7 = -0.9541, gives 100044. Changing the weights or the rounding moves these
    // numbers.
    EXPECT_EQ(behind[1], 51379);
    EXPECT_EQ(behind[2], 88813);
    EXPECT_EQ(behind[3], 100044);
    f->Close();
}

// The limit is 131072 * 3 / 4 = 98304. A request of exactly that size still fills the window; one
// byte more goes to the file below with its own size and leaves the window empty.
TEST(BufferedFile, ReadsAboveThreeQuartersOfTheWindowBypassIt)
{
    struct Case
    {
        uint32_t n;
        bool windowed;
    };
    for (const Case c : {Case{98305, false}, Case{98304, true}})
    {
        const std::vector<uint8_t> bytes = Pattern(300000);
        Probe probe;
        BufferedFile* f = BufferedFile::Create(new ProbeFile(bytes, probe));
        std::vector<uint8_t> out(c.n);
        f->Seek(1000, 0);
        ASSERT_EQ(f->Read(out.data(), c.n), c.n);
        EXPECT_EQ(0, memcmp(out.data(), bytes.data() + 1000, c.n));
        ASSERT_EQ(probe.reads.size(), 1u);
        EXPECT_EQ(probe.reads[0].second, c.windowed ? 131072u : c.n) << c.n;
        EXPECT_EQ(f->windowFill, c.windowed ? 131072u : 0u) << c.n;
        f->Close();
    }
}

// A request that the window holds only in part must still come back whole from one call. The first
// case starts at 231062: 10 bytes lie before the window's end at 231072, the other 3990 behind it.
TEST(BufferedFile, ReadsAcrossTheWindowEdgesReturnTheFullCount)
{
    const std::vector<uint8_t> bytes = Pattern(400000);
    Probe probe;
    BufferedFile* f = BufferedFile::Create(new ProbeFile(bytes, probe));
    uint8_t out[4096];
    // Window [100000, 231072) after this read.
    f->Seek(100000, 0);
    ASSERT_EQ(f->Read(out, 16), 16u);
    ASSERT_EQ(f->windowStart, 100000);
    struct Case
    {
        int64_t at;
        uint32_t n;
    };
    // Starting inside and running past the end; ending inside but starting before it.
    for (const Case c : {Case{231072 - 10, 4000}, Case{150000 - 3000, 4000}})
    {
        f->Seek(100000, 0);
        ASSERT_EQ(f->Read(out, 16), 16u);
        f->Seek(c.at, 0);
        ASSERT_EQ(f->Read(out, c.n), c.n) << c.at;
        EXPECT_EQ(0, memcmp(out, bytes.data() + c.at, c.n)) << c.at;
        EXPECT_EQ(f->Tell(), c.at + c.n);
    }
    f->Close();
}

// A write at 5000 into the window [0, 131072) keeps the 5000 buffered bytes in front of it and
// gives up the rest, so a later read cannot return old bytes from there.
TEST(BufferedFile, WritingIntoTheWindowCutsItAndReadsSeeTheNewBytes)
{
    const std::vector<uint8_t> bytes = Pattern(200000);
    Probe probe;
    ProbeFile* inner = new ProbeFile(bytes, probe);
    BufferedFile* f = BufferedFile::Create(inner);
    uint8_t out[64];
    ASSERT_EQ(f->Read(out, 64), 64u);
    ASSERT_EQ(f->windowFill, 131072u);
    f->Seek(5000, 0);
    const char fresh[] = "fresh bytes";
    ASSERT_EQ(f->Write(fresh, 11), 11u);
    EXPECT_EQ(f->windowFill, 5000u);
    EXPECT_EQ(f->Length(), 200000);
    f->Seek(4990, 0);
    // Crosses the cut: 10 old bytes from 4990 on, then the 11 new ones. The last 9 of the 30 are
    // not compared.
    ASSERT_EQ(f->Read(out, 30), 30u);
    EXPECT_EQ(0, memcmp(out, bytes.data() + 4990, 10));
    EXPECT_EQ(0, memcmp(out + 10, fresh, 11));
    // Writing past the end raises the length.
    f->Seek(0, 2);
    ASSERT_EQ(f->Write(fresh, 11), 11u);
    EXPECT_EQ(f->Length(), 200011);
    EXPECT_FALSE(f->Truncate());
    f->Close();
}

// Capacity doubles until the data fits, so 70000 bytes pass 65536 and take 131072. A caller's
// buffer is only borrowed: when a write does not fit, the file changes to a block of its own.
TEST(MemFile, GrowsByDoublingFrom4096AndLeavesACallersBufferAlone)
{
    struct Case
    {
        uint32_t bytes;
        int64_t capacity;
    };
    for (const Case c :
         {Case{1, 4096}, Case{4096, 4096}, Case{4097, 8192}, Case{5000, 8192}, Case{70000, 131072}})
    {
        MemFile* f = MemFile::Create();
        const std::vector<uint8_t> bytes = Pattern(c.bytes);
        ASSERT_EQ(f->Write(bytes.data(), c.bytes), c.bytes);
        EXPECT_EQ(f->capacity, c.capacity) << c.bytes;
        EXPECT_EQ(f->Length(), c.bytes);
        f->Close();
    }

    std::vector<uint8_t> caller(100, 0xEE);
    MemFile* f = MemFile::CreateOnBuffer(caller.data(), 100);
    EXPECT_EQ(f->openMode, ZelFile::kModeReadWrite);
    const std::vector<uint8_t> bytes = Pattern(101);
    // One byte too many for the 100 borrowed ones. The move to the new block has to come before
    // the copying, or some of the caller's 0xEE bytes would be overwritten.
    ASSERT_EQ(f->Write(bytes.data(), 101), 101u);
    EXPECT_EQ(f->capacity, 4096);
    EXPECT_TRUE(f->ownsData);
    EXPECT_NE(f->data, caller.data());
    EXPECT_EQ(caller, std::vector<uint8_t>(100, 0xEE));
    EXPECT_EQ(0, memcmp(f->data, bytes.data(), 101));
    f->Close();
}

// Capacity arithmetic is 64-bit: lengths past 2 GiB and 4 GiB must not wrap to small blocks.
TEST(MemFile, CapacityGrowthIs64BitSafe)
{
    struct Case
    {
        int64_t length;
        int64_t capacity;
    };
    // Exact powers of two from 4096 on are kept. INT64_MAX - 1 comes back unchanged, since the
    // next power of two, 2^63, does not fit in int64_t.
    for (const Case c :
         {Case{0, 4096}, Case{4096, 4096}, Case{4097, 8192}, Case{(int64_t(1) << 31) + 1, int64_t(1) << 32},
          Case{(int64_t(1) << 32) + 5, int64_t(1) << 33}, Case{int64_t(1) << 40, int64_t(1) << 40},
          Case{INT64_MAX - 1, INT64_MAX - 1}})
        EXPECT_EQ(MemFile::CapacityFor(c.length), c.capacity) << c.length;
}

// On read-only memory, Truncate, Write and the mode 2 mapping report refusal through their return
// values, while a mode 1 mapping returns the caller's own memory, not a copy.
TEST(MemFile, TruncateCutsAtThePositionOnlyOnWritableMemory)
{
    const std::vector<uint8_t> bytes = Pattern(50);
    MemFile* f = MemOver(std::string(bytes.begin(), bytes.end()));
    f->Seek(10, 0);
    EXPECT_TRUE(f->Truncate());
    EXPECT_EQ(f->Length(), 10);
    f->Close();

    MemFile* ro = MemFile::CreateReadOnly(bytes.data(), 50);
    ro->Seek(10, 0);
    EXPECT_FALSE(ro->Truncate());
    EXPECT_EQ(ro->Length(), 50);
    EXPECT_EQ(ro->Write("x", 1), 0u);
    EXPECT_EQ(ro->Map(2), nullptr);
    ro->Unmap();
    EXPECT_EQ(ro->Map(1), bytes.data());
    ro->Close();
    EXPECT_EQ(bytes, Pattern(50));
}

// A typed read needs its full width; with fewer bytes it returns false and sets the output to 0,
// which the start value 99 makes visible. With 7 bytes, ReadInt32 succeeds and ReadInt64 fails.
TEST(ZelFileTyped, ShortReadsAreReported)
{
    struct Case
    {
        size_t available;
        bool ok32, ok64, okDouble;
    };
    for (const Case c : {Case{0, false, false, false}, Case{3, false, false, false},
                         Case{4, true, false, false}, Case{7, true, false, false}, Case{8, true, true, true}})
    {
        const std::string bytes("\x01\x02\x03\x84\x05\x06\x07\x08", 8);
        MemFile* f = MemOver(bytes.substr(0, c.available));
        int32_t v32 = 99;
        int64_t v64 = 99;
        double vd = 99;
        EXPECT_EQ(f->ReadInt32(&v32), c.ok32) << c.available;
        // The lowest byte comes first: 01 02 03 84 gives 0x84030201, which is negative as int32_t
        // because the top bit of 0x84 is set.
        EXPECT_EQ(v32, c.ok32 ? int32_t(0x84030201u) : 0);
        f->Seek(0, 0);
        EXPECT_EQ(f->ReadInt64(&v64), c.ok64) << c.available;
        EXPECT_EQ(v64, c.ok64 ? int64_t(0x0807060584030201ull) : 0);
        f->Seek(0, 0);
        EXPECT_EQ(f->ReadDouble(&vd), c.okDouble) << c.available;
        if (!c.okDouble)
        {
            EXPECT_EQ(vd, 0.0);
        }
        f->Close();
    }

    MemFile* f = MemFile::Create();
    EXPECT_EQ(f->WriteInt32(-2), 4u);
    EXPECT_EQ(f->WriteDouble(2.5), 8u);
    EXPECT_EQ(f->WriteInt64(-3), 8u);
    EXPECT_EQ(f->WriteByte(9), 1u);
    f->Seek(0, 0);
    int32_t a = 0;
    double b = 0;
    int64_t c = 0;
    // The data holds no type marks, so values must be read back in the order and widths they were
    // written: 4, 8 and 8 bytes.
    EXPECT_TRUE(f->ReadInt32(&a) && f->ReadDouble(&b) && f->ReadInt64(&c));
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, 2.5);
    EXPECT_EQ(c, -3);
    f->Close();
}

// CR, LF and NUL each end a line, and a CR and an LF side by side, in either order, count as one
// end. Two equal characters do not pair, so the two CRs between c and d yield an empty line. NUL
// followed by LF also makes two ends.
TEST(ZelFileText, ReadLineSplitsOnEveryLineEndForm)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    std::string longLine(2000, 'q');
    // The CR falls on index 511 and its LF on 512. If the pair were not recognised across the
    // chunks, an extra empty line would appear before the last one.
    std::string acrossChunk = std::string(511, 'x') + "\r\nnext"; // CR last in the first chunk
    const Case cases[] = {
        {"pairs", std::string("a\r\nb\n\rc\r\rd"), {"a", "b", "c", "", "d"}},
        {"long", longLine, {longLine}},
        {"nul never paired", std::string("a\0\nb", 4), {"a", "", "b"}},
        {"pair across chunk", acrossChunk, {std::string(511, 'x'), "next"}},
        {"trailing end", "a\n", {"a"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
    {
        Probe probe;
        ZelFile* files[] = {
            MemOver(c.bytes),
            BufferedFile::Create(new ProbeFile(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), probe))};
        for (ZelFile* f : files)
        {
            std::vector<std::string> got;
            String line;
            // Eof is asked before each line, so a line end at the very end adds no empty line and
            // an empty file yields none.
            while (!f->Eof())
            {
                f->ReadLine(line);
                got.emplace_back(line.c_str());
            }
            EXPECT_EQ(got, c.lines) << c.name;
            f->Close();
        }
    }
}

// kLinesFinalEmpty adds an empty string when the data closes with a terminator, so "a\nb\n" gives
// three strings and "a\nb" two. kLinesCStrings splits at NUL alone, so an LF stays inside its
// string.
TEST(ZelFileText, ReadLinesAndCStringsWithTheFinalEmptyString)
{
    struct Case
    {
        std::string bytes;
        int flags;
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {"a\nb\n", ZelFile::kLinesFinalEmpty, {"a", "b", ""}},
        {"a\nb", ZelFile::kLinesFinalEmpty, {"a", "b"}},
        {"a\nb\n", 0, {"a", "b"}},
        {std::string("x\0y\0", 4), ZelFile::kLinesCStrings, {"x", "y"}},
        {std::string("x\ny\0z", 5), ZelFile::kLinesCStrings | ZelFile::kLinesFinalEmpty, {"x\ny", "z"}},
        {std::string("x\0", 2), ZelFile::kLinesCStrings | ZelFile::kLinesFinalEmpty, {"x", ""}},
    };
    for (const Case& c : cases)
    {
        MemFile* f = MemOver(c.bytes);
        Strings list;
        EXPECT_EQ(f->ReadLines(list, 100, c.flags), static_cast<int64_t>(c.expect.size()));
        ASSERT_EQ(list.Count(), c.expect.size());
        for (size_t i = 0; i < c.expect.size(); ++i)
            EXPECT_EQ(std::string(list[i].c_str()), c.expect[i]) << i;
        f->Close();
    }
    // The count limits how many are read, and a read stopped early has no empty last line.
    MemFile* f = MemOver("1\n2\n3\n");
    Strings list;
    EXPECT_EQ(f->ReadLines(list, 2, ZelFile::kLinesFinalEmpty), 2);
    // Goes on from the position and appends: 3 and the empty string land at indexes 2 and 3. The
    // result counts the strings of this call, not the whole list.
    EXPECT_EQ(f->ReadLines(list, 5, ZelFile::kLinesFinalEmpty), 2);
    EXPECT_EQ(std::string(list[2].c_str()), "3");
    EXPECT_EQ(std::string(list[3].c_str()), "");
    f->Close();
}

// The returned count includes the line end, so "ab" with code 4 gives 4. The unknown code 9 adds
// nothing, just like 0.
TEST(ZelFileText, WriteLineAndWriteLines)
{
    struct Case
    {
        int code;
        std::string expect;
    };
    for (const Case& c : {Case{4, "ab\r\n"}, Case{0, "ab"}, Case{1, std::string("ab\0", 3)}, Case{2, "ab\r"},
                          Case{3, "ab\n"}, Case{9, "ab"}})
    {
        MemFile* f = MemFile::Create();
        EXPECT_EQ(f->WriteLine("ab", c.code), c.expect.size()) << c.code;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(f->data), f->length), c.expect);
        f->Close();
    }

    Strings list;
    list.Add("a");
    list.Add("b");
    list.Add("c");
    MemFile* f = MemFile::Create();
    // Starts at index 1 and asks for 5 lines, of which 2 are left. With 0 as the last argument,
    // the last line gets no line end.
    EXPECT_TRUE(f->WriteLines(list, 1, 5, ZelFile::kEndLf, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f->data), f->length), "b\nc");
    EXPECT_EQ(f->WriteCString("z"), 2u);
    f->Close();

    // A file that refuses bytes makes WriteLines fail instead of claiming success.
    std::vector<uint8_t> fixed(4);
    MemFile* ro = MemFile::CreateReadOnly(fixed.data(), 4);
    EXPECT_FALSE(ro->WriteLines(list, 0, 3, ZelFile::kEndLf, 1));
    ro->Close();
}

// Nested Map calls share one mapping, so DoMap runs once. One Unmap after two Maps leaves the
// mapping in place, and Close ends it.
TEST(ZelFileMap, MappingsNestAndCloseEndsThem)
{
    Probe probe;
    ZelFile* f = new ProbeFile(Pattern(10), probe);
    uint8_t* a = f->Map(1);
    uint8_t* b = f->Map(1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(probe.maps, 1);
    f->Unmap();
    EXPECT_EQ(probe.unmaps, 0);
    EXPECT_EQ(f->mappedData, a);
    f->Close();
    EXPECT_EQ(probe.unmaps, 1);

    // A buffered file hands out the inner mapping after dropping its window.
    Probe probe2;
    BufferedFile* bf = BufferedFile::Create(new ProbeFile(Pattern(1000), probe2));
    uint8_t piece[8];
    bf->Seek(500, 0);
    bf->Read(piece, 8);
    // The read left the position at 508; mapping sets it to 0, so code that goes on reading has to
    // seek first.
    uint8_t* m = bf->Map(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(0, memcmp(m, Pattern(1000).data(), 1000));
    EXPECT_EQ(bf->window, nullptr);
    EXPECT_EQ(bf->Tell(), 0);
    bf->Close();
    EXPECT_EQ(probe2.unmaps, 1);

    ZelFile* nothing = nullptr;
    CloseFile(&nothing);
    CloseFile(nullptr);
}

class DiskFileTest : public ::testing::Test
{
protected:
    wxString Path(const char* name) const { return wxString::FromUTF8((dir / name).string()); }
    // Must be declared before dir: members are initialised in declaration order, and dir takes its
    // value from folder.Root().
    testsupport::TempFolder folder{"ov_zelfile_"};
    const std::filesystem::path dir = folder.Root();
};

TEST_F(DiskFileTest, CreateReadAndPrivateMapping)
{
    const std::vector<uint8_t> bytes = Pattern(5000);
    wxZelFile* w = new wxZelFile(Path("f.bin"), ZelFile::kModeCreated);
    ASSERT_NE(w->Descriptor(), -1);
    ASSERT_EQ(w->Write(bytes.data(), 5000), 5000u);
    EXPECT_EQ(w->Map(1), nullptr); // a file open for writing only cannot be mapped
    w->Close();

    wxZelFile* r = new wxZelFile(Path("f.bin"), ZelFile::kModeRead);
    ASSERT_NE(r->Descriptor(), -1);
    EXPECT_EQ(r->Length(), 5000);
    EXPECT_EQ(r->GetName(), Path("f.bin"));
    uint8_t* m = r->Map(2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(0, memcmp(m, bytes.data(), 5000));
    m[0] ^= 0xFF; // private: never reaches the file
    r->Close();

    // Reopens the file to read byte 0 again. The XOR with 0xFF flipped its bits, so a change that
    // had reached the file would show.
    ZelFile* again = (new wxZelFile(Path("f.bin"), ZelFile::kModeRead))->GetBuffered(131072);
    uint8_t first = 0;
    ASSERT_EQ(again->Read(&first, 1), 1u);
    EXPECT_EQ(first, bytes[0]);
    EXPECT_EQ(again->Length(), 5000);
    again->Close();

    wxZelFile* missing = new wxZelFile(Path("none"), ZelFile::kModeReadWrite);
    // kModeReadWrite does not create a missing file. The failed open still leaves an object, whose
    // reads return 0 bytes and which still has to be closed.
    EXPECT_EQ(missing->Descriptor(), -1);
    EXPECT_EQ(missing->Read(&first, 1), 0u);
    missing->Close();
}

} // namespace
