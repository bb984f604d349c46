// Lets Exiv2 read (and write) through one of the system's own files, so that metadata can be
// taken from a file a decoder already holds open. The file is not owned; construction rewinds
// it and destruction puts the position back where it was, so a decoder that reads metadata in
// the middle of its header continues exactly where it stopped.
#pragma once

#include <cstdint>
#include <string>

#include <exiv2/basicio.hpp>

class ZelFile;

class ZelFileIo : public Exiv2::BasicIo
{
public:
    explicit ZelFileIo(ZelFile* file);
    ~ZelFileIo() override;

    int open() override { return 0; }
    int close() override { return 0; }
    long write(const Exiv2::byte* data, long wcount) override;
    long write(Exiv2::BasicIo& src) override;
    int putb(Exiv2::byte data) override;
    Exiv2::DataBuf read(long rcount) override;
    long read(Exiv2::byte* buf, long rcount) override;
    int getb() override;
    void transfer(Exiv2::BasicIo& src) override;
    int seek(long offset, Position pos) override;
    Exiv2::byte* mmap(bool isWriteable = false) override;
    int munmap() override;
    long tell() const override;
    size_t size() const override;
    bool isopen() const override { return true; }
    int error() const override { return file ? 0 : 1; }
    bool eof() const override;
    std::string path() const override;
    void populateFakeData() override {}

private:
    ZelFile* file;
    int64_t savedPosition;
    bool mapped = false;
};
