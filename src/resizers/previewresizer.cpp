/*
 * Joins one tile's resize run to the navigator that shows it and to the main window's gauge. Stop
 * tests ask the navigator about a cancel; progress reports are thinned out, then turned into rows
 * to show and into a share of the whole render over all its tiles.
 */
#include "src/resizers/previewresizer.h"

#include <cmath>

#include "src/resizers/oximagenavigator.h"
#include "vell/mainframe.h"
#include "zel/zelimage.h"

PreviewResizer::PreviewResizer(oxImageNavigator* owner, MainFrame* frame)
    : ResizeBase(false, true), navigator(owner), mainFrame(frame)
{
    if (navigator) tileFormat = navigator->GetTileFormat();
    ResetProgress();
}

bool PreviewResizer::ShouldStop()
{
    return navigator && navigator->IsRenderCancelled();
}

bool PreviewResizer::IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&)
{
    return true;
}

PixelFormat PreviewResizer::GetOutputPixelFormat()
{
    if (tileFormat.IsValid()) return tileFormat;
    return targetImage ? targetImage->format : ResizeBase::GetOutputPixelFormat();
}

void PreviewResizer::OnReset()
{
    // Later tiles start with others already finished, so the gauge is cleared only before the
    // first.
    if (!navigator || navigator->GetFinishedTiles() == 0) MainFrame::ClearPreviewProgress(mainFrame);
}

bool PreviewResizer::ShouldShowPartial(float delta) const
{
    if (lastTotal == 0) return true;
    return rows > 0 && delta > 24.0f / float(rows);
}

bool PreviewResizer::OnProgress(float progress, float)
{
    if (navigator && navigator->IsRenderCancelled()) return true;
    const int64_t tiles = navigator ? navigator->GetTileCount() : 1;
    const int64_t finished = navigator ? navigator->GetFinishedTiles() : 0;
    // With four tiles, one finished and this one half done, the total is (1 + 0.5) / 4 = 0.375.
    const float total = (float(finished) + progress) / float(tiles > 0 ? tiles : 1);
    if (!ShouldShowPartial(total - lastTotal))
    {
        // One small step is dropped, but a second in a row passes, so slow progress still moves
        // the gauge.
        ++skipCount;
        if (skipCount < 2) return false;
    }
    skipCount = 0;
    // The rows shown are the rows that are in the view: the method's own output progress runs
    // ahead of them (unsharp masking reports rows it has not handed on yet).
    const int32_t ready = GetTargetRowsReady();
    const float rowFraction = rows > 0 ? float(ready) / float(rows) : 0.0f;
    if (ShouldShowPartial(rowFraction - lastRowFraction))
    {
        if (navigator && ready > 0) navigator->ShowRenderedRows(ready);
        lastRowFraction = rowFraction;
    }
    MainFrame::SetPreviewProgress(mainFrame, total);
    lastTotal = total;
    return false;
}

void PreviewResizer::OnStopped()
{
    // A tile that succeeded but is not the last leaves the gauge for the next one.
    if (navigator && GetResult() && navigator->GetFinishedTiles() != navigator->GetTileCount() - 1) return;
    MainFrame::ResetPreviewProgress(mainFrame);
    mainFrame = nullptr;
}
