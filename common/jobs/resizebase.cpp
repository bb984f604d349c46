#include "common/jobs/resizebase.h"

#include <string>

#include <wx/evtloop.h>
#include <wx/file.h>
#include <wx/filename.h>

#include "common/corelog.h"
#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/jobaccessors.h"
#include "formats/codecregistry.h"
#include "formats/formatencoder.h"
#include "formats/imagerow.h"
#include "libs/i18n/translate.h"
#include "zel/memfile.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"
#include "zel/zelimage.h"

namespace
{

// The job whose worker is the current thread; other threads (the GUI thread, the engine's
// workers) never see a stop request of a job's worker as their own.
thread_local MyThread* currentJobThread = nullptr;

// The output file as the encoder sees it: every write goes through to the real file, and a
// short write is remembered for the job, so that a failure while the encoder finishes the file
// (after its last row) still fails the run.
class GuardedFile : public ZelFile
{
public:
    GuardedFile(ZelFile* file, bool* failedFlag) : inner(file), failed(failedFlag) {}

    uint32_t Read(void* destination, uint32_t count) override { return inner->Read(destination, count); }
    uint32_t Write(const void* source, uint32_t count) override
    {
        const uint32_t n = inner->Write(source, count);
        if (n != count) *failed = true;
        return n;
    }
    int64_t Tell() override { return inner->Tell(); }
    int64_t Length() override { return inner->Length(); }
    bool Truncate() override { return inner->Truncate(); }
    int64_t Seek(int64_t offset, int whence) override { return inner->Seek(offset, whence); }

protected:
    void DoClose() override
    {
        inner->Close();
        delete this;
    }
    uint8_t* DoMap(int mode) override { return inner->Map(mode); }
    void DoUnmap() override { inner->Unmap(); }
    wxString Name() override { return inner->GetName(); }

private:
    ZelFile* inner;
    bool* failed;
};

void LogError(int line, const char* function, const wxString& message)
{
    LogCoreError("resizebase", line, function, message);
}

} // namespace

// Timer -------------------------------------------------------------------------------------

FilterTimer::FilterTimer(ResizeBase* owner) : job(owner)
{
    Start(250);
}

void FilterTimer::Notify()
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    if (!enabled || !job || job->IsPaused()) return;
    enabled = false;
    job->PollProgress();
    enabled = true;
}

void FilterTimer::Disable()
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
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
    Stop(true);
}

void MyThread::Run()
{
    currentJobThread = this;
    job->result = job->Run();
    job->OnFinished();
    currentJobThread = nullptr;
}

// Output helpers ----------------------------------------------------------------------------

bool IsOutputToFile(FilterDoc* doc)
{
    return doc && doc->GetOutputFormat() != L"plugin";
}

bool IsOutputDifferentFromSource(const wxFileName& outputName, const wxString& sourcePath)
{
    return !outputName.SameAs(wxFileName(sourcePath));
}

void OutputInfo::Init(FilterDoc* doc)
{
    document = doc;
    int32_t w = 0, h = 0;
    doc->GetDestPixelSize(w, h);
    const tc::BasicImageInfo source = doc->GetImage().GetBasicInfo(false);
    const int xUnit = source.GetXResolutionUnit() == 9 ? 9 : 8;
    const int yUnit = source.GetYResolutionUnit() == 9 ? 9 : 8;
    info.SetSizeAndFormat(w, h, info.GetPixelFormat());
    info.SetXResolution(xUnit, doc->GetDestResolution(xUnit));
    info.SetYResolution(yUnit, doc->GetDestResolution(yUnit));
    const std::string key(doc->GetOutputFormat().utf8_str());
    encoder = CreateEncoderForExtension(key.c_str());
}

// Job ---------------------------------------------------------------------------------------

ResizeBase::ResizeBase(bool thread, bool withTimer) : useThread(thread)
{
    stopWatch.Start(0);
    if (withTimer) timer = new FilterTimer(this);
}

ResizeBase::~ResizeBase()
{
    delete worker;
    worker = nullptr;
    if (timer)
    {
        timer->Stop();
        delete timer;
    }
    delete methodCopy;
}

bool ResizeBase::ShouldStop()
{
    return useThread && currentJobThread && currentJobThread->TestDestroy();
}

PixelFormat ResizeBase::GetOutputPixelFormat()
{
    const PixelFormat wanted = document->GetPixelFormat();
    if (!encoder || encoder->GetFormatCount() == 0) return wanted;
    const PixelFormat* formats = encoder->GetFormats();
    // A single entry of type 0 means the encoder takes any format.
    if (encoder->GetFormatCount() == 1 && formats[0] == PixelFormat(0)) return wanted;
    return FindBestPixelFormat(formats, encoder->GetFormatCount(), wanted);
}

uint32_t ResizeBase::GetPreviewCacheKey(const Filter* method, const FloatRect& source, const IntRect& dest)
{
    return document->GetPreviewCacheKey(method, source, dest);
}

