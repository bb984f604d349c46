// One output file as a writer makes it: the bytes go to a temporary file beside the final name,
// and only a finished file is put in place, in one rename. Until then an existing file under the
// final name stays as it was, and an abandoned write leaves nothing behind.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <wx/string.h>

class ZelFile;

class OutputFile
{
public:
    explicit OutputFile(const wxString& finalPath);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Abandons a write that was begun and never committed.
    ~OutputFile();

    // With reserveName an empty file is made under the final name, so that the name stays
    // taken while the write runs; when the name is taken already (perhaps by another run that
    // started meanwhile) that is a failure unless replaceExisting allows the finished file to
    // replace what is there. Then a temporary file of this write alone is created and
    // returned, open for writing; the caller (in practice an encoder) owns and closes it.
    // Null on failure, with the reason in GetError().
    ZelFile* Begin(bool reserveName, bool replaceExisting = true);
    // True once a write to the file returned by Begin came back short: the file is not whole.
    bool WriteFailed() const { return writeFailed && *writeFailed; }
    // The temporary file replaces the final name. False (with the reason) when the rename
    // fails; the temporary file is then kept for the user and a reserved name is given back.
    bool Commit();
    // Removes the temporary file and a name this write reserved; an existing output is kept.
    void Abort();

    const wxString& GetFinalPath() const { return finalPath; }
    const wxString& GetTempPath() const { return tempPath; }
    const wxString& GetError() const { return error; }
    bool IsBegun() const { return begun; }

private:
    wxString finalPath;
    wxString tempPath;
    wxString error;
    // Shared with the file handed out, which may outlive this object inside an encoder.
    std::shared_ptr<std::atomic<bool>> writeFailed;
    bool begun = false;
    bool placeholder = false;
    // Which file the placeholder is, so that only that very file is ever taken back.
    uint64_t placeholderDevice = 0;
    uint64_t placeholderInode = 0;

    bool IsOurPlaceholder() const;
    void ReleasePlaceholder();
};
