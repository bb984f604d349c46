#include "vell/batchdoc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/utils.h>

#include "common/jobs/cmdlinesetup.h"
#include "libs/i18n/translate.h"
#include "vell/oxdocmanager.h"

namespace
{
// The list handed out while a current document is set; it never owns what it holds.
DynList<FilterDoc>& CurrentDocumentList()
{
    static DynList<FilterDoc> list;
    return list;
}

const wchar_t* NoResizeActionName(int32_t code)
{
    switch (code)
    {
    case kNotResizingSaveAsFormat:
        return L"Save as target format";
    case kNotResizingCopyOriginal:
        return L"Copy original";
    case kNotResizingSkip:
        return L"Skip";
    default:
        return nullptr;
    }
}

const wchar_t* FileExistsActionName(int32_t code)
{
    switch (code)
    {
    case kFileExistsSkip:
        return L"Skip";
    case kFileExistsUniqueName:
        return L"Unique Name";
    case kFileExistsOverwrite:
        return L"Overwrite";
    default:
        return nullptr;
    }
}

const char* NativePathFormatName()
{
    switch (wxFileName::GetFormat(wxPATH_NATIVE))
    {
    case wxPATH_MAC:
        return "mac";
    case wxPATH_WIN:
        return "win";
    default:
        return "unix";
    }
}

wxString ErrnoText(int code)
{
    return wxString::FromUTF8(std::strerror(code));
}

// Every byte or the reason why not.
bool WriteAll(int fd, const char* data, size_t size, int* error)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        if (written == 0)
        {
            *error = ENOSPC;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}
} // namespace

bool WriteFileReplacing(const wxString& path, const wxString& text, wxString* reason)
{
    const wxFileName target(path);
    wxString folder = target.GetPath();
    if (folder.empty()) folder = wxS(".");
    // Beside the target, so the final rename stays on one file system and cannot turn into a
    // copy that a full disk could cut short.
    std::string pattern = (folder + wxS("/oxbXXXXXX")).utf8_string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
    {
        if (reason)
            *reason = wxString::Format(wxString(Translate(L"Could not create a temporary file in '%s' (%s).")),
                                       folder, ErrnoText(errno));
        return false;
    }
    const wxString temporary = wxString::FromUTF8(pattern.c_str());
    // mkstemp makes the file private; a batch file gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);

    const wxScopedCharBuffer bytes = text.utf8_str();
    int error = 0;
    bool ok = WriteAll(fd, bytes.data(), bytes.length(), &error);
    if (ok && ::fsync(fd) != 0)
    {
        error = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok)
    {
        error = errno;
        ok = false;
    }
    if (!ok)
    {
        if (reason)
            *reason = wxString::Format(wxString(Translate(L"Could not write file '%s' (%s).")), path, ErrnoText(error));
        std::remove(pattern.c_str());
        return false;
    }
    if (std::rename(pattern.c_str(), path.utf8_string().c_str()) != 0)
    {
        error = errno;
        if (reason)
            *reason = wxString::Format(wxString(Translate(L"Unable to rename '%s' to '%s'.")), temporary, path) +
                      wxS(" (") + ErrnoText(error) + wxS(")");
        std::remove(pattern.c_str());
        return false;
    }
    return true;
}

BatchDoc::BatchDoc(void* contextArgument) : context(contextArgument), hasContext(contextArgument != nullptr)
{
    SetTitle(wxString(Translate(L"Untitled")));
}

BatchDoc::~BatchDoc()
{
    for (uint64_t i = 0; i < jobs.Count(); ++i)
    {
        FilterDoc* job = jobs.Get(i);
        if (job == currentDocument) currentDocument = nullptr;
        CloseJobDocument(job);
    }
    jobs.Clear();
    {
        ZelLockGuard guard(listLock, __LINE__, __FILE__);
        DynList<FilterDoc>& single = CurrentDocumentList();
        if (currentDocument && single.Find(currentDocument) != PtrList::kNotFound) single.Clear();
    }
    // The current document is the batch's own as well: left behind it would never be freed.
    CloseJobDocument(currentDocument);
    currentDocument = nullptr;
    (void)context;
    (void)hasContext;
}

