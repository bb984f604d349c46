#include "zel/zelfile.h"

#include <cstring>

#include "zel/zelstring.h"

namespace
{
constexpr uint32_t kScanChunk = 512;

bool IsLineEnd(char c)
{
    return c == 13 || c == 10 || c == 0;
}
} // namespace

ZelFile* ZelFile::GetBuffered(uint32_t)
{
    return this;
}

int64_t ZelFile::Length()
{
    const int64_t here = Tell();
    const int64_t end = Seek(0, 2);
    Seek(here, 0);
    return end;
}

void ZelFile::Close()
{
    if (mapCount != 0)
    {
        mapCount = 0;
        DoUnmap();
        mappedData = nullptr;
    }
    DoClose();
}

void CloseFile(ZelFile** file)
{
    if (!file || !*file) return;
    (*file)->Close();
    *file = nullptr;
}

uint8_t* ZelFile::Map(int mode)
{
    if (mapCount == 0) mappedData = DoMap(mode);
    ++mapCount;
    return mappedData;
}

void ZelFile::Unmap()
{
    if (mapCount == 0) return;
    if (--mapCount == 0)
    {
        DoUnmap();
        mappedData = nullptr;
    }
}

bool ZelFile::SeekExact(int64_t offset, int whence)
{
    int64_t target = offset;
    if (whence == 1)
        target += Tell();
    else if (whence == 2)
        target += Length();
    return Seek(offset, whence) == target;
}

int64_t ZelFile::SeekTarget(int64_t offset, int whence, int64_t position, int64_t length,
                            int64_t unknownTarget)
{
    int64_t target = unknownTarget;
    if (whence == 0)
        target = offset;
    else if (whence == 1)
        target = position + offset;
    else if (whence == 2)
        target = length + offset;
    if (target < 0) target = 0;
    if (target > length) target = length;
    return target;
}

bool ZelFile::ReadExact(void* destination, uint32_t count)
{
    return Read(destination, count) == count;
}

bool ZelFile::ReadInt32(int32_t* value)
{
    int32_t v = 0;
    const bool ok = ReadExact(&v, sizeof v);
    *value = ok ? v : 0;
    return ok;
}

bool ZelFile::ReadInt64(int64_t* value)
{
    int64_t v = 0;
    const bool ok = ReadExact(&v, sizeof v);
    *value = ok ? v : 0;
    return ok;
}

bool ZelFile::ReadDouble(double* value)
{
    double v = 0;
    const bool ok = ReadExact(&v, sizeof v);
    *value = ok ? v : 0.0;
    return ok;
}

uint32_t ZelFile::WriteByte(uint8_t value)
{
    return Write(&value, 1);
}

uint32_t ZelFile::WriteInt32(int32_t value)
{
    return Write(&value, sizeof value);
}

uint32_t ZelFile::WriteInt64(int64_t value)
{
    return Write(&value, sizeof value);
}

uint32_t ZelFile::WriteDouble(double value)
{
    return Write(&value, sizeof value);
}

// Reads in small chunks and seeks back to just after the terminator, so it needs no window
// and works on every kind of file.
void ZelFile::ScanText(String& out, bool lineEnds)
{
    out = "";
    const int64_t start = Tell();
    const int64_t end = Length();
    if (start >= end) return;
    char chunk[kScanChunk];
    int64_t current = start;
    int64_t consumed = 0;
    for (;;)
    {
        const int64_t left = end - current;
        const uint32_t want = left < kScanChunk ? static_cast<uint32_t>(left) : kScanChunk;
        const uint32_t got = want ? Read(chunk, want) : 0;
        if (got == 0)
        {
            consumed = current - start;
            break;
        }
        uint32_t i = 0;
        while (i < got && (lineEnds ? !IsLineEnd(chunk[i]) : chunk[i] != 0))
            ++i;
        if (i == got)
        {
            out.AppendBytes(chunk, got);
            current += got;
            if (current >= end)
            {
                consumed = current - start;
                break;
            }
            continue;
        }
        out.AppendBytes(chunk, i);
        consumed = current - start + i + 1;
        const char c = chunk[i];
        if (lineEnds && c != 0 && start + consumed < end)
        {
            char next = 0;
            bool haveNext = true;
            if (i + 1 < got)
                next = chunk[i + 1];
            else
                haveNext = Read(&next, 1) == 1; // the position is already after the chunk
            if (haveNext && ((c == 13 && next == 10) || (c == 10 && next == 13))) ++consumed;
        }
        break;
    }
    Seek(start + consumed, 0);
}

void ZelFile::ReadLine(String& line)
{
    ScanText(line, true);
}

void ZelFile::ReadCString(String& text)
{
    ScanText(text, false);
}

int64_t ZelFile::ReadLines(Strings& list, int64_t count, int flags)
{
    int64_t added = 0;
    String item;
    while (added < count && !Eof())
    {
        const int64_t before = Tell();
        if (flags & kLinesCStrings)
            ReadCString(item);
        else
            ReadLine(item);
        list.Add(item.c_str());
        ++added;
        if (Tell() <= before) break; // a file that stopped delivering bytes
    }
    // Only at the end of the text: a read stopped early by the count has no empty last line.
    if ((flags & kLinesFinalEmpty) && Tell() > 0 && Eof())
    {
        const int64_t here = Tell();
        char last = 1;
        if (Seek(here - 1, 0) == here - 1 && Read(&last, 1) == 1 && IsLineEnd(last))
        {
            list.Add("");
            ++added;
        }
        Seek(here, 0);
    }
    return added;
}

uint32_t ZelFile::WriteCString(const char* text)
{
    const uint64_t n = SafeStrLen(text);
    uint32_t done = n ? Write(text, static_cast<uint32_t>(n)) : 0;
    if (done == n) done += WriteByte(0);
    return done;
}

uint32_t ZelFile::WriteLine(const char* text, int endCode)
{
    const uint64_t n = SafeStrLen(text);
    uint32_t done = n ? Write(text, static_cast<uint32_t>(n)) : 0;
    static const char kCrLf[2] = {13, 10};
    static const char kNul = 0;
    switch (endCode)
    {
    case kEndNul:
        done += Write(&kNul, 1);
        break;
    case kEndCr:
        done += Write(&kCrLf[0], 1);
        break;
    case kEndLf:
        done += Write(&kCrLf[1], 1);
        break;
    case kEndCrLf:
        done += Write(kCrLf, 2);
        break;
    default:
        break;
    }
    return done;
}

bool ZelFile::WriteLines(const Strings& list, int64_t first, int64_t count, int endCode, int lastEnd)
{
    const int64_t total = static_cast<int64_t>(list.Count());
    if (first < 0 || first >= total || count <= 0) return true;
    const int64_t n = count < total - first ? count : total - first;
    for (int64_t i = 0; i < n; ++i)
    {
        const bool last = i == n - 1;
        const int code = (last && lastEnd != 1) ? kEndNone : endCode;
        const char* text = list[static_cast<uint64_t>(first + i)].c_str();
        uint64_t expect = SafeStrLen(text);
        if (code == kEndNul || code == kEndCr || code == kEndLf)
            expect += 1;
        else if (code == kEndCrLf)
            expect += 2;
        if (WriteLine(text, code) != expect) return false;
    }
    return true;
}
