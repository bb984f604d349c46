#include "src/cache/sourcepixels.h"

#include <cstring>
#include <vector>

#include "formats/formatdecoder.h"
#include "formats/imagerow.h"
#include "libs/i18n/translate.h"
#include "src/cache/lineimage.h"
#include "src/cache/openimage.h"
#include "zel/zelfile.h"
#include "zel/zelimage.h"
#include "zel/zellog.h"
#include "zel/zelthread.h"

namespace
{

const char* const kSource = "src/cache/sourcepixels";

inline void CopyPixelBytes(uint8_t* dst, const uint8_t* src, int bytes)
{
    if (bytes == 4)
        std::memcpy(dst, src, 4);
    else
    {
        for (int i = 0; i < bytes; ++i)
            dst[i] = src[i];
    }
}

} // namespace

class SourcePixels::DecodeThread : public ZelThread
{
public:
    explicit DecodeThread(SourcePixels& pixels) : ZelThread("sourcedecode"), owner(pixels) {}
    void Run() override { owner.Decode(); }

private:
    SourcePixels& owner;
};

SourcePixels::SourcePixels(ZelImage* wholeImage, LineImage* lines, bool complete)
    : image(wholeImage), lineImage(wholeImage ? nullptr : lines)
{
    if (image)
    {
        width = static_cast<int32_t>(image->width);
        height = static_cast<int32_t>(image->height);
        format = image->format;
    }
    else if (lineImage)
    {
        width = lineImage->GetWidth();
        height = lineImage->GetHeight();
        format = lineImage->GetPixelFormat();
    }
    if (wholeImage && lines) delete lines;
    state = complete ? State::complete : State::decoding;
    ready.store(complete ? height : 0, std::memory_order_release);
}

namespace
{

// Threads of decodes that have ended, to be joined where no lock is held. Never destroyed, so
// that nothing is joined after the toolkit has gone.
ZelThreadLock& EndedLock()
{
    static auto* lock = new ZelThreadLock("SourcePixels::endedLock");
    return *lock;
}

std::vector<std::unique_ptr<ZelThread>>& EndedThreads()
{
    static auto* threads = new std::vector<std::unique_ptr<ZelThread>>;
    return *threads;
}

} // namespace

SourcePixels::~SourcePixels()
{
    StopWithoutJoin();
    ReleaseDecoder();
    delete image;
    delete lineImage;
}

int64_t SourcePixels::GetByteSize() const
{
    if (image)
    {
        const int64_t stride = image->stride < 0 ? -static_cast<int64_t>(image->stride) : image->stride;
        return stride * static_cast<int64_t>(image->height);
    }
    if (lineImage) return static_cast<int64_t>(lineImage->rowBytes) * lineImage->GetHeight();
    return 0;
}

uint8_t* SourcePixels::GetPixelPtr(int64_t x, int64_t y) const
{
    if (image)
    {
        if (!image->data) return nullptr;
        return image->data + x * image->format.GetBitsPerPixel() / 8 +
               y * static_cast<int64_t>(image->stride);
    }
    return lineImage ? lineImage->GetPixelPtr(x, y) : nullptr;
}

void SourcePixels::GatherColumn(int64_t x, int64_t y, int step, int32_t count, int bytes, uint8_t* out) const
{
    if (image)
    {
        const uint8_t* p = GetPixelPtr(x, y);
        const int64_t advance = static_cast<int64_t>(image->stride) * step;
        for (int32_t i = 0; i < count; ++i, p += advance, out += bytes)
            CopyPixelBytes(out, p, bytes);
        return;
    }
    if (!lineImage) return;
    // Block and row inside it are followed step by step instead of divided out per pixel.
    const int64_t perBlock = lineImage->rowsPerBlock, rowBytes = lineImage->rowBytes;
    int64_t block = y / perBlock, row = y % perBlock;
    const int64_t column = x * bytes;
    for (int32_t i = 0; i < count; ++i, out += bytes)
    {
        CopyPixelBytes(
            out, static_cast<const uint8_t*>(lineImage->blocks.Get(block)) + row * rowBytes + column, bytes);
        row += step;
        if (row == perBlock)
        {
            row = 0;
            ++block;
        }
        else if (row < 0)
        {
            row = perBlock - 1;
            --block;
        }
    }
}

bool SourcePixels::WaitForRows(int64_t rows)
{
    if (rows > height) return false;
    if (GetReadyRows() >= rows) return true;
    EnsureDecoding();
    ZelSemaphore wake(0, 0);
    RowWaiter self{rows, &wake, nullptr};
    {
        ZEL_LOCK_SCOPE(lock);
        if (GetReadyRows() >= rows || state != State::decoding) return GetReadyRows() >= rows;
        self.next = rowWaiters;
        rowWaiters = &self;
        if (rows < wakeAt.load()) wakeAt.store(rows);
        // The decoder may have delivered the row before it could see this reader.
        if (ready.load() >= rows) WakeRowWaiters();
    }
    // A worker asked to stop gives up its wait: the rows may need the very thread that stops
    // it (a host's rows come through the GUI thread, which joins a cancelled job).
    ZelThread* waiter = ZelThread::GetCurrent();
    if (!waiter)
        wake.Wait();
    else
        while (wake.WaitTimeout(20) == 2)
        {
            if (!waiter->TestDestroy()) continue;
            ZEL_LOCK_SCOPE(lock);
            bool linked = false;
            for (RowWaiter** at = &rowWaiters; *at; at = &(*at)->next)
                if (*at == &self)
                {
                    *at = self.next;
                    linked = true;
                    break;
                }
            // Woken meanwhile: the post is in the semaphore, and taking it returns at once.
            if (!linked) wake.Wait();
            return GetReadyRows() >= rows;
        }
    // The waker posts under the lock: once this thread has had it, the semaphore is no longer
    // in use and may go.
    {
        ZEL_LOCK_SCOPE(lock);
    }
    return GetReadyRows() >= rows;
}

