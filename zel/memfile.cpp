/*
 * Gives an in-memory byte block the behaviour of a file, with reads and writes moving one shared
 * position. Write asks SetLength for room before it copies, and SetLength swaps in a larger block
 * only once the old bytes are carried over, so a growth that fails leaves the file as it was.
 * Pointers taken from data or DoMap stop being current after such a swap.
 */
#include "zel/memfile.h"

#include "zel/zelmem.h"

MemFile* MemFile::Create()
{
    return new MemFile();
}

MemFile* MemFile::CreateOnBuffer(void* buffer, uint32_t bufferLength)
{
    MemFile* f = new MemFile();
    f->openMode = kModeReadWrite;
    f->data = static_cast<uint8_t*>(buffer);
    f->capacity = f->length = bufferLength;
    return f;
}

MemFile* MemFile::CreateReadOnly(const void* buffer, uint32_t bufferLength)
{
    MemFile* f = CreateOnBuffer(const_cast<void*>(buffer), bufferLength);
    f->openMode = kModeRead;
    f->readOnly = true;
    return f;
}

uint32_t MemFile::Read(void* destination, uint32_t count)
{
    if (position >= length) return 0;
    if (position + count > length) count = static_cast<uint32_t>(length - position);
    ZelMemcpy(destination, data + position, count);
    position += count;
    return count;
}

int64_t MemFile::CapacityFor(int64_t newLength)
{
    // 64-bit doubling: a file may pass 2 GiB without the capacity wrapping around.
    int64_t c = 4096;
    // Capacities double from 4096, so 4096 fits exactly and 5000 gives 8192. Past the last
    // doubling that fits in 64 bits, the exact length is returned.
    while (c < newLength && c <= INT64_MAX / 2)
        c *= 2;
    return c < newLength ? newLength : c;
}

bool MemFile::SetLength(int64_t newLength)
{
    if (newLength < 0 || readOnly) return false;
    if (newLength <= capacity)
    {
        length = newLength;
        return true;
    }
    const int64_t newCapacity = CapacityFor(newLength);
    uint8_t* block = static_cast<uint8_t*>(ZelMalloc(static_cast<uint64_t>(newCapacity)));
    if (!block) return false;
    if (length > 0) ZelMemcpy(block, data, static_cast<uint64_t>(length));
    // A caller's buffer is left alone here; only a block from an earlier growth is freed, and not
    // before its bytes are copied.
    if (ownsData) ZelFree(data);
    data = block;
    ownsData = true;
    capacity = newCapacity;
    length = newLength;
    return true;
}

uint32_t MemFile::Write(const void* source, uint32_t count)
{
    if (readOnly || count == 0) return 0;
    if (position + count > length && !SetLength(position + count)) return 0;
    ZelMemcpy(data + position, source, count);
    position += count;
    return count;
}

bool MemFile::Truncate()
{
    if (readOnly) return false;
    length = position;
    return true;
}

int64_t MemFile::Seek(int64_t offset, int whence)
{
    position = SeekTarget(offset, whence, position, length, position);
    return position;
}

uint8_t* MemFile::DoMap(int mode)
{
    if (mode == 2 && readOnly) return nullptr;
    return data;
}

void MemFile::DoClose()
{
    if (ownsData) ZelFree(data);
    delete this;
}
