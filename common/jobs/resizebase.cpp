/*
 * Carries a job through one run: Start resets the run state and calls Run, inline or on the
 * worker, and Run clones the method, asks PrepareOutput, opens source and encoder in
 * DoProcessInit, lets the method move rows between the two accessors and closes through Finish.
 * stopFlag and result are the signals shared between threads; a stop is noticed when CheckAbort is
 * next called. The outcome is kept under outcomeLock, and SettleOutcome finally brings result into
 * line with it. jobLock guards methodCopy, which progress polling may read while the worker is
 * running.
 */
#include "common/jobs/resizebase.h"

#include <new>
#include <string>

#include <wx/evtloop.h>
#include <wx/file.h>
#include <wx/filename.h>

#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/jobaccessors.h"
#include "formats/codecregistry.h"
#include "formats/formatdecoder.h"
#include "formats/formatencoder.h"
#include "formats/imagerow.h"
#include "formats/outputfile.h"
#include "libs/i18n/translate.h"
#include "zel/memfile.h"
#include "zel/zelfile.h"
#include "zel/zelimage.h"
#include "zel/zellog.h"

namespace
{

// The job whose worker is the current thread; other threads (the GUI thread, the engine's
// workers) never see a stop request of a job's worker as their own.
thread_local MyThread* currentJobThread = nullptr;

} // namespace

const char* JobOutcomeName(JobOutcome outcome)
{
    // There is no default label, so a compiler can warn about an enumerator left out here; the
    // return after the switch serves values outside the enumeration.
    switch (outcome)
    {
    case JobOutcome::written:
        return "written";
    case JobOutcome::skipped:
        return "skipped";
    case JobOutcome::copied:
        return "copied";
    case JobOutcome::failed:
        return "failed";
    case JobOutcome::cancelled:
        return "cancelled";
    }
    return "failed";
}

// Timer -------------------------------------------------------------------------------------

FilterTimer::FilterTimer(ResizeBase* owner) : job(owner)
{
    // The ticks start now, but enabled is still false, so Notify does nothing until Enable is
    // called, which ResetProgress does.
    Start(250);
}

void FilterTimer::Notify()
{
    // The lock is held throughout the poll, so a Disable from the worker waits for a poll in
    // progress, and no later tick reaches the job.
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    if (!enabled || !job || job->IsPaused()) return;
    enabled = false;
    job->PollProgress();
    enabled = true;
}

void FilterTimer::Disable()
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    // Dropping the pointer makes this outlast a later Enable, which sets enabled only while there
    // is a job.
    job = nullptr;
    enabled = false;
}

void FilterTimer::Enable()
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    enabled = job != nullptr;
}

// Thread ------------------------------------------------------------------------------------

MyThread::~MyThread()
{
    // Stopping here, not in the base destructor, means Run and the job pointer are still intact
    // for a worker that has not ended yet.
    Stop(true);
}

void MyThread::Run()
{
    // Set before the job runs and cleared only after OnFinished, so ShouldStop can see a stop
    // request during both.
    currentJobThread = this;
    job->Run();
    job->OnFinished();
    currentJobThread = nullptr;
}

// Output helpers ----------------------------------------------------------------------------

bool IsOutputToFile(FilterDoc* doc)
{
    // A null document also counts as having no output file.
    return doc && doc->GetOutputFormat() != L"plugin";
}

bool IsOutputDifferentFromSource(const wxFileName& outputName, const wxString& sourcePath)
{
    // SameAs compares normalised paths, so a relative and an absolute spelling of the same file
    // are recognised as the source.
    return !outputName.SameAs(wxFileName(sourcePath));
}

// Defined here because destroying the unique_ptr needs the complete FormatEncoder, which the
// header only declares.
OutputInfo::OutputInfo() = default;
OutputInfo::~OutputInfo() = default;