void SourcePixels::WakeRowWaiters()
{
    const int64_t now = ready.load();
    const bool ended = state != State::decoding;
    int64_t fewest = INT64_MAX;
    for (RowWaiter** at = &rowWaiters; *at;)
    {
        RowWaiter* waiter = *at;
        if (ended || waiter->rows <= now)
        {
            // Unlinked before the post: the waiter's record goes with it.
            *at = waiter->next;
            waiter->wake->Post();
            continue;
        }
        if (waiter->rows < fewest) fewest = waiter->rows;
        at = &waiter->next;
    }
    wakeAt.store(fewest);
}

SourcePixels::State SourcePixels::GetState() const
{
    ZEL_LOCK_SCOPE(lock);
    return state;
}

void SourcePixels::StartDecoding(ImageOpener& opener, ZelFile* source, const wxString& sourceName)
{
    decoder = opener.decoder;
    row = opener.row;
    opener.decoder = nullptr;
    opener.row = nullptr;
    file = source;
    name = sourceName;
    {
        ZEL_LOCK_SCOPE(lock);
        state = State::decoding;
    }
    ready.store(0, std::memory_order_release);
}

void SourcePixels::EnsureDecoding()
{
    if (startState.load(std::memory_order_acquire) != 0) return;
    JoinEndedDecodes();
    int expected = 0;
    if (!startState.compare_exchange_strong(expected, 1)) return;
    if (decoder && !stopRequested.load(std::memory_order_relaxed))
    {
        auto started = std::make_unique<DecodeThread>(*this);
        if (started->Start() == 0)
            thread = std::move(started);
        else
            // No thread to be had: the rows are read here, as before there were threads for it.
            Decode();
    }
    else if (decoder)
    {
        ReleaseDecoder();
        Finish(State::stopped);
    }
    startState.store(2, std::memory_order_release);
}

void SourcePixels::Decode()
{
    {
        ZEL_LOCK_SCOPE(lock);
        decodeEntered = true;
    }
    State end = State::complete;
    for (int32_t i = 0; i < height; ++i)
    {
        if (stopRequested.load(std::memory_order_relaxed))
        {
            end = State::stopped;
            break;
        }
        row->SetData(GetPixelPtr(0, i));
        if (!decoder->ReadNextRow(*row))
        {
            // A row cut short by the stop (a host read the stop abandoned) is no fault of the file.
            end = stopRequested.load(std::memory_order_relaxed) ? State::stopped : State::failed;
            break;
        }
        // Without the lock unless a reader waits for this row: waking every waiting reader
        // for every row took the decoding thread, which the whole job waits for, a sixth of
        // its time.
        ready.store(i + 1);
        if (int64_t(i) + 1 >= wakeAt.load())
        {
            ZEL_LOCK_SCOPE(lock);
            WakeRowWaiters();
        }
    }
    // The decoder's messages are told (and its repeats counted) on this thread, where they
    // were reported.
    ReleaseDecoder();
    if (end == State::failed)
        OV_LOG(wxLOG_Error, kSource, "Decode",
               wxString::Format(Translate(L"Could not open file '%s'."), name));
    Finish(end);
}

void SourcePixels::Finish(State end)
{
    // Signalled under the lock: a waiter that sees the end may destroy these pixels at once.
    ZEL_LOCK_SCOPE(lock);
    state = end;
    changed.Broadcast();
    WakeRowWaiters();
}

void SourcePixels::ReleaseDecoder()
{
    delete row;
    row = nullptr;
    CloseAndDeleteDecoder(&decoder);
    if (file) file->Close();
    file = nullptr;
}

void SourcePixels::StopWithoutJoin()
{
    stopRequested.store(true, std::memory_order_relaxed);
    int expected = 0;
    if (startState.compare_exchange_strong(expected, 2))
    {
        // Never started: nothing was read, and nothing will be.
        if (decoder)
        {
            ReleaseDecoder();
            Finish(State::stopped);
        }
        return;
    }
    // A start under way ends at once (a thread-less decode sees the stop at its next row).
    while (startState.load(std::memory_order_acquire) != 2)
        ZelThread::Yield();
    {
        ZEL_LOCK_SCOPE(lock);
        // The thread's own stop request too: a row read waiting on another thread (a host's rows
        // come through the GUI thread) watches that one, not this flag. While the decode runs
        // nobody has moved the thread away yet; a decode not yet begun sees the flag first.
        if (state == State::decoding && decodeEntered && thread) thread->Stop(false);
        changed.Wait([&] { return state != State::decoding; });
    }
    if (joinClaimed.exchange(true)) return;
    if (thread)
    {
        ZEL_LOCK_SCOPE(EndedLock());
        EndedThreads().push_back(std::move(thread));
    }
    // A decode that ended by itself keeps the end it had.
}

void SourcePixels::Stop()
{
    StopWithoutJoin();
    JoinEndedDecodes();
}

void SourcePixels::JoinEndedDecodes()
{
    std::vector<std::unique_ptr<ZelThread>> ended;
    {
        ZEL_LOCK_SCOPE(EndedLock());
        ended.swap(EndedThreads());
    }
    for (std::unique_ptr<ZelThread>& t : ended)
        t->Wait();
}
