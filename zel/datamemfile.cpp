#include "zel/datamemfile.h"

#include "zel/datafilesys.h"
#include "zel/memfile.h"

DataMemFile::DataMemFile(MemFile* innerFile, DataFileSys* owner, const wxString& memberName)
    : inner(innerFile), fileSys(owner), name(memberName)
{
    openMode = kModeArchiveMember;
}

uint32_t DataMemFile::Read(void* destination, uint32_t count)
{
    return inner->Read(destination, count);
}

uint32_t DataMemFile::Write(const void* source, uint32_t count)
{
    return inner->Write(source, count);
}

int64_t DataMemFile::Tell()
{
    return inner->Tell();
}

int64_t DataMemFile::Seek(int64_t offset, int whence)
{
    return inner->Seek(offset, whence);
}

uint8_t* DataMemFile::DoMap(int)
{
    return inner->Map(1);
}

void DataMemFile::DoUnmap()
{
    inner->Unmap();
}

void DataMemFile::DoClose()
{
    if (fileSys)
    {
        const uint8_t* contents = inner->mapCount ? inner->mappedData : inner->Map(1);
        fileSys->StoreEntry(name, contents, inner->Length());
    }
    inner->Close();
    delete this;
}
