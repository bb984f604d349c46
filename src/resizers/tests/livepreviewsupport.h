// What the live-preview tests share: the application's real views for a run, the navigator of
// the main window, waiting for the opened document and for a whole render round, the same area
// rendered off-screen, and sources written by the tests.
#pragma once

#include <memory>
#include <string>

#include <wx/stopwatch.h>

#include "vell/services/uiservices.h"

class FilterDoc;
class MainFrame;
class TesselApp;
class ZelImage;
class oxImageNavigator;

namespace livepreview
{

// The real navigator, size views and method view for one run; the stand-ins come back after.
class RealViews
{
public:
    RealViews();
    ~RealViews();
    RealViews(const RealViews&) = delete;
    RealViews& operator=(const RealViews&) = delete;

private:
    UiServices saved;
};

oxImageNavigator* NavigatorOf(MainFrame& frame);
// The batch's current document once the navigator shows its source; null after a generous wait.
FilterDoc* WaitForDocument(TesselApp& app, oxImageNavigator* navigator);
// Waits until a render has started (startMs: the watch's time then) and the whole round has
// been taken into the tiles.
bool WaitForRound(oxImageNavigator* navigator, wxStopWatch& sinceChange, long* startMs);
// The navigator's last render area rendered off-screen through a plain in-memory job, from a
// copy of the document.
std::unique_ptr<ZelImage> RenderOffscreen(oxImageNavigator* navigator, FilterDoc* doc);
// The output size as a percentage of the source (both sides).
void SetPercent(FilterDoc* doc, double percent);
// Rows of two images of the same size whose pixels differ.
int DifferingRows(const ZelImage& a, const ZelImage& b);

// An uncompressed 24-bit BMP with a smooth picture with some detail.
bool WriteLargeBmp(const std::string& path, int width, int height);
// A floating-point (half) RGBA OpenEXR file.
bool WriteExr(const std::string& path, int width, int height);

} // namespace livepreview
