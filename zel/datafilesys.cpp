#include "zel/datafilesys.h"

#include <climits>
#include <cstring>

#include "zel/datamemfile.h"
#include "zel/memfile.h"
#include "zel/zelmem.h"

namespace
{
constexpr int64_t kRecordTail = 16; // address, size, owned

bool SameName(const char* a, const char* b)
{
    return StrCompareNoCase(a, b) == 0;
}

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text begins with prefix, ignoring ASCII case.
bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (FoldAscii(*text) != FoldAscii(*prefix)) return false;
    return true;
}

// Splits a path at its last backslash into the folder (with the backslash) and the name.
void SplitFolder(const char* path, String& folder, String& name)
{
    const char* slash = strrchr(path, '\\');
    if (!slash)
    {
        folder = "";
        name = path;
        return;
    }
    folder = String(path, static_cast<int>(slash - path + 1));
    name = slash + 1;
}

uint8_t* CopyBlock(const uint8_t* bytes, int64_t size)
{
    // Never a null block, so that an empty entry still has an address of its own.
    uint8_t* block = static_cast<uint8_t*>(ZelMalloc(size > 0 ? static_cast<uint64_t>(size) : 1));
    if (block && size > 0) ZelMemcpy(block, bytes, static_cast<uint64_t>(size));
    return block;
}
} // namespace

DataFileSys::DataFileSys() : directory(MemFile::Create()) {}

DataFileSys::~DataFileSys()
{
    Record r;
    while (Next(r))
        if (r.owned == 1) ZelFree(r.data);
    directory->Close();
}

DataFileSys* DataFileSys::Create(const void* blob, uint64_t blobLength, bool copy)
{
    DataFileSys* fs = new DataFileSys();
    if (!blob) return fs;
    const uint8_t* bytes = static_cast<const uint8_t*>(blob);
    uint32_t tableLength = 0;
    bool ok = blobLength >= 4;
    if (ok)
    {
        ZelMemcpy(&tableLength, bytes, 4);
        ok = tableLength <= blobLength - 4;
    }
    if (!ok)
    {
        delete fs;
        return nullptr;
    }
    // Offsets count from the first table byte; everything after it is what they may reach.
    const uint8_t* base = bytes + 4;
    const uint64_t reach = blobLength - 4;
    MemFile* table = MemFile::CreateReadOnly(base, tableLength);
    String name;
    while (ok && !table->Eof())
    {
        table->ReadCString(name);
        int32_t offset = 0, size = 0, flag = 0;
        ok = table->ReadInt32(&offset) && table->ReadInt32(&size) && table->ReadInt32(&flag);
        ok = ok && offset >= 0 && size >= 0 &&
             static_cast<uint64_t>(offset) + static_cast<uint64_t>(size) <= reach;
        ok = ok && fs->AddEntry(name.c_str(), base + offset, size, copy);
    }
    table->Close();
    if (!ok)
    {
        delete fs;
        return nullptr;
    }
    return fs;
}

bool DataFileSys::AddEntry(const char* name, const uint8_t* bytes, int32_t size, bool copy)
{
    if (!copy) return Append(name, const_cast<uint8_t*>(bytes), size, 0);
    uint8_t* block = CopyBlock(bytes, size);
    if (!block) return false;
    if (Append(name, block, size, 1)) return true;
    ZelFree(block);
    return false;
}

bool DataFileSys::Next(Record& record)
{
    const int64_t start =
        record.offset < 0 ? 0 : record.offset + static_cast<int64_t>(strlen(record.name)) + 1 + kRecordTail;
    const int64_t end = directory->length;
    if (start >= end) return false;
    const char* name = reinterpret_cast<const char*>(directory->data + start);
    const void* nul = memchr(name, 0, static_cast<size_t>(end - start));
    if (!nul) return false;
    const int64_t fields = static_cast<const char*>(nul) - name + 1 + start;
    if (fields + kRecordTail > end) return false;
    record.offset = start;
    record.name = name;
    uint64_t address = 0;
    ZelMemcpy(&address, directory->data + fields, 8);
    record.data = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
    ZelMemcpy(&record.size, directory->data + fields + 8, 4);
    ZelMemcpy(&record.owned, directory->data + fields + 12, 4);
    return true;
}

bool DataFileSys::Find(const char* name, Record& record)
{
    record = Record();
    while (Next(record))
        if (SameName(record.name, name)) return true;
    return false;
}

void DataFileSys::Update(const Record& record)
{
    uint8_t* fields = directory->data + record.offset + strlen(record.name) + 1;
    const uint64_t address = reinterpret_cast<uintptr_t>(record.data);
    ZelMemcpy(fields, &address, 8);
    ZelMemcpy(fields + 8, &record.size, 4);
    ZelMemcpy(fields + 12, &record.owned, 4);
}

bool DataFileSys::Append(const char* name, uint8_t* data, int32_t size, int32_t owned)
{
    const int64_t before = directory->length;
    directory->Seek(0, 2);
    const uint64_t address = reinterpret_cast<uintptr_t>(data);
    const bool ok = directory->WriteCString(name) == SafeStrLen(name) + 1 &&
                    directory->WriteInt64(static_cast<int64_t>(address)) == 8 &&
                    directory->WriteInt32(size) == 4 && directory->WriteInt32(owned) == 4;
    if (!ok)
    {
        directory->SetLength(before);
        directory->Seek(0, 2);
    }
    return ok;
}

