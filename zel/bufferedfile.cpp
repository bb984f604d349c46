#include "zel/bufferedfile.h"

#include "zel/zelmem.h"

BufferedFile* BufferedFile::Create(ZelFile* innerFile)
{
    return innerFile ? new BufferedFile(innerFile) : nullptr;
}

BufferedFile::BufferedFile(ZelFile* innerFile) : inner(innerFile)
{
    openMode = inner->openMode;
    length = openMode != kModeCreated ? inner->Length() : 0;
}

bool BufferedFile::MoveInner(int64_t to)
{
    if (innerPosition != to) innerPosition = inner->Seek(to, 0);
    return innerPosition == to;
}

uint32_t BufferedFile::ReadDirect(uint8_t* destination, uint32_t count)
{
    if (!MoveInner(position)) return 0;
    const uint32_t r = inner->Read(destination, count);
    innerPosition += r;
    position += r;
    return r;
}

uint32_t BufferedFile::Read(void* destinationVoid, uint32_t n)
{
    uint8_t* destination = static_cast<uint8_t*>(destinationVoid);
    const int64_t P = position;
    const int64_t L = length;
    if (P >= L) return 0;
    if (P + n > L) n = static_cast<uint32_t>(L - P);
    if (n == 0) return 0;
    const int64_t S = windowStart;
    const int64_t F = windowFill;
    uint32_t done = 0;

    if (P >= S && P + n <= S + F)
    {
        ZelMemcpy(destination, window + (P - S), n);
        position += n;
        return n;
    }
    if (P >= S && S + F > P)
    {
        // Starts inside the window and runs past its end: take what the window holds.
        const uint32_t k = static_cast<uint32_t>(S + F - P);
        ZelMemcpy(destination, window + (P - S), k);
        position += k;
        n -= k;
        done = k;
        destination += k;
    }
    else if (P < S && S < P + n && P + n <= S + F)
    {
        // Ends inside the window but starts before it: keep the windowed tail, then fetch the
        // head, which may move the window.
        const uint32_t head = static_cast<uint32_t>(S - P);
        const uint32_t tail = n - head;
        ZelMemcpy(destination + head, window, tail);
        const uint32_t r = Read(destination, head);
        if (r < head) return r;
        position += tail;
        return head + tail;
    }

    if (!window)
    {
        window = static_cast<uint8_t*>(ZelMalloc(kWindowSize));
        if (!window) return done;
        windowSize = kWindowSize;
    }
    if (n > windowSize / 4 * 3) return done + ReadDirect(destination, n);
    if (FillWindow(position)) return done + Read(destination, n);
    return done + ReadDirect(destination, n);
}

bool BufferedFile::FillWindow(int64_t at)
{
    const float s = at > windowStart ? 1.0f : (at < windowStart ? -1.0f : 0.0f);
    direction = direction + 0.7f * (s - direction);
    const int64_t maxBack = static_cast<int64_t>(windowSize) * 8 / 10;
    int64_t back = static_cast<int64_t>(static_cast<float>(maxBack) * -direction);
    if (back < 0) back = 0;
    if (back > maxBack) back = maxBack;
    int64_t start = at - back;
    if (start < 0) start = 0;
    const int64_t fill = length < windowSize ? length : windowSize;
    windowStart = start + fill > length ? length - fill : start;
    windowFill = 0;
    if (fill == 0) return true;
    if (!MoveInner(windowStart)) return false;
    const uint32_t r = inner->Read(window, static_cast<uint32_t>(fill));
    innerPosition += r;
    windowFill = r;
    return r == fill;
}

uint32_t BufferedFile::Write(const void* source, uint32_t n)
{
    const int64_t P = position;
    const int64_t S = windowStart;
    if (S + windowFill > P && P + n > S) windowFill = P > S ? static_cast<uint32_t>(P - S) : 0;
    if (!MoveInner(P)) return 0;
    const uint32_t w = inner->Write(source, n);
    innerPosition += w;
    position += w;
    if (innerPosition > length) length = innerPosition;
    return w;
}

int64_t BufferedFile::Seek(int64_t offset, int whence)
{
    position = SeekTarget(offset, whence, position, length, 0);
    return position;
}

uint8_t* BufferedFile::DoMap(int mode)
{
    if (innerPosition != 0) innerPosition = inner->Seek(0, 0);
    if (window)
    {
        ZelFree(window);
        window = nullptr;
        windowStart = 0;
        windowFill = 0;
        windowSize = 0;
        direction = 0.0f;
        position = 0;
    }
    return inner->Map(mode);
}

void BufferedFile::DoUnmap()
{
    inner->Unmap();
}

void BufferedFile::DoClose()
{
    ZelFree(window);
    inner->Close();
    delete this;
}
