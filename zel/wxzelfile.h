// A disk file over the toolkit's file class, with private whole-file memory mapping.
#pragma once

#include <wx/file.h>

#include "zel/zelfile.h"

class wxZelFile : public ZelFile
{
public:
    void* mapAddress = nullptr;
    int32_t mapLength = 0;
    wxString name;
    wxFile file;

    // Mode 0 creates (or empties) the file for writing with permissions 0666, mode 1 opens it
    // for reading, mode 2 for reading and writing (it must exist). Failure shows only in the
    // descriptor, which stays -1.
    wxZelFile(const wxString& fileName, int mode);

    int Descriptor() const { return file.fd(); }

    ZelFile* GetBuffered(uint32_t sizeHint) override;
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