int64_t DataFileSys::EntryCount()
{
    int64_t n = 0;
    Record r;
    while (Next(r))
        ++n;
    return n;
}

ZelFile* DataFileSys::Create(const wxString& name)
{
    return new DataMemFile(MemFile::Create(), this, name);
}

MemFile* DataFileSys::OpenEntry(const wxString& name)
{
    Record r;
    if (!Find(name.utf8_str().data(), r)) return nullptr;
    // Bytes in the caller's blob may sit in a read-only mapping or a constant: never write them.
    if (r.owned == 1) return MemFile::CreateOnBuffer(r.data, static_cast<uint32_t>(r.size));
    return MemFile::CreateReadOnly(r.data, static_cast<uint32_t>(r.size));
}

ZelFile* DataFileSys::OpenRead(const wxString& name)
{
    AddToListFile(name);
    return OpenEntry(name);
}

ZelFile* DataFileSys::OpenReadWrite(const wxString& name)
{
    AddToListFile(name);
    MemFile* f = OpenEntry(name);
    if (!f) return Create(name);
    return new DataMemFile(f, this, name);
}

bool DataFileSys::Exists(const wxString& name)
{
    Record r;
    return Find(name.utf8_str().data(), r);
}

bool DataFileSys::DirExists(const wxString& name)
{
    String folder(name.utf8_str().data());
    if (folder.IsEmpty() || folder.GetCharFromEnd(1) != '\\') folder += '\\';
    String entryFolder, entryName;
    Record r;
    while (Next(r))
    {
        SplitFolder(r.name, entryFolder, entryName);
        if (SameName(entryFolder.c_str(), folder.c_str())) return true;
    }
    return false;
}

int64_t DataFileSys::List(Strings& out, const char* pattern, int flags)
{
    String folder, spec;
    SplitFolder(pattern ? pattern : "", folder, spec);
    Strings appended;
    String entryFolder, entryName;
    Record r;
    while (Next(r))
    {
        SplitFolder(r.name, entryFolder, entryName);
        bool selected = SameName(entryFolder.c_str(), folder.c_str());
        if (!selected && (flags & kListRecursive))
            selected = StartsWithNoCase(entryFolder.c_str(), folder.c_str());
        if (!selected) continue;
        if (flags & kListFolders)
        {
            if (appended.Find(entryFolder.c_str(), 0, false) >= 0) continue;
            appended.Add(entryFolder.c_str());
        }
        else if (flags & kListFullPaths)
            appended.Add(r.name);
        else
            appended.Add(entryName.c_str());
    }
    out.AddAll(appended);
    return static_cast<int64_t>(appended.Count());
}

bool DataFileSys::Remove(const wxString& name)
{
    const wxScopedCharBuffer utf8 = name.utf8_str();
    MemFile* kept = MemFile::Create();
    Record r;
    bool ok = true;
    while (Next(r))
    {
        if (SameName(r.name, utf8.data()))
        {
            if (r.owned == 1) ZelFree(r.data);
            continue;
        }
        ok = ok && kept->WriteCString(r.name) > 0 &&
             kept->Write(directory->data + r.offset + strlen(r.name) + 1, kRecordTail) == kRecordTail;
    }
    directory->Close();
    directory = kept;
    return ok;
}

bool DataFileSys::Rename(const wxString& oldName, const wxString& newName)
{
    const wxScopedCharBuffer from = oldName.utf8_str();
    const wxScopedCharBuffer to = newName.utf8_str();
    Record r;
    if (!Find(from.data(), r)) return false;
    const bool sameName = SameName(from.data(), to.data());
    MemFile* renamed = MemFile::Create();
    r = Record();
    while (Next(r))
    {
        const bool isOld = SameName(r.name, from.data());
        if (!isOld && !sameName && SameName(r.name, to.data()))
        {
            // The target name is taken: its entry is replaced, as on disk.
            if (r.owned == 1) ZelFree(r.data);
            continue;
        }
        renamed->WriteCString(isOld ? to.data() : r.name);
        renamed->Write(directory->data + r.offset + strlen(r.name) + 1, kRecordTail);
    }
    directory->Close();
    directory = renamed;
    return true;
}

bool DataFileSys::StoreEntry(const wxString& name, const uint8_t* contents, int64_t contentLength)
{
    if (contentLength < 0 || contentLength > INT32_MAX) return false;
    const wxScopedCharBuffer utf8 = name.utf8_str();
    const int32_t size = static_cast<int32_t>(contentLength);
    Record r;
    if (Find(utf8.data(), r))
    {
        if (r.data == contents && contents)
        {
            // Opened on the stored bytes and never outgrew them.
            r.size = size;
            Update(r);
            return true;
        }
        uint8_t* block = CopyBlock(contents, size);
        if (!block) return false;
        if (r.owned == 1) ZelFree(r.data);
        r.data = block;
        r.size = size;
        r.owned = 1;
        Update(r);
        return true;
    }
    return AddEntry(utf8.data(), contents, size, true);
}