void OutputInfo::Init(FilterDoc* doc)
{
    document = doc;
    int32_t w = 0, h = 0;
    doc->GetDestPixelSize(w, h);
    const tc::BasicImageInfo source = doc->GetImage().GetBasicInfo(false);
    // The resolution keeps the source's unit for each axis; anything other than pixels per
    // centimetre is treated as pixels per inch.
    const int xUnit = source.GetXResolutionUnit() == Units::kPixelsPerCentimetre ? Units::kPixelsPerCentimetre
                                                                                 : Units::kPixelsPerInch;
    const int yUnit = source.GetYResolutionUnit() == Units::kPixelsPerCentimetre ? Units::kPixelsPerCentimetre
                                                                                 : Units::kPixelsPerInch;
    // The pixel format is handed back unchanged: it can only be chosen once the encoder is known,
    // and DoProcessInit sets it then.
    info.SetSizeAndFormat(w, h, info.GetPixelFormat());
    info.SetXResolution(xUnit, doc->GetDestResolution(xUnit));
    info.SetYResolution(yUnit, doc->GetDestResolution(yUnit));
    const std::string key(doc->GetOutputFormat().utf8_str());
    // The encoder may come out null for an unknown format; DoProcessInit tests for that before
    // using it.
    encoder.reset(CreateEncoderForExtension(key.c_str()));
}

// Job ---------------------------------------------------------------------------------------

ResizeBase::ResizeBase(bool thread, bool withTimer) : useThread(thread)
{
    stopWatch.Start(0);
    if (withTimer) timer = std::make_unique<FilterTimer>(this);
}

ResizeBase::~ResizeBase()
{
    // The worker goes first: it may still be using everything else.
    worker.reset();
    if (timer) timer->Stop();
}

bool ResizeBase::ShouldStop()
{
    // On a thread that is not a job's worker this is false; such threads learn of a stop from
    // stopFlag, into which CheckAbort copies the request.
    return useThread && currentJobThread && currentJobThread->TestDestroy();
}

PixelFormat ResizeBase::GetOutputPixelFormat()
{
    // The encoder has the last word on the format, so it has to be in place before this is called;
    // without one the document's wish is returned as it is.
    const PixelFormat wanted = document->GetPixelFormat();
    return encoder ? encoder->ChoosePixelFormat(wanted) : wanted;
}

uint32_t ResizeBase::GetPreviewCacheKey(const Filter* method, const FloatRect& source, const IntRect& dest)
{
    return document->GetPreviewCacheKey(method, source, dest);
}

void ResizeBase::SetTargetImage(ZelImage* image, const FloatRect& sourceRectangle,
                                const IntRect& destRectangle)
{
    // Only the pointer is kept, so the image must outlive the run. A null image selects the file
    // or host output.
    targetImage = image;
    sourceRect = sourceRectangle;
    destRect = destRectangle;
}

void ResizeBase::FailWrite()
{
    // No outcome is recorded here. writeFailed goes up before stopFlag, so Finish can tell this
    // stop from a cancel and report the write error.
    writeFailed = true;
    result = false;
    stopFlag = true;
}

void ResizeBase::FailMethod(const wxString& reason)
{
    // The reason is recorded before the stop, because Finish takes a stop without a recorded
    // outcome for a cancel.
    SetOutcome(JobOutcome::failed, reason);
    result = false;
    stopFlag = true;
}

void ResizeBase::SetOutcome(JobOutcome what, const wxString& reason)
{
    ZelLockGuard guard(outcomeLock, __LINE__, __FILE__);
    // A failure is final for the run, while another outcome can still be replaced by a later one.
    if (outcomeSet && outcome == JobOutcome::failed) return;
    outcome = what;
    outcomeReason = reason;
    outcomeSet = true;
    // This only lowers result; raising it again for a success is left to SettleOutcome.
    if (what != JobOutcome::written && what != JobOutcome::copied) result = false;
}

JobOutcome ResizeBase::GetOutcome() const
{
    ZelLockGuard guard(const_cast<ZelThreadLock&>(outcomeLock), __LINE__, __FILE__);
    return outcome;
}

wxString ResizeBase::GetOutcomeReason() const
{
    ZelLockGuard guard(const_cast<ZelThreadLock&>(outcomeLock), __LINE__, __FILE__);
    return outcomeReason;
}

