#include "formats/gif/zelinputstream.h"

#include <algorithm>
#include <cstdint>

#include "zel/zelfile.h"

wxFileOffset tcInputStreamZelFile::GetLength() const
{
    return zelFile->Length();
}

size_t tcInputStreamZelFile::OnSysRead(void* buffer, size_t size)
{
    // ZelFile reads at most 4 GiB at a time; the toolkit never asks for that much, but a
    // short count must still come out right.
    const uint32_t want = uint32_t(std::min<size_t>(size, 0xFFFFFFFFu));
    const uint32_t got = zelFile->Read(buffer, want);
    if (got < size) m_lasterror = zelFile->Eof() ? wxSTREAM_EOF : wxSTREAM_READ_ERROR;
    return got;
}

wxFileOffset tcInputStreamZelFile::OnSysSeek(wxFileOffset pos, wxSeekMode mode)
{
    int whence;
    switch (mode)
    {
    case wxFromStart:
        whence = 0;
        break;
    case wxFromCurrent:
        whence = 1;
        break;
    case wxFromEnd:
        whence = 2;
        break;
    default:
        return wxInvalidOffset;
    }
    return zelFile->Seek(pos, whence);
}

wxFileOffset tcInputStreamZelFile::OnSysTell() const
{
    return zelFile->Tell();
}