void ResizeBase::SetTargetImage(ZelImage* image, const FloatRect& sourceRectangle,
                                const IntRect& destRectangle)
{
    targetImage = image;
    sourceRect = sourceRectangle;
    destRect = destRectangle;
}

void ResizeBase::FailWrite()
{
    result = false;
    stopFlag = true;
}

void ResizeBase::Start(FilterDoc* doc, void* context)
{
    document = doc;
    callerContext = context;
    {
        ZelLockGuard guard(outcomeLock, __LINE__, __FILE__);
        outcomeSettled = false;
    }
    stopFlag = false;
    result = true;
    if (useThread)
    {
        delete worker;
        worker = new MyThread(this);
        worker->Start(3);
        return;
    }
    result = Run();
    OnFinished();
}

bool ResizeBase::Run()
{
    {
        ZelLockGuard guard(jobLock, __LINE__, __FILE__);
        delete methodCopy;
        methodCopy = document && document->GetMethod() ? document->GetMethod()->CloneWithSettings() : nullptr;
    }
    if (!methodCopy)
    {
        result = false;
        return false;
    }
    if (!PrepareOutput()) return false;
    if (!InitProcess()) return false;
    methodCopy->RunProcess(sourceAccessor, sourceRect, destAccessor, destRect, this);
    if (timer) timer->Disable();
    if (stopFlag) result = false;
    Finish();
    return result;
}

bool ResizeBase::InitProcess()
{
    if (DoProcessInit()) return true;
    result = false;
    Finish();
    return false;
}

bool ResizeBase::DoProcessInit()
{
    placeholder = false;
    outputWriteFailed = false;
    outputFile = nullptr;
    tc::ImageInfo outInfo;
    double scaleX = 1.0, scaleY = 1.0;
    PixelFormat format;
    if (targetImage)
    {
        encoder = CreateEncoderForExtension("zelimage");
        if (!encoder) return false;
        format = GetOutputPixelFormat();
        outInfo.Set(int(targetImage->width), int(targetImage->height), format, 99, 99);
    }
    else
    {
        OutputInfo out;
        out.Init(document);
        encoder = out.encoder;
        if (!encoder) return false;
        format = GetOutputPixelFormat();
        out.info.SetPixelFormat(format);
        outInfo.Assign(out.info);
        oxSizeValue pw, ph;
        pw.unit = 0;
        ph.unit = 0;
        document->GetDestSize(&pw, &ph);
        scaleX = pw.value / 100.0;
        scaleY = ph.value / 100.0;
    }

    oxImage& image = document->GetImage();
    if (!image.IsValid()) return false;
    const tc::ImageInfo sourceInfo = image.GetInfo(false);
    outInfo.CopyAttachments(sourceInfo);
    const bool hasProfile = sourceInfo.GetIccProfile() && sourceInfo.GetIccProfileSize() > 0;
    const bool convert =
        targetImage || (hasProfile && (!encoder->StoresIccProfile() ||
                                       !outInfo.IsIccProfileCompatible(sourceInfo.GetIccProfileData(),
                                                                       sourceInfo.GetIccProfileSize())));
    if (!image.PrepareRead(format, convert)) return false;

    if (targetImage)
    {
        const uint64_t rowBytes = (uint64_t(format.GetBitsPerPixel()) * targetImage->width + 7) / 8;
        outputFile = MemFile::CreateOnBuffer(targetImage->data, uint32_t(rowBytes * targetImage->height));
    }
    else
    {
        const IntPoint region = image.GetRegionSize();
        sourceRect = FloatRect(0, 0, float(region.x), float(region.y));
        destRect = IntRect(0, 0, outInfo.GetWidth(), outInfo.GetHeight());
        if (IsOutputToFile(document))
        {
            const wxString finalPath = document->GetOutputFullPath();
            // The empty final file reserves the name while the job runs. An existing output
            // (the overwrite policy) is kept as it is until the finished file replaces it.
            if (IsOutputDifferentFromSource(document->GetOutputFileName(), document->GetFilename()) &&
                !wxFileName::FileExists(finalPath))
            {
                wxFile reserve;
                if (!reserve.Create(finalPath, true, wxS_DEFAULT))
                {
                    LogError(__LINE__, "DoProcessInit",
                             wxString::Format(Translate(L"Unable to create the file '%s'."), finalPath));
                    return false;
                }
                reserve.Close();
                placeholder = true;
            }
            const wxString tempPath = finalPath + L".part";
            FileSys* fs = wxZelFileSys::Create();
            ZelFile* file = fs->Create(tempPath);
            delete fs;
            if (!file)
            {
                LogError(__LINE__, "DoProcessInit",
                         wxString::Format(Translate(L"Unable to create the file '%s'."), tempPath));
                return false;
            }
            outputFile = new GuardedFile(file, &outputWriteFailed);
        }
    }

    outputHeight = outInfo.GetHeight();
    ZelFile* file = outputFile;
    outputFile = nullptr; // the encoder owns it from here on
    if (!encoder->Open(file, outInfo, scaleX, scaleY)) return false;
    rowBuffer =
        new ImageRow(outInfo.GetWidth(), format, targetImage ? targetImage->Row(0) : nullptr, nullptr);
    sourceAccessor = new ImageAccessorSourceImage(this);
    if (targetImage)
        destAccessor = new ImageAccessorDestEncoder(this, targetImage);
    else
        destAccessor = new ImageAccessorDestSave(this);
    return true;
}

