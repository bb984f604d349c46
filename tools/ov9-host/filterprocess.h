// The test host's filter process: filter plug-ins run in a child process of their own, which
// ov9-host starts from its own program (posix_spawn, an argument vector, no shell). The host
// sends each play over a stream socket pair as checked frames {kind, length, payload}; the
// child builds the filter record, calls the plug-in and asks the host for every row it reads
// or writes. A child that dies, stalls, or sends anything the host does not expect is killed
// and the play fails without changing the document.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/sdk/hostsdk.h"

class TestHost;
struct HostDocument;
// The merged image at one pixel, in host samples: colour channels and the coverage.
void MergedPixel(const HostDocument& d, int x, int y, float* colour, float* alpha);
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
    // Kills and reaps the child; the next play starts a new one.
    void Stop();

    std::string program;
    int timeoutMs = 120000;
    int64_t colourCalls = 0; // colour-services calls of the last play

private:
    bool Start(const std::string& bundle);
    pid_t pid = -1;
    int fd = -1;
    std::string bundle;
    // Kept from play to play: frames and replies of a band's size.
    std::vector<uint8_t> frameBuffer, replyBuffer;
};

// The child's side: runs plays from the socket until it closes. The exit status.
int RunFilterChild(int fd, const std::string& bundle, int timeoutMs, pid_t parent);
