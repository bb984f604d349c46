#include "formats/outputfile.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Creates an empty file that did not exist; errno tells why not.
bool CreateExclusively(const wxString& path, struct stat* made = nullptr)
{
    const int fd = ::open(path.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (made) ::fstat(fd, made);
    ::close(fd);
    return true;
}

// Temporary names tried in turn: a run never writes into a temporary file another run (or a
// run that died) still has.
constexpr int kTemporaryNameTries = 100;

wxString TemporaryName(const wxString& finalPath, int attempt)
{
    return attempt == 0 ? finalPath + L".part" : wxString::Format(L"%s.%d.part", finalPath, attempt);
}

} // namespace

OutputFile::OutputFile(const wxString& path) : finalPath(path), tempPath(path + L".part") {}

OutputFile::~OutputFile()
{
    if (begun) Abort();
}

bool OutputFile::IsOurPlaceholder() const
{
    struct stat now;
    if (!placeholder || ::stat(finalPath.fn_str(), &now) != 0) return false;
    return uint64_t(now.st_dev) == placeholderDevice && uint64_t(now.st_ino) == placeholderInode &&
           now.st_size == 0;
}

void OutputFile::ReleasePlaceholder()
{
    // Only the empty file this write made is taken back; anything else under the name (another
    // run's finished file, say) is left alone.
    if (IsOurPlaceholder() && ::unlink(finalPath.fn_str()) != 0)
        error = wxString::Format(Translate(L"Unable to remove the file '%s'."), finalPath);
    placeholder = false;
}

ZelFile* OutputFile::Begin(bool reserveName, bool replaceExisting)
{
    error.clear();
    writeFailed = std::make_shared<std::atomic<bool>>(false);
    placeholder = false;
    if (reserveName)
    {
        struct stat made;
        if (CreateExclusively(finalPath, &made))
        {
            placeholder = true;
            placeholderDevice = uint64_t(made.st_dev);
            placeholderInode = uint64_t(made.st_ino);
        }
        else if (errno != EEXIST)
        {
            error = wxString::Format(Translate(L"Unable to create the file '%s'."), finalPath);
            return nullptr;
        }
        else if (!replaceExisting)
        {
            error = wxString::Format(Translate(L"The output file '%s' exists already and was left as it is."),
                                     finalPath);
            return nullptr;
        }
    }
    bool created = false;
    for (int attempt = 0; attempt < kTemporaryNameTries && !created; ++attempt)
    {
        tempPath = TemporaryName(finalPath, attempt);
        created = CreateExclusively(tempPath);
        if (!created && errno != EEXIST) break;
    }
    ZelFile* file = nullptr;
    if (created)
    {
        FileSys* fs = wxZelFileSys::Create();
        file = fs->OpenReadWrite(tempPath);
        delete fs;
        if (!file) RemoveQuietly(tempPath);
    }
    if (!file)
    {
        error = wxString::Format(Translate(L"Unable to create the file '%s'."), tempPath);
        ReleasePlaceholder();
        return nullptr;
    }
    begun = true;
    return new WatchedFile(file, writeFailed);
}

bool OutputFile::Commit()
{
    if (!begun) return false;
    begun = false;
    // A rename replaces the name in one step: a reader sees the old file or the whole new one,
    // and of two runs writing one name the last rename wins whole.
    //
    // Over an existing name (our placeholder, or an output being replaced) ext4 allocates and
    // starts writing out the whole new file before such a rename returns, its guard for
    // programs that replace files without syncing them: half a second for a gigabyte, at the
    // end of every job. Exchanging the two names is as atomic and does not wait; whatever
    // was under the final name then has the temporary name, and goes as the rename would
    // have dropped it. Without a regular file under the final name, or on a file system that
    // cannot exchange names, the plain rename does it.
    const wxCharBuffer from = tempPath.fn_str(), to = finalPath.fn_str();
    struct stat there;
    if (::lstat(to, &there) == 0 && S_ISREG(there.st_mode) &&
        ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0)
    {
        placeholder = false;
        ::unlink(from);
        return true;
    }
    if (::rename(from, to) == 0)
    {
        placeholder = false;
        return true;
    }
    error = wxString::Format(Translate(L"Unable to rename '%s' to '%s'."), tempPath, finalPath);
    ReleasePlaceholder();
    return false;
}

void OutputFile::Abort()
{
    begun = false;
    RemoveQuietly(tempPath);
    ReleasePlaceholder();
}