void ResizeBase::Finish()
{
    if (encoder)
    {
        const uint32_t rowsWritten = encoder->rowCounter;
        encoder->Close(true);
        // A file whose end could not be written, or that lacks rows, must not become the
        // output of a successful run.
        const bool incomplete =
            !targetImage && IsOutputToFile(document) && int64_t(rowsWritten) < outputHeight;
        if (result && (encoder->GetState() == FormatBase::kFailed || outputWriteFailed || incomplete))
        {
            result = false;
            if (IsOutputToFile(document))
                LogError(__LINE__, "Finish",
                         wxString::Format(Translate(L"Unable to write the file '%s'."),
                                          document->GetOutputFullPath()));
        }
        DeleteFormat(&encoder);
    }
    delete rowBuffer;
    rowBuffer = nullptr;
    {
        ZelLockGuard guard(outcomeLock, __LINE__, __FILE__);
        if (stopFlag) result = false;
        outcomeSettled = true;
    }
    DoProcessCleanUp();
    delete sourceAccessor;
    sourceAccessor = nullptr;
    delete destAccessor;
    destAccessor = nullptr;
}

bool ResizeBase::CheckAbort()
{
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
    if (!stopFlag && ShouldStop()) stopFlag = true;
    return stopFlag;
}

void ResizeBase::Pause()
{
    paused = true;
    if (worker) worker->Pause();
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
        if (!outcomeSettled)
        {
            result = false;
            stopFlag = true;
        }
    }
    if (worker)
    {
        if (worker->IsPaused()) worker->Resume();
        delete worker;
        worker = nullptr;
    }
}

void ResizeBase::StopAndDelete()
{
    if (deleted) return;
    deleted = true;
    stopFlag = true;
    Stop();
    delete this;
}

void ResizeBase::Stop()
{
    OnStopped();
    if (timer)
    {
        timer->Stop();
        delete timer;
        timer = nullptr;
    }
    {
        ZelLockGuard guard(jobLock, __LINE__, __FILE__);
        result = false;
        stopFlag = true;
    }
    if (worker && worker->IsPaused()) worker->Resume();
    delete worker;
    worker = nullptr;
    ZelLockGuard guard(jobLock, __LINE__, __FILE__);
    delete methodCopy;
    methodCopy = nullptr;
}

void ResizeBase::ResetProgress()
{
    stopWatch.Start(0);
    nextYieldMs = 0;
    stopFlag = false;
    if (timer) timer->Enable();
    OnReset();
}

void ResizeBase::PollProgress()
{
    ZelLockGuard guard(jobLock, __LINE__, __FILE__);
    if (!methodCopy) return;
    const float progress = methodCopy->GetProgress();
    const float output = methodCopy->GetOutputProgress();
    if (OnProgress(progress, output))
    {
        result = false;
        stopFlag = true;
    }
}

int64_t ResizeBase::GetElapsedMs() const
{
    return stopWatch.TimeInMicro().GetValue() / 1000;
}

int64_t ResizeBase::GetRemainingMs()
{
    double progress = 0;
    {
        ZelLockGuard guard(jobLock, __LINE__, __FILE__);
        if (!methodCopy) return 0;
        progress = methodCopy->GetProgress();
    }
    return EstimateRemainingMs(GetElapsedMs(), progress);
}

int64_t ResizeBase::EstimateRemainingMs(int64_t now, double p)
{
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
    historyIndex = (historyIndex + 1) % 10;
    progressHistory[historyIndex] = ProgressSample{now, p};
    const int64_t dt = now - previous.timeMs;
    const double dp = p - previous.progress;
    if (dt <= 0 || dp <= 0.00001) return 0;
    const int64_t rate = static_cast<int64_t>(double(dt) / dp);
    if (rate <= 0) return 0;
    rateIndex = (rateIndex + 1) % 19;
    rateHistory[rateIndex] = rate;
    if (rateIndex % 2 == 0)
    {
        int64_t sum = 0, n = 0;
        for (int64_t r : rateHistory)
            if (r != 0) sum += r, ++n;
        averageRate = n ? sum / n : 0;
    }
    const int64_t remaining = static_cast<int64_t>((1.0 - p) * double(averageRate));
    return remaining <= 0 ? 0 : remaining + 1000;
}
