// What panning the main panel's preview costs the program, beside the preview render of the
// same area. The source is a 6000 x 4000 24-bit BMP written at start into a temporary folder;
// the view is 1200 x 800 at 100 %, the output 2x, 1x and 0.5x the source (argument: percent).
//
//   LanczosVisibleArea  the preview job of the visible area, the classic Lanczos method with its
//                       default preset on all cores, run straight through a job runner
//   PanStep             one SetCenter step of the navigator (quick view from the source, checker,
//                       tile copies) and the conversion of the tile into a bitmap: the program's
//                       share of a panning frame, not the X server's blit
//   TileRender          one tile rendered through the navigator's render thread, from the start
//                       of the render to the tile image holding the result; counters give
//                       its phases (start, wait, take over, in ms) and the page faults a tile
//                       costs, beside the peer's
//
// Runs on the toolkit's GUI. On a machine that other work shares, compare medians of
// interleaved repetitions, so that every benchmark meets the same load:
//   xvfb-run -a build/release/bench/bench_navigator --benchmark_repetitions=9
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "common/gfxlibinterface/gfxfilterregistry.h"
#include "common/jobs/cmdlinesetup.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/jobservices.h"
#include "common/jobs/resamplejobmain.h"
#include "common/jobs/resizebase.h"
#include "libs/guicontrols/drawimage.h"
#include "libs/guicontrols/previewwindow.h"
#include "common/jobs/oxfilterdocselection.h"
#include "libs/settings/appinfo.h"
#include "src/resizers/oximagenavigator.h"
#include "testsupport/bmpstream.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

namespace
{

constexpr int kSourceW = 6000, kSourceH = 4000;
constexpr int kViewW = 1200, kViewH = 800;
// The tile format of a source without alpha: three bytes R, G, B.
const PixelFormat kTileFormat(kPixelBgr24);

std::string g_folder;
std::string g_bmpPath;

// Minor page faults of the process so far: memory a run touches for the first time (a render
// thread that allocates afresh pays for every 4 KB page it writes).
int64_t MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_minflt);
}

bool WritePhotoBmp(const std::string& path)
{
    uint32_t noise = 12345;
    return testsupport::WriteBmpRows(path, kSourceW, kSourceH, 2835, // 72 dpi
                                     [&](int y, uint8_t* row)
                                     {
                                         for (int x = 0; x < kSourceW; ++x)
                                         {
                                             noise = noise * 1664525u + 1013904223u;
                                             const int n = int(noise >> 28) - 8;
                                             const int band = ((x / 37) ^ (y / 23)) & 1 ? 40 : 0;
                                             const int r = (x * 255) / kSourceW + n + band;
                                             const int g = (y * 255) / kSourceH + n;
                                             const int b = ((x + y) * 255) / (kSourceW + kSourceH) + n - band;
                                             uint8_t* p = row + size_t(x) * 3;
                                             p[0] = uint8_t(std::clamp(b, 0, 255));
                                             p[1] = uint8_t(std::clamp(g, 0, 255));
                                             p[2] = uint8_t(std::clamp(r, 0, 255));
                                         }
                                     });
}

// The job document of one scale: the BMP, output at the given percent, Lanczos with its default
// preset (what choosing the method in the panel gives).
std::unique_ptr<FilterDoc> MakeDocument(int percent)
{
    auto doc = std::make_unique<ResampleJobMain>();
    const wxString line = wxString::Format(L"-i \"%s\" -w %d%% -m lanczos -o preview.bmp",
                                           wxString::FromUTF8(g_bmpPath.c_str()), percent);
    if (ConfigureDocFromString(line, doc.get(), kPathNative) != kConfigureOk) return nullptr;
    int32_t w = 0, h = 0;
    doc->GetDestPixelSize(w, h);
    if (w != kSourceW * percent / 100 || h != kSourceH * percent / 100) return nullptr;
    return doc;
}

// Visible areas of a pan across the middle of the destination: sixteen positions, more than
// the preview cache keeps, so that no render of a run finds its tile there. Each is the
// top-left corner of the view in destination pixels.
IntPoint PanPosition(int percent, int64_t i)
{
    const int destW = kSourceW * percent / 100, destH = kSourceH * percent / 100;
    const int step = 24;
    const int k = int(i % 16);
    const int x = std::clamp(destW / 2 - kViewW / 2 + (k - 8) * step, 0, destW - kViewW);
    const int y = std::clamp(destH / 2 - kViewH / 2 + (k - 8) * step / 2, 0, destH - kViewH);
    return IntPoint(x, y);
}

// The source area a view at that destination position shows.
FloatRect SourceAreaOf(int percent, const IntPoint& origin)
{
    const double s = percent / 100.0;
    return FloatRect(float(origin.x / s), float(origin.y / s), float(kViewW / s), float(kViewH / s));
}

// ---------------------------------------------------------------------------------------------
// The peer: the preview job of one visible area, run straight through a job runner without
// thread or timer, written into an image in memory in the tile format. It never takes its
// result from the preview cache, so every run resamples.