void ResizeBase::Start(FilterDoc* doc, void* context)
{
    document = doc;
    callerContext = context;
    {
        ZelLockGuard guard(outcomeLock, __LINE__, __FILE__);
        outcomeSettled = false;
        outcomeSet = false;
        // Until the run ends, GetOutcome therefore reports failed; outcomeSet tells the run itself
        // that nothing has been decided.
        outcome = JobOutcome::failed;
        outcomeReason.clear();
    }
    stopFlag = false;
    writeFailed = false;
    result = true;
    if (useThread)
    {
        // Assigning the new thread directly would construct it before the old one is destroyed;
        // the reset ends the old worker first.
        worker.reset();
        worker = std::make_unique<MyThread>(this);
        worker->Start(3);
        return;
    }
    Run();
    OnFinished();
}

JobOutcome ResizeBase::Run()
{
    {
        // PollProgress and GetRemainingMs may look at methodCopy from another thread, so it is
        // replaced under jobLock. The run works on a clone, not on the document's own method
        // object.
        ZelLockGuard guard(jobLock, __LINE__, __FILE__);
        methodCopy.reset(document && document->GetMethod() ? document->GetMethod()->CloneWithSettings()
                                                           : nullptr);
    }
    // The two early branches skip Finish, so DoProcessCleanUp is not called for a job that was
    // declined, skipped or copied in PrepareOutput.
    if (!methodCopy)
        SetOutcome(JobOutcome::failed, Translate(L"The resize method could not be set up."));
    else if (!PrepareOutput())
    {
        // A subclass that declines the output without saying why has failed it.
        if (!outcomeSet) SetOutcome(JobOutcome::failed, wxString());
    }
    else
    {
        // A method that runs out of memory has joined its workers by the time the failure
        // reaches here; the run then ends through the normal clean-up, which removes the
        // unfinished file.
        bool initialised = false;
        try
        {
            initialised = InitProcess();
            if (initialised)
                methodCopy->RunProcess(sourceAccessor.get(), sourceRect, destAccessor.get(), destRect, this);
        }
        catch (const std::bad_alloc&)
        {
            SetOutcome(JobOutcome::failed, Translate(L"Out of memory"));
            result = false;
            stopFlag = true;
            // InitProcess calls Finish itself when it returns false, but an exception passes that
            // call by, so it is made here. If the method threw instead, initialised is true and
            // the normal clean-up below does the work.
            if (!initialised)
            {
                Finish();
                return SettleOutcome();
            }
        }
        if (initialised)
        {
            // No tick may poll the job while Finish takes it apart; Disable also waits for a tick
            // that is under way.
            if (timer) timer->Disable();
            // A method that was stopped returns normally, so only the flag shows that its rows may
            // be incomplete.
            if (stopFlag) result = false;
            Finish();
        }
    }
    return SettleOutcome();
}

JobOutcome ResizeBase::SettleOutcome()
{
    ZelLockGuard guard(outcomeLock, __LINE__, __FILE__);
    // A plain success arrives here with nothing recorded and becomes written. A copied job keeps
    // its outcome and leaves result true, a skipped one leaves it false.
    if (!outcomeSet)
    {
        outcome = result ? JobOutcome::written : JobOutcome::failed;
        outcomeSet = true;
    }
    result = outcome == JobOutcome::written || outcome == JobOutcome::copied;
    return outcome;
}

bool ResizeBase::InitProcess()
{
    if (DoProcessInit()) return true;
    // Lowered before Finish, so that the subclass's clean-up discards a file already begun instead
    // of keeping it.
    result = false;
    Finish();
    return false;
}

