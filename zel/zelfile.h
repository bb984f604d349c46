// The abstract file every byte of the system goes through: disk files, read-ahead windows over
// them, growable memory blocks and members of the in-memory archive all share this interface.
// A file is made by a file system or a factory and always released with Close, which frees it.
#pragma once

#include <cstdint>

#include <wx/string.h>

class String;
class Strings;

class ZelFile
{
public:
    // How the file was opened.
    enum
    {
        kModeCreated = 0,
        kModeRead = 1,
        kModeReadWrite = 2,
        kModeArchiveMember = 3
    };

    // Line-end codes of WriteLine.
    enum
    {
        kEndNone = 0,
        kEndNul = 1,
        kEndCr = 2,
        kEndLf = 3,
        kEndCrLf = 4
    };

    // Flag bits of ReadLines.
    enum
    {
        kLinesCStrings = 1,  // strings are NUL-terminated instead of lines
        kLinesFinalEmpty = 2 // a final line end adds an empty last string
    };

    int32_t openMode = kModeCreated;
    int32_t mapCount = 0;
    uint8_t* mappedData = nullptr;

    ZelFile(const ZelFile&) = delete;
    ZelFile& operator=(const ZelFile&) = delete;

    // A file suited to many small reads; the size hint is not used.
    virtual ZelFile* GetBuffered(uint32_t sizeHint);
    virtual uint32_t Read(void* destination, uint32_t count) = 0;
    virtual uint32_t Write(const void* source, uint32_t count) = 0;
    virtual int64_t Tell() = 0;
    virtual int64_t Length();
    bool Eof() { return Tell() >= Length(); }
    virtual bool Truncate() { return false; }
    // whence: 0 from the start, 1 from the position, 2 from the end. Returns the new position.
    virtual int64_t Seek(int64_t offset, int whence) = 0;

    // Ends every mapping and frees the file; the pointer is dead afterwards.
    void Close();
    // Nested whole-file mappings; mode 2 asks for a writable one. Null on failure, and a failed
    // first mapping keeps answering null until every reference is released.
    uint8_t* Map(int mode);
    void Unmap();

    wxString GetName() { return Name(); }
    int64_t Remaining() { return Length() - Tell(); }
    bool SeekExact(int64_t offset, int whence);

    // Typed values in little-endian order. A short read answers false and stores 0.
    [[nodiscard]] bool ReadInt32(int32_t* value);
    [[nodiscard]] bool ReadInt64(int64_t* value);
    [[nodiscard]] bool ReadDouble(double* value);
    uint32_t WriteByte(uint8_t value);
    uint32_t WriteInt32(int32_t value);
    uint32_t WriteInt64(int64_t value);
    uint32_t WriteDouble(double value);

    // One line ended by CR, LF, CR LF, LF CR or NUL; the position ends after the line end.
    void ReadLine(String& line);
    // Text up to the next NUL (or the end of the file); the position ends after the NUL.
    void ReadCString(String& text);
    // Appends up to count strings; returns how many were appended.
    int64_t ReadLines(Strings& list, int64_t count, int flags);
    // Returns the bytes written (text and terminator).
    uint32_t WriteCString(const char* text);
    // The text, then the line end of endCode; returns the total bytes written.
    uint32_t WriteLine(const char* text, int endCode);
    // Writes list[first..first+count) with WriteLine; the last string gets its line end only
    // when lastEnd is 1. False as soon as one string was not written whole.
    bool WriteLines(const Strings& list, int64_t first, int64_t count, int endCode, int lastEnd);

protected:
    ZelFile() = default;
    virtual ~ZelFile() = default;

    // Releases what the file holds and deletes the object.
    virtual void DoClose() = 0;
    virtual uint8_t* DoMap(int mode) = 0;
    virtual void DoUnmap() = 0;
    virtual wxString Name() = 0;

    // Where a seek lands on a file of the given length and position, held to [0, length]. An
    // unknown whence lands at unknownTarget (before the same clamping).
    static int64_t SeekTarget(int64_t offset, int whence, int64_t position, int64_t length,
                              int64_t unknownTarget);

private:
    bool ReadExact(void* destination, uint32_t count);
    void ScanText(String& out, bool lineEnds);
};

// Closes *file when there is one and clears the pointer.
void CloseFile(ZelFile** file);
