#include "common/resamplers/filtertessel.h"

#include <cmath>
#include <vector>

#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "common/previewcache.h"
#include "common/resamplers/classickernels.h"
#include "common/resamplers/tesselworkers.h"
#include "common/resizerinterface.h"
#include "common/unsharpmaskpostprocess.h"
#include "libs/gfxlib/imageaccessor.h"
#include "zel/zelmem.h"

namespace
{
const FilterSettingInfo kTesselSettings[] = {
    {1, "Unsharp masking", FilterSettingInfo::kSwitch, -1, 1, L"nousm", L"disable-unsharpmasking"},
    {1, "Intensity", FilterSettingInfo::kSlider, 0, 5, L"in", L"intensity"},
    {1, "Radius", FilterSettingInfo::kSlider, 0, 10, L"ra", L"radius"},
    {1, "Fine-tuning", FilterSettingInfo::kGroup, -1, 1, L"", L""},
    {1, "Artificial Detail", FilterSettingInfo::kSlider, 0, 100, L"de", L"detail"},
    {1, "Strength", FilterSettingInfo::kSlider, 0, 100, L"st", L"strength"},
    {1, "Sensitivity", FilterSettingInfo::kSlider, 0, 100, L"se", L"sensitivity"},
    {1, "Use anti-aliasing", FilterSettingInfo::kCheck, 0, 1, L"aa", L"anti-aliasing"},
};

struct PresetRow
{
    const wchar_t* name;
    float intensity, radius, detail, strength, sensitivity, antiAliasing;
};
const PresetRow kTesselPresets[] = {
    {L"Generic", 1, 2.5f, 5, 50, 40, 0},
    {L"Photo - Regular", 2, 2, 10, 50, 40, 0},
    {L"Photo - Detailed", 2.5f, 3, 5, 65, 60, 0},
    {L"Photo - Soft", 1, 2, 5, 30, 35, 0},
    {L"Photo - Portrait", 2.25f, 2.75f, 15, 75, 65, 0},
    {L"Photo - Grained", 1.5f, 1.75f, 30, 40, 25, 0},
    {L"Graphics - Regular", 1, 2.5f, 10, 75, 70, 0},
    {L"Graphics - Strong Edges", 2.25f, 2.75f, 10, 90, 85, 0},
    {L"Text", 3, 3.5f, 0, 100, 100, 1},
};

// Settings that the unsharp mask reads, the first rows of both this method and the classic ones.
constexpr uint64_t kSharpeningRows = 3;
} // namespace

FilterTessel::FilterTessel() = default;
FilterTessel::~FilterTessel() = default;

void FilterTessel::InitSettings()
{
    for (const FilterSettingInfo& info : kTesselSettings)
        AddSettingInfo(&info);
    for (const PresetRow& row : kTesselPresets)
    {
        auto* preset = new oxMethodPreset(this, row.name);
        const float values[] = {1,          row.intensity, row.radius,      1,
                                row.detail, row.strength,  row.sensitivity, row.antiAliasing};
        for (uint64_t i = 0; i < preset->GetCount() && i < std::size(values); ++i)
        {
            preset->GetSetting(i)->state = 1;
            preset->GetSetting(i)->value = values[i];
        }
        AddBuiltInPreset(preset);
    }
}

float FilterTessel::GetProgress()
{
    ZelLockGuard guard(currentLock, __LINE__, __FILE__);
    if (standIn) return standIn->GetProgress();
    if (!current) return 0;
    const float x = current->antiAliasing ? 0.08f : 0.0f;
    const int64_t total = current->progressTotal.load(std::memory_order_relaxed);
    if (total <= 0) return x;
    const int64_t done = current->progressDone.load(std::memory_order_relaxed);
    return x + (1 - x) * float(double(done) / double(total));
}

float FilterTessel::GetOutputProgress()
{
    ZelLockGuard guard(currentLock, __LINE__, __FILE__);
    if (standIn) return standIn->GetOutputProgress();
    if (!current) return 0;
    return current->outputProgress.load(std::memory_order_relaxed);
}