bool ResizeBase::DoProcessInit()
{
    output.reset();
    alphaWeighting = false;
    targetRows.store(0, std::memory_order_relaxed);
    tc::ImageInfo outInfo;
    double scaleX = 1.0, scaleY = 1.0;
    PixelFormat format;
    // An in-memory target brings its own size and leaves both scales at 1; otherwise size, scale
    // and encoder come from the document.
    if (targetImage)
    {
        encoder.reset(CreateEncoderForExtension("zelimage"));
        if (!encoder)
        {
            SetOutcome(JobOutcome::failed, Translate(L"No encoder for images in memory."));
            return false;
        }
        format = GetOutputPixelFormat();
        outInfo.Set(int(targetImage->width), int(targetImage->height), format, 99, 99);
    }
    else
    {
        OutputInfo out;
        out.Init(document);
        encoder = std::move(out.encoder);
        if (!encoder)
        {
            SetOutcome(JobOutcome::failed, wxString::Format(Translate(L"No encoder writes the output format '%s' (-f)."),
                                                            document->GetOutputFormat()));
            return false;
        }
        // A size the format or the program cannot hold is refused before any file is made.
        int32_t w = 0, h = 0;
        document->GetDestPixelSize(w, h);
        if (document->IsDestTooLarge() && !encoder->SupportsLargeImages())
        {
            SetOutcome(JobOutcome::failed, Translate(L"The selected output format does not support large images."));
            return false;
        }
        if (!FormatDecoder::IsWithinPixelLimit(w, h))
        {
            SetOutcome(JobOutcome::failed,
                       wxString::Format(Translate(L"The output of %d x %d pixels is larger than the %llu pixels an "
                                                  L"image may have."),
                                        int(w), int(h), (unsigned long long)FormatDecoder::GetPixelLimit()));
            return false;
        }
        // Asked only now, since the answer depends on the encoder just created.
        format = GetOutputPixelFormat();
        out.info.SetPixelFormat(format);
        outInfo.Assign(out.info);
        oxSizeValue pw, ph;
        // Asking for the size in percent yields the scale directly: 250 percent becomes 2.5.
        pw.unit = Units::kPixelPercent;
        ph.unit = Units::kPixelPercent;
        document->GetDestSize(&pw, &ph);
        scaleX = pw.value / 100.0;
        scaleY = ph.value / 100.0;
    }

    oxImage& image = document->GetImage();
    // Built once, as the failRead callback keeps a copy for use after this method has returned.
    const wxString cannotRead = wxString::Format(Translate(L"Cannot read the input file '%s'."), document->GetFilename());
    if (!image.IsValid())
    {
        SetOutcome(JobOutcome::failed, cannotRead);
        return false;
    }
    const tc::ImageInfo sourceInfo = image.GetInfo(false);
    outInfo.CopyAttachments(sourceInfo);
    const bool hasProfile = sourceInfo.GetIccProfile() && sourceInfo.GetIccProfileSize() > 0;
    // Rows for an image in memory are always converted. For other output this happens only when
    // the source has a profile that the encoder cannot store or that does not suit the output: a
    // source without a profile is left alone.
    const bool convert =
        targetImage || (hasProfile && (!encoder->StoresIccProfile() ||
                                       !outInfo.IsIccProfileCompatible(sourceInfo.GetIccProfileData(),
                                                                       sourceInfo.GetIccProfileSize())));
    // The method filters the source at its own depth; a narrower output is made once, from the
    // finished rows, so a 16-bit photograph is not quantised before it is filtered.
    PixelFormat lineFormat = format;
    // With a 16-bit source and an 8-bit output the rows are read at 16 bits; if the format has no
    // valid 16-bit variant, they are read in the output format. Other depth combinations keep the
    // output format too.
    if (sourceInfo.GetPixelFormat().GetBitsPerChannel() == 16 && format.GetBitsPerChannel() == 8)
    {
        const PixelFormat wide = format.WithBitsPerChannel(16);
        if (wide.IsValid()) lineFormat = wide;
    }
    if (!image.PrepareRead(lineFormat, convert))
    {
        SetOutcome(JobOutcome::failed, cannotRead);
        return false;
    }
    // Associated alpha is weighted already; straight alpha is weighted for the filtering and
    // divided out again at the destination. A source without a single translucent pixel is
    // filtered as it is: the kernels' weights need not add up to exactly one everywhere, and
    // dividing by such an alpha would shift opaque colour off the kernels' exact results.
    alphaWeighting =
        image.GetLineFormat().HasAlpha() && sourceInfo.extraSampleType != 1 && HasTranslucentPixels(image);
    // An associated source written where alpha is straight (PNG, BMP, TGA, the images in
    // memory) would come out too dark wherever it is translucent.
    const bool straightensAlpha =
        image.GetLineFormat().HasAlpha() && sourceInfo.extraSampleType == 1 && !encoder->StoresAssociatedAlpha();
    // The output must be labelled as what its rows will hold: 1 stands for associated alpha here,
    // 2 for straight.
    if (straightensAlpha) outInfo.extraSampleType = 2;

    ZelFile* file = nullptr;
    if (targetImage)
    {
        // Rounds a row up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2. The
        // multiplication is done in 64 bits.
        const uint64_t rowBytes = (uint64_t(format.GetBitsPerPixel()) * targetImage->width + 7) / 8;
        file = MemFile::CreateOnBuffer(targetImage->data, uint32_t(rowBytes * targetImage->height));
    }
    else
    {
        // SetTargetImage supplies both rectangles for a run into memory; here they span the whole
        // source region and the whole output.
        const IntPoint region = image.GetRegionSize();
        sourceRect = FloatRect(0, 0, float(region.x), float(region.y));
        destRect = IntRect(0, 0, outInfo.GetWidth(), outInfo.GetHeight());
        // For the host output file stays null, and the encoder is opened without one.
        if (IsOutputToFile(document))
        {
            // The empty final file reserves the name while the job runs. Over the source, or
            // over an existing output (the overwrite policy), the old file stays as it is until
            // the finished one replaces it.
            output = std::make_unique<OutputFile>(document->GetOutputFullPath());
            file = output->Begin(IsOutputDifferentFromSource(document->GetOutputFileName(), document->GetFilename()),
                                 document->GetWhenFileExists() == kFileExistsOverwrite);
            if (!file)
            {
                SetOutcome(JobOutcome::failed, output->GetError());
                return false;
            }
        }
    }

    // Finish compares this with the encoder's row count to detect a file that lacks rows.
    outputHeight = outInfo.GetHeight();
    // The encoder owns the file from here on, also when it cannot start.
    if (!encoder->Open(file, outInfo, scaleX, scaleY))
    {
        SetOutcome(JobOutcome::failed,
                   wxString::Format(Translate(L"Unable to write the file '%s'."),
                                    output ? output->GetFinalPath() : wxString(L"memory")));
        return false;
    }
    // The buffer has the output format, not the possibly wider lineFormat, and for an in-memory
    // run it is given the target's first row.
    rowBuffer = std::make_unique<ImageRow>(outInfo.GetWidth(), format,
                                           targetImage ? targetImage->Row(0) : nullptr, nullptr);
    JobAccessorContext context;
    context.image = &image;
    context.encoder = GetEncoder();
    context.rowBuffer = GetRowBuffer();
    context.failWrite = [this] { FailWrite(); };
    // A source row that cannot be decoded fails the run, like a source that cannot be opened.
    context.failRead = [this, cannotRead]
    {
        // Recorded before stopFlag is raised, as in FailMethod, or Finish would report a cancel.
        SetOutcome(JobOutcome::failed, cannotRead);
        stopFlag = true;
    };
    context.weightsByAlpha = alphaWeighting;
    context.straightensAlpha = straightensAlpha;
    // Only an in-memory run publishes its row count; otherwise targetRows stays at the zero set
    // above.
    context.rowsInTarget = targetImage ? &targetRows : nullptr;
    context.targetOpen = targetImage ? targetGate : nullptr;
    sourceAccessor = std::make_unique<ImageAccessorSourceImage>(context);
    if (targetImage)
        destAccessor = std::make_unique<ImageAccessorDestEncoder>(context, targetImage);
    else
        destAccessor = std::make_unique<ImageAccessorDestSave>(context);
    return true;
}

