// The test host's filter process: filter plug-ins run in a child process of their own, which
// ov9-host starts from its own program (posix_spawn, an argument vector, no shell). The host
// sends each play over a stream socket pair as checked frames {kind, length, payload}; the
// child builds the filter record, calls the plug-in and asks the host for every row it reads
// or writes. A child that dies, stalls, or sends anything the host does not expect is killed
// and the play fails without changing the document.
// Rows and descriptors do not cross the socket: they lie in a band area of shared memory that
// both processes map (handed to the child once, as a descriptor over the socket), and frames
// name them by offset and length, which the host checks against the area before it reads.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/sdk/hostsdk.h"

class TestHost;
struct HostDocument;
// The merged image at one pixel, in host samples: colour channels and the coverage.
void MergedPixel(const HostDocument& d, int x, int y, float* colour, float* alpha);
// The merged image of row y from left to right (exclusive): colour[c] and the coverage; only
// colour channel only when it is 0 or more, none at -2, all at -1.
void MergedRow(const HostDocument& d, int y, int left, int right, std::vector<float>* colour,
               std::vector<float>& alpha, int only = -1);
struct HostPlugin;
struct HostActionDescriptor;

// The host's answer to a play whose filter could not finish.
constexpr HostErr kHostErrFilterFailed = int32_t(HostCode("FltX"));
// A play of an event that no filter plug-in is registered for.
constexpr HostErr kHostErrNoPlugin = int32_t(HostCode("nPlg"));

// What a child is told to do wrong, for the tests: at its first row or port request it dies,
// stalls, or sends a frame the host must refuse; slow makes it wait before every frame.
enum class FilterFault : int32_t
{
    None = 0,
    Kill = 1,
    Stall = 2,
    Slow = 3,
    BadFrame = 4,
    HugeFrame = 5,
    RefuseOutput = 6, // the host itself refuses every output request
    // The child names samples outside the band area: its written rows, or its answer.
    StrayWrite = 7,
    StrayAnswer = 8,
};

