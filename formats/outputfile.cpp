#include "formats/outputfile.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "libs/i18n/translate.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"

namespace
{

// The temporary file as the writer sees it: every call goes through to the real file, and a
// short write is remembered, so that a failure while the writer finishes the file (after its
// last row, inside its close) still marks the output as broken.
class WatchedFile : public ZelFile
{
public:
    WatchedFile(ZelFile* file, std::shared_ptr<std::atomic<bool>> failedFlag)
        : inner(file), failed(std::move(failedFlag))
    {
        openMode = file->openMode;
    }

    uint32_t Read(void* destination, uint32_t count) override { return inner->Read(destination, count); }
    uint32_t Write(const void* source, uint32_t count) override
    {
        const uint32_t n = inner->Write(source, count);
        if (n != count) *failed = true;
        return n;
    }
    int64_t Tell() override { return inner->Tell(); }
    int64_t Length() override { return inner->Length(); }
    bool Truncate() override { return inner->Truncate(); }
    int64_t Seek(int64_t offset, int whence) override { return inner->Seek(offset, whence); }

protected:
    void DoClose() override
    {
        inner->Close();
        delete this;
    }
    uint8_t* DoMap(int mode) override { return inner->Map(mode); }
    void DoUnmap() override { inner->Unmap(); }
    wxString Name() override { return inner->GetName(); }

private:
    ZelFile* inner;
    std::shared_ptr<std::atomic<bool>> failed;
};

void RemoveQuietly(const wxString& path)
{
    if (!wxFileName::FileExists(path)) return;
    wxLogNull quiet;
    wxRemoveFile(path);
}

} // namespace

OutputFile::OutputFile(const wxString& path) : finalPath(path), tempPath(path + L".part") {}

OutputFile::~OutputFile()
{
    if (begun) Abort();
}

ZelFile* OutputFile::Begin(bool reserveName)
{
    error.clear();
    writeFailed = std::make_shared<std::atomic<bool>>(false);
    placeholder = false;
    if (reserveName && !wxFileName::FileExists(finalPath))
    {
        wxLogNull quiet;
        wxFile reserve;
        if (!reserve.Create(finalPath, true, wxS_DEFAULT))
        {
            error = wxString::Format(Translate(L"Unable to create the file '%s'."), finalPath);
            return nullptr;
        }
        reserve.Close();
        placeholder = true;
    }
    FileSys* fs = wxZelFileSys::Create();
    ZelFile* file = fs->Create(tempPath);
    delete fs;
    if (!file)
    {
        error = wxString::Format(Translate(L"Unable to create the file '%s'."), tempPath);
        if (placeholder) RemoveQuietly(finalPath);
        placeholder = false;
        return nullptr;
    }
    begun = true;
    return new WatchedFile(file, writeFailed);
}

bool OutputFile::Commit()
{
    if (!begun) return false;
    begun = false;
    wxLogNull quiet;
    if (wxRenameFile(tempPath, finalPath, true))
    {
        placeholder = false;
        return true;
    }
    error = wxString::Format(Translate(L"Unable to rename '%s' to '%s'."), tempPath, finalPath);
    if (placeholder) RemoveQuietly(finalPath);
    placeholder = false;
    return false;
}

void OutputFile::Abort()
{
    begun = false;
    RemoveQuietly(tempPath);
    if (placeholder)
    {
        // Only an empty file that this write made is taken back; anything else under the name
        // belongs to someone else by now.
        wxLogNull quiet;
        if (wxFileName::FileExists(finalPath) && wxFileName::GetSize(finalPath) == 0 && !wxRemoveFile(finalPath))
            error = wxString::Format(Translate(L"Unable to remove the file '%s'."), finalPath);
    }
    placeholder = false;
}