void ResizeBase::Finish()
{
    if (encoder)
    {
        // Taken now because the encoder is gone by the time the clean-up is over.
        const uint32_t rowsWritten = encoder->rowCounter;
        encoder->Close(true);
        // A file whose end could not be written, or that lacks rows, must not become the
        // output of a successful run.
        const bool incomplete = !targetImage && output && int64_t(rowsWritten) < outputHeight;
        const bool broken = encoder->GetState() == FormatBase::kFailed || (output && output->WriteFailed());
        // With 600 rows expected, 400 written and no stop, the run fails here. After a cancel the
        // missing rows are expected: result is false already, so the test is passed over and the
        // outcome stays cancelled. A failed write has lowered result as well, which is why
        // writeFailed is asked separately.
        if ((result || writeFailed) && (broken || (incomplete && !stopFlag) || writeFailed))
        {
            result = false;
            SetOutcome(JobOutcome::failed,
                       wxString::Format(Translate(L"Unable to write the file '%s'."),
                                        output ? output->GetFinalPath() : wxString(L"memory")));
        }
        encoder.reset();
    }
    rowBuffer.reset();
    {
        // Cancel takes the same lock, so either its stop is seen here or it finds outcomeSettled
        // and changes nothing.
        ZelLockGuard guard(outcomeLock, __LINE__, __FILE__);
        if (stopFlag) result = false;
        if (!result && !outcomeSet)
        {
            // Method and read failures have recorded their reason by now and write failures were
            // handled above, so a stop without an outcome is a cancel.
            outcome = stopFlag ? JobOutcome::cancelled : JobOutcome::failed;
            outcomeReason = stopFlag ? wxString(Translate(L"Cancelled; nothing was written.")) : wxString();
            outcomeSet = true;
        }
        outcomeSettled = true;
    }
    // The encoder must be closed before this, since the subclass may put the file in place, and
    // output must still exist. It runs outside outcomeLock, which SetOutcome takes itself.
    DoProcessCleanUp();
    // A run that ends early leaves no decode of its source running behind it; the next
    // preparation reads the source again.
    if (stopFlag && document) document->GetImage().StopDecoding();
    // Whatever the subclass did not put in place is not a result.
    output.reset();
    sourceAccessor.reset();
    destAccessor.reset();
}

