// The job runner of the save dialog: a save job on its own worker thread with the progress
// timer, which reports to the dialog that owns it.
#pragma once

#include "common/jobs/resizesavebase.h"

class SaveDialog;

class SaveDialogResizer : public ResizeSaveBase
{
public:
    explicit SaveDialogResizer(SaveDialog* owner);

    // Save jobs never take their result from the preview cache, nor leave one there.
    bool IsCacheable(ImageAccessor* source, const FloatRect& sourceRect, ImageAccessor* dest,
                     const IntRect& destRect) override;
    void OnReset() override {}
    bool OnProgress(float progress, float outputProgress) override;
    void OnStopped() override;
    // On the job's thread: the one thing done there is to queue the job event to the dialog,
    // which the toolkit hands to the GUI thread.
    void OnFinished() override;

    SaveDialog* GetDialog() const { return dialog; }

private:
    SaveDialog* dialog;
};
