#include "tools/ov9-host/filterprocess.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <type_traits>

#include "tools/ov9-host/testhost.h"

extern char** environ;

namespace fs = std::filesystem;

// ---- frames ---------------------------------------------------------------------------------
namespace filterframes
{
int64_t NowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

namespace
{
bool WaitFor(int fd, short events, int64_t deadline)
{
    for (;;)
    {
        int wait = -1;
        if (deadline >= 0)
        {
            const int64_t left = deadline - NowMs();
            if (left <= 0) return false;
            wait = int(std::min<int64_t>(left, 1 << 30));
        }
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, wait);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

bool WriteAll(int fd, const uint8_t* data, size_t size, int64_t deadline)
{
    while (size > 0)
    {
        if (!WaitFor(fd, POLLOUT, deadline)) return false;
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool ReadAll(int fd, uint8_t* data, size_t size, int64_t deadline)
{
    while (size > 0)
    {
        if (!WaitFor(fd, POLLIN, deadline)) return false;
        const ssize_t n = recv(fd, data, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false; // end of file or an error
        data += n;
        size -= size_t(n);
    }
    return true;
}
} // namespace

bool SendFrame(int fd, uint32_t kind, const std::vector<uint8_t>& payload, int64_t deadline)
{
    return SendFramePieces(fd, kind, {{payload.data(), payload.size()}}, deadline);
}

bool SendFramePieces(int fd, uint32_t kind, const std::vector<FramePiece>& pieces, int64_t deadline)
{
    uint8_t header[16] = {};
    uint64_t length = 0;
    for (const FramePiece& p : pieces)
        length += p.size;
    std::memcpy(header, &kind, 4);
    std::memcpy(header + 8, &length, 8);
    if (!WriteAll(fd, header, 16, deadline)) return false;
    for (const FramePiece& p : pieces)
        if (!WriteAll(fd, p.data, p.size, deadline)) return false;
    return true;
}

bool ReadFrame(int fd, uint32_t* kind, std::vector<uint8_t>& payload, int64_t deadline)
{
    uint8_t header[16];
    if (!ReadAll(fd, header, 16, deadline)) return false;
    uint32_t k = 0, zero = 0;
    uint64_t length = 0;
    std::memcpy(&k, header, 4);
    std::memcpy(&zero, header + 4, 4);
    std::memcpy(&length, header + 8, 8);
    if (k < Play || k > Write || zero != 0 || length > kMaxPayload) return false;
    payload.resize(size_t(length));
    if (!ReadAll(fd, payload.data(), payload.size(), deadline)) return false;
    *kind = k;
    return true;
}

BandArea::~BandArea()
{
    stopBackground = true;
    if (background.joinable()) background.join();
    if (base) munmap(base, size_t(size));
    if (fd >= 0) close(fd);
}

bool BandArea::Create(uint64_t bytes)
{
    const int file = memfd_create("ov9-host bands", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (file < 0) return false;
    void* at = MAP_FAILED;
    if (ftruncate(file, off_t(bytes)) == 0 &&
        fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
    {
        // The child maps the area at the same address. Far below where the system puts shared
        // libraries and mappings, that address is as good as certainly free in a new process;
        // when it is taken here, any address will do (the child still has to get the same one).
        at = mmap(reinterpret_cast<void*>(kAreaAddressHint), size_t(bytes), PROT_READ | PROT_WRITE,
                  MAP_SHARED | MAP_FIXED_NOREPLACE, file, 0);
        if (at == MAP_FAILED) at = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    }
    if (at == MAP_FAILED)
    {
        close(file);
        return false;
    }
    fd = file;
    base = static_cast<uint8_t*>(at);
    size = bytes;
    return true;
}

bool BandArea::Map(int file, uint64_t bytes, uint64_t address)
{
    struct stat st
    {
    };
    if (fstat(file, &st) != 0 || st.st_size < 0 || uint64_t(st.st_size) < bytes || bytes == 0 || address == 0)
        return false;
    // Never over a mapping of ours; a system that takes the flag for a hint may give another
    // address, which is no good either.
    void* at = mmap(reinterpret_cast<void*>(uintptr_t(address)), size_t(bytes), PROT_READ | PROT_WRITE,
                    MAP_SHARED | MAP_FIXED_NOREPLACE, file, 0);
    if (at == MAP_FAILED) return false;
    if (uint64_t(reinterpret_cast<uintptr_t>(at)) != address)
    {
        munmap(at, size_t(bytes));
        return false;
    }
    fd = file;
    base = static_cast<uint8_t*>(at);
    size = bytes;
    return true;
}

void BandArea::Prepare(uint64_t offset, uint64_t length)
{
    if (!base || length == 0 || !Holds(offset, length)) return;
    if (prepared.empty()) prepared.assign(size_t((size + kChunk - 1) / kChunk), false);
    const uint64_t first = offset / kChunk, last = (offset + length - 1) / kChunk;
    for (uint64_t k = first; k <= last; ++k)
    {
        if (prepared[size_t(k)]) continue;
        prepared[size_t(k)] = true;
#ifdef MADV_POPULATE_WRITE
        // A system without the advice faults the pages in as they are touched, as before.
        const uint64_t at = k * kChunk, bytes = std::min(kChunk, size - at);
        madvise(base + at, size_t(bytes), MADV_POPULATE_WRITE);
#endif
    }
}

void BandArea::PrepareInBackground(uint64_t ready)
{
    if (!base || background.joinable() || ready == 0) return;
    readyBytes = std::min(ready, kRegionSize);
    const uint64_t bytes = readyBytes;
    background = std::thread(
        [this, bytes]
        {
#ifdef MADV_POPULATE_WRITE
            // Small steps: each one holds the process's memory lock, which the application's
            // start needs for every library it loads meanwhile.
            constexpr uint64_t kStep = uint64_t(16) << 10;
            for (const uint64_t region : {kInRegion, kBandRegion, kOutRegion})
                for (uint64_t at = 0; at < bytes && !stopBackground; at += kStep)
                    if (Holds(region + at, std::min(kStep, bytes - at)))
                        madvise(base + region + at, size_t(std::min(kStep, bytes - at)), MADV_POPULATE_WRITE);
#else
            (void)bytes;
#endif
        });
}

bool SendArea(int socket, const BandArea& area, int64_t deadline)
{
    uint8_t frame[40] = {};
    const uint32_t kind = Area;
    const uint64_t length = 24;
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(area.base));
    std::memcpy(frame, &kind, 4);
    std::memcpy(frame + 8, &length, 8);
    std::memcpy(frame + 16, &area.size, 8);
    std::memcpy(frame + 24, &address, 8);
    const uint64_t ready = area.ReadyBytes();
    std::memcpy(frame + 32, &ready, 8);
    iovec io{frame, sizeof frame};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &area.fd, sizeof(int));
    for (;;)
    {
        if (!WaitFor(socket, POLLOUT, deadline)) return false;
        const ssize_t n = sendmsg(socket, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        // The descriptor went with the first byte; the rest, if any, follows as plain bytes.
        return WriteAll(socket, frame + n, sizeof frame - size_t(n), deadline);
    }
}

int ReceiveArea(int socket, int* fd, uint64_t* size, uint64_t* address, uint64_t* ready)
{
    uint8_t frame[40] = {};
    size_t got = 0;
    int file = -1;
    while (got < sizeof frame)
    {
        iovec io{frame + got, sizeof frame - got};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(socket, &m, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
        {
            if (file >= 0) close(file);
            return n == 0 && got == 0 ? 0 : -1;
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
                c->cmsg_len >= CMSG_LEN(sizeof(int)))
            {
                // Only the first descriptor is the area; any other is closed at once.
                const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < count; ++i)
                {
                    int d = -1;
                    std::memcpy(&d, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                    if (file < 0)
                        file = d;
                    else
                        close(d);
                }
            }
        got += size_t(n);
    }
    uint32_t kind = 0, zero = 0;
    uint64_t length = 0;
    std::memcpy(&kind, frame, 4);
    std::memcpy(&zero, frame + 4, 4);
    std::memcpy(&length, frame + 8, 8);
    std::memcpy(size, frame + 16, 8);
    std::memcpy(address, frame + 24, 8);
    std::memcpy(ready, frame + 32, 8);
    if (kind != Area || zero != 0 || length != 24 || file < 0)
    {
        if (file >= 0) close(file);
        return -1;
    }
    *fd = file;
    return 1;
}
} // namespace filterframes

using namespace filterframes;

namespace
{
// Payloads: little-endian integers and length-prefixed byte strings; the reader never runs past
// its payload and fails once anything is short.
struct Out
{
    std::vector<uint8_t> bytes;
    void I32(int32_t v) { Raw(&v, 4); }
    void I64(int64_t v) { Raw(&v, 8); }
    void Bytes(const void* data, size_t size)
    {
        I64(int64_t(size));
        Raw(data, size);
    }
    void Raw(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    // A byte string of size bytes that the caller fills in place.
    uint8_t* Reserve(size_t size)
    {
        I64(int64_t(size));
        const size_t at = bytes.size();
        bytes.resize(at + size);
        return bytes.data() + at;
    }
};

struct In
{
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool ok = true;
    bool Raw(void* out, size_t size)
    {
        if (!ok || bytes.size() - at < size) return ok = false;
        std::memcpy(out, bytes.data() + at, size);
        at += size;
        return true;
    }
    int32_t I32()
    {
        int32_t v = 0;
        Raw(&v, 4);
        return v;
    }
    int64_t I64()
    {
        int64_t v = 0;
        Raw(&v, 8);
        return v;
    }
    // A view of the next byte string.
    const uint8_t* Bytes(size_t* size)
    {
        const int64_t n = I64();
        if (!ok || n < 0 || uint64_t(n) > bytes.size() - at) return ok = false, nullptr;
        const uint8_t* p = bytes.data() + at;
        at += size_t(n);
        *size = size_t(n);
        return p;
    }
    bool Done() const { return ok && at == bytes.size(); }
};

struct Rect
{
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    bool Empty() const { return bottom <= top || right <= left; }
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool Within(int32_t width, int32_t height) const
    {
        return top >= 0 && left >= 0 && bottom <= height && right <= width && !Empty();
    }
};

void PutRect(Out& o, const Rect& r)
{
    o.I32(r.top), o.I32(r.left), o.I32(r.bottom), o.I32(r.right);
}
Rect GetRect(In& in)
{
    Rect r;
    r.top = in.I32(), r.left = in.I32(), r.bottom = in.I32(), r.right = in.I32();
    return r;
}

int BytesPerSample(int depth)
{
    return depth == 8 ? 1 : depth == 16 ? 2 : 4;
}

float GetSample(const uint8_t* at, int depth)
{
    if (depth == 8) return *at;
    if (depth == 16)
    {
        uint16_t s;
        std::memcpy(&s, at, 2);
        return s;
    }
    float f;
    std::memcpy(&f, at, 4);
    return f;
}

// count samples of one plane, interleaved with n - 1 other planes, a row at a time with the
// depth decided once. Integer samples are rounded half up and clamped to their range: clamped
// first, without branches (0 and the top value round to themselves), which is a fifth quicker
// on a band than testing each end.
void PutSamples(uint8_t* at, int n, int depth, const float* v, int count)
{
    const size_t step = size_t(n) * size_t(BytesPerSample(depth));
    if (depth == 8)
        for (int x = 0; x < count; ++x, at += step)
            *at = uint8_t(std::min(std::max(v[x], 0.0f), 255.0f) + 0.5f);
    else if (depth == 16)
        for (int x = 0; x < count; ++x, at += step)
        {
            const uint16_t s = uint16_t(std::min(std::max(v[x], 0.0f), 65535.0f) + 0.5f);
            std::memcpy(at, &s, 2);
        }
    else
        for (int x = 0; x < count; ++x, at += step)
            std::memcpy(at, &v[x], 4);
}

// ---- the host's view of the filter image and the merged document ------------------------------
struct FilterImage
{
    HostDocument* document = nullptr;
    HostLayer* layer = nullptr;        // the target layer, or null for an alpha channel
    HostAlphaChannel* alpha = nullptr; // the selected alpha channel
    bool background = false;
    int mode = 0, depth = 8, planes = 0, width = 0, height = 0;

    float Sample(int plane, int x, int y) const
    {
        if (alpha)
        {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            return i < alpha->plane.size() ? alpha->plane.Get(i) : 0.0f;
        }
        const int lx = x - layer->x, ly = y - layer->y;
        if (lx < 0 || ly < 0 || lx >= layer->width || ly >= layer->height ||
            size_t(plane) >= layer->planes.size())
            return 0;
        const size_t i = size_t(ly) * size_t(layer->width) + size_t(lx);
        const HostPlane& p = layer->planes[size_t(plane)];
        return i < p.size() ? p.Get(i) : 0.0f;
    }
    // The samples of one plane from left to right (exclusive) of row y.
    void Row(int plane, int y, int left, int right, float* out) const
    {
        const HostPlane* source = nullptr;
        int64_t row = 0;      // where column 0 of the row would lie in the plane
        int from = 0, to = 0; // the columns the row covers
        if (alpha)
        {
            if (alpha->plane.size() >= size_t(width) * size_t(height)) source = &alpha->plane;
            row = int64_t(y) * width;
            to = width;
        }
        else if (size_t(plane) < layer->planes.size() && y >= layer->y && y < layer->y + layer->height &&
                 layer->planes[size_t(plane)].size() >= size_t(layer->width) * size_t(layer->height))
        {
            source = &layer->planes[size_t(plane)];
            row = int64_t(y - layer->y) * layer->width - layer->x;
            from = layer->x;
            to = layer->x + layer->width;
        }
        for (int x = left; x < right; ++x)
            out[x - left] = source && x >= from && x < to ? source->Get(size_t(row + x)) : 0.0f;
    }
    // The plane when it holds the whole of that row (Row would copy its samples as they are),
    // with the index of the row's first sample in *at; else null.
    const HostPlane* WholeRow(int plane, int y, int left, int right, size_t* at) const
    {
        if (alpha)
        {
            if (alpha->plane.size() < size_t(width) * size_t(height)) return nullptr;
            *at = size_t(y) * size_t(width) + size_t(left);
            return &alpha->plane;
        }
        if (size_t(plane) >= layer->planes.size() || y < layer->y || y >= layer->y + layer->height ||
            left < layer->x || right > layer->x + layer->width ||
            layer->planes[size_t(plane)].size() < size_t(layer->width) * size_t(layer->height))
            return nullptr;
        *at = size_t(y - layer->y) * size_t(layer->width) + size_t(left - layer->x);
        return &layer->planes[size_t(plane)];
    }
};

// count samples of a plane from i on into a row of n interleaved planes at the depth, without
// going through floats, when the plane holds samples of that depth's size (what PutSamples
// would give, since they are whole numbers in range). False when it holds another size.
bool CopySamples(const HostPlane& plane, size_t i, uint8_t* at, int n, int depth, int count)
{
    auto copy = [&](const auto* from)
    {
        constexpr size_t size = sizeof *from;
        const size_t step = size_t(n) * size;
        from += i;
        if (n == 1)
            std::memcpy(at, from, size_t(count) * size);
        else
            for (int x = 0; x < count; ++x, at += step)
                std::memcpy(at, from + x, size);
        return true;
    };
    if (HostPlane::KindOfDepth(depth) != plane.SampleKind()) return false;
    if (depth == 8) return copy(plane.Data<uint8_t>());
    if (depth == 16) return copy(plane.Data<uint16_t>());
    return copy(plane.Data<float>());
}

// Bytes of three or four planes into one row and back, the commonest rows by far (8-bit RGB,
// with or without transparency). Taking a row apart goes eight pixels at a time, each plane's
// eight bytes gathered into one word first: twice as quick as a byte at a time.
void InterleaveBytes(const uint8_t* const* planes, int n, uint8_t* __restrict out, int count)
{
    const uint8_t* __restrict a = planes[0];
    const uint8_t* __restrict b = planes[1];
    const uint8_t* __restrict c = planes[2];
    if (n == 3)
        for (int x = 0; x < count; ++x)
            out[3 * x] = a[x], out[3 * x + 1] = b[x], out[3 * x + 2] = c[x];
    else
    {
        const uint8_t* __restrict d = planes[3];
        for (int x = 0; x < count; ++x)
            out[4 * x] = a[x], out[4 * x + 1] = b[x], out[4 * x + 2] = c[x], out[4 * x + 3] = d[x];
    }
}

void DeinterleaveBytes(const uint8_t* __restrict in, uint8_t* const* planes, int n, int count)
{
    uint8_t* __restrict a = planes[0];
    uint8_t* __restrict b = planes[1];
    uint8_t* __restrict c = planes[2];
    int x = 0;
    if (n == 3)
    {
        for (; x + 8 <= count; x += 8, in += 24)
        {
            uint64_t wa = 0, wb = 0, wc = 0;
            for (int k = 0; k < 8; ++k)
            {
                wa |= uint64_t(in[3 * k]) << (8 * k);
                wb |= uint64_t(in[3 * k + 1]) << (8 * k);
                wc |= uint64_t(in[3 * k + 2]) << (8 * k);
            }
            // The words' bytes are in memory order on a little-endian machine.
            std::memcpy(a + x, &wa, 8), std::memcpy(b + x, &wb, 8), std::memcpy(c + x, &wc, 8);
        }
        for (; x < count; ++x, in += 3)
            a[x] = in[0], b[x] = in[1], c[x] = in[2];
        return;
    }
    uint8_t* __restrict d = planes[3];
    for (; x + 8 <= count; x += 8, in += 32)
    {
        uint64_t wa = 0, wb = 0, wc = 0, wd = 0;
        for (int k = 0; k < 8; ++k)
        {
            wa |= uint64_t(in[4 * k]) << (8 * k);
            wb |= uint64_t(in[4 * k + 1]) << (8 * k);
            wc |= uint64_t(in[4 * k + 2]) << (8 * k);
            wd |= uint64_t(in[4 * k + 3]) << (8 * k);
        }
        std::memcpy(a + x, &wa, 8), std::memcpy(b + x, &wb, 8), std::memcpy(c + x, &wc, 8);
        std::memcpy(d + x, &wd, 8);
    }
    for (; x < count; ++x, in += 4)
        a[x] = in[0], b[x] = in[1], c[x] = in[2], d[x] = in[3];
}

// A row of n interleaved planes at once, from planes that all hold samples of the row's size
// (T): one pass over the row instead of one a plane.
template <class T>
void Interleave(const HostPlane* const* planes, const size_t* at, int n, uint8_t* out, int count)
{
    constexpr size_t size = sizeof(T);
    if constexpr (std::is_same_v<T, uint8_t>)
        if (n == 3 || n == 4)
        {
            const uint8_t* rows[4] = {};
            for (int p = 0; p < n; ++p)
                rows[p] = planes[p]->Data<uint8_t>() + at[p];
            InterleaveBytes(rows, n, out, count);
            return;
        }
    for (int p = 0; p < n; ++p)
    {
        const T* from = planes[p]->Data<T>() + at[p];
        uint8_t* o = out + size_t(p) * size;
        for (int x = 0; x < count; ++x, o += size_t(n) * size)
            std::memcpy(o, from + x, size);
    }
}

// The other way: a row of n interleaved samples of T into planes of that size.
template <class T>
void Deinterleave(const uint8_t* in, int n, HostPlane* const* planes, const size_t* at, int count)
{
    constexpr size_t size = sizeof(T);
    if constexpr (std::is_same_v<T, uint8_t>)
        if (n == 3 || n == 4)
        {
            uint8_t* rows[4] = {};
            for (int p = 0; p < n; ++p)
                rows[p] = planes[p]->Data<uint8_t>() + at[p];
            DeinterleaveBytes(in, rows, n, count);
            return;
        }
    for (int p = 0; p < n; ++p)
    {
        T* to = planes[p]->Data<T>() + at[p];
        const uint8_t* i = in + size_t(p) * size;
        for (int x = 0; x < count; ++x, i += size_t(n) * size)
            std::memcpy(to + x, i, size);
    }
}

// The samples of one plane of count pixels of n interleaved planes at the depth, into a plane
// from i on; the plane is widened first when its size cannot hold them. The same values as
// through floats.
void StoreSamples(HostPlane& plane, size_t i, const uint8_t* at, int n, int depth, int count)
{
    const HostPlane::Kind kind = HostPlane::KindOfDepth(depth);
    plane.Widen(kind);
    auto store = [&](auto sample, auto* to)
    {
        using S = decltype(sample);
        const size_t step = size_t(n) * sizeof(S);
        to += i;
        for (int x = 0; x < count; ++x, at += step)
        {
            S v;
            std::memcpy(&v, at, sizeof v);
            to[x] = std::remove_reference_t<decltype(*to)>(v);
        }
    };
    auto into = [&](auto sample)
    {
        if (plane.SampleKind() == HostPlane::Bytes)
            store(sample, plane.Data<uint8_t>());
        else if (plane.SampleKind() == HostPlane::Words)
            store(sample, plane.Data<uint16_t>());
        else
            store(sample, plane.Data<float>());
    };
    if (kind == HostPlane::Bytes)
        into(uint8_t());
    else if (kind == HostPlane::Words)
        into(uint16_t());
    else
        into(float());
}

// Picks the filter image of the document: one selected alpha channel, else the target layer.
// False when the target has no pixels a filter could work on.
bool FindFilterImage(HostDocument& d, FilterImage& image)
{
    image.document = &d;
    image.depth = d.Depth();
    image.width = d.width;
    image.height = d.height;
    const int colours = d.ColourChannels();
    for (int n : d.selectedChannels)
        if (n > colours && n - colours <= int(d.channels.size()))
        {
            image.alpha = &d.channels[size_t(n - colours - 1)];
            image.mode = kHostModeGray;
            image.planes = 1;
            return true;
        }
    HostLayer* layer = d.target >= 0 ? d.LayerAt(d.target) : nullptr;
    if (!layer || layer->kind != HostLayer::Pixel) return false;
    image.layer = layer;
    image.background = d.target == 0 && d.hasBackground;
    image.mode = d.mode;
    image.planes = colours + (image.background ? 0 : 1);
    return true;
}

} // namespace

// The merged image of one row: visible pixel layers drawn over the background in order, pixel
// by pixel the same arithmetic as ever, a row at a time so a band of the document is quick.
// Only the colour channel only is computed when it is 0 or more (each channel depends on the
// coverage and itself alone), none when it is -2, all at -1; the coverage always.
void MergedRow(const HostDocument& d, int y, int left, int right, std::vector<float>* colour,
               std::vector<float>& alpha, int only)
{
    const int colours = d.ColourChannels();
    const int cFrom = only >= 0 ? only : 0, cTo = only >= 0 ? only + 1 : only == -2 ? 0 : colours;
    const float full = d.MaxSample();
    const size_t n = size_t(std::max(0, right - left));
    std::vector<float> a(n, 0.0f);
    for (int c = cFrom; c < cTo; ++c)
        colour[c].assign(n, 0.0f);
    if (d.hasBackground && d.backgroundLayer.visible)
    {
        const size_t row = size_t(y) * size_t(d.width);
        for (int c = cFrom; c < cTo; ++c)
        {
            if (size_t(c) >= d.backgroundLayer.planes.size()) continue;
            const HostPlane& plane = d.backgroundLayer.planes[size_t(c)];
            if (row + size_t(left) + n <= plane.size())
                plane.GetRow(row + size_t(left), n, colour[c].data());
            else
                for (size_t k = 0; k < n; ++k)
                {
                    const size_t i = row + size_t(left) + k;
                    colour[c][k] = i < plane.size() ? plane.Get(i) : 0;
                }
        }
        std::fill(a.begin(), a.end(), 1.0f);
    }
    // A layer's samples of the row, as floats: its coverage, then the colour channels asked for.
    std::vector<float> cover, samples[4];
    for (const HostLayer& l : d.layers)
    {
        if (!l.visible || l.kind != HostLayer::Pixel || int(l.planes.size()) <= colours) continue;
        const int ly = y - l.y;
        if (ly < 0 || ly >= l.height) continue;
        const int from = std::max(left, l.x), to = std::min(right, l.x + l.width);
        if (from >= to) continue;
        const size_t first = size_t(ly) * size_t(l.width) + size_t(from - l.x), count = size_t(to - from);
        bool whole = first + count <= l.planes[size_t(colours)].size();
        for (int c = cFrom; c < cTo; ++c)
            whole = whole && first + count <= l.planes[size_t(c)].size();
        if (!whole)
        {
            // A layer whose planes do not hold the row: sample by sample, each checked.
            const HostPlane& coverage = l.planes[size_t(colours)];
            for (int x = from; x < to; ++x)
            {
                const size_t i = size_t(ly) * size_t(l.width) + size_t(x - l.x), k = size_t(x - left);
                if (i >= coverage.size()) continue;
                const float sa = std::clamp(coverage.Get(i) / full, 0.0f, 1.0f);
                const float oa = sa + a[k] * (1 - sa);
                for (int c = cFrom; c < cTo; ++c)
                    colour[c][k] =
                        oa > 0 ? (l.planes[size_t(c)].Get(i) * sa + colour[c][k] * a[k] * (1 - sa)) / oa : 0;
                a[k] = oa;
            }
            continue;
        }
        cover.resize(count);
        l.planes[size_t(colours)].GetRow(first, count, cover.data());
        for (int c = cFrom; c < cTo; ++c)
        {
            samples[c].resize(count);
            l.planes[size_t(c)].GetRow(first, count, samples[c].data());
        }
        for (size_t j = 0; j < count; ++j)
        {
            const size_t k = size_t(from - left) + j;
            const float sa = std::clamp(cover[j] / full, 0.0f, 1.0f);
            const float oa = sa + a[k] * (1 - sa);
            for (int c = cFrom; c < cTo; ++c)
                colour[c][k] = oa > 0 ? (samples[c][j] * sa + colour[c][k] * a[k] * (1 - sa)) / oa : 0;
            a[k] = oa;
        }
    }
    alpha.resize(n);
    for (size_t k = 0; k < n; ++k)
        alpha[k] = a[k] * full;
}

void MergedPixel(const HostDocument& d, int x, int y, float* colour, float* alpha)
{
    std::vector<float> rows[4], a;
    MergedRow(d, y, x, x + 1, rows, a);
    for (int c = 0; c < d.ColourChannels(); ++c)
        colour[c] = rows[c][0];
    *alpha = a[0];
}

namespace
{

// Port ids: colour channels of the merged image from 1, its transparency 100, alpha channels from 200.
constexpr int kPortTransparency = 100;
constexpr int kPortAlpha = 200;

// A write of the play, committed once the play has succeeded. Its samples stay where the child
// put them in the band area until the host is about to reuse that part of the area; then they
// are copied out (Keep).
struct PendingWrite
{
    Rect rect;
    int first = 0, last = 0;
    uint64_t offset = 0, size = 0; // in the area, while kept is empty
    std::vector<uint8_t> kept;
    bool inArea = true;

    const uint8_t* Samples(const BandArea& area) const { return inArea ? area.At(offset) : kept.data(); }
    void Keep(const BandArea& area, uint64_t from, uint64_t to)
    {
        if (!inArea || offset >= to || offset + size <= from) return;
        kept.assign(area.At(offset), area.At(offset) + size);
        inArea = false;
    }
};

// Runs f(from, to) over rows [top, bottom), split among threads when the rows are tens of
// megabytes (a band of a large document): the host's copies into and out of the band area
// then take a fraction of a band's transfer instead of most of it.
template <class F> void ForRowRanges(int top, int bottom, size_t rowBytes, F f)
{
    const int rows = bottom - top;
    if (rows <= 0) return;
    const uint64_t bytes = uint64_t(rows) * uint64_t(rowBytes);
    const int parts = bytes < (uint64_t(8) << 20)
                          ? 1
                          : int(std::min<uint64_t>({8, std::max(1u, std::thread::hardware_concurrency()),
                                                    uint64_t(rows), bytes >> 22}));
    ForEachPart(size_t(rows), size_t(parts), [&](size_t a, size_t b) { f(top + int(a), top + int(b)); });
}

void Commit(FilterImage& image, const PendingWrite& w, const uint8_t* samples)
{
    const int bps = BytesPerSample(image.depth);
    if (image.layer && !image.background)
    {
        // Writing outside the layer grows it, with transparent pixels around the old ones.
        HostLayer& l = *image.layer;
        const int x0 = std::max(0, std::min(l.x, w.rect.left)), y0 = std::max(0, std::min(l.y, w.rect.top));
        const int x1 = std::min(image.width, std::max(l.x + l.width, w.rect.right));
        const int y1 = std::min(image.height, std::max(l.y + l.height, w.rect.bottom));
        if (x0 != l.x || y0 != l.y || x1 != l.x + l.width || y1 != l.y + l.height)
        {
            // Each grown plane keeps the size of the one it replaces.
            std::vector<HostPlane> grown;
            for (int p = 0; p < image.planes; ++p)
                grown.push_back(HostPlane::Filled(size_t(p) < l.planes.size()
                                                      ? l.planes[size_t(p)].SampleKind()
                                                      : HostPlane::KindOfDepth(image.depth),
                                                  size_t(x1 - x0) * size_t(y1 - y0), 0.0f));
            for (int p = 0; p < image.planes; ++p)
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                        grown[size_t(p)].Set(size_t(y - y0) * size_t(x1 - x0) + size_t(x - x0),
                                             image.Sample(p, x, y));
            l.planes = std::move(grown);
            l.x = x0, l.y = y0, l.width = x1 - x0, l.height = y1 - y0;
        }
    }
    // Row by row and plane by plane; a row that does not fit its plane whole (which a document
    // read from a manifest never has) goes sample by sample, each checked.
    const int n = w.last - w.first + 1;
    const size_t rowBytes = size_t(w.rect.Width()) * size_t(n) * size_t(bps);
    const HostPlane::Kind kind = HostPlane::KindOfDepth(image.depth);
    // Rows [from, to); *together stays true while every row went into its planes whole.
    auto commitRows = [&](int from, int to, bool* allTogether)
    {
        const uint8_t* s = samples + size_t(from - w.rect.top) * rowBytes;
        std::vector<HostPlane*> whole(static_cast<size_t>(n));
        std::vector<size_t> at(static_cast<size_t>(n));
        for (int y = from; y < to; ++y, s += rowBytes)
        {
            // Planes that hold the whole row take it in one pass, once they hold samples of its size.
            bool together = true;
            for (int p = w.first; p <= w.last && together; ++p)
            {
                HostPlane* plane = nullptr;
                int ox = 0, oy = 0, planeWidth = image.width;
                if (image.alpha)
                    plane = &image.alpha->plane;
                else if (size_t(p) < image.layer->planes.size())
                {
                    HostLayer& l = *image.layer;
                    plane = &l.planes[size_t(p)];
                    ox = l.x, oy = l.y, planeWidth = l.width;
                }
                const int64_t start = int64_t(y - oy) * planeWidth + (w.rect.left - ox);
                together =
                    plane && y >= oy && w.rect.left >= ox && start + w.rect.Width() <= int64_t(plane->size());
                if (together)
                {
                    plane->Widen(kind);
                    together = plane->SampleKind() == kind;
                    whole[size_t(p - w.first)] = plane;
                    at[size_t(p - w.first)] = size_t(start);
                }
            }
            if (together)
            {
                if (kind == HostPlane::Bytes)
                    Deinterleave<uint8_t>(s, n, whole.data(), at.data(), w.rect.Width());
                else if (kind == HostPlane::Words)
                    Deinterleave<uint16_t>(s, n, whole.data(), at.data(), w.rect.Width());
                else
                    Deinterleave<float>(s, n, whole.data(), at.data(), w.rect.Width());
                continue;
            }
            *allTogether = false;
            for (int p = w.first; p <= w.last; ++p)
            {
                HostPlane* plane = nullptr;
                int ox = 0, oy = 0, planeWidth = image.width;
                if (image.alpha)
                    plane = &image.alpha->plane;
                else
                {
                    HostLayer& l = *image.layer;
                    if (size_t(p) >= l.planes.size()) continue;
                    plane = &l.planes[size_t(p)];
                    ox = l.x, oy = l.y, planeWidth = l.width;
                }
                const uint8_t* from = s + size_t(p - w.first) * size_t(bps);
                const int64_t start = int64_t(y - oy) * planeWidth + (w.rect.left - ox);
                if (y >= oy && w.rect.left >= ox && start + w.rect.Width() <= int64_t(plane->size()))
                    StoreSamples(*plane, size_t(start), from, n, image.depth, w.rect.Width());
                else
                    for (int x = w.rect.left; x < w.rect.right; ++x)
                    {
                        const size_t i = size_t(y - oy) * size_t(planeWidth) + size_t(x - ox);
                        if (i < plane->size())
                            plane->Set(i, GetSample(from + size_t(x - w.rect.left) * size_t(n) * size_t(bps),
                                                    image.depth));
                    }
            }
        }
    };
    // The first and the last row widen the planes where they must; when both went in whole,
    // so does every row between (the planes cover the rows from one to the other), and those
    // rows, which then only store samples, are shared among threads.
    const int top = w.rect.top, bottom = w.rect.bottom;
    if (bottom <= top) return;
    bool whole = true;
    commitRows(top, top + 1, &whole);
    if (bottom - top == 1) return;
    commitRows(bottom - 1, bottom, &whole);
    if (whole)
        ForRowRanges(top + 1, bottom - 1, rowBytes,
                     [&](int from, int to)
                     {
                         bool together = true;
                         commitRows(from, to, &together);
                     });
    else
        commitRows(top + 1, bottom - 1, &whole);
}
} // namespace

// ---- the host's side --------------------------------------------------------------------------
FilterProcess::~FilterProcess()
{
    Stop();
}

void FilterProcess::Stop()
{
    if (fd >= 0) close(fd);
    fd = -1;
    if (pid > 0)
    {
        kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
    pid = -1;
}

bool FilterProcess::Start(const std::string& path, uint64_t ready)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    // Bands are tens of megabytes: large socket buffers let them cross in few wake-ups. The
    // system may grant less, which only costs time.
    for (int end : pair)
    {
        const int size = 8 << 20;
        setsockopt(end, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        setsockopt(end, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    int childEnd = pair[1];
    // The child finds its end as descriptor 3; keep ours clear of that number.
    if (pair[0] == 3 || childEnd == 3)
    {
        const int a = fcntl(pair[0], F_DUPFD_CLOEXEC, 10), b = fcntl(childEnd, F_DUPFD_CLOEXEC, 10);
        close(pair[0]);
        close(childEnd);
        pair[0] = a, childEnd = b;
        if (a < 0 || b < 0)
        {
            if (a >= 0) close(a);
            if (b >= 0) close(b);
            return false;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, 3);
    const std::string timeout = std::to_string(timeoutMs), parent = std::to_string(getpid());
    std::vector<std::string> args = {program, "--filter-child", "3", path, timeout, parent};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int err = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(childEnd);
    if (err != 0)
    {
        close(pair[0]);
        return false;
    }
    pid = child;
    fd = pair[0];
    bundle = path;
    // The area outlives its children: a new child maps the pages the last one had.
    if (!area.base)
    {
        if (!area.Create(kAreaSize))
        {
            Stop();
            return false;
        }
        area.PrepareInBackground(ready);
    }
    if (!SendArea(fd, area, NowMs() + timeoutMs))
    {
        Stop();
        return false;
    }
    return true;
}

HostErr FilterProcess::Play(TestHost& host, HostPlugin& plugin, HostType event,
                            const HostActionDescriptor* request, int32_t options, FilterFault fault,
                            HostActionDescriptor** answer)
{
    colourCalls = 0;
    HostDocument& d = host.document;
    FilterImage image;
    if (!FindFilterImage(d, image)) return kHostErrNoLayerPixels;

    if (pid > 0 && bundle != plugin.path) Stop();
    // A play reads and writes bands of at most the filter image's size.
    const uint64_t imageBytes = uint64_t(image.width) * uint64_t(image.height) * uint64_t(image.planes) *
                                uint64_t(BytesPerSample(image.depth));
    if (pid <= 0 && !Start(plugin.path, imageBytes)) return kHostErrFilterFailed;

    const int64_t deadline = NowMs() + timeoutMs;
    auto fail = [&]
    {
        Stop();
        return kHostErrFilterFailed;
    };

    // The descriptor (which carries a band to write) is written straight into the area.
    Out play;
    play.I32(int32_t(event));
    play.I32(options);
    play.I32(int32_t(fault));
    const HostActionDescriptor empty;
    const HostActionDescriptor& sent = request ? *request : empty;
    area.Prepare(kInRegion, std::min<uint64_t>(DescriptorByteCount(sent), kRegionSize));
    const size_t descriptorSize = DescriptorToBytes(sent, area.At(kInRegion), kRegionSize);
    if (descriptorSize == 0) return fail();
    play.I64(int64_t(kInRegion)), play.I64(int64_t(descriptorSize));
    play.I32(image.mode), play.I32(image.depth), play.I32(image.planes), play.I32(image.width),
        play.I32(image.height);
    play.I32(d.mode), play.I32(d.Depth()), play.I32(d.width), play.I32(d.height);
    const int32_t res = int32_t(std::lround(d.resolution * 65536.0));
    play.I32(res), play.I32(res);
    play.Bytes(d.icc.data(), d.icc.size());
    play.I32(d.ColourChannels());
    play.I32(d.hasBackground ? 0 : 1);
    play.I32(int32_t(d.channels.size()));
    if (!SendFrame(fd, filterframes::Play, play.bytes, deadline)) return fail();

    const int bps = BytesPerSample(image.depth);
    std::vector<PendingWrite> writes;
    // Before the host fills a region again, the writes that still lie there are copied out.
    auto reuse = [&](uint64_t region)
    {
        for (PendingWrite& w : writes)
            w.Keep(area, region, region + kRegionSize);
        return area.At(region);
    };
    std::vector<uint8_t>& frame = frameBuffer;
    for (;;)
    {
        uint32_t kind = 0;
        if (!ReadFrame(fd, &kind, frame, deadline)) return fail();
        In in{frame};
        // Replies are built in a buffer kept from play to play.
        Out reply;
        reply.bytes.swap(replyBuffer);
        reply.bytes.clear();
        struct GiveBack
        {
            std::vector<uint8_t>& from;
            std::vector<uint8_t>& to;
            ~GiveBack() { to.swap(from); }
        } giveBack{reply.bytes, replyBuffer};
        if (kind == RowsRequest)
        {
            const int32_t which = in.I32();
            const Rect r = GetRect(in);
            const int32_t first = in.I32(), last = in.I32();
            if (!in.Done() || (which != 0 && which != 1)) return fail();
            // Rectangles outside the filter image and planes it lacks are refused.
            if (!r.Within(image.width, image.height) || first < 0 || last < first || last >= image.planes ||
                (which == 1 && fault == FilterFault::RefuseOutput))
            {
                reply.I32(kHostErrParam), reply.I32(0), reply.I32(0), reply.I64(0), reply.I64(0);
            }
            else
            {
                const int n = last - first + 1;
                const size_t rowBytes = size_t(r.Width()) * size_t(n) * size_t(bps);
                const uint64_t total = uint64_t(rowBytes) * uint64_t(r.Height());
                // More than a region holds is more than a frame could have carried.
                if (total > kRegionSize) return fail();
                const uint64_t region = which == 0 ? kInRegion : kOutRegion;
                uint8_t* rows = reuse(region);
                area.Prepare(region, total);
                const HostPlane::Kind kind = HostPlane::KindOfDepth(image.depth);
                // Rows only read the document: a large band's rows are shared among threads.
                ForRowRanges(r.top, r.bottom, rowBytes,
                             [&](int from, int to)
                             {
                                 std::vector<float> plane(size_t(r.Width()));
                                 std::vector<const HostPlane*> whole(static_cast<size_t>(n));
                                 std::vector<size_t> at(static_cast<size_t>(n));
                                 for (int y = from; y < to; ++y)
                                 {
                                     uint8_t* row = rows + size_t(y - r.top) * rowBytes;
                                     // Planes that hold the whole row in the row's size go in one pass.
                                     bool together = true;
                                     for (int p = first; p <= last; ++p)
                                     {
                                         const size_t k = size_t(p - first);
                                         whole[k] = image.WholeRow(p, y, r.left, r.right, &at[k]);
                                         together = together && whole[k] && whole[k]->SampleKind() == kind;
                                     }
                                     if (together)
                                     {
                                         if (kind == HostPlane::Bytes)
                                             Interleave<uint8_t>(whole.data(), at.data(), n, row, r.Width());
                                         else if (kind == HostPlane::Words)
                                             Interleave<uint16_t>(whole.data(), at.data(), n, row, r.Width());
                                         else
                                             Interleave<float>(whole.data(), at.data(), n, row, r.Width());
                                         continue;
                                     }
                                     for (int p = first; p <= last; ++p)
                                     {
                                         const size_t k = size_t(p - first);
                                         uint8_t* o = row + k * size_t(bps);
                                         if (whole[k] &&
                                             CopySamples(*whole[k], at[k], o, n, image.depth, r.Width()))
                                             continue;
                                         if (whole[k])
                                             whole[k]->GetRow(at[k], size_t(r.Width()), plane.data());
                                         else
                                             image.Row(p, y, r.left, r.right, plane.data());
                                         PutSamples(o, n, image.depth, plane.data(), r.Width());
                                     }
                                 }
                             });
                reply.I32(0), reply.I32(int32_t(rowBytes)), reply.I32(n * bps);
                reply.I64(int64_t(region)), reply.I64(int64_t(total));
            }
            if (!SendFrame(fd, RowsReply, reply.bytes, deadline)) return fail();
        }
        else if (kind == PortRequest)
        {
            const int32_t id = in.I32();
            const Rect r = GetRect(in);
            if (!in.Done()) return fail();
            const int colours = d.ColourChannels();
            const bool known = (id >= 1 && id <= colours) || (id == kPortTransparency && !d.hasBackground) ||
                               (id >= kPortAlpha && id < kPortAlpha + int(d.channels.size()));
            if (!known || !r.Within(d.width, d.height))
            {
                reply.I32(kHostErrParam), reply.I64(0), reply.I64(0);
            }
            else
            {
                const int depth = d.Depth(), sb = BytesPerSample(depth);
                const uint64_t total = uint64_t(r.Width()) * uint64_t(r.Height()) * uint64_t(sb);
                if (total > kRegionSize) return fail();
                uint8_t* o = reuse(kPortRegion);
                area.Prepare(kPortRegion, total);
                std::vector<float> colour[4], alpha;
                for (int y = r.top; y < r.bottom; ++y, o += size_t(r.Width()) * size_t(sb))
                {
                    const float* v = nullptr;
                    if (id >= kPortAlpha)
                    {
                        const HostPlane& plane = d.channels[size_t(id - kPortAlpha)].plane;
                        const size_t at = size_t(y) * size_t(d.width) + size_t(r.left);
                        if (CopySamples(plane, at, o, 1, depth, r.Width())) continue;
                        alpha.resize(size_t(r.Width()));
                        plane.GetRow(at, alpha.size(), alpha.data());
                        v = alpha.data();
                    }
                    else
                    {
                        MergedRow(d, y, r.left, r.right, colour, alpha,
                                  id == kPortTransparency ? -2 : id - 1);
                        v = id == kPortTransparency ? alpha.data() : colour[id - 1].data();
                    }
                    PutSamples(o, 1, depth, v, r.Width());
                }
                reply.I32(0), reply.I64(int64_t(kPortRegion)), reply.I64(int64_t(total));
            }
            if (!SendFrame(fd, PortReply, reply.bytes, deadline)) return fail();
        }
        else if (kind == Write)
        {
            // Where the samples lie is the child's word: checked against the area, and their
            // size against the rectangle, before anything is read.
            PendingWrite w;
            w.rect = GetRect(in);
            w.first = in.I32(), w.last = in.I32();
            const int64_t offset = in.I64(), size = in.I64();
            if (!in.Done() || !w.rect.Within(image.width, image.height) || w.first < 0 || w.last < w.first ||
                w.last >= image.planes || offset < 0 || size < 0 ||
                !area.Holds(uint64_t(offset), uint64_t(size)) ||
                uint64_t(size) != uint64_t(w.rect.Width()) * uint64_t(w.rect.Height()) *
                                      uint64_t(w.last - w.first + 1) * uint64_t(bps))
                return fail();
            w.offset = uint64_t(offset);
            w.size = uint64_t(size);
            writes.push_back(std::move(w));
        }
        else if (kind == Answer)
        {
            const int32_t result = in.I32();
            const int64_t calls = in.I64();
            const int64_t offset = in.I64(), size = in.I64();
            if (!in.Done() || offset < 0 || size < 0 || !area.Holds(uint64_t(offset), uint64_t(size)))
                return fail();
            auto left = std::make_unique<HostActionDescriptor>();
            if (size > 0)
            {
                // The child may still write to the area: the descriptor is read from a copy.
                answerBuffer.assign(area.At(uint64_t(offset)), area.At(uint64_t(offset)) + size);
                if (!DescriptorFromBytes(answerBuffer.data(), answerBuffer.size(), *left, kMaxNesting))
                    return fail();
            }
            colourCalls = calls;
            if (result == 0)
                for (const PendingWrite& w : writes)
                    Commit(image, w, w.Samples(area));
            if (answer) *answer = left.release();
            return result;
        }
        else
            return fail();
    }
}

// ---- the child's side -------------------------------------------------------------------------
namespace
{
struct Child
{
    int fd = -1;
    int timeoutMs = 120000;
    FilterFault fault = FilterFault::None;
    bool faulted = false;
    int depth = 8, docDepth = 8;
    HostFilterRecord* record = nullptr;
    // The rows the plug-in reads and the output rows it holds lie in the band area; the output
    // rows (outAt, outSize) go back before anything else is asked. Replies are read into a
    // buffer kept from play to play.
    BandArea area;
    std::vector<uint8_t> reply;
    uint64_t outAt = 0, outSize = 0;
    Rect outRect;
    int outFirst = 0, outLast = 0;
    bool outHeld = false;
    int64_t colourCalls = 0;
};
Child* g_child = nullptr;

int64_t ChildDeadline()
{
    return NowMs() + g_child->timeoutMs;
}

[[noreturn]] void ChildDies()
{
    _exit(3);
}

// The faults the tests ask for happen on the first request of a play.
void ChildFault()
{
    Child& c = *g_child;
    if (c.fault == FilterFault::Slow) usleep(50 * 1000);
    if (c.faulted) return;
    c.faulted = true;
    switch (c.fault)
    {
    case FilterFault::Kill:
        raise(SIGKILL);
        break;
    case FilterFault::Stall:
        for (;;)
            pause();
    case FilterFault::BadFrame:
    {
        const uint8_t junk[16] = {0x42, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
        (void)!write(c.fd, junk, sizeof junk);
        break;
    }
    case FilterFault::HugeFrame:
    {
        uint8_t header[16] = {};
        const uint32_t kind = RowsRequest;
        const uint64_t length = kMaxPayload + 1;
        std::memcpy(header, &kind, 4);
        std::memcpy(header + 8, &length, 8);
        (void)!write(c.fd, header, sizeof header);
        break;
    }
    default:
        break;
    }
}

bool Ask(uint32_t kind, const Out& request, uint32_t replyKind, std::vector<uint8_t>& reply)
{
    ChildFault();
    uint32_t got = 0;
    if (!SendFrame(g_child->fd, kind, request.bytes, ChildDeadline())) ChildDies();
    if (!ReadFrame(g_child->fd, &got, reply, ChildDeadline()) || got != replyKind) ChildDies();
    return true;
}

void FlushOutput()
{
    Child& c = *g_child;
    if (!c.outHeld) return;
    c.outHeld = false;
    Out w;
    PutRect(w, c.outRect);
    w.I32(c.outFirst), w.I32(c.outLast);
    // A stray write names rows that end one byte past the area.
    const uint64_t at = c.fault == FilterFault::StrayWrite ? c.area.size - c.outSize + 1 : c.outAt;
    w.I64(int64_t(at)), w.I64(int64_t(c.outSize));
    ChildFault();
    if (!SendFrame(c.fd, Write, w.bytes, ChildDeadline())) ChildDies();
}

Rect RecordRect(const HostRect16& small, const HostRect32& big)
{
    const HostFilterRecord* r = g_child->record;
    if (r->bigDocumentData && r->bigDocumentData->PluginUsing32BitCoordinates)
        return {big.top, big.left, big.bottom, big.right};
    return {small.top, small.left, small.bottom, small.right};
}

// The rows lie in the band area where the host put them, from *at on.
HostErr FetchRows(int which, const Rect& rect, int first, int last, uint64_t* at, uint64_t* rowsSize,
                  int32_t* rowBytes, int32_t* columnBytes)
{
    Child& c = *g_child;
    Out request;
    request.I32(which);
    PutRect(request, rect);
    request.I32(first), request.I32(last);
    Ask(RowsRequest, request, RowsReply, c.reply);
    In in{c.reply};
    const int32_t err = in.I32();
    *rowBytes = in.I32();
    *columnBytes = in.I32();
    const int64_t offset = in.I64(), size = in.I64();
    if (!in.Done()) ChildDies();
    if (err != 0) return err;
    if (*rowBytes <= 0 || offset < 0 || size < 0 || !c.area.Holds(uint64_t(offset), uint64_t(size)) ||
        uint64_t(size) != uint64_t(*rowBytes) * uint64_t(rect.Height()))
        ChildDies();
    *at = uint64_t(offset);
    *rowsSize = uint64_t(size);
    return kHostNoErr;
}

HostErr ChildAdvanceState()
{
    Child& c = *g_child;
    HostFilterRecord* r = c.record;
    FlushOutput();
    r->inData = nullptr;
    r->outData = nullptr;
    HostBigDocument* big = r->bigDocumentData;
    const Rect inRect = RecordRect(r->inRect, big->inRect32),
               outRect = RecordRect(r->outRect, big->outRect32);
    if (!inRect.Empty())
    {
        uint64_t at = 0, size = 0;
        const HostErr e =
            FetchRows(0, inRect, r->inLoPlane, r->inHiPlane, &at, &size, &r->inRowBytes, &r->inColumnBytes);
        if (e != kHostNoErr) return e;
        c.area.Prepare(at, size);
        r->inData = c.area.At(at);
    }
    if (!outRect.Empty())
    {
        const HostErr e = FetchRows(1, outRect, r->outLoPlane, r->outHiPlane, &c.outAt, &c.outSize,
                                    &r->outRowBytes, &r->outColumnBytes);
        if (e != kHostNoErr) return e;
        c.area.Prepare(c.outAt, c.outSize);
        r->outData = c.area.At(c.outAt);
        c.outRect = outRect;
        c.outFirst = r->outLoPlane;
        c.outLast = r->outHiPlane;
        c.outHeld = true;
    }
    return kHostNoErr;
}

// The test host's colour services: RGB from CMYK host levels as R = C × K / 255, and so on.
HostErr ChildColourServices(HostColourServicesInfo* info)
{
    if (!info || info->selector != kHostColourConvert || info->sourceSpace != kHostColourSpaceCMYK ||
        info->resultSpace != kHostColourSpaceRGB)
        return kHostErrParam;
    ++g_child->colourCalls;
    int32_t v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = std::clamp<int32_t>(info->colourComponents[i], 0, 255);
    for (int i = 0; i < 3; ++i)
        info->colourComponents[i] = int16_t(v[i] * v[3] / 255);
    info->colourComponents[3] = 0;
    return kHostNoErr;
}

HostErr PortCanRead(HostChannelPort port, uint8_t* canRead)
{
    if (!canRead) return kHostErrParam;
    *canRead = port != nullptr;
    return kHostNoErr;
}

HostErr PortRead(HostChannelPort port, int32_t level, const HostRect32* rect,
                 const HostPixelMemoryDesc* memory)
{
    if (!port || level != 0 || !rect || !memory || !memory->data) return kHostErrParam;
    const int depth = memory->depth, sb = BytesPerSample(depth);
    if (depth != g_child->docDepth || memory->colBits < sb * 8 || memory->colBits % 8 ||
        memory->rowBits % 8 || memory->bitOffset % 8 || memory->bitOffset < 0)
        return kHostErrParam;
    const Rect r{rect->top, rect->left, rect->bottom, rect->right};
    Out request;
    request.I32(int32_t(reinterpret_cast<intptr_t>(port)));
    PutRect(request, r);
    std::vector<uint8_t>& reply = g_child->reply;
    Ask(PortRequest, request, PortReply, reply);
    In in{reply};
    const int32_t err = in.I32();
    const int64_t offset = in.I64(), size = in.I64();
    if (!in.Done()) ChildDies();
    if (err != 0) return err;
    if (r.Empty() || offset < 0 || size < 0 || !g_child->area.Holds(uint64_t(offset), uint64_t(size)) ||
        uint64_t(size) != uint64_t(r.Width()) * uint64_t(r.Height()) * uint64_t(sb))
        ChildDies();
    g_child->area.Prepare(uint64_t(offset), uint64_t(size));
    const uint8_t* data = g_child->area.At(uint64_t(offset));
    uint8_t* base = static_cast<uint8_t*>(memory->data) + memory->bitOffset / 8;
    const size_t column = size_t(memory->colBits / 8);
    auto scatter = [&](auto sampleBytes)
    {
        constexpr size_t n = decltype(sampleBytes)::value;
        for (int y = 0; y < r.Height(); ++y)
        {
            uint8_t* o = base + size_t(y) * size_t(memory->rowBits / 8);
            for (int x = 0; x < r.Width(); ++x, data += n, o += column)
                std::memcpy(o, data, n);
        }
    };
    if (sb == 1)
        scatter(std::integral_constant<size_t, 1>());
    else if (sb == 2)
        scatter(std::integral_constant<size_t, 2>());
    else
        scatter(std::integral_constant<size_t, 4>());
    return kHostNoErr;
}

const HostChannelPortsProcs kChildPorts = {PortCanRead, PortRead};

HostChannelDesc Channel(int id, int width, int height, int depth)
{
    HostChannelDesc c{};
    c.port = reinterpret_cast<HostChannelPort>(intptr_t(id));
    c.bounds = {0, 0, height, width};
    c.depth = depth;
    return c;
}

int16_t Small(int32_t v)
{
    return int16_t(std::min(v, 32767));
}

// One play: the record, prepare, start, continue while a rectangle is set, finish, the answer.
bool RunPlay(Child& c, const std::vector<uint8_t>& frame, TestHost& host, HostPluginEntry entry,
             HostHandle* data)
{
    In in{frame};
    (void)in.I32(); // the event
    (void)in.I32(); // options
    c.fault = FilterFault(in.I32());
    c.faulted = false;
    c.colourCalls = 0;
    size_t iccSize = 0;
    const int64_t descriptorAt = in.I64(), descriptorLength = in.I64();
    if (descriptorAt < 0 || descriptorLength < 0 ||
        !c.area.Holds(uint64_t(descriptorAt), uint64_t(descriptorLength)) || descriptorLength > INT32_MAX)
        return false;
    const size_t descriptorSize = size_t(descriptorLength);
    c.area.Prepare(uint64_t(descriptorAt), uint64_t(descriptorLength));
    const uint8_t* descriptor = c.area.At(uint64_t(descriptorAt));
    const int32_t mode = in.I32(), depth = in.I32(), planes = in.I32(), width = in.I32(), height = in.I32();
    const int32_t docMode = in.I32(), docDepth = in.I32(), docWidth = in.I32(), docHeight = in.I32();
    const int32_t hRes = in.I32(), vRes = in.I32();
    const uint8_t* icc = in.Bytes(&iccSize);
    const int32_t composite = in.I32(), transparency = in.I32(), alphas = in.I32();
    if (!in.Done() || planes < 1 || planes > 64 || composite < 0 || composite > 8 || alphas < 0 ||
        alphas > 64 || iccSize > (1u << 26))
        return false;
    c.depth = depth;
    c.docDepth = docDepth;

    std::vector<HostChannelDesc> channels;
    channels.reserve(size_t(composite + 1 + alphas));
    for (int k = 0; k < composite; ++k)
        channels.push_back(Channel(1 + k, docWidth, docHeight, docDepth));
    for (int k = 0; k < transparency; ++k)
        channels.push_back(Channel(kPortTransparency, docWidth, docHeight, docDepth));
    for (int k = 0; k < alphas; ++k)
        channels.push_back(Channel(kPortAlpha + k, docWidth, docHeight, docDepth));
    auto link = [&](int from, int count) -> HostChannelDesc*
    {
        for (int k = 0; k + 1 < count; ++k)
            channels[size_t(from + k)].next = &channels[size_t(from + k + 1)];
        return count > 0 ? &channels[size_t(from)] : nullptr;
    };
    HostDocumentInfo info{};
    info.imageMode = int16_t(docMode);
    info.depth = docDepth;
    info.mergedCompositeChannels = link(0, composite);
    info.mergedTransparency = link(composite, transparency);
    info.alphaChannels = link(composite + transparency, alphas);

    HostDescriptorParameters parameters{};
    parameters.playInfo = kHostPlaySilent;
    parameters.descriptor = host.NewHandleToFill(int32_t(descriptorSize));
    if (!parameters.descriptor) return false;
    if (descriptorSize) std::memcpy(*parameters.descriptor, descriptor, descriptorSize);
    HostHandle profile = nullptr;
    if (iccSize)
    {
        profile = host.NewHandle(int32_t(iccSize));
        std::memcpy(*profile, icc, iccSize);
    }
    uint8_t errorString[256] = {};
    HostBigDocument big{};
    big.imageSize32 = {height, width};
    big.wholeSize32 = {docHeight, docWidth};
    HostFilterRecord r{};
    r.maxSpace = 1 << 30;
    r.descriptorParameters = &parameters;
    r.handleProcs = host.HandleProcs();
    r.sSPBasic = host.Basic();
    r.advanceState = ChildAdvanceState;
    r.colourServices = ChildColourServices;
    r.planes = int16_t(planes);
    r.imageSize = {Small(height), Small(width)};
    r.wholeSize = {Small(docHeight), Small(docWidth)};
    r.imageMode = int16_t(mode);
    r.depth = int16_t(depth);
    r.imageHRes = hRes;
    r.imageVRes = vRes;
    r.documentInfo = &info;
    r.iCCprofileData = profile;
    r.iCCprofileSize = int32_t(iccSize);
    r.canUseICCProfiles = 1;
    r.errorString = errorString;
    r.bigDocumentData = &big;
    c.record = &r;

    int16_t result = 0;
    entry(kHostFilterPrepare, &r, data, &result);
    if (result == 0)
    {
        entry(kHostFilterStart, &r, data, &result);
        auto anyRect = [&]
        {
            const Rect a = RecordRect(r.inRect, big.inRect32), b = RecordRect(r.outRect, big.outRect32),
                       m = RecordRect(r.maskRect, big.maskRect32);
            return !a.Empty() || !b.Empty() || !m.Empty();
        };
        for (int round = 0; result == 0 && anyRect() && round < 100000; ++round)
            entry(kHostFilterContinue, &r, data, &result);
        entry(kHostFilterFinish, &r, data, &result);
    }
    FlushOutput();
    c.record = nullptr;

    Out answer;
    answer.I32(result);
    answer.I64(c.colourCalls);
    const HostHandle left = parameters.descriptor;
    const int32_t leftSize = left ? host.HandleSize(left) : 0;
    const size_t sent = left && leftSize > 0 ? size_t(leftSize) : 0;
    if (profile) host.DisposeHandle(profile);
    // The descriptor the filter left (with a band it read) goes back through the area, where
    // the input rows no longer matter.
    if (sent > kRegionSize) ChildDies();
    c.area.Prepare(kInRegion, sent);
    if (sent) std::memcpy(c.area.At(kInRegion), *left, sent);
    // A stray answer starts past the area's end.
    answer.I64(int64_t(c.fault == FilterFault::StrayAnswer ? c.area.size + 1 : kInRegion)),
        answer.I64(int64_t(sent));
    ChildFault();
    const bool ok = SendFrame(c.fd, Answer, answer.bytes, ChildDeadline());
    if (left) host.DisposeHandle(left);
    return ok;
}
} // namespace

int RunFilterChild(int fd, const std::string& bundle, int timeoutMs, pid_t parent)
{
    // The child never outlives the host.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) return 3;
    const fs::path binary = fs::path(bundle) / "Contents/MacOS" / fs::path(bundle).stem();
    void* library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    HostPluginEntry entry =
        library ? reinterpret_cast<HostPluginEntry>(dlsym(library, "PluginMain")) : nullptr;
    if (!entry) return 3;

    Child child;
    {
        int areaFd = -1;
        uint64_t areaSize = 0, areaAddress = 0, ready = 0;
        const int got = ReceiveArea(fd, &areaFd, &areaSize, &areaAddress, &ready);
        // A host that closes before the first play ends the child as any close does.
        if (got == 0) _exit(0);
        if (got < 0 || areaSize != kAreaSize || !child.area.Map(areaFd, areaSize, areaAddress)) return 3;
        child.area.PrepareInBackground(ready);
    }
    TestHost host;
    host.channelPorts = &kChildPorts;
    child.fd = fd;
    child.timeoutMs = timeoutMs;
    g_child = &child;
    HostHandle data = nullptr;
    std::vector<uint8_t> frame;
    for (;;)
    {
        uint32_t kind = 0;
        // Between plays the child waits as long as the host keeps its end open.
        if (!ReadFrame(fd, &kind, frame, -1) || kind != filterframes::Play) break;
        if (!RunPlay(child, frame, host, entry, &data)) break;
    }
    g_child = nullptr;
    // The plug-in stays loaded to the end: its statics may still point into it.
    _exit(0);
}

// ---- the shared band suite ----------------------------------------------------------------------
namespace
{
filterframes::BandArea* SharedBandArea()
{
    if (g_child) return g_child->area.base ? &g_child->area : nullptr;
    TestHost* host = TestHost::Current();
    FilterProcess* filter = host ? host->Filter() : nullptr;
    return filter && filter->Area().base ? &filter->Area() : nullptr;
}

void* SharedBandAllocate(uint32_t size)
{
    filterframes::BandArea* a = SharedBandArea();
    if (!a || size == 0 || size > kRegionSize) return nullptr;
    a->Prepare(kBandRegion, size);
    return a->At(kBandRegion);
}

uint8_t SharedBandHolds(const void* data, uint64_t size)
{
    const filterframes::BandArea* a = SharedBandArea();
    if (!a || !data) return 0;
    // Compared as numbers: the address may come from the other process and point anywhere.
    const uintptr_t at = reinterpret_cast<uintptr_t>(data),
                    start = reinterpret_cast<uintptr_t>(a->At(kBandRegion));
    if (at < start) return 0;
    const uint64_t offset = uint64_t(at - start);
    return offset <= kRegionSize && size <= kRegionSize - offset ? 1 : 0;
}
} // namespace

const HostSharedBandProcs kSharedBandProcs = {SharedBandAllocate, SharedBandHolds};
