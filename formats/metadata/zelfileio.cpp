/*
 * Translates Exiv2's I/O calls into calls on the wrapped ZelFile and its results into the values
 * returned to Exiv2. Reads, writes and seeks all move that file's one position, and a mapping
 * lasts until munmap or destruction.
 */
#include "formats/metadata/zelfileio.h"

#include <algorithm>

#include "zel/zelfile.h"

ZelFileIo::ZelFileIo(ZelFile* f) : file(f), savedPosition(f ? f->Tell() : 0)
{
    if (file) file->Seek(0, 0);
}

ZelFileIo::~ZelFileIo()
{
    // The file outlives this object, so a mapping still held must be released here.
    munmap();
    if (file) file->Seek(savedPosition, 0);
}

long ZelFileIo::write(const Exiv2::byte* data, long wcount)
{
    if (!file || !data || wcount <= 0) return 0;
    return static_cast<long>(file->Write(data, static_cast<uint32_t>(wcount)));
}

long ZelFileIo::write(Exiv2::BasicIo&)
{
    return 0;
}

int ZelFileIo::putb(Exiv2::byte data)
{
    if (!file || file->WriteByte(data) != 1) return -1;
    return data;
}

Exiv2::DataBuf ZelFileIo::read(long rcount)
{
    // A count taken from a damaged header can be huge; no more than what is left can come.
    long available = static_cast<long>(std::max<int64_t>(0, file ? file->Remaining() : 0));
    // With 10 bytes left, a request for 5000 allocates 10; a negative count gives an empty buffer.
    Exiv2::DataBuf buf(std::max(0L, std::min(rcount, available)));
    long got = read(buf.pData_, buf.size_);
    buf.size_ = got;
    return buf;
}

long ZelFileIo::read(Exiv2::byte* buf, long rcount)
{
    if (!file || !buf || rcount <= 0) return 0;
    // The count is narrowed to 32 bits; without the cap, 4294967297 would become 1.
    return static_cast<long>(file->Read(buf, static_cast<uint32_t>(std::min<long>(rcount, 0x7FFFFFFF))));
}

int ZelFileIo::getb()
{
    uint8_t b = 0;
    if (!file || file->Read(&b, 1) != 1) return EOF;
    return b;
}

void ZelFileIo::transfer(Exiv2::BasicIo&) {}

int ZelFileIo::seek(long offset, Position pos)
{
    if (!file) return 1;
    int whence = pos == beg ? 0 : pos == cur ? 1 : 2;
    int64_t reached = file->Seek(offset, whence);
    // Only a seek from the beginning has its offset as the expected position, so only there can
    // the two be compared.
    return (whence == 0 && reached != offset) ? 1 : 0;
}

Exiv2::byte* ZelFileIo::mmap(bool isWriteable)
{
    if (!file) return nullptr;
    // A repeated call shares the mapping already held, so a single Unmap balances it.
    if (mapped) return file->mappedData;
    uint8_t* data = file->Map(isWriteable ? 2 : 1);
    mapped = data != nullptr;
    return data;
}

int ZelFileIo::munmap()
{
    if (mapped && file) file->Unmap();
    mapped = false;
    return 0;
}

long ZelFileIo::tell() const
{
    return file ? static_cast<long>(file->Tell()) : 0;
}

size_t ZelFileIo::size() const
{
    // A negative length would otherwise become a huge unsigned size.
    return file ? static_cast<size_t>(std::max<int64_t>(0, file->Length())) : 0;
}

bool ZelFileIo::eof() const
{
    return !file || file->Eof();
}

std::string ZelFileIo::path() const
{
    if (!file) return std::string();
    return std::string(file->GetName().utf8_str().data());
}
