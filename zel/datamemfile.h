// A member of an in-memory archive opened for writing: a memory file that is stored back into
// its archive when it is closed.
#pragma once

#include "zel/zelfile.h"

class DataFileSys;
class MemFile;

class DataMemFile : public ZelFile
{
public:
    MemFile* inner = nullptr;
    DataFileSys* fileSys = nullptr;
    wxString name;

    // Takes ownership of innerFile.
    DataMemFile(MemFile* innerFile, DataFileSys* owner, const wxString& memberName);

    uint32_t Read(void* destination, uint32_t count) override;
    uint32_t Write(const void* source, uint32_t count) override;
    int64_t Tell() override;
    int64_t Seek(int64_t offset, int whence) override;

protected:
    void DoClose() override;
    uint8_t* DoMap(int mode) override;
    void DoUnmap() override;
    wxString Name() override { return name; }
};