void FilterTessel::Process(ImageAccessor* source, const FloatRect& sr, ImageAccessor* dest, const IntRect& dr,
                           ResizerInterface* resizer, bool useCache, uint32_t cacheKey)
{
    if (!source || !dest) return;
    // An empty rectangle on either side has nothing to resize; stepping through it would
    // divide by its zero size.
    if (dr.width <= 0 || dr.height <= 0 || !(sr.width > 0) || !(sr.height > 0) || !std::isfinite(sr.x) ||
        !std::isfinite(sr.y) || !std::isfinite(sr.width) || !std::isfinite(sr.height))
        return;
    const PixelFormat sourceFormat = source->GetPixelFormat();
    const int32_t channels = int32_t(sourceFormat.GetChannelCount());
    // Rows are read and written as 16-bit samples of the source's channels; a destination of
    // another layout could not hold them.
    if (channels <= 0 || sourceFormat.GetBitsPerChannel() != 16 ||
        sourceFormat.GetBytesPerPixel() != 2 * channels ||
        dest->GetPixelFormat().GetBytesPerPixel() != 2 * channels)
        return;
    if (channels > 4)
    {
        // More channels than a packed pixel holds: the Lanczos kernel, this engine's sharper
        // half, resizes those with the same unsharp mask.
        std::unique_ptr<Filter> lanczos(new FilterLanczos);
        for (uint64_t i = 0; i < kSharpeningRows && i < values.Count(); ++i)
            lanczos->AddSetting(new oxMethodSettingValue(*values[i]));
        struct ClearStandIn
        {
            FilterTessel& method;
            ~ClearStandIn()
            {
                ZelLockGuard guard(method.currentLock, __LINE__, __FILE__);
                method.standIn = nullptr;
            }
        } clearStandIn{*this};
        {
            ZelLockGuard guard(currentLock, __LINE__, __FILE__);
            standIn = lanczos.get();
        }
        lanczos->Process(source, sr, dest, dr, resizer, useCache, cacheKey);
        return;
    }

    // 1. and 2. However the run ends (an allocation failure included), the progress queries
    // have let go of the parameters before they are deleted.
    std::unique_ptr<TesselTables, void (*)(TesselTables*)> tables(CreateTesselTables(), FreeTesselTables);
    UnsharpMaskPostProcess sharpener(dest);
    std::unique_ptr<MyParams> params(new MyParams(source, sr, dest, dr, &sharpener, resizer));
    params->channels = channels;
    params->tables = tables.get();
    struct ClearCurrent
    {
        FilterTessel& method;
        ~ClearCurrent()
        {
            ZelLockGuard guard(method.currentLock, __LINE__, __FILE__);
            method.current = nullptr;
        }
    } clearCurrent{*this};

    // 3. Unsharp masking.
    const bool sharpening = IsOnByKey(L"nousm");
    sharpener.SetAmount(sharpening ? GetValueByKey(L"in") : 0.0);
    sharpener.SetRadius(sharpening ? GetValueByKey(L"ra") : 0.0);
    sharpener.Begin(dr, dest->GetPixelFormat());

    // 4. Engine parameters, in float arithmetic.
    params->detail = int32_t(GetValueByKey(L"de") * 0.4f);
    const float h = GetValueByKey(L"st") * 0.01f;
    params->laplacianWeight = (h * h - h) * 0.5f + h;
    params->gradientWeight = (std::sqrt(params->laplacianWeight) + params->laplacianWeight) * 0.5f;
    const float s = 1 - GetValueByKey(L"se") * 0.01f;
    const float s2 = (s * s - s) * 0.5f + s;
    params->envelopeFactor = s2 * s2;
    params->antiAliasing = IsOnByKey(L"aa");
    // The progress queries see the parameters only once they are complete.
    {
        ZelLockGuard guard(currentLock, __LINE__, __FILE__);
        current = params.get();
    }

    // 5. Rows restored from the preview cache.
    PreviewCache* cache = useCache ? GetPreviewCache() : nullptr;
    int32_t restored = cache ? cache->Lookup(dest, IntPoint(dr.x, dr.y), cacheKey) : 0;
    if (restored > dr.height) restored = dr.height;
    if (restored < 0) restored = 0;
    // The unsharp mask needs every row from the first; a partial tile is never stored for a
    // sharpened run, so only a foreign tile under the same key could lead here.
    if (sharpener.IsEnabled() && restored < dr.height) restored = 0;
    params->startRow = restored;

    // 6. The sharpening of large images runs beside the engine.
    if (sharpener.IsEnabled() && TesselEngine::ThreadCount(int64_t(dr.width) * dr.height) > 1)
        params->StartSharpening();
    RunTesselEngine(params.get(), TesselEngine::kModeTessel);
    params->FinishSharpening();

    // 7. A sharpened run that stopped early still holds rows it has not written.
    const int32_t finished = params->startRow;
    if (cache && restored < finished && (finished == dr.height || !sharpening))
        cache->Store(dest, IntRect(dr.x, dr.y, dr.width, finished), cacheKey);

    // 8. The tables, the post process's buffers and, once no query holds them, the parameters.
    tables.reset();
    if (sharpening) sharpener.Finish();
}