bool BatchDoc::SaveAs()
{
    const wxFileName current(GetFilename());
    wxString folder = current.GetPath(wxPATH_GET_VOLUME);
    const wxString name = current.GetName();
    const wxString wildcard = wxString::Format(wxS("Ornaxo Batch (*.%s;*.%s)|*.%s;*.%s"), "oxb", "txb", "oxb", "txb");
    wxFileDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxString(Translate(L"Save Batch As")), folder,
                        name, wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR, wxDefaultPosition,
                        wxDefaultSize, wxS("filedlg"));
    if (dialog.ShowModal() != wxID_OK) return true;
    wxFileName chosen(dialog.GetPath());
    if (!chosen.IsOk() || chosen.GetFullName().empty()) return false;
    if (!chosen.HasExt()) chosen.SetExt(wxS("oxb"));
    const wxString path = chosen.GetFullPath();
    SetFilename(path, false);
    Modify(true);
    return OnSaveDocument(path);
}

void BatchDoc::Modify(bool modified)
{
    if (modified == m_documentModified) return;
    // The toolkit's own handling would tell every view; the views follow the batch through
    // their own hints. The window title shows the flag once a main window does.
    m_documentModified = modified;
}

wxString BatchDoc::BuildBatchFileText()
{
    wxStringInputStream empty(wxString{});
    wxFileConfig config(empty);
    config.SetExpandEnvVars(false);
    config.SetPath(wxS("/Items"));
    for (uint64_t n = 0; n < jobs.Count(); ++n)
        config.Write(wxString::Format(wxS("Item%u/Cmd"), unsigned(n)), GetDocCommandLine(jobs.Get(n)));
    config.SetPath(wxS("/Settings"));
    config.Write(wxS("Output Folder"), outputFolder);
    config.Write(wxS("Create Subfolders"), createSubfolders);
    config.Write(wxS("Output Format"), outputFormat);
    if (const wchar_t* action = NoResizeActionName(ifNotResizing)) config.Write(wxS("No Resize Action"), wxString(action));
    if (const wchar_t* action = FileExistsActionName(whenFileExists))
        config.Write(wxS("File Exists Action"), wxString(action));
    config.SetPath(wxS("/"));
    config.Write(wxS("Version"), wxS("1.1"));
    config.Write(wxS("PathFormat"), wxString(NativePathFormatName()));
    wxStringOutputStream out;
    config.Save(out, wxConvUTF8);
    return out.GetString();
}

bool BatchDoc::DoSaveDocument(const wxString& path)
{
    wxBusyCursor busy;
    wxString reason;
    if (WriteFileReplacing(path, BuildBatchFileText(), &reason)) return true;
    wxLogError("%s", reason);
    wxLogError("%s", wxString(Translate(L"Saving batch failed.")));
    return false;
}

int64_t BatchDoc::GetDocCount()
{
    return currentDocument ? 1 : oxFilterDocSelection::GetDocCount();
}

DynList<FilterDoc>* BatchDoc::GetDocList()
{
    ZelLockGuard guard(listLock, __LINE__, __FILE__);
    if (!currentDocument) return oxFilterDocSelection::GetDocList();
    DynList<FilterDoc>& single = CurrentDocumentList();
    if (single.Count() != 1 || single.Get(0) != currentDocument)
    {
        single.Clear();
        single.Add(currentDocument);
    }
    return &single;
}

void BatchDoc::SetCurrentDocument(FilterDoc* job, bool deleteOld)
{
    if (deleteOld && currentDocument && currentDocument != job)
    {
        {
            ZelLockGuard guard(listLock, __LINE__, __FILE__);
            DynList<FilterDoc>& single = CurrentDocumentList();
            if (single.Find(currentDocument) != PtrList::kNotFound) single.Clear();
        }
        if (jobs.Find(currentDocument) == PtrList::kNotFound) CloseJobDocument(currentDocument);
    }
    currentDocument = job;
}