bool ResizeBase::CheckAbort()
{
    // An inline job on the main thread blocks the event loop, so it handles pending events itself,
    // more than 100 ms apart: after a yield at 250 the next one comes later than 350. Without a
    // timer it also polls the progress here.
    if (!useThread && ZelThread::IsMainThread())
    {
        const int64_t now = GetElapsedMs();
        if (now > nextYieldMs)
        {
            if (!timer) PollProgress();
            if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
            nextYieldMs = now + 100;
        }
    }
    // Tested after the yield, so a cancel made by an event handler takes effect in this very call.
    if (!stopFlag && ShouldStop()) stopFlag = true;
    return stopFlag;
}

void ResizeBase::Pause()
{
    paused = true;
    if (worker) worker->Pause();
    // wxStopWatch counts nested pauses; this count keeps a surplus Resume from reaching it.
    ++pauseCount;
    stopWatch.Pause();
}

void ResizeBase::Resume()
{
    if (pauseCount > 0)
    {
        --pauseCount;
        stopWatch.Resume();
    }
    if (worker) worker->Resume();
    paused = false;
}

void ResizeBase::Cancel()
{
    if (stopFlag) return;
    {
        ZelLockGuard guard(outcomeLock, __LINE__, __FILE__);
        // Once the outcome is settled the flags are left alone, but the worker is still ended
        // below.
        if (!outcomeSettled)
        {
            result = false;
            stopFlag = true;
        }
    }
    if (worker)
    {
        // A paused worker would not get to its next abort test, so it has to run again before it
        // can be ended.
        if (worker->IsPaused()) worker->Resume();
        worker.reset();
    }
}

void ResizeBase::StopAndDelete()
{
    // The job must have been created with new, and callers must not touch it afterwards. The flag
    // turns away a second call made while Stop is still working, for example from OnStopped.
    if (deleted) return;
    deleted = true;
    stopFlag = true;
    Stop();
    delete this;
}

