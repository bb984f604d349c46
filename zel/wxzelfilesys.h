// The disk file system, over the toolkit's file, directory and file-name services.
#pragma once

#include "zel/filesys.h"

class wxZelFileSys : public FileSys
{
public:
    static wxZelFileSys* Create() { return new wxZelFileSys(); }

    ZelFile* Create(const wxString& name) override;
    ZelFile* OpenRead(const wxString& name) override;
    ZelFile* OpenReadWrite(const wxString& name) override;
    bool Exists(const wxString& name) override;
    bool DirExists(const wxString& name) override;
    // Files under the pattern's folder that match its file specification (hidden files are
    // left out); recursive with kListRecursive, full paths with kListFullPaths.
    int64_t List(Strings& out, const char* pattern, int flags) override;
    bool Remove(const wxString& name) override;
    bool Rename(const wxString& oldName, const wxString& newName) override;
    bool MakeDir(const wxString& name) override;
    bool GetFileTimes(const wxString& name, FileTime* modified, FileTime* created,
                      FileTime* accessed) override;
};
