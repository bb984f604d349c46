/*
 * Installs the real views, finds the navigator behind the main frame and waits for its work by
 * pumping events, so a test can follow a live preview on the main thread. The usual order is a
 * RealViews object first, then NavigatorOf on a built frame, then WaitForDocument and
 * WaitForRound. After a finished round, RenderOffscreen repeats the navigator's last area through
 * a separate job, and DifferingRows compares two such images. The writers produce sources whose
 * pixels follow from their coordinates.
 */
#include "src/resizers/tests/livepreviewsupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <OpenEXR/ImfRgbaFile.h>

#include "common/jobs/filterdoc.h"
#include "common/jobs/resizebase.h"
#include "libs/guicontrols/methodviewservice.h"
#include "libs/guicontrols/sizeviews.h"
#include "libs/units/units.h"
#include "src/resizers/oximagenavigator.h"
#include "src/resizers/previewnavigatorview.h"
#include "src/resizers/tests/offscreenjob.h"
#include "testsupport/bmpstream.h"
#include "testsupport/gui/guitest.h"
#include "vell/batchdoc.h"
#include "vell/mainframe.h"
#include "vell/tesselapp.h"
#include "zel/zelimage.h"

namespace livepreview
{

namespace
{
namespace gui = testsupport::gui;

using resizerstest::OffscreenJob;

} // namespace

// The current services are copied in the initializer list, before the three installers in the body
// change them.
RealViews::RealViews() : saved(GetUiServices())
{
    InstallPreviewNavigator();
    InstallSizeViews();
    InstallMethodView();
}

RealViews::~RealViews()
{
    SetUiServices(&saved);
}

oxImageNavigator* NavigatorOf(MainFrame& frame)
{
    // Any other kind of navigator makes the cast yield null, and so does a frame without one;
    // callers have to check the result.
    auto* adapter = dynamic_cast<PreviewNavigatorAdapter*>(frame.GetNavigator());
    return adapter ? adapter->GetNavigator() : nullptr;
}

FilterDoc* WaitForDocument(TesselApp& app, oxImageNavigator* navigator)
{
    FilterDoc* doc = nullptr;
    gui::PumpUntil(
        [&]
        {
            // Read anew at each pass, because opening a document can change the batch's current
            // document while events are pumped.
            doc = app.GetBatch() ? app.GetBatch()->GetCurrentDocument() : nullptr;
            return doc && navigator->GetSource() && navigator->GetSource()->IsValid() &&
                   navigator->GetSingleDocument() == doc;
        },
        20000);
    // Tested again because doc can be set when the wait runs out: a document that is open but not
    // yet shown by the navigator counts as a failure.
    return doc && navigator->GetSingleDocument() == doc ? doc : nullptr;
}

// Works in two phases, since an idle navigator looks the same before a round as after it. The
// caller passes startMs as a negative number; with zero or more the first phase is over at once
// and an idle navigator would pass for a finished round.
bool WaitForRound(oxImageNavigator* navigator, wxStopWatch& sinceChange, long* startMs)
{
    const bool started = gui::PumpUntil(
        [&]
        {
            // The time is that of the first pass that sees a runner, so it can lag the real start
            // by one polling step.
            if (navigator->GetPreviewRunner() && *startMs < 0) *startMs = sinceChange.Time();
            return *startMs >= 0;
        },
        20000);
    if (!started) return false;
    return gui::PumpUntil(
        [&]
        {
            // No single condition is enough: between two tiles there may be no runner while
            // another render is pending, and finished tiles still have to be taken over.
            return !navigator->GetPreviewRunner() && !navigator->IsRendering() && !navigator->IsRenderPending() &&
                   navigator->GetFinishedTiles() == 0;
        },
        120000);
}

std::unique_ptr<ZelImage> RenderOffscreen(oxImageNavigator* navigator, FilterDoc* doc)
{
    // Without a rendered view there is no area to repeat, and null is returned before automatic
    // rendering is touched.
    const ZelImage* view = navigator->GetRenderView();
    if (!view || !view->HasPixels()) return nullptr;
    const IntPoint origin = navigator->GetRenderOrigin();
    const FloatRect dest(float(origin.x), float(origin.y), float(view->width), float(view->height));
    const FloatRect source = navigator->ConvertRect(dest, 2, 1);
    // Same size and format as the view, as DifferingRows needs to compare the two.
    auto image = std::make_unique<ZelImage>(int(view->width), int(view->height), view->format);
    FilterDoc copy(*doc);
    // Detaches the copy from any owner document, so the job works on the copy by itself.
    copy.SetOwnerDocument(nullptr);
    // The inline job yields to the toolkit; no preview render may start meanwhile.
    navigator->EnableAutoRender(false);
    OffscreenJob job;
    job.SetTargetImage(image.get(), source, IntRect(0, 0, int32_t(view->width), int32_t(view->height)));
    job.ResetProgress();
    job.Start(&copy, nullptr);
    // Switched on again before the outcome is looked at, so that a failed job does not leave the
    // navigator without automatic renders.
    navigator->EnableAutoRender(true);
    if (job.GetOutcome() != JobOutcome::written) return nullptr;
    return image;
}

void SetPercent(FilterDoc* doc, double percent)
{
    doc->Clear();
    doc->SetValue(0, Units::kPixelPercent, percent);
    doc->SetSizeMode(2);
}

int DifferingRows(const ZelImage& a, const ZelImage& b)
{
    // A mismatch gives -1 rather than 0, so a test that expects no differing rows fails on images
    // that cannot be compared.
    if (a.width != b.width || a.height != b.height || a.format != b.format) return -1;
    // Only the pixel bytes count; padding at the end of a row may differ. A 3-byte format 50
    // pixels wide compares 150 bytes.
    const size_t bytes = size_t(a.width) * size_t(a.format.GetBytesPerPixel());
    int differing = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        differing += std::memcmp(a.Row(y), b.Row(y), bytes) != 0;
    return differing;
}

bool WriteLargeBmp(const std::string& path, int width, int height)
{
    return testsupport::WriteBmpRows(path, width, height, 3780,
                                     [&](int y, uint8_t* row)
                                     {
                                         for (int x = 0; x < width; ++x)
                                         {
                                             // Gradients with a fine pattern, so that every method leaves its mark.
                                             row[3 * size_t(x)] = uint8_t((x * 255) / width);
                                             row[3 * size_t(x) + 1] = uint8_t((y * 255) / height);
                                             // A checkerboard of cells 7 pixels wide and 5 high.
                                             // At x = 7, y = 0 the cell numbers are 1 and 0, their
                                             // lowest bits differ and the value is 220; at x = 7,
                                             // y = 5 they are 1 and 1 and it is 40.
                                             row[3 * size_t(x) + 2] = uint8_t(((x / 7) ^ (y / 5)) & 1 ? 220 : 40);
                                         }
                                     });
}

bool WriteExr(const std::string& path, int width, int height)
{
    try
    {
        std::vector<Imf::Rgba> pixels(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                Imf::Rgba& p = pixels[size_t(y) * size_t(width) + size_t(x)];
                // Runs from 0 to just below 1: at a width of 640 the last column holds 639 / 640,
                // about 0.998.
                p.r = float(x) / float(width);
                p.g = float(y) / float(height);
                p.b = 0.25f;
                p.a = 1.0f;
            }
        // Declared after the pixel vector, so the file object is destroyed while the buffer it
        // points to still exists.
        Imf::RgbaOutputFile file(path.c_str(), width, height, Imf::WRITE_RGBA);
        // Both strides count pixels, not bytes: 1 to the next column, width to the next row.
        file.setFrameBuffer(pixels.data(), 1, size_t(width));
        file.writePixels(height);
        return true;
    }
    catch (...)
    {
        // OpenEXR reports a path it cannot write by throwing; the callers get false instead.
        return false;
    }
}

} // namespace livepreview
