// Where named files come from: the disk, or an archive held in memory. The shared operations
// (copying, line files, enumeration, the list file of opened names) are built on the abstract
// ones, so they behave alike on both.
#pragma once

#include <atomic>
#include <cstdint>

#include <wx/string.h>

#include "zel/zelstring.h"

class ZelFile;

// Local time, as read from a file's times.
struct FileTime
{
    int32_t day = 0;   // 1-31
    int32_t month = 0; // 0 = January
    int32_t year = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;
};

class FileSys
{
public:
    // Flag bits of List and EnumerateFiles.
    enum
    {
        kListRecursive = 1,
        kListFolders = 2, // the archive lists entry folders instead of names
        kListFullPaths = 4
    };

    // Flag bits of WriteLines.
    enum
    {
        kWriteAppend = 1,
        kWriteNoFinalEnd = 2
    };

    wxString listFile;
    Strings pendingFiles;

    FileSys() = default;
    FileSys(const FileSys&) = delete;
    FileSys& operator=(const FileSys&) = delete;
    virtual ~FileSys() = default;

    virtual ZelFile* Create(const wxString& name) = 0;
    virtual ZelFile* OpenRead(const wxString& name) = 0;
    virtual ZelFile* OpenReadWrite(const wxString& name) = 0;
    virtual bool Exists(const wxString& name) = 0;
    virtual bool DirExists(const wxString& name) = 0;
    virtual int64_t List(Strings& out, const char* pattern, int flags) = 0;
    virtual bool Remove(const wxString& name) = 0;
    virtual bool Rename(const wxString& oldName, const wxString& newName) = 0;
    virtual bool MakeDir(const wxString& name) = 0;

    // Copies the rest of source (from its position) into a new file made with Create.
    // progress receives the bytes copied after every chunk; control, when given, receives the
    // byte count to copy and cancels the copy when another thread sets it to -1 (checked once
    // per chunk). Both counts are held at INT32_MAX for larger copies. The source position is
    // restored; a cancelled or failed copy leaves the partial target.
    virtual bool CopyFromFile(ZelFile* source, const wxString& targetName, uint32_t chunkSize, void* buffer,
                              std::atomic<int32_t>* progress, std::atomic<int32_t>* control);
    virtual bool CopyFile(const wxString& sourceName, const wxString& targetName, uint32_t chunkSize,
                          void* buffer, std::atomic<int32_t>* progress, std::atomic<int32_t>* control);
    virtual int64_t EnumerateFiles(const char* pattern, int flags);
    virtual ZelFile* OpenNextFile();
    // The number of strings read, or -1 when the file does not open. Flags as ZelFile::ReadLines.
    virtual int64_t ReadLines(const wxString& name, Strings& list, int flags);
    // True when every byte reached the file.
    virtual bool WriteLines(const wxString& name, const Strings& list, int flags, int lineEnd);
    virtual bool GetFileTimes(const wxString& name, FileTime* modified, FileTime* created,
                              FileTime* accessed);
    virtual bool Reserved() { return false; }
    virtual bool GetFileSize(const wxString& name, uint64_t* size);
    virtual void CreateListFile(const wxString& name);
    virtual void SetListFile(const wxString& name) { listFile = name; }
    virtual void AddToListFile(const wxString& name);

private:
    // An archive's list file is opened through OpenRead, which records names itself.
    bool addingToList = false;
};

// Deletes *fileSys when there is one and clears the pointer.
void DeleteFileSys(FileSys** fileSys);