// Rows on their way to the unsharp mask: a ring of widened rows, filled by the engine's thread
// and taken in order by this one. It keeps the last rows padded at both ends, as the post
// process keeps its window, and filters the rows whose window is complete a batch at a time
// with helpers of its own, then writes them in order: the same rows, computed the same way, as
// the post process would write row by row (the first and the last row repeated beyond the
// rectangle's edges), and by the end of a run that stops early the same ones too.
class FilterTessel::MyParams::SharpenThread : public ZelThread
{
public:
    static constexpr int kSlots = 8;
    static constexpr int32_t kEnd = -1;
    static constexpr int32_t kBatch = 16;

    SharpenThread(UnsharpMaskPostProcess* s, int32_t w, int32_t h, int32_t c, int helperCount)
        : ZelThread("tessel:sharpen"), sharpener(s), width(w), height(h), bytesPerPixel(2 * c),
          e(s->GetHalfWidth()), helpers(helperCount)
    {
        for (auto& slot : slots)
            slot.assign(size_t(w) * size_t(c), 0);
        capacity = kBatch + 3 * e + 2;
        const size_t lineBytes = size_t(w + 2 * e) * size_t(bytesPerPixel);
        padded.assign(size_t(capacity), std::vector<uint8_t>(lineBytes, 0));
        out.assign(size_t(kBatch + e + 1), std::vector<uint8_t>(size_t(w) * size_t(bytesPerPixel), 0));
    }
    uint16_t* Claim()
    {
        free.Wait();
        return slots[size_t(head)].data();
    }
    void Hand(int32_t r)
    {
        rows[head] = r;
        head = (head + 1) % kSlots;
        full.Post();
    }
    void End()
    {
        Claim();
        Hand(kEnd);
        Wait();
    }
    void Run() override
    {
        workers = std::make_unique<TesselWorkers>(helpers);
        scratch.resize(size_t(workers->Slots()));
        for (int tail = 0;; tail = (tail + 1) % kSlots)
        {
            full.Wait();
            const int32_t r = rows[tail];
            if (r == kEnd) break;
            UnsharpMaskPostProcess::PadRow(reinterpret_cast<const uint8_t*>(slots[size_t(tail)].data()),
                                           width, padded[size_t(r % capacity)].data(), width + 2 * e, e,
                                           bytesPerPixel);
            free.Post();
            last = r;
            // Rows whose window is complete: e rows behind the last one, all with the last.
            const int32_t ready = r == height - 1 ? height : r - e + 1;
            if (ready - nextOut >= kBatch || ready == height) Flush(ready);
        }
        // A run that stopped early: the rows whose window it completed.
        if (last >= 0) Flush(last == height - 1 ? height : last - e + 1);
        workers.reset();
    }

private:
    void Flush(int32_t ready)
    {
        while (nextOut < ready)
        {
            const int32_t first = nextOut;
            const int32_t count = ready - first < int32_t(out.size()) ? ready - first : int32_t(out.size());
            const TesselWorkers::Task task = [&](int32_t b, int32_t end, int slot)
            {
                for (int32_t o = first + b; o < first + end; ++o)
                {
                    const uint8_t* window[64];
                    for (int32_t u = 0; u <= 2 * e; ++u)
                    {
                        int32_t src = o - e + u;
                        src = src < 0 ? 0 : (src > last ? last : src);
                        window[u] = padded[size_t(src % capacity)].data();
                    }
                    sharpener->FilterWindow(window, out[size_t(o - first)].data(), width,
                                            scratch[size_t(slot)]);
                }
            };
            workers->Start(count, 1, task);
            workers->HelpAndJoin();
            for (int32_t o = first; o < first + count; ++o)
                sharpener->WriteRow(o, width, out[size_t(o - first)].data());
            nextOut = first + count;
        }
    }