// Frames: a 16-byte header {uint32 kind, uint32 0, uint64 payload length}, then the payload.
namespace filterframes
{
enum Kind : uint32_t
{
    Play = 1,
    Answer = 2,
    RowsRequest = 3,
    RowsReply = 4,
    PortRequest = 5,
    PortReply = 6,
    Write = 7,
    Area = 8, // the band area's descriptor, once, before the first play
};
// Two full bands and room for the rest of a play.
constexpr uint64_t kMaxPayload = 2ull * 0x3000000 + (1u << 20);
// Objects and lists inside a descriptor that crosses.
constexpr int kMaxNesting = 8;

// Sends or reads one frame before the deadline (milliseconds of CLOCK_MONOTONIC; negative: no
// deadline). A read fails on end of file, a wrong kind or length, or the deadline.
bool SendFrame(int fd, uint32_t kind, const std::vector<uint8_t>& payload, int64_t deadline);
// One frame whose payload is the pieces one after the other, sent without joining them first.
struct FramePiece
{
    const uint8_t* data;
    size_t size;
};
bool SendFramePieces(int fd, uint32_t kind, const std::vector<FramePiece>& pieces, int64_t deadline);
bool ReadFrame(int fd, uint32_t* kind, std::vector<uint8_t>& payload, int64_t deadline);
int64_t NowMs();

// The shared band area: four regions of kMaxPayload bytes each, one for the play's
// descriptors and the filter's input rows, one for its output rows (and what it writes back),
// one for channel port reads, so that nothing one of them holds is overwritten by another, and
// one for the band that plug-ins hand each other by address (the shared band suite). Both
// processes map the area at the same address, so such an address means the same bytes in each.
constexpr uint64_t kRegionSize = kMaxPayload;
constexpr uint64_t kInRegion = 0, kOutRegion = kRegionSize, kPortRegion = 2 * kRegionSize;
constexpr uint64_t kBandRegion = 3 * kRegionSize;
constexpr uint64_t kAreaSize = 4 * kRegionSize;
// Where the host asks to have the area, so that a new child finds the same addresses free.
constexpr uint64_t kAreaAddressHint = 0x3f0000000000ull;

struct BandArea
{
    BandArea() = default;
    ~BandArea();
    BandArea(const BandArea&) = delete;
    BandArea& operator=(const BandArea&) = delete;
    // The host's side: a sealed memory file of size bytes (it can be neither shrunk nor grown,
    // so a child cannot pull pages out from under the host's mapping), mapped shared.
    bool Create(uint64_t size);
    // The child's side: maps the host's file, which must be at least size bytes, at the address
    // the host has it at (false when that address is taken here).
    bool Map(int fd, uint64_t size, uint64_t address);
    // Whether [offset, offset + length) lies in the area; no sum that could wrap.
    bool Holds(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
    uint8_t* At(uint64_t offset) const { return base + offset; }
    // Gets the pages of [offset, offset + length) into this process's mapping at once, the
    // first time they are used: a band's pages one fault at a time cost each process more than
    // the rows' copy. A range outside the area is left alone.
    void Prepare(uint64_t offset, uint64_t length);
    // Gets the first ready bytes of the in, band and out regions (in the order a play uses
    // them) into this process's mapping on a thread of their own, while the application starts:
    // a first band's pages cost as much as the band's transfer. At most once; the rows may be
    // used meanwhile (Prepare then waits for pages still coming).
    void PrepareInBackground(uint64_t ready);
    uint64_t ReadyBytes() const { return readyBytes; }

    int fd = -1;
    uint8_t* base = nullptr;
    uint64_t size = 0;

private:
    static constexpr uint64_t kChunk = 1 << 20;
    std::vector<bool> prepared; // per chunk of the area
    uint64_t readyBytes = 0;
    std::thread background;
    std::atomic<bool> stopBackground{false};
};
// Hands the area's descriptor, size, address and ready bytes to the other end in an Area frame.
bool SendArea(int socket, const BandArea& area, int64_t deadline);
// Receives an Area frame and its descriptor: 1 with *fd, *size, *address and *ready, 0 at end
// of file, -1 on anything else.
int ReceiveArea(int socket, int* fd, uint64_t* size, uint64_t* address, uint64_t* ready);
} // namespace filterframes

class FilterProcess
{
public:
    explicit FilterProcess(std::string program) : program(std::move(program)) {}
    ~FilterProcess();
    FilterProcess(const FilterProcess&) = delete;
    FilterProcess& operator=(const FilterProcess&) = delete;

    // Plays the event on the plug-in in the child; *answer receives the descriptor the filter
    // left. The filter's result, 'FltX' when the child failed, or -25920 when the target has no
    // pixels. The document changes only after a complete answer with result 0.
    HostErr Play(TestHost& host, HostPlugin& plugin, HostType event, const HostActionDescriptor* request,
                 int32_t options, FilterFault fault, HostActionDescriptor** answer);

    pid_t Child() const { return pid; }
    // The band area, once the first child has started (its base is null before).
    filterframes::BandArea& Area() { return area; }
    // Kills and reaps the child; the next play starts a new one.
    void Stop();

    std::string program;
    int timeoutMs = 120000;
    int64_t colourCalls = 0; // colour-services calls of the last play

private:
    // ready: the bytes of each region the first plays are likely to use.
    bool Start(const std::string& bundle, uint64_t ready);
    pid_t pid = -1;
    int fd = -1;
    std::string bundle;
    // Kept from play to play: frames, replies and the copy of an answer's descriptor.
    std::vector<uint8_t> frameBuffer, replyBuffer, answerBuffer;
    // Kept for the life of the host, child after child.
    filterframes::BandArea area;
};

// The shared band suite of this process's band area: the filter process's area in the host
// (none before its first child), the area the child mapped in a filter child.
extern const HostSharedBandProcs kSharedBandProcs;

// The child's side: runs plays from the socket until it closes. The exit status.
int RunFilterChild(int fd, const std::string& bundle, int timeoutMs, pid_t parent);
