// An archive held in memory: a directory of named byte blocks built from an archive blob.
//
// Blob layout (little-endian): uint32 L, the length of the entry table; then L bytes of
// entries, each a NUL-terminated name (folders separated by backslashes), a signed 32-bit
// offset counted from the first table byte, a signed 32-bit size and a 32-bit flag that is not
// used; the entry data follow wherever the offsets point.
//
// Names are compared ignoring ASCII case. Blocks the file system allocated itself (copied
// entries, stored members) are freed with it; entries that point into the caller's blob are
// never written through.
#pragma once

#include "zel/filesys.h"

class MemFile;

class DataFileSys : public FileSys
{
public:
    // Directory records back to back: name with NUL, 64-bit data address, int32 size,
    // int32 owned (1: freed with the file system).
    MemFile* directory = nullptr;

    // A null blob gives an empty archive. blobLength is the number of readable bytes at blob;
    // an archive whose table or any entry's data reaches past it is refused (null). With copy
    // every entry is copied into a private block and the blob may go once Create returns;
    // without it the entries refer into the blob, which must outlive the file system.
    static DataFileSys* Create(const void* blob, uint64_t blobLength, bool copy);
    ~DataFileSys() override;

    ZelFile* Create(const wxString& name) override;
    ZelFile* OpenRead(const wxString& name) override;
    ZelFile* OpenReadWrite(const wxString& name) override;
    bool Exists(const wxString& name) override;
    bool DirExists(const wxString& name) override;
    int64_t List(Strings& out, const char* pattern, int flags) override;
    bool Remove(const wxString& name) override;
    // Every entry of the old name takes the new one; entries that already had the new name
    // are replaced. False when no entry has the old name.
    bool Rename(const wxString& oldName, const wxString& newName) override;
    bool MakeDir(const wxString&) override { return true; }

    // Stores a closed member's contents under its name (see DataMemFile). False when the
    // contents cannot be stored (no memory, or larger than an entry can hold).
    bool StoreEntry(const wxString& name, const uint8_t* contents, int64_t contentLength);

    // The number of directory records (entries of one name count once each).
    int64_t EntryCount();

private:
    struct Record
    {
        int64_t offset = -1; // of the record in the directory
        const char* name = nullptr;
        uint8_t* data = nullptr;
        int32_t size = 0;
        int32_t owned = 0;
    };

    DataFileSys();
    bool Next(Record& record);
    bool Find(const char* name, Record& record);
    void Update(const Record& record);
    bool Append(const char* name, uint8_t* data, int32_t size, int32_t owned);
    bool AddEntry(const char* name, const uint8_t* bytes, int32_t size, bool copy);
    MemFile* OpenEntry(const wxString& name);
};