class VisibleAreaJob : public ResizeBase
{
public:
    VisibleAreaJob() : ResizeBase(false, false) {}
    void DoProcessCleanUp() override {}
    bool IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&) override { return false; }
    PixelFormat GetOutputPixelFormat() override { return kTileFormat; }
    void OnReset() override {}
    bool OnProgress(float, float) override { return false; }
    void OnStopped() override {}
    void OnFinished() override {}
};

// The peer's render of the view at pan position i into the target; false when the job failed.
bool RenderVisibleArea(FilterDoc* doc, int percent, int64_t i, ZelImage& target, wxString* reason = nullptr)
{
    VisibleAreaJob job;
    job.SetTargetImage(&target, SourceAreaOf(percent, PanPosition(percent, i)), IntRect(0, 0, kViewW, kViewH));
    job.Start(doc, nullptr);
    if (reason) *reason = job.GetOutcomeReason();
    return job.GetOutcome() == JobOutcome::written;
}

void BM_LanczosVisibleArea(benchmark::State& state)
{
    const int percent = int(state.range(0));
    std::unique_ptr<FilterDoc> doc = MakeDocument(percent);
    if (!doc)
    {
        state.SkipWithError("the document could not be set up");
        return;
    }
    ZelImage target(kViewW, kViewH, kTileFormat);
    // The engine's filter registry stays built across the runs, as the navigator keeps it
    // across its tiles: each run pays for its job alone.
    GfxFilterRegistry registry;
    int64_t i = 0;
    const int64_t faults = MinorFaults();
    for (auto _ : state)
    {
        wxString reason;
        if (!RenderVisibleArea(doc.get(), percent, i++, target, &reason))
        {
            state.SkipWithError(reason.utf8_str().data());
            break;
        }
    }
    state.counters["cores"] = ZelThread::GetCPUCount();
    state.counters["faults"] = benchmark::Counter(double(MinorFaults() - faults), benchmark::Counter::kAvgIterations);
}

void Scales(benchmark::internal::Benchmark* b)
{
    b->ArgName("percent")->Arg(200)->Arg(100)->Arg(50);
}

BENCHMARK(BM_LanczosVisibleArea)->Apply(Scales)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

// ---------------------------------------------------------------------------------------------
// The navigator in a frame, its preview window sized to the view.

// The selection the navigator follows: the one job of the run. The toolkit's default would delete
// a document whose last view goes.
class OneJobSelection : public oxFilterDocSelection
{
public:
    void OnChangedViewList() override {}
};

bool SamePixels(const ZelImage& a, const ZelImage& b)
{
    if (a.width != b.width || a.height != b.height || !(a.format == b.format)) return false;
    const size_t rowBytes = size_t(a.width) * size_t(a.format.GetBitsPerPixel() / 8);
    for (uint32_t y = 0; y < a.height; ++y)
        if (std::memcmp(a.Row(y), b.Row(y), rowBytes) != 0) return false;
    return true;
}

// Handles what the toolkit has queued, for about the given time.
void Pump(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do
    {
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            while (loop->Pending())
                loop->Dispatch();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxMilliSleep(1);
    } while (std::chrono::steady_clock::now() < end);
}

class NavigatorFrame
{
public:
    explicit NavigatorFrame(int scale) : percent(scale)
    {
        doc = MakeDocument(percent);
        if (!doc) return;
        auto* list = new DynList<FilterDoc>;
        list->Add(doc.get());
        selection.SetDocList(list);
        frame = new wxFrame(nullptr, wxID_ANY, wxS("bench_navigator"), wxPoint(0, 0), wxSize(1300, 1000));
        auto* panel = new wxPanel(frame);
        navigator = resizers::CreatePreviewNavigator(panel, 149, 100, nullptr);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(navigator->GetMainSizer(), 1, wxEXPAND);
        row->Add(navigator->GetNavigationWindow(), 0);
        panel->SetSizer(row);
        frame->Show();
        // The preview window's client area becomes the view: the frame grows or shrinks by what
        // is missing until it fits.
        for (int i = 0; i < 10 && !ViewFits(); ++i)
        {
            const wxSize have = navigator->GetPreviewWindow(0)->GetClientSize();
            frame->SetClientSize(frame->GetClientSize() + wxSize(kViewW, kViewH) - have);
            frame->Layout();
            Pump(30);
        }
        // Attached as the main window attaches it: the navigator takes the single selected job.
        navigator->SetDocument(&selection);
        selection.UpdateAllViews(nullptr, nullptr);
        Pump(30);
    }
    ~NavigatorFrame()
    {
        if (!frame) return;
        navigator->CancelRender();
        selection.RemoveView(navigator);
        delete navigator;
        frame->Destroy();
        Pump(30);
    }
    bool ViewFits() const
    {
        const wxSize have = navigator->GetPreviewWindow(0)->GetClientSize();
        return have == wxSize(kViewW, kViewH);
    }
    bool IsOk() const
    {
        if (!frame || !ViewFits()) return false;
        uint32_t w = 0, h = 0;
        navigator->GetViewSize(&w, &h);
        return w == uint32_t(kViewW) && h == uint32_t(kViewH) && navigator->IsReady();
    }
    // Centres the view on the pan position (whole destination pixels at its top-left corner).
    void MoveTo(int64_t i)
    {
        const IntPoint p = PanPosition(percent, i);
        uint32_t dw = 0, dh = 0;
        navigator->GetDestinationSize(&dw, &dh);
        navigator->SetCenter((p.x + kViewW / 2) / double(dw), (p.y + kViewH / 2) / double(dh));
    }

