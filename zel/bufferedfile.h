// A read-ahead window over another file. The window follows the reading direction: forward
// readers get it at the position, backward readers (bottom-up row orders) get it placed behind
// the position. Large reads and all writes go straight to the inner file.
#pragma once

#include "zel/zelfile.h"

class BufferedFile : public ZelFile
{
public:
    static constexpr uint32_t kWindowSize = 131072;

    ZelFile* inner = nullptr;
    int64_t innerPosition = 0;
    int64_t length = 0;
    uint8_t* window = nullptr;
    int64_t windowStart = 0;
    uint32_t windowFill = 0;
    uint32_t windowSize = 0;
    float direction = 0.0f;
    int64_t position = 0;

    // Takes ownership of inner; it is closed with this file.
    static BufferedFile* Create(ZelFile* inner);

    uint32_t Read(void* destination, uint32_t count) override;
    uint32_t Write(const void* source, uint32_t count) override;
    int64_t Tell() override { return position; }
    int64_t Length() override { return length; }
    int64_t Seek(int64_t offset, int whence) override;

protected:
    explicit BufferedFile(ZelFile* innerFile);
    void DoClose() override;
    uint8_t* DoMap(int mode) override;
    void DoUnmap() override;
    wxString Name() override { return wxString(); }

private:
    bool FillWindow(int64_t at);
    uint32_t ReadDirect(uint8_t* destination, uint32_t count);
    bool MoveInner(int64_t to);
};
