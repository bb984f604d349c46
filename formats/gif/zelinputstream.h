// A toolkit input stream over a ZelFile it does not own, so that the toolkit's decoders read
// through the framework's files (disk, memory or archive members alike).
#pragma once

#include <wx/stream.h>

class ZelFile;

class tcInputStreamZelFile : public wxInputStream
{
public:
    explicit tcInputStreamZelFile(ZelFile* file) : zelFile(file) {}

    bool IsSeekable() const override { return true; }
    wxFileOffset GetLength() const override;
    // Makes the stream end at this offset; a negative limit, the default, is the file's end.
    void SetLimit(int64_t offset) { limit = offset; }

protected:
    size_t OnSysRead(void* buffer, size_t size) override;
    wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override;
    wxFileOffset OnSysTell() const override;

private:
    ZelFile* zelFile;
    int64_t limit = -1;
};
