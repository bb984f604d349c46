// The runner of one resize job: turns one FilterDoc into one output (an image file, the host
// document, or an in-memory image), on its own "resizebase" worker thread or inline on the
// calling thread. A run clones the document's method, lets the subclass settle the output,
// opens the encoder and the job accessors, lets the method process the source into the
// destination, and closes everything again. Progress polling, pause, resume, cancel, elapsed
// and remaining time are offered to the save dialog and the command line.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <wx/stopwatch.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "common/gfxlibinterface/gfxfilterregistry.h"
#include "common/resizerinterface.h"
#include "formats/imageinfo.h"
#include "zel/pixelformat.h"
#include "zel/zelgeometry.h"
#include "zel/zelthread.h"

class Filter;
class FilterDoc;
class FormatEncoder;
class ImageAccessor;
class ImageAccessorDestEncoder;
class ImageAccessorSourceImage;
class ImageRow;
class MyThread;
class OutputFile;
class ResizeBase;
class ZelImage;
class wxFileName;

// How a run ended. A skipped job wrote nothing on purpose; a copied one put the untouched
// original under the output name; both written and copied count as success.
enum class JobOutcome
{
    written,
    skipped,
    copied,
    failed,
    cancelled
};

// "written", "skipped", ... as the job reports it.
const char* JobOutcomeName(JobOutcome outcome);

// Polls the running job's progress every 250 ms on the GUI thread.
class FilterTimer : public wxTimer
{
public:
    explicit FilterTimer(ResizeBase* job);
    void Notify() override;
    void Disable();
    void Enable();

private:
    ResizeBase* job;
    bool enabled = false;
    ZelThreadLock lock{"FilterTimer::m_lock"};
};

// The size, format and encoder of the output while a run opens it.
struct OutputInfo
{
    FilterDoc* document = nullptr;
    tc::BasicImageInfo info;
    std::unique_ptr<FormatEncoder> encoder;

    OutputInfo();
    ~OutputInfo();
    // Size and resolution from the document, the encoder from its output format.
    void Init(FilterDoc* doc);
};

class ResizeBase : public ResizerInterface
{
public:
    ResizeBase(bool useThread, bool withTimer);
    ResizeBase(const ResizeBase&) = delete;
    ResizeBase& operator=(const ResizeBase&) = delete;
    ~ResizeBase() override;

    virtual ImageRow* GetRowBuffer() { return rowBuffer.get(); }
    // True when the worker thread running this job has been asked to stop.
    virtual bool ShouldStop();
    virtual void DoProcessCleanUp() = 0;
    virtual PixelFormat GetOutputPixelFormat();
    virtual void OnReset() = 0;
    // True cancels the run.
    virtual bool OnProgress(float progress, float outputProgress) = 0;
    virtual void OnStopped() = 0;
    // Called after each run, on the thread that ran it.
    virtual void OnFinished() = 0;
    virtual bool PrepareOutput() { return true; }

    bool CheckAbort() override;
    uint32_t GetPreviewCacheKey(const Filter* method, const FloatRect& sourceRect,
                                const IntRect& destRect) override;
    GfxFilterRegistry* GetFilterRegistry() override { return &registryReference; }
    // Called from the thread that runs the method.
    void FailMethod(const wxString& reason) override;

    // Stores the document and context and runs the job: on the worker thread (returning at
    // once) or before returning.
    void Start(FilterDoc* document, void* callerContext);
    JobOutcome Run();

    void Pause();
    void Resume();
    bool IsPaused() const { return paused; }
    void Cancel();
    void StopAndDelete();
    void Stop();
    void ResetProgress();
    void PollProgress();
    int64_t GetElapsedMs() const;
    int64_t GetRemainingMs();

    // A caller that wants the result in memory sets the target and both rectangles first.
    void SetTargetImage(ZelImage* image, const FloatRect& sourceRectangle, const IntRect& destRectangle);
    ZelImage* GetTargetImage() const { return targetImage; }
    // For a target that another thread may still be filling when the job starts: the job
    // writes into it only once the flag is set (null: at once).
    void SetTargetGate(const std::atomic<bool>* open) { targetGate = open; }
    // How many rows from the top of the in-memory target the running job has written; any
    // thread may read it and then read those rows.
    int32_t GetTargetRowsReady() const { return targetRows.load(std::memory_order_acquire); }

