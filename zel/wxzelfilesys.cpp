#include "zel/wxzelfilesys.h"

#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "zel/wxzelfile.h"

namespace
{
ZelFile* OpenDisk(const wxString& name, int mode)
{
    wxZelFile* f = new wxZelFile(name, mode);
    if (f->Descriptor() == -1)
    {
        f->Close();
        return nullptr;
    }
    return f;
}

void StoreTime(const wxDateTime& t, FileTime* out)
{
    if (!out) return;
    out->day = t.GetDay();
    out->month = static_cast<int32_t>(t.GetMonth());
    out->year = t.GetYear();
    out->hour = t.GetHour();
    out->minute = t.GetMinute();
    out->second = t.GetSecond();
    out->millisecond = t.GetMillisecond();
}
} // namespace

ZelFile* wxZelFileSys::Create(const wxString& name)
{
    return OpenDisk(name, ZelFile::kModeCreated);
}

ZelFile* wxZelFileSys::OpenRead(const wxString& name)
{
    ZelFile* f = OpenDisk(name, ZelFile::kModeRead);
    AddToListFile(name);
    return f;
}

ZelFile* wxZelFileSys::OpenReadWrite(const wxString& name)
{
    return OpenDisk(name, ZelFile::kModeReadWrite);
}

bool wxZelFileSys::Exists(const wxString& name)
{
    return wxFileName::FileExists(name);
}

bool wxZelFileSys::DirExists(const wxString& name)
{
    return wxFileName::DirExists(name);
}

int64_t wxZelFileSys::List(Strings& out, const char* pattern, int flags)
{
    const wxFileName path(wxString::FromUTF8(pattern ? pattern : ""));
    wxString folder = path.GetPath();
    if (folder.empty()) folder = wxFileName::GetCwd();
    wxLogNull quiet;
    if (!wxDir::Exists(folder)) return 0;
    wxArrayString found;
    int dirFlags = wxDIR_FILES;
    if (flags & kListRecursive) dirFlags |= wxDIR_DIRS;
    wxDir::GetAllFiles(folder, &found, path.GetFullName(), dirFlags);
    for (const wxString& file : found)
    {
        const wxString shown = (flags & kListFullPaths) ? file : wxFileName(file).GetFullName();
        out.Add(shown.utf8_str().data());
    }
    return static_cast<int64_t>(found.size());
}

bool wxZelFileSys::Remove(const wxString& name)
{
    wxLogNull quiet;
    return wxRemoveFile(name);
}

bool wxZelFileSys::Rename(const wxString& oldName, const wxString& newName)
{
    wxLogNull quiet;
    return wxRenameFile(oldName, newName, true);
}

bool wxZelFileSys::MakeDir(const wxString& name)
{
    wxLogNull quiet;
    return wxFileName::Mkdir(name, 0777);
}

bool wxZelFileSys::GetFileTimes(const wxString& name, FileTime* modified, FileTime* created,
                                FileTime* accessed)
{
    wxLogNull quiet;
    wxDateTime access, modification, creation;
    if (!wxFileName(name).GetTimes(&access, &modification, &creation)) return false;
    StoreTime(modification, modified);
    StoreTime(creation, created);
    StoreTime(access, accessed);
    return true;
}
