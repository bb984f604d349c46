/*
 * Passes the toolkit's stream calls straight to the ZelFile and keeps no position of its own, so
 * whatever else moves the file moves this stream too. The limit shortens the reported length and
 * the reads, while seeks go through unchecked.
 */
#include "formats/gif/zelinputstream.h"

#include <algorithm>
#include <cstdint>

#include "zel/zelfile.h"

wxFileOffset tcInputStreamZelFile::GetLength() const
{
    const int64_t length = zelFile->Length();
    return limit >= 0 && limit < length ? limit : length;
}

size_t tcInputStreamZelFile::OnSysRead(void* buffer, size_t size)
{
    // ZelFile reads at most 4 GiB at a time; the toolkit never asks for that much, but a
    // short count must still come out right.
    size_t want = std::min<size_t>(size, 0xFFFFFFFFu);
    bool capped = false;
    if (limit >= 0)
    {
        // A position past the limit gives 0 instead of a negative count. With limit 100 and
        // position 90, a request for 64 bytes becomes 10.
        const int64_t left = std::max<int64_t>(limit - zelFile->Tell(), 0);
        if (uint64_t(left) < want) want = size_t(left), capped = true;
    }
    const uint32_t got = want ? zelFile->Read(buffer, uint32_t(want)) : 0;
    // A read cut by the limit reports the end although the file itself goes on.
    if (got < size) m_lasterror = capped || zelFile->Eof() ? wxSTREAM_EOF : wxSTREAM_READ_ERROR;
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
