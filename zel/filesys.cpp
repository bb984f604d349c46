/*
 * Supplies the shared file operations by calling the abstract Create, OpenRead, OpenReadWrite,
 * Exists and List, so a derived class need only provide those. Files opened within an operation
 * are closed before it returns; OpenNextFile instead hands its open file to the caller.
 * Enumeration is a queue in pendingFiles: EnumerateFiles appends names and OpenNextFile consumes
 * them from the front. Recording opened names depends on listFile being set first.
 */
#include "zel/filesys.h"

#include <climits>

#include "zel/memfile.h"
#include "zel/zelfile.h"
#include "zel/zelmem.h"

namespace
{
// Without the clamp a large count would wrap: 3221225472 would become -1073741824, and 4294967295
// would become -1, the cancel value.
int32_t HeldCount(int64_t n)
{
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}
} // namespace

void DeleteFileSys(FileSys** fileSys)
{
    if (!fileSys || !*fileSys) return;
    delete *fileSys;
    *fileSys = nullptr;
}

bool FileSys::CopyFromFile(ZelFile* source, const wxString& targetName, uint32_t chunkSize, void* buffer,
                           std::atomic<int32_t>* progress, std::atomic<int32_t>* control)
{
    if (!source || chunkSize == 0) return false;
    ZelFile* target = Create(targetName);
    if (!target) return false;
    const int64_t start = source->Tell();
    const int64_t end = source->Length();
    if (control)
    {
        // A cancel set before the call has to be seen here, since the store below would overwrite
        // it. The new target stays behind, empty.
        if (control->load() == -1)
        {
            target->Close();
            return false;
        }
        control->store(HeldCount(end - start));
    }
    if (start >= end)
    {
        target->Close();
        return true;
    }
    // A caller's buffer must hold chunkSize bytes. Only a buffer allocated here is freed, so own
    // stays null otherwise.
    uint8_t* chunk = static_cast<uint8_t*>(buffer);
    uint8_t* own = nullptr;
    if (!chunk)
    {
        own = static_cast<uint8_t*>(ZelMalloc(chunkSize));
        chunk = own;
    }
    bool ok = chunk != nullptr;
    int64_t copied = 0;
    while (ok && (!control || control->load() != -1))
    {
        const int64_t left = end - start - copied;
        if (left <= 0) break;
        // With 10 bytes left and a chunkSize of 4, the passes copy 4, 4 and 2.
        const uint32_t c = left < chunkSize ? static_cast<uint32_t>(left) : chunkSize;
        if (source->Read(chunk, c) != c || target->Write(chunk, c) != c)
            ok = false;
        else
            copied += c;
        if (progress) progress->store(HeldCount(copied));
    }
    ZelFree(own);
    source->Seek(start, 0);
    target->Close();
    // Cancelling leaves ok true, so the count comparison is what reports it. A cancel arriving
    // after the last chunk still returns true.
    return ok && copied == end - start;
}

bool FileSys::CopyFile(const wxString& sourceName, const wxString& targetName, uint32_t chunkSize,
                       void* buffer, std::atomic<int32_t>* progress, std::atomic<int32_t>* control)
{
    ZelFile* source = OpenRead(sourceName);
    if (!source) return false;
    const bool ok = CopyFromFile(source, targetName, chunkSize, buffer, progress, control);
    source->Close();
    return ok;
}

// Returns List's own result, not the queue length, which may include names from earlier calls.
int64_t FileSys::EnumerateFiles(const char* pattern, int flags)
{
    Strings found;
    const int64_t n = List(found, pattern, flags);
    pendingFiles.AddAll(found);
    return n;
}

ZelFile* FileSys::OpenNextFile()
{
    while (pendingFiles.Count() > 0)
    {
        const wxString name = wxString::FromUTF8(pendingFiles[0].c_str());
        // The name is removed before it is tried, so one that has vanished or won't open is
        // skipped once and never retried.
        pendingFiles.RemoveAt(0);
        if (!Exists(name)) continue;
        if (ZelFile* f = OpenRead(name)) return f;
    }
    return nullptr;
}

int64_t FileSys::ReadLines(const wxString& name, Strings& list, int flags)
{
    ZelFile* f = OpenRead(name);
    if (!f) return -1;
    ZelFile* reader = f->GetBuffered(131072);
    const int64_t n = reader->ReadLines(list, INT64_MAX, flags);
    reader->Close(); // a buffered reader closes the file it wraps
    return n;
}

bool FileSys::WriteLines(const wxString& name, const Strings& list, int flags, int lineEnd)
{
    ZelFile* f = nullptr;
    if (flags & kWriteAppend)
    {
        f = OpenReadWrite(name);
        if (f) f->Seek(0, 2);
    }
    else
        f = Create(name);
    if (!f) return false;
    MemFile* text = MemFile::Create();
    bool ok = text->WriteLines(list, 0, static_cast<int64_t>(list.Count()), lineEnd,
                               (flags & kWriteNoFinalEnd) ? 0 : 1);
    const int64_t total = text->length;
    int64_t written = 0;
    while (ok && written < total)
    {
        const int64_t left = total - written;
        // Write is given a 32-bit count, so 2.5 GiB of text goes out as pieces of 1, 1 and 0.5
        // GiB.
        const uint32_t piece = left > (1 << 30) ? (1u << 30) : static_cast<uint32_t>(left);
        if (f->Write(text->data + written, piece) != piece) ok = false;
        written += piece;
    }
    text->Close();
    f->Close();
    return ok;
}

bool FileSys::GetFileTimes(const wxString&, FileTime*, FileTime*, FileTime*)
{
    return false;
}

bool FileSys::GetFileSize(const wxString& name, uint64_t* size)
{
    ZelFile* f = OpenRead(name);
    if (!f) return false;
    const int64_t n = f->Length();
    // A negative length is reported as 0. With a null size the call only tells whether the file
    // opens.
    if (size) *size = n > 0 ? static_cast<uint64_t>(n) : 0;
    f->Close();
    return true;
}

void FileSys::CreateListFile(const wxString& name)
{
    if (ZelFile* f = Create(name)) f->Close();
    // The name is set even when Create fails.
    SetListFile(name);
}

void FileSys::AddToListFile(const wxString& name)
{
    // The flag stops a nested call, made while the list file is being opened below, from
    // recursing.
    if (listFile.empty() || addingToList) return;
    addingToList = true;
    if (ZelFile* f = OpenReadWrite(listFile))
    {
        const wxScopedCharBuffer utf8 = name.utf8_str();
        String line;
        bool found = false;
        while (!f->Eof())
        {
            f->ReadLine(line);
            // Names differing only in case count as one, and the spelling recorded first stays.
            if (line.EqualsNoCase(utf8.data()))
            {
                found = true;
                break;
            }
        }
        if (!found)
        {
            f->Seek(0, 2);
            f->WriteLine(utf8.data(), ZelFile::kEndCr);
        }
        f->Close();
    }
    addingToList = false;
}
