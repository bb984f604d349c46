// A file over a growable memory block. It either owns its block or reads and writes a caller's
// buffer until it has to grow, at which point it moves to a block of its own.
#pragma once

#include "zel/zelfile.h"

class MemFile : public ZelFile
{
public:
    uint8_t* data = nullptr;
    int64_t capacity = 0;
    int64_t length = 0;
    int64_t position = 0;
    bool ownsData = false;
    // A file over memory that belongs to someone else and may not be written (a read-only
    // mapping, a constant blob): every write and truncation is refused.
    bool readOnly = false;

    // A new empty file in open mode 0.
    static MemFile* Create();
    // A file over the caller's buffer in open mode 2; the caller keeps the buffer alive and
    // the file never frees it or writes past its end.
    static MemFile* CreateOnBuffer(void* buffer, uint32_t bufferLength);
    // A read-only file over the caller's bytes in open mode 1.
    static MemFile* CreateReadOnly(const void* buffer, uint32_t bufferLength);

    uint32_t Read(void* destination, uint32_t count) override;
    uint32_t Write(const void* source, uint32_t count) override;
    int64_t Tell() override { return position; }
    bool Truncate() override;
    int64_t Seek(int64_t offset, int whence) override;

    // Grows or shrinks the length; growth past the capacity moves to a new owned block whose
    // size is 4096 doubled until it holds the length. False when that block cannot be had.
    bool SetLength(int64_t newLength);
    // The block size that growth to newLength allocates, in 64-bit arithmetic.
    static int64_t CapacityFor(int64_t newLength);

protected:
    MemFile() = default;
    void DoClose() override;
    uint8_t* DoMap(int mode) override;
    void DoUnmap() override {}
    wxString Name() override { return wxString(); }
};
