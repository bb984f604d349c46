#include "zel/wxzelfile.h"

#include <sys/mman.h>

#include <wx/log.h>

#include "zel/bufferedfile.h"

wxZelFile::wxZelFile(const wxString& fileName, int mode) : name(fileName)
{
    openMode = mode;
    if (fileName.empty()) return;
    wxLogNull quiet;
    switch (mode)
    {
    case kModeCreated:
        file.Create(fileName, true, wxS_DEFAULT);
        break;
    case kModeRead:
        file.Open(fileName, wxFile::read);
        break;
    case kModeReadWrite:
        file.Open(fileName, wxFile::read_write);
        break;
    default:
        break;
    }
}

ZelFile* wxZelFile::GetBuffered(uint32_t)
{
    return BufferedFile::Create(this);
}

uint32_t wxZelFile::Read(void* destination, uint32_t count)
{
    if (!file.IsOpened() || count == 0) return 0;
    wxLogNull quiet;
    const ssize_t r = file.Read(destination, count);
    return r > 0 ? static_cast<uint32_t>(r) : 0;
}

uint32_t wxZelFile::Write(const void* source, uint32_t count)
{
    if (!file.IsOpened() || count == 0) return 0;
    wxLogNull quiet;
    return static_cast<uint32_t>(file.Write(source, count));
}

int64_t wxZelFile::Tell()
{
    if (!file.IsOpened()) return 0;
    wxLogNull quiet;
    const wxFileOffset p = file.Tell();
    return p == wxInvalidOffset ? 0 : p;
}

int64_t wxZelFile::Seek(int64_t offset, int whence)
{
    if (!file.IsOpened()) return 0;
    wxSeekMode seekMode = wxFromStart;
    if (whence == 1)
        seekMode = wxFromCurrent;
    else if (whence == 2)
        seekMode = wxFromEnd;
    else if (whence != 0)
        return Tell();
    // The toolkit treats -1 from the start as an invalid offset and asserts on it.
    if (seekMode == wxFromStart && offset < 0) return Tell();
    wxLogNull quiet;
    const wxFileOffset p = file.Seek(offset, seekMode);
    return p == wxInvalidOffset ? Tell() : p;
}

uint8_t* wxZelFile::DoMap(int mode)
{
    if (mapAddress) return static_cast<uint8_t*>(mapAddress);
    if (!file.IsOpened()) return nullptr;
    const int64_t size = Length();
    // The mapping length is kept in 32 bits: files of 2 GiB and more are not mapped.
    if (size <= 0 || size > INT32_MAX) return nullptr;
    const int protection = PROT_READ | (mode == 2 ? PROT_WRITE : 0);
    void* p = mmap(nullptr, static_cast<size_t>(size), protection, MAP_PRIVATE, file.fd(), 0);
    if (p == MAP_FAILED) return nullptr;
    mapAddress = p;
    mapLength = static_cast<int32_t>(size);
    return static_cast<uint8_t*>(p);
}

void wxZelFile::DoUnmap()
{
    if (!mapAddress) return;
    munmap(mapAddress, static_cast<size_t>(mapLength));
    mapAddress = nullptr;
    mapLength = 0;
}

void wxZelFile::DoClose()
{
    DoUnmap();
    if (file.IsOpened())
    {
        wxLogNull quiet;
        file.Close();
    }
    delete this;
}
