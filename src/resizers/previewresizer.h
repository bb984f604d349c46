// The runner of one preview tile: the document's resize method on exactly the tile's area,
// written row by row into the navigator's render view (an image in memory), with no worker
// thread of its own (the job runs on the navigator's render thread) and with the progress
// timer, which on the GUI thread shows the rows that are in the view so far and moves the main
// window's preview gauge. Tiles take part in the preview cache.
//
// Made and deleted on the GUI thread (one per render thread). Without a navigator (an off-screen
// render) it writes in the target's own format and stops only on Cancel.
#pragma once

#include <cstdint>

#include "common/jobs/resizebase.h"
#include "zel/pixelformat.h"

class MainFrame;
class oxImageNavigator;

class PreviewResizer : public ResizeBase
{
public:
    PreviewResizer(oxImageNavigator* navigator, MainFrame* mainFrame);

    // The stop test of the job's abort check: the navigator's cancel count.
    bool ShouldStop() override;
    void DoProcessCleanUp() override {}
    bool IsCacheable(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                     const IntRect& destRect) override;
    PixelFormat GetOutputPixelFormat() override;
    void OnReset() override;
    bool OnProgress(float progress, float outputProgress) override;
    void OnStopped() override;
    void OnFinished() override {}
    bool PrepareOutput() override { return true; }

    // True when a progress step of delta is worth showing: always for the first report, then
    // only steps of more than 24 rows' worth.
    bool ShouldShowPartial(float delta) const;

    // The height of the tile area being rendered.
    void SetRows(uint32_t count) { rows = count; }
    uint32_t GetRows() const { return rows; }
    MainFrame* GetMainFrame() const { return mainFrame; }
    float GetLastTotalProgress() const { return lastTotal; }

private:
    oxImageNavigator* navigator;
    MainFrame* mainFrame;
    uint32_t rows = 0;
    float lastTotal = 0;
    float lastRowFraction = 0;
    uint64_t skipCount = 0;
    // The tile format, fixed on the GUI thread when the runner is made: the render thread
    // never asks the navigator's source.
    PixelFormat tileFormat = PixelFormat(kPixelNone);
};