    UnsharpMaskPostProcess* sharpener;
    int32_t width, height, bytesPerPixel, e;
    int helpers;
    std::vector<uint16_t> slots[kSlots];
    int32_t rows[kSlots] = {};
    int head = 0;
    ZelSemaphore free{kSlots, 0};
    ZelSemaphore full{0, 0};
    int32_t capacity = 0;
    std::vector<std::vector<uint8_t>> padded, out;
    std::vector<UnsharpMaskPostProcess::FilterScratch> scratch;
    std::unique_ptr<TesselWorkers> workers;
    int32_t nextOut = 0, last = -1;
};

void FilterTessel::MyParams::StartSharpening()
{
    if (sharpening) return;
    ZelThread* current = ZelThread::GetCurrent();
    const int priority = current ? current->GetPriorityClass() : 3;
    // The unsharp mask costs about half as much as the engine: a share of the processors keeps
    // it from holding the engine up.
    const int threads = TesselEngine::ThreadCount(int64_t(destWidth) * destHeight);
    const int helpers = threads >= 8 ? 2 : (threads >= 4 ? 1 : 0);
    auto thread = std::make_unique<SharpenThread>(sharpener, destWidth, destHeight, channels, helpers);
    if (thread->Start(priority < 5 ? priority : 5) == 0) sharpening = std::move(thread);
}

void FilterTessel::MyParams::FinishSharpening()
{
    if (!sharpening) return;
    sharpening->End();
    sharpening.reset();
}

FilterTessel::MyParams::MyParams(ImageAccessor* src, const FloatRect& sr, ImageAccessor* dst,
                                 const IntRect& dr, UnsharpMaskPostProcess* usm, ResizerInterface* r)
    : source(src), dest(dst), sharpener(usm), resizer(r)
{
    sourceX = sr.x;
    sourceY = sr.y;
    sourceWidth = sr.width;
    sourceHeight = sr.height;
    destX = dr.x;
    destY = dr.y;
    destWidth = dr.width;
    destHeight = dr.height;
}

FilterTessel::MyParams::~MyParams()
{
    FinishSharpening();
    ZelFree(widened);
}

void FilterTessel::MyParams::SetSourceWindow(int32_t x0, int32_t y0, int32_t width, int32_t height)
{
    windowX0 = x0;
    windowY0 = y0;
    windowWidth = width;
    windowHeight = height;
    rows.Invalidate();
}

void FilterTessel::MyParams::SourceRows::FillLine(int32_t row, uint8_t* line)
{
    params.source->ReadRow(params.windowX0, row, params.windowWidth, line, nullptr);
}

bool FilterTessel::MyParams::ReadRow(int32_t r, uint32_t* out)
{
    const int64_t last = int64_t(std::floor(double(sourceY) + double(sourceHeight)));
    int64_t y = int64_t(r) + windowY0;
    y = y < 0 ? 0 : (y > last ? last : y);
    const int32_t c = channels;
    uint8_t** line = rows.GetLines(int32_t(y), int32_t(int64_t(windowWidth) * c * 2), 1);
    if (!line)
    {
        ZelMemset(out, 0, uint64_t(windowWidth) * 4);
        return !IsAborted();
    }
    const auto* samples = reinterpret_cast<const uint16_t*>(line[0]);
    for (int32_t i = 0; i < windowWidth; ++i)
    {
        uint32_t word = 0;
        for (int32_t j = 0; j < c; ++j)
            word |= uint32_t(samples[size_t(i) * c + j] >> 8) << (8 * j);
        out[i] = word;
    }
    return !IsAborted();
}

bool FilterTessel::MyParams::WriteRow(int32_t r, const uint32_t* pixels)
{
    outputProgress.store(float(r) / float(destHeight), std::memory_order_relaxed);
    const int32_t c = channels, w = destWidth;
    uint16_t* out = nullptr;
    if (sharpening)
        out = sharpening->Claim();
    else
    {
        if (!widened) widened = static_cast<uint16_t*>(ZelMalloc(uint64_t(w) * c * 2));
        if (!widened) return false;
        out = widened;
    }
    for (int32_t i = 0; i < w; ++i)
        for (int32_t j = 0; j < c; ++j)
            out[size_t(i) * c + j] = uint16_t(((pixels[i] >> (8 * j)) & 0xFF) * 257);
    // The post process counts rows of the whole destination, so the rectangle's offset goes
    // with the row.
    if (sharpening)
        sharpening->Hand(r);
    else
        sharpener->AddRow(destY + r, w, reinterpret_cast<const uint8_t*>(out));
    return !IsAborted();
}

bool FilterTessel::MyParams::IsAborted()
{
    return resizer && resizer->CheckAbort();
}