    int percent;
    // The selection's list only points at the job.
    std::unique_ptr<FilterDoc> doc;
    OneJobSelection selection;
    wxFrame* frame = nullptr;
    oxImageNavigator* navigator = nullptr;
};

void BM_PanStep(benchmark::State& state)
{
    NavigatorFrame nav(int(state.range(0)));
    if (!nav.IsOk())
    {
        state.SkipWithError("the navigator's view is not 1200 x 800");
        return;
    }
    int64_t i = 0;
    for (auto _ : state)
    {
        nav.MoveTo(i++);
        std::unique_ptr<wxBitmap> bitmap(CreateBitmapFromImage(*nav.navigator->GetTileImage(0)));
        benchmark::DoNotOptimize(bitmap.get());
    }
    state.counters["frame_60Hz_ms"] = 1000.0 / 60.0;
}

// Where a tile's time goes: the start on the GUI thread (first approximation, document copy,
// runner, thread), the wait for the render thread, the takeover (rows into the tile, join).
struct TilePhases
{
    double startMs = 0, waitMs = 0, takeMs = 0;
};

double MsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// One tile through the render thread: started as the main window's check starts it, waited for,
// and taken over by the next check (the whole area into the tile image, the thread joined).
bool RenderTileNow(oxImageNavigator* navigator, TilePhases* phases = nullptr)
{
    const auto t0 = std::chrono::steady_clock::now();
    navigator->StartRender();
    const auto t1 = std::chrono::steady_clock::now();
    while (navigator->GetRenderStatus() == ZelImageNavigator::kRendering)
        wxMicroSleep(100);
    const auto t2 = std::chrono::steady_clock::now();
    navigator->CheckRenderStatus();
    if (phases)
    {
        const auto t3 = std::chrono::steady_clock::now();
        phases->startMs += MsBetween(t0, t1);
        phases->waitMs += MsBetween(t1, t2);
        phases->takeMs += MsBetween(t2, t3);
    }
    return navigator->GetRenderStatus() == ZelImageNavigator::kIdle && !navigator->IsRenderPending();
}

void BM_TileRender(benchmark::State& state)
{
    const int percent = int(state.range(0));
    NavigatorFrame nav(percent);
    if (!nav.IsOk())
    {
        state.SkipWithError("the navigator's view is not 1200 x 800");
        return;
    }
    // Both sides of the comparison do the same work: the tile is the plain job's result.
    {
        nav.MoveTo(0);
        ZelImage plain(kViewW, kViewH, kTileFormat);
        if (!RenderTileNow(nav.navigator) || !RenderVisibleArea(nav.doc.get(), percent, 0, plain) ||
            !SamePixels(*nav.navigator->GetTileImage(0), plain))
        {
            state.SkipWithError("the tile is not the visible area's preview job");
            return;
        }
    }
    int64_t i = 1;
    TilePhases phases;
    const int64_t faults = MinorFaults();
    for (auto _ : state)
    {
        // The pan itself is not part of the render.
        state.PauseTiming();
        nav.MoveTo(i++);
        state.ResumeTiming();
        if (!RenderTileNow(nav.navigator, &phases))
        {
            state.SkipWithError("the tile did not finish");
            break;
        }
    }
    // Per tile, the pan's own faults included.
    state.counters["faults"] = benchmark::Counter(double(MinorFaults() - faults), benchmark::Counter::kAvgIterations);
    state.counters["start_ms"] = benchmark::Counter(phases.startMs, benchmark::Counter::kAvgIterations);
    state.counters["wait_ms"] = benchmark::Counter(phases.waitMs, benchmark::Counter::kAvgIterations);
    state.counters["take_ms"] = benchmark::Counter(phases.takeMs, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_PanStep)->Apply(Scales)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_TileRender)->Apply(Scales)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

class BenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    char folder[] = "/tmp/ovbenchnavXXXXXX";
    if (!mkdtemp(folder)) return 1;
    g_folder = folder;
    // The settings of this run stay in its own folder.
    setenv("XDG_CONFIG_HOME", folder, 1);
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "the toolkit did not start: run under xvfb-run -a\n");
        return 2;
    }
    int result = 1;
    if (wxTheApp->CallOnInit())
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        DefaultAppInfo app;
        SetAppInfo(&app);
        g_bmpPath = g_folder + "/photo24mp.bmp";
        if (WritePhotoBmp(g_bmpPath))
        {
            InitJobServices();
            benchmark::RunSpecifiedBenchmarks();
            ShutdownJobServices();
            result = 0;
        }
        else
        {
            std::fprintf(stderr, "could not write %s\n", g_bmpPath.c_str());
        }
        SetAppInfo(nullptr);
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    return result;
}