    FilterDoc* GetDocument() const { return document; }
    void* GetCallerContext() const { return callerContext; }
    FormatEncoder* GetEncoder() const { return encoder.get(); }
    Filter* GetMethodCopy() const { return methodCopy.get(); }
    // True when the last run wrote or copied its output.
    bool GetResult() const { return result; }
    // How the last run ended, and why in words (empty for a plain success); read them once
    // the run has finished.
    JobOutcome GetOutcome() const;
    wxString GetOutcomeReason() const;
    bool IsStopping() const { return stopFlag; }
    bool HasTimer() const { return timer != nullptr; }
    bool UsesThread() const { return useThread; }
    // A destination row could not be written: the run fails and ends at the next abort test.
    void FailWrite();
    // True when the source's colour is weighted by its straight alpha while the method
    // filters, so that transparent pixels lend no colour to visible ones.
    bool WeightsByAlpha() const { return alphaWeighting; }

protected:
    friend class MyThread;

    bool DoProcessInit();
    bool InitProcess();
    void Finish();
    // The outcome of a run that has ended, with the result flag to match.
    JobOutcome SettleOutcome();
    // Records how the run ends; the first failure's reason is kept, since later ones follow
    // from it. Success outcomes are given by the run itself.
    void SetOutcome(JobOutcome outcome, const wxString& reason);
    // The output file of the run, when it writes one.
    OutputFile* GetOutput() const { return output.get(); }
    // Advances the remaining-time estimate with a sample of elapsed time and progress.
    int64_t EstimateRemainingMs(int64_t nowMs, double progress);

    FilterDoc* document = nullptr;
    GfxFilterRegistry registryReference;
    void* callerContext = nullptr;
    std::unique_ptr<ImageAccessorSourceImage> sourceAccessor;
    std::unique_ptr<ImageAccessorDestEncoder> destAccessor;
    std::unique_ptr<FormatEncoder> encoder;
    std::unique_ptr<ImageRow> rowBuffer;
    std::unique_ptr<OutputFile> output;
    ZelImage* targetImage = nullptr;
    const std::atomic<bool>* targetGate = nullptr;
    std::unique_ptr<Filter> methodCopy;
    ZelThreadLock jobLock{"rb:f"};
    bool deleted = false;
    FloatRect sourceRect;
    IntRect destRect;
    // Written from several threads; a late write only delays an abort by one test.
    std::atomic<bool> stopFlag{false};
    wxStopWatch stopWatch;
    int64_t nextYieldMs = 0;
    std::unique_ptr<MyThread> worker;
    std::atomic<bool> result{true};
    // A destination row or the file's end could not be written: the stop that follows is a
    // failure, not a cancel.
    std::atomic<bool> writeFailed{false};
    // Once the run has settled its result (just before the output file is put in place), a
    // cancel comes too late and must not turn a written file into a reported failure.
    ZelThreadLock outcomeLock{"rb:o"};
    bool outcomeSettled = false;
    bool outcomeSet = false;
    JobOutcome outcome = JobOutcome::failed;
    wxString outcomeReason;
    struct ProgressSample
    {
        int64_t timeMs;
        double progress;
    };
    ProgressSample progressHistory[10] = {};
    int64_t rateHistory[19] = {};
    int64_t averageRate = 0;
    int32_t historyIndex = -1;
    int32_t rateIndex = 0;
    std::unique_ptr<FilterTimer> timer;
    std::atomic<bool> paused{false};
    bool useThread = false;
    int32_t pauseCount = 0;
    int32_t outputHeight = 0;
    bool alphaWeighting = false;
    std::atomic<int32_t> targetRows{0};
};

// The worker thread of a threaded job.
class MyThread : public ZelThread
{
public:
    explicit MyThread(ResizeBase* owner) : ZelThread("resizebase"), job(owner) {}
    ~MyThread() override;
    void Run() override;

private:
    ResizeBase* job;
};

// False exactly when the output goes back to the host ("plugin").
bool IsOutputToFile(FilterDoc* document);
bool IsOutputDifferentFromSource(const wxFileName& outputName, const wxString& sourcePath);
