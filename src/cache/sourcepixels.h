// The pixels of one source image, held whole (ZelImage) or as line blocks (LineImage), and how
// far its decoder has got. The image caches share one of these with every reader through a
// shared pointer, so pixels that a reader was handed stay where they are while it holds the
// pointer, whatever the caches drop meanwhile.
//
// Decoding ahead: the decoder runs on a thread of its own (StartDecoding) and the rows it has
// delivered, [0, GetReadyRows()), can be read at once, without any lock; they never change
// again. A reader of a later row waits for it (WaitForRows) and is woken by the decoder once
// the rows it waits for are there, or the decode has ended; the decoder takes the lock only
// for a row that some reader waits for. A row that cannot be decoded ends the decode as failed: the
// codec has reported why, and every wait for that row or a later one answers false. A stop
// (Stop, or the last owner letting go while the decoder runs) ends it as stopped, after the
// decoder's thread was joined.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "zel/pixelformat.h"
#include "zel/zelthread.h"

class ImageRow;
class FormatDecoder;
class LineImage;
class ZelFile;
class ZelImage;
struct ImageOpener;

class SourcePixels
{
public:
    enum class State
    {
        // The decoder is running; the rows up to GetReadyRows() are there.
        decoding,
        // Every row is there.
        complete,
        // A row could not be decoded; the rows before it are there.
        failed,
        // Stopped before the end; the rows before GetReadyRows() are there.
        stopped,
    };

    // Takes ownership of the image or the line image (one of them); the rows count as there
    // when complete is set, else none until StartDecoding delivers them.
    SourcePixels(ZelImage* image, LineImage* lineImage, bool complete);
    // Stops and joins a decoder that still runs.
    ~SourcePixels();
    SourcePixels(const SourcePixels&) = delete;
    SourcePixels& operator=(const SourcePixels&) = delete;

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    const PixelFormat& GetPixelFormat() const { return format; }
    ZelImage* GetImage() const { return image; }
    LineImage* GetLineImage() const { return lineImage; }
    int64_t GetByteSize() const;

    // Pixel (x, y) of the image; rows are contiguous, so a row's pixels follow each other.
    uint8_t* GetPixelPtr(int64_t x, int64_t y) const;
    // Copies count pixels of bytes each from column x, starting at row y and stepping step
    // rows (1 or -1) per pixel: the walk of the quarter turns.
    void GatherColumn(int64_t x, int64_t y, int step, int32_t count, int bytes, uint8_t* out) const;

    // Rows [0, n) are decoded and final.
    int32_t GetReadyRows() const { return ready.load(std::memory_order_acquire); }
    // Waits until rows [0, rows) are decoded; false when the decode ended without them.
    bool WaitForRows(int64_t rows);
    State GetState() const;
    bool HasFailed() const { return GetState() == State::failed; }
    bool WasStopped() const { return GetState() == State::stopped; }
    bool IsComplete() const { return GetState() == State::complete; }

    // Takes over the opener's decoder and row (made by PrepareOpen for this image) and the
    // file, to read the rows on a thread of its own, which closes them when it is done. The
    // thread starts at the first EnsureDecoding or wait, so that it is never started (nor,
    // through Stop, joined) by a caller that holds the source lock; without a thread the rows
    // are read there before it returns. name is what a failure is logged with.
    void StartDecoding(ImageOpener& opener, ZelFile* file, const wxString& name);
    // Starts the decoder's thread when it has not started yet.
    void EnsureDecoding();
    // Asks the decoder to stop, waits for it to end and joins its thread; nothing when it has
    // ended. Called without the source lock.
    void Stop();
    // Joins the threads of decodes that ended while their pixels were let go (which may
    // happen under the source lock, where no thread is joined). Called without any lock.
    static void JoinEndedDecodes();

private:
    class DecodeThread;
    friend class DecodeThread;

    void Decode();
    void Finish(State end);
    // Stops the decode and waits for it to end; its thread is left to JoinEndedDecodes.
    void StopWithoutJoin();
    void ReleaseDecoder();
    // With the lock held: wakes the readers whose rows are there (all once the decode has
    // ended) and notes the fewest rows the others wait for.
    void WakeRowWaiters();

    ZelImage* image = nullptr;
    LineImage* lineImage = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    PixelFormat format = PixelFormat(kPixelNone);

    std::atomic<int32_t> ready{0};
    std::atomic<bool> stopRequested{false};
    // Guards state and the handover of ready to a waiter.
    mutable ZelThreadLock lock{"SourcePixels::lock"};
    ZelCondition changed{lock, "SourcePixels::changed"};
    State state = State::complete;
    // Readers waiting in WaitForRows, each for its own count of rows; under the lock.
    struct RowWaiter
    {
        int64_t rows;
        ZelSemaphore* wake;
        RowWaiter* next;
    };
    RowWaiter* rowWaiters = nullptr;
    // The fewest rows a waiting reader needs (none waiting: the largest count); written under
    // the lock, read by the decoder after each row without it. Both it and ready are
    // sequentially consistent, so a reader that has just asked is either seen by the decoder
    // or sees the row itself.
    std::atomic<int64_t> wakeAt{INT64_MAX};

    // The decoder's tools, owned while it runs.
    FormatDecoder* decoder = nullptr;
    ImageRow* row = nullptr;
    ZelFile* file = nullptr;
    wxString name;
    std::unique_ptr<DecodeThread> thread;
    // Set under the lock once the decode has begun on its thread: only then may a stop reach
    // the thread itself (a thread stopped before its body starts never runs it, and the decode
    // would never end).
    bool decodeEntered = false;
    // 0 not started, 1 starting, 2 started (or never to be). No lock is held while the thread
    // starts or is joined: the toolkit takes its own global lock then.
    std::atomic<int> startState{0};
    std::atomic<bool> joinClaimed{false};
};