void ResizeBase::Stop()
{
    OnStopped();
    // The timer goes first, so that no tick polls a job that is being taken down.
    if (timer)
    {
        timer->Stop();
        timer.reset();
    }
    {
        // Released before the worker is ended, because the worker takes jobLock in Run and could
        // otherwise not finish.
        ZelLockGuard guard(jobLock, __LINE__, __FILE__);
        result = false;
        stopFlag = true;
    }
    if (worker && worker->IsPaused()) worker->Resume();
    worker.reset();
    // The method may be dropped only now: until the worker has ended, it may still be executing
    // RunProcess on it.
    ZelLockGuard guard(jobLock, __LINE__, __FILE__);
    methodCopy.reset();
}

void ResizeBase::ResetProgress()
{
    stopWatch.Start(0);
    nextYieldMs = 0;
    // This also withdraws a stop request, so it must not be called to refresh the display of a job
    // that is being cancelled.
    stopFlag = false;
    if (timer) timer->Enable();
    OnReset();
}

void ResizeBase::PollProgress()
{
    ZelLockGuard guard(jobLock, __LINE__, __FILE__);
    // There is no method before the first run has cloned one, nor after Stop.
    if (!methodCopy) return;
    const float progress = methodCopy->GetProgress();
    const float output = methodCopy->GetOutputProgress();
    // OnProgress is called with jobLock held. When it asks for a stop no outcome is recorded, so
    // Finish reports a cancel.
    if (OnProgress(progress, output))
    {
        result = false;
        stopFlag = true;
    }
}

int64_t ResizeBase::GetElapsedMs() const
{
    // Time spent paused is not included, since the stopwatch stands still then.
    return stopWatch.TimeInMicro().GetValue() / 1000;
}

int64_t ResizeBase::GetRemainingMs()
{
    double progress = 0;
    {
        // The lock covers only the reading of the progress; the estimate itself does not touch the
        // method.
        ZelLockGuard guard(jobLock, __LINE__, __FILE__);
        if (!methodCopy) return 0;
        progress = methodCopy->GetProgress();
    }
    return EstimateRemainingMs(GetElapsedMs(), progress);
}

int64_t ResizeBase::EstimateRemainingMs(int64_t now, double p)
{
    // The first call only clears the histories and gives no estimate; its sample is not stored.
    if (historyIndex == -1)
    {
        for (ProgressSample& s : progressHistory)
            s = ProgressSample{0, 0.0};
        for (int64_t& r : rateHistory)
            r = 0;
        averageRate = 0;
        historyIndex = 0;
        return 0;
    }
    const ProgressSample previous = progressHistory[historyIndex];
    // The sample is stored even if it proves unusable below, so the next one is measured against
    // it.
    historyIndex = (historyIndex + 1) % 10;
    progressHistory[historyIndex] = ProgressSample{now, p};
    const int64_t dt = now - previous.timeMs;
    const double dp = p - previous.progress;
    // No estimate is made without measurable progress, which also keeps dp from being a zero
    // divisor.
    if (dt <= 0 || dp <= 0.00001) return 0;
    // The rate is the time the whole job would take at the latest speed: from 0.25 at 1000 ms to
    // 0.5 at 2000 ms gives 1000 / 0.25 = 4000.
    const int64_t rate = static_cast<int64_t>(double(dt) / dp);
    if (rate <= 0) return 0;
    rateIndex = (rateIndex + 1) % 19;
    rateHistory[rateIndex] = rate;
    // The average is renewed at even indexes only. The first usable rate lands at index 1, so an
    // estimate appears with the second.
    if (rateIndex % 2 == 0)
    {
        int64_t sum = 0, n = 0;
        // Zero marks a slot not filled yet; counting it would pull the average down.
        for (int64_t r : rateHistory)
            if (r != 0) sum += r, ++n;
        averageRate = n ? sum / n : 0;
    }
    const int64_t remaining = static_cast<int64_t>((1.0 - p) * double(averageRate));
    // Halfway with an average of 4000, 2000 ms remain and 3000 are returned. The extra second
    // keeps a real estimate above 1000, apart from the 0 for none.
    return remaining <= 0 ? 0 : remaining + 1000;
}
